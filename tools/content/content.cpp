/*
 * Builds the show's data files in memory as name and byte pairs. Picture generators return
 * canvases, which are encoded to PCX with the palette their group shares; model text is turned
 * into bytes, and the texture and icon go in as their generators return them. Nothing touches the
 * disk here, so the caller decides where the files go.
 */
#include "content.h"

#include "pcx_writer.h"

namespace {

content_file pcx(const char* name, const canvas& picture, const palette6& palette) {
    return {name, encode_pcx(picture, palette)};
}

// The characters are copied one for one, with no terminator added and line ends left as they are.
content_file text(const char* name, const std::string& body) {
    return {name, std::vector<uint8_t>(body.begin(), body.end())};
}

}  // namespace

std::vector<content_file> all_content() {
    std::vector<content_file> files;
    const palette6 logo = logo_palette();
    for (int layer = 1; layer <= 4; ++layer) {
        std::string name = "lo" + std::to_string(layer) + ".pcx";
        // Built in place since `name` is a std::string and the helper takes a C string; layer 1
        // becomes lo1.pcx.
        files.push_back({name, encode_pcx(logo_layer(layer), logo)});
    }
    files.push_back(pcx("logoref.pcx", logo_reference(), logo));
    const palette6 city = city_palette();
    files.push_back(pcx("credits.pcx", credits_strip(), city));
    files.push_back(pcx("citybg.pcx", city_sky(), city));
    files.push_back(pcx("cityfa.pcx", city_far(), city));
    files.push_back(pcx("cityne.pcx", city_near(), city));
    files.push_back(pcx("cityfg.pcx", city_front(), city));
    const palette6 sky = sky_palette();
    files.push_back(pcx("sea.pcx", sea_picture(), sky));
    files.push_back(pcx("skym.pcx", sky_picture(), sky));
    files.push_back(pcx("skymask.pcx", sky_mask(), sky));
    const palette6 party = party_palette();
    files.push_back(pcx("sk1.pcx", party_background(), party));
    files.push_back(pcx("sk2.pcx", party_overlay(), party));
    files.push_back(pcx("sk3.pcx", party_sprites(), party));
    files.push_back(text("tornimp.obj", tower_obj()));
    files.push_back(text("tornimp.mtl", tower_mtl()));
    files.push_back(text("arkku.obj", chest_obj()));
    files.push_back(text("arkku.mtl", chest_mtl()));
    files.push_back({"tex.ppm", texture_ppm()});
    files.push_back({"goodenough.png", icon_png()});
    return files;
}

// PNG previews for looking at the art: every picture through the palette
// the show displays it under, and frames composed roughly the way the
// scenes compose them. Only for people; nothing here reaches the data, so
// it may use floating point freely.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "content.h"
#include "png_writer.h"

namespace {

// Palette components run 0..63 and are stretched to 0..255 in integers: 63 becomes 255, 32 becomes
// 129.
std::vector<uint8_t> rgb_of(const std::vector<uint8_t>& indices, const palette6& p) {
    std::vector<uint8_t> rgb;
    rgb.reserve(indices.size() * 3);
    for (uint8_t i : indices) {
        const rgb6& c = p.entry[i];
        rgb.push_back(static_cast<uint8_t>(c.r * 255 / 63));
        rgb.push_back(static_cast<uint8_t>(c.g * 255 / 63));
        rgb.push_back(static_cast<uint8_t>(c.b * 255 / 63));
    }
    return rgb;
}

// Shared by all png_of calls; preview_images sets it before the first one. The model views and the
// texture ignore it.
int preview_scale = 1;

// Blown up by whole pixels, so single pixels stay readable on screen.
content_file png_of(const std::string& name, const canvas& c, const palette6& p) {
    int s = preview_scale;
    std::vector<uint8_t> small = rgb_of(c.pixels, p);
    std::vector<uint8_t> big;
    big.reserve(small.size() * static_cast<size_t>(s * s));
    for (int y = 0; y < c.height * s; ++y)
        for (int x = 0; x < c.width * s; ++x) {
            // Dividing by s maps each enlarged pixel back to its source. With s = 2 and a width of
            // 320, x = 5, y = 3 reads pixel 1 * 320 + 2 = 322, which starts at byte 966.
            size_t i = static_cast<size_t>((y / s) * c.width + x / s) * 3;
            big.insert(big.end(), small.begin() + static_cast<long>(i), small.begin() + static_cast<long>(i) + 3);
        }
    return {name, encode_png(c.width * s, c.height * s, 3, big)};
}

int sin_table(int i) {
    // the show's table: trunc(127 sin(i 6.28318 / 256)), with the index
    // reaching into the neighbouring tables left out (previews stay 0..255)
    i = ((i % 256) + 256) % 256;
    // The constant lies just under 2 pi, so even index 64 gives slightly less than 127 and
    // truncates to 126; results stay within -126..126.
    return static_cast<int>(127.0f * std::sin(i * 6.28318 / 256));
}

// 320 x 200 frame with wrapped offsets, as the scenes address it
struct frame {
    std::vector<uint8_t> px = std::vector<uint8_t>(64000, 0);
    // Wraps in both directions: offset -1 lands on 63999 and 64000 on 0. A column past the right
    // edge therefore continues on the next row.
    void put(long offset, uint8_t c) { px[static_cast<size_t>(((offset % 64000) + 64000) % 64000)] = c; }
    canvas as_canvas() const {
        canvas c(320, 200);
        c.pixels = px;
        return c;
    }
};

// Pads a smaller picture with zeros to a full 64000 bytes, so reads wrapped at 64000 stay in
// range. The picture must not hold more than that, as the copy does not check.
std::vector<uint8_t> block_of(const canvas& c) {
    std::vector<uint8_t> b(64000, 0);
    std::copy(c.pixels.begin(), c.pixels.end(), b.begin());
    return b;
}

canvas scene1_frame(int t) {
    frame f;
    // The checker offsets stand still until t = 100, then both grow by 4 per tick: t = 150 gives
    // -50.
    int s = t > 100 ? 4 * (t - 100) - 250 : -255, s2 = t > 100 ? s : -250;
    // The index changes every 32 pixels each way. Negative sums wrap as bytes: at t = 0 the top
    // left pixel gets -8 - 8 + 1 = -15, stored as 241.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.px[static_cast<size_t>(y * 320 + x)] = static_cast<uint8_t>(((s + x) >> 5) + ((s2 + y) >> 5) + 1);
    // Painting order matters: layer 3 goes down first, from its own top row, and the others cover
    // it.
    for (int layer : {3, 1, 2, 4}) {
        canvas l = logo_layer(layer);
        int top = layer == 3 ? logo_backplate_top : logo_layer_top;
        for (int y = top; y <= logo_layer_bottom; ++y)
            for (int x = 0; x < 320; ++x)
                if (l.get(x, y) != logo_transparent) f.px[static_cast<size_t>(y * 320 + x)] = l.get(x, y);
    }
    return f.as_canvas();
}

canvas scene3_frame(int t, int credits_height) {
    frame f;
    // v drives the vertical drift, which begins after t = 400. At t = 900 v is 31, so the far,
    // near and front layers sit 3, 7 and 15 rows lower and 225, 450 and 900 pixels further left;
    // nearer layers move faster.
    int v = t < 400 ? 0 : (t - 400) >> 4;
    std::vector<uint8_t> bg = block_of(city_sky());
    // 40000 bytes are the top 125 rows; the rest of the frame stays 0 until a layer covers it.
    std::copy(bg.begin(), bg.begin() + 40000, f.px.begin());
    canvas far = city_far();
    // The far layer gives only its shape, since each nonzero pixel is drawn as index 0. At t = 200
    // its first column is at -50, which put places in column 270 of the row above.
    for (int i = 0; i < 142; ++i)
        for (int j = 0; j < 213; ++j)
            if (far.pixels[static_cast<size_t>(213 * i + j)] != 0) f.put(320L * (15 + (v >> 3) + i) + j - (t >> 2), 0);
    canvas ne = city_near();
    for (int i = 0; i < 150; ++i)
        for (int j = 0; j < 272; ++j) {
            uint8_t c = ne.pixels[static_cast<size_t>(272 * i + j)];
            if (c == 0) continue;
            long o = 320L * (15 + (v >> 2) + i) + j - (t >> 1);
            f.put(o, c);
            // A second copy 272 pixels to the right fills the gap left by the 272-wide picture;
            // columns 0..48 are enough for that.
            if (j + 272 <= 320) f.put(o + 272, c);
        }
    canvas fg = city_front();
    for (int i = 0; i < 104; ++i)
        for (int j = 0; j < 272; ++j) {
            uint8_t c = fg.pixels[static_cast<size_t>(272 * i + j)];
            if (c == city_front_transparent) continue;
            long o = 320L * (75 + (v >> 1) + i) + j - t;
            f.put(o, c);
            // The front repeats every 240 pixels although it is 272 wide, so the copies overlap by
            // 32 columns. There the first copy wins where it is opaque, because its columns
            // 240..271 are drawn later in the same row.
            if (j + 240 <= 320) f.put(o + 240, c);
        }
    canvas cr = credits_strip();
    // Four height units make one row: 120 shows the top 30 rows of the strip, just filling the
    // cleared area, and 0 shows none.
    int n = credits_height >> 2;
    std::fill(f.px.begin() + 54400, f.px.end(), 0);  // rows 170..199 cleared first in the scene
    for (int i = 0; i < 320 * n; ++i)
        f.px[static_cast<size_t>(320 * (200 - n) + i)] = cr.pixels[static_cast<size_t>(i)];
    return f.as_canvas();
}

canvas scene4_sea(int t) {
    frame f;
    std::vector<uint8_t> sea = block_of(sea_picture());
    // The first 22400 bytes are rows 0..69, which do not move.
    std::copy(sea.begin(), sea.begin() + 22400, f.px.begin());
    for (int y = 70; y < 200; ++y) {
        // Each row is shifted by a steady scroll of t plus a sine that changes with the row. For t
        // = 100, y = 70 the table gives -108, halved to -54, so s is 46. Reads past the row end
        // run on into the next row.
        int s = ((sin_table((y + t) % 256) >> 1) + t) % 320;
        for (int x = 0; x < 320; ++x)
            f.px[static_cast<size_t>(320 * y + x)] =
                sea[static_cast<size_t>(((320 * y + x + s) % 64000 + 64000) % 64000)];
    }
    // Must follow the wave loop, as it replaces the first four moving rows with copies of one
    // fixed row.
    for (int k = 0; k < 4; ++k)
        for (int x = 0; x < 320; ++x)
            f.px[static_cast<size_t>(320 * (70 + k) + x)] = sea[static_cast<size_t>(320 * sea_edge_row + x)];
    return f.as_canvas();
}

canvas scene4_sky(int t) {
    frame f;
    std::vector<uint8_t> sky = block_of(sky_picture());
    std::vector<uint8_t> mask = block_of(sky_mask());
    std::copy(sky.begin(), sky.end(), f.px.begin());
    // The sky stays put and only the mask is shifted, by the same formula as the sea. Subtracting
    // a mask value lowers the level within a ramp: level 15 less 4 shows level 11.
    for (int y = 0; y < 200; ++y) {
        int s = ((sin_table((y + t) % 256) >> 1) + t) % 320;
        for (int x = 0; x < 320; ++x)
            f.px[static_cast<size_t>(320 * y + x)] =
                static_cast<uint8_t>(f.px[static_cast<size_t>(320 * y + x)] -
                                     mask[static_cast<size_t>(((320 * y + x + s) % 64000 + 64000) % 64000)]);
    }
    return f.as_canvas();
}

canvas scene8_frame(int t) {
    frame f;
    canvas sk1 = party_background(), sk2 = party_overlay(), sk3 = party_sprites();
    // The pictures are 300 wide, so source and frame use different strides and a 10-pixel margin
    // is left on both sides.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            f.px[static_cast<size_t>(320 * y + x + 10)] = sk1.pixels[static_cast<size_t>(300 * y + x)];
    // The wobble dies out at t = 600. At t = 300 the factor is 0.03, at most 3 pixels; at t = 0 it
    // is at most 7, still inside the 10-pixel margin.
    int decay = std::max(600 - t, 0);
    for (int y = 0; y < 200; ++y) {
        int dx = static_cast<int>(sin_table(((y + t) * 16) % 256) * (decay * 0.0001));
        for (int x = 0; x < 300; ++x) {
            uint8_t c = sk2.pixels[static_cast<size_t>(300 * y + x)];
            if (c != 0) f.put(320L * y + x + dx + 10, c);
        }
    }
    // u and w are both 0 at t = 400, when all six pieces start at column 100; before that u is
    // negative. The pairs below are the column and row of each piece's top left corner.
    int u = t - 400;
    int w = static_cast<int>((sin_table((2 * t) % 256) >> 2) * ((t - 400) * 0.002));
    const int at[6][2] = {{u + 100, w + 40}, {100 - u, 40 - w},     {u + 100, u + 40},
                          {100, u + 30},     {100 - u, 2 * w + 60}, {u + 100, 35 - w}};
    for (int k = 0; k < 6; ++k) {
        const piece_rect& r = party_pieces[static_cast<size_t>(k)];
        for (int y = at[k][1]; y < at[k][1] + r.height; ++y)
            for (int x = at[k][0]; x < at[k][0] + r.width; ++x) {
                // The sheet position depends only on the place within the piece, so it stays
                // inside the piece's rectangle even when the target lies off the frame. The test
                // below then clips to the background's columns 10..309 and to rows 1..199.
                uint8_t c = sk3.pixels[static_cast<size_t>(300 * (y - at[k][1] + r.y) + (x - at[k][0] + r.x))];
                if (c != 0 && x > 9 && x < 310 && y > 0 && y < 200) f.px[static_cast<size_t>(320 * y + x)] = c;
            }
    }
    return f.as_canvas();
}

// A flat-shaded, depth-buffered view of an OBJ text (only v, vn-free
// faces): enough to judge the shape.
content_file model_view(const std::string& name, const std::string& obj, float yaw, float pitch, float centre_y,
                        float zoom) {
    std::vector<std::array<float, 3>> v;
    std::vector<std::vector<int>> faces;
    std::istringstream in(obj);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string kw;
        ls >> kw;
        if (kw == "v") {
            std::array<float, 3> p{};
            ls >> p[0] >> p[1] >> p[2];
            v.push_back(p);
        } else if (kw == "f") {
            // Vertex numbers in the text start at 1. atoi stops at a slash, so a corner written
            // 12/5/3 becomes index 11.
            std::vector<int> f;
            std::string corner;
            while (ls >> corner) f.push_back(std::atoi(corner.c_str()) - 1);
            faces.push_back(f);
        }
    }
    constexpr int w = 240, h = 240;
    // Smaller z is nearer, so the buffer starts far beyond any expected depth.
    std::vector<float> depth(static_cast<size_t>(w * h), 1e9f);
    std::vector<uint8_t> rgb(static_cast<size_t>(w * h * 3), 40);
    // Centres the height, turns by yaw about the vertical axis, then tilts by pitch. There is no
    // perspective; y is negated because image rows grow downward, and z is scaled like x and y to
    // keep normals in proportion.
    auto transform = [&](std::array<float, 3> p) {
        float x = p[0], y = p[1] - centre_y, z = p[2];
        float x1 = x * std::cos(yaw) + z * std::sin(yaw), z1 = -x * std::sin(yaw) + z * std::cos(yaw);
        float y2 = y * std::cos(pitch) - z1 * std::sin(pitch), z2 = y * std::sin(pitch) + z1 * std::cos(pitch);
        return std::array<float, 3>{w / 2 + x1 * zoom, h / 2 - y2 * zoom, z2 * zoom};
    };
    for (const auto& f : faces) {
        // Splits a face into a fan around its first corner: a quad gives 0 1 2 and 0 2 3. This
        // suits convex faces, and fewer than three corners draw nothing.
        for (size_t k = 1; k + 1 < f.size(); ++k) {
            std::array<float, 3> a = transform(v[static_cast<size_t>(f[0])]),
                                 b = transform(v[static_cast<size_t>(f[k])]),
                                 c = transform(v[static_cast<size_t>(f[k + 1])]);
            // shade by the screen-space normal's facing
            float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
            float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
            float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
            float len = std::sqrt(nx * nx + ny * ny + nz * nz) + 1e-6f;
            // The absolute value lights a face alike for either winding. The light vector is about
            // 1.005 long, so the shade peaks at 250 and fits a byte.
            float light = std::fabs((-0.4f * nx - 0.6f * ny - 0.7f * nz) / len);
            uint8_t shade = static_cast<uint8_t>(60 + 190 * light);
            int x0 = static_cast<int>(std::floor(std::min({a[0], b[0], c[0]}))),
                x1 = static_cast<int>(std::ceil(std::max({a[0], b[0], c[0]})));
            int y0 = static_cast<int>(std::floor(std::min({a[1], b[1], c[1]}))),
                y1 = static_cast<int>(std::ceil(std::max({a[1], b[1], c[1]})));
            float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            // Skips triangles seen edge-on, since the weights below divide by area. Keeping its
            // sign makes the weights positive inside for both windings.
            if (std::fabs(area) < 1e-6f) continue;
            // Clamping the box to the image keeps the buffer index in range.
            for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
                for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
                    float px = x + 0.5f, py = y + 0.5f;
                    float w0 = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area;
                    float w1 = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area;
                    float w2 = 1 - w0 - w1;
                    if (w0 < 0 || w1 < 0 || w2 < 0) continue;
                    float z = w0 * a[2] + w1 * b[2] + w2 * c[2];
                    size_t i = static_cast<size_t>(y * w + x);
                    // At equal depth the triangle drawn first stays.
                    if (z >= depth[i]) continue;
                    depth[i] = z;
                    rgb[i * 3] = shade;
                    rgb[i * 3 + 1] = static_cast<uint8_t>(shade * 9 / 10);
                    rgb[i * 3 + 2] = static_cast<uint8_t>(shade * 8 / 10);
                }
        }
    }
    return {name, encode_png(w, h, 3, rgb)};
}

}  // namespace

std::vector<content_file> preview_images(int scale) {
    // Limits the scale to 1..8, and has to run before any png_of call.
    preview_scale = scale < 1 ? 1 : scale > 8 ? 8 : scale;
    std::vector<content_file> out;
    const palette6 logo = logo_palette(), city = city_palette(), sky = sky_palette(), party = party_palette();
    for (int layer = 1; layer <= 4; ++layer)
        out.push_back(png_of("lo" + std::to_string(layer) + ".png", logo_layer(layer), logo));
    out.push_back(png_of("logoref.png", logo_reference(), logo));
    out.push_back(png_of("scene1_t0.png", scene1_frame(0), logo));
    out.push_back(png_of("scene1_t150.png", scene1_frame(150), logo));
    out.push_back(png_of("scene1_t300.png", scene1_frame(300), logo));
    out.push_back(png_of("credits.png", credits_strip(), city));
    out.push_back(png_of("citybg.png", city_sky(), city));
    out.push_back(png_of("cityfa.png", city_far(), city));
    out.push_back(png_of("cityne.png", city_near(), city));
    out.push_back(png_of("cityfg.png", city_front(), city));
    out.push_back(png_of("scene3_t200.png", scene3_frame(200, 0), city));
    out.push_back(png_of("scene3_t450.png", scene3_frame(450, 120), city));
    out.push_back(png_of("scene3_t900.png", scene3_frame(900, 0), city));
    out.push_back(png_of("sea.png", sea_picture(), sky));
    out.push_back(png_of("skym.png", sky_picture(), sky));
    canvas mask = sky_mask();
    // Spreads the small mask values over the brightest ramp, two levels per step, so they can be
    // seen: 0 shows as level 15 and 6 as level 3.
    for (uint8_t& p : mask.pixels) p = static_cast<uint8_t>(sky_ramp_first + 9 * sky_ramp_levels + 15 - 2 * p);
    out.push_back(png_of("skymask.png", mask, sky));
    out.push_back(png_of("scene4_t100.png", scene4_sea(100), sky));
    out.push_back(png_of("scene4_t700.png", scene4_sky(700), sky));
    out.push_back(png_of("sk1.png", party_background(), party));
    out.push_back(png_of("sk2.png", party_overlay(), party));
    out.push_back(png_of("sk3.png", party_sprites(), party));
    out.push_back(png_of("scene8_t300.png", scene8_frame(300), party));
    out.push_back(png_of("scene8_t450.png", scene8_frame(450), party));
    std::vector<uint8_t> ppm = texture_ppm();
    // The header length is whatever precedes the last 49152 bytes, so the pixels must end the
    // data.
    size_t header = ppm.size() - 128 * 128 * 3;
    out.push_back(
        {"tex.png", encode_png(128, 128, 3, std::vector<uint8_t>(ppm.begin() + static_cast<long>(header), ppm.end()))});
    out.push_back({"goodenough.png", icon_png()});
    out.push_back(model_view("tornimp.png", tower_obj(), 0.5f, -0.35f, 0.6f, 160.0f));
    out.push_back(model_view("arkku.png", chest_obj(), 0.6f, -0.35f, 2.0f, 55.0f));
    // A yaw of 3.7 is about half a turn from 0.6, which shows the other side.
    out.push_back(model_view("arkku_back.png", chest_obj(), 3.7f, -0.35f, 2.0f, 55.0f));
    return out;
}

// The OBJ parser on arbitrary text, then the model conversion of the same
// text read back from a file. Designed refusals (the parser's and the
// conversion's assertions) are expected outcomes.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/tobj.h"
#include "fuzz_support.h"
#include "imfplay/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65534) return 0;
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);

    const int parsed_end = FUZZ_GUARDED({
        obj_attrib attrib;
        obj_shape* shapes = nullptr;
        uint16_t num_shapes = 0;
        mtl_material* materials = nullptr;
        uint16_t num_materials = 0;
        const int16_t r = obj_parse_text(&attrib, &shapes, &num_shapes, &materials, &num_materials, text, size, 1);
        if (r == 0) {
            // Every face refers to corners inside face_refs.
            uint32_t refs = 0;
            for (uint16_t i = 0; i < attrib.num_face_num_verts; ++i) refs += static_cast<uint16_t>(attrib.face_num_verts[i]);
            if (refs != attrib.num_face_refs) std::abort();
            free_attrib(&attrib);
            free_shapes(shapes, num_shapes);
            free_materials(materials, num_materials);
        } else if (r != -1 && r != -2) {
            std::abort();
        }
    });
    (void)parsed_end;

    const std::string& path = fuzz::write_scratch(data, size, ".obj");
    const int converted_end = FUZZ_GUARDED({ load_model(path.c_str()); });
    (void)converted_end;
    free_models();
    std::free(text);
    return 0;
}

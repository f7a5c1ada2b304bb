// The OBJ parser on arbitrary text, then the model conversion of the same
// text read back from a file. Designed refusals (the parser's and the
// conversion's assertions) are expected outcomes. One material library,
// "m.mtl", is at hand, so a model that names it reaches the material reader.
#include <unistd.h>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "assets/model.h"
#include "assets/tobj.h"
#include "common/memory.h"
#include "fuzz_support.h"

namespace {

// The library is written into the current directory, where the parser
// looks for it (the fuzzer's own files are named relative to it, so the
// directory stays), and removed again at exit.
void provide_library() {
    static bool provided = false;
    if (provided) return;
    provided = true;
    if (access("m.mtl", F_OK) == 0) return;
    const char library[] = "newmtl red\nKd 1 0 0\nmap_Kd  red.ppm\nnewmtl blue\nKd 0 0 1\nTr 0.25\n";
    std::FILE* f = std::fopen("m.mtl", "wb");
    if (!f) return;
    std::fwrite(library, 1, sizeof library - 1, f);
    std::fclose(f);
    std::atexit([] { std::remove("m.mtl"); });
}

// What a successful parse promises, whatever the text.
void check_parse(const obj_attrib& attrib, const obj_shape* shapes, uint16_t num_shapes) {
    // Triangulated: every face is one triangle of three consecutive corners.
    if (attrib.num_face_refs != 3u * attrib.num_face_num_verts) std::abort();
    for (uint16_t i = 0; i < attrib.num_face_num_verts; ++i)
        if (attrib.face_num_verts[i] != 3 || attrib.material_ids[i] != -1) std::abort();
    // Shapes cover ascending, non-overlapping runs of f lines.
    uint32_t next = 0;
    for (uint16_t i = 0; i < num_shapes; ++i) {
        if (shapes[i].first_face < next || shapes[i].face_count == 0) std::abort();
        next = uint32_t{shapes[i].first_face} + shapes[i].face_count;
    }
}

// Colours are the unit normal mapped into 0..1. The squared length is a
// float: for normals so small that it falls among the subnormals (or so
// large that it overflows) the division is as inexact as designed, and NaN
// normals give NaN colours; those are left out.
void check_model(const loaded_model& m) {
    if (m.triangle_count < 0 || (m.triangle_count > 0) != (m.vertices != nullptr)) std::abort();
    for (int32_t k = 0; k < 3 * m.triangle_count; ++k) {
        const float* n = m.vertices[k].normal;
        const float length_squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        if (!(length_squared >= FLT_MIN) || std::isinf(length_squared)) continue;
        for (float c : m.vertices[k].color)
            if (!(c >= -1e-6f && c <= 1.0f + 1e-6f)) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65534) return 0;
    provide_library();
    // Exactly the text's bytes, no terminator: the parser must stop at `size`.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);

    const size_t live_before = ge_live_bytes();
    const bool parse_ended = FUZZ_GUARDED({
        obj_attrib attrib;
        obj_shape* shapes = nullptr;
        uint16_t num_shapes = 0;
        mtl_material* materials = nullptr;
        uint16_t num_materials = 0;
        const int16_t r = obj_parse_text(&attrib, &shapes, &num_shapes, &materials, &num_materials, text, size, 1);
        if (r == obj_success) {
            check_parse(attrib, shapes, num_shapes);
            free_attrib(&attrib);
            free_shapes(shapes, num_shapes);
            free_materials(materials, num_materials);
        } else if (r == obj_invalid_argument ? size != 0 : r != obj_no_line && r != obj_too_many_lines) {
            std::abort();
        }
    });

    // Whatever the parser returns, it has given back all it took for itself.
    if (!parse_ended && ge_live_bytes() != live_before) std::abort();

    const std::string& path = fuzz::write_scratch(data, size, ".obj");
    const size_t live_before_model = ge_live_bytes();
    const bool conversion_ended = FUZZ_GUARDED({
        if (load_model(path.c_str()) == 1) check_model(loaded_models[0]);
    });
    free_models();
    // What the conversion keeps is the model's array, and free_models takes it.
    if (!conversion_ended && ge_live_bytes() != live_before_model) std::abort();
    std::free(text);
    return 0;
}

#pragma once
// tobj: the Wavefront OBJ parser (obj_reader.cpp) and the MTL material
// reader (mtl_reader.cpp); the number scanning they share is in
// number_scan.cpp, declared with the line-level steps in tobj_internal.h.
// Every result array is allocated once at its final size through ge_malloc
// and belongs to the caller, who releases it with free_attrib, free_shapes
// and free_materials.

#include <cstddef>
#include <cstdint>

constexpr int TINYOBJ_MAX_FACES_PER_F_LINE = 16;
constexpr unsigned TINYOBJ_FLAG_TRIANGULATE = 1u;

// The line records are one block of at most 65535 bytes, 196 bytes a record
// in the model data: 334 lines is what a text may hold. With that bound every
// other array (positions, references, faces, shapes) fits its 16-bit count
// and its 64 KB block as well.
constexpr uint16_t obj_max_lines = 334;

// obj_parse_text results.
constexpr int16_t obj_success = 0;
constexpr int16_t obj_no_line = -1;
constexpr int16_t obj_invalid_argument = -2;
constexpr int16_t obj_too_many_lines = -4;
constexpr int16_t obj_no_memory = -5;

// mtl_parse_file results.
constexpr int16_t mtl_success = 0;
constexpr int16_t mtl_invalid_argument = -2;
constexpr int16_t mtl_cannot_open = -3;
constexpr int16_t mtl_too_many_materials = -4;
constexpr int16_t mtl_no_memory = -5;
constexpr int16_t mtl_too_long = -6;  // not read: at least mtl_max_file_bytes long

// A material library must be shorter than this, like a model's text: it
// bounds the start-up's cost whatever file the model names.
constexpr long mtl_max_file_bytes = 65535;

// ---- materials ----

struct mtl_material {
    char* name = nullptr;
    float ambient[3] = {0, 0, 0};
    float diffuse[3] = {0, 0, 0};
    float specular[3] = {0, 0, 0};
    float transmittance[3] = {0, 0, 0};
    float emission[3] = {0, 0, 0};
    float shininess = 1.0f;
    float ior = 1.0f;
    float dissolve = 1.0f;
    int16_t illum = 0;
    char* ambient_map = nullptr;
    char* diffuse_map = nullptr;
    char* specular_map = nullptr;
    char* specular_highlight_map = nullptr;
    char* bump_map = nullptr;
    char* displacement_map = nullptr;
    char* alpha_map = nullptr;
};

// The MTL reader's line buffer: reads of at most 8191 bytes plus the NUL.
constexpr size_t mtl_line_buffer_bytes = 8192;
// Longest material name kept; longer names are cut to this many characters.
constexpr size_t mtl_max_name_length = 4095;

int16_t mtl_parse_file(mtl_material** materials, uint16_t* num_materials, const char* file_name);
void free_materials(mtl_material* materials, uint16_t num_materials);

// ---- OBJ ----

struct obj_vertex_ref {
    int16_t v = 0;
    int16_t vt = 0;
    int16_t vn = 0;
};

struct obj_attrib {
    uint16_t num_vertices = 0;
    uint16_t num_normals = 0;
    uint16_t num_texcoords = 0;
    uint16_t num_face_refs = 0;
    uint16_t num_face_num_verts = 0;
    float* vertices = nullptr;   // 3 per position
    float* normals = nullptr;    // 3 per normal
    float* texcoords = nullptr;  // 2 per coordinate
    obj_vertex_ref* face_refs = nullptr;
    int16_t* face_num_verts = nullptr;
    int16_t* material_ids = nullptr;  // always -1
};

struct obj_shape {
    char* name = nullptr;
    uint16_t first_face = 0;  // counted in f lines
    uint16_t face_count = 0;
};

int16_t obj_parse_text(obj_attrib* attrib, obj_shape** shapes, uint16_t* num_shapes, mtl_material** materials,
                       uint16_t* num_materials, const char* text, size_t length, unsigned flags);
void free_attrib(obj_attrib* attrib);
void free_shapes(obj_shape* shapes, uint16_t num_shapes);

/*
 * Turns OBJ text into flat arrays of three self-contained vertices per triangle, kept in a table
 * of two models. load_model_counted reads the text through load_text_file, has the parser
 * triangulate it, then resolves each corner's indices into positions and normals, with face_normal
 * filling in where normals are missing and write_corner deriving a colour. The parser's data is
 * released once the vertices are copied. Entries fill in order, and current_model follows the
 * latest one until models_reset.
 */
#include "assets/model.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "assets/tobj.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/whole_file.h"

loaded_model loaded_models[2];
loaded_model* current_model = &loaded_models[0];
int16_t loaded_model_count = 0;

text_buffer load_text_file(const char* name) {
    text_buffer text;
    // The show ends without a word on a model it cannot open; the reason
    // goes to the error stream, so the console log stays as designed.
    const whole_file file = read_whole_file_alloc(name, model_text_limit - 1);
    if (file.status == whole_file_cannot_open || file.status == whole_file_cannot_read)
        std::fprintf(stderr, "load_text_file: cannot %s %s: %s\n",
                     file.status == whole_file_cannot_open ? "open" : "read", printable_name(name).c_str(),
                     file.why.c_str());
    if (file.status == whole_file_too_long)
        std::fprintf(stderr, "load_text_file: %s is %ld bytes, a model must be shorter than %zu\n", name, file.length,
                     model_text_limit);
    // Every failure returns the empty text, whose null bytes the caller must test before use.
    if (file.status != whole_file_ok) return text;
    char* bytes = reinterpret_cast<char*>(file.bytes);
    const size_t got = static_cast<size_t>(file.length);

    // Text mode: carriage returns vanish and Ctrl-Z ends the file.
    size_t kept = 0;
    // Compacts in place: kept never passes i, so no byte is overwritten before it is read. The
    // four bytes of "a\r\nb" become "a\nb" with length 3.
    for (size_t i = 0; i < got; ++i) {
        const char c = bytes[i];
        if (c == 26) break;
        if (c == '\r') continue;
        bytes[kept++] = c;
    }
    // When nothing was dropped, kept equals got and the NUL lands one past the file's data, so the
    // buffer must have room for that extra byte.
    bytes[kept] = '\0';
    text.bytes = bytes;
    text.length = kept;
    return text;
}

// The normal is (p2 - p0) x (p1 - p0), so corner order decides its sign: (0,0,0), (1,0,0), (0,1,0)
// gives (0,0,-1). A triangle without area skips the division and yields a zero vector.
void face_normal(const float p0[3], const float p1[3], const float p2[3], float out[3]) {
    const float a[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
    const float b[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
    float n[3];
    n[0] = b[1] * a[2] - b[2] * a[1];
    n[1] = b[2] * a[0] - b[0] * a[2];
    n[2] = b[0] * a[1] - b[1] * a[0];
    const float length_squared = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
    if (length_squared > 0) {
        const float length = static_cast<float>(std::sqrt(static_cast<double>(length_squared)));
        n[0] /= length;
        n[1] /= length;
        n[2] /= length;
    }
    out[0] = n[0];
    out[1] = n[1];
    out[2] = n[2];
}

namespace {

// The normal is stored at the length it came with; only the copy used for the colour is
// normalised. Components from -1 to 1 map to 0 to 1, so (0,0,-2) gives the colour (0.5, 0.5, 0),
// and a zero normal gives mid grey.
void write_corner(model_vertex& out, const float position[3], const float normal[3]) {
    std::memcpy(out.position, position, sizeof out.position);
    std::memcpy(out.normal, normal, sizeof out.normal);
    float unit[3] = {normal[0], normal[1], normal[2]};
    const float length_squared = unit[0] * unit[0] + unit[1] * unit[1] + unit[2] * unit[2];
    if (length_squared > 0) {
        const float length = static_cast<float>(std::sqrt(static_cast<double>(length_squared)));
        unit[0] /= length;
        unit[1] /= length;
        unit[2] /= length;
    }
    for (int k = 0; k < 3; ++k) out.color[k] = unit[k] * 0.5f + 0.5f;
}

}  // namespace

int16_t load_model_counted(const char* name, model_parse_counts* counts) {
    // Checked before anything is loaded, since loaded_model_count is the index of the entry
    // written below.
    GE_ASSERT(loaded_model_count < 2, "imfplay");
    text_buffer text = load_text_file(name);
    if (!text.bytes) exit_process(255);

    obj_attrib attrib;
    obj_shape* shapes = nullptr;
    uint16_t num_shapes = 0;
    mtl_material* materials = nullptr;
    uint16_t num_materials = 0;
    const int16_t parsed = obj_parse_text(&attrib, &shapes, &num_shapes, &materials, &num_materials, text.bytes,
                                          text.length, TINYOBJ_FLAG_TRIANGULATE);
    if (parsed != obj_success) {
        ge_free(text.bytes);
        return 0;
    }
    // Filled before the vertices are allocated, so the caller has the counts even if that
    // allocation fails and 0 is returned.
    if (counts) {
        counts->positions = attrib.num_vertices;
        counts->normals = attrib.num_normals;
        counts->texcoords = attrib.num_texcoords;
        counts->faces = attrib.num_face_num_verts;
        counts->shapes = num_shapes;
        counts->materials = num_materials;
    }

    auto release_parse = [&] {
        free_attrib(&attrib);
        free_shapes(shapes, num_shapes);
        free_materials(materials, num_materials);
        ge_free(text.bytes);
    };

    model_vertex* vertices = nullptr;
    // A model without faces still succeeds: it takes up an entry with null vertices and no
    // triangles.
    if (attrib.num_face_num_verts > 0) {
        vertices = static_cast<model_vertex*>(ge_malloc(size_t{3} * attrib.num_face_num_verts * sizeof(model_vertex)));
        if (!vertices) {
            std::fprintf(stderr, "load_model: no memory for the triangles of %s\n", printable_name(name).c_str());
            release_parse();
            return 0;
        }
    }
    // The entry is not counted as filled until the end, and its triangle count stays 0 while the
    // vertices are being written.
    loaded_model& entry = loaded_models[loaded_model_count];
    entry.vertices = vertices;
    entry.triangle_count = 0;
    current_model = &entry;

    size_t offset = 0;
    for (int i = 0; i < attrib.num_face_num_verts; ++i) {
        GE_ASSERT(attrib.face_num_verts[i] % 3 == 0, "imfplay");
        const obj_vertex_ref* corner = attrib.face_refs + offset;
        int f0 = corner[0].v, f1 = corner[1].v, f2 = corner[2].v;
        GE_ASSERT(f0 >= 0, "imfplay");
        GE_ASSERT(f1 >= 0, "imfplay");
        GE_ASSERT(f2 >= 0, "imfplay");
        // Positions past the end are refused rather than read.
        GE_ASSERT(f0 < (int)attrib.num_vertices, "imfplay");
        GE_ASSERT(f1 < (int)attrib.num_vertices, "imfplay");
        GE_ASSERT(f2 < (int)attrib.num_vertices, "imfplay");
        const float* p0 = attrib.vertices + 3 * f0;
        const float* p1 = attrib.vertices + 3 * f1;
        const float* p2 = attrib.vertices + 3 * f2;

        // All three corners start out sharing the computed face normal. The file's normals replace
        // it only when every corner has one; a single negative index makes the whole triangle
        // flat.
        float computed[3];
        const float* n0 = computed;
        const float* n1 = computed;
        const float* n2 = computed;
        f0 = corner[0].vn;
        f1 = corner[1].vn;
        f2 = corner[2].vn;
        if (attrib.num_normals > 0 && f0 >= 0 && f1 >= 0 && f2 >= 0) {
            GE_ASSERT(f0 < (int)attrib.num_normals, "imfplay");
            GE_ASSERT(f1 < (int)attrib.num_normals, "imfplay");
            GE_ASSERT(f2 < (int)attrib.num_normals, "imfplay");
            n0 = attrib.normals + 3 * f0;
            n1 = attrib.normals + 3 * f1;
            n2 = attrib.normals + 3 * f2;
        } else {
            face_normal(p0, p1, p2, computed);
        }

        model_vertex* triangle = vertices + 3 * size_t(i);
        write_corner(triangle[0], p0, n0);
        write_corner(triangle[1], p1, n1);
        write_corner(triangle[2], p2, n2);
        // Corner references of successive faces lie end to end, so the offset advances by the
        // face's own corner count.
        offset += static_cast<size_t>(attrib.face_num_verts[i]);
    }
    entry.triangle_count = attrib.num_face_num_verts;

    release_parse();
    // Counted last, so a load that returned 0 leaves the same entry for the next one.
    ++loaded_model_count;
    return 1;
}

int16_t load_model(const char* name) { return load_model_counted(name, nullptr); }

// The reset clears the released pointers, so a second call does not free the same arrays twice.
void free_models() {
    for (loaded_model& m : loaded_models) ge_free(m.vertices);
    models_reset();
}

void models_reset() {
    for (loaded_model& m : loaded_models) m = loaded_model{};
    loaded_model_count = 0;
    current_model = &loaded_models[0];
}

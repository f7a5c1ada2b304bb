// The Wavefront OBJ reader: the text is split into lines, each line parsed
// into a record, and the records counted and copied into arrays of their
// final size.

#include <cstdio>
#include <cstring>

#include "assets/tobj.h"
#include "assets/tobj_internal.h"
#include "common/fatal.h"
#include "common/files.h"
#include "common/memory.h"

// A lone CR ends a line, but in a CR LF pair the LF is the end and the CR stays among the line's
// bytes. A CR that is the last byte of the text is no end either; testing i + 1 < end first keeps
// the lookahead inside the text.
bool ends_line(const char* text, size_t i, size_t end) {
    const char c = text[i];
    if (c == '\0' || c == '\n') return true;
    return c == '\r' && i + 1 < end && text[i + 1] != '\n';
}

// Gives the offset of the first line end among the first n - 1 bytes, or n - 1 when there is none.
// With n = 0 the loop does not run and the result is -1, which rest_of_line brings back to 0 by
// adding 1.
int name_length(const char* text, int n) {
    for (int i = 0; i < n - 1; ++i) {
        if (text[i] == '\n') return i;
        if (i < n - 2 && text[i] == '\r' && text[i + 1] != '\n') return i;
    }
    return n - 1;
}

// OBJ numbers elements from 1 and lets a negative number count back from the latest one. With 5
// vertices seen, 2 becomes 1 and -1 becomes 4. A raw 0, which read_int also gives for a field
// without digits, becomes 0, the same result as raw 1.
int16_t resolve_index(int16_t raw, uint16_t count) {
    if (raw > 0) return static_cast<int16_t>(raw - 1);
    if (raw == 0) return 0;
    return static_cast<int16_t>(int32_t{count} + raw);
}

namespace {

// Moves to the next NUL, slash, space, tab or carriage return.
const char* to_corner_stop(const char* c) {
    while (*c != '\0' && *c != '/' && *c != ' ' && *c != '\t' && *c != '\r') ++c;
    return c;
}

// Accepts v, v/vt, v//vn and v/vt/vn, and returns the place where the corner stopped. A field the
// corner leaves out is not written, so it keeps the value the caller's ref came with: 7//5 sets v
// and vn and leaves vt alone.
const char* read_corner(const char* c, obj_vertex_ref* ref) {
    ref->v = read_int(c);
    c = to_corner_stop(c);
    if (*c != '/') return c;
    ++c;
    if (*c == '/') {
        ++c;
        ref->vn = read_int(c);
        return to_corner_stop(c);
    }
    ref->vt = read_int(c);
    c = to_corner_stop(c);
    if (*c != '/') return c;
    ++c;
    ref->vn = read_int(c);
    return to_corner_stop(c);
}

// Gathers the corners in a local list, then writes them to the record either as a fan of triangles
// or as one polygon. Indices stay as written in the text; obj_parse_text resolves them later, when
// it knows how many elements came before this line.
void parse_face(obj_line* line, const char* c, bool triangulate) {
    c = skip_blanks(c);
    obj_vertex_ref corners[TINYOBJ_MAX_FACES_PER_F_LINE];
    uint16_t num_f = 0;
    // The blank skipping leaves c on a non-blank, and read_corner moves past at least that byte,
    // so the loop makes progress even on malformed corners.
    while (*c != '\r' && *c != '\n' && *c != '\0') {
        obj_vertex_ref corner;
        c = read_corner(c, &corner);
        c = skip_blanks_cr(c);
        // Counted before it is stored, so the list never overflows.
        ++num_f;
        // A fan of n corners stores 3 * (n - 2) refs, so holding 3 * n under the limit holds the
        // triangulated refs under it too.
        if (triangulate) GE_ASSERT(3 * num_f < TINYOBJ_MAX_FACES_PER_F_LINE, "tobj");
        else GE_ASSERT(num_f < TINYOBJ_MAX_FACES_PER_F_LINE, "tobj");
        corners[num_f - 1] = corner;
    }

    if (triangulate) {
        uint16_t triangles = 0;
        // With fewer than three corners there is no triangle, yet the line remains an f line and
        // build_shapes still counts it.
        if (num_f >= 3) {
            const obj_vertex_ref c0 = corners[0];
            obj_vertex_ref previous;
            obj_vertex_ref current = corners[1];
            // The fan pivots on the first corner: corners 0 1 2 3 give the triangles 0 1 2 and 0 2
            // 3.
            for (uint16_t k = 2; k < num_f; ++k) {
                previous = current;
                current = corners[k];
                line->refs[3 * triangles + 0] = c0;
                line->refs[3 * triangles + 1] = previous;
                line->refs[3 * triangles + 2] = current;
                line->face_sizes[triangles] = 3;
                ++triangles;
            }
        }
        line->num_refs = static_cast<uint16_t>(3 * triangles);
        line->num_face_sizes = triangles;
    } else {
        for (uint16_t k = 0; k < num_f; ++k) line->refs[k] = corners[k];
        line->num_refs = num_f;
        line->face_sizes[0] = static_cast<int16_t>(num_f);
        line->num_face_sizes = 1;
    }
}

// The rest of the line as a span into the caller's text. `name_length`
// always comes to the whole rest: names run to the end of their line.
obj_span rest_of_line(const char* buffer, const char* cursor, const char* start, size_t p_len, bool usemtl) {
    // The buffer is a byte-for-byte copy of the line, so an offset in it is valid from start as
    // well. The span must point at start, because the buffer is gone once obj_parse_line returns.
    const int offset = static_cast<int>(cursor - buffer);
    const int rest = static_cast<int>(p_len) - offset;
    const int length = usemtl ? name_length(cursor, rest + 1) : name_length(cursor, rest) + 1;
    obj_span span;
    span.text = start + offset;
    span.length = static_cast<uint16_t>(length > 0 ? length : 0);
    return span;
}

}  // namespace

// Parses one line into a freshly reset record and returns 1, or returns 0 for a blank line, a
// comment or an unknown keyword. The name spans in the record point into the caller's text, which
// must outlive them.
int16_t obj_parse_line(obj_line* line, const char* start, size_t p_len, bool triangulate) {
    GE_ASSERT(p_len < 4095, "tobj");
    // The line is copied so that it can be closed with a NUL, which is where the cursor functions
    // stop; the caller's text has no NUL at the end of a line.
    char buffer[obj_line_buffer_bytes];
    std::memcpy(buffer, start, p_len);
    buffer[p_len] = '\0';
    *line = obj_line{};

    const char* c = skip_blanks(buffer);
    if (*c == '\0' || *c == '#') return 0;

    // keyword_at wants a blank after the word, so "v" does not match a vn line and these tests
    // could stand in any order.
    if (keyword_at(c, "v")) {
        c += 2;
        line->position[0] = read_float(&c);
        line->position[1] = read_float(&c);
        line->position[2] = read_float(&c);
        line->kind = line_v;
    } else if (keyword_at(c, "vn")) {
        c += 3;
        line->normal[0] = read_float(&c);
        line->normal[1] = read_float(&c);
        line->normal[2] = read_float(&c);
        line->kind = line_vn;
    } else if (keyword_at(c, "vt")) {
        c += 3;
        line->texcoord[0] = read_float(&c);
        line->texcoord[1] = read_float(&c);
        line->kind = line_vt;
    } else if (keyword_at(c, "f")) {
        parse_face(line, c + 2, triangulate);
        line->kind = line_f;
    } else if (keyword_at(c, "usemtl")) {
        // Here and for mtllib extra blanks before the name are skipped; the g and o branches keep
        // them as part of the name.
        c = skip_blanks(c + 7);
        line->material_span = rest_of_line(buffer, c, start, p_len, true);
        line->kind = line_usemtl;
    } else if (keyword_at(c, "mtllib")) {
        c = skip_blanks(c + 7);
        line->library_span = rest_of_line(buffer, c, start, p_len, false);
        line->kind = line_mtllib;
    } else if (keyword_at(c, "g")) {
        line->group_span = rest_of_line(buffer, c + 2, start, p_len, false);
        line->kind = line_g;
    } else if (keyword_at(c, "o")) {
        line->object_span = rest_of_line(buffer, c + 2, start, p_len, false);
        line->kind = line_o;
    } else {
        return 0;
    }
    return 1;
}

// Clears the struct after freeing, so the caller is left with null arrays and zeroed fields
// instead of stale pointers.
void free_attrib(obj_attrib* attrib) {
    if (!attrib) return;
    ge_free(attrib->vertices);
    ge_free(attrib->normals);
    ge_free(attrib->texcoords);
    ge_free(attrib->face_refs);
    ge_free(attrib->face_num_verts);
    ge_free(attrib->material_ids);
    *attrib = obj_attrib{};
}

// num_shapes must be the number of entries filled in: build_shapes allocates more room than it may
// use, and the rest is uninitialised.
void free_shapes(obj_shape* shapes, uint16_t num_shapes) {
    if (!shapes) return;
    for (uint16_t i = 0; i < num_shapes; ++i) ge_free(shapes[i].name);
    ge_free(shapes);
}

namespace {

// Two parallel arrays with one entry per line, holding byte offsets and lengths relative to the
// start of the text.
struct line_table {
    size_t* starts = nullptr;
    size_t* lengths = nullptr;
};

// One rule for both scans: a line ends at every byte where ends_line holds.
size_t split_lines(const char* text, size_t length, line_table* table) {
    // Called twice over the same text: with a null table to learn the count, then with arrays of
    // that size to fill in. In "a\r\nb\n" the lines are start 0 length 2, CR included, and start 3
    // length 1. Empty lines count too.
    size_t count = 0;
    size_t line_start = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!ends_line(text, i, length)) continue;
        if (table) {
            table->starts[count] = line_start;
            table->lengths[count] = i - line_start;
        }
        ++count;
        line_start = i + 1;
    }
    return count;
}

void* allocate_array(size_t count, size_t size, bool* failed) {
    // Zero elements is a success with a null block. The flag is set on failure and not cleared
    // here, so a caller can make several allocations and test it once.
    if (count == 0) return nullptr;
    void* block = ge_malloc(count * size);
    if (!block) *failed = true;
    return block;
}

// Shapes follow the g and o lines and count f lines, not triangles.
bool build_shapes(const obj_line* records, size_t num_lines, obj_shape** shapes_out, uint16_t* num_shapes_out) {
    size_t name_lines = 0;
    for (size_t i = 0; i < num_lines; ++i)
        if (records[i].kind == line_g || records[i].kind == line_o) ++name_lines;

    // A name line closes at most one shape and the end of the text closes one more, so name_lines
    // + 1 entries are enough.
    obj_shape* shapes = static_cast<obj_shape*>(ge_malloc((name_lines + 1) * sizeof(obj_shape)));
    if (!shapes) return false;

    uint16_t face_counter = 0, shape_start = 0, name_start = 0, count = 0;
    // The name that the next emitted shape will carry. A shape is written when it ends, so its
    // name has to be held until then.
    obj_span pending;
    bool failed = false;
    auto emit = [&](uint16_t first, uint16_t faces) {
        obj_shape& s = shapes[count++];
        s = obj_shape{};
        if (pending.length) {
            s.name = copy_string_n(pending.text, pending.length);
            // The length is not zero here, so a null copy means memory ran out. The entry is still
            // completed, which lets free_shapes walk the array afterwards.
            if (!s.name) failed = true;
        }
        s.first_face = first;
        s.face_count = faces;
    };

    for (size_t i = 0; i < num_lines; ++i) {
        const obj_line& line = records[i];
        if (line.kind == line_g || line.kind == line_o) {
            const obj_span name = line.kind == line_g ? line.group_span : line.object_span;
            // Names met before the first face replace one another and produce no empty shape.
            if (face_counter == 0) {
                pending = name;
                shape_start = name_start = 0;
                continue;
            }
            // For g a, f, f, g b, f the second g emits shape a with first face 0 and 2 faces, and
            // the end of the text emits shape b with first face 2 and 1 face.
            if (count == 0) {
                emit(0, static_cast<uint16_t>(face_counter - shape_start));
                shape_start = face_counter;
            } else if (face_counter - shape_start > 0) {
                emit(shape_start, static_cast<uint16_t>(face_counter - shape_start));
                shape_start = face_counter;
            }
            pending = name;
            name_start = face_counter;
        } else if (line.kind == line_f) {
            ++face_counter;
        }
    }
    // Closes the last shape. Faces with no g or o line at all end up here as one unnamed shape,
    // while a name with no faces after it yields nothing.
    if (face_counter - shape_start > 0 && face_counter - name_start > 0)
        emit(shape_start, static_cast<uint16_t>(face_counter - shape_start));

    if (failed) {
        free_shapes(shapes, count);
        return false;
    }
    *shapes_out = shapes;
    *num_shapes_out = count;
    return true;
}

}  // namespace

int16_t obj_parse_text(obj_attrib* attrib, obj_shape** shapes, uint16_t* num_shapes, mtl_material** materials,
                       uint16_t* num_materials, const char* text, size_t length, unsigned flags) {
    // The shape and material outputs are written on success alone; attrib is also cleared as soon
    // as the arguments pass this test.
    if (!attrib || !shapes || !num_shapes || !materials || !num_materials || !text || length == 0)
        return obj_invalid_argument;
    *attrib = obj_attrib{};
    const bool triangulate = (flags & TINYOBJ_FLAG_TRIANGULATE) != 0;

    const size_t num_lines = split_lines(text, length, nullptr);
    if (num_lines == 0) return obj_no_line;
    if (num_lines > obj_max_lines) {
        std::fprintf(stderr, "TINYOBJ: %zu lines, more than the %u a model may have\n", num_lines,
                     unsigned{obj_max_lines});
        return obj_too_many_lines;
    }

    bool failed = false;
    line_table table;
    table.starts = static_cast<size_t*>(allocate_array(num_lines, sizeof(size_t), &failed));
    table.lengths = static_cast<size_t*>(allocate_array(num_lines, sizeof(size_t), &failed));
    obj_line* records = static_cast<obj_line*>(allocate_array(num_lines, sizeof(obj_line), &failed));
    if (failed) {
        ge_free(table.starts);
        ge_free(table.lengths);
        ge_free(records);
        std::fprintf(stderr, "TINYOBJ: out of memory\n");
        return obj_no_memory;
    }
    split_lines(text, length, &table);

    // The bound on lines keeps every count well inside 16 bits.
    uint16_t num_v = 0, num_vn = 0, num_vt = 0, num_refs = 0, num_faces = 0;
    // num_lines is no valid line index and so stands for "no mtllib seen". A later mtllib line
    // replaces an earlier one.
    size_t last_mtllib = num_lines;
    for (size_t i = 0; i < num_lines; ++i) {
        // A skipped line keeps its reset record, whose default kind lets the later passes step
        // over it.
        if (!obj_parse_line(&records[i], text + table.starts[i], table.lengths[i], triangulate)) continue;
        switch (records[i].kind) {
            case line_v: ++num_v; break;
            case line_vn: ++num_vn; break;
            case line_vt: ++num_vt; break;
            case line_f:
                num_refs = static_cast<uint16_t>(num_refs + records[i].num_refs);
                num_faces = static_cast<uint16_t>(num_faces + records[i].num_face_sizes);
                break;
            case line_mtllib: last_mtllib = i; break;
            default: break;
        }
    }
    ge_free(table.starts);
    ge_free(table.lengths);

    mtl_material* library = nullptr;
    uint16_t library_count = 0;
    if (last_mtllib < num_lines && records[last_mtllib].library_span.length > 0) {
        const obj_span& span = records[last_mtllib].library_span;
        char* name = copy_string_n(span.text, span.length);
        // A library that cannot be read is reported, but the model still loads.
        if (mtl_parse_file(&library, &library_count, name) != mtl_success)
            // The name comes from the model file: escaped, so it cannot
            // drive the terminal.
            std::fprintf(stderr, "TINYOBJ: Failed to parse .mtl file: %s\n", printable_name(name ? name : "").c_str());
        ge_free(name);
    }

    obj_attrib a;
    a.vertices = static_cast<float*>(allocate_array(num_v, 3 * sizeof(float), &failed));
    a.normals = static_cast<float*>(allocate_array(num_vn, 3 * sizeof(float), &failed));
    a.texcoords = static_cast<float*>(allocate_array(num_vt, 2 * sizeof(float), &failed));
    a.face_refs = static_cast<obj_vertex_ref*>(allocate_array(num_refs, sizeof(obj_vertex_ref), &failed));
    a.face_num_verts = static_cast<int16_t*>(allocate_array(num_faces, sizeof(int16_t), &failed));
    a.material_ids = static_cast<int16_t*>(allocate_array(num_faces, sizeof(int16_t), &failed));
    a.num_vertices = num_v;
    a.num_normals = num_vn;
    a.num_texcoords = num_vt;
    a.num_face_refs = num_refs;
    a.num_face_num_verts = num_faces;

    obj_shape* shape_array = nullptr;
    uint16_t shape_count = 0;
    if (!failed) {
        // These counts rise as the lines are replayed in order, so a negative index counts back
        // from the elements above its own f line, not from the end of the file.
        uint16_t seen_v = 0, seen_vn = 0, seen_vt = 0;
        size_t ref_offset = 0, face_offset = 0;
        for (size_t i = 0; i < num_lines; ++i) {
            const obj_line& line = records[i];
            switch (line.kind) {
                case line_v: std::memcpy(a.vertices + 3 * size_t{seen_v++}, line.position, sizeof line.position); break;
                case line_vn: std::memcpy(a.normals + 3 * size_t{seen_vn++}, line.normal, sizeof line.normal); break;
                case line_vt:
                    std::memcpy(a.texcoords + 2 * size_t{seen_vt++}, line.texcoord, sizeof line.texcoord);
                    break;
                case line_f:
                    for (uint16_t k = 0; k < line.num_refs; ++k) {
                        obj_vertex_ref& out = a.face_refs[ref_offset + k];
                        out.v = resolve_index(line.refs[k].v, seen_v);
                        out.vt = resolve_index(line.refs[k].vt, seen_vt);
                        out.vn = resolve_index(line.refs[k].vn, seen_vn);
                    }
                    for (uint16_t k = 0; k < line.num_face_sizes; ++k) {
                        a.face_num_verts[face_offset + k] = line.face_sizes[k];
                        // Each face gets -1 as its material, whatever usemtl lines surround it.
                        a.material_ids[face_offset + k] = -1;
                    }
                    ref_offset += line.num_refs;
                    face_offset += line.num_face_sizes;
                    break;
                default: break;
            }
        }
        if (!build_shapes(records, num_lines, &shape_array, &shape_count)) failed = true;
    }
    // Must come after build_shapes, which reads the records for their kinds and name spans.
    ge_free(records);

    // Covers both the arrays and the shapes. The library was loaded before them and has to be
    // released here as well.
    if (failed) {
        free_attrib(&a);
        free_materials(library, library_count);
        std::fprintf(stderr, "TINYOBJ: out of memory\n");
        return obj_no_memory;
    }
    *attrib = a;
    *shapes = shape_array;
    *num_shapes = shape_count;
    *materials = library;
    *num_materials = library_count;
    return obj_success;
}

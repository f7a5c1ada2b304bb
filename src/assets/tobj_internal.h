#pragma once
// The steps the OBJ and MTL readers are built from, for the readers
// themselves and for the tests that pin each step down. Not part of the
// readers' interface (tobj.h).

#include <cstddef>
#include <cstdint>

#include "assets/tobj.h"

// ---- number scanning and cursor primitives (NUL-terminated lines) ----

// A keyword counts only when a space or a tab follows it.
bool keyword_at(const char* cursor, const char* word);
const char* skip_blanks(const char* cursor);     // spaces and tabs
const char* skip_blanks_cr(const char* cursor);  // spaces, tabs and CR
// Characters before the first NUL, space, tab or CR (a line feed does not end it).
size_t token_length(const char* text);
// [+|-]digits accumulated in 16-bit signed arithmetic; no digits gives 0.
int16_t read_int(const char* text);
int16_t read_int_token(const char** cursor);
// One decimal number in [start, end): 1 and *out set, or 0 and *out untouched.
int16_t scan_decimal(const char* start, const char* end, double* out);
float read_float(const char** cursor);
// ge_malloc'd copies; null stays null. copy_string_n gives null for n == 0.
char* copy_string(const char* text);
char* copy_string_n(const char* text, size_t n);

// ---- one OBJ line ----

enum obj_line_kind : int16_t {
    line_empty = 0,
    line_v = 1,
    line_vn = 2,
    line_vt = 3,
    line_f = 4,
    line_g = 5,
    line_o = 6,
    line_usemtl = 7,
    line_mtllib = 8,
};

// A name on a line: it points into the caller's OBJ text.
struct obj_span {
    const char* text = nullptr;
    uint16_t length = 0;
};

struct obj_line {
    float position[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    float texcoord[2] = {0, 0};
    obj_vertex_ref refs[TINYOBJ_MAX_FACES_PER_F_LINE] = {};
    uint16_t num_refs = 0;
    int16_t face_sizes[TINYOBJ_MAX_FACES_PER_F_LINE] = {};
    uint16_t num_face_sizes = 0;
    obj_span group_span;
    obj_span object_span;
    obj_span material_span;
    obj_span library_span;
    obj_line_kind kind = line_empty;
};

// Longest line accepted (p_len < 4095) and the buffer a line is parsed in.
constexpr size_t obj_line_buffer_bytes = 4096;

// One line of [start, start + p_len) parsed into *line: 1 for a statement
// the reader keeps, 0 for anything else.
int16_t obj_parse_line(obj_line* line, const char* start, size_t p_len, bool triangulate);
// The line-end rule both scans of the text use.
bool ends_line(const char* text, size_t i, size_t end);
int name_length(const char* text, int n);
// A 1-based or negative (relative) reference as a 0-based index.
int16_t resolve_index(int16_t raw, uint16_t count);

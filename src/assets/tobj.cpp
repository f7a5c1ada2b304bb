/*
 * Turns Wavefront OBJ text, and the MTL library it names, into flat arrays that the caller owns
 * and hands back to free_attrib, free_shapes and free_materials. obj_parse_text splits the text
 * into lines, has obj_parse_line make a record of each and counts them, loads the last library
 * named, then replays the records into arrays of exact size and derives the shapes. Both readers
 * share the cursor functions at the top, which walk NUL-terminated text and move the caller's
 * cursor forward. No state is kept between calls.
 */
#include "assets/tobj.h"

#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "common/memory.h"

// ======================================================================
// Cursor primitives and number scanning
// ======================================================================

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A keyword counts only when a space or a tab follows it.
bool keyword_at(const char* cursor, const char* word) {
    const size_t n = std::strlen(word);
    // A successful comparison proves that the first n bytes hold no NUL, so reading cursor[n] at
    // worst meets the terminator. Asking for a blank there keeps "v" from matching "vn".
    return std::strncmp(cursor, word, n) == 0 && is_blank(cursor[n]);
}

}  // namespace

const char* skip_blanks(const char* cursor) {
    while (is_blank(*cursor)) ++cursor;
    return cursor;
}

// Used between face corners, where it also steps over the CR that a CR LF line end leaves in the
// line.
const char* skip_blanks_cr(const char* cursor) {
    while (is_blank(*cursor) || *cursor == '\r') ++cursor;
    return cursor;
}

// A line feed does not end a token, so the last token of an MTL line includes it. The number
// scanners stop at it by themselves.
size_t token_length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && text[n] != '\r') ++n;
    return n;
}

// Stops at the first non-digit, which lets read_corner use it on "12/3" and get 12. Text without
// digits gives 0.
int16_t read_int(const char* text) {
    int16_t sign = 1;
    if (*text == '+') {
        ++text;
    } else if (*text == '-') {
        sign = -1;
        ++text;
    }
    // For example, 40000 comes out as -25536.
    int16_t value = 0;
    // Wraps like the 16-bit original; the int32 detour keeps it defined.
    for (; is_digit(*text); ++text)
        value = static_cast<int16_t>(int32_t{value} * 10 + (*text - '0'));
    return static_cast<int16_t>(int32_t{sign} * value);
}

// Skips the whole token and not just its digits, so "2abc" gives 2 and leaves the cursor after the
// c.
int16_t read_int_token(const char** cursor) {
    *cursor = skip_blanks(*cursor);
    const int16_t value = read_int(*cursor);
    *cursor += token_length(*cursor);
    return value;
}

// Returns 1 and writes out, or returns 0 and leaves out untouched. A digit is required before the
// point, so "5." is accepted and ".5" is refused. Characters after a complete number are ignored:
// "1.5x" gives 1.5.
int16_t scan_decimal(const char* start, const char* end, double* out) {
    const char* c = start;
    if (c >= end) return 0;

    double sign = 1.0;
    if (*c == '+' || *c == '-') {
        if (*c == '-') sign = -1.0;
        ++c;
    } else if (!is_digit(*c)) {
        return 0;
    }

    double mantissa = 0.0;
    int digits = 0;
    while (c < end && is_digit(*c)) {
        mantissa = mantissa * 10.0 + (*c - '0');
        ++c;
        ++digits;
    }
    if (digits == 0) return 0;

    int16_t exponent = 0;
    if (c < end && *c == '.') {
        ++c;
        // f is 0.1 multiplied in k times; carrying it from digit to digit
        // performs exactly the same multiplications as starting from 1.0.
        double f = 1.0;
        while (c < end && is_digit(*c)) {
            f *= 0.1;
            mantissa += (*c - '0') * f;
            ++c;
        }
    }
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        int16_t exponent_sign = 1;
        if (c < end && (*c == '+' || *c == '-')) {
            if (*c == '-') exponent_sign = -1;
            // With a sign the digits are checked after the loop below; without one they are
            // checked at once. Either way an e with no digits, as in "1e" or "1e+", rejects the
            // entire number.
            ++c;
        } else if (!(c < end && is_digit(*c))) {
            return 0;
        }
        int exponent_digits = 0;
        while (c < end && is_digit(*c)) {
            // The exponent wraps at 16 bits in the same manner as read_int.
            exponent = static_cast<int16_t>(int32_t{exponent} * 10 + (*c - '0'));
            ++c;
            ++exponent_digits;
        }
        if (exponent_digits == 0) return 0;
        exponent = static_cast<int16_t>(int32_t{exponent_sign} * exponent);
    }

    // Widened first, because the magnitude of -32768 does not fit in 16 bits.
    const int32_t magnitude = exponent < 0 ? -int32_t{exponent} : int32_t{exponent};
    // Ten to the k is applied as 5^k and then 2^k. For 1.5e2 that is 1.5 * 25 = 37.5, then * 4 =
    // 150. The doublings are exact until they overflow, so merging the two powers or changing the
    // order can alter the rounding of the result.
    double pow5 = 1.0, pow2 = 1.0;
    for (int32_t k = 0; k < magnitude; ++k) {
        pow5 *= 5.0;
        pow2 *= 2.0;
    }
    double value;
    // A negative exponent divides by the powers instead of multiplying by their inverses, which
    // would be rounded: 1/5 has no exact binary form.
    if (exponent >= 0)
        value = sign * (mantissa * pow5 * pow2);
    else
        value = sign * (mantissa / pow5 / pow2);
    *out = value;
    return 1;
}

// The cursor moves past the token whether or not it was a number, and a token that does not scan
// gives 0. Three calls in a row therefore take three tokens, and "v 1 2" ends with a third value
// of 0.
float read_float(const char** cursor) {
    const char* start = skip_blanks(*cursor);
    const char* end = start + token_length(start);
    double value = 0.0;
    scan_decimal(start, end, &value);
    *cursor = end;
    return static_cast<float>(value);
}

// The copy comes from ge_malloc and belongs to the caller. Null means either null input or no
// memory.
char* copy_string(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(ge_malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Copies at most n bytes and stops early at a NUL. The text needs no terminator within those n
// bytes, so it serves for spans cut from the middle of a file. A length of 0 gives null and not an
// empty string.
char* copy_string_n(const char* text, size_t n) {
    if (!text || n == 0) return nullptr;
    size_t len = 0;
    while (len < n && text[len] != '\0') ++len;
    char* copy = static_cast<char*>(ge_malloc(len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// ======================================================================
// MTL reader
// ======================================================================

namespace {

// Material records are 106 bytes in the model data (eight 4-byte string
// references, eighteen floats, one 16-bit integer); the array is one block of
// at most 65535 bytes.
constexpr uint16_t mtl_max_materials = 65535 / 106;

// Text-mode reading as the show's runtime did it: carriage returns vanish
// and a Ctrl-Z byte ends the file.
struct text_stream {
    std::FILE* file = nullptr;
    bool ended = false;

    // Once the end is reached the flag keeps it reached, so bytes after a Ctrl-Z stay unread
    // however often this is called. The file must be opened in binary mode for these rules to see
    // the raw bytes.
    int next_byte() {
        while (!ended) {
            const int c = std::fgetc(file);
            if (c == EOF || c == 26) {
                ended = true;
                break;
            }
            if (c == '\r') continue;
            return c;
        }
        return EOF;
    }

    // Like fgets: at most size - 1 bytes, stopping after a line feed.
    bool read_line(char* buffer, size_t size) {
        size_t n = 0;
        // One byte is kept free for the NUL. A line longer than the buffer is not dropped: its
        // remainder comes back from the next call as if it were a line of its own.
        while (n + 1 < size) {
            const int c = next_byte();
            if (c == EOF) break;
            buffer[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buffer[n] = '\0';
        // False means that nothing at all was read; an empty line still holds its line feed and
        // returns true.
        return n > 0;
    }
};

// Lists the strings that a material owns. A string field added to mtl_material has to be added
// here too, or it will leak. The pointers are nulled so that the same record can be filled or
// released again.
void free_material_strings(mtl_material& m) {
    char** strings[] = {&m.name,     &m.ambient_map,      &m.diffuse_map,
                        &m.specular_map, &m.specular_highlight_map, &m.bump_map,
                        &m.displacement_map, &m.alpha_map};
    for (char** s : strings) {
        ge_free(*s);
        *s = nullptr;
    }
}

// The reads are separate statements because each moves the shared cursor and their order decides
// which component gets which token.
void read_three(const char** cursor, float out[3]) {
    out[0] = read_float(cursor);
    out[1] = read_float(cursor);
    out[2] = read_float(cursor);
}

// A later map statement of the same kind replaces the earlier string.
void set_string(char** field, const char* text) {
    ge_free(*field);
    *field = copy_string(text);
}

// Grows the array by exactly one element.
bool append_material(mtl_material** array, uint16_t* count, const mtl_material& m) {
    mtl_material* grown =
        static_cast<mtl_material*>(ge_malloc((size_t{*count} + 1) * sizeof(mtl_material)));
    if (!grown) return false;
    // Moves the old records bytewise. Their strings now belong to the new block, so the old one is
    // freed without touching them.
    if (*count) std::memcpy(static_cast<void*>(grown), *array, size_t{*count} * sizeof(mtl_material));
    grown[*count] = m;
    ge_free(*array);
    *array = grown;
    ++*count;
    return true;
}

}  // namespace

// Collects statements into one current material and appends it when the next newmtl or the end of
// the file closes it. On success the caller owns the array and frees it with free_materials; on
// failure the outputs stay null and 0.
int16_t mtl_parse_file(mtl_material** materials, uint16_t* num_materials, const char* file_name) {
    if (!materials || !num_materials) return mtl_invalid_argument;
    *materials = nullptr;
    *num_materials = 0;

    text_stream in;
    // The name is opened as it stands, with no directory added. A null name takes the same path as
    // a file that cannot be opened.
    in.file = file_name ? std::fopen(file_name, "rb") : nullptr;
    if (!in.file) return mtl_cannot_open;

    mtl_material current;
    bool seen_newmtl = false;
    mtl_material* array = nullptr;
    uint16_t count = 0;
    int16_t result = mtl_success;

    // Sets result on failure, which both ends the reading loop and selects the cleanup at the
    // bottom.
    auto append = [&](const mtl_material& m) -> bool {
        // The limit works out as 65535 / 106 = 618 materials.
        if (count >= mtl_max_materials) {
            std::fprintf(stderr, "TINYOBJ: more than %u materials in %s\n",
                         unsigned{mtl_max_materials}, file_name);
            result = mtl_too_many_materials;
            return false;
        }
        if (!append_material(&array, &count, m)) {
            result = mtl_no_memory;
            return false;
        }
        return true;
    };

    char line[mtl_line_buffer_bytes];
    while (result == mtl_success && in.read_line(line, sizeof line)) {
        const char* c = skip_blanks(line);
        if (*c == '\0' || *c == '#') continue;

        if (keyword_at(c, "newmtl")) {
            // The first newmtl has no material to close. Later ones append the material gathered
            // so far, and if that fails, current still owns its strings and the cleanup after the
            // loop frees them.
            if (seen_newmtl) {
                if (!append(current)) break;
            } else {
                free_material_strings(current);  // statements before the first newmtl
                seen_newmtl = true;
            }
            // Plain overwriting is right here: the old strings were either handed to the array or
            // just freed.
            current = mtl_material{};
            // The first whitespace-delimited word after the separator.
            const char* word = c + 7;
            while (*word == ' ' || *word == '\t' || *word == '\n' || *word == '\v' ||
                   *word == '\f' || *word == '\r')
                ++word;
            size_t n = 0;
            // A longer name is cut at mtl_max_name_length bytes, which leaves room for the NUL in
            // the local array. Text after the first word is ignored.
            while (n < mtl_max_name_length && word[n] != '\0' && word[n] != ' ' &&
                   word[n] != '\t' && word[n] != '\n' && word[n] != '\v' && word[n] != '\f' &&
                   word[n] != '\r')
                ++n;
            char name[mtl_max_name_length + 1];
            std::memcpy(name, word, n);
            name[n] = '\0';
            current.name = copy_string(name);
        } else if (keyword_at(c, "Ka")) {
            // Steps over the keyword; read_float skips the blanks that follow.
            c += 2;
            read_three(&c, current.ambient);
        } else if (keyword_at(c, "Kd")) {
            c += 2;
            read_three(&c, current.diffuse);
        } else if (keyword_at(c, "Ks")) {
            c += 2;
            read_three(&c, current.specular);
        } else if (keyword_at(c, "Kt")) {
            c += 2;
            read_three(&c, current.transmittance);
        } else if (keyword_at(c, "Ni")) {
            c += 2;
            current.ior = read_float(&c);
        } else if (keyword_at(c, "Ke")) {
            c += 2;
            read_three(&c, current.emission);
        } else if (keyword_at(c, "Ns")) {
            c += 2;
            current.shininess = read_float(&c);
        } else if (keyword_at(c, "illum")) {
            c += 5;
            current.illum = read_int_token(&c);
        } else if (keyword_at(c, "d")) {
            c += 1;
            current.dissolve = read_float(&c);
        } else if (keyword_at(c, "Tr")) {
            c += 2;
            // Tr is the opposite of d and shares its field: Tr 0.25 stores 0.75. If a material has
            // both, the later line wins.
            current.dissolve = 1.0f - read_float(&c);
        } else if (keyword_at(c, "map_Ka")) {
            // The offset covers the keyword and one separator, here 6 + 1. The string runs from
            // there to the end of the line, so file names may contain spaces.
            set_string(&current.ambient_map, c + 7);
        } else if (keyword_at(c, "map_Kd")) {
            set_string(&current.diffuse_map, c + 7);
        } else if (keyword_at(c, "map_Ks")) {
            set_string(&current.specular_map, c + 7);
        } else if (keyword_at(c, "map_Ns")) {
            set_string(&current.specular_highlight_map, c + 7);
        } else if (keyword_at(c, "map_bump")) {
            set_string(&current.bump_map, c + 9);
        } else if (keyword_at(c, "map_d")) {
            set_string(&current.alpha_map, c + 6);
        } else if (keyword_at(c, "bump")) {
            // Shares its field with map_bump, so the later of the two is kept.
            set_string(&current.bump_map, c + 5);
        } else if (keyword_at(c, "disp")) {
            set_string(&current.displacement_map, c + 5);
        }
    }
    std::fclose(in.file);

    // Closes the last material. Without a newmtl there is no name, so loose statements do not
    // become a material.
    if (result == mtl_success && current.name) {
        // The array now owns the strings. Resetting current keeps the release below from freeing
        // them a second time.
        if (append(current)) current = mtl_material{};
    }
    free_material_strings(current);
    if (result != mtl_success) {
        // A failure discards the materials already gathered, so a caller does not get a partial
        // list.
        free_materials(array, count);
        return result;
    }
    *materials = array;
    *num_materials = count;
    return mtl_success;
}

// Releases the strings of each record before the block that holds their pointers.
void free_materials(mtl_material* materials, uint16_t num_materials) {
    if (!materials) return;
    for (uint16_t i = 0; i < num_materials; ++i) free_material_strings(materials[i]);
    ge_free(materials);
}

// ======================================================================
// OBJ parser
// ======================================================================

bool ends_line(const char* text, size_t i, size_t end) {
    const char c = text[i];
    if (c == '\0' || c == '\n') return true;
    // A CR counts as an end when another byte follows it and that byte is not an LF. For CR LF the
    // LF ends the line, which avoids an extra empty line between the two.
    return c == '\r' && i + 1 < end && text[i + 1] != '\n';
}

// Looks at n - 1 bytes at most and returns n - 1 if no line end turns up. The tighter bound on the
// CR test leaves a following byte within range to look at.
int name_length(const char* text, int n) {
    for (int i = 0; i < n - 1; ++i) {
        if (text[i] == '\n') return i;
        if (i < n - 2 && text[i] == '\r' && text[i + 1] != '\n') return i;
    }
    return n - 1;
}

// Converts to a zero-based index: 3 becomes 2, and with count 10, -2 becomes 8. Raw 0 stays 0, so
// a field read as 0 refers to the first element. count is the number of elements of that kind seen
// so far.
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

// Reads v, then vt or vn according to the slashes. In 4//9 the second slash follows the first
// directly, so 9 goes to vn. Fields not present keep what ref held before.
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

// Writes num_refs and num_face_sizes, which obj_parse_text sums to size its arrays, so they must
// agree with the entries stored in refs and face_sizes.
void parse_face(obj_line* line, const char* c, bool triangulate) {
    c = skip_blanks(c);
    obj_vertex_ref corners[TINYOBJ_MAX_FACES_PER_F_LINE];
    uint16_t num_f = 0;
    while (*c != '\r' && *c != '\n' && *c != '\0') {
        obj_vertex_ref corner;
        c = read_corner(c, &corner);
        c = skip_blanks_cr(c);
        // Counted before it is stored, so the list never overflows.
        ++num_f;
        // Triangulating n corners yields 3 * (n - 2) refs, which is below the 3 * n tested here.
        if (triangulate)
            GE_ASSERT(3 * num_f < TINYOBJ_MAX_FACES_PER_F_LINE, "tobj");
        else
            GE_ASSERT(num_f < TINYOBJ_MAX_FACES_PER_F_LINE, "tobj");
        corners[num_f - 1] = corner;
    }

    if (triangulate) {
        uint16_t triangles = 0;
        if (num_f >= 3) {
            const obj_vertex_ref c0 = corners[0];
            obj_vertex_ref previous;
            obj_vertex_ref current = corners[1];
            // Five corners give 0 1 2, 0 2 3 and 0 3 4. Keeping the first corner and the previous
            // one preserves the winding of the polygon.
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
        // Without triangulation the line is one face, whatever its number of corners.
        line->face_sizes[0] = static_cast<int16_t>(num_f);
        line->num_face_sizes = 1;
    }
}

// The rest of the line as a span into the caller's text. `name_length`
// always comes to the whole rest: names run to the end of their line.
obj_span rest_of_line(const char* buffer, const char* cursor, const char* start, size_t p_len,
                      bool usemtl) {
    const int offset = static_cast<int>(cursor - buffer);
    const int rest = static_cast<int>(p_len) - offset;
    // Both forms come to rest when no line end is found: name_length(cursor, rest + 1) returns
    // rest, and name_length(cursor, rest) returns rest - 1, to which 1 is added.
    const int length = usemtl ? name_length(cursor, rest + 1) : name_length(cursor, rest) + 1;
    obj_span span;
    span.text = start + offset;
    span.length = static_cast<uint16_t>(length > 0 ? length : 0);
    return span;
}

}  // namespace

// Resets the record before looking at the line, so a return of 0 leaves a default record. Numbers
// are stored in the record itself; names are stored as spans into start, not as copies.
int16_t obj_parse_line(obj_line* line, const char* start, size_t p_len, bool triangulate) {
    GE_ASSERT(p_len < 4095, "tobj");
    char buffer[obj_line_buffer_bytes];
    std::memcpy(buffer, start, p_len);
    buffer[p_len] = '\0';
    *line = obj_line{};

    const char* c = skip_blanks(buffer);
    if (*c == '\0' || *c == '#') return 0;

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
        // Passes the text after "f" and its separator; parse_face skips further blanks.
        parse_face(line, c + 2, triangulate);
        line->kind = line_f;
    } else if (keyword_at(c, "usemtl")) {
        c = skip_blanks(c + 7);
        line->material_span = rest_of_line(buffer, c, start, p_len, true);
        line->kind = line_usemtl;
    } else if (keyword_at(c, "mtllib")) {
        c = skip_blanks(c + 7);
        line->library_span = rest_of_line(buffer, c, start, p_len, false);
        line->kind = line_mtllib;
    } else if (keyword_at(c, "g")) {
        // Begins right after one separator, so further blanks become part of the name, unlike in
        // usemtl and mtllib.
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

// Frees the arrays and clears the struct, so it can be used on a partly filled one when an
// allocation has failed.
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

// Walks num_shapes entries for their names, so the count has to match the entries that were
// initialised.
void free_shapes(obj_shape* shapes, uint16_t num_shapes) {
    if (!shapes) return;
    for (uint16_t i = 0; i < num_shapes; ++i) ge_free(shapes[i].name);
    ge_free(shapes);
}

namespace {

struct line_table {
    size_t* starts = nullptr;
    size_t* lengths = nullptr;
};

// One rule for both scans: a line ends at every byte where ends_line holds.
size_t split_lines(const char* text, size_t length, line_table* table) {
    // With a null table it only counts. The second call must get the same text and length, since
    // the arrays were sized from the first count. A line is recorded when its end is met, so text
    // with no line end gives 0.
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

// A model without, say, normals asks for zero elements and gets null without raising the flag.
void* allocate_array(size_t count, size_t size, bool* failed) {
    if (count == 0) return nullptr;
    void* block = ge_malloc(count * size);
    if (!block) *failed = true;
    return block;
}

// Shapes follow the g and o lines and count f lines, not triangles.
bool build_shapes(const obj_line* records, size_t num_lines, obj_shape** shapes_out,
                  uint16_t* num_shapes_out) {
    size_t name_lines = 0;
    for (size_t i = 0; i < num_lines; ++i)
        if (records[i].kind == line_g || records[i].kind == line_o) ++name_lines;

    // Sized for the worst case of one shape per name line and a last one at the end of the text.
    obj_shape* shapes = static_cast<obj_shape*>(ge_malloc((name_lines + 1) * sizeof(obj_shape)));
    if (!shapes) return false;

    uint16_t face_counter = 0, shape_start = 0, name_start = 0, count = 0;
    obj_span pending;
    bool failed = false;
    // Uses the pending name, so it must run before that name is replaced. Failure of a name copy
    // is noted and dealt with after the loop, when the entries can be freed together.
    auto emit = [&](uint16_t first, uint16_t faces) {
        obj_shape& s = shapes[count++];
        s = obj_shape{};
        if (pending.length) {
            s.name = copy_string_n(pending.text, pending.length);
            if (!s.name) failed = true;
        }
        s.first_face = first;
        s.face_count = faces;
    };

    for (size_t i = 0; i < num_lines; ++i) {
        const obj_line& line = records[i];
        if (line.kind == line_g || line.kind == line_o) {
            const obj_span name = line.kind == line_g ? line.group_span : line.object_span;
            // Until a face appears, a new name just replaces the pending one.
            if (face_counter == 0) {
                pending = name;
                shape_start = name_start = 0;
                continue;
            }
            if (count == 0) {
                emit(0, static_cast<uint16_t>(face_counter - shape_start));
                // When g and o lines follow each other with no face between them, face_counter
                // equals shape_start, nothing is emitted and the later name wins.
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
    // Emits the faces after the last name line. If that line has no faces after it, both
    // differences are 0 and the name is dropped.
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

int16_t obj_parse_text(obj_attrib* attrib, obj_shape** shapes, uint16_t* num_shapes,
                       mtl_material** materials, uint16_t* num_materials, const char* text,
                       size_t length, unsigned flags) {
    // Returns before touching the outputs. Apart from attrib, which is cleared next, they are
    // written only at the very end.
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
    // The second scan fills the arrays that the first one sized.
    split_lines(text, length, &table);

    // The bound on lines keeps every count well inside 16 bits.
    uint16_t num_v = 0, num_vn = 0, num_vt = 0, num_refs = 0, num_faces = 0;
    // Starts at an impossible index meaning none; the loop leaves the last mtllib line in it.
    size_t last_mtllib = num_lines;
    for (size_t i = 0; i < num_lines; ++i) {
        if (!obj_parse_line(&records[i], text + table.starts[i], table.lengths[i], triangulate))
            continue;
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
    // The offsets are no longer needed: the records hold the numbers and point into the text for
    // names.
    ge_free(table.starts);
    ge_free(table.lengths);

    mtl_material* library = nullptr;
    uint16_t library_count = 0;
    // If copying the name runs out of memory, mtl_parse_file gets null and reports that it cannot
    // open the file. Any failure here costs the materials but not the model.
    if (last_mtllib < num_lines && records[last_mtllib].library_span.length > 0) {
        const obj_span& span = records[last_mtllib].library_span;
        char* name = copy_string_n(span.text, span.length);
        if (mtl_parse_file(&library, &library_count, name) != mtl_success)
            std::fprintf(stderr, "TINYOBJ: Failed to parse .mtl file: %s\n", name ? name : "");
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
        // Running totals for resolve_index. After three v lines, -1 means index 2 even if more
        // vertices follow further down.
        uint16_t seen_v = 0, seen_vn = 0, seen_vt = 0;
        size_t ref_offset = 0, face_offset = 0;
        for (size_t i = 0; i < num_lines; ++i) {
            const obj_line& line = records[i];
            switch (line.kind) {
                case line_v:
                    std::memcpy(a.vertices + 3 * size_t{seen_v++}, line.position, sizeof line.position);
                    break;
                case line_vn:
                    std::memcpy(a.normals + 3 * size_t{seen_vn++}, line.normal, sizeof line.normal);
                    break;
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
                        a.material_ids[face_offset + k] = -1;
                    }
                    // Advanced by the counts that sized the arrays, so the last f line ends
                    // exactly at num_refs and num_faces.
                    ref_offset += line.num_refs;
                    face_offset += line.num_face_sizes;
                    break;
                default: break;
            }
        }
        // Runs before the records are freed, and copies the names out of the text, so the shapes
        // do not depend on the text afterwards.
        if (!build_shapes(records, num_lines, &shape_array, &shape_count)) failed = true;
    }
    ge_free(records);

    // build_shapes frees its own work when it fails, so the attribute arrays and the library are
    // what remains to release.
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

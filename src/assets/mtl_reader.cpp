// The MTL material reader: one material per newmtl statement, read from a
// file in the text mode of the show's runtime.

#include <cstdio>
#include <cstring>

#include "assets/tobj.h"
#include "assets/tobj_internal.h"
#include "common/files.h"
#include "common/memory.h"
#include "common/whole_file.h"

namespace {

// Material records are 106 bytes in the model data (eight 4-byte string
// references, eighteen floats, one 16-bit integer); the array is one block of
// at most 65535 bytes.
constexpr uint16_t mtl_max_materials = 65535 / 106;

// Text-mode reading as the show's runtime did it: carriage returns vanish
// and a Ctrl-Z byte ends the file.
struct text_stream {
    const uint8_t* next = nullptr;
    const uint8_t* end = nullptr;

    int next_byte() {
        while (next < end) {
            const int c = *next++;
            if (c == 26) {
                next = end;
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
        while (n + 1 < size) {
            const int c = next_byte();
            if (c == EOF) break;
            buffer[n++] = static_cast<char>(c);
            if (c == '\n') break;
        }
        buffer[n] = '\0';
        return n > 0;
    }
};

void free_material_strings(mtl_material& m) {
    char** strings[] = {&m.name,     &m.ambient_map,      &m.diffuse_map, &m.specular_map, &m.specular_highlight_map,
                        &m.bump_map, &m.displacement_map, &m.alpha_map};
    for (char** s : strings) {
        ge_free(*s);
        *s = nullptr;
    }
}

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
    mtl_material* grown = static_cast<mtl_material*>(ge_malloc((size_t{*count} + 1) * sizeof(mtl_material)));
    if (!grown) return false;
    if (*count) std::memcpy(static_cast<void*>(grown), *array, size_t{*count} * sizeof(mtl_material));
    grown[*count] = m;
    ge_free(*array);
    *array = grown;
    ++*count;
    return true;
}

}  // namespace

int16_t mtl_parse_file(mtl_material** materials, uint16_t* num_materials, const char* file_name) {
    if (!materials || !num_materials) return mtl_invalid_argument;
    *materials = nullptr;
    *num_materials = 0;

    // Only a regular file of bounded length, read whole: a FIFO would block
    // the open, /dev/zero never ends, a sparse file of gigabytes takes
    // seconds, a file that keeps growing is taken at the length it had. One
    // library is read at a time.
    static uint8_t bytes[mtl_max_file_bytes - 1];
    if (!file_name) return mtl_cannot_open;
    const whole_file file = read_whole_file(file_name, bytes, sizeof bytes);
    if (file.status == whole_file_too_long) {
        std::fprintf(stderr, "TINYOBJ: %s is %ld bytes, a material library must be shorter than %ld\n",
                     printable_name(file_name).c_str(), file.length, mtl_max_file_bytes);
        return mtl_too_long;
    }
    if (file.status != whole_file_ok) return mtl_cannot_open;
    text_stream in{bytes, bytes + file.length};

    mtl_material current;
    bool seen_newmtl = false;
    mtl_material* array = nullptr;
    uint16_t count = 0;
    int16_t result = mtl_success;

    auto append = [&](const mtl_material& m) -> bool {
        if (count >= mtl_max_materials) {
            std::fprintf(stderr, "TINYOBJ: more than %u materials in %s\n", unsigned{mtl_max_materials},
                         printable_name(file_name).c_str());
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
            if (seen_newmtl) {
                if (!append(current)) break;
            } else {
                free_material_strings(current);  // statements before the first newmtl
                seen_newmtl = true;
            }
            current = mtl_material{};
            // The first whitespace-delimited word after the separator.
            const char* word = c + 7;
            while (*word == ' ' || *word == '\t' || *word == '\n' || *word == '\v' || *word == '\f' || *word == '\r')
                ++word;
            size_t n = 0;
            while (n < mtl_max_name_length && word[n] != '\0' && word[n] != ' ' && word[n] != '\t' && word[n] != '\n' &&
                   word[n] != '\v' && word[n] != '\f' && word[n] != '\r')
                ++n;
            char name[mtl_max_name_length + 1];
            std::memcpy(name, word, n);
            name[n] = '\0';
            current.name = copy_string(name);
        } else if (keyword_at(c, "Ka")) {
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
            current.dissolve = 1.0f - read_float(&c);
        } else if (keyword_at(c, "map_Ka")) {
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
            set_string(&current.bump_map, c + 5);
        } else if (keyword_at(c, "disp")) {
            set_string(&current.displacement_map, c + 5);
        }
    }

    if (result == mtl_success && current.name) {
        if (append(current)) current = mtl_material{};
    }
    free_material_strings(current);
    if (result != mtl_success) {
        free_materials(array, count);
        return result;
    }
    *materials = array;
    *num_materials = count;
    return mtl_success;
}

void free_materials(mtl_material* materials, uint16_t num_materials) {
    if (!materials) return;
    for (uint16_t i = 0; i < num_materials; ++i) free_material_strings(materials[i]);
    ge_free(materials);
}

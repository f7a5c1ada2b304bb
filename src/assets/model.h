#pragma once
// Conversion of an OBJ model into a flat triangle array.

#include <cstddef>
#include <cstdint>

// ---- converted models ----
struct model_vertex {
    float position[3];
    float normal[3];
    float color[3];
};
struct loaded_model {
    model_vertex* vertices = nullptr;  // 3 records per triangle
    int32_t triangle_count = 0;
};
// The show holds two models; scene 6 draws current_model.
extern loaded_model loaded_models[2];
extern loaded_model* current_model;
extern int16_t loaded_model_count;  // entries filled so far

struct text_buffer {
    char* bytes = nullptr;  // null when the file could not be read
    size_t length = 0;
};

// Files must be shorter than this.
constexpr size_t model_text_limit = 65535;

// The whole file in text mode: carriage returns dropped, Ctrl-Z ends it.
// A file of model_text_limit bytes or more is refused with a line on the
// error stream. The buffer comes from ge_malloc and holds a NUL after the text.
text_buffer load_text_file(const char* name);

// What the parser made of a model, for the inspection command.
struct model_parse_counts {
    uint16_t positions = 0;
    uint16_t normals = 0;
    uint16_t texcoords = 0;
    uint16_t faces = 0;  // after triangulation
    uint16_t shapes = 0;
    uint16_t materials = 0;
};

// Into the next free entry of loaded_models; 1 on success, 0 when the parser
// rejects the text. A file that cannot be read ends the program with status
// 255; a third model is a fatal assertion.
int16_t load_model(const char* name);
// The same, also reporting the parser's counts when `counts` is given.
int16_t load_model_counted(const char* name, model_parse_counts* counts);
void face_normal(const float p0[3], const float p1[3], const float p2[3], float out[3]);
// Releases both entries' arrays; the table is empty again.
void free_models();
// The table back to program start without releasing anything: for a table
// already released, or filled by a caller with arrays of its own.
void models_reset();

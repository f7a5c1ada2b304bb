#pragma once
// Conversion of an OBJ model into a flat triangle array.

#include <cstddef>
#include <cstdint>

#include "imfplay/demo_state.h"

struct text_buffer {
    char* bytes = nullptr;  // null when the file could not be read
    size_t length = 0;
};

// The whole file in text mode: carriage returns dropped, Ctrl-Z ends it.
text_buffer load_text_file(const char* name);
// Into the next free entry of loaded_models; 1 on success, 0 when the parser
// rejects the text.
int16_t load_model(const char* name);
void face_normal(const float p0[3], const float p1[3], const float p2[3], float out[3]);
void free_models();

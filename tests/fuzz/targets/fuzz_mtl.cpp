// The material reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "assets/tobj.h"
#include "common/memory.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".mtl");
    const size_t live_before = ge_live_bytes();
    mtl_material* materials = nullptr;
    uint16_t count = 0;
    const int16_t r = mtl_parse_file(&materials, &count, path.c_str());
    // Once the file is open nothing makes the reader fail but its own limits.
    if (r != mtl_success && r != mtl_too_many_materials && !(r == mtl_too_long && size >= size_t{mtl_max_file_bytes}))
        std::abort();
    if (r != mtl_success && (materials || count)) std::abort();
    for (uint16_t i = 0; i < count; ++i) {
        // Every kept material came from a newmtl statement and has its one
        // word of a name, cut to the longest name kept.
        const char* name = materials[i].name;
        if (!name) std::abort();
        const size_t n = std::strlen(name);
        if (n > mtl_max_name_length || std::strpbrk(name, " \t\n\r\v\f")) std::abort();
    }
    free_materials(materials, count);
    if (ge_live_bytes() != live_before) std::abort();  // every string went back
    return 0;
}

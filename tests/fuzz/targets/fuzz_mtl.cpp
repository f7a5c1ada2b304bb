// The material reader on arbitrary file contents.
#include <cstdint>
#include <cstdlib>

#include "assets/tobj.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".mtl");
    mtl_material* materials = nullptr;
    uint16_t count = 0;
    if (mtl_parse_file(&materials, &count, path.c_str()) != 0) std::abort();  // the file exists
    for (uint16_t i = 0; i < count; ++i)
        if (materials[i].name == nullptr && i + 1 < count) std::abort();  // only named materials are kept
    free_materials(materials, count);
    return 0;
}

// The texture loader's two passes around a ramp build, on arbitrary files.
#include <cstdint>
#include <cstdlib>

#include "fuzz_support.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".ppm");
    ramp_reset();
    pixmap* pm = pixmap_load(path.c_str());
    if (pm) {
        ramp_build();
        uint8_t* texels = pixmap_load_pixels(pm);
        if (texels) {
            volatile uint8_t sum = 0;
            for (int i = 0; i < static_cast<int>(pm->width) * pm->height; ++i) sum = sum + texels[i];
        }
        pixmap_free(pm);
    }
    return 0;
}

// The texture loader's two passes around a ramp build, on arbitrary files,
// then the texture bound and sampled by the renderer over a whole small
// target, so the rasterizer's texel addressing meets every size a file can
// declare.
#include <cstdint>
#include <cstdlib>

#include "common/memory.h"
#include "fuzz_support.h"
#include "mgl/mgl.h"
#include "mgl/pixmap.h"
#include "mgl/ramp.h"

namespace {

constexpr int16_t target_side = 16;

bool is_ramp_start(uint8_t texel) {
    for (uint16_t i = 0; i < ramps.base_count; ++i)
        if (ramps.ramp_start[i] == texel) return true;
    return false;
}

// Made once and kept for the whole run.
void make_renderer() {
    static bool ready = mgl_init(target_side, target_side) == 0;
    if (!ready) std::abort();
}

void draw_textured_quad(const pixmap& pm, float s_span, float t_span) {
    mgl_bind_texture(pm.width, pm.height, pm.texels);
    mgl_enable(MGL_TEXTURE);
    mgl_begin(MGL_QUADS);
    mgl_texcoord(0, 0);
    mgl_vertex2(-1, -1);
    mgl_texcoord(s_span, 0);
    mgl_vertex2(1, -1);
    mgl_texcoord(s_span, t_span);
    mgl_vertex2(1, 1);
    mgl_texcoord(0, t_span);
    mgl_vertex2(-1, 1);
    mgl_end();
    mgl_bind_texture(0, 0, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = fuzz::write_scratch(data, size, ".ppm");
    ramp_reset();
    make_renderer();
    const size_t live_before = ge_live_bytes();
    pixmap* pm = pixmap_load(path.c_str());
    if (pm) {
        if (pm->width < 0 || pm->height < 0 || int32_t{pm->width} * pm->height > pixmap_max_texels) std::abort();
        ramp_build();
        uint8_t* texels = pixmap_load_pixels(pm);
        if (!texels && pm->width * pm->height > 0) std::abort();  // no allocation fails here
        for (int32_t i = 0; i < int32_t{pm->width} * pm->height; ++i)
            if (texels[i] != 255 && !is_ramp_start(texels[i])) std::abort();
        // The last pixel bytes choose how often the texture repeats.
        const float s_span = size ? static_cast<float>(data[size - 1] % 9) - 2.0f : 1.0f;
        const float t_span = size > 1 ? static_cast<float>(data[size - 2] % 9) - 2.0f : 1.0f;
        if (texels) draw_textured_quad(*pm, s_span, t_span);
        pixmap_free(pm);
    }
    if (ge_live_bytes() != live_before) std::abort();  // a refused file keeps nothing
    return 0;
}

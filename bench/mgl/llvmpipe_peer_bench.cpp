// Scene 7's geometry through Mesa's llvmpipe (OSMesa, one thread), against
// mgl drawing the same frames, in one run.
//
// The show's scene 7 is played once from its start to its end with a tap on
// mgl's rasterizer: every polygon it fills, in screen space with its depth,
// texture coordinates, intensity and rasterizer variant, frame by frame.
// The peer draws those triangles with the same features per batch (texture,
// smooth shading, depth test) from vertex arrays, into a 320 x 200 RGBA
// buffer with a 16-bit depth buffer, and reads the picture back with
// glReadPixels every frame. mgl's figure is its whole frame (transform,
// lighting, clipping, filling and the copy to the screen), so the peer's
// job is the smaller one.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/osmesa.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clock/tick_clock.h"
#include "imfplay/show_reset.h"
#include "mgl/mgl.h"
#include "mgl/raster.h"
#include "platform/vga.h"
#include "scene7_play.h"
#include "scenes/scene7_state.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

namespace {

constexpr int width = 320, height = 200;

struct peer_vertex {
    float x, y, z;  // normalised device coordinates
    float s, t;
    float grey;  // the intensity
};
struct batch {
    int16_t variant;  // 4 x texture + 2 x smooth + 1 x depth
    size_t first, count;
};
struct recorded_frame {
    std::vector<batch> batches;
};

std::vector<peer_vertex> g_vertices;
std::vector<recorded_frame> g_frames;
int16_t g_tex_width = 0, g_tex_height = 0;

peer_vertex to_peer(const mgl_vtx& v) {
    return {v.x / (width / 2.0f) - 1.0f, 1.0f - v.y / (height / 2.0f), 2.0f * v.z - 1.0f, v.s, v.t, v.intensity};
}

// Each polygon as a fan of triangles, into the current frame's batches.
void tap(const mgl_vtx* v, int16_t count, int16_t variant) {
    recorded_frame& f = g_frames.back();
    if (f.batches.empty() || f.batches.back().variant != variant) f.batches.push_back({variant, g_vertices.size(), 0});
    for (int16_t k = 1; k + 1 < count; ++k) {
        g_vertices.push_back(to_peer(v[0]));
        g_vertices.push_back(to_peer(v[k]));
        g_vertices.push_back(to_peer(v[k + 1]));
        f.batches.back().count += 3;
    }
    if (mgl_context.tex_width > 0) {
        g_tex_width = mgl_context.tex_width;
        g_tex_height = mgl_context.tex_height;
    }
}

// The frames of the whole scene as the show plays it (70 per second on the
// 560 Hz clock).
void record_scene7() {
    if (!g_frames.empty()) return;
    fresh_scene7();
    raster_polygon_tap = tap;
    for (int32_t t = 0; demo_running; t += 8) {
        g_frames.emplace_back();
        ticks.store(t);
        scene7_frame();
    }
    raster_polygon_tap = nullptr;
    scene7_exit();
}

void mgl_scene7(benchmark::State& state) {
    record_scene7();
    play_scene7(state);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles_per_frame"] =
        static_cast<double>(g_vertices.size() / 3) / static_cast<double>(g_frames.size());
    scene7_exit();
}
BENCHMARK(mgl_scene7)->Unit(benchmark::kMicrosecond);

void llvmpipe_scene7(benchmark::State& state) {
    record_scene7();
    // One thread of llvmpipe: no rasterizer threads besides the caller.
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    setenv("LP_NUM_THREADS", "0", 1);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 16, 0, 0, nullptr);
    std::vector<uint8_t> target(static_cast<size_t>(width) * height * 4), picture(target.size());
    if (!context || !OSMesaMakeCurrent(context, target.data(), GL_UNSIGNED_BYTE, width, height)) {
        state.SkipWithError("OSMesa cannot make a context");
        if (context) OSMesaDestroyContext(context);
        return;
    }
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    state.SetLabel(renderer ? renderer : "?");

    // A checkerboard of the scene's texture size (the content does not
    // change the work).
    const int tw = g_tex_width > 0 ? g_tex_width : 64, th = g_tex_height > 0 ? g_tex_height : 64;
    std::vector<uint8_t> texels(static_cast<size_t>(tw) * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) texels[static_cast<size_t>(y) * tw + x] = ((x / 4 + y / 4) & 1) ? 200 : 60;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, tw, th, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, width, height);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(peer_vertex), &g_vertices[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(peer_vertex), &g_vertices[0].s);
    std::vector<float> greys(g_vertices.size() * 3);
    for (size_t i = 0; i < g_vertices.size(); ++i)
        greys[3 * i] = greys[3 * i + 1] = greys[3 * i + 2] = g_vertices[i].grey;
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(3, GL_FLOAT, 0, greys.data());

    size_t frame = 0;
    int64_t triangles = 0;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (const batch& b : g_frames[frame].batches) {
            if (b.variant & 4) glEnable(GL_TEXTURE_2D);
            else glDisable(GL_TEXTURE_2D);
            glShadeModel((b.variant & 2) ? GL_SMOOTH : GL_FLAT);
            if (b.variant & 1) glEnable(GL_DEPTH_TEST);
            else glDisable(GL_DEPTH_TEST);
            glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
            triangles += static_cast<int64_t>(b.count / 3);
        }
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
        benchmark::DoNotOptimize(picture.data());
        frame = (frame + 1) % g_frames.size();
    }
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["triangles_per_frame"] = static_cast<double>(triangles) / static_cast<double>(state.iterations());
    glDeleteTextures(1, &texture);
    OSMesaDestroyContext(context);
}
BENCHMARK(llvmpipe_scene7)->Unit(benchmark::kMicrosecond);

}  // namespace

#pragma once
// Small helpers shared by the renderer's tests: a renderer of a chosen size
// created per test, screen-space vertices, and frame inspection.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "common/memory.h"
#include "mgl/mgl.h"
#include "mgl/raster.h"

// A renderer created for one test and released after it.
class renderer_test : public testing::Test {
protected:
    void SetUp() override { create(32, 24); }
    void TearDown() override {
        alloc_fail_at(0);
        mgl_set_vertex_observer(nullptr);
        mgl_shutdown();
    }
    void create(int16_t w, int16_t h) {
        mgl_shutdown();
        ASSERT_EQ(mgl_init(w, h), 0);
        mgl_clear_framebuffer(0);
        width = w;
        height = h;
    }
    uint8_t pixel(int x, int y) const { return mgl_framebuffer()[y * width + x]; }
    uint8_t& pixel_ref(int x, int y) { return mgl_framebuffer()[y * width + x]; }
    // Rows that hold at least one non-zero pixel.
    std::set<int> lit_rows() const {
        std::set<int> rows;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(x, y)) rows.insert(y);
        return rows;
    }
    std::set<int> lit_columns(int y) const {
        std::set<int> cols;
        for (int x = 0; x < width; ++x)
            if (pixel(x, y)) cols.insert(x);
        return cols;
    }
    int lit_count() const {
        int n = 0;
        for (int i = 0; i < width * height; ++i) n += mgl_framebuffer()[i] != 0;
        return n;
    }
    int16_t width = 0, height = 0;
};

// A vertex already in screen space, as the rasterizer receives it.
inline mgl_vtx screen_vertex(float x, float y, float z = 0.5f, float intensity = 0.0f, int16_t color = 0,
                             float s = 0.0f, float t = 0.0f) {
    mgl_vtx v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1.0f;
    v.s = s;
    v.t = t;
    v.intensity = intensity;
    v.color = color;
    return v;
}

inline std::set<int> range_set(int first, int last) {
    std::set<int> s;
    for (int i = first; i <= last; ++i) s.insert(i);
    return s;
}

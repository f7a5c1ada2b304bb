#pragma once
// A small stage for the scenes: the core buffers, a simulated extended-memory
// pool with synthetic pictures, a display that never waits, and a record of
// what was presented and uploaded.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "assets/model.h"
#include "clock/tick_clock.h"
#include "common/memory.h"
#include "common/rng.h"
#include "platform/backend.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scene_stage.h"
#include "scenes/painter.h"
#include "scenes/scene_state.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

struct stage_display : display_backend {
    int retraces = 0;
    int screen_changes = 0;
    void wait_retrace() override { ++retraces; }
    void screen_changed(const vga_state&) override { ++screen_changes; }
    void text_frame_presented() override {}
};

struct presented_record {
    int frames = 0;
    bool text_mode = false;
    std::vector<uint8_t> last;
};
inline presented_record g_presented;

inline void record_frame(const presented_frame& f) {
    ++g_presented.frames;
    g_presented.text_mode = f.text_mode;
    g_presented.last.assign(f.bytes, f.bytes + f.size);
}

class scene_stage : public ::testing::Test {
protected:
    stage_display display;

    void SetUp() override {
        set_platform_backends({&display, nullptr, nullptr, nullptr});
        set_frame_observer(record_frame);
        g_presented = {};
        scene_stage_open();
        // The scene under test is current and its entry actions have run.
        scene = 0;
        scene_init = 0;
    }

    void TearDown() override {
        set_frame_observer(nullptr);
        set_platform_backends({});
        scene_stage_close();
    }

    // A 320 x 200 (or stride x rows) picture made by `pixel(column, row)`.
    static void put_picture(pool_block block, int stride, int rows, const std::function<uint8_t(int, int)>& pixel) {
        std::vector<uint8_t> bytes(frame_bytes, 0);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < stride; ++x) bytes[static_cast<size_t>(y * stride + x)] = pixel(x, y);
        xms_put(xms_pool[block], bytes.data(), frame_bytes);
    }
    static void put_flat(pool_block block, uint8_t value) {
        std::vector<uint8_t> bytes(frame_bytes, value);
        xms_put(xms_pool[block], bytes.data(), frame_bytes);
    }
    static void put_palette(pool_block block, uint8_t value) {
        std::vector<uint8_t> bytes(palette_bytes, value);
        xms_put(xms_pool[block], bytes.data(), palette_bytes);
    }

    // The scene clock starts at tick 0; a frame at scene time t (shift s)
    // runs with ticks = t << s.
    static void frame_at(void (*frame)(), int shift, int32_t t) {
        ticks.store(t << shift);
        frame();
    }

    static uint8_t pixel(int x, int y) { return vga_buffer[320 * y + x]; }
    static int count_value(uint8_t v) {
        int n = 0;
        for (int i = 0; i < frame_bytes; ++i) n += vga_buffer[i] == v;
        return n;
    }
    static int count_nonzero() {
        int n = 0;
        for (int i = 0; i < frame_bytes; ++i) n += vga_buffer[i] != 0;
        return n;
    }
};

#pragma once
// Screens made in the test, a scratch directory, and readers that take the
// captured files apart with the same libraries a viewer would use.

#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "capture/picture.h"
#include "platform/vga.h"

struct scratch_dir {
    std::filesystem::path path;
    scratch_dir() {
        char name[] = "/tmp/capture_test_XXXXXX";
        path = mkdtemp(name);
    }
    ~scratch_dir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& leaf) const { return (path / leaf).string(); }
};

// A mode-13h screen whose every pixel and colour depends on `seed`, with
// components over the whole 6-bit range (the widening's interesting part).
// (The tests' code is unoptimised: the loops below write through plain
// pointers, not through the unique_ptr a byte.)
inline std::unique_ptr<vga_state> graphics_screen(uint32_t seed) {
    auto s = std::make_unique<vga_state>();
    s->mode = 0x13;
    uint8_t* const dac = s->dac;
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 37 + seed * 11) % 64);
    uint8_t* const graphics = s->graphics;
    for (int i = 0; i < vga_frame_bytes; ++i)
        graphics[i] = static_cast<uint8_t>((i % vga_width) ^ (i / vga_width) ^ (seed * 5));
    return s;
}

// A text screen of printable and line-drawing characters, some blinking.
inline std::unique_ptr<vga_state> text_screen(uint32_t seed, uint16_t rows) {
    auto s = std::make_unique<vga_state>();
    s->mode = 3;
    s->text_rows = rows;
    uint8_t* const dac = s->dac;
    for (int i = 0; i < 768; ++i) dac[i] = static_cast<uint8_t>((i * 13 + seed) % 64);
    uint8_t* const text = s->text;
    for (int cell = 0; cell < text_frame_bytes / 2; ++cell) {
        text[cell * 2] = static_cast<uint8_t>(32 + (cell * 7 + seed) % 200);
        text[cell * 2 + 1] = static_cast<uint8_t>((cell * 29 + seed * 3) % 256);
    }
    return s;
}

// Frame n of a run where every frame is one refresh.
inline frame_moment moment_of(uint32_t frame_number) {
    frame_moment m;
    m.frame_number = frame_number;
    m.scene = 2;
    m.ticks = static_cast<int32_t>(frame_number * 8);
    m.timer_rate = 560;
    return m;
}

struct rgb_image {
    int width = 0, height = 0;
    // pHYs: pixels per unit across and down; unit -1 when there is none.
    png_uint_32 per_unit_x = 0, per_unit_y = 0;
    int unit = -1;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel
    uint32_t at(int x, int y) const {
        const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
};

// Decodes an 8-bit RGB PNG; an empty image (and a test failure) otherwise.
inline rgb_image read_png(const std::string& path) {
    rgb_image image;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        ADD_FAILURE() << "cannot open " << path;
        return image;
    }
    std::vector<png_bytep> rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(in);
        ADD_FAILURE() << "libpng cannot read " << path;
        return rgb_image{};
    }
    png_init_io(png, in);
    png_read_info(png, info);
    if (png_get_valid(png, info, PNG_INFO_pHYs))
        png_get_pHYs(png, info, &image.per_unit_x, &image.per_unit_y, &image.unit);
    if (png_get_bit_depth(png, info) != 8 || png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB) {
        ADD_FAILURE() << path << " is not 8-bit RGB";
    } else {
        image.width = static_cast<int>(png_get_image_width(png, info));
        image.height = static_cast<int>(png_get_image_height(png, info));
        image.rgb.resize(static_cast<size_t>(image.width) * image.height * 3);
        rows.resize(image.height);
        for (int y = 0; y < image.height; ++y) rows[y] = &image.rgb[static_cast<size_t>(y) * image.width * 3];
        png_read_image(png, rows.data());
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return image;
}

// The colours of 0x??RRGGBB words: the top byte, which no picture uses, cleared.
inline void keep_rgb(std::vector<uint32_t>& pixels) {
    uint32_t* const p = pixels.data();
    for (size_t i = 0; i < pixels.size(); ++i) p[i] &= 0xFFFFFF;
}

inline bool same_pixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(uint32_t)) == 0;
}

// What the picture of a screen must be, from the scan-out itself.
inline std::vector<uint32_t> expected_picture(const vga_state& screen, uint32_t frame_number) {
    std::vector<uint32_t> pixels(picture_pixels);
    render_picture(screen, frame_scanout_phase(frame_number), pixels.data());
    return pixels;
}

#pragma once
// The video writer lives in a loadable module of its own (goodenough-video.so)
// because FFmpeg's libraries bring a hundred shared libraries with them: the
// show links none of them and starts in a few milliseconds, and only a run
// with --video loads the module.

#include <cstddef>
#include <cstdint>
#include <string>

#include "capture/video_file.h"
#include "common/module_loader.h"

struct video_module_api {
    bool (*open)(video_file& video, const std::string& path, uint32_t sample_rate, const video_settings& settings,
                 std::string& error);
    bool (*add_picture)(video_file& video, const uint32_t* pixels, int64_t slot);
    bool (*add_samples)(video_file& video, const int16_t* samples, size_t count);
    bool (*close)(video_file& video, std::string& error);
};

// The module's one entry point.
#define GOODENOUGH_VIDEO_ENTRY "goodenough_video_module"
#define GOODENOUGH_VIDEO_STAMP GOODENOUGH_MODULE_STAMP("video", 1)
extern "C" const video_module_api* goodenough_video_module();

// Loads the module on first use (see common/module_loader.h).
// Null with `error` set when it cannot be found or loaded.
const video_module_api* load_video_module(std::string& error);

/*
 * Finds the video module once and keeps the outcome for the whole run, either its table of
 * functions or the message saying why there is none.
 */
#include "capture/video_module.h"

#include "common/module_loader.h"

const video_module_api* load_video_module(std::string& error) {
    static const video_module_api* api = nullptr;
    static std::string failure;
    if (api) return api;
    // A first failure is final: later calls repeat its message without trying again.
    if (!failure.empty()) {
        error = failure;
        return nullptr;
    }
    std::string why;
    using entry_fn = const video_module_api* (*)();
    if (auto entry = reinterpret_cast<entry_fn>(
            load_module_entry("goodenough-video", GOODENOUGH_VIDEO_ENTRY, GOODENOUGH_VIDEO_STAMP, why)))
        if ((api = entry())) return api;
    failure = "no video support: " + (why.empty() ? std::string("goodenough-video's entry gave no table") : why);
    error = failure;
    return nullptr;
}

// The entry point of goodenough-video.so.
#include "capture/video_module.h"

// Found in the file's bytes before the module is loaded (see
// common/module_loader.h).
extern "C" __attribute__((visibility("default"), used)) const char goodenough_module_stamp[] = GOODENOUGH_VIDEO_STAMP;

extern "C" __attribute__((visibility("default"))) const video_module_api* goodenough_video_module() {
    static const video_module_api api{video_open, video_add_picture, video_add_samples, video_close};
    return &api;
}

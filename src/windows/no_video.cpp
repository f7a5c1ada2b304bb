// This build carries no FFmpeg: --video is refused in words before anything
// is written.
#include "capture/video_module.h"

const video_module_api* load_video_module(std::string& error) {
    error = "this build has no video capture (--video); --record writes the frames as PNG and the sound as WAV";
    return nullptr;
}

#pragma once
#include <string>
// `goodenough pcx2png FILE WIDTH HEIGHT OUT.png`: decode as the show does.
int pcx2png_main(const std::string& path, int width, int height, const std::string& out_png);
// `goodenough obj-info FILE`: the counts the show's loader produces.
int obj_info_main(const std::string& path);

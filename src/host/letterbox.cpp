#include "host/letterbox.h"

#include <algorithm>

screen_rect letterbox_4x3(int window_w, int window_h) {
    if (window_w <= 0 || window_h <= 0) return {0, 0, 0, 0};
    int w, h;
    if (static_cast<long long>(window_w) * 3 >= static_cast<long long>(window_h) * 4) {
        h = window_h;  // wider than 4:3: bars left and right
        w = static_cast<int>((static_cast<long long>(window_h) * 4 + 1) / 3);
        w = std::min(w, window_w);
    } else {
        w = window_w;  // taller than 4:3: bars above and below
        h = static_cast<int>((static_cast<long long>(window_w) * 3 + 2) / 4);
        h = std::min(h, window_h);
    }
    return {(window_w - w) / 2, (window_h - h) / 2, w, h};
}

int prescale_factor(int source, int target, int limit) {
    if (source <= 0 || target <= 0) return 1;
    const int up = (target + source - 1) / source;
    return std::max(1, std::min(up, limit / source));
}

int fitting_window_scale(int usable_w, int usable_h) {
    // Leave a tenth of the screen for the title bar, panels and frame.
    const int by_width = usable_w * 9 / 10 / 320;
    const int by_height = usable_h * 9 / 10 / 240;
    return std::max(1, std::min(by_width, by_height));
}

#include "capture/picture.h"

#include <cstring>

scanout_phase frame_scanout_phase(uint32_t frame_number) {
    scanout_phase phase;
    phase.blink_visible = character_blink_visible(frame_number);
    phase.show_cursor = false;
    return phase;
}

void render_picture(const vga_state& state, scanout_phase phase, uint32_t* pixels) {
    if (scanout_is_text(state)) {
        scan_out(state, phase, pixels, picture_width);
        return;
    }
    // Scan out onto the even rows' left halves, then widen each row in place
    // from its right end (pixel x moves to 2x and 2x + 1, never over a pixel
    // still to be read) and copy it onto the odd row below.
    scan_out(state, phase, pixels, 2 * picture_width);
    for (int y = 0; y < vga_height; ++y) {
        uint32_t* row = pixels + static_cast<size_t>(2 * y) * picture_width;
        for (int x = vga_width - 1; x >= 0; --x) {
            const uint32_t colour = row[x];
            row[2 * x] = colour;
            row[2 * x + 1] = colour;
        }
        std::memcpy(row + picture_width, row, picture_width * sizeof(uint32_t));
    }
}

// Placeholders until the scenes and the effect toolkit land: each scene only
// presents black frames and hands over after its designed length.
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "imfplay/demo_state.h"
#include "platform/vga.h"
#include <cstring>

int8_t trig_tables[768];
int8_t* const wobble_table = trig_tables;
int8_t* const sin_table = trig_tables + 256;
int8_t* const cos_table = trig_tables + 512;
void build_tables() {}
void present_frame() { wait_retrace(); copy_to_vga(vga_buffer); }
void present_text_frame() { copy_to_text(vga_buffer); }

namespace {
void pending(int shift, int32_t length, int16_t next) {
    // Each tick count is shifted before the subtraction, so time advances on the global tick grid:
    // at shift 5, a start at 31 and a reading of 32 give 1, not 0.
    scene_time = (read_ticks() >> shift) - (scene_start_ticks >> shift);
    if (scene_time > length) {
        // A negative next stops the loop; otherwise scene_init = 1 requests the new scene's entry
        // actions.
        if (next < 0) demo_running = 0; else { scene = next; scene_init = 1; }
    }
    present_frame();
}
}
// Starting from scene 2, the hand-overs run 2, 0, 1, 3, 4, 5, 8, 6, 7.
void scene0_entry() {} void scene0_frame() { pending(5, 950, 1); }
void scene1_entry() {} void scene1_frame() { pending(5, 550, 3); }
void scene2_entry() {} void scene2_frame() { pending(4, 1000, 0); }
void scene3_entry() {} void scene3_frame() { pending(4, 1400, 4); }
void scene4_entry() {} void scene4_frame() { pending(4, 900, 5); }
void scene5_entry() {} void scene5_frame() { pending(3, 1602, 8); }
void scene6_frame() { pending(3, 3900, 7); }
void scene8_entry() {} void scene8_frame() { pending(4, 700, 6); }
void scenes_reset() {}

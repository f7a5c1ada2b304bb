// Placeholder until the renderer and scene 7 land.
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "imfplay/demo_state.h"
int16_t scene7_setup() { return -1; }
void scene7_exit() {}
void scene7_entry() {}
void scene7_frame() {
    scene_time = (read_ticks() >> 4) - (scene_start_ticks >> 4);
    if (scene_time > 1500) demo_running = 0;
    present_frame();
}

/*
 * Drives the show through a table of entry and frame functions indexed by `scene`. Each pass runs
 * pending entry actions, polls the keyboard, draws one frame and reports the pass as done, until
 * demo_running becomes 0.
 */
#include "imfplay/frame_loop.h"

#include "clock/tick_clock.h"
#include "imfplay/frame_observer.h"
#include "platform/vga.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

scene_entry scene_table[9];

void install_default_scenes() {
    scene_table[0] = {scene0_entry, scene0_frame};
    scene_table[1] = {scene1_entry, scene1_frame};
    scene_table[2] = {scene2_entry, scene2_frame};
    scene_table[3] = {scene3_entry, scene3_frame};
    scene_table[4] = {scene4_entry, scene4_frame};
    scene_table[5] = {scene5_entry, scene5_frame};
    // A null entry is allowed: scene_entry_actions() skips the call but still restarts the scene's
    // clock.
    scene_table[6] = {nullptr, scene6_frame};
    scene_table[7] = {scene7_entry, scene7_frame};
    scene_table[8] = {scene8_entry, scene8_frame};
}

void scene_entry_actions() {
    if (scene >= 0 && scene <= 8 && scene_table[scene].entry) scene_table[scene].entry();
    scene_init = 0;
    // Read after the entry function, so time spent there does not count towards the scene.
    scene_start_ticks = read_ticks();
}

void frame_loop() {
    while (demo_running) {
        if (scene_init == 1) {
            presenting_scene = scene;  // scene 7's entry actions present a frame of their own
            scene_entry_actions();
        }
        // Takes at most one key per pass; Escape (27) leaves before another frame is drawn, other
        // keys are dropped.
        if (key_available() && key_read() == 27) {
            demo_running = 0;
            break;
        }
        if (scene >= 0 && scene <= 8 && scene_table[scene].frame) {
            presenting_scene = scene;
            scene_table[scene].frame();
        }
        frame_loop_pass_done();
    }
}

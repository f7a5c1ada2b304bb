#pragma once
// Scene 7's kept state (the textured tori drawn with mgl), for scenes_reset()
// and for tests. The entry points are declared in scenes/scenes.h.

#include <cstdint>

struct pixmap;

struct scene7_module {
    uint8_t* target = nullptr;        // the renderer's colour buffer, the scene's frame
    pixmap* texture = nullptr;        // texture bound for the current draw
    pixmap* setup_texture = nullptr;  // the start-up texture, kept until scene7_exit
    int16_t red_ramp = 0;
    int16_t white_ramp = 0;
    int16_t levels = 0;
    uint32_t frames = 0;          // draws so far; the frame clock is frames + 0.01
    int16_t first_torus = 0;      // nearest torus still ahead of the viewer
    int16_t decay_phase = 0;      // the trail decay runs when it reaches 2
    bool first_draw = true;       // the first draw clears the colour buffer
    bool renderer_ready = false;  // scene7_setup succeeded and scene7_exit has not run
};
extern scene7_module scene7;

// The draw itself: called once by scene7_setup and by every scene7_frame.
void scene7_draw();
// Back to the program-start values of the counters and flags above (the
// renderer and the textures are left as they are).
void scene7_reset();

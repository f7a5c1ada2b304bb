#pragma once
// The nine scenes: entry actions and frame functions, dispatched by the frame
// loop through its table, plus scene 7's start-up and shutdown entries.

#include <cstdint>

void scene0_entry();
void scene0_frame();
void scene1_entry();
void scene1_frame();
void scene2_entry();
void scene2_frame();
void scene3_entry();
void scene3_frame();
void scene4_entry();
void scene4_frame();
void scene5_entry();
void scene5_frame();
// Scene 6 has no entry actions.
void scene6_frame();
void scene7_entry();
void scene7_frame();
void scene8_entry();
void scene8_frame();

// 0, or -1 when the renderer or its texture cannot be set up.
int16_t scene7_setup();
void scene7_exit();

// Reset every scene's kept state to its program-start value (tests, and a
// show played twice in one process).
void scenes_reset();

#pragma once
// The frame loop: entry actions of a new scene, one key per iteration,
// then the current scene's frame function.

#include <cstdint>

struct scene_entry {
    void (*entry)();  // may be null (scene 6 has no entry actions)
    void (*frame)();
};

// The nine scenes in order 0..8; tests may install their own.
extern scene_entry scene_table[9];
void install_default_scenes();

void scene_entry_actions();
void frame_loop();

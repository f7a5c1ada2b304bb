/*
 * Puts the show's state back by calling one module reset after another; demo_music is closed
 * before a fresh record overwrites it, because the assignment would lose the handle of a stream
 * still open.
 */
#include "imfplay/show_reset.h"

#include "assets/model.h"
#include "assets/pcx.h"
#include "clock/tick_clock.h"
#include "imfplay/frame_observer.h"
#include "mgl/ramp.h"
#include "music/music_reader.h"
#include "music/opl.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scenes/scenes.h"
#include "state/show_state.h"

void show_reset() {
    show_state_reset();
    tick_clock_reset();
    music_close(demo_music);
    demo_music = music_file{};
    music_reader_reset();
    music_step_reset();
    pcx_reset();
    models_reset();
    ramp_reset();
    scenes_reset();
    vga_reset();
    xms_reset();
    presenting_scene = -1;
}

/*
 * Takes the program from its one argument to its exit code. demo_main prepares memory, models,
 * pictures and music in a fixed order, waits for a key, starts the tick source and hands control
 * to the frame loop; when that returns, shutdown undoes the set-up. Choices made early travel in
 * globals: scene and presentation_mode from the argument, timer_rate from the music format. A
 * failed step ends the process on the spot instead of returning an error.
 */
#include "imfplay/startup.h"

#include <cfenv>
#include <cstdio>
#include <ctime>

#include "assets/model.h"
#include "clock/tick_clock.h"
#include "common/fatal.h"
#include "common/memory.h"
#include "common/rng.h"
#include "imfplay/frame_loop.h"
#include "imfplay/frame_observer.h"
#include "imfplay/loading_plan.h"
#include "music/music_reader.h"
#include "music/opl.h"
#include "platform/vga.h"
#include "platform/xms.h"
#include "scenes/scenes.h"
#include "scenes/toolkit.h"
#include "state/show_state.h"

namespace {

// Every floating-point exception stays masked for the whole run, so invalid
// operations give infinities and NaNs instead of traps.
void mask_fpu_exceptions() {
    std::feclearexcept(FE_ALL_EXCEPT);
#if defined(__GLIBC__)
    // Clearing the flags above does not change which exceptions trap; this GNU extension does,
    // hence the guard.
    fedisableexcept(FE_ALL_EXCEPT);
#endif
}

// The tick source stops first, because its handler plays the music step, which must not run once
// demo_music is closed. Pool blocks go back before the XMS driver is removed, and text mode
// returns before the farewell is printed.
void shutdown() {
    tick_stop();
    opl_silence();
    music_close(demo_music);
    release_pool();
    if (!XMS_Destall()) xms_fatal("XMS_Destall fails");
    release_core_buffers();
    scene7_exit();
    console_text_mode();
    console_printf("Remember: you are good enough.\n");
}

}  // namespace

void apply_first_argument(const demo_options& options) {
    if (!options.has_argument || options.argument.empty()) return;
    const char first = options.argument[0];
    // Only one character is looked at, so "7x" selects scene 7, while "9" changes nothing.
    if (first >= '0' && first <= '8') scene = static_cast<int16_t>(first - '0');
    else if (first == 'p') presentation_mode = 1;
}

namespace {
// Cleared at the top of demo_main and set once key_read returns, so a second run in the same
// process does not inherit the first one's answer.
bool g_show_reached = false;
}  // namespace

bool demo_show_reached() { return g_show_reached; }

int demo_main(const demo_options& options) {
    g_show_reached = false;
    mask_fpu_exceptions();                // 1
    console_clear();                      // 2
    apply_first_argument(options);        // 3
    console_printf("init demosystem\n");  // 4
    scene7_setup();                       // 5: the result is not looked at
    end_start_up_if_interrupted();

    xms_simulate(options.xms_kb);
    if (!XMS_Install()) xms_fatal("XMS_Install fails");              // 6
    if (xms_free_handles() == 0) xms_fatal("no handles available");  // 7
    console_printf("XMS free memory: %uK\n", xms_query_free());      // 8
    allocate_pool();                                                 // 9
    console_printf("XMS after alloc: %uK\n", xms_query_free());      // 10
    end_start_up_if_interrupted();
    load_models();  // 11
    end_start_up_if_interrupted();
    allocate_core_buffers();  // 12
    load_pictures();          // 13
    end_start_up_if_interrupted();

    // A given seed is used whole; the clock is cut to its low 16 bits, so a time of 1700000000
    // gives 61696.
    const uint32_t seed = options.seed_given ? options.seed : static_cast<uint32_t>(std::time(nullptr)) & 0xFFFFu;
    ge_srand(seed);  // 14

    console_printf("allocating screens\n");  // 15
    vga_buffer = static_cast<uint8_t*>(ge_malloc(frame_bytes));
    if (!vga_buffer) {
        console_printf("failed to alloc vga buffer\n");
        exit_process(0);
    }
    for (int i = 0; i < frame_bytes; ++i) vga_buffer[i] = 0;

    console_printf("open music.dat\n");  // 16
    if (!music_open(demo_music, "music.dat")) {
        // Said on the error stream, so the console log stays as designed.
        if (!demo_music.open_failure.empty())
            std::fprintf(stderr, "goodenough: cannot play music.dat: %s\n", demo_music.open_failure.c_str());
        exit_process(1);
    }
    // Has to be settled before tick_start, which runs the tick source at this rate.
    timer_rate = demo_music.music_format <= music_imf1 ? 560 : 1000;     // 17
    build_tables();                                                      // 18
    console_printf("%s\n", music_format_line(demo_music.music_format));  // 19
    console_printf("core mem free: %lu\n",
                   static_cast<unsigned long>(free_conventional_memory()));  // 20
    // From the prompt on, a signal is the Escape that ends the show.
    end_start_up_if_interrupted();
    console_printf("press any key to start the demo\n");  // 21
    // Presentation mode enters graphics before the key wait, which also takes the prompt off the
    // screen; otherwise the switch waits until the key has been read and the ticks are running.
    if (presentation_mode == 1) {
        console_clear();
        set_video_mode(0x13);
    }
    key_read();  // 22
    g_show_reached = true;
    opl_silence();  // 23

    // The counters are zeroed while the tick source is still stopped, so that no tick is lost or
    // counted from an old value.
    ticks.store(0);  // 24
    bios_period_count = 0;
    scene_start_ticks = 0;
    next_event_tick = 0;
    frame_observer_start();
    tick_start();
    if (presentation_mode == 0) set_video_mode(0x13);  // 25

    install_default_scenes();
    frame_loop();  // 26
    frame_observer_stop();
    shutdown();
    return 0;
}

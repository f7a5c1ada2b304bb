/*
 * Plays one music file from start to end on a simulated clock. play_music_file opens the global
 * demo_music, zeroes the tick clock and starts a scheduler at the file's rate; on each tick
 * play_tick advances the clock, steps the music and stops the scheduler once the stream ends or
 * fails. The reader, clock and backends are global, so two playbacks must not overlap.
 */
#include "music_play.h"

#include "clock/tick_clock.h"
#include "music/music_reader.h"
#include "music/opl.h"

namespace {

// play_tick takes no arguments, so it reaches the running scheduler through this pointer.
tick_scheduler* g_scheduler = nullptr;

// The tick handler's counting and music step; the chaining of the system
// clock has no counterpart here.
void play_tick() {
    ticks.store(read_ticks() + 1);
    music_step(read_ticks());
    if (std::feof(demo_music.stream) || std::ferror(demo_music.stream)) g_scheduler->stop();
}

}  // namespace

music_play_result play_music_file(const std::string& path, opl_emulator* chip, tick_scheduler::sample_sink sink,
                                  void* context) {
    music_play_result result;
    music_reader_reset();
    music_step_reset();
    if (!music_open(demo_music, path.c_str())) {
        music_close(demo_music);
        return result;
    }
    result.opened = true;
    result.timer_rate = demo_music.music_format <= music_imf1 ? 560 : 1000;

    platform_backends backends;
    backends.chip = chip;
    set_platform_backends(backends);
    ticks.store(0);
    next_event_tick = 0;

    tick_scheduler scheduler;
    g_scheduler = &scheduler;
    scheduler.attach_chip(chip, sink, context);
    scheduler.start(result.timer_rate, play_tick);
    for (uint64_t second = 1; scheduler.running(); ++second) scheduler.run_until_time(second, 1);

    result.ticks = scheduler.ticks_run();
    result.samples = scheduler.samples_rendered();
    g_scheduler = nullptr;
    // The caller owns the chip, so the global backends must not keep pointing at it after the
    // return.
    set_platform_backends(platform_backends{});
    music_close(demo_music);
    return result;
}

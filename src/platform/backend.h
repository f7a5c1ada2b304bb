#pragma once
// The narrow interfaces a platform back end implements: the desktop (SDL2),
// the headless runner and the test fakes each provide their own.

#include <cstddef>
#include <cstdint>

struct vga_state;

class display_backend {
public:
    virtual ~display_backend() = default;
    // Block until the start of the next retrace of the 70.086 Hz refresh.
    virtual void wait_retrace() = 0;
    // The simulated screen changed (frame copy, mode set, console output,
    // colour table); show it when the back end shows anything.
    virtual void screen_changed(const vga_state& vga) = 0;
    // A text frame was copied; it takes one refresh.
    virtual void text_frame_presented() = 0;
    // A pass of the frame loop presented nothing (a scene between pictures):
    // on real hardware time runs on regardless; a virtual clock must move.
    virtual void idle_iteration() {}
};

class keyboard_backend {
public:
    virtual ~keyboard_backend() = default;
    // Collect pending input and keyboard_push() it; must not block.
    virtual void pump() = 0;
    // Block until at least one key has been pushed (or a quit requested).
    virtual void wait_key() = 0;
};

class tick_source {
public:
    virtual ~tick_source() = default;
    // Call `tick` rate_hz times per second until stop(); never overlapping,
    // never losing a tick (after a stall the missed ticks run back to back).
    virtual void start(int32_t rate_hz, void (*tick)()) = 0;
    virtual void stop() = 0;
};

class sound_chip {
public:
    virtual ~sound_chip() = default;
    // Register select then data write of one OPL2 register.
    virtual void write(uint8_t reg, uint8_t value) = 0;
};

// An emulated YM3812 that renders samples (mono, signed 16-bit).
class opl_emulator : public sound_chip {
public:
    virtual void render(int16_t* out, size_t samples) = 0;
    virtual uint32_t sample_rate() const = 0;
};

struct platform_backends {
    display_backend* display = nullptr;
    keyboard_backend* keyboard = nullptr;
    tick_source* clock = nullptr;
    sound_chip* chip = nullptr;  // may be null: writes go nowhere
};

// The back ends in use; set once before start-up by main or a test.
void set_platform_backends(const platform_backends& backends);
const platform_backends& platform();

#pragma once
// The display, keyboard and console operations of the show. They act on a
// simulated VGA (mode, colour table, graphics and text memory, BIOS cursor)
// that a back end scans out; the rest of the show cannot tell the difference
// from the real card.

#include <cstddef>
#include <cstdint>

constexpr int vga_width = 320;
constexpr int vga_height = 200;
constexpr int vga_frame_bytes = vga_width * vga_height;  // 64000
constexpr int text_columns = 80;
constexpr int text_rows_max = 50;
constexpr int text_frame_bytes = text_columns * text_rows_max * 2;  // 8000

struct vga_state {
    uint16_t mode = 3;                       // BIOS mode: 0x13 graphics or 3 text
    uint16_t text_rows = 25;                 // 25 after a mode set, 50 after console_text_mode
    uint8_t dac_write_index = 0;             // port 0x3C8 state
    uint8_t dac_component = 0;               // 0 red, 1 green, 2 blue
    uint8_t graphics[vga_frame_bytes] = {};  // segment A000h
    // Right after the graphics memory, so that a graphics frame and its
    // colours are one run of bytes (the frame log hashes them in one pass).
    uint8_t dac[768] = {};                // colour table, 6-bit components
    uint8_t text[text_frame_bytes] = {};  // segment B800h, char + attribute
    uint16_t cursor_row = 0, cursor_col = 0;
};

// Written only through the operations below (the back ends and the
// observers read it): the copies tell a repeated frame by what the card
// holds.
extern vga_state vga;

// Mode set through the "video BIOS": clears the screen and loads the mode's
// default colour table. Only the low byte of `mode` counts.
void set_video_mode(uint16_t mode);
// One colour-table entry; each component is shifted right by 2 first.
void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue);
// Port-level colour-table load: index to 0x3C8, then `count` component
// bytes to 0x3C9 (the DAC keeps the low 6 bits of each).
void dac_write(uint8_t first_index, const uint8_t* components, size_t count);
// The whole 64000-byte frame to graphics memory in one copy.
void copy_to_vga(const uint8_t* frame);
// The 8000-byte text frame to text memory (no retrace wait).
void copy_to_text(const uint8_t* text_frame);
// Returns at the start of the next vertical retrace of the fixed 70.086 Hz
// refresh (25.175 MHz / (800 x 449)).
void wait_retrace();
void console_clear();
void console_text_mode();
bool key_available();
uint8_t key_read();
// Formatted output to standard output, mirrored onto the text screen as the
// BIOS teletype would write it.
void console_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line output that appends a newline.
void console_puts(const char* line);
// Free conventional memory in bytes, as the show reports it.
uint32_t free_conventional_memory();

// ---- hooks for the driver and the back ends ----

// Keys as the show sees them: character codes, 27 for Escape, 0 followed by
// the scan code for keys without a character. Back ends push here.
void keyboard_push(uint8_t code);
// Async-signal-safe: the next key the show reads is Escape (window closed,
// Ctrl-C, SIGTERM). Stays set.
void request_quit();
bool quit_requested();
// The card, the key queue and the quit request back to their program-start
// values; the back ends and the frame observer stay as they are.
void vga_reset();

struct presented_frame {
    bool text_mode;        // true: 8000-byte text frame
    const uint8_t* bytes;  // 64000 or 8000 bytes as presented
    size_t size;
    const uint8_t* dac;       // 768 bytes, 6-bit, as the display holds them
    const vga_state* screen;  // the whole card right after the copy
    // The same kind, bytes and colours as the frame presented just before
    // (which hashes, scans out and compresses the same).
    bool repeats_previous;
};
// Called for every frame copy while set (the driver sets it while the show plays).
using frame_observer_fn = void (*)(const presented_frame&);
void set_frame_observer(frame_observer_fn observer);

// Called by the frame loop after each pass: a pass that presented no frame
// lets the back end's clock move on (see display_backend::idle_iteration).
void frame_loop_pass_done();

// The 16 standard text colours as 6-bit DAC values (mode 3 default).
extern const uint8_t text_mode_palette[16][3];

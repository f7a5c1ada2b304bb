#include "platform/vga.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "common/memory.h"
#include "platform/backend.h"

vga_state vga;

namespace {
platform_backends g_backends;
frame_observer_fn g_frame_observer = nullptr;
uint32_t g_presented_this_pass = 0;

// The last frame copy: its kind and colours, and whether the card's memory
// of that kind still holds its bytes (anything else that writes the memory
// lets go of it).
struct last_copy {
    bool held = false;
    bool text_mode = false;
    uint8_t dac[sizeof vga.dac] = {};
};
last_copy g_last_copy;

// Copies a frame into the card's memory, telling whether it repeats the last
// copy; a repeated frame is not copied again. The colours are compared first:
// a palette effect changes them on frames whose bytes stay the same.
// Where the memory holds the last copy, the blocks up to the first that
// differs are not copied again (a scene often changes only part of a frame).
bool copy_frame(bool text_mode, uint8_t* memory, const uint8_t* frame, size_t size) {
    constexpr size_t block = 2048;
    size_t same = 0;
    if (g_last_copy.held && g_last_copy.text_mode == text_mode)
        while (same < size) {
            const size_t n = std::min(block, size - same);
            if (std::memcmp(memory + same, frame + same, n) != 0) break;
            same += n;
        }
    const bool repeats = same == size && std::memcmp(g_last_copy.dac, vga.dac, sizeof vga.dac) == 0;
    if (!repeats) {
        std::memcpy(memory + same, frame + same, size - same);
        std::memcpy(g_last_copy.dac, vga.dac, sizeof vga.dac);
        g_last_copy.held = true;
        g_last_copy.text_mode = text_mode;
    }
    return repeats;
}

std::mutex g_key_mutex;
std::deque<uint8_t> g_keys;
std::atomic<bool> g_quit{false};

// The simulated machine: 640 KB of conventional memory, of which DOS with its
// drivers and the show's own program image hold a fixed part; the rest is
// what the show's allocations have not taken.
constexpr uint32_t conventional_bytes = 640u * 1024u;
constexpr uint32_t dos_resident_bytes = 62u * 1024u;
constexpr uint32_t program_image_bytes = 118u * 1024u;

void notify_screen() {
    if (g_backends.display) g_backends.display->screen_changed(vga);
}

// Mode 3's colour table: the 64 EGA colours (rgbRGB bits) in entries 0..63.
void load_text_dac() {
    std::memset(vga.dac, 0, sizeof vga.dac);
    for (int i = 0; i < 64; ++i) {
        vga.dac[i * 3 + 0] = static_cast<uint8_t>(((i >> 2) & 1) * 42 + ((i >> 5) & 1) * 21);
        vga.dac[i * 3 + 1] = static_cast<uint8_t>(((i >> 1) & 1) * 42 + ((i >> 4) & 1) * 21);
        vga.dac[i * 3 + 2] = static_cast<uint8_t>((i & 1) * 42 + ((i >> 3) & 1) * 21);
    }
}

// Mode 13h's colour table: the 16 text colours, then 16 greys; the rest of the
// show's scenes load their own palettes before anything is drawn.
void load_graphics_dac() {
    std::memset(vga.dac, 0, sizeof vga.dac);
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) vga.dac[i * 3 + c] = text_mode_palette[i][c];
    static const uint8_t greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) vga.dac[(16 + i) * 3 + c] = greys[i];
}

void clear_text_memory() {
    for (int i = 0; i < text_frame_bytes; i += 2) {
        vga.text[i] = ' ';
        vga.text[i + 1] = 7;
    }
}

void tty_scroll() {
    const int row_bytes = text_columns * 2;
    std::memmove(vga.text, vga.text + row_bytes, static_cast<size_t>(row_bytes) * (vga.text_rows - 1));
    uint8_t* last = vga.text + row_bytes * (vga.text_rows - 1);
    for (int i = 0; i < row_bytes; i += 2) {
        last[i] = ' ';
        last[i + 1] = 7;
    }
}

// The BIOS teletype: characters at the cursor, line feed and carriage return,
// scrolling at the bottom. Nothing is drawn in graphics mode.
void tty_write(const char* s, size_t n) {
    if (vga.mode != 3) return;
    g_last_copy.held = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char ch = static_cast<unsigned char>(s[i]);
        if (ch == '\n') {
            // stdout in text mode writes CR LF
            vga.cursor_col = 0;
            ++vga.cursor_row;
        } else if (ch == '\r') {
            vga.cursor_col = 0;
        } else {
            const int cell = (vga.cursor_row * text_columns + vga.cursor_col) * 2;
            vga.text[cell] = ch;
            vga.text[cell + 1] = 7;
            if (++vga.cursor_col >= text_columns) {
                vga.cursor_col = 0;
                ++vga.cursor_row;
            }
        }
        if (vga.cursor_row >= vga.text_rows) {
            tty_scroll();
            vga.cursor_row = vga.text_rows - 1;
        }
    }
}

// A console whose reader has gone (a closed pipe, a full disk) ends the
// console, not the show: after the first failure nothing more is written to
// it, and the screen's own copy goes on.
bool g_console_gone = false;

void console_write(const char* s, size_t n) {
    if (!g_console_gone && (std::fwrite(s, 1, n, stdout) != n || std::ferror(stdout))) g_console_gone = true;
    tty_write(s, n);
    notify_screen();
}
}  // namespace

const uint8_t text_mode_palette[16][3] = {
    {0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},  {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
    {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63}, {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63},
};

void set_platform_backends(const platform_backends& backends) { g_backends = backends; }
const platform_backends& platform() { return g_backends; }

void set_video_mode(uint16_t mode) {
    const uint8_t bios_mode = static_cast<uint8_t>(mode & 0xFF);
    vga.mode = bios_mode;
    vga.text_rows = 25;
    vga.cursor_row = vga.cursor_col = 0;
    vga.dac_write_index = 0;
    vga.dac_component = 0;
    std::memset(vga.graphics, 0, sizeof vga.graphics);
    clear_text_memory();
    g_last_copy.held = false;
    if (bios_mode == 0x13) load_graphics_dac();
    else load_text_dac();
    notify_screen();
}

void set_dac_entry(int16_t index, int16_t red, int16_t green, int16_t blue) {
    const uint8_t i = static_cast<uint8_t>(index);
    vga.dac[i * 3 + 0] = static_cast<uint8_t>((red >> 2) & 63);
    vga.dac[i * 3 + 1] = static_cast<uint8_t>((green >> 2) & 63);
    vga.dac[i * 3 + 2] = static_cast<uint8_t>((blue >> 2) & 63);
    notify_screen();
}

void dac_write(uint8_t first_index, const uint8_t* components, size_t count) {
    // Component after component the write position runs through the table
    // and wraps at its end with the 8-bit index: runs of plain stores.
    size_t at = size_t{first_index} * 3;
    for (size_t done = 0; done < count;) {
        const size_t run = std::min(count - done, sizeof vga.dac - at);
        for (size_t i = 0; i < run; ++i) vga.dac[at + i] = components[done + i] & 63;
        done += run;
        at = (at + run) % sizeof vga.dac;
    }
    vga.dac_write_index = static_cast<uint8_t>(at / 3);
    vga.dac_component = static_cast<uint8_t>(at % 3);
    notify_screen();
}

void copy_to_vga(const uint8_t* frame) {
    const bool repeats = copy_frame(false, vga.graphics, frame, vga_frame_bytes);
    ++g_presented_this_pass;
    if (g_frame_observer) g_frame_observer({false, vga.graphics, vga_frame_bytes, vga.dac, &vga, repeats});
    notify_screen();
}

void copy_to_text(const uint8_t* text_frame) {
    const bool repeats = copy_frame(true, vga.text, text_frame, text_frame_bytes);
    ++g_presented_this_pass;
    if (g_frame_observer) g_frame_observer({true, vga.text, text_frame_bytes, vga.dac, &vga, repeats});
    notify_screen();
    if (g_backends.display) g_backends.display->text_frame_presented();
}

void wait_retrace() {
    if (g_backends.display) g_backends.display->wait_retrace();
}

void console_clear() {
    clear_text_memory();
    g_last_copy.held = false;
    vga.cursor_row = vga.cursor_col = 0;
    notify_screen();
}

void console_text_mode() {
    vga.text_rows = 50;
    if (vga.cursor_row >= 50) vga.cursor_row = 49;
    notify_screen();
}

bool key_available() {
    if (g_quit.load()) return true;
    if (g_backends.keyboard) g_backends.keyboard->pump();
    std::lock_guard<std::mutex> lock(g_key_mutex);
    return !g_keys.empty();
}

uint8_t key_read() {
    if (!g_console_gone && std::fflush(stdout) != 0) g_console_gone = true;
    for (;;) {
        if (g_quit.load()) return 27;  // sticky: the prompt starts, the show then ends
        if (g_backends.keyboard) g_backends.keyboard->pump();
        {
            std::lock_guard<std::mutex> lock(g_key_mutex);
            if (!g_keys.empty()) {
                const uint8_t code = g_keys.front();
                g_keys.pop_front();
                return code;
            }
        }
        if (!g_backends.keyboard) return 27;  // nothing can ever arrive
        g_backends.keyboard->wait_key();
    }
}

void keyboard_push(uint8_t code) {
    std::lock_guard<std::mutex> lock(g_key_mutex);
    g_keys.push_back(code);
}

void request_quit() { g_quit.store(true); }
bool quit_requested() { return g_quit.load(); }

void vga_reset() {
    vga = vga_state{};
    g_last_copy = last_copy{};
    {
        std::lock_guard<std::mutex> lock(g_key_mutex);
        g_keys.clear();
    }
    g_quit.store(false);
    g_presented_this_pass = 0;
}

void console_printf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n > 0) console_write(buffer, static_cast<size_t>(n) < sizeof buffer ? n : sizeof buffer - 1);
}

void console_puts(const char* line) {
    console_write(line, std::strlen(line));
    console_write("\n", 1);
}

uint32_t free_conventional_memory() {
    const size_t held = dos_resident_bytes + program_image_bytes + ge_live_bytes();
    return held >= conventional_bytes ? 0 : static_cast<uint32_t>(conventional_bytes - held);
}

void set_frame_observer(frame_observer_fn observer) { g_frame_observer = observer; }

void frame_loop_pass_done() {
    if (g_presented_this_pass == 0 && g_backends.display) g_backends.display->idle_iteration();
    g_presented_this_pass = 0;
}

namespace {
// The card as the BIOS leaves it at power-on: text mode 3 with its colour
// table and a blank screen, which is what the show's log is printed on.
[[maybe_unused]] const bool powered_on = [] {
    load_text_dac();
    clear_text_memory();
    return true;
}();
}  // namespace

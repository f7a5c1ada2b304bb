/*
 * Checks the helpers the scenes share: the lookup tables, the palette steps and fades, the
 * gradients, presenting a frame and the sine mask merge. The helpers work on global palettes,
 * buffers and phases, so each test sets the globals it depends on, calls the helper and reads them
 * back. Uploads are counted through the stage display, which matters because a fade must upload
 * only when a byte really moved. The fades and the merge are also run against plain one-at-a-time
 * versions over many inputs. The last test dirties the values the scenes keep between frames and
 * checks that scenes_reset restores them.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "scene_fixture.h"
#include "scenes/scene7_state.h"
#include "scenes/scene_math.h"

namespace {

class toolkit : public scene_stage {
protected:
    // A palette upload reaches the display as a screen change, so the difference from a count
    // taken just ahead of a call is the number of uploads it made.
    int uploads_since(int before) const { return display.screen_changes - before; }
};

struct table_value {
    const int8_t* table;
    int index;
    int expected;
};

// The sine peaks at 126 while the cosine starts at 127, so the cosine table is not simply the sine
// read 64 entries on. The wobble table must never fall from one entry to the next.
TEST_F(toolkit, tables_hold_the_checked_values) {
    const table_value cases[] = {
        {sin_table, 64, 126},    {sin_table, 128, 0},     {sin_table, 192, -126},  {cos_table, 0, 127},
        {cos_table, 64, 0},      {wobble_table, 0, 0},    {wobble_table, 5, 0},    {wobble_table, 37, 7},
        {wobble_table, 100, 19}, {wobble_table, 156, 30}, {wobble_table, 255, 48},
    };
    for (const auto& c : cases) EXPECT_EQ(c.table[c.index], c.expected) << "index " << c.index;
    EXPECT_EQ(*std::max_element(sin_table, sin_table + 256), 126);
    for (int i = 1; i < 256; ++i) EXPECT_GE(wobble_table[i], wobble_table[i - 1]) << i;
}

// Every value a 16-bit variable holds, and the one past each end.
TEST(scene_math, rem255_16_is_the_remainder_of_every_16_bit_value) {
    // The remainder keeps the sign of the dividend, as % does: -256 must give -1, not 254. The
    // loop variable is 32 bits wide so that it can pass both ends of the 16-bit range.
    for (int32_t v = -32769; v <= 32768; ++v) ASSERT_EQ(scn::rem255_16(v), v % 255) << v;
}

// The order in memory is wobble, sine, cosine. An index that runs off the sine table therefore
// lands on a known neighbour: -13 is wobble entry 243 and 266 is cosine entry 10.
TEST_F(toolkit, tables_are_one_contiguous_block) {
    EXPECT_EQ(sin_table + 256, cos_table);
    EXPECT_EQ(sin_table - 256, wobble_table);
    EXPECT_EQ(&sin_table[256 + 10], &cos_table[10]);
    EXPECT_EQ(&sin_table[-13], &wobble_table[256 - 13]);
}

TEST_F(toolkit, set_palette_uploads_all_entries_keeping_six_bits) {
    // The bytes run through 0 to 255 three times, so values above 63 are covered too: 64 must
    // arrive as 0 and 255 as 63.
    for (int i = 0; i < palette_bytes; ++i) palette_a[i] = static_cast<uint8_t>(i);
    set_palette(palette_a);
    for (int i = 0; i < palette_bytes; ++i) ASSERT_EQ(vga.dac[i], i & 63) << i;
}

TEST_F(toolkit, rotate_keeps_entry_zero_and_restores_after_255_calls) {
    // Entry e starts with 21e + 3 modulo 256. As 21 is odd, no two entries share that byte, so the
    // palette cannot look restored before the full turn.
    for (int i = 0; i < palette_bytes; ++i) palette_b[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> original(palette_b, palette_b + palette_bytes);
    rotate_palette(palette_b);
    EXPECT_TRUE(std::equal(palette_b + 3, palette_b + 6, original.begin() + 6)) << "entry 2 moved to 1";
    EXPECT_TRUE(std::equal(palette_b + 765, palette_b + 768, original.begin() + 3)) << "entry 1 moved to 255";
    // With the call above this makes 255 calls, one full turn of entries 1 to 255. The check
    // inside stops at 254 because the last call is the one that brings the original back.
    for (int i = 1; i < 255; ++i) {
        rotate_palette(palette_b);
        ASSERT_TRUE(std::equal(palette_b, palette_b + 3, original.begin())) << "entry 0 moved";
        if (i < 254) {
            ASSERT_FALSE(std::equal(palette_b, palette_b + palette_bytes, original.begin()));
        }
    }
    EXPECT_TRUE(std::equal(palette_b, palette_b + palette_bytes, original.begin()));
    EXPECT_TRUE(
        std::equal(vga.dac, vga.dac + palette_bytes, palette_b, [](uint8_t d, uint8_t p) { return d == (p & 63); }));
}

TEST_F(toolkit, fade_out_inner_leaves_entries_zero_and_255_and_stops_uploading) {
    for (int i = 0; i < palette_bytes; ++i) palette_a[i] = static_cast<uint8_t>(i % 64);
    const std::vector<uint8_t> original(palette_a, palette_a + palette_bytes);
    // The highest byte is 63, so 63 steps bring every inner byte to 0 and the next call finds
    // nothing left to lower.
    for (int step = 0; step < 63; ++step) fade_out_inner(palette_a);
    for (int i = 0; i < palette_bytes; ++i) {
        if (i < 3 || i >= 765) {
            EXPECT_EQ(palette_a[i], original[static_cast<size_t>(i)]) << i;
        } else {
            EXPECT_EQ(palette_a[i], 0) << i;
        }
    }
    const int before = display.screen_changes;
    fade_out_inner(palette_a);
    EXPECT_EQ(uploads_since(before), 0);
}

TEST_F(toolkit, fade_out_clears_minus_one_without_uploading) {
    std::memset(palette_a, 0, palette_bytes);
    // 0xFF is -1 as a signed byte. Clearing a negative byte to 0 does not count as a change, so
    // the palette in memory is altered while the screen is not told.
    palette_a[5] = 0xFF;
    palette_a[700] = 0xFF;
    const int before = display.screen_changes;
    fade_out(palette_a);
    EXPECT_EQ(palette_a[5], 0);
    EXPECT_EQ(palette_a[700], 0);
    EXPECT_EQ(uploads_since(before), 0);
}

TEST_F(toolkit, fade_out_steps_every_byte_and_clamps_negatives) {
    palette_a[0] = 10;
    palette_a[767] = 1;
    palette_a[1] = 0x90;  // -112
    const int before = display.screen_changes;
    fade_out(palette_a);
    EXPECT_EQ(palette_a[0], 9);
    EXPECT_EQ(palette_a[767], 0);
    EXPECT_EQ(palette_a[1], 0);
    // Several bytes moved, yet the whole palette goes out in a single upload.
    EXPECT_EQ(uploads_since(before), 1);
}

// One step of each palette fade over palettes that pair every byte value
// with every target byte (for the fades toward a snapshot) matches the step
// taken one byte at a time, and the palette is uploaded exactly when a byte
// counted as a change: the steps are vector loops in both builds, and a
// lane that rounds or compares unsigned would show here.
struct fade_case {
    const char* name;
    // The fade under test; it changes the palette it is given in place.
    void (*fade)(uint8_t*);
    int first, end;                      // the bytes the step may change
    int (*step)(int8_t v, int8_t goal);  // the new value, as a signed byte
    // Whether this byte alone would cause an upload. It differs from "the value changed": a clamp,
    // such as -5 to 0 in a fade to black, alters the byte without counting.
    bool (*counts)(int8_t v, int8_t goal);
    // When true, the goal passed to step and counts is the matching byte of fade_target; otherwise
    // it is 0 and the case's functions ignore it.
    bool toward_snapshot;
};
// Google Test finds this overload by argument lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const fade_case& c, std::ostream* os) { *os << c.name; }

class palette_fade : public scene_stage, public testing::WithParamInterface<fade_case> {};

TEST_P(palette_fade, steps_each_byte_as_one_at_a_time) {
    const fade_case& c = GetParam();
    // Over the 256 rounds each byte position holds every value once, so a fault tied to one lane
    // of a vector loop cannot hide behind the values it happens to get.
    for (int round = 0; round < 256; ++round) {
        for (int i = 0; i < palette_bytes; ++i) {
            palette_a[i] = static_cast<uint8_t>(i + round);
            fade_target[i] = static_cast<uint8_t>(i * 7 + round * 3);
        }
        // With the flag set, the fades toward a snapshot would use this call to overwrite
        // fade_target and blank or whiten the palette instead of taking a step.
        fade_restart = 0;
        const std::vector<uint8_t> before(palette_a, palette_a + palette_bytes);
        bool changed = false;
        const int uploads = display.screen_changes;
        c.fade(palette_a);
        for (int i = 0; i < palette_bytes; ++i) {
            const int8_t v = scn::sb(before[static_cast<size_t>(i)]);
            const int8_t goal = c.toward_snapshot ? scn::sb(fade_target[i]) : int8_t{0};
            // Bytes outside the range must come back untouched and must not cause an upload, which
            // is how entries 0 and 255 are checked for the inner fade.
            const bool inside = i >= c.first && i < c.end;
            const int expected = inside ? c.step(v, goal) : v;
            changed |= inside && c.counts(v, goal);
            ASSERT_EQ(scn::sb(palette_a[i]), expected) << "byte " << i << " value " << int{v} << " goal " << int{goal};
        }
        // Exactly one upload if at least one byte counted, and none if the round only clamped or
        // left bytes alone.
        ASSERT_EQ(display.screen_changes - uploads, changed ? 1 : 0) << "round " << round;
    }
}

// Each case restates its fade as a rule for a single signed byte. The fades to black or white
// force stray values to their limit (100 becomes 63 on the way to white), while the snapshot fades
// leave a byte already past its goal as it is.
INSTANTIATE_TEST_SUITE_P(
    fades, palette_fade,
    testing::Values(fade_case{"out_inner", fade_out_inner, 3, 765, [](int8_t v, int8_t) { return v > 0 ? v - 1 : 0; },
                              [](int8_t v, int8_t) { return v > 0; }, false},
                    fade_case{"out", fade_out, 0, palette_bytes, [](int8_t v, int8_t) { return v > 0 ? v - 1 : 0; },
                              [](int8_t v, int8_t) { return v > 0; }, false},
                    fade_case{"to_white", fade_to_white, 0, palette_bytes,
                              [](int8_t v, int8_t) { return v < 63 ? v + 1 : 63; },
                              [](int8_t v, int8_t) { return v < 63; }, false},
                    fade_case{"in", fade_in, 0, palette_bytes,
                              [](int8_t v, int8_t g) { return v < g ? v + 1 : int{v}; },
                              [](int8_t v, int8_t g) { return v < g; }, true},
                    fade_case{"from_white", fade_from_white, 0, palette_bytes,
                              [](int8_t v, int8_t g) { return v > g ? v - 1 : int{v}; },
                              [](int8_t v, int8_t g) { return v > g; }, true}),
    [](const testing::TestParamInfo<fade_case>& info) { return std::string(info.param.name); });

TEST_F(toolkit, fade_to_white_steps_towards_63_and_clamps_above) {
    palette_a[0] = 62;
    palette_a[1] = 0xFF;  // -1 rises to 0
    palette_a[2] = 100;   // above 63: clamped without a step
    for (int i = 3; i < palette_bytes; ++i) palette_a[i] = 63;
    fade_to_white(palette_a);
    EXPECT_EQ(palette_a[0], 63);
    EXPECT_EQ(palette_a[1], 0);
    EXPECT_EQ(palette_a[2], 63);
    const int before = display.screen_changes;
    // This byte had only risen from -1 to 0. Setting it to 63 puts the whole palette at the goal,
    // so the second call has no reason to upload.
    palette_a[1] = 63;
    fade_to_white(palette_a);
    EXPECT_EQ(uploads_since(before), 0);
}

TEST_F(toolkit, first_fade_in_only_snapshots_and_blacks) {
    for (int i = 0; i < palette_bytes; ++i) palette_a[i] = static_cast<uint8_t>(i % 64);
    const std::vector<uint8_t> original(palette_a, palette_a + palette_bytes);
    // A set flag makes the next call store the palette as the goal and blacken it, without a first
    // step. That call clears the flag, so the following ones climb.
    fade_restart = 1;
    const int before = display.screen_changes;
    fade_in(palette_a);
    EXPECT_EQ(fade_restart, 0);
    EXPECT_EQ(uploads_since(before), 1);
    EXPECT_TRUE(std::all_of(palette_a, palette_a + palette_bytes, [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::equal(fade_target, fade_target + palette_bytes, original.begin()));
    fade_in(palette_a);
    for (int i = 0; i < palette_bytes; ++i) ASSERT_EQ(palette_a[i], original[static_cast<size_t>(i)] > 0 ? 1 : 0);
    // The highest goal is 63 and one step is already taken, so 62 more suffice; the surplus calls
    // show that a byte stops at its goal.
    for (int step = 0; step < 70; ++step) fade_in(palette_a);
    EXPECT_TRUE(std::equal(palette_a, palette_a + palette_bytes, original.begin()));
}

TEST_F(toolkit, fade_in_never_raises_towards_minus_one) {
    // The goals are compared as signed bytes, so 0 already lies above -1. The palette stays black
    // and, after the first call's own upload, nothing more is sent.
    std::memset(palette_a, 0xFF, palette_bytes);  // target: every byte -1
    fade_restart = 1;
    fade_in(palette_a);
    const int before = display.screen_changes;
    for (int step = 0; step < 5; ++step) fade_in(palette_a);
    EXPECT_TRUE(std::all_of(palette_a, palette_a + palette_bytes, [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(uploads_since(before), 0);
}

TEST_F(toolkit, fade_from_white_starts_white_and_steps_down) {
    for (int i = 0; i < palette_bytes; ++i) work_palette[i] = static_cast<uint8_t>(i % 64);
    const std::vector<uint8_t> original(work_palette, work_palette + palette_bytes);
    // As with the fade in, the first call only takes the snapshot and paints the start colour,
    // here 63 in every byte. Bytes whose goal is 63 then stay put while the others drop by one a
    // call.
    fade_restart = 1;
    fade_from_white(work_palette);
    EXPECT_TRUE(std::all_of(work_palette, work_palette + palette_bytes, [](uint8_t v) { return v == 63; }));
    fade_from_white(work_palette);
    for (int i = 0; i < palette_bytes; ++i)
        ASSERT_EQ(work_palette[i], original[static_cast<size_t>(i)] < 63 ? 62 : 63) << i;
    for (int step = 0; step < 70; ++step) fade_from_white(work_palette);
    EXPECT_TRUE(std::equal(work_palette, work_palette + palette_bytes, original.begin()));
}

// A palette entry and the three bytes expected in it, in red, green, blue order.
struct entry_value {
    int entry;
    std::array<uint8_t, 3> rgb;
};

// The cases sit at both ends of each run of 64 entries. Red is 0xFF throughout the upper half;
// uploading keeps the low six bits, which makes it 63.
TEST_F(toolkit, gradient_palette_ramps) {
    make_gradient_palette();
    const entry_value cases[] = {
        {0, {0, 0, 0}},       {63, {63, 0, 0}},      {64, {63, 0, 0}},      {127, {0, 63, 0}},
        {128, {0xFF, 63, 0}}, {191, {0xFF, 63, 63}}, {192, {0xFF, 63, 63}}, {255, {0xFF, 0, 0}},
    };
    for (const auto& c : cases)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(palette_b[3 * c.entry + k], c.rgb[static_cast<size_t>(k)]) << c.entry;
}

TEST_F(toolkit, cycle_gradient_b_advances_its_phase_and_keeps_entry_zero) {
    // A buffer 16 bytes longer than a palette, filled with a marker, shows both that entry 0 is
    // skipped and that nothing is written past the end. The fourth ramp starts at entry 193, so
    // its j 63 would be entry 256, the first bytes beyond the palette.
    std::vector<uint8_t> guarded(palette_bytes + 16, 0xA5);
    uint8_t* const saved = palette_b;
    palette_b = guarded.data();
    gradient_phase_b = 8;
    cycle_gradient_b();
    // The colours below are computed from k = 8, the phase before this step.
    EXPECT_EQ(gradient_phase_b, 9);
    const entry_value cases[] = {
        {0, {0xA5, 0xA5, 0xA5}},  // entry 0 keeps its value
        {1, {2, 4, 8}},           // ramp 1, j 0: (k>>2)+j, k>>1, k
        {64, {2 + 63, 4, 8}},     // ramp 1, j 63
        {65, {63 + 8, 0, 0}},     // ramp 2, j 0
        {129, {15, 63, 0}},       // ramp 3: 2k-1, 63, j
        {193, {3, 71, 71}},       // ramp 4: (k>>1)-1, (63-j)+k twice
        {255, {3, 9, 9}},         // ramp 4, j 62; its j 63 is not stored
    };
    for (const auto& c : cases)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(palette_b[3 * c.entry + k], c.rgb[static_cast<size_t>(k)]) << c.entry;
    EXPECT_TRUE(std::all_of(guarded.begin() + palette_bytes, guarded.end(), [](uint8_t v) { return v == 0xA5; }));
    // The checks above are all EXPECT, so this line is reached even when one fails. Otherwise
    // palette_b would be left pointing into a vector that is about to be destroyed.
    palette_b = saved;
}

TEST_F(toolkit, cycle_gradient_c_wraps_its_sixteen_bit_terms) {
    // The largest 16-bit phase: the colours are formed with k = 32767, and the increment then
    // wraps to -32768.
    gradient_phase_c = 32767;
    cycle_gradient_c();
    EXPECT_EQ(gradient_phase_c, -32768);
    // Ramp 2 red ((63 - j) + k) >> 1 is formed in 16 bits: 63 + 32767 wraps
    // to -32706, halved -16353, low byte 0x1F.
    EXPECT_EQ(palette_c[3 * 65 + 0], 0x1F);
    // Ramp 3 red: 4k formed in 8 bits (0xFC), minus one.
    EXPECT_EQ(palette_c[3 * 129 + 0], 0xFB);
    // 63 + 32767 is 32830, or 0x803E, of which the byte 0x3E is stored.
    EXPECT_EQ(palette_c[3 * 129 + 2], static_cast<uint8_t>(63 + 32767));
}

// Both calls report to the frame observer, but only the graphics one waits for the retrace and so
// adds to the count.
TEST_F(toolkit, present_frame_waits_for_retrace_then_copies) {
    vga_buffer[123] = 45;
    present_frame();
    EXPECT_EQ(display.retraces, 1);
    EXPECT_EQ(g_presented.frames, 1);
    EXPECT_FALSE(g_presented.text_mode);
    EXPECT_EQ(vga.graphics[123], 45);
    present_text_frame();
    EXPECT_EQ(display.retraces, 1);
    EXPECT_TRUE(g_presented.text_mode);
    EXPECT_EQ(g_presented.last.size(), static_cast<size_t>(text_frame_bytes));
}

TEST_F(toolkit, sine_mask_merge_touches_one_quarter_chosen_by_the_clock) {
    // A ramp value is never negative, so it reaches -128 everywhere and every processed pixel
    // shows up.
    std::memset(fb, 0x80, frame_bytes);  // negative bytes: always OR-ed in
    for (int32_t t : {0, 1}) {
        std::memset(vga_buffer, 0, frame_bytes);
        scene_time = t;
        sine_mask_merge(fb, vga_buffer, 0, 0, 32);
        for (int y = 0; y < 199; ++y)  // row 199 may read past the frame: tested below
            for (int x = 0; x < 320; ++x) {
                const bool processed = y % 2 == t && x % 2 == t;
                ASSERT_EQ(pixel(x, y), processed ? 0x80 : 0) << t << " " << x << "," << y;
            }
    }
}

TEST_F(toolkit, sine_mask_merge_ors_only_where_the_ramp_reaches_the_pixel) {
    // With a source of 31 a pixel is taken only where ((y + x) >> w) % 32
    // reaches 31; with 32 it never is.
    scene_time = 0;
    std::memset(fb, 32, frame_bytes);
    std::memset(vga_buffer, 0, frame_bytes);
    sine_mask_merge(fb, vga_buffer, 0, 0, 32);
    EXPECT_EQ(count_nonzero(), 0);
    // The frame was just shown to be still empty, so only the source needs refilling. The shift w
    // is 2 here: a row and column adding up to 124 give 31 and take the pixel, while 128 gives 32,
    // which wraps to 0 and does not.
    std::memset(fb, 31, frame_bytes);
    sine_mask_merge(fb, vga_buffer, 0, 0, 32);
    const int w = (wobble_table[0] + 2) % 32;
    for (int y = 0; y < 200; y += 2)
        for (int x = 0; x < 320; x += 2) ASSERT_EQ(pixel(x, y) == 31, ((y + x) >> w) % 32 >= 31) << x << "," << y;
}

TEST_F(toolkit, sine_mask_merge_reads_past_the_frame_as_zero) {
    // Row 199 with row_phase -135 takes sin_table[64] = 126, so d = 31 & 199
    // = 7 and its last columns read past the frame: those reads give 0.
    scene_time = 1;
    std::memset(fb, 0x80, frame_bytes);
    std::memset(vga_buffer, 0, frame_bytes);
    sine_mask_merge(fb, vga_buffer, -135, 0, 32);
    // 320 * 199 + 7 + 311 = 63998 is the last odd-column read that stays within the 64000 bytes.
    EXPECT_EQ(pixel(311, 199), 0x80);  // reads byte 63998
    EXPECT_EQ(pixel(313, 199), 0);     // would read byte 64000
    EXPECT_EQ(pixel(319, 199), 0);
}

// The merge one pixel at a time, as the show states it.
void plain_sine_mask_merge(const uint8_t* src, uint8_t* dst, int32_t row_phase, int32_t shift_index, int32_t modulus) {
    // A negative odd clock gives -1, which the loops below turn into a start at 1, so odd clocks
    // of either sign take the odd rows and columns.
    const int32_t p = scene_time % 2;
    // The remainder keeps the shift between 0 and 31: a wobble of 30 gives 32 and so no shift at
    // all.
    const int32_t w = (scn::wobble_at(shift_index) + 2) % 32;
    const int32_t phase = row_phase % 256;
    for (int32_t y = p < 0 ? p + 2 : p; y < 200; y += 2) {
        // Since y is not negative, the AND leaves d between 0 and y even for a negative sine. A
        // read thus never falls before the pixel being written, which lets an in-place merge in
        // ascending order see source bytes it has not yet changed.
        const int32_t d = (scn::sin_at(phase + y) >> 2) & y;
        for (int32_t x = p < 0 ? p + 2 : p; x < 320; x += 2) {
            const int32_t c = scn::sb(scn::byte_at(src, frame_bytes, 320 * y + d + x));
            const int32_t v = ((y + x) >> w) % modulus;
            // Bytes are OR-ed in with all their bits, negative ones included. A pixel that the
            // ramp does not reach keeps what it had.
            dst[320 * y + x] = static_cast<uint8_t>(dst[320 * y + x] | (v >= c ? scn::low8(c) : 0));
        }
    }
}

// One parameter set for comparing sine_mask_merge with the plain version.
struct mask_case {
    const char* name;
    int32_t clock;        // its parity picks the rows and columns; odd reaches row 199's end
    int32_t shift_index;  // the ramp's shift: wobble 0 -> 2, 7 -> 9, 30 -> 0, 48 -> 18
    // The ramp runs from 0 to modulus - 1. Values above 127 do not fit a signed byte, so a merge
    // that works in bytes has to handle them apart.
    int32_t modulus;
    bool in_place;  // the source is the frame it merges into
};

void PrintTo(const mask_case& c, std::ostream* os) { *os << c.name; }

class sine_mask : public scene_stage, public testing::WithParamInterface<mask_case> {};

// Every row phase gives the frame's last rows every shift d of the sine, so
// the last row ends at every column the shift allows, inside a 32-byte block
// and on its edges; random bytes of both signs on both sides.
TEST_P(sine_mask, matches_the_merge_one_pixel_at_a_time) {
    const mask_case& c = GetParam();
    scene_time = c.clock;
    std::vector<uint8_t> source(frame_bytes), before(frame_bytes), expected(frame_bytes);
    // A fixed seed keeps the bytes the same in each run. They are taken from the top of the
    // generator's state, because the low bits of such a generator repeat after short periods.
    uint32_t seed = 12345;
    // The test's own loops are unoptimised: the bytes are drawn and the frames
    // compared without a call a byte, and only a frame that differs is gone
    // through for its first wrong byte.
    for (int32_t row_phase = -300; row_phase < 256; row_phase += row_phase < 0 ? 41 : 1) {
        uint8_t* const s = source.data();
        for (int32_t i = 0; i < frame_bytes; ++i)
            s[i] = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
        // Only bits 0 and 6 can be set beforehand, so most bits that the merge ORs in remain
        // visible, and a merge that overwrites instead of OR-ing is caught.
        uint8_t* const b = before.data();
        for (int32_t i = 0; i < frame_bytes; ++i)
            b[i] = static_cast<uint8_t>(((seed = seed * 1103515245u + 12345u) >> 24) & 0x41);
        if (c.in_place) before = source;
        expected = before;
        // The reference reads from before and writes to expected, so even for an in-place case its
        // source is never altered. The real call must give the same result while reading and
        // writing one buffer.
        plain_sine_mask_merge(c.in_place ? before.data() : source.data(), expected.data(), row_phase, c.shift_index,
                              c.modulus);
        std::memcpy(vga_buffer, before.data(), frame_bytes);
        sine_mask_merge(c.in_place ? vga_buffer : source.data(), vga_buffer, row_phase, c.shift_index, c.modulus);
        if (std::memcmp(vga_buffer, expected.data(), frame_bytes) == 0) continue;
        // The buffers are known to differ here, so the search ends inside the frame and the
        // assertion after it reports the column and row.
        int32_t i = 0;
        while (vga_buffer[i] == expected[i]) ++i;
        ASSERT_EQ(vga_buffer[i], expected[i]) << "row phase " << row_phase << " at " << i % 320 << "," << i / 320;
    }
}

// The shift sets how the ramp climbs. Index 255 gives 18, which keeps the ramp at 0 across the
// frame, so only negative bytes change anything; index 37 gives 9, and the ramp leaves 0 only
// where row plus column reaches 512.
INSTANTIATE_TEST_SUITE_P(cases, sine_mask,
                         testing::Values(mask_case{"even_rows_modulus_32", 0, 0, 32, false},
                                         mask_case{"odd_rows_modulus_32", 1, 0, 32, false},
                                         mask_case{"negative_clock_modulus_8", -1, 37, 8, false},
                                         mask_case{"finest_ramp_modulus_5", 3, 156, 5, false},
                                         mask_case{"ramp_above_127_modulus_200", 1, 156, 200, false},
                                         mask_case{"ramp_above_127_modulus_256", 0, 156, 256, false},
                                         mask_case{"flat_ramp_modulus_32", 1, 255, 32, false},
                                         mask_case{"in_place_odd_rows", 1, 0, 32, true},
                                         mask_case{"in_place_finest_ramp", 0, 156, 32, true}),
                         [](const testing::TestParamInfo<mask_case>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Each value is first moved off its start, so a reset that skips one is noticed. Several starts
// are not zero, among them fade_restart, the block scroll offsets, the piece counters at 50 and
// first_draw, so clearing memory would not be enough.
TEST_F(scene_stage, scenes_reset_returns_every_kept_value_to_program_start) {
    fade_restart = 0;
    fade_target[10] = 5;
    gradient_phase_b = 17;
    gradient_phase_c = -3;
    block_scroll_x = 4;
    block_scroll_y = 5;
    credits_height = 120;
    sky_phase = 2;
    sky_start = 430;
    piece_shrink_x = -1.0f;
    piece_shrink_y = -2.0f;
    painter_vertex_count = 30;
    painter_blend = 1;
    // Scene 7's counters, as a first show leaves them at its end.
    scene7.frames = 3003;
    scene7.first_torus = 9;
    scene7.decay_phase = 1;
    scene7.first_draw = false;
    scene7.levels = 64;
    scenes_reset();
    EXPECT_EQ(fade_restart, 1);
    EXPECT_EQ(fade_target[10], 0);
    EXPECT_EQ(gradient_phase_b, 0);
    EXPECT_EQ(gradient_phase_c, 0);
    EXPECT_EQ(block_scroll_x, -255);
    EXPECT_EQ(block_scroll_y, -250);
    EXPECT_EQ(credits_height, 0);
    EXPECT_EQ(sky_phase, 0);
    EXPECT_EQ(sky_start, 0);
    EXPECT_EQ(piece_shrink_x, 50.0f);
    EXPECT_EQ(piece_shrink_y, 50.0f);
    EXPECT_EQ(painter_vertex_count, 0);
    EXPECT_EQ(painter_blend, 0);
    EXPECT_EQ(scene7.frames, 0u);
    EXPECT_EQ(scene7.first_torus, 0);
    EXPECT_EQ(scene7.decay_phase, 0);
    EXPECT_TRUE(scene7.first_draw);
    EXPECT_EQ(scene7.levels, 0);
}

}  // namespace

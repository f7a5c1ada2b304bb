/*
 * Runs frame_loop against a scene table of small recording functions and compares the order of
 * their calls. Each function appends to events, and some also move ticks, switch scene or clear
 * demo_running, so the script of a test lies in its scenes and its queued keys. SetUp rebuilds
 * this shared state for each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clock/tick_clock.h"
#include "imfplay/frame_loop.h"
#include "imfplay/show_reset.h"
#include "platform/vga.h"
#include "state/show_state.h"

namespace {

std::vector<std::string> events;
int frames_of_2 = 0;

void entry2() { events.push_back("entry2 ticks=" + std::to_string(read_ticks())); }
void frame2() {
    // Each frame takes 5 ticks, and the second asks for scene 0: from 100, the switch comes at
    // 110.
    events.push_back("frame2");
    ticks.fetch_add(5);
    if (++frames_of_2 == 2) {
        scene = 0;
        scene_init = 1;
    }
}
void entry0() { events.push_back("entry0 ticks=" + std::to_string(read_ticks())); }
void frame0() {
    events.push_back("frame0");
    // Ends the loop if Escape never does.
    if (events.size() > 40) demo_running = 0;
}
void frame6() {
    events.push_back("frame6");
    scene = 7;
    scene_init = 1;
}
void frame7() {
    events.push_back("frame7");
    demo_running = 0;
}

class frame_loop_order : public testing::Test {
protected:
    void SetUp() override {
        events.clear();
        frames_of_2 = 0;
        // Cleared first, so that a scene not listed below has nothing to call.
        for (auto& s : scene_table) s = {nullptr, nullptr};
        scene_table[0] = {entry0, frame0};
        scene_table[2] = {entry2, frame2};
        scene_table[6] = {nullptr, frame6};
        scene_table[7] = {nullptr, frame7};
        show_reset();
        ticks.store(100);
    }
};

TEST_F(frame_loop_order, entry_actions_run_before_the_first_frame_and_start_the_clock) {
    keyboard_push(27);
    keyboard_push('x');
    frame_loop();
    // Escape is the first key read, in the first iteration, before any frame.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "entry2 ticks=100");
    EXPECT_EQ(demo_running, 0);
    EXPECT_EQ(scene_start_ticks, 100);
}

TEST_F(frame_loop_order, one_key_per_iteration_and_a_switch_shows_at_the_next) {
    keyboard_push('a');
    keyboard_push('b');
    keyboard_push('c');
    keyboard_push(27);
    frame_loop();
    // Three ordinary keys allow three frames, and Escape stops the fourth iteration before its
    // frame.
    const std::vector<std::string> expected = {"entry2 ticks=100", "frame2", "frame2", "entry0 ticks=110", "frame0"};
    EXPECT_EQ(events, expected);
    EXPECT_EQ(scene_start_ticks, 110);
}

TEST_F(frame_loop_order, a_scene_without_entry_actions_still_restarts_the_clock) {
    scene = 6;
    frame_loop();
    const std::vector<std::string> expected = {"frame6", "frame7"};
    EXPECT_EQ(events, expected);
    // frame6 set this again for scene 7, so it must be cleared even without an entry function.
    EXPECT_EQ(scene_init, 0);
}

TEST_F(frame_loop_order, a_scene_outside_the_table_calls_nothing) {
    scene = 9;
    // Keeps the loop going for one full iteration in scene 9 before Escape is read.
    keyboard_push('q');
    keyboard_push(27);
    frame_loop();
    EXPECT_TRUE(events.empty());
}

}  // namespace

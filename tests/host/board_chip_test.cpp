// The board chip on a pseudo-terminal that plays the board: the writes
// arrive in order after the reset and on time, a slow reader makes them
// late but loses none, a pause silences the board and playing on restores
// it, and a board that goes away is said once while the show goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board_peer.h"
#include "host/board_chip.h"
#include "host/serial_link.h"

namespace {

using test_support::board_peer;
using test_support::steady_ns;

// Stands in for the tick clock: every write is made "inside a tick" that
// was due when the test says.
class fake_timing final : public tick_timing {
public:
    int64_t due = 0;
    bool running_tick_due_ns(int64_t& due_ns) const override {
        due_ns = due;
        return true;
    }
};

std::unique_ptr<board_chip> open_board(const board_peer& peer, uint32_t baud = serial_board_baud) {
    std::string error;
    auto board = open_serial_board(peer.name(), baud, error);
    EXPECT_TRUE(board) << error;
    return board;
}

std::vector<opl_reg_write> plain(const std::vector<test_support::received_write>& got, size_t from, size_t count) {
    std::vector<opl_reg_write> out;
    for (size_t i = from; i < from + count && i < got.size(); ++i) out.push_back(got[i].write);
    return out;
}

// The show's writes: every register and value pattern the protocol must
// carry, top bits included.
opl_reg_write show_write(int k) { return {static_cast<uint8_t>(0x20 + k % 0xD6), static_cast<uint8_t>(k * 37)}; }

TEST(board_chip, writes_arrive_in_order_after_the_reset_each_near_its_due_time) {
    board_peer peer;
    ASSERT_TRUE(peer.open());
    fake_timing timing;
    auto board = open_board(peer);
    board->use_timing(&timing);
    const std::vector<opl_reg_write> reset = opl_reset_writes();
    // 200 writes 2 ms apart, due after the reset has had time to go out.
    const int count = 200;
    const int64_t first_due = steady_ns() + 150000000;
    std::vector<int64_t> due(count);
    std::vector<opl_reg_write> sent;
    for (int k = 0; k < count; ++k) {
        due[k] = first_due + int64_t{k} * 2000000;
        timing.due = due[k];
        sent.push_back(show_write(k));
        board->write(sent.back().reg, sent.back().value);
    }
    ASSERT_TRUE(peer.wait_for(reset.size() + count, std::chrono::seconds(10)));
    board->finish();
    peer.wait_quiet(std::chrono::milliseconds(100), std::chrono::seconds(5));
    const auto got = peer.writes();
    EXPECT_EQ(plain(got, 0, reset.size()), reset);
    EXPECT_EQ(plain(got, reset.size(), count), sent);
    // Arrival at the peer can only be later than the sending, so "never
    // early" holds however loaded the machine is. How late a write arrives
    // also counts the peer's own thread waiting for a core (182 ms was seen
    // at load 60), so the sender's lateness is bounded by what it measured
    // itself when it sent, and arrival only by a limit no load reaches but a
    // sender that holds writes back for good does. The 5 ms goal is measured
    // by scripts/measure-board.
    for (int k = 0; k < count; ++k) {
        const int64_t late = got[reset.size() + k].at_ns - due[k];
        EXPECT_GE(late, 0) << "write " << k << " left before its time";
        EXPECT_LT(late, 3000000000) << "write " << k;
    }
    const board_tally t = board->tally();
    EXPECT_EQ(t.writes, static_cast<uint64_t>(count));
    EXPECT_EQ(t.lost, 0u);
    EXPECT_LT(t.max_late_ns, 100000000) << "the sender measured itself sending late";
}

// The reader takes nothing for a second, then 4 KB every 10 ms: the
// terminal's buffer fills (it holds far less than the 90 KB of 30,000
// writes), the sender waits, and every write still comes, in order, only
// late. The port alone, at 4,000,000 baud, would carry them in 225 ms.
TEST(board_chip, a_slow_reader_makes_writes_late_but_loses_none) {
    board_peer peer;
    ASSERT_TRUE(peer.open(4096, 10, 1000));
    fake_timing timing;
    auto board = open_board(peer, 4000000);
    board->use_timing(&timing);
    const size_t reset = opl_reset_writes().size();
    const int count = 30000;
    timing.due = steady_ns();
    std::vector<opl_reg_write> sent;
    for (int k = 0; k < count; ++k) {
        sent.push_back(show_write(k));
        board->write(sent.back().reg, sent.back().value);
    }
    board->finish();  // waits while the reader keeps taking bytes
    const size_t silence = opl_silence_writes({}).size();
    // The reader may still be behind, longer than any quiet time on a
    // loaded machine: every write is waited for, then anything after them.
    peer.wait_for(reset + count + silence, std::chrono::seconds(60));
    peer.wait_quiet(std::chrono::milliseconds(200), std::chrono::seconds(20));
    const auto got = peer.writes();
    ASSERT_EQ(got.size(), reset + count + silence);
    EXPECT_EQ(plain(got, reset, count), sent);
    EXPECT_EQ(peer.skipped(), 0u);
    const board_tally t = board->tally();
    EXPECT_EQ(t.writes, static_cast<uint64_t>(count));
    EXPECT_EQ(t.lost, 0u);
    EXPECT_GT(t.late, 0u);
    EXPECT_GT(t.max_late_ns, 700000000) << "the writes did not wait for the reader";
}

// A pause: the board falls silent; on play it gets back everything the
// show has written, the write made while paused included, keys last.
TEST(board_chip, pause_silences_the_board_and_playing_on_restores_it) {
    board_peer peer;
    ASSERT_TRUE(peer.open());
    fake_timing timing;
    timing.due = steady_ns();
    auto board = open_board(peer);
    board->use_timing(&timing);
    const std::vector<opl_reg_write> playing = {{0x43, 0x10}, {0x83, 0x52}, {0xA0, 0x41}, {0xB0, 0x32}, {0xBD, 0x3F}};
    for (const auto& w : playing) board->write(w.reg, w.value);
    board->hold(true);
    board->write(0xA1, 0x99);  // while paused
    board->hold(false);
    board->finish();
    const size_t reset = opl_reset_writes().size(), silence = opl_silence_writes({}).size();
    // What the board is sent: the reset, the show's writes, the pause's
    // silence, what brings the board from there to the show's state, the
    // end's silence. The peer's reader may be held back longer than any
    // quiet time on a loaded machine: all of it is waited for, then anything
    // after it.
    opl_register_file board_state{}, show_state{};
    opl_apply(board_state, opl_reset_writes());
    opl_apply(board_state, playing);
    opl_apply(board_state, opl_silence_writes(board_state));
    opl_apply(show_state, playing);
    show_state[0xA1] = 0x99;
    const size_t restore = opl_restore_writes(board_state, show_state).size();
    peer.wait_for(reset + playing.size() + silence + restore + silence, std::chrono::seconds(30));
    peer.wait_quiet(std::chrono::milliseconds(100), std::chrono::seconds(5));
    const std::vector<opl_reg_write> got = plain(peer.writes(), 0, 100000);
    ASSERT_GT(got.size(), reset + playing.size() + 2 * silence);
    EXPECT_EQ(std::vector<opl_reg_write>(got.begin() + reset, got.begin() + reset + playing.size()), playing);

    // Paused: every level at its quietest, every key and rhythm key off.
    opl_register_file regs{};
    auto apply = [&](size_t from, size_t to) {
        opl_apply(regs, std::vector<opl_reg_write>(got.begin() + from, got.begin() + to));
    };
    const size_t paused_at = reset + playing.size() + silence;
    apply(0, paused_at);
    for (const uint8_t op : {0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x48, 0x50, 0x55})
        EXPECT_EQ(regs[op] & 0x3F, 0x3F) << std::hex << int{op};
    EXPECT_EQ(regs[0x43] & 0xC0, 0x00);
    EXPECT_EQ(regs[0xB0], 0x12) << "key off, frequency kept";
    EXPECT_EQ(regs[0xBD], 0x20) << "rhythm keys off, rhythm mode kept";
    EXPECT_EQ(regs[0xA1], 0x00) << "nothing of the show reaches a paused board";

    // Played on: the show's state whole, the keys after everything else.
    const size_t restored_at = got.size() - silence;
    apply(paused_at, restored_at);
    opl_register_file wanted{};
    opl_apply(wanted, playing);
    wanted[0xA1] = 0x99;
    EXPECT_EQ(regs, wanted);
    ASSERT_GE(restored_at - paused_at, 2u);
    EXPECT_EQ(got[restored_at - 2].reg, 0xB0);
    EXPECT_EQ(got[restored_at - 1].reg, 0xBD);
}

// The board's side hangs up mid-show: one line says so, later writes go
// nowhere and the end does not wait for a board that is not there.
TEST(board_chip, a_board_that_goes_away_is_said_once_and_the_show_goes_on) {
    board_peer peer;
    ASSERT_TRUE(peer.open());
    fake_timing timing;
    auto board = open_board(peer);
    board->use_timing(&timing);
    ASSERT_TRUE(peer.wait_for(opl_reset_writes().size(), std::chrono::seconds(5)));
    testing::internal::CaptureStderr();
    peer.hang_up();
    for (int k = 0; k < 100; ++k) {
        timing.due = steady_ns();
        board->write(0xA0, static_cast<uint8_t>(k));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const int64_t before = steady_ns();
    board->finish();
    const int64_t took = steady_ns() - before;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(board->lost());
    const std::string line = "goodenough: the OPL2 board on " + peer.name() + " went away (";
    ASSERT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find(line), err.rfind(line)) << "said more than once: " << err;
    EXPECT_NE(err.find("playing on without sound\n"), std::string::npos) << err;
    EXPECT_LT(took, 1000000000) << "the end waited for a board that is gone";
}

}  // namespace

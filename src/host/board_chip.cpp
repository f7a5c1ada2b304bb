/*
 * Sends register writes to an OPL2 board from a thread of its own, so callers queue a write and do
 * not wait for the link. The queue is shared under mutex_; run() takes items out in order, sleeps
 * until each is due and passes it to the link. Two register images steer this: show_ is what the
 * show asked for, board_ what has been queued for the board. hold() and the end of the show derive
 * their extra writes from them. finish() queues the silence, joins the thread and prints the
 * tally.
 */
#include "host/board_chip.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <system_error>

#include "os/thread_priority.h"

namespace {

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleep_until_ns(int64_t when) {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::nanoseconds(when))));
}

// A wait on a full link is cut into slices this long, so a finish that
// gives up on a stalled board is noticed.
constexpr int wait_slice_ms = 50;

}  // namespace

void board_tally::add(int64_t due_ns, int64_t sent_ns) {
    const int64_t late_by = std::max<int64_t>(0, sent_ns - due_ns);
    ++writes;
    if (late_by > late_ns) ++late;
    max_late_ns = std::max(max_late_ns, late_by);
    // Bins are 0.1 ms wide: a write 250000 ns late falls into bin 2, and the last bin takes
    // everything beyond the range.
    const int64_t bin = std::min<int64_t>(late_by / 100000, bins - 1);
    ++histogram[bin];
}

// Walks up the bins until the fraction is covered and returns that bin's upper edge. With 100
// writes and 0.95, if the 95th falls into bin 2, the answer is 300000 ns, so it can overstate by
// up to one bin.
int64_t board_tally::within_ns(double fraction) const {
    const double wanted = fraction * static_cast<double>(writes);
    uint64_t seen = 0;
    for (int i = 0; i < bins; ++i) {
        seen += histogram[i];
        if (static_cast<double>(seen) < wanted) continue;
        // The last bin has no upper edge of its own.
        return i == bins - 1 ? max_late_ns : static_cast<int64_t>(i + 1) * 100000;
    }
    return max_late_ns;
}

board_chip::board_chip(std::unique_ptr<board_link> link, std::string name)
    : link_(std::move(link)), name_(std::move(name)) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Queued before the thread exists, so the reset goes out ahead of any write of the show.
        queue_all_locked(opl_reset_writes());
    }
    try {
        thread_ = std::thread(&board_chip::run, this);
    } catch (const std::system_error& e) {
        // lose() takes mutex_ itself, so it must be called without the lock held.
        lose(std::string("no thread to send from: ") + e.what());
    }
}

board_chip::~board_chip() { finish(); }

void board_chip::use_timing(const tick_timing* timing) { timing_ = timing; }

// The caller holds mutex_. board_ changes here, not at sending, so it describes the board as it
// will be once the queue has run empty.
void board_chip::queue_locked(const opl_reg_write& w, bool show, int64_t due_ns) {
    board_[w.reg] = w.value;
    queue_.push_back({w.reg, w.value, show, due_ns});
    wake_.notify_one();
}

void board_chip::queue_all_locked(const std::vector<opl_reg_write>& writes) {
    const int64_t now = now_ns();
    for (const opl_reg_write& w : writes) queue_locked(w, false, now);
}

void board_chip::write(uint8_t reg, uint8_t value) {
    int64_t due = 0;
    const bool in_tick = timing_ && timing_->running_tick_due_ns(due);
    std::lock_guard<std::mutex> lock(mutex_);
    if (ended_ || lost_) return;
    // Once a tick's write has been queued, a write from outside a tick ends the output: the board
    // is silenced, and this write and later ones are dropped.
    if (!in_tick && ticks_seen_) {
        end_locked();
        return;
    }
    // Recorded even while held, so that releasing the hold can restore the latest values.
    show_[reg] = value;
    if (held_) return;  // the state comes back when the hold ends
    if (in_tick) {
        ticks_seen_ = true;
        queue_locked({reg, value}, true, due);
    } else if (board_[reg] != value) {
        queue_locked({reg, value}, false, now_ns());
    }
}

void board_chip::hold(bool held) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A repeated hold or release must queue nothing; the silence and restore writes belong to a
    // change of state.
    if (held == held_ || ended_ || lost_) return;
    held_ = held;
    queue_all_locked(held ? opl_silence_writes(board_) : opl_restore_writes(board_, show_));
}

void board_chip::end_locked() {
    if (ended_) return;
    ended_ = true;
    // Held, the board is silent already.
    if (!lost_ && !held_) queue_all_locked(opl_silence_writes(board_));
}

void board_chip::end() {
    std::lock_guard<std::mutex> lock(mutex_);
    end_locked();
}

void board_chip::lose(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lost_) return;
    lost_ = true;
    // Only the show's own writes count as lost; reset, silence and restore writes do not.
    tally_.lost +=
        static_cast<uint64_t>(std::count_if(queue_.begin(), queue_.end(), [](const item& i) { return i.show; }));
    queue_.clear();
    std::fprintf(stderr, "goodenough: the OPL2 board on %s went away (%s); playing on without sound\n", name_.c_str(),
                 why.c_str());
}

void board_chip::run() {
    // Woken late on a busy machine, every write would be heard late.
    os_prefer_timely_thread();
    const int64_t write_ns = link_->write_ns();
    int64_t line_free = 0;  // when the link has carried the last write handed over
    for (;;) {
        item it;
        bool closing = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return closing_ || lost_ || !queue_.empty(); });
            // Closing alone does not stop the thread: it leaves when the queue is empty, so the
            // final silence is still sent. A lost board stops it at once.
            if (lost_ || queue_.empty()) return;
            it = queue_.front();
            queue_.pop_front();
            closing = closing_;
        }
        // Waits for both the due time and the link: a write due at 5 ms with the link busy until 6
        // ms goes out at 6 ms. The lock is released by now, so write() can go on queueing.
        sleep_until_ns(std::max(it.due_ns, line_free));
        std::string why;
        link_status status = link_->send(it.reg, it.value, wait_slice_ms, why);
        int64_t waiting_since = now_ns();
        while (status == link_status::waiting) {
            if (!closing) {
                std::lock_guard<std::mutex> lock(mutex_);
                closing = closing_;
                // The stall clock restarts when closing is first noticed, so time spent waiting
                // during the show does not count against the limit.
                if (closing) waiting_since = now_ns();
            }
            // During the show a write waits as long as it takes; at the end
            // a board that takes nothing is given up on.
            if (closing && now_ns() - waiting_since > int64_t{stall_ms} * 1000000) {
                status = link_status::gone;
                why = "it took no writes for " + std::to_string(stall_ms / 1000) + " s";
                break;
            }
            status = link_->resume(wait_slice_ms, why);
        }
        if (status == link_status::gone) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // This item has already left the queue, so lose() cannot count it.
                if (it.show) ++tally_.lost;
            }
            lose(why);
            return;
        }
        const int64_t sent = now_ns();
        if (it.show) {
            std::lock_guard<std::mutex> lock(mutex_);
            tally_.add(it.due_ns, sent);
        }
        line_free = sent + write_ns;
    }
}

void board_chip::finish() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An explicit finish() followed by the destructor does the work and prints the tally once.
        if (finished_) return;
        finished_ = true;
        end_locked();
        // Set under the same lock as the silence writes, so the thread cannot see closing_ with an
        // empty queue before they are in it.
        closing_ = true;
    }
    wake_.notify_one();
    // mutex_ must be free here, since the thread needs it to finish.
    if (thread_.joinable()) thread_.join();
    const board_tally t = tally();
    if (!lost()) link_->drain(1000);
    // Only after the join, because run() uses the link until it returns.
    link_.reset();
    if (t.writes == 0 && t.lost == 0) return;
    std::fprintf(stderr,
                 "goodenough: OPL2 board: %" PRIu64 " writes sent, %" PRIu64
                 " more than 5 ms late (95 %% within %.1f ms, the latest %.1f ms)\n",
                 t.writes, t.late, static_cast<double>(t.within_ns(0.95)) / 1e6,
                 static_cast<double>(t.max_late_ns) / 1e6);
    if (t.lost) std::fprintf(stderr, "goodenough: OPL2 board: %" PRIu64 " writes not sent\n", t.lost);
}

board_tally board_chip::tally() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tally_;
}

bool board_chip::lost() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lost_;
}

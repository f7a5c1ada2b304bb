#pragma once
// A real OPL2 on a board outside the computer. The show's register writes
// are queued with the time their tick was due and a sender thread hands
// them to the board at that time, never faster than its link carries them,
// so a slow or stalled link never holds up the show and nothing is dropped:
// a write that cannot go yet waits, and is counted late.
//
// Around the show's writes the board gets what a chip that outlives the
// program needs: the reset when it is opened, the silence when the show
// ends or is paused (and its state back when it plays on), and the silence
// again at the very end, whatever the end was.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "host/timer_clock.h"
#include "music/opl_registers.h"
#include "platform/backend.h"

enum class link_status {
    sent,     // handed over whole
    waiting,  // the link is full: part of the write is still to go (resume())
    gone,     // the board or its link went away
};

// How register writes reach a board. The serial port is one (serial_link.h);
// another transport is one more small class of these.
class board_link {
public:
    virtual ~board_link() = default;
    // How long one write occupies the link; writes are never handed over
    // faster than this.
    virtual int64_t write_ns() const = 0;
    // Hands one write over, waiting up to wait_ms for room. After waiting,
    // resume() goes on with the same write. `why` is set for gone.
    virtual link_status send(uint8_t reg, uint8_t value, int wait_ms, std::string& why) = 0;
    virtual link_status resume(int wait_ms, std::string& why) = 0;
    // Waits up to timeout_ms for what was handed over to reach the board.
    virtual void drain(int timeout_ms) = 0;
};

// How late the show's writes left, as the sender measured them.
struct board_tally {
    static constexpr int64_t late_ns = 5000000;  // what counts as late
    static constexpr int bins = 1000;            // 0.1 ms each; the last takes the rest

    uint64_t writes = 0;  // the show's writes handed to the board
    uint64_t late = 0;    // of them, more than late_ns after their due time
    int64_t max_late_ns = 0;
    uint64_t lost = 0;  // queued and never sent: the board went away
    uint64_t histogram[bins] = {};

    // One write due at due_ns that left at sent_ns.
    void add(int64_t due_ns, int64_t sent_ns);
    // The lateness that `fraction` of the writes stayed within, to 0.1 ms.
    int64_t within_ns(double fraction) const;
};

class board_chip final : public sound_chip {
public:
    // `name` (the device) is for the messages. The reset is queued at once.
    board_chip(std::unique_ptr<board_link> link, std::string name);
    ~board_chip() override;
    board_chip(const board_chip&) = delete;
    board_chip& operator=(const board_chip&) = delete;

    // Queues the write, due when the tick under way was due by `timing`.
    // Outside a tick a write that changes nothing on the board is left out
    // (the show silences the chip before its clock starts, after the
    // reset); once the show's clock has run, one outside a tick is the
    // show's own silence at its end, and the board's is sent instead.
    void write(uint8_t reg, uint8_t value) override;
    // The clock whose ticks the writes belong to; before it starts.
    void use_timing(const tick_timing* timing);
    // Paused: the board falls silent; played on: it gets its state back.
    void hold(bool held);
    // The show is over: the silence, and nothing after it.
    void end();
    // end(), then waits until everything queued has reached the board (or
    // the board went away, or took nothing for stall_ms) and says on the
    // error stream how late the writes were. Safe to call twice.
    void finish();

    // Final once finish() has returned.
    board_tally tally() const;
    bool lost() const;

    static constexpr int stall_ms = 2000;

private:
    struct item {
        uint8_t reg;
        uint8_t value;
        bool show;  // one of the show's writes (counted), not a reset or silence
        int64_t due_ns;
    };

    void queue_locked(const opl_reg_write& w, bool show, int64_t due_ns);
    void queue_all_locked(const std::vector<opl_reg_write>& writes);
    void end_locked();
    void run();
    void lose(const std::string& why);

    std::unique_ptr<board_link> link_;
    std::string name_;
    const tick_timing* timing_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<item> queue_;
    opl_register_file board_{};  // what the board holds once the queue is sent
    opl_register_file show_{};   // what the show has written
    bool ticks_seen_ = false;
    bool held_ = false;
    bool ended_ = false;
    bool closing_ = false;
    bool lost_ = false;
    bool finished_ = false;
    board_tally tally_;  // the sender's; read under the mutex after it ends
    std::thread thread_;
};

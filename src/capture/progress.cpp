/*
 * Draws one status line and rewrites it in place on a terminal. progress_begin resets the state
 * and starts the clock, progress_update stores the latest values and redraws when enough time has
 * passed, and progress_end draws the stored values once more with a newline. Both draw through
 * rewrite, which combines progress_text with the estimate from progress_time_left.
 */
#include "capture/progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "os/terminal.h"

namespace {

constexpr int64_t rewrite_interval_ns = 100'000'000;

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The cursor is left at the start of the line, so a message that comes
// without warning (an assertion's) is written over the progress instead of
// after it.
void rewrite(progress_line& line, char ending) {
    // The finished line says what it took, not what is left.
    const double left =
        ending == '\n' ? -1 : progress_time_left(line.goal, line.frame, line.ticks, (now_ns() - line.started_ns) / 1e9);
    const std::string text = progress_text(line.scene, line.frame, line.ticks, line.timer_rate, left);
    // Blanks over whatever a longer line before left behind.
    const size_t pad = line.shown_length > text.size() ? line.shown_length - text.size() : 0;
    // After a line of 50 characters, a text of 47 is followed by three blanks; a width of 0 prints
    // none.
    std::fprintf(line.stream, "\r%s%*s%c", text.c_str(), static_cast<int>(pad), "", ending);
    std::fflush(line.stream);
    line.shown_length = text.size();
}

}  // namespace

std::string progress_text(int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate, double left_seconds) {
    // The product is 64-bit because ticks * 100 leaves the 32-bit range above about 21 million
    // ticks. 20345 hundredths print as 3:23.45: 20345 / 6000 is 3, 203 % 60 is 23, and 45 remain.
    const int64_t hundredths = timer_rate > 0 && ticks > 0 ? int64_t{ticks} * 100 / timer_rate : 0;
    char text[96];
    std::snprintf(text, sizeof text, "scene %d  frame %u  show time %lld:%02lld.%02lld", scene, frame,
                  static_cast<long long>(hundredths / 6000), static_cast<long long>(hundredths / 100 % 60),
                  static_cast<long long>(hundredths % 100));
    std::string out = text;
    if (left_seconds >= 0) {
        const auto whole = static_cast<long long>(std::ceil(left_seconds));
        char left[48];
        if (whole >= 3600)
            std::snprintf(left, sizeof left, "  %lld:%02lld:%02lld left", whole / 3600, whole / 60 % 60, whole % 60);
        else std::snprintf(left, sizeof left, "  %lld:%02lld left", whole / 60, whole % 60);
        out += left;
    }
    return out;
}

// The goal nearest completion sets the share. With 250 of 1000 frames and a tenth of the ticks
// done after 10 seconds, done is 0.25 and 10 * 0.75 / 0.25 gives 30 seconds. The cap at 1 keeps
// the result from going negative past a goal.
double progress_time_left(const progress_goal& goal, uint32_t frame, int32_t ticks, double elapsed) {
    double done = -1;
    if (goal.frames > 0) done = std::max(done, std::min(1.0, double(frame) / goal.frames));
    if (goal.ticks > 0) done = std::max(done, std::min(1.0, double(std::max(ticks, 0)) / goal.ticks));
    if (done <= 0 || elapsed < 0.5) return -1;
    return elapsed * (1 - done) / done;
}

void progress_begin(progress_line& line, std::FILE* stream, progress_goal goal) {
    line = progress_line{};
    line.stream = stream;
    line.goal = goal;
    line.started_ns = now_ns();
    line.terminal = os_is_terminal(stream);
}

void progress_update(progress_line& line, int16_t scene, uint32_t frame, int32_t ticks, int32_t timer_rate) {
    line.scene = scene;
    line.frame = frame;
    line.ticks = ticks;
    line.timer_rate = timer_rate;
    line.updated = true;
    if (!line.terminal) return;
    const int64_t now = now_ns();
    // last_shown_ns starts at -1, so the first update is drawn at once.
    if (line.last_shown_ns >= 0 && now - line.last_shown_ns < rewrite_interval_ns) return;
    line.last_shown_ns = now;
    rewrite(line, '\r');
}

void progress_end(progress_line& line) {
    // Without an update there is no line to end, so no newline is printed; clearing updated below
    // makes a second call silent.
    if (!line.terminal || !line.updated) return;
    rewrite(line, '\n');
    line.updated = false;
    line.shown_length = 0;
}

#include "schedule.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

class tick_map {
public:
    bool taken(int32_t tick) const { return tick < 1 || (tick < static_cast<int32_t>(used_.size()) && used_[tick]); }
    void take(int32_t tick) {
        if (tick >= static_cast<int32_t>(used_.size())) used_.resize(static_cast<size_t>(tick) * 2 + 1024, false);
        used_[tick] = true;
    }
    void give_back(int32_t tick) { used_[tick] = false; }
    // The latest free tick in [low, high], or -1.
    int32_t latest_free(int32_t low, int32_t high) const {
        for (int32_t t = high; t >= low; --t)
            if (!taken(t)) return t;
        return -1;
    }
    int32_t first_free(int32_t low) const {
        int32_t t = low;
        while (taken(t)) ++t;
        return t;
    }

private:
    std::vector<bool> used_;
};

struct placement {
    std::vector<int32_t> ticks;  // one per write of the group
};

}  // namespace

schedule_result schedule_groups(const arrangement& a) {
    // Groups in order of their anchors; at equal anchors the global writes
    // (set-up, the final release) first, then what sounds (the rhythm, then
    // the channels in order), then releases, which can go a little early
    // unheard. Within a lane the order is kept.
    std::vector<size_t> order(a.groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto rank = [](int lane) { return lane == global_lane ? -2 : lane == rhythm_lane ? -1 : lane; };
    std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) {
        const write_group& gx = a.groups[x];
        const write_group& gy = a.groups[y];
        if (gx.anchor != gy.anchor) return gx.anchor < gy.anchor;
        if (gx.sounds != gy.sounds) return gx.sounds;
        return rank(gx.lane) < rank(gy.lane);
    });

    tick_map used;
    std::array<int32_t, lane_count> lane_last{};
    int32_t floor = 0;  // nothing goes before the set-up writes
    std::vector<placement> placed(a.groups.size());
    schedule_result result;

    size_t i = 0;
    while (i < order.size()) {
        // All groups wanting the same tick: their sounding writes first, as
        // close to the tick as they can be, then everything that leads up to them.
        size_t j = i;
        while (j < order.size() && a.groups[order[j]].anchor == a.groups[order[i]].anchor) ++j;
        const int32_t anchor = a.groups[order[i]].anchor;
        std::vector<size_t> backwards_failed;
        for (size_t k = i; k < j; ++k) {
            const write_group& g = a.groups[order[k]];
            placement& p = placed[order[k]];
            p.ticks.assign(g.writes.size(), -1);
            if (g.lane == global_lane) continue;
            const int32_t low = std::max(lane_last[g.lane], floor) + 1;
            const int32_t t = used.latest_free(low + static_cast<int32_t>(g.writes.size()) - 1, anchor);
            if (t < 0) {
                backwards_failed.push_back(order[k]);
                continue;
            }
            used.take(t);
            p.ticks.back() = t;
        }
        for (size_t k = i; k < j; ++k) {
            const size_t gi = order[k];
            const write_group& g = a.groups[gi];
            placement& p = placed[gi];
            const int32_t low = std::max(lane_last[g.lane], floor) + 1;
            bool ok = g.lane != global_lane && p.ticks.back() >= 0;
            for (size_t w = g.writes.size() - 1; ok && w-- > 0;) {
                const int32_t t = used.latest_free(low, p.ticks[w + 1] - 1);
                if (t < 0) ok = false;
                else {
                    used.take(t);
                    p.ticks[w] = t;
                }
            }
            if (!ok) {
                // No room before the anchor (the set-up at the very start,
                // the final release, a crowded tick): in order from the
                // first free tick on.
                for (int32_t& t : p.ticks)
                    if (t >= 0) used.give_back(t);
                int32_t t = low;
                if (g.lane == global_lane) {
                    // After everything placed so far, and not before its tick.
                    t = std::max(anchor, floor + 1);
                    for (int32_t last : lane_last) t = std::max(t, last + 1);
                }
                for (int32_t& slot : p.ticks) {
                    t = used.first_free(t);
                    used.take(t);
                    slot = t++;
                }
            }
            lane_last[g.lane] = std::max(lane_last[g.lane], p.ticks.back());
            if (g.lane == global_lane) {
                // Global writes order everything: nothing of any lane goes before them.
                for (int32_t& last : lane_last) last = std::max(last, p.ticks.back());
                floor = std::max(floor, p.ticks.back());
            }
            if (g.sounds) {
                const int offset = p.ticks.back() - g.anchor;
                ++result.stats.sounding_groups;
                if (offset == 0) ++result.stats.on_time;
                result.stats.max_early = std::max(result.stats.max_early, -offset);
                result.stats.max_late = std::max(result.stats.max_late, offset);
            }
        }
        i = j;
    }

    for (size_t gi = 0; gi < a.groups.size(); ++gi) {
        const write_group& g = a.groups[gi];
        for (size_t w = 0; w < g.writes.size(); ++w)
            result.writes.push_back({placed[gi].ticks[w], g.writes[w].reg, g.writes[w].value, g.section});
    }
    std::sort(result.writes.begin(), result.writes.end(),
              [](const timed_write& x, const timed_write& y) { return x.tick < y.tick; });

    // A wait longer than one record can carry is split by writes of 0 to
    // register 0, which the chip does not use. The first record's wait
    // counts from tick 0.
    std::vector<timed_write> with_fillers;
    int32_t previous = 0;
    for (const timed_write& w : result.writes) {
        while (w.tick - previous > longest_wait) {
            previous += longest_wait;
            with_fillers.push_back({previous, 0x00, 0x00, w.section});
            ++result.stats.fillers;
        }
        with_fillers.push_back(w);
        previous = w.tick;
    }
    result.writes = std::move(with_fillers);
    return result;
}

std::vector<timed_write> retime_writes(const std::vector<timed_write>& writes, const std::vector<section_span>& from,
                                       const std::vector<section_span>& to, int32_t from_release, int32_t to_release) {
    std::vector<timed_write> out;
    out.reserve(writes.size());
    int32_t previous = 0;
    for (const timed_write& w : writes) {
        int32_t t = w.tick;
        // The section the tick falls in, or the tail after the last one.
        size_t s = 0;
        while (s + 1 < from.size() && t >= from[s + 1].start) ++s;
        if (t >= from_release) {
            t = to_release + (t - from_release);
        } else if (t >= from[s].start) {
            const double scale = static_cast<double>(to[s].end - to[s].start) / (from[s].end - from[s].start);
            t = to[s].start + static_cast<int32_t>(std::lround((t - from[s].start) * scale));
        }
        t = std::max(t, previous + 1);
        timed_write moved = w;
        moved.tick = t;
        out.push_back(moved);
        previous = t;
    }
    return out;
}

#include "music/opl_emulator.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

namespace {

// The cores take their sample counts as int; larger requests go in pieces.
constexpr size_t render_chunk = 4096;

// Ken's core keeps its chip in globals of the library, so only one instance
// may exist at a time; a second would silently share and reset the first.
bool ken_core_in_use = false;

// Writes reach the chip's first register bank only: the wrapper never
// selects the second chip and the register index is eight bits wide.
// The cores start with every register zero, as after power-on.
class adplug_core final : public opl_emulator {
public:
    // `channels` is what the core writes per sample frame: the OPL3 core
    // always produces interleaved stereo.
    adplug_core(std::unique_ptr<Copl> chip, uint32_t rate, int channels, bool owns_ken_core)
        : chip_(std::move(chip)), rate_(rate), channels_(channels), owns_ken_core_(owns_ken_core) {
        chip_->init();
        if (channels_ > 1) stereo_.resize(render_chunk * static_cast<size_t>(channels_));
    }
    ~adplug_core() override {
        chip_.reset();
        if (owns_ken_core_) ken_core_in_use = false;
    }
    adplug_core(const adplug_core&) = delete;
    adplug_core& operator=(const adplug_core&) = delete;

    void write(uint8_t reg, uint8_t value) override {
        if (reg == 0x01) {
            const bool enable = (value & 0x20) != 0;
            // The zeros go in while the core still takes waveform writes,
            // the held values once it takes them again.
            if (!enable && waveform_enabled_) write_waveforms(false);
            chip_->write(reg, value);
            if (enable && !waveform_enabled_) write_waveforms(true);
            waveform_enabled_ = enable;
            return;
        }
        if (reg >= waveform_first && reg <= waveform_last) {
            waveform_[reg - waveform_first] = value;
            chip_->write(reg, waveform_enabled_ ? value : 0);
            return;
        }
        chip_->write(reg, value);
    }

    void render(int16_t* out, size_t samples) override {
        while (samples) {
            const size_t n = std::min(samples, render_chunk);
            if (channels_ == 1) {
                chip_->update(out, static_cast<int>(n));
            } else {
                chip_->update(stereo_.data(), static_cast<int>(n));
                // In the OPL2 mode of the OPL3 core both outputs carry the
                // same signal, the right one a sample later; the left one is
                // the chip's mono output unfiltered.
                for (size_t i = 0; i < n; ++i) out[i] = stereo_[i * static_cast<size_t>(channels_)];
            }
            out += n;
            samples -= n;
        }
    }

    uint32_t sample_rate() const override { return rate_; }

private:
    static constexpr uint8_t waveform_first = 0xE0, waveform_last = 0xF5;

    void write_waveforms(bool held) {
        for (int r = waveform_first; r <= waveform_last; ++r) {
            chip_->write(r, held ? waveform_[r - waveform_first] : 0);
        }
    }

    std::unique_ptr<Copl> chip_;
    uint32_t rate_;
    int channels_;
    bool owns_ken_core_;
    std::vector<int16_t> stereo_;
    // A YM3812 plays every operator as a sine while bit 5 of register 1 is
    // clear, whatever its waveform register holds. The nuked and woody
    // cores, written for the OPL3 as well, have no such switch, so the
    // wrapper keeps the waveforms and hands the core sines until the switch
    // is on; every core then behaves the same.
    bool waveform_enabled_ = false;
    uint8_t waveform_[waveform_last - waveform_first + 1] = {};
};

}  // namespace

std::unique_ptr<opl_emulator> make_opl_emulator(const std::string& core, uint32_t sample_rate) {
    if (sample_rate == 0 || sample_rate > INT_MAX) return nullptr;
    const int rate = static_cast<int>(sample_rate);
    if (core == "nuked") return std::make_unique<adplug_core>(std::make_unique<CNemuopl>(rate), sample_rate, 2, false);
    if (core == "woody")
        return std::make_unique<adplug_core>(std::make_unique<CWemuopl>(rate, true, false), sample_rate, 1, false);
    if (core == "satoh")
        return std::make_unique<adplug_core>(std::make_unique<CEmuopl>(rate, true, false), sample_rate, 1, false);
    if (core == "ken") {
        if (ken_core_in_use) return nullptr;
        ken_core_in_use = true;
        return std::make_unique<adplug_core>(std::make_unique<CKemuopl>(rate, true, false), sample_rate, 1, true);
    }
    return nullptr;
}

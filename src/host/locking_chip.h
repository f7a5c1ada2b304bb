#pragma once
// The emulated chip shared by two threads: the show writes registers from
// the main thread (silencing before the clock starts and after it stops)
// while the audio thread renders samples and runs the ticks, whose own
// register writes come from the audio thread between two renders. One mutex
// around each write and each render keeps the emulator's state whole.

#include <mutex>

#include "platform/backend.h"

class locking_chip : public opl_emulator {
public:
    explicit locking_chip(opl_emulator& inner) : inner_(inner) {}
    void write(uint8_t reg, uint8_t value) override {
        std::lock_guard<std::mutex> lock(mutex_);
        inner_.write(reg, value);
    }
    void render(int16_t* out, size_t samples) override {
        std::lock_guard<std::mutex> lock(mutex_);
        inner_.render(out, samples);
    }
    uint32_t sample_rate() const override { return inner_.sample_rate(); }

private:
    opl_emulator& inner_;
    std::mutex mutex_;
};

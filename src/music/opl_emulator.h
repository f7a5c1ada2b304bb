#pragma once
// Emulated YM3812 cores from libadplug behind the platform's opl_emulator.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend.h"

// The cores offered by --opl, the default first.
std::vector<std::string> opl_core_names();
const char* default_opl_core();
// The chip's own sample rate, which the show renders at.
constexpr uint32_t opl_native_rate = 49716;
// nullptr when `core` is not one of opl_core_names(), for a sample rate of 0,
// and for "ken" while another "ken" instance lives (that core is one global
// chip inside the library).
std::unique_ptr<opl_emulator> make_opl_emulator(const std::string& core, uint32_t sample_rate);

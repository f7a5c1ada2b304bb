#pragma once
// The program's emulator cores live in a loadable module (goodenough-opl.so)
// with libadplug behind it: only a run that plays or records sound loads
// it, so --version, the subcommands and a silent headless run map neither.
// The tests, the benchmarks and the browser build link the cores directly.

#include "common/module_loader.h"
#include "music/opl_emulator.h"

struct opl_module_api {
    std::unique_ptr<opl_emulator> (*make)(const std::string& core, uint32_t sample_rate);
};

#define GOODENOUGH_OPL_ENTRY "goodenough_opl_module"
#define GOODENOUGH_OPL_STAMP GOODENOUGH_MODULE_STAMP("opl", 1)
extern "C" const opl_module_api* goodenough_opl_module();

// make_opl_emulator for the program itself: the cores are loaded from
// goodenough-opl.so on first use (see opl_module.h). Built into the
// program only; the browser build compiles this file to nothing.
#ifndef __EMSCRIPTEN__
#include <cstdio>

#include "common/module_loader.h"
#include "music/opl_module.h"

std::unique_ptr<opl_emulator> make_opl_emulator(const std::string& core, uint32_t sample_rate) {
    static const opl_module_api* const api = [] {
        std::string why;
        using entry_fn = const opl_module_api* (*)();
        auto entry = reinterpret_cast<entry_fn>(
            load_module_entry("goodenough-opl", GOODENOUGH_OPL_ENTRY, GOODENOUGH_OPL_STAMP, why));
        const opl_module_api* found = entry ? entry() : nullptr;
        if (entry && !found) why = "goodenough-opl's entry gave no table of cores";
        if (!found) std::fprintf(stderr, "goodenough: no OPL2 emulator cores: %s\n", why.c_str());
        return found;
    }();
    return api ? api->make(core, sample_rate) : nullptr;
}
#endif

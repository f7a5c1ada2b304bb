// The window with its SDL2 and the OPL2 cores are part of the executable
// here: a Windows DLL cannot take the program's own functions (the key
// queue, the clocks, the scan-out) from it as the Linux modules do, and
// SDL2.dll beside the executable is loaded when the program starts anyway.
#include "host/desktop_module.h"
#include "music/opl_module.h"

std::unique_ptr<host> make_loaded_desktop_host(const desktop_options& options, const vga_state& screen,
                                               std::string& error) {
    return make_desktop_host(options, screen, error);
}

// No module to fail: an unknown core is the only way make_opl_emulator
// gives none.
const std::string& opl_module_failure() {
    static const std::string none;
    return none;
}

// The window and its SDL2 are part of the executable here: a Windows DLL
// cannot take the program's own functions (the key queue, the clocks, the
// scan-out) from it as the Linux module does, and SDL2.dll beside the
// executable is only loaded when the program starts anyway.
#include "host/desktop_module.h"

std::unique_ptr<host> make_loaded_desktop_host(const desktop_options& options, const vga_state& screen,
                                               std::string& error) {
    return make_desktop_host(options, screen, error);
}

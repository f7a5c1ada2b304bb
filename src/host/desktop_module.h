#pragma once
// The desktop back end lives in a loadable module (goodenough-desktop.so)
// with SDL2 and the window system's libraries behind it: a headless run, a
// subcommand and --version map none of them. The module takes the show's
// own functions (the key queue, the quit flag, the scan-out, the clocks)
// from the binary, which exports them for it (desktop_module.exports).

#include <memory>
#include <string>

#include "common/module_loader.h"
#include "host/desktop.h"

struct desktop_module_api {
    std::unique_ptr<host> (*make_host)(const desktop_options& options, const vga_state& screen, std::string& error);
};

#define GOODENOUGH_DESKTOP_ENTRY "goodenough_desktop_module"
#define GOODENOUGH_DESKTOP_STAMP GOODENOUGH_MODULE_STAMP("desktop", 1)
extern "C" const desktop_module_api* goodenough_desktop_module();

// make_desktop_host through the module, loaded on first use; null with
// `error` set when the module cannot be loaded or no window can be opened.
std::unique_ptr<host> make_loaded_desktop_host(const desktop_options& options, const vga_state& screen,
                                               std::string& error);

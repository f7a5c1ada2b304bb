/*
 * Loads the desktop module on the first call, keeps its function table for later calls and has
 * that table's function build each host.
 */
#include "host/desktop_module.h"

#include "common/module_loader.h"

std::unique_ptr<host> make_loaded_desktop_host(const desktop_options& options, const vga_state& screen,
                                               std::string& error) {
    static const desktop_module_api* api = nullptr;
    if (!api) {
        std::string why;
        using entry_fn = const desktop_module_api* (*)();
        auto entry = reinterpret_cast<entry_fn>(
            load_module_entry("goodenough-desktop", GOODENOUGH_DESKTOP_ENTRY, GOODENOUGH_DESKTOP_STAMP, why));
        if (entry) api = entry();
        // A failed load leaves `api` null, so the next call tries again.
        if (!api) {
            error = "no desktop player: " + (entry ? std::string("goodenough-desktop's entry gave no table") : why);
            return nullptr;
        }
    }
    return api->make_host(options, screen, error);
}

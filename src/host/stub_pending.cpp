// Placeholder until the SDL2 desktop back end lands.
#include "host/desktop.h"
std::unique_ptr<desktop_host> make_desktop_host(const desktop_options&, std::string& error) {
    error = "the desktop back end is not built yet; use --headless";
    return nullptr;
}

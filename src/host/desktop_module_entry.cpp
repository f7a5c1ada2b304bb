// The entry point of goodenough-desktop.so.
#include "host/desktop_module.h"

extern "C" __attribute__((visibility("default"))) const desktop_module_api* goodenough_desktop_module() {
    static const desktop_module_api api{make_desktop_host};
    return &api;
}

// The entry point of goodenough-opl.so.
#include "music/opl_module.h"

extern "C" __attribute__((visibility("default"))) const opl_module_api* goodenough_opl_module() {
    static const opl_module_api api{make_opl_emulator};
    return &api;
}

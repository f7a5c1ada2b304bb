// The entry point of goodenough-opl.so.
#include "music/opl_module.h"

// Found in the file's bytes before the module is loaded (see
// common/module_loader.h).
extern "C" __attribute__((visibility("default"), used)) const char goodenough_module_stamp[] = GOODENOUGH_OPL_STAMP;

extern "C" __attribute__((visibility("default"))) const opl_module_api* goodenough_opl_module() {
    static const opl_module_api api{make_opl_emulator};
    return &api;
}

// A goodenough-opl module of this version whose entry gives no table.
#include "music/opl_module.h"

extern "C" __attribute__((visibility("default"), used)) const char goodenough_module_stamp[] = GOODENOUGH_OPL_STAMP;

extern "C" __attribute__((visibility("default"))) const opl_module_api* goodenough_opl_module() { return nullptr; }

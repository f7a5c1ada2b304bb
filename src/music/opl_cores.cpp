// The cores' names, without the cores: the command line lists them in every
// run, and the cores themselves come with libadplug.
#include "music/opl_emulator.h"

std::vector<std::string> opl_core_names() { return {"nuked", "woody", "satoh", "ken"}; }

const char* default_opl_core() { return "nuked"; }

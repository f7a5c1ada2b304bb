// Placeholders until the picture and model loaders land.
#include "assets/inspect.h"
#include <cstdio>
int pcx2png_main(const std::string&, int, int, const std::string&) { std::fprintf(stderr, "pcx2png: not built yet\n"); return 1; }
int obj_info_main(const std::string&) { std::fprintf(stderr, "obj-info: not built yet\n"); return 1; }

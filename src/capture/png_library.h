#pragma once
// libpng is loaded when the first picture is written (png_library.cpp
// defines the libpng functions the program calls and forwards them), so a
// run that writes no PNG never maps it.

#include <string>

// True when libpng is (or could now be) loaded; false with `error` set.
bool png_library_available(std::string& error);

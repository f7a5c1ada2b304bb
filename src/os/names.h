#pragma once
// Names as messages show them.

#include <string>

// A name with its control characters escaped (\n, \t, \r, \e, \\, \xNN
// for the other C0 and C1 controls and for bytes that are not well-formed
// UTF-8), so a name read from a file or given on the command line cannot
// move the cursor or retitle the terminal. Printable ASCII and UTF-8 text
// stay as they are.
std::string printable_name(const char* name);

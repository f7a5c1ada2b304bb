#pragma once
// Whole-text matching against a POSIX extended regular expression. The tests
// use the C library's matcher: GCC 12's <regex> sets off uninitialised-use
// warnings of its own under the sanitizers.

#include <regex.h>

#include <string>

// True when `pattern` matches all of `text` (the pattern is anchored here);
// a pattern that does not compile never matches.
inline bool full_match(const std::string& text, const std::string& pattern) {
    regex_t re;
    if (regcomp(&re, ("^(" + pattern + ")$").c_str(), REG_EXTENDED | REG_NOSUB) != 0) return false;
    const bool matched = regexec(&re, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&re);
    return matched;
}

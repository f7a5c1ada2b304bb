/*
 * Turns a raw byte string into text that is fit to print in a message. One pass walks the name up
 * to its NUL: printable ASCII is copied, bytes from 0x80 up are copied only as whole sequences the
 * UTF-8 checker accepts, and the rest is escaped. The name must not be null.
 */
#include "os/names.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 sequence at `p` that is not a C1
// control (U+0080..U+009F), or 0.
size_t printable_sequence(const unsigned char* p) {
    const unsigned char c = p[0];
    size_t n = 0;
    // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so neither
    // range counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    else return 0;
    for (size_t i = 1; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80) return 0;  // a NUL ends the check too
    if (c == 0xC2 && p[1] < 0xA0) return 0;   // C1 controls
    if (c == 0xE0 && p[1] < 0xA0) return 0;   // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogates
    if (c == 0xF0 && p[1] < 0x90) return 0;   // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // past U+10FFFF
    return n;
}

}  // namespace

std::string printable_name(const char* name) {
    std::string out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    while (*p) {
        const unsigned char c = *p;
        // The backslash is left out here and doubled below, so a literal \n in a name reads
        // differently from an escaped newline.
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
            ++p;
            continue;
        }
        if (c >= 0x80) {
            if (const size_t n = printable_sequence(p)) {
                out.append(reinterpret_cast<const char*>(p), n);
                p += n;
                continue;
            }
        }
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case 0x1B: out += "\\e"; break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", c);
                out += hex;
            }
        }
        // Just one byte is consumed after an escape, so the byte after a bad lead is judged
        // afresh: E2 28 comes out as \xe2( and keeps its parenthesis.
        ++p;
    }
    return out;
}

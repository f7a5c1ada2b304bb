#include "web/page_query.h"

#include <algorithm>
#include <cstdint>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A decoded name or value as the page's line shows it: the page is given
// the line as a C string, so a NUL would cut it there; control bytes are
// spelled out (\xNN) and the rest is kept.
std::string shown(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char ch : s) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// Form encoding: '+' is a space, %XX a byte; a broken escape stays as it is.
std::string url_decode(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && hex_digit(s[i + 1]) >= 0 && hex_digit(s[i + 2]) >= 0) {
            out += static_cast<char>(hex_digit(s[i + 1]) * 16 + hex_digit(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Decimal digits only (no sign, no spaces), at most `max`.
bool parse_count(const std::string& text, uint64_t max, uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (v > (max - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

}  // namespace

bool parse_page_query(const std::string& query, const std::vector<std::string>& cores, page_options& options,
                      std::string& error) {
    options = page_options{};
    std::string rest = query;
    if (!rest.empty() && rest[0] == '?') rest.erase(0, 1);
    std::vector<std::string> seen;
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t end = rest.find('&', pos);
        if (end == std::string::npos) end = rest.size();
        const std::string item = rest.substr(pos, end - pos);
        pos = end + 1;
        if (item.empty()) continue;
        const size_t eq = item.find('=');
        const std::string name = url_decode(item.substr(0, eq));
        const bool has_value = eq != std::string::npos;
        const std::string value = has_value ? url_decode(item.substr(eq + 1)) : std::string();
        if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
            error = "the parameter \"" + shown(name) + "\" is given twice";
            return false;
        }
        seen.push_back(name);

        uint64_t number = 0;
        if (name == "headless") {
            if (!value.empty()) {
                error = "\"headless\" takes no value";
                return false;
            }
            options.headless = true;
        } else if (name == "seed") {
            if (!parse_count(value, UINT32_MAX, number)) {
                error = "seed must be a whole number from 0 to 4294967295, not \"" + shown(value) + "\"";
                return false;
            }
            options.seed_given = true;
            options.seed = static_cast<uint32_t>(number);
        } else if (name == "frames") {
            if (!parse_count(value, UINT32_MAX, number) || number == 0) {
                error = "frames must be a whole number from 1 to 4294967295, not \"" + shown(value) + "\"";
                return false;
            }
            options.frames = static_cast<uint32_t>(number);
        } else if (name == "first") {
            // As on the command line only the first character counts, and
            // one that names no start changes nothing; an empty one is a
            // mistake in the address.
            if (value.empty()) {
                error = "first needs a value: a scene \"0\" to \"8\" or \"p\"";
                return false;
            }
            options.first = value;
        } else if (name == "opl") {
            if (std::find(cores.begin(), cores.end(), value) == cores.end()) {
                std::string list;
                for (const auto& c : cores) list += (list.empty() ? "" : ", ") + c;
                error = "opl must be one of " + list + ", not \"" + shown(value) + "\"";
                return false;
            }
            options.opl_core = value;
        } else if (name == "music") {
            if (value != "imf" && value != "dro") {
                error = "music must be imf or dro, not \"" + shown(value) + "\"";
                return false;
            }
            options.dro_music = value == "dro";
        } else {
            error = "unknown parameter \"" + shown(name) + "\" (known: seed, first, opl, music, frames, headless)";
            return false;
        }
    }
    return true;
}

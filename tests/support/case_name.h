#pragma once
// Names for the cases of a table keyed by an input text, so that the test's
// name says which input it is instead of its place in the table.

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

// A case described in words, as a test name: each run of other characters
// becomes one underscore ("16-bit maximum" is "16_bit_maximum").
inline std::string words_name(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        if (std::isalnum(static_cast<unsigned char>(ch))) out += ch;
        else if (!out.empty() && out.back() != '_') out += '_';
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// `text` spelled out as a test name (letters, digits and underscores only):
// "2.5E-1" is "2_point_5E_minus_1", "?seed=" is "q_seed_is", "" is "empty".
// Distinct texts of the signs below give distinct names.
inline std::string spelled_name(std::string_view text) {
    if (text.empty()) return "empty";
    std::string out;
    auto word = [&out](const char* w) {
        if (!out.empty() && out.back() != '_') out += '_';
        out += w;
        out += '_';
    };
    for (const char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (std::isalnum(u)) {
            out += ch;
            continue;
        }
        switch (ch) {
            case '-': word("minus"); break;
            case '+': word("plus"); break;
            case '.': word("point"); break;
            case '/': word("slash"); break;
            case '=': word("is"); break;
            case '&': word("and"); break;
            case '?': word("q"); break;
            case '%': word("pct"); break;
            case ' ': word("space"); break;
            case '"': word("quote"); break;
            default: {
                char hex[8];
                std::snprintf(hex, sizeof hex, "x%02X", u);
                word(hex);
            }
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

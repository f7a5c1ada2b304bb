// The readers' shared cursor primitives and number scanning. Lines are
// NUL-terminated; nothing here reads past the NUL.

#include <cmath>
#include <cstring>

#include "assets/tobj_internal.h"
#include "common/memory.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The scale of a decimal exponent k is 5^k times 2^k, each power made by k
// multiplications in a row, rounded at every step, as the loaders always
// did. The products reach infinity long before k runs out (5^442 and 2^1024
// overflow) and stay there, so the rounded products up to that point, kept
// in a table, give every k the same value at the same cost.
struct five_powers {
    double value[500];
    int32_t finite = 0;  // value[finite] is the first infinite product
    five_powers() {
        double p = 1.0;
        for (int32_t k = 0; k < 500; ++k) {
            value[k] = p;
            if (std::isinf(p)) {
                finite = k;
                return;
            }
            p *= 5.0;
        }
        finite = 499;
    }
};

double power_of_five(int32_t k) {
    static const five_powers table;
    return table.value[k < table.finite ? k : table.finite];
}

// Doubling is exact until it overflows.
double power_of_two(int32_t k) { return k < 1024 ? std::ldexp(1.0, k) : HUGE_VAL; }

}  // namespace

bool keyword_at(const char* cursor, const char* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(cursor, word, n) == 0 && is_blank(cursor[n]);
}

const char* skip_blanks(const char* cursor) {
    while (is_blank(*cursor)) ++cursor;
    return cursor;
}

const char* skip_blanks_cr(const char* cursor) {
    while (is_blank(*cursor) || *cursor == '\r') ++cursor;
    return cursor;
}

size_t token_length(const char* text) {
    size_t n = 0;
    while (text[n] != '\0' && text[n] != ' ' && text[n] != '\t' && text[n] != '\r') ++n;
    return n;
}

int16_t read_int(const char* text) {
    int16_t sign = 1;
    if (*text == '+') {
        ++text;
    } else if (*text == '-') {
        sign = -1;
        ++text;
    }
    int16_t value = 0;
    // Wraps like the 16-bit original; the int32 detour keeps it defined.
    for (; is_digit(*text); ++text) value = static_cast<int16_t>(int32_t{value} * 10 + (*text - '0'));
    return static_cast<int16_t>(int32_t{sign} * value);
}

int16_t read_int_token(const char** cursor) {
    *cursor = skip_blanks(*cursor);
    const int16_t value = read_int(*cursor);
    *cursor += token_length(*cursor);
    return value;
}

int16_t scan_decimal(const char* start, const char* end, double* out) {
    const char* c = start;
    if (c >= end) return 0;

    double sign = 1.0;
    if (*c == '+' || *c == '-') {
        if (*c == '-') sign = -1.0;
        ++c;
    } else if (!is_digit(*c)) {
        return 0;
    }

    double mantissa = 0.0;
    int digits = 0;
    while (c < end && is_digit(*c)) {
        mantissa = mantissa * 10.0 + (*c - '0');
        ++c;
        ++digits;
    }
    if (digits == 0) return 0;

    int16_t exponent = 0;
    if (c < end && *c == '.') {
        ++c;
        // f is 0.1 multiplied in k times; carrying it from digit to digit
        // performs exactly the same multiplications as starting from 1.0.
        double f = 1.0;
        while (c < end && is_digit(*c)) {
            f *= 0.1;
            mantissa += (*c - '0') * f;
            ++c;
        }
    }
    if (c < end && (*c == 'e' || *c == 'E')) {
        ++c;
        int16_t exponent_sign = 1;
        if (c < end && (*c == '+' || *c == '-')) {
            if (*c == '-') exponent_sign = -1;
            ++c;
        } else if (!(c < end && is_digit(*c))) {
            return 0;
        }
        int exponent_digits = 0;
        while (c < end && is_digit(*c)) {
            exponent = static_cast<int16_t>(int32_t{exponent} * 10 + (*c - '0'));
            ++c;
            ++exponent_digits;
        }
        if (exponent_digits == 0) return 0;
        exponent = static_cast<int16_t>(int32_t{exponent_sign} * exponent);
    }

    const int32_t magnitude = exponent < 0 ? -int32_t{exponent} : int32_t{exponent};
    const double pow5 = power_of_five(magnitude);
    const double pow2 = power_of_two(magnitude);
    double value;
    if (exponent >= 0) value = sign * (mantissa * pow5 * pow2);
    else value = sign * (mantissa / pow5 / pow2);
    *out = value;
    return 1;
}

float read_float(const char** cursor) {
    const char* start = skip_blanks(*cursor);
    const char* end = start + token_length(start);
    double value = 0.0;
    scan_decimal(start, end, &value);
    *cursor = end;
    return static_cast<float>(value);
}

char* copy_string(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text);
    char* copy = static_cast<char*>(ge_malloc(n + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, n + 1);
    return copy;
}

char* copy_string_n(const char* text, size_t n) {
    if (!text || n == 0) return nullptr;
    size_t len = 0;
    while (len < n && text[len] != '\0') ++len;
    char* copy = static_cast<char*>(ge_malloc(len + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

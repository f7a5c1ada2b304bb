// The page's memcmp (src/web/memory_compare.cpp) against a byte loop, in
// node: equal runs and one differing byte at each place that matters to a
// vector form (its first and last lane, a block's edges, the tail), with
// either byte the greater, with the top bit set (bytes compare unsigned) and
// from starts that are not aligned.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int sign(int v) { return (v > 0) - (v < 0); }

int byte_loop(const uint8_t* a, const uint8_t* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

struct difference {
    const char* name;
    uint8_t left, right;
};

}  // namespace

int main() {
    const size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 1000, 64000};
    const size_t offsets[] = {0, 1, 7};
    const difference kinds[] = {{"left_greater", 0x41, 0x40},
                                {"right_greater", 0x40, 0x41},
                                {"unsigned_top_bit", 0x80, 0x7F},
                                {"zero_against_top", 0x00, 0xFF}};
    int failures = 0, cases = 0;
    auto check = [&](const std::string& name, const uint8_t* a, const uint8_t* b, size_t n) {
        ++cases;
        // Through a pointer the compiler cannot see into, so the call is made.
        int (*volatile compare)(const void*, const void*, size_t) = std::memcmp;
        const int got = sign(compare(a, b, n)), want = byte_loop(a, b, n);
        if (got != want) {
            std::printf("FAILED %s: %d, expected %d\n", name.c_str(), got, want);
            ++failures;
        }
    };
    for (size_t n : lengths) {
        for (size_t offset : offsets) {
            std::vector<uint8_t> left(n + offset + 1), right(n + offset + 1);
            for (size_t i = 0; i < left.size(); ++i) left[i] = right[i] = static_cast<uint8_t>(i * 37 + 11);
            // Past the end the runs differ: nothing there may count.
            left[n + offset] = 1;
            right[n + offset] = 2;
            const std::string base = "length_" + std::to_string(n) + "_offset_" + std::to_string(offset);
            check(base + "_equal", left.data() + offset, right.data() + offset, n);
            const size_t places[] = {0, 1, 15, 16, 47, 48, 63, 64, n / 2, n - 17, n - 16, n - 2, n - 1};
            for (size_t at : places) {
                if (at >= n) continue;
                for (const difference& kind : kinds) {
                    std::vector<uint8_t> a = left, b = right;
                    a[offset + at] = kind.left;
                    b[offset + at] = kind.right;
                    // A later difference the other way round must not decide.
                    if (at + 1 < n) {
                        a[offset + n - 1] = 0x00;
                        b[offset + n - 1] = 0xFF;
                    }
                    check(base + "_at_" + std::to_string(at) + "_" + kind.name, a.data() + offset, b.data() + offset,
                          n);
                }
            }
        }
    }
    std::printf("%d of %d cases failed\n", failures, cases);
    return failures == 0 ? 0 : 1;
}

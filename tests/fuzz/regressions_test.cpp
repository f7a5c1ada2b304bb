// Replays the fuzz seed corpus and every input a fuzzer crashed on through
// the same entries the fuzzers call, in the normal and the sanitizer builds.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Each entry needs its own name here, since one program cannot hold five functions called
// LLVMFuzzerTestOneInput.
extern "C" int fuzz_entry_pcx(const uint8_t*, size_t);
extern "C" int fuzz_entry_obj(const uint8_t*, size_t);
extern "C" int fuzz_entry_mtl(const uint8_t*, size_t);
extern "C" int fuzz_entry_ppm(const uint8_t*, size_t);
extern "C" int fuzz_entry_music(const uint8_t*, size_t);

namespace fs = std::filesystem;

namespace {

struct target {
    const char* name;
    int (*entry)(const uint8_t*, size_t);
};
void PrintTo(const target& c, std::ostream* os) { *os << c.name; }

class fuzz_inputs : public testing::TestWithParam<target> {};

TEST_P(fuzz_inputs, every_kept_input_is_handled) {
    const target& t = GetParam();
    size_t replayed = 0;
    for (const char* kind : {"corpus", "crashes"}) {
        const fs::path dir = fs::path(FUZZ_INPUTS) / kind / t.name;
        // Either directory may be absent, for instance when a target has no kept crashes; the
        // count below still demands at least one input overall.
        if (!fs::exists(dir)) continue;
        for (const auto& file : fs::directory_iterator(dir)) {
            std::ifstream in(file.path(), std::ios::binary);
            // The extra parentheses around the first iterator keep this from being parsed as a
            // function declaration.
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            SCOPED_TRACE(file.path().string());
            // The result is ignored because the targets report a broken check by aborting, which
            // ends the whole test program.
            t.entry(bytes.data(), bytes.size());
            ++replayed;
        }
    }
    // Without this, a wrong input path would skip both directories and pass with nothing replayed.
    EXPECT_GT(replayed, 0u) << "no inputs kept for " << t.name;
}

INSTANTIATE_TEST_SUITE_P(targets, fuzz_inputs,
                         testing::Values(target{"pcx", fuzz_entry_pcx}, target{"obj", fuzz_entry_obj},
                                         target{"mtl", fuzz_entry_mtl}, target{"ppm", fuzz_entry_ppm},
                                         target{"music", fuzz_entry_music}),
                         [](const testing::TestParamInfo<target>& info) { return std::string(info.param.name); });

}  // namespace

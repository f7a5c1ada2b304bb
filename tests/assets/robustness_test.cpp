// Every loader against random, truncated and oversized input (fixed seeds):
// it must neither read nor write outside its buffers. Run under
// AddressSanitizer this is what catches a stray index; in a plain build it
// still checks the results stay within their declared counts.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstring>
#include <random>

#include "asset_fixture.h"
#include "assets/model.h"
#include "assets/pcx.h"
#include "assets/tobj.h"
#include "common/memory.h"

using namespace asset_fixture;

namespace {

// Runs `body` in a child process and returns how it ended: the exit code, or
// -signal when it crashed. The designed fatal ends (status 3, 255) are
// allowed outcomes for inputs the show refuses; a sanitizer report is not.
template <typename F>
int run_isolated(F body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stderr);
        std::freopen("/dev/null", "w", stdout);
        body();
        std::fflush(nullptr);
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return -WTERMSIG(status);
    return WEXITSTATUS(status);
}

bytes random_bytes(std::mt19937& rng, size_t n) {
    bytes b(n);
    for (uint8_t& v : b) v = static_cast<uint8_t>(rng());
    return b;
}

// A heap block of exactly `n` bytes, so a sanitizer sees any step past it.
struct exact_block {
    explicit exact_block(size_t n) : bytes(new uint8_t[n ? n : 1]) {}
    ~exact_block() { delete[] bytes; }
    uint8_t* bytes;
};

// ---- pictures ----

TEST(loader_robustness, pcx_decoder_on_random_data_and_sizes) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 3000; ++round) {
        const uint16_t length = static_cast<uint16_t>(rng() % 3000);
        const bytes file = random_bytes(rng, length);
        exact_block in(length);
        std::copy(file.begin(), file.end(), in.bytes);
        const uint16_t width = static_cast<uint16_t>(rng() % 321);
        const uint16_t height = static_cast<uint16_t>(width ? rng() % (64000 / width + 1) : rng() % 200);
        const size_t count = static_cast<uint16_t>(uint32_t{width} * height);
        exact_block pixels(count);
        exact_block palette(768);
        const int16_t result = decode_pcx(in.bytes, length, pixels.bytes, width, height, palette.bytes);
        ASSERT_TRUE(result == pcx_ok || result == pcx_truncated) << round;
    }
}

TEST(loader_robustness, pcx_loader_on_every_truncation_and_oversized_files) {
    const fs::path dir = scratch_dir("robust_pcx");
    std::mt19937 rng(99);
    bytes pixels(40 * 25);
    for (uint8_t& p : pixels) p = static_cast<uint8_t>(rng() % 4 ? 7 : rng());
    const bytes whole = make_pcx(encode_rle(pixels), ramp_palette_8bit());
    exact_block file_buffer(pcx_max_file_bytes);
    exact_block out(pixels.size());
    exact_block palette(768);
    testing::internal::CaptureStderr();
    for (size_t n = 0; n <= whole.size(); ++n) {
        write_file(dir / "t.pcx", bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        const int16_t result =
            load_pcx((dir / "t.pcx").string().c_str(), file_buffer.bytes, out.bytes, 40, 25, palette.bytes);
        ASSERT_EQ(result, n == whole.size() ? pcx_ok : pcx_truncated) << n;
    }
    for (size_t n : {size_t{64001}, size_t{65535}, size_t{65536}, size_t{200000}}) {
        write_file(dir / "big.pcx", random_bytes(rng, n));
        ASSERT_EQ(load_pcx((dir / "big.pcx").string().c_str(), file_buffer.bytes, out.bytes, 40, 25, palette.bytes),
                  pcx_too_long)
            << n;
    }
    testing::internal::GetCapturedStderr();
    fs::remove_all(dir);
}

// ---- materials ----

const char* const mtl_words[] = {"newmtl", "Ka",   "Kd",   "Ks",     "Kt",     "Ni",     "Ke",     "Ns",
                                 "illum",  "d",    "Tr",   "map_Ka", "map_Kd", "map_Ks", "map_Ns", "map_bump",
                                 "map_d",  "bump", "disp", "#",      "",       "x"};
const char number_chars[] = "0123456789+-.eE/ \t\rq\x1a\xff";

std::string random_token(std::mt19937& rng, size_t max_length, const char* alphabet, size_t alphabet_size) {
    std::string t;
    const size_t n = rng() % (max_length + 1);
    for (size_t i = 0; i < n; ++i) t += alphabet[rng() % alphabet_size];
    return t;
}

TEST(loader_robustness, mtl_reader_on_random_statements_and_bytes) {
    const fs::path dir = scratch_dir("robust_mtl");
    const std::string file = (dir / "r.mtl").string();
    std::mt19937 rng(777);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        if (round % 3 == 0) {
            const bytes noise = random_bytes(rng, rng() % 20000);
            text.assign(noise.begin(), noise.end());
        } else {
            const int lines = static_cast<int>(rng() % 60);
            for (int l = 0; l < lines; ++l) {
                text += std::string(rng() % 3, ' ');
                text += mtl_words[rng() % (sizeof mtl_words / sizeof *mtl_words)];
                text += rng() % 5 ? " " : "";
                for (int k = 0; k < 4; ++k) text += random_token(rng, 12, number_chars, sizeof number_chars - 1) + " ";
                if (rng() % 50 == 0) text += std::string(9000 + rng() % 9000, 'w');
                text += "\n";
            }
        }
        write_file(file, text);
        mtl_material* materials = nullptr;
        uint16_t count = 0;
        testing::internal::CaptureStderr();
        const int16_t result = mtl_parse_file(&materials, &count, file.c_str());
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result == mtl_success || result == mtl_too_many_materials ||
                    (result == mtl_too_long && text.size() >= size_t{mtl_max_file_bytes}))
            << round;
        for (uint16_t i = 0; i < count; ++i)
            if (materials[i].diffuse_map) {
                ASSERT_LT(std::strlen(materials[i].diffuse_map), 8192u);
            }
        free_materials(materials, count);
    }
    fs::remove_all(dir);
}

// ---- models ----

const char* const obj_words[] = {"v", "vn", "vt", "f", "g", "o", "usemtl", "mtllib", "s", "#", "", "vx", "l"};
const char index_chars[] = "0123456789-+/x.";

// Random lines that stay inside the parser's designed limits (short lines,
// at most five corners a face), so every outcome is a result, not an exit.
std::string random_obj_text(std::mt19937& rng) {
    std::string text;
    const int lines = static_cast<int>(rng() % 80);
    const char* const endings[] = {"\n", "\r\n", "\r"};
    for (int l = 0; l < lines; ++l) {
        text += std::string(rng() % 3, rng() % 2 ? ' ' : '\t');
        const std::string word = obj_words[rng() % (sizeof obj_words / sizeof *obj_words)];
        text += word;
        text += rng() % 6 ? " " : "";
        const int tokens = static_cast<int>(rng() % 6);
        for (int k = 0; k < tokens; ++k) {
            std::string token = word == "f" ? random_token(rng, 8, index_chars, sizeof index_chars - 1)
                                            : random_token(rng, 10, number_chars, 17);
            // A face token with more than two slashes could read as two corners.
            if (std::count(token.begin(), token.end(), '/') > 2) token = "1/1/1";
            text += token;
            text += rng() % 2 ? " " : "\t";
        }
        const int e = static_cast<int>(rng() % 4);
        text += e == 3 ? std::string(1, '\0') : std::string(endings[e]);  // NUL ends a line too
    }
    if (rng() % 2) text += "v 1 2";  // an unterminated tail
    return text;
}

TEST(loader_robustness, obj_parser_on_random_texts_within_its_limits) {
    const fs::path dir = scratch_dir("robust_obj");
    const chdir_guard cd(dir);
    std::mt19937 rng(4242);
    for (int round = 0; round < 2000; ++round) {
        const std::string text = random_obj_text(rng);
        exact_block copy(text.size());
        std::copy(text.begin(), text.end(), copy.bytes);
        obj_attrib attrib;
        obj_shape* shapes = nullptr;
        uint16_t num_shapes = 0;
        mtl_material* materials = nullptr;
        uint16_t num_materials = 0;
        testing::internal::CaptureStderr();
        const int16_t result = obj_parse_text(&attrib, &shapes, &num_shapes, &materials, &num_materials,
                                              reinterpret_cast<const char*>(copy.bytes), text.size(),
                                              round % 4 ? TINYOBJ_FLAG_TRIANGULATE : 0);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE(result == obj_success || result == obj_no_line || result == obj_invalid_argument) << round;
        if (result != obj_success) continue;
        int sum = 0;
        for (int i = 0; i < attrib.num_face_num_verts; ++i) sum += attrib.face_num_verts[i];
        ASSERT_EQ(sum, attrib.num_face_refs) << round;
        for (uint16_t i = 0; i < num_shapes; ++i) {
            ASSERT_LE(shapes[i].first_face + shapes[i].face_count, 80) << round;
            if (shapes[i].name) {
                ASSERT_LT(std::strlen(shapes[i].name), 4095u);
            }
        }
        free_attrib(&attrib);
        free_shapes(shapes, num_shapes);
        free_materials(materials, num_materials);
    }
}

TEST(loader_robustness, obj_parser_and_conversion_on_raw_bytes_end_only_as_designed) {
    // Raw bytes may trip the designed fatal checks (long lines, many corners,
    // bad indices); each case runs in a child so those ends can be told
    // apart from a crash or a sanitizer report.
    const fs::path dir = scratch_dir("robust_raw");
    const chdir_guard cd(dir);
    std::mt19937 rng(31337);
    const std::string alphabet = "vnftgo/ -+.e0123456789\n\r\t#\0x";
    for (int round = 0; round < 150; ++round) {
        std::string text;
        const size_t n = rng() % 6000;
        for (size_t i = 0; i < n; ++i) text += round % 2 ? static_cast<char>(rng()) : alphabet[rng() % alphabet.size()];
        write_file(dir / "raw.obj", text);
        const int status = run_isolated([] {
            if (load_model("raw.obj")) free_models();
        });
        ASSERT_TRUE(status == 0 || status == 3) << "round " << round << " ended with " << status;
    }
}

TEST(loader_robustness, model_conversion_on_every_truncation_of_a_model) {
    const fs::path dir = scratch_dir("robust_trunc");
    const chdir_guard cd(dir);
    const std::string model =
        "mtllib m.mtl\ng body\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nvn 0 1 0\nvt 0.5 0.5\n"
        "usemtl m\nf 1/1/1 2/1/1 3/1/2 4/1/2\no lid\nf -1 -2 -3\nf 1//2 3//1 4//2\n";
    write_file(dir / "m.mtl", "newmtl m\nKd 1 0 0\nmap_Kd t.ppm\n");
    free_models();
    testing::internal::CaptureStderr();
    for (size_t n = 0; n <= model.size(); ++n) {
        write_file(dir / "t.obj", model.substr(0, n));
        // A cut inside a face line can leave an index that points past the
        // positions read so far: that is the designed fatal end.
        const int status = run_isolated([] {
            if (load_model("t.obj")) free_models();
        });
        ASSERT_TRUE(status == 0 || status == 3) << n << " ended with " << status;
    }
    testing::internal::GetCapturedStderr();
    write_file(dir / "t.obj", model);
    ASSERT_EQ(load_model("t.obj"), 1);
    EXPECT_EQ(loaded_models[0].triangle_count, 4);
    free_models();
}

}  // namespace

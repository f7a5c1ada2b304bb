// Model conversion: text-mode reading, triangles with file or computed
// normals, their colours, the two-entry table and the fatal index checks.
#include <gtest/gtest.h>

#include <cmath>

#include "asset_fixture.h"
#include "assets/model.h"
#include "common/memory.h"

using namespace asset_fixture;

namespace {

// Each test gets its own scratch directory and an empty model table. The table and current_model
// are globals, so one left filled would change the counts and entries the next test sees.
class model_conversion : public testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_dir("model");
        // Working inside the directory lets the tests pass bare names such as "m.obj", which also
        // appear in the expected error texts.
        cd_ = std::make_unique<chdir_guard>(dir_);
        free_models();
    }
    void TearDown() override {
        free_models();
        // The guard is dropped first, so the directory is no longer in use as the current one when
        // it is removed.
        cd_.reset();
        fs::remove_all(dir_);
    }
    // Writes `text` under `name`, replacing a file of that name, and loads it. The result is 1 for
    // an accepted model, 0 for a text the parser rejects; a failed check ends the process instead.
    int16_t load(const std::string& text, const char* name = "m.obj") {
        write_file(dir_ / name, text);
        return load_model(name);
    }
    static void expect_vec(const float* got, float x, float y, float z, const char* what) {
        EXPECT_FLOAT_EQ(got[0], x) << what;
        EXPECT_FLOAT_EQ(got[1], y) << what;
        EXPECT_FLOAT_EQ(got[2], z) << what;
    }

    fs::path dir_;
    std::unique_ptr<chdir_guard> cd_;
};

// The quad is split as a fan from its first corner, giving six vertices. Stored normals keep their
// length, but colours come from the unit normal as 0.5 + 0.5 * n: (0,0,2) counts as (0,0,1) and
// gives (0.5, 0.5, 1), where the raw length would give a blue of 1.5.
TEST_F(model_conversion, a_quad_with_file_normals_keeps_them_as_written) {
    ASSERT_EQ(load("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                   "vn 0 0 2\nvn 0 3 0\nvn 4 0 0\nvn 0 0 -1\n"
                   "f 1//1 2//2 3//3 4//4\n"),
              1);
    ASSERT_EQ(current_model, &loaded_models[0]);
    ASSERT_EQ(loaded_models[0].triangle_count, 2);
    const model_vertex* v = loaded_models[0].vertices;
    // Corners 0, 1, 2 and 0, 2, 3.
    expect_vec(v[0].position, 0, 0, 0, "t0 c0");
    expect_vec(v[1].position, 1, 0, 0, "t0 c1");
    expect_vec(v[2].position, 1, 1, 0, "t0 c2");
    expect_vec(v[3].position, 0, 0, 0, "t1 c0");
    expect_vec(v[4].position, 1, 1, 0, "t1 c1");
    expect_vec(v[5].position, 0, 1, 0, "t1 c2");
    expect_vec(v[0].normal, 0, 0, 2, "not normalised");
    expect_vec(v[1].normal, 0, 3, 0, "normal 2");
    expect_vec(v[4].normal, 4, 0, 0, "normal 3");
    expect_vec(v[5].normal, 0, 0, -1, "normal 4");
    expect_vec(v[0].color, 0.5f, 0.5f, 1.0f, "colour of (0,0,2)");
    expect_vec(v[1].color, 0.5f, 1.0f, 0.5f, "colour of (0,3,0)");
    expect_vec(v[4].color, 1.0f, 0.5f, 0.5f, "colour of (4,0,0)");
    expect_vec(v[5].color, 0.5f, 0.5f, 0.0f, "colour of (0,0,-1)");
}

// One single-triangle file, with the normal and colour that all three of its corners must share.
struct face_normal_case {
    const char* what;
    const char* text;
    float normal[3];
    float color[3];
};
// googletest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failure prints the struct's raw bytes.
void PrintTo(const face_normal_case& c, std::ostream* os) { *os << c.what; }

class computed_normals : public model_conversion, public testing::WithParamInterface<face_normal_case> {};

TEST_P(computed_normals, go_to_all_three_corners) {
    const face_normal_case& c = GetParam();
    ASSERT_EQ(load(c.text), 1);
    ASSERT_EQ(loaded_models[0].triangle_count, 1);
    for (int k = 0; k < 3; ++k) {
        expect_vec(loaded_models[0].vertices[k].normal, c.normal[0], c.normal[1], c.normal[2], c.what);
        expect_vec(loaded_models[0].vertices[k].color, c.color[0], c.color[1], c.color[2], c.what);
    }
}

// With edges a = p1 - p0 and b = p2 - p0, the normal is b x a scaled to length 1. For the large
// triangle a = (0,0,5) and b = (5,0,0) give (0,-25,0), so (0,-1,0). In the last case -5 counts
// back past the only normal, and that one bad corner makes the whole triangle use the computed
// normal. `what` becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    faces, computed_normals,
    testing::Values(
        face_normal_case{
            "counter_clockwise_points_away", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", {0, 0, -1}, {0.5f, 0.5f, 0}},
        face_normal_case{
            "clockwise_points_at_the_viewer", "v 0 0 0\nv 0 1 0\nv 1 0 0\nf 1 2 3\n", {0, 0, 1}, {0.5f, 0.5f, 1}},
        face_normal_case{
            "unit_length_for_a_large_triangle", "v 0 0 0\nv 0 0 5\nv 5 0 0\nf 1 2 3\n", {0, -1, 0}, {0.5f, 0, 0.5f}},
        face_normal_case{"degenerate_is_zero", "v 2 2 2\nv 2 2 2\nv 2 2 2\nf 1 2 3\n", {0, 0, 0}, {0.5f, 0.5f, 0.5f}},
        face_normal_case{"negative_normal_index_falls_back",
                         "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 1 0\nf 1//-5 2//1 3//1\n",
                         {0, 0, -1},
                         {0.5f, 0.5f, 0}}),
    [](const testing::TestParamInfo<face_normal_case>& info) { return std::string(info.param.what); });

// Once the file has normals, a face that names none takes the first of them at every corner; the
// computed (0,0,-1) is not used.
TEST_F(model_conversion, faces_without_normal_parts_use_normal_zero) {
    ASSERT_EQ(load("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 1 0 0\nvn 0 1 0\nf 1 2 3\n"), 1);
    for (int k = 0; k < 3; ++k) expect_vec(loaded_models[0].vertices[k].normal, 1, 0, 0, "normal 0");
}

TEST_F(model_conversion, face_normal_directly) {
    const float p0[3] = {0, 0, 0}, p1[3] = {3, 0, 0}, p2[3] = {0, 4, 0};
    float n[3];
    face_normal(p0, p1, p2, n);
    expect_vec(n, 0, 0, -1, "b x a");
    const float q[3] = {1, 1, 1};
    // Equal points give edges of length zero, and the result must be zeros, not the NaN of a
    // division by that length.
    face_normal(q, q, q, n);
    expect_vec(n, 0, 0, 0, "degenerate");
}

TEST_F(model_conversion, two_models_keep_their_own_entries) {
    // The triangle gives one and the five-cornered face three, hence the count of 4 below.
    ASSERT_EQ(load("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 3 1 2\n", "tornimp.obj"), 1);
    // The result is 1 for the second model too: it tells success, not the entry's number.
    ASSERT_EQ(load("v 0 0 0\n", "arkku.obj"), 1) << "a model without faces is fine";
    EXPECT_EQ(loaded_model_count, 2);
    EXPECT_EQ(loaded_models[0].triangle_count, 4);
    EXPECT_NE(loaded_models[0].vertices, nullptr);
    EXPECT_EQ(loaded_models[1].triangle_count, 0);
    EXPECT_EQ(current_model, &loaded_models[1]) << "the entry just filled is current";
}

TEST_F(model_conversion, the_parser_releases_everything_it_returned) {
    write_file(dir_ / "m.mtl", "newmtl a\nmap_Kd x\n");
    // Taken after SetUp has emptied the table, so only this load and its release can move the
    // figure.
    const size_t live = ge_live_bytes();
    ASSERT_EQ(load("mtllib m.mtl\ng a\nv 0 0 0\nvt 0 0\nf 1 1 1\n"), 1);
    free_models();
    EXPECT_EQ(ge_live_bytes(), live);
}

// A rejected text must not use up one of the two entries, so the count stays 0 after all three.
TEST_F(model_conversion, texts_the_parser_rejects_return_zero) {
    EXPECT_EQ(load(""), 0) << "an empty file";
    EXPECT_EQ(load("v 1 2 3"), 0) << "no line";
    EXPECT_EQ(load("\r\r\r"), 0) << "only carriage returns, dropped when read";
    EXPECT_EQ(loaded_model_count, 0);
}

TEST_F(model_conversion, text_mode_drops_carriage_returns_and_ends_at_ctrl_z) {
    // The literal is split because the "af" of "after" are hex digits and would be read as part of
    // the \x1a escape.
    write_file(dir_ / "t.obj", std::string("v 1\r\n2\r\x1a"
                                           "after\n"));
    text_buffer t = load_text_file("t.obj");
    ASSERT_NE(t.bytes, nullptr);
    EXPECT_EQ(std::string(t.bytes, t.length), "v 1\n2");
    // The terminator lies just past `length`, which does not count it.
    EXPECT_EQ(t.bytes[t.length], '\0');
    ge_free(t.bytes);
}

// The limit is tested from both sides. Unlike a missing file, one too big does not end the
// program: the caller gets null bytes and a line naming the file.
TEST_F(model_conversion, files_of_65535_bytes_or_more_are_refused) {
    write_file(dir_ / "ok.obj", std::string(65534, '#'));
    text_buffer ok = load_text_file("ok.obj");
    EXPECT_EQ(ok.length, 65534u);
    ge_free(ok.bytes);
    write_file(dir_ / "big.obj", std::string(65535, '#'));
    testing::internal::CaptureStderr();
    text_buffer big = load_text_file("big.obj");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(big.bytes, nullptr);
    EXPECT_NE(err.find("big.obj"), std::string::npos) << err;
}

// ---- fatal paths ----

using model_conversion_death = model_conversion;

// The code is the designed 255; the line on the error stream says why.
TEST_F(model_conversion_death, a_file_that_cannot_be_opened_ends_with_255_and_says_why) {
    // load_model is called directly because load() would create the file. The anchored pattern
    // allows no other output.
    EXPECT_EXIT(load_model("absent.obj"), testing::ExitedWithCode(255),
                "^load_text_file: cannot open absent.obj: No such file or directory\n$");
}

TEST_F(model_conversion_death, a_third_model_has_no_entry) {
    ASSERT_EQ(load("v 0 0 0\n", "a.obj"), 1);
    ASSERT_EQ(load("v 0 0 0\n", "b.obj"), 1);
    // EXPECT_EXIT runs the load in a child process, so the exit leaves the test program running.
    EXPECT_EXIT(load("v 0 0 0\n", "c.obj"), testing::ExitedWithCode(3),
                "Assertion failed: loaded_model_count < 2, file imfplay, line [0-9]+");
}

// `condition` is the text of the check that must fail, written as a regular expression, hence the
// escaped parentheses.
struct fatal_case {
    const char* what;
    const char* text;
    const char* condition;
};
void PrintTo(const fatal_case& c, std::ostream* os) { *os << c.what; }

class model_index_checks : public model_conversion, public testing::WithParamInterface<fatal_case> {};

TEST_P(model_index_checks, stop_the_program_before_reading) {
    EXPECT_EXIT(load(GetParam().text), testing::ExitedWithCode(3),
                std::string("Assertion failed: ") + GetParam().condition +
                    ", file imfplay, line [0-9]+\nAbnormal program termination");
}

// Three positions and one normal, so the valid zero-based indices are 0 to 2 and 0. It is a macro
// so that it joins the face line as one literal.
#define TRIANGLE "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\n"
// File indices start at 1: "4" becomes 3, and 3 < 3 fails. The last two cases hold two faults each
// and fix which is reported: all positions are checked before any normal, and corners in order.
INSTANTIATE_TEST_SUITE_P(
    indices, model_index_checks,
    testing::Values(
        fatal_case{"f0_negative", TRIANGLE "f -5 2 3\n", "f0 >= 0"},
        fatal_case{"f1_negative", TRIANGLE "f 1 -5 3\n", "f1 >= 0"},
        fatal_case{"f2_negative", TRIANGLE "f 1 2 -5\n", "f2 >= 0"},
        fatal_case{"f0_past_the_positions", TRIANGLE "f 9 2 3\n", "f0 < \\(int\\)attrib.num_vertices"},
        fatal_case{"f1_past_the_positions", TRIANGLE "f 1 4 3\n", "f1 < \\(int\\)attrib.num_vertices"},
        fatal_case{"f2_past_the_positions", TRIANGLE "f 1 2 4\n", "f2 < \\(int\\)attrib.num_vertices"},
        fatal_case{"no_positions_at_all", "f 1 1 1\n", "f0 < \\(int\\)attrib.num_vertices"},
        fatal_case{"f0_past_the_normals", TRIANGLE "f 1//2 2//1 3//1\n", "f0 < \\(int\\)attrib.num_normals"},
        fatal_case{"f1_past_the_normals", TRIANGLE "f 1//1 2//2 3//1\n", "f1 < \\(int\\)attrib.num_normals"},
        fatal_case{"f2_past_the_normals", TRIANGLE "f 1//1 2//1 3//9\n", "f2 < \\(int\\)attrib.num_normals"},
        fatal_case{"positions_are_checked_before_normals", TRIANGLE "f 1//1 2//9 -5//1\n", "f2 >= 0"},
        fatal_case{"in_the_order_f0_f1_f2", TRIANGLE "f 1 -5 -6\n", "f1 >= 0"}),
    [](const testing::TestParamInfo<fatal_case>& info) { return std::string(info.param.what); });
#undef TRIANGLE

}  // namespace

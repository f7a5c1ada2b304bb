// The OBJ parser: line splitting, statements, faces and their fan
// triangulation, index resolution, shapes, the material library and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "asset_fixture.h"
#include "assets/tobj_internal.h"
#include "common/memory.h"

using namespace asset_fixture;

namespace {

// OBJ texts go through obj_parse_text, and the tests check the flat arrays, shapes and materials
// it returns; a few call the line parser and the scanning helpers directly. The fixture owns all
// results, and parse releases the previous ones before each run, so one test can parse repeatedly.
// Tables of cases cover corners, line endings and groups, and a derived fixture moves into a
// scratch directory for material libraries. The last tests cover the line limit, failing
// allocations and the limits that end the process, which run in a child process.
class obj_parser : public testing::Test {
protected:
    void TearDown() override { release(); }
    // Tests call this themselves before measuring memory, and TearDown then calls it again. The
    // pointers and counts are therefore reset here, and free_attrib has to leave attrib_ in a
    // state that can be freed once more.
    void release() {
        free_attrib(&attrib_);
        free_shapes(shapes_, num_shapes_);
        free_materials(materials_, num_materials_);
        shapes_ = nullptr;
        materials_ = nullptr;
        num_shapes_ = num_materials_ = 0;
    }
    // The text is copied into the fixture so that the bytes passed to the parser outlive the call,
    // even when the argument is a temporary. Triangulation is on unless a test passes 0.
    int16_t parse(const std::string& text, unsigned flags = TINYOBJ_FLAG_TRIANGULATE) {
        release();
        text_ = text;
        return obj_parse_text(&attrib_, &shapes_, &num_shapes_, &materials_, &num_materials_, text_.data(),
                              text_.size(), flags);
    }
    // Collects only the position index of each corner, for tests in which the other two parts play
    // no role.
    std::vector<int> positions_of_refs() const {
        std::vector<int> v;
        for (int i = 0; i < attrib_.num_face_refs; ++i) v.push_back(attrib_.face_refs[i].v);
        return v;
    }

    std::string text_;
    // The first parse releases this before anything was stored in it, so a newly constructed
    // obj_attrib must already be valid for free_attrib.
    obj_attrib attrib_;
    obj_shape* shapes_ = nullptr;
    uint16_t num_shapes_ = 0;
    mtl_material* materials_ = nullptr;
    uint16_t num_materials_ = 0;
};

TEST_F(obj_parser, a_quad_becomes_a_fan_of_two_triangles_in_one_f_line) {
    // The fan keeps the first corner and joins it to each following pair: corners 1 2 3 4 become
    // 0,1,2 and 0,2,3 once made zero-based. A face of n corners gives n - 2 triangles.
    ASSERT_EQ(parse("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"), obj_success);
    EXPECT_EQ(attrib_.num_vertices, 4);
    EXPECT_EQ(positions_of_refs(), (std::vector<int>{0, 1, 2, 0, 2, 3}));
    ASSERT_EQ(attrib_.num_face_num_verts, 2);
    EXPECT_EQ(attrib_.face_num_verts[0], 3);
    EXPECT_EQ(attrib_.face_num_verts[1], 3);
    // There is one material id for each triangle, not for each f line, and -1 stands for no
    // material.
    EXPECT_EQ(attrib_.material_ids[0], -1);
    EXPECT_EQ(attrib_.material_ids[1], -1);
    ASSERT_EQ(num_shapes_, 1);
    // Faces that no g or o line precedes still form a shape, with a null name.
    EXPECT_EQ(shapes_[0].name, nullptr);
    EXPECT_EQ(shapes_[0].first_face, 0);
    EXPECT_EQ(shapes_[0].face_count, 1) << "shapes count f lines, not triangles";
}

TEST_F(obj_parser, five_corners_make_three_triangles) {
    // The text has no v lines at all, yet parsing succeeds. Indices are stored without a check
    // that their positions exist, so users of face_refs have to check the range themselves.
    ASSERT_EQ(parse("f 1 2 3 4 5\n"), obj_success);
    EXPECT_EQ(positions_of_refs(), (std::vector<int>{0, 1, 2, 0, 2, 3, 0, 3, 4}));
}

TEST_F(obj_parser, without_triangulation_a_face_keeps_its_corners) {
    // Fifteen corners is the most a line may have with triangulation off; the sixteenth ends the
    // program, as a test further down shows.
    ASSERT_EQ(parse("f 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n", 0), obj_success);
    ASSERT_EQ(attrib_.num_face_num_verts, 1);
    EXPECT_EQ(attrib_.face_num_verts[0], 15);
    EXPECT_EQ(attrib_.num_face_refs, 15);
    EXPECT_EQ(attrib_.face_refs[14].v, 14);
}

TEST_F(obj_parser, fewer_than_three_corners_make_no_triangle) {
    ASSERT_EQ(parse("v 1 2 3\nf 1 2\n"), obj_success);
    EXPECT_EQ(attrib_.num_face_num_verts, 0);
    // With no corners to store, the array stays null and is not an empty allocation.
    EXPECT_EQ(attrib_.face_refs, nullptr);
    obj_line line;
    // The line parser takes a length without the line ending, here 5, and returns 1 because the
    // line holds a statement, even though it yields no corners.
    ASSERT_EQ(obj_parse_line(&line, "f 1 2", 5, true), 1);
    EXPECT_EQ(line.kind, line_f);
    EXPECT_EQ(line.num_refs, 0);
    EXPECT_EQ(line.num_face_sizes, 0);
    ASSERT_EQ(num_shapes_, 1) << "the line still counts for the shapes";
    EXPECT_EQ(shapes_[0].face_count, 1);
}

// The refs are listed in text order as v, vt, vn, all zero-based. A part the text leaves out is
// expected as 0, which is also what a written 1 gives, so the two cannot be told apart afterwards.
struct corner_case {
    const char* what;
    const char* text;
    std::vector<obj_vertex_ref> refs;
};
void PrintTo(const corner_case& c, std::ostream* os) { *os << c.what; }

class obj_corners : public obj_parser, public testing::WithParamInterface<corner_case> {};

TEST_P(obj_corners, resolve_against_what_came_before) {
    ASSERT_EQ(parse(GetParam().text), obj_success);
    // Stopping here on a wrong count keeps the loop below from reading past the end of face_refs.
    ASSERT_EQ(attrib_.num_face_refs, GetParam().refs.size());
    for (size_t i = 0; i < GetParam().refs.size(); ++i) {
        EXPECT_EQ(attrib_.face_refs[i].v, GetParam().refs[i].v) << i;
        EXPECT_EQ(attrib_.face_refs[i].vt, GetParam().refs[i].vt) << i;
        EXPECT_EQ(attrib_.face_refs[i].vn, GetParam().refs[i].vn) << i;
    }
}

// Negative indices count back from the elements read so far: with six positions, -3 gives 6 - 3 =
// 3. The second case has -1 mean 2 after three positions and 3 after the fourth, so resolving all
// faces at the end of the text would break it. A written 0 stays 0, and a part that is no number
// reads as 0 too.
INSTANTIATE_TEST_SUITE_P(
    faces, obj_corners,
    testing::Values(corner_case{"relative",
                                "v 0 0 0\nv 1 0 0\nv 2 0 0\nv 3 0 0\nv 4 0 0\nv 5 0 0\nf -3 -2 -1\n",
                                {{3, 0, 0}, {4, 0, 0}, {5, 0, 0}}},
                    corner_case{"relative_counts_from_its_own_place",
                                "v 0 0 0\nv 1 0 0\nv 2 0 0\nf -1 -2 -3\nv 3 0 0\nf -1 -2 -3\n",
                                {{2, 0, 0}, {1, 0, 0}, {0, 0, 0}, {3, 0, 0}, {2, 0, 0}, {1, 0, 0}}},
                    corner_case{"position_and_normal",
                                "vn 0 0 1\nvn 0 1 0\nvn 1 0 0\nvn 1 1 1\nvn 0 0 2\nvn 2 0 0\n"
                                "f 1//2 3//4 5//6\n",
                                {{0, 0, 1}, {2, 0, 3}, {4, 0, 5}}},
                    corner_case{
                        "all_three_parts", "vt 0 0\nvt 1 0\nf 1/2/3 4/1/5 6/2/7\n", {{0, 1, 2}, {3, 0, 4}, {5, 1, 6}}},
                    corner_case{"position_and_texcoord", "f 1/2 3/4 5/6\n", {{0, 1, 0}, {2, 3, 0}, {4, 5, 0}}},
                    corner_case{"zero_is_index_zero", "f 0 0/0/0 0//0\n", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
                    corner_case{"blanks_and_cr_between_corners", "f\t1 \t2  3 \r\n", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}},
                    corner_case{"malformed_parts_read_zero", "f x/y/z 2/q 3\n", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}),
    [](const testing::TestParamInfo<corner_case>& info) { return std::string(info.param.what); });

TEST_F(obj_parser, numbers_on_v_vn_vt_lines) {
    // Positions and normals take three floats and texture coordinates two. Extra numbers are
    // dropped, such as the 4 in the first line, and missing ones become 0, so v 5 is stored as 5,
    // 0, 0.
    ASSERT_EQ(parse("v 1 2 3 4\nv 5\nvn 0.5 -1 2e1\nvt 0.25\nvt 1 2 3\n"), obj_success);
    ASSERT_EQ(attrib_.num_vertices, 2);
    EXPECT_EQ(std::vector<float>(attrib_.vertices, attrib_.vertices + 6), (std::vector<float>{1, 2, 3, 5, 0, 0}));
    ASSERT_EQ(attrib_.num_normals, 1);
    EXPECT_EQ(std::vector<float>(attrib_.normals, attrib_.normals + 3), (std::vector<float>{0.5f, -1, 20}));
    ASSERT_EQ(attrib_.num_texcoords, 2);
    EXPECT_EQ(std::vector<float>(attrib_.texcoords, attrib_.texcoords + 4), (std::vector<float>{0.25f, 0, 1, 2}));
}

TEST_F(obj_parser, keywords_blanks_and_comments) {
    // Only the first and last lines give a position. vx is another word, the bare v has no blank
    // after it, a # may follow blanks, and s and l lines are passed over.
    ASSERT_EQ(parse("  \tv 1 1 1\n  # v 2 2 2\nvx 3 3 3\nv\n#v 4 4 4\ns 1\nl 1 2\nv\t5 5 5\n"), obj_success);
    ASSERT_EQ(attrib_.num_vertices, 2);
    EXPECT_EQ(attrib_.vertices[0], 1.0f);
    // Index 3 is the x of the second position, since three floats are stored for each.
    EXPECT_EQ(attrib_.vertices[3], 5.0f);
}

// A negative positions value means that the parse is expected to return obj_no_line. The text is a
// std::string because one case has a zero byte in the middle.
struct split_case {
    const char* what;
    std::string text;
    int positions;
};
void PrintTo(const split_case& c, std::ostream* os) { *os << c.what; }

class obj_line_splitting : public obj_parser, public testing::WithParamInterface<split_case> {};

TEST_P(obj_line_splitting, finds_the_lines) {
    const int16_t result = parse(GetParam().text);
    if (GetParam().positions < 0) {
        EXPECT_EQ(result, obj_no_line);
        return;
    }
    ASSERT_EQ(result, obj_success);
    EXPECT_EQ(attrib_.num_vertices, GetParam().positions);
}

// Text counts only up to its last line ending, so an unfinished final line is dropped without an
// error. The case with the zero byte passes its length, 7 + 1 + 7 + 1 = 16, because building the
// string from the literal alone would stop at that byte.
INSTANTIATE_TEST_SUITE_P(texts, obj_line_splitting,
                         testing::Values(split_case{"last_byte_is_the_line_feed", "v 1 2 3\nv 4 5 6\n", 2},
                                         split_case{"text_after_the_last_ending_is_ignored", "v 1 2 3\nv 4 5 6", 1},
                                         split_case{"lone_cr_ends_a_line", "v 1 2 3\rv 4 5 6\n", 2},
                                         split_case{"cr_lf_is_one_ending", "v 1 2 3\r\nv 4 5 6\r\n", 2},
                                         split_case{"cr_as_the_last_byte_ends_nothing", "v 1 2 3\nv 4 5 6\r", 1},
                                         split_case{"nul_ends_a_line", std::string("v 1 2 3\0v 4 5 6\n", 16), 2},
                                         split_case{"no_line_at_all", "v 1 2 3", -1}),
                         [](const testing::TestParamInfo<split_case>& info) { return std::string(info.param.what); });

TEST(obj_text_scanning, ends_line_and_name_length) {
    // The endings sit at 1 (line feed), 3 (lone carriage return) and 5 and 6 (the pair).
    // Subtracting 1 leaves the terminator out of the text, so end is 8.
    const char text[] = "a\nb\rc\r\nd";
    const size_t end = sizeof text - 1;
    EXPECT_TRUE(ends_line(text, 1, end));   // line feed
    EXPECT_TRUE(ends_line(text, 3, end));   // lone carriage return
    EXPECT_FALSE(ends_line(text, 5, end));  // carriage return before a line feed
    EXPECT_TRUE(ends_line(text, 6, end));
    EXPECT_FALSE(ends_line(text, 0, end));
    // A carriage return is judged by the byte after it. At the end of the text there is no such
    // byte, so it ends nothing.
    EXPECT_FALSE(ends_line("x\r", 1, 2));  // carriage return as the last byte

    EXPECT_EQ(name_length("ab\ncd", 5), 2);
    EXPECT_EQ(name_length("ab\rcd", 5), 2);
    // The carriage return before a line feed belongs to the name, which makes it one longer than
    // in the case above.
    EXPECT_EQ(name_length("ab\r\ncd", 6), 3);
    EXPECT_EQ(name_length("abc", 4), 3);
    // Without an ending inside the given length, the result is that length less one: 2 for 3
    // bytes, and -1 for none. The result type must therefore be signed.
    EXPECT_EQ(name_length("abc", 3), 2);
    EXPECT_EQ(name_length("", 0), -1);
}

// Positive indices lose one, 0 stays 0, and negative ones are added to the count: 5 - 1 = 4. A
// result below zero is not clamped, as 5 - 6 = -1 shows.
TEST(obj_text_scanning, resolve_index) {
    EXPECT_EQ(resolve_index(1, 5), 0);
    EXPECT_EQ(resolve_index(7, 5), 6) << "stored as it comes, checked by the conversion";
    EXPECT_EQ(resolve_index(0, 5), 0);
    EXPECT_EQ(resolve_index(-1, 5), 4);
    EXPECT_EQ(resolve_index(-6, 5), -1);
}

// An expected name of null stands for a shape that has no g or o line before its faces. First and
// count are measured in f lines, not in triangles.
struct shape_case {
    const char* what;
    const char* text;
    struct expected {
        const char* name;
        uint16_t first, count;
    };
    std::vector<expected> shapes;
};
void PrintTo(const shape_case& c, std::ostream* os) { *os << c.what; }

class obj_shapes : public obj_parser, public testing::WithParamInterface<shape_case> {};

TEST_P(obj_shapes, follow_g_and_o_lines) {
    ASSERT_EQ(parse(GetParam().text), obj_success);
    const auto& want = GetParam().shapes;
    // The loop indexes shapes_ by the size of the expected list, so a different count has to end
    // the test here.
    ASSERT_EQ(num_shapes_, want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        if (want[i].name) EXPECT_STREQ(shapes_[i].name, want[i].name) << i;
        else EXPECT_EQ(shapes_[i].name, nullptr) << i;
        EXPECT_EQ(shapes_[i].first_face, want[i].first) << i;
        EXPECT_EQ(shapes_[i].face_count, want[i].count) << i;
    }
}

// In two_groups the quad becomes two triangles but counts once, so lid starts at 2 and not 3. A
// name takes effect only when faces follow it: b replaces the unused a, and a group at the end
// with no faces makes no shape. One blank after g is the separator, and further blanks or a
// carriage return stay in the name.
INSTANTIATE_TEST_SUITE_P(
    groups, obj_shapes,
    testing::Values(
        shape_case{"two_groups", "g hull\nf 1 2 3\nf 1 2 3 4\ng lid\nf 1 2 3\n", {{"hull", 0, 2}, {"lid", 2, 1}}},
        shape_case{"no_group", "f 1 2 3\nf 1 2 3\n", {{nullptr, 0, 2}}},
        shape_case{"faces_before_the_first_group", "f 1 2 3\ng a\nf 1 2 3\n", {{nullptr, 0, 1}, {"a", 1, 1}}},
        shape_case{"group_without_faces_at_the_end", "f 1 2 3\ng a\n", {{nullptr, 0, 1}}},
        shape_case{"later_name_replaces_an_unused_one", "g a\ng b\nf 1 2 3\n", {{"b", 0, 1}}},
        shape_case{"empty_group_between_shapes", "f 1 2 3\ng a\ng b\nf 1 2 3\n", {{nullptr, 0, 1}, {"b", 1, 1}}},
        shape_case{
            "object_lines_count_too", "o box\nf 1 2 3\no cap\nf 1 2 3\nf 1 2 3\n", {{"box", 0, 1}, {"cap", 1, 2}}},
        shape_case{"names_keep_blanks_after_the_separator", "g  spaced out \nf 1 2 3\n", {{" spaced out ", 0, 1}}},
        shape_case{"names_keep_the_cr_of_a_crlf_line", "g dos\r\nf 1 2 3\r\n", {{"dos\r", 0, 1}}},
        shape_case{"no_faces_no_shape", "g a\nv 1 2 3\n", {}}),
    [](const testing::TestParamInfo<shape_case>& info) { return std::string(info.param.what); });

TEST_F(obj_parser, usemtl_is_recorded_but_not_applied) {
    obj_line line;
    const char text[] = "usemtl   red stone";
    // Blanks before the material name are skipped, but the one inside it is kept.
    ASSERT_EQ(obj_parse_line(&line, text, sizeof text - 1, true), 1);
    EXPECT_EQ(line.kind, line_usemtl);
    EXPECT_EQ(std::string(line.material_span.text, line.material_span.length), "red stone");
    // The keyword has 6 characters and 3 blanks follow, so the name starts at offset 9. Since the
    // span is no copy, the text must stay alive as long as the line is used.
    EXPECT_EQ(line.material_span.text, text + 9) << "spans point into the caller's text";
    ASSERT_EQ(parse("usemtl red\nf 1 2 3\n"), obj_success);
    EXPECT_EQ(attrib_.material_ids[0], -1);
}

// Library names in these texts are relative, so the tests make the scratch directory the current
// one while they run.
class obj_material_library : public obj_parser {
protected:
    void SetUp() override {
        dir_ = scratch_dir("objmtl");
        cd_ = std::make_unique<chdir_guard>(dir_);
    }
    // This replaces the base TearDown, so it has to release the parse results itself. The guard is
    // dropped before the directory is deleted, so that the deletion does not happen while it is
    // still the current one.
    void TearDown() override {
        release();
        cd_.reset();
        fs::remove_all(dir_);
    }
    fs::path dir_;
    std::unique_ptr<chdir_guard> cd_;
};

TEST_F(obj_material_library, is_read_from_the_last_mtllib_line) {
    write_file(dir_ / "second.mtl", "newmtl one\nnewmtl two\n");
    testing::internal::CaptureStderr();
    // The empty error output below is the proof that absent.mtl was never tried, because a library
    // that cannot be read is reported, as the next test shows.
    ASSERT_EQ(parse("mtllib absent.mtl\nmtllib   second.mtl\nf 1 2 3\n"), obj_success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(num_materials_, 2);
    EXPECT_STREQ(materials_[1].name, "two");
}

TEST_F(obj_material_library, a_missing_library_is_reported_and_parsing_goes_on) {
    testing::internal::CaptureStderr();
    ASSERT_EQ(parse("mtllib absent.mtl\nv 1 2 3\n"), obj_success);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TINYOBJ: Failed to parse .mtl file: absent.mtl\n");
    EXPECT_EQ(num_materials_, 0);
    EXPECT_EQ(attrib_.num_vertices, 1);
}

TEST_F(obj_material_library, a_crlf_text_carries_the_cr_into_the_library_name) {
    // The file exists under the plain name, so the failure reported below comes from the carriage
    // return alone.
    write_file(dir_ / "lib.mtl", "newmtl one\n");
    testing::internal::CaptureStderr();
    ASSERT_EQ(parse("mtllib lib.mtl\r\nv 1 2 3\r\n"), obj_success);
    // The carriage return is part of the name, and shown escaped.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "TINYOBJ: Failed to parse .mtl file: lib.mtl\\r\n");
    EXPECT_EQ(attrib_.vertices[2], 3.0f) << "numbers still parse";
}

TEST_F(obj_parser, bad_arguments_and_texts_without_lines) {
    // The length 8 passed below is seven characters and the line feed, so each call fails because
    // of the one argument that is null or zero.
    const char text[] = "v 1 2 3\n";
    EXPECT_EQ(obj_parse_text(nullptr, &shapes_, &num_shapes_, &materials_, &num_materials_, text, 8, 1),
              obj_invalid_argument);
    EXPECT_EQ(obj_parse_text(&attrib_, nullptr, &num_shapes_, &materials_, &num_materials_, text, 8, 1),
              obj_invalid_argument);
    EXPECT_EQ(obj_parse_text(&attrib_, &shapes_, &num_shapes_, &materials_, nullptr, text, 8, 1), obj_invalid_argument);
    EXPECT_EQ(obj_parse_text(&attrib_, &shapes_, &num_shapes_, &materials_, &num_materials_, nullptr, 8, 1),
              obj_invalid_argument);
    // A length of 0 counts as a bad argument, while a text that has bytes but no line ending gets
    // obj_no_line further down.
    EXPECT_EQ(obj_parse_text(&attrib_, &shapes_, &num_shapes_, &materials_, &num_materials_, text, 0, 1),
              obj_invalid_argument);
    const size_t live = ge_live_bytes();
    EXPECT_EQ(parse("no line ending"), obj_no_line);
    EXPECT_EQ(attrib_.num_vertices, 0);
    EXPECT_EQ(ge_live_bytes(), live) << "nothing is allocated for a failure";
}

TEST_F(obj_parser, at_most_334_lines) {
    std::string text;
    for (int i = 0; i < 334; ++i) text += "v 1 2 3\n";
    ASSERT_EQ(parse(text), obj_success);
    EXPECT_EQ(attrib_.num_vertices, 334);
    // The first result must go before the baseline is taken. Otherwise parse would release it
    // during the second run and the byte counts could not match.
    release();

    const size_t live = ge_live_bytes();
    testing::internal::CaptureStderr();
    // The added line feed makes an empty 335th line. It holds no statement but still counts toward
    // the limit.
    EXPECT_EQ(parse(text + "\n"), obj_too_many_lines);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("335 lines"), std::string::npos) << err;
    EXPECT_EQ(attrib_.vertices, nullptr);
    EXPECT_EQ(ge_live_bytes(), live);
}

TEST_F(obj_parser, every_failed_allocation_is_a_clean_failure) {
    // The text has positions, normals, texture coordinates, faces and two named shapes, so that
    // many kinds of result have to be allocated and released. It is parsed once without failures
    // to show that it is valid.
    const std::string text = "g a\nv 0 0 0\nvn 0 0 1\nvt 0 0\nf 1/1/1 1/1/1 1/1/1\ng b\nf 1 1 1\n";
    ASSERT_EQ(parse(text), obj_success);
    release();
    const size_t live = ge_live_bytes();
    // Each round makes a later allocation fail. Once n exceeds the number of allocations a parse
    // makes, the parse succeeds, which is why both results are accepted.
    for (uint32_t n = 1; n < 20; ++n) {
        alloc_fail_at(n);
        testing::internal::CaptureStderr();
        const int16_t result = parse(text);
        testing::internal::GetCapturedStderr();
        // The failure is switched off at once, so that a request still pending cannot hit a later
        // allocation.
        alloc_fail_at(0);
        EXPECT_TRUE(result == obj_success || result == obj_no_memory) << n;
        if (result == obj_no_memory) {
            EXPECT_EQ(attrib_.vertices, nullptr);
        }
        release();
        // The count is compared after success as well as after failure, which also shows that
        // release gives back a complete result.
        EXPECT_EQ(ge_live_bytes(), live) << "allocation " << n;
    }
}

// ---- fatal limits ----

using obj_parser_death = obj_parser;

TEST_F(obj_parser_death, six_corners_are_too_many_when_triangulating) {
    // The limit of 16 is held against three times the corner count: five corners give 15 and pass,
    // six give 18 and stop the program. EXPECT_EXIT runs the parse in a child process, so the
    // fixture here stays unchanged.
    EXPECT_EXIT(parse("f 1 2 3 4 5 6\n"), testing::ExitedWithCode(3),
                "Assertion failed: 3 \\* num_f < TINYOBJ_MAX_FACES_PER_F_LINE, file tobj, line [0-9]+\n"
                "Abnormal program termination");
}

TEST_F(obj_parser_death, sixteen_corners_are_too_many_without_triangulation) {
    EXPECT_EXIT(parse("f 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n", 0), testing::ExitedWithCode(3),
                "Assertion failed: num_f < TINYOBJ_MAX_FACES_PER_F_LINE, file tobj, line [0-9]+");
    // Sixty corners go far past the limit, and the program must still end with the same message.
    // Counting or storing the surplus corners must not bring it down in another way first.
    std::string many = "f";
    for (int i = 1; i <= 60; ++i) {
        many += ' ';
        many += std::to_string(i);
    }
    EXPECT_EXIT(parse(many + "\n", 0), testing::ExitedWithCode(3),
                "Assertion failed: num_f < TINYOBJ_MAX_FACES_PER_F_LINE, file tobj");
}

TEST_F(obj_parser_death, a_line_of_4095_bytes_is_too_long) {
    // The length compared leaves out the line feed: 1 + 4093 = 4094 is still allowed, and the line
    // after it is read as usual. One more x makes 4095, which ends the program.
    const std::string longest = "#" + std::string(4093, 'x') + "\n";
    ASSERT_EQ(parse(longest + "v 1 2 3\n"), obj_success);
    EXPECT_EXIT(parse("#" + std::string(4094, 'x') + "\n"), testing::ExitedWithCode(3),
                "Assertion failed: p_len < 4095, file tobj, line [0-9]+");
}

}  // namespace

// The material reader: statements, defaults, text-mode reading and the
// quirks of keywords, names and map strings.
#include <gtest/gtest.h>

#include "asset_fixture.h"
#include "assets/tobj.h"
#include "case_name.h"
#include "common/memory.h"

using namespace asset_fixture;

namespace {

// Each test writes a small material text to a scratch file, reads it with mtl_parse_file and
// checks the array that comes back. The fixture owns materials_ and count_: parse fills them and
// TearDown releases them, so a test looks at materials_[i] only after a successful parse. The
// shininess cases reuse the same fixture with a table of number spellings. The last tests check
// the limits and failures, where the results must come back as null and 0 and the live byte count
// must return to its earlier value.
class mtl_reader : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch_dir("mtl"); }
    // This runs after refused parses too, so free_materials is also called with a null array and a
    // count of 0.
    void TearDown() override {
        free_materials(materials_, count_);
        fs::remove_all(dir_);
    }
    // An earlier result is not released here. A second call within one test is fine only if the
    // first left materials_ null, as the refused parse in the 64k test does.
    int16_t parse(const std::string& content) {
        const fs::path path = dir_ / "m.mtl";
        write_file(path, content);
        return mtl_parse_file(&materials_, &count_, path.string().c_str());
    }

    fs::path dir_;
    mtl_material* materials_ = nullptr;
    uint16_t count_ = 0;
};

TEST_F(mtl_reader, reads_every_statement_into_its_field) {
    ASSERT_EQ(parse("newmtl all\n"
                    "Ka 0.1 0.2 0.3\nKd 1 2 3\nKs 4 5 6\nKt 7 8 9\nKe 0.5 0.25 0.125\n"
                    "Ni 1.5\nNs 96\nillum 2\nd 0.5\n"
                    "map_Ka a.ppm\nmap_Kd d.ppm\nmap_Ks s.ppm\nmap_Ns n.ppm\n"
                    "map_d alpha.ppm\ndisp h.ppm\nbump b.ppm\n"),
              mtl_success);
    ASSERT_EQ(count_, 1);
    const mtl_material& m = materials_[0];
    EXPECT_STREQ(m.name, "all");
    // 0.3 has no exact float form, so this check allows a small rounding difference. Values such
    // as 0.125 and 1.5 are exact and can be compared with plain equality.
    EXPECT_FLOAT_EQ(m.ambient[2], 0.3f);
    EXPECT_EQ(m.diffuse[1], 2.0f);
    EXPECT_EQ(m.specular[0], 4.0f);
    EXPECT_EQ(m.transmittance[2], 9.0f);
    EXPECT_EQ(m.emission[2], 0.125f);
    EXPECT_EQ(m.ior, 1.5f);
    EXPECT_EQ(m.shininess, 96.0f);
    EXPECT_EQ(m.illum, 2);
    EXPECT_EQ(m.dissolve, 0.5f);
    // A map string keeps the line feed that ended its line, while the name checked above stops
    // before it.
    EXPECT_STREQ(m.ambient_map, "a.ppm\n");
    EXPECT_STREQ(m.diffuse_map, "d.ppm\n");
    EXPECT_STREQ(m.specular_map, "s.ppm\n");
    EXPECT_STREQ(m.specular_highlight_map, "n.ppm\n");
    EXPECT_STREQ(m.alpha_map, "alpha.ppm\n");
    EXPECT_STREQ(m.displacement_map, "h.ppm\n");
    EXPECT_STREQ(m.bump_map, "b.ppm\n");
}

TEST_F(mtl_reader, defaults_hold_where_no_statement_says_otherwise) {
    ASSERT_EQ(parse("newmtl plain\n"), mtl_success);
    ASSERT_EQ(count_, 1);
    const mtl_material& m = materials_[0];
    // Shininess, ior and dissolve start at 1 rather than 0, so clearing a new material to zero
    // bytes would not be enough.
    EXPECT_EQ(m.shininess, 1.0f);
    EXPECT_EQ(m.ior, 1.0f);
    EXPECT_EQ(m.dissolve, 1.0f);
    EXPECT_EQ(m.illum, 0);
    EXPECT_EQ(m.diffuse[0], 0.0f);
    EXPECT_EQ(m.diffuse_map, nullptr);
    EXPECT_EQ(m.bump_map, nullptr);
}

TEST_F(mtl_reader, missing_numbers_read_as_zero) {
    // Ka gives two numbers, so its third component becomes 0. In the Kd line the x uses up a place
    // and reads as 0, which puts the 4 in the third component and not the second.
    ASSERT_EQ(parse("newmtl a\nKa 0.5 0.25\nKd\t 3 x 4\n"), mtl_success);
    EXPECT_EQ(materials_[0].ambient[0], 0.5f);
    EXPECT_EQ(materials_[0].ambient[1], 0.25f);
    EXPECT_EQ(materials_[0].ambient[2], 0.0f);
    EXPECT_EQ(materials_[0].diffuse[0], 3.0f);
    EXPECT_EQ(materials_[0].diffuse[1], 0.0f);
    EXPECT_EQ(materials_[0].diffuse[2], 4.0f);
}

TEST_F(mtl_reader, tr_is_one_minus_and_a_later_d_wins) {
    // Tr 0.25 stores 1 - 0.25 = 0.75 in dissolve. Material b gets the same 0.75 first, and its d
    // line then overwrites it with 1.
    ASSERT_EQ(parse("newmtl a\nTr 0.25\nnewmtl b\nTr 0.25\nd 1\n"), mtl_success);
    ASSERT_EQ(count_, 2);
    EXPECT_EQ(materials_[0].dissolve, 0.75f);
    EXPECT_EQ(materials_[1].dissolve, 1.0f);
}

// The text is placed straight after "Ns ", and value is the shininess expected from it.
struct shininess_case {
    const char* text;
    float value;
};
// GoogleTest finds this overload by argument type and uses it in failure messages, in place of a
// dump of the struct's bytes.
void PrintTo(const shininess_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class mtl_shininess : public mtl_reader, public testing::WithParamInterface<shininess_case> {};

TEST_P(mtl_shininess, reads_the_number_as_scanned) {
    ASSERT_EQ(parse(std::string("newmtl a\nNs ") + GetParam().text + "\n"), mtl_success);
    EXPECT_FLOAT_EQ(materials_[0].shininess, GetParam().value) << GetParam().text;
}

// Scanning stops at the first character that cannot continue the number, so 7z gives 7 and z gives
// 0. The .5 case gives 0, so a fraction needs a digit before its point.
INSTANTIATE_TEST_SUITE_P(numbers, mtl_shininess,
                         testing::Values(shininess_case{"1e2", 100}, shininess_case{"2.5E-1", 0.25f},
                                         shininess_case{"-3", -3}, shininess_case{"7z", 7}, shininess_case{"z", 0},
                                         shininess_case{".5", 0}),
                         [](const testing::TestParamInfo<shininess_case>& info) {
                             // Test names may not hold characters such as a point or a minus, so
                             // the text cannot serve as a name unchanged.
                             return spelled_name(info.param.text);
                         });

TEST_F(mtl_reader, keywords_need_a_blank_after_them) {
    // The bare Kd and Ns are followed directly by a line feed, which does not count as a blank. Ns
    // shows the difference best: an ignored line leaves the default 1, while a number read as
    // missing would give 0.
    ASSERT_EQ(parse("newmtl a\nKdx 1 2 3\nKd\nNs\n  \tKs 5 5 5\n"), mtl_success);
    EXPECT_EQ(materials_[0].diffuse[0], 0.0f) << "Kdx is not Kd";
    EXPECT_EQ(materials_[0].shininess, 1.0f) << "Ns at the end of its line is ignored";
    EXPECT_EQ(materials_[0].specular[0], 5.0f) << "leading blanks are skipped";
}

TEST_F(mtl_reader, map_strings_keep_extra_blanks_and_the_line_feed_and_the_last_one_wins) {
    // One blank after the keyword is taken as the separator and the second stays in the string,
    // hence the leading blank in the diffuse map.
    ASSERT_EQ(parse("newmtl a\nmap_Kd  first.ppm\nmap_Ks one\nmap_Ks two\n"), mtl_success);
    EXPECT_STREQ(materials_[0].diffuse_map, " first.ppm\n");
    EXPECT_STREQ(materials_[0].specular_map, "two\n");
}

TEST_F(mtl_reader, map_bump_and_bump_share_a_field) {
    // The last line has no line feed, so its string is just y, while x keeps the one from its own
    // line.
    ASSERT_EQ(parse("newmtl a\nmap_bump x\nnewmtl b\nbump y"), mtl_success);
    ASSERT_EQ(count_, 2);
    EXPECT_STREQ(materials_[0].bump_map, "x\n");
    EXPECT_STREQ(materials_[1].bump_map, "y");
}

TEST_F(mtl_reader, a_name_is_the_first_word) {
    // Unlike a map string, a name has its leading blanks skipped and ends at the next blank.
    ASSERT_EQ(parse("newmtl  wood oak\n"), mtl_success);
    ASSERT_EQ(count_, 1);
    EXPECT_STREQ(materials_[0].name, "wood");
}

TEST_F(mtl_reader, materials_come_in_file_order_and_need_a_newmtl) {
    // The first material sets its own Kd, which would hide a leaked 9 9 9. The stray map_Kd is
    // what shows that early statements do not reach it.
    ASSERT_EQ(parse("Kd 9 9 9\nmap_Kd before\nnewmtl first\nKd 1 1 1\nnewmtl second\nKd 2 2 2\n"), mtl_success);
    ASSERT_EQ(count_, 2);
    EXPECT_STREQ(materials_[0].name, "first");
    EXPECT_EQ(materials_[0].diffuse[0], 1.0f);
    EXPECT_EQ(materials_[0].diffuse_map, nullptr) << "statements before newmtl are dropped";
    EXPECT_STREQ(materials_[1].name, "second");
    EXPECT_EQ(materials_[1].diffuse[0], 2.0f);
}

TEST_F(mtl_reader, statements_without_newmtl_make_no_material) {
    ASSERT_EQ(parse("Kd 1 2 3\nmap_Kd x.ppm\n# comment\n"), mtl_success);
    EXPECT_EQ(count_, 0);
    // Success with no materials leaves the array null, so callers must go by the count.
    EXPECT_EQ(materials_, nullptr);
}

TEST_F(mtl_reader, newmtl_without_a_name_makes_an_empty_name) {
    ASSERT_EQ(parse("newmtl \nKd 1 1 1\n"), mtl_success);
    ASSERT_EQ(count_, 1);
    EXPECT_STREQ(materials_[0].name, "");
}

TEST_F(mtl_reader, text_mode_drops_carriage_returns_and_stops_at_ctrl_z) {
    // The 0x1a byte ends the text even though a whole statement follows it, and the carriage
    // returns are gone before the map string is stored.
    ASSERT_EQ(parse("newmtl a\r\nmap_Kd t.ppm\r\nNs 5\r\n\x1a"
                    "newmtl hidden\n"),
              mtl_success);
    ASSERT_EQ(count_, 1);
    EXPECT_STREQ(materials_[0].diffuse_map, "t.ppm\n");
    EXPECT_EQ(materials_[0].shininess, 5.0f);
}

TEST_F(mtl_reader, a_line_longer_than_the_buffer_goes_on_as_the_next_line) {
    // The first read takes 8191 bytes of the comment; the rest is read as a
    // line of its own and is a statement there.
    std::string text = "newmtl a\n#" + std::string(8190, 'x') + "Ns 5\n";
    // The # and 8190 x make exactly 8191 bytes, so the next read starts at the N of Ns. With one
    // more x it would start with xNs, which is no keyword.
    ASSERT_EQ(parse(text), mtl_success);
    EXPECT_EQ(materials_[0].shininess, 5.0f);
}

TEST_F(mtl_reader, long_names_are_cut_to_4095_characters) {
    ASSERT_EQ(parse("newmtl " + std::string(5000, 'n') + "\n"), mtl_success);
    ASSERT_EQ(count_, 1);
    // Comparing whole strings checks both the length and the place of the terminator: 905 of the
    // 5000 characters are dropped.
    EXPECT_EQ(std::string(materials_[0].name), std::string(4095, 'n'));
}

TEST_F(mtl_reader, failures_leave_the_results_empty) {
    EXPECT_EQ(mtl_parse_file(nullptr, &count_, "x.mtl"), mtl_invalid_argument);
    EXPECT_EQ(mtl_parse_file(&materials_, nullptr, "x.mtl"), mtl_invalid_argument);
    // The pointer starts at a local object, so the reader has to overwrite it without releasing
    // what it points to.
    mtl_material stale;
    mtl_material* results = &stale;  // must be reset on entry
    uint16_t count = 7;
    EXPECT_EQ(mtl_parse_file(&results, &count, (dir_ / "absent.mtl").string().c_str()), mtl_cannot_open);
    EXPECT_EQ(results, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(mtl_reader, more_materials_than_a_64k_array_holds_are_refused) {
    std::string text;
    for (int i = 0; i < 619; ++i) text += "newmtl m" + std::to_string(i) + "\n";
    // This is the baseline for the refused parse. If the partial array or a name stayed allocated,
    // the later comparison would show it.
    const size_t live = ge_live_bytes();
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse(text), mtl_too_many_materials);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("more than 618 materials"), std::string::npos) << err;
    EXPECT_EQ(materials_, nullptr);
    EXPECT_EQ(ge_live_bytes(), live) << "everything read so far is released";

    // This removes the last statement, m618, and leaves m0 to m617, which is exactly the 618
    // allowed.
    text.erase(text.rfind("newmtl"));
    EXPECT_EQ(parse(text), mtl_success);
    EXPECT_EQ(count_, 618);
}

}  // namespace

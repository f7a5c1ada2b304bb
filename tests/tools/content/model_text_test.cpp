// The two model files read with a small counter of the tests' own: the
// parser's limits, the corner format, normals that agree with the winding,
// the material files they name, and sizes that suit scene 6's transforms.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content.h"

namespace {

// What read_model collects from one file. Corners hold indices from 0, ready for positions and
// normals, although the file counts from 1. error gathers one line per problem, and an empty
// string means that none was found.
struct model_text {
    std::vector<std::string> lines;
    std::vector<std::array<double, 3>> positions, normals;
    struct corner {
        int v, vn;
    };
    std::vector<std::vector<corner>> faces;
    std::vector<std::string> libraries, materials_used;
    std::string error;
};

// An empty string is refused, so "//7" or ".5000" fails in the callers instead of passing for want
// of a wrong character.
bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// -?digits.dddd: every number printed with exactly four decimals.
bool four_decimal_number(const std::string& token) {
    const std::string body = !token.empty() && token[0] == '-' ? token.substr(1) : token;
    const size_t dot = body.find('.');
    // For "-0.5000" the body is "0.5000" with its dot at 1, and 6 - 1 - 1 leaves the four
    // decimals. "1e-05" has no dot and fails.
    return dot != std::string::npos && all_digits(body.substr(0, dot)) && body.size() - dot - 1 == 4 &&
           all_digits(body.substr(dot + 1));
}

// digits//digits: a position and a normal, no texture coordinate.
bool position_normal_corner(const std::string& token, int& v, int& vn) {
    // "3//7" gives v = 3 and vn = 7. "3/1/7" contains no double slash and is refused; v and vn are
    // set only on success.
    const size_t slashes = token.find("//");
    if (slashes == std::string::npos || !all_digits(token.substr(0, slashes)) || !all_digits(token.substr(slashes + 2)))
        return false;
    v = std::stoi(token.substr(0, slashes));
    vn = std::stoi(token.substr(slashes + 2));
    return true;
}

// Reads line by line and goes by the first word; lines with other keywords are kept in lines but
// not interpreted. It carries on after an error, so one run reports every bad line it meets.
model_text read_model(const std::string& text) {
    model_text m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        m.lines.push_back(line);
        std::istringstream ls(line);
        std::string keyword;
        ls >> keyword;
        if (keyword == "v" || keyword == "vn") {
            std::array<double, 3> p{};
            for (double& c : p) {
                std::string token;
                // If a number is missing the token stays empty, which four_decimal_number refuses,
                // so short lines are reported too.
                ls >> token;
                if (!four_decimal_number(token)) m.error += "not a four-decimal number: " + line + "\n";
                c = std::atof(token.c_str());
            }
            (keyword == "v" ? m.positions : m.normals).push_back(p);
        } else if (keyword == "f") {
            std::vector<model_text::corner> f;
            std::string token;
            while (ls >> token) {
                int v = 0, vn = 0;
                if (!position_normal_corner(token, v, vn)) {
                    m.error += "corner is not v//vn: " + line + "\n";
                    continue;
                }
                // The sizes are those reached so far, not the file's totals, so a face that names
                // a position or normal defined further down is an error.
                if (v < 1 || v > static_cast<int>(m.positions.size()) || vn < 1 ||
                    vn > static_cast<int>(m.normals.size())) {
                    m.error += "corner refers ahead or out of range: " + line + "\n";
                }
                f.push_back({v - 1, vn - 1});
            }
            m.faces.push_back(f);
        } else if (keyword == "mtllib") {
            std::string name;
            ls >> name;
            m.libraries.push_back(name);
        } else if (keyword == "usemtl") {
            std::string name;
            ls >> name;
            m.materials_used.push_back(name);
        }
    }
    return m;
}

std::set<std::string> material_names(const std::string& mtl) {
    std::set<std::string> names;
    std::istringstream in(mtl);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string keyword, name;
        ls >> keyword >> name;
        if (keyword == "newmtl") names.insert(name);
    }
    return names;
}

// A model with its material file, both as functions that return the text, and the limits its
// positions must keep. max_radius is measured from the y axis.
struct model_case {
    const char* name;
    std::string (*obj)();
    const char* library;
    std::string (*mtl)();
    // bounding box the scene's transforms are laid out for
    double min_y, max_y, centre_y_tolerance, max_radius;
};

void PrintTo(const model_case& c, std::ostream* os) { *os << c.name; }

// The tower's tolerance of 1e9 switches the centring check off, as that runs only for values below
// 1: a tower from 0 to 1.2 has its centre at 0.6, not 2.
const model_case models[] = {
    {"tornimp", tower_obj, "tornimp.mtl", tower_mtl, 0.0, 1.2, 1e9, 0.5},
    {"arkku", chest_obj, "arkku.mtl", chest_mtl, 0.0, 4.0, 0.05, 1.8},
};

class model_file : public testing::TestWithParam<model_case> {};

TEST_P(model_file, stays_within_every_parser_limit) {
    const model_case& c = GetParam();
    const std::string text = c.obj();
    model_text m = read_model(text);
    EXPECT_EQ(m.error, "");
    EXPECT_LT(text.size(), 65535u);
    EXPECT_EQ(text.back(), '\n') << "the last line needs its line feed";
    EXPECT_LT(m.lines.size(), 334u) << "the parser's line records fill one 64 KB block at 334";
    // getline drops the line feed, so 1 is added to count it.
    for (const std::string& l : m.lines) EXPECT_LT(l.size() + 1, 4095u);
    int triangles = 0;
    for (const auto& f : m.faces) {
        EXPECT_GE(f.size(), 3u);
        EXPECT_LE(f.size(), 5u) << "triangulating allows five corners at most";
        // A face with n corners splits into n - 2 triangles, so a pentagon counts as three.
        triangles += static_cast<int>(f.size()) - 2;
    }
    EXPECT_GT(triangles, 20);
    EXPECT_LE(triangles, 225) << "the painter's list holds 225 triangles a pass";
    EXPECT_FALSE(m.normals.empty());
}

TEST_P(model_file, normals_are_unit_length_and_agree_with_the_winding) {
    model_text m = read_model(GetParam().obj());
    // Rounding to four decimals shifts each component by at most 0.00005 and so the length by less
    // than 0.0001, which the tolerance of 0.0002 covers.
    for (const auto& n : m.normals) EXPECT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0, 2e-4);
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const auto& f = m.faces[i];
        // Newell's normal of the corners as written
        double nx = 0, ny = 0, nz = 0;
        // Sums over the edges, with the remainder joining the last corner to the first, so it
        // works for any number of corners. The triangle (0,0,0), (1,0,0), (0,1,0) gives nz = 1:
        // corners running counter-clockwise point the normal at the viewer.
        for (size_t k = 0; k < f.size(); ++k) {
            const auto& a = m.positions[static_cast<size_t>(f[k].v)];
            const auto& b = m.positions[static_cast<size_t>(f[(k + 1) % f.size()].v)];
            nx += (a[1] - b[1]) * (a[2] + b[2]);
            ny += (a[2] - b[2]) * (a[0] + b[0]);
            nz += (a[0] - b[0]) * (a[1] + b[1]);
        }
        double len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // Corners that coincide or lie on one line give a length of zero, which must stop the test
        // before the division below.
        ASSERT_GT(len, 1e-9) << "degenerate face " << i;
        for (const auto& corner : f) {
            const auto& n = m.normals[static_cast<size_t>(corner.vn)];
            // With both normals at unit length this is the cosine of the angle between them, and
            // 0.999 allows about 2.5 degrees. A face wound the wrong way gives a value near -1.
            EXPECT_GT((nx * n[0] + ny * n[1] + nz * n[2]) / len, 0.999)
                << "face " << i << " normal against its winding";
        }
    }
}

TEST_P(model_file, names_a_material_library_that_defines_what_it_uses) {
    const model_case& c = GetParam();
    model_text m = read_model(c.obj());
    ASSERT_EQ(m.libraries.size(), 1u);
    EXPECT_EQ(m.libraries[0], c.library);
    std::set<std::string> defined = material_names(c.mtl());
    EXPECT_FALSE(m.materials_used.empty());
    for (const std::string& used : m.materials_used) EXPECT_TRUE(defined.count(used)) << used;
    bool shipped = false;
    // The library name must also be among the generated files, or the model would refer to a file
    // that is not there.
    for (const content_file& f : all_content()) shipped = shipped || f.name == c.library;
    EXPECT_TRUE(shipped) << c.library << " is not written beside the model";
}

TEST_P(model_file, is_sized_for_the_scenes_transforms) {
    const model_case& c = GetParam();
    model_text m = read_model(c.obj());
    // lo and hi start beyond any real coordinate so that the first position replaces both.
    double lo = 1e9, hi = -1e9, radius = 0;
    for (const auto& p : m.positions) {
        lo = std::min(lo, p[1]);
        hi = std::max(hi, p[1]);
        radius = std::max(radius, std::sqrt(p[0] * p[0] + p[2] * p[2]));
    }
    EXPECT_GE(lo, c.min_y);
    EXPECT_LE(hi, c.max_y);
    // The scene flips the model and offsets the view by 2 in y: a model
    // centred on y = 2 lands in the middle of the screen.
    if (c.centre_y_tolerance < 1) {
        EXPECT_NEAR((lo + hi) / 2, 2.0, c.centre_y_tolerance);
    }
    // Copies come as near as z = 1 and the painter drops triangles nearer
    // than 0.2, so the model must stay well inside that about its axis.
    EXPECT_LE(radius, c.max_radius);
}

INSTANTIATE_TEST_SUITE_P(all, model_file, testing::ValuesIn(models),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(tower, spans_the_spacing_of_its_stacked_copies) {
    // scene 6 stacks copies 1.2 apart in y: the tower fills that height
    model_text m = read_model(tower_obj());
    double lo = 1e9, hi = -1e9;
    for (const auto& p : m.positions) {
        lo = std::min(lo, p[1]);
        hi = std::max(hi, p[1]);
    }
    // The sizing test only sets bounds, which a shorter tower would meet; this one needs both ends
    // reached. A shorter tower would leave gaps between copies, a taller one would overlap.
    EXPECT_DOUBLE_EQ(lo, 0.0);
    EXPECT_DOUBLE_EQ(hi, 1.2);
}

}  // namespace

// The two models of scene 6, written as Wavefront OBJ text with their
// material libraries. Geometry is built in integer units of 1/10000, so the
// printed numbers are exact and the same on every machine.
//
// The scene turns both models about their y axis and flips them upside
// down (a half turn about x or z), then views them with y offset by 2 and
// z offset from 1 to 10: the tower stands on y = 0 and is 1.2 high, the
// spacing of its stacked copies; the chest is centred on y = 2, which the
// flip and the view offset bring to the middle of the screen.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "content.h"
#include "fixed_math.h"

namespace {

constexpr int32_t unit = 10000;  // 1.0 in model units

using vec3 = std::array<int32_t, 3>;

vec3 operator+(vec3 a, vec3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }

struct face {
    std::vector<int> corners;  // vertex indices, counter-clockwise from outside
    int normal;
    std::string material;
};

class mesh_builder {
public:
    // Added to every position, to place a part built around round numbers.
    vec3 offset{0, 0, 0};

    int vertex(vec3 p) {
        p = p + offset;
        auto it = vertex_ids_.find(p);
        if (it != vertex_ids_.end()) return it->second;
        int id = static_cast<int>(vertices_.size());
        vertices_.push_back(p);
        vertex_ids_[p] = id;
        return id;
    }

    // A flat face through `points` (3..5 of them, planar). The corner order
    // is turned, if needed, so the face's normal points along `outward`.
    void add(std::vector<vec3> points, vec3 outward, const std::string& material) {
        int64_t n[3] = {0, 0, 0};
        // Newell's method: exact in integers for any planar polygon
        for (size_t i = 0; i < points.size(); ++i) {
            const vec3& a = points[i];
            const vec3& b = points[(i + 1) % points.size()];
            n[0] += static_cast<int64_t>(a[1] - b[1]) * (a[2] + b[2]);
            n[1] += static_cast<int64_t>(a[2] - b[2]) * (a[0] + b[0]);
            n[2] += static_cast<int64_t>(a[0] - b[0]) * (a[1] + b[1]);
        }
        int64_t along = n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2];
        if (along < 0) {
            std::vector<vec3> reversed(points.rbegin(), points.rend());
            points = reversed;
            n[0] = -n[0];
            n[1] = -n[1];
            n[2] = -n[2];
        }
        face f;
        for (const vec3& p : points) f.corners.push_back(vertex(p));
        f.normal = normal(n);
        f.material = material;
        faces_.push_back(f);
    }

    void quad(vec3 a, vec3 b, vec3 c, vec3 d, vec3 outward, const std::string& material) {
        add({a, b, c, d}, outward, material);
    }

    // An axis-aligned box [lo, hi]; `skip` holds faces to leave out as
    // "-x", "+x", "-y", "+y", "-z", "+z".
    void box(vec3 lo, vec3 hi, const std::string& material, const std::string& skip = "") {
        auto has = [&](const char* tag) { return skip.find(tag) != std::string::npos; };
        vec3 p[8];
        for (int i = 0; i < 8; ++i) p[i] = {(i & 1) ? hi[0] : lo[0], (i & 2) ? hi[1] : lo[1], (i & 4) ? hi[2] : lo[2]};
        if (!has("-x")) quad(p[0], p[2], p[6], p[4], {-1, 0, 0}, material);
        if (!has("+x")) quad(p[1], p[3], p[7], p[5], {1, 0, 0}, material);
        if (!has("-y")) quad(p[0], p[1], p[5], p[4], {0, -1, 0}, material);
        if (!has("+y")) quad(p[2], p[3], p[7], p[6], {0, 1, 0}, material);
        if (!has("-z")) quad(p[0], p[1], p[3], p[2], {0, 0, -1}, material);
        if (!has("+z")) quad(p[4], p[5], p[7], p[6], {0, 0, 1}, material);
    }

    int triangle_count() const {
        int n = 0;
        for (const face& f : faces_) n += static_cast<int>(f.corners.size()) - 2;
        return n;
    }

    std::string write(const std::string& header, const std::string& library) const;

private:
    int normal(const int64_t n[3]) {
        // unit length in 1/10000, rounded; equal directions share one line
        uint64_t len2 = static_cast<uint64_t>(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        int64_t len = isqrt(len2);
        if (len == 0) len = 1;
        vec3 v{static_cast<int32_t>(mul_div_round(n[0], unit, len)),
               static_cast<int32_t>(mul_div_round(n[1], unit, len)),
               static_cast<int32_t>(mul_div_round(n[2], unit, len))};
        auto it = normal_ids_.find(v);
        if (it != normal_ids_.end()) return it->second;
        int id = static_cast<int>(normals_.size());
        normals_.push_back(v);
        normal_ids_[v] = id;
        return id;
    }

    std::vector<vec3> vertices_;
    std::map<vec3, int> vertex_ids_;
    std::vector<vec3> normals_;
    std::map<vec3, int> normal_ids_;
    std::vector<face> faces_;
};

// A number with exactly four decimals, from integer units of 1/10000.
std::string fixed4(int32_t v) {
    std::string s = v < 0 ? "-" : "";
    uint32_t a = static_cast<uint32_t>(v < 0 ? -static_cast<int64_t>(v) : v);
    s += std::to_string(a / 10000);
    s += '.';
    std::string frac = std::to_string(a % 10000);
    s += std::string(4 - frac.size(), '0') + frac;
    return s;
}

std::string mesh_builder::write(const std::string& header, const std::string& library) const {
    std::string out = header;
    out += "mtllib " + library + "\n";
    for (const vec3& v : vertices_) out += "v " + fixed4(v[0]) + " " + fixed4(v[1]) + " " + fixed4(v[2]) + "\n";
    for (const vec3& n : normals_) out += "vn " + fixed4(n[0]) + " " + fixed4(n[1]) + " " + fixed4(n[2]) + "\n";
    std::string current;
    for (const face& f : faces_) {
        if (f.material != current) {
            out += "usemtl " + f.material + "\n";
            current = f.material;
        }
        out += "f";
        for (int c : f.corners) {
            out += ' ';
            out += std::to_string(c + 1);
            out += "//";
            out += std::to_string(f.normal + 1);
        }
        out += "\n";
    }
    return out;
}

// ---- the tower ----

// Corner k of an octagon of circumradius r at height y; the flat sides
// face the x and z axes.
vec3 octagon(int k, int32_t r, int32_t y) {
    int32_t a = 256 + k * 512;
    return {static_cast<int32_t>(mul_div_round(r, icos(a), trig_one)), y,
            static_cast<int32_t>(mul_div_round(r, isin(a), trig_one))};
}

// Radial direction of side k (between corners k and k + 1), scaled.
vec3 side_direction(int k, int32_t length) {
    int32_t a = (k + 1) * 512;
    return {static_cast<int32_t>(mul_div_round(length, icos(a), trig_one)), 0,
            static_cast<int32_t>(mul_div_round(length, isin(a), trig_one))};
}

// The band of quads between two octagon rings.
void octagon_band(mesh_builder& m, int32_t r0, int32_t y0, int32_t r1, int32_t y1, vec3 bias, const std::string& mat) {
    for (int k = 0; k < 8; ++k) {
        vec3 out = side_direction(k, 1000) + bias;
        m.quad(octagon(k, r0, y0), octagon(k + 1, r0, y0), octagon(k + 1, r1, y1), octagon(k, r1, y1), out, mat);
    }
}

mesh_builder build_tower() {
    mesh_builder m;
    // plinth: a wider octagon with a step up to the shaft
    octagon_band(m, 4600, 0, 4600, 1200, {0, 0, 0}, "stone");
    octagon_band(m, 4600, 1200, 3400, 1200, {0, 4000, 0}, "stone");  // the step's top
    m.add({octagon(0, 4600, 0), octagon(1, 4600, 0), octagon(2, 4600, 0), octagon(3, 4600, 0)}, {0, -1, 0}, "stone");
    m.add({octagon(4, 4600, 0), octagon(5, 4600, 0), octagon(6, 4600, 0), octagon(7, 4600, 0)}, {0, -1, 0}, "stone");
    m.add({octagon(0, 4600, 0), octagon(3, 4600, 0), octagon(4, 4600, 0), octagon(7, 4600, 0)}, {0, -1, 0}, "stone");
    // shaft, then the corbelled ring flaring out under the parapet
    octagon_band(m, 3400, 1200, 3400, 8200, {0, 0, 0}, "stone");
    octagon_band(m, 3400, 8200, 4400, 8800, {0, -300, 0}, "stone");
    octagon_band(m, 4400, 8800, 4400, 9600, {0, 0, 0}, "stone");
    // the walk behind the parapet, reaching in to the turret
    octagon_band(m, 4400, 9600, 2000, 9600, {0, 4000, 0}, "stone");
    // arrow slits on four sides, standing just proud of the wall
    for (int k = 0; k < 8; k += 2) {
        vec3 centre = side_direction(k, 3160);    // just outside the apothem 3141
        vec3 along = side_direction(k + 2, 220);  // half the slit's width along side k
        int32_t tx = along[0], tz = along[2];
        m.quad({centre[0] - tx, 5000, centre[2] - tz}, {centre[0] + tx, 5000, centre[2] + tz},
               {centre[0] + tx, 6400, centre[2] + tz}, {centre[0] - tx, 6400, centre[2] - tz}, side_direction(k, 1000),
               "window");
    }
    // merlons on the parapet, one over every side, open to the walk
    for (int k = 0; k < 8; ++k) {
        vec3 in = side_direction(k, 3560), out = side_direction(k, 4060);
        vec3 tangent = side_direction(k + 2, 500);
        int32_t tx = tangent[0], tz = tangent[2];
        vec3 a{in[0] - tx, 0, in[2] - tz}, b{in[0] + tx, 0, in[2] + tz};
        vec3 c{out[0] + tx, 0, out[2] + tz}, d{out[0] - tx, 0, out[2] - tz};
        auto at = [](vec3 p, int32_t y) { return vec3{p[0], y, p[2]}; };
        vec3 radial = side_direction(k, 1000);
        vec3 side_dir = side_direction(k + 2, 1000);
        m.quad(at(d, 9600), at(c, 9600), at(c, 10300), at(d, 10300), radial, "stone");
        m.quad(at(b, 9600), at(c, 9600), at(c, 10300), at(b, 10300), side_dir, "stone");
        m.quad(at(a, 9600), at(d, 9600), at(d, 10300), at(a, 10300), {-side_dir[0], 0, -side_dir[2]}, "stone");
        m.quad(at(a, 10300), at(b, 10300), at(c, 10300), at(d, 10300), {0, 1, 0}, "stone");
    }
    // the turret with its pointed roof, whose tip is the model's top
    octagon_band(m, 2000, 9600, 2000, 10500, {0, 0, 0}, "stone");
    octagon_band(m, 2000, 10500, 2600, 10500, {0, -4000, 0}, "roof");  // eaves from below
    for (int k = 0; k < 8; ++k) {
        vec3 out = side_direction(k, 1000) + vec3{0, 600, 0};
        m.add({octagon(k, 2600, 10500), octagon(k + 1, 2600, 10500), {0, 12000, 0}}, out, "roof");
    }
    return m;
}

// ---- the chest ----

// Point at angle step s (0..4, a quarter turn in two) on the lid's arc of
// radius r around the hinge line y = 22000, z = 0, at x.
vec3 lid_point(int32_t x, int s, int32_t r) {
    int32_t a = s * 512;  // 0, 45, 90, 135, 180 degrees
    return {x, 22000 + static_cast<int32_t>(mul_div_round(r, isin(a), trig_one)),
            static_cast<int32_t>(mul_div_round(r, icos(a), trig_one))};
}

mesh_builder build_chest() {
    mesh_builder m;
    // Built from the feet (y 0.75) to the straps over the lid (y 3.14);
    // lifted so its middle is y = 2.
    m.offset = {0, 550, 0};
    constexpr int32_t x0 = -15000, x1 = 15000, y0 = 9000, y1 = 22000, z0 = -9000, z1 = 9000;
    // body, open at the top where the lid sits
    m.box({x0, y0, z0}, {x1, y1, z1}, "wood", "+y");
    // the rounded lid: four slats over the arc and two pentagonal ends
    for (int s = 0; s < 4; ++s) {
        vec3 mid = lid_point(0, s, 9000) + lid_point(0, s + 1, 9000);
        vec3 out{0, mid[1] / 2 - 22000, mid[2] / 2};
        m.quad(lid_point(x0, s, 9000), lid_point(x1, s, 9000), lid_point(x1, s + 1, 9000), lid_point(x0, s + 1, 9000),
               out, "wood");
    }
    for (int32_t x : {x0, x1}) {
        std::vector<vec3> end;
        for (int s = 0; s <= 4; ++s) end.push_back(lid_point(x, s, 9000));
        m.add(end, {x, 0, 0}, "wood");
    }
    // two iron straps over front, lid and back
    for (int32_t sx : {-9000, 9000}) {
        int32_t a = sx - 800, b = sx + 800;
        m.box({a, y0 + 400, z1}, {b, y1, z1 + 400}, "iron", "-z");
        m.box({a, y0 + 400, z0 - 400}, {b, y1, z0}, "iron", "+z");
        for (int s = 0; s < 4; ++s) {
            vec3 mid = lid_point(0, s, 9400) + lid_point(0, s + 1, 9400);
            vec3 out{0, mid[1] / 2 - 22000, mid[2] / 2};
            m.quad(lid_point(a, s, 9400), lid_point(b, s, 9400), lid_point(b, s + 1, 9400), lid_point(a, s + 1, 9400),
                   out, "iron");
        }
    }
    // the lock plate with its keyhole
    m.box({-2000, 19000, z1}, {2000, 23500, z1 + 600}, "gold", "-z");
    m.quad({-400, 20000, z1 + 620}, {400, 20000, z1 + 620}, {400, 21800, z1 + 620}, {-400, 21800, z1 + 620}, {0, 0, 1},
           "iron");
    // feet at the corners
    for (int32_t fx : {x0 + 200, x1 - 2200}) {
        for (int32_t fz : {z0 + 200, z1 - 2200}) m.box({fx, 7500, fz}, {fx + 2000, y0, fz + 2000}, "iron", "-y+y");
    }
    // carrying handles on the ends
    m.box({x0 - 900, 17000, -3000}, {x0, 18500, 3000}, "iron", "+x");
    m.box({x1, 17000, -3000}, {x1 + 900, 18500, 3000}, "iron", "-x");
    return m;
}

std::string material_library(const char* title, const std::vector<std::array<std::string, 3>>& materials) {
    // name, diffuse colour, shininess
    std::string out = std::string("# ") + title + "\n";
    for (const auto& m : materials) {
        out += "\nnewmtl " + m[0] + "\n";
        out += "Ka 0.1000 0.1000 0.1000\n";
        out += "Kd " + m[1] + "\n";
        out += "Ks 0.2000 0.2000 0.2000\n";
        out += "Ns " + m[2] + "\n";
        out += "d 1.0000\n";
        out += "illum 2\n";
    }
    return out;
}

}  // namespace

std::string tower_obj() {
    return build_tower().write("# tornimp: a castle tower, 1.2 high, standing on y = 0\no tower\n", "tornimp.mtl");
}

std::string chest_obj() {
    return build_chest().write("# arkku: an iron-bound treasure chest, centred on y = 2\no chest\n", "arkku.mtl");
}

std::string tower_mtl() {
    return material_library("tornimp materials", {{"stone", "0.6200 0.5800 0.5200", "8.0000"},
                                                  {"window", "0.0800 0.0600 0.1000", "1.0000"},
                                                  {"roof", "0.6400 0.1600 0.1200", "12.0000"}});
}

std::string chest_mtl() {
    return material_library("arkku materials", {{"wood", "0.5000 0.3000 0.1400", "6.0000"},
                                                {"iron", "0.2800 0.2800 0.3200", "40.0000"},
                                                {"gold", "0.9000 0.7200 0.2200", "80.0000"}});
}

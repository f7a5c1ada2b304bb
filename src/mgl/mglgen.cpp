#include "mgl/mglgen.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/fatal.h"
#include "mgl/mgl.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct surface_point {
    float n[3];
    float pos[3];
};

// An angle's cosine and sine, taken in double and stored as floats.
struct angle_trig {
    float c, s;
};

// The generators meet the same angles in every frame (their parameters
// start at the same value and step by the same float), so the pairs are
// kept in a small table keyed by the angle's bits: a pair found there is
// the one the library gave for that angle before.
struct trig_entry {
    uint32_t bits;
    bool filled;
    angle_trig value;
};
trig_entry trig_table[512];

angle_trig trig(float angle) {
    uint32_t bits;
    std::memcpy(&bits, &angle, sizeof bits);
    trig_entry& e = trig_table[(bits * 2654435761u) >> 23];
    if (e.filled && e.bits == bits) return e.value;
    const angle_trig value = {static_cast<float>(std::cos(static_cast<double>(angle))),
                              static_cast<float>(std::sin(static_cast<double>(angle)))};
    e = {bits, true, value};
    return value;
}

void emit(const surface_point& sp, float p, float q) {
    mgl_normal(sp.n[0], sp.n[1], sp.n[2]);
    mgl_texcoord(p, q);
    mgl_vertex3(sp.pos[0], sp.pos[1], sp.pos[2]);
}

// Unit direction shared by the sphere and the tube of the torus: theta runs
// around the y axis, phi from +y (0) down to -y.
void direction(const angle_trig& theta, const angle_trig& phi, float* n) {
    n[0] = static_cast<float>(static_cast<double>(theta.c) * phi.s);
    n[1] = phi.c;
    n[2] = static_cast<float>(static_cast<double>(theta.s) * phi.s);
}

struct sphere_surface {
    float radius;
    static float theta(float p) { return static_cast<float>(p * 2.0 * pi); }
    static float phi(float q) { return static_cast<float>(q * pi); }
    surface_point at(const angle_trig& theta, const angle_trig& phi) const {
        surface_point sp;
        direction(theta, phi, sp.n);
        for (int k = 0; k < 3; ++k) sp.pos[k] = static_cast<float>(static_cast<double>(radius) * sp.n[k]);
        return sp;
    }
};

struct torus_surface {
    float ring_radius, tube_radius;
    static float theta(float p) { return static_cast<float>(p * 2.0 * pi); }
    static float phi(float q) { return static_cast<float>(q * 2.0 * pi); }
    surface_point at(const angle_trig& theta, const angle_trig& phi) const {
        surface_point sp;
        direction(theta, phi, sp.n);
        const float cx = static_cast<float>(static_cast<double>(ring_radius) * theta.c);
        const float cz = static_cast<float>(static_cast<double>(ring_radius) * theta.s);
        sp.pos[0] = static_cast<float>(cx + static_cast<double>(tube_radius) * sp.n[0]);
        sp.pos[1] = static_cast<float>(static_cast<double>(tube_radius) * sp.n[1]);
        sp.pos[2] = static_cast<float>(cz + static_cast<double>(tube_radius) * sp.n[2]);
        return sp;
    }
};

// The parameters are accumulated by float addition, not recomputed from the
// loop counters, so the last rows carry the accumulated rounding. Every
// corner is evaluated afresh; only the sines and cosines of parameter values
// met before in this pass are reused (and those of angles met in earlier
// passes come from trig's table), which gives the same floats at a quarter
// of the cost.
//
// Each corner is the same record in every quad that shares it (the same
// parameters, the same surface point), so while nothing observes single
// vertices the corners are made and transformed once, a row of them at a
// time, and the quads are dispatched from them in the order of the emitting
// loop below.
template <typename surface>
void shared_corners(int16_t usub, int16_t vsub, float du, float dv, float vstart, const surface& surf) {
    static std::vector<angle_trig> phi;
    static std::vector<float> v_at;
    static std::vector<mgl_vtx> row0, row1;
    const size_t columns = static_cast<size_t>(vsub) + 1;
    phi.resize(columns);
    v_at.resize(columns);
    row0.resize(columns);
    row1.resize(columns);
    float v = vstart;
    for (size_t j = 0; j < columns; ++j) {
        v_at[j] = v;
        phi[j] = trig(surface::phi(v));
        v = v + dv;
    }
    const auto make_row = [&](std::vector<mgl_vtx>& row, float u) {
        const angle_trig theta = trig(surface::theta(u));
        for (size_t j = 0; j < columns; ++j) {
            const surface_point sp = surf.at(theta, phi[j]);
            mgl_corner_record(row[j], sp.n, u, v_at[j], sp.pos[0], sp.pos[1], sp.pos[2], 1.0f);
        }
        mgl_corners_transform(row.data(), static_cast<int16_t>(columns));
    };
    float u = 0.0f;
    make_row(row0, u);
    for (int16_t i = 0; i < usub; ++i) {
        const float u1 = u + du;
        make_row(row1, u1);
        for (size_t j = 0; j + 1 < columns; ++j) mgl_corner_quad(row0[j], row1[j], row1[j + 1], row0[j + 1]);
        row0.swap(row1);
        u = u1;
    }
    // The current attributes end as the emitting loop leaves them: those of
    // the last quad's fourth corner.
    const mgl_vtx& last = row1[columns - 1];
    mgl_normal(last.nx, last.ny, last.nz);
    mgl_texcoord(last.s, last.t);
}

template <typename surface>
void parametric(int16_t usub, int16_t vsub, float urange, float vstart, float vrange, const surface& surf) {
    GE_ASSERT(usub > 2, "mglgen");
    GE_ASSERT(vsub > 2, "mglgen");
    const float du = static_cast<float>(static_cast<double>(urange) / usub);
    const float dv = static_cast<float>(static_cast<double>(vrange) / vsub);
    mgl_begin(MGL_QUADS);
    if (mgl_corners_usable()) {
        shared_corners(usub, vsub, du, dv, vstart, surf);
        mgl_end();
        return;
    }
    float u = 0.0f;
    for (int16_t i = 0; i < usub; ++i) {
        const float u1 = u + du;
        const angle_trig theta0 = trig(surface::theta(u)), theta1 = trig(surface::theta(u1));
        float v = vstart;
        angle_trig phi0 = trig(surface::phi(v));
        for (int16_t j = 0; j < vsub; ++j) {
            const float v1 = v + dv;
            const angle_trig phi1 = trig(surface::phi(v1));
            emit(surf.at(theta0, phi0), u, v);
            emit(surf.at(theta1, phi0), u1, v);
            emit(surf.at(theta1, phi1), u1, v1);
            emit(surf.at(theta0, phi1), u, v1);
            v = v + dv;  // the same float as v1
            phi0 = phi1;
        }
        u = u + du;
    }
    mgl_end();
}

}  // namespace

void mglgen_cube(float size) {
    const float h = static_cast<float>(size * 0.5);
    struct face {
        float n[3];
        float v[4][3];
    };
    const face faces[6] = {
        {{0, 0, 1}, {{-h, h, h}, {-h, -h, h}, {h, -h, h}, {h, h, h}}},
        {{0, 0, -1}, {{h, h, -h}, {h, -h, -h}, {-h, -h, -h}, {-h, h, -h}}},
        {{1, 0, 0}, {{h, h, h}, {h, -h, h}, {h, -h, -h}, {h, h, -h}}},
        {{-1, 0, 0}, {{-h, h, -h}, {-h, -h, -h}, {-h, -h, h}, {-h, h, h}}},
        {{0, 1, 0}, {{-h, h, -h}, {-h, h, h}, {h, h, h}, {h, h, -h}}},
        {{0, -1, 0}, {{h, -h, -h}, {h, -h, h}, {-h, -h, h}, {-h, -h, -h}}},
    };
    static const float st[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    mgl_begin(MGL_QUADS);
    for (const face& f : faces)
        for (int k = 0; k < 4; ++k) {
            mgl_normal(f.n[0], f.n[1], f.n[2]);
            mgl_texcoord(st[k][0], st[k][1]);
            mgl_vertex3(f.v[k][0], f.v[k][1], f.v[k][2]);
        }
    mgl_end();
}

void mglgen_sphere(float radius, int16_t usub, int16_t vsub) { mglgen_sphere_part(radius, usub, vsub, 1.0f, 1.0f); }

void mglgen_sphere_part(float radius, int16_t usub, int16_t vsub, float urange, float vrange) {
    parametric(usub, vsub, urange, 0.0f, vrange, sphere_surface{radius});
}

void mglgen_torus(float ring_radius, float tube_radius, int16_t usub, int16_t vsub) {
    mglgen_torus_part(ring_radius, tube_radius, usub, vsub, 1.0f, 0.0f, 1.0f);
}

void mglgen_torus_part(float ring_radius, float tube_radius, int16_t usub, int16_t vsub, float urange, float vstart,
                       float vend) {
    const float vrange = static_cast<float>(static_cast<double>(vend) - vstart);
    parametric(usub, vsub, urange, vstart, vrange, torus_surface{ring_radius, tube_radius});
}

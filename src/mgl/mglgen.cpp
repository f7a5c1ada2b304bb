#include "mgl/mglgen.h"

#include <cmath>

#include "common/fatal.h"
#include "mgl/mgl.h"

namespace {

constexpr double pi = 3.14159265358979323846;

struct surface_point {
    float n[3];
    float pos[3];
};

void emit(const surface_point& sp, float p, float q) {
    mgl_normal(sp.n[0], sp.n[1], sp.n[2]);
    mgl_texcoord(p, q);
    mgl_vertex3(sp.pos[0], sp.pos[1], sp.pos[2]);
}

// Unit direction shared by the sphere and the tube of the torus: theta runs
// around the y axis, phi from +y (0) down to -y (pi).
void direction(float theta, float phi, float* n) {
    const float ct = static_cast<float>(std::cos(static_cast<double>(theta)));
    const float st = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float cp = static_cast<float>(std::cos(static_cast<double>(phi)));
    const float sp = static_cast<float>(std::sin(static_cast<double>(phi)));
    n[0] = static_cast<float>(static_cast<double>(ct) * sp);
    n[1] = cp;
    n[2] = static_cast<float>(static_cast<double>(st) * sp);
}

surface_point sphere_point(float radius, float p, float q) {
    surface_point sp;
    const float theta = static_cast<float>(p * 2.0 * pi);
    const float phi = static_cast<float>(q * pi);
    direction(theta, phi, sp.n);
    for (int k = 0; k < 3; ++k) sp.pos[k] = static_cast<float>(static_cast<double>(radius) * sp.n[k]);
    return sp;
}

surface_point torus_point(float ring_radius, float tube_radius, float p, float q) {
    surface_point sp;
    const float theta = static_cast<float>(p * 2.0 * pi);
    const float phi = static_cast<float>(q * 2.0 * pi);
    direction(theta, phi, sp.n);
    const float cx = static_cast<float>(ring_radius * std::cos(static_cast<double>(theta)));
    const float cz = static_cast<float>(ring_radius * std::sin(static_cast<double>(theta)));
    sp.pos[0] = static_cast<float>(cx + static_cast<double>(tube_radius) * sp.n[0]);
    sp.pos[1] = static_cast<float>(static_cast<double>(tube_radius) * sp.n[1]);
    sp.pos[2] = static_cast<float>(cz + static_cast<double>(tube_radius) * sp.n[2]);
    return sp;
}

// The parameters are accumulated by float addition, not recomputed from the
// loop counters, so the last rows carry the accumulated rounding.
template <typename point_fn>
void parametric(int16_t usub, int16_t vsub, float urange, float vstart, float vrange, point_fn point) {
    GE_ASSERT(usub > 2, "mglgen");
    GE_ASSERT(vsub > 2, "mglgen");
    const float du = static_cast<float>(static_cast<double>(urange) / usub);
    const float dv = static_cast<float>(static_cast<double>(vrange) / vsub);
    mgl_begin(MGL_QUADS);
    float u = 0.0f;
    for (int16_t i = 0; i < usub; ++i) {
        float v = vstart;
        for (int16_t j = 0; j < vsub; ++j) {
            const float u1 = u + du;
            const float v1 = v + dv;
            emit(point(u, v), u, v);
            emit(point(u1, v), u1, v);
            emit(point(u1, v1), u1, v1);
            emit(point(u, v1), u, v1);
            v = v + dv;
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

void mglgen_sphere(float radius, int16_t usub, int16_t vsub) {
    mglgen_sphere_part(radius, usub, vsub, 1.0f, 1.0f);
}

void mglgen_sphere_part(float radius, int16_t usub, int16_t vsub, float urange, float vrange) {
    parametric(usub, vsub, urange, 0.0f, vrange,
               [radius](float p, float q) { return sphere_point(radius, p, q); });
}

void mglgen_torus(float ring_radius, float tube_radius, int16_t usub, int16_t vsub) {
    mglgen_torus_part(ring_radius, tube_radius, usub, vsub, 1.0f, 0.0f, 1.0f);
}

void mglgen_torus_part(float ring_radius, float tube_radius, int16_t usub, int16_t vsub, float urange,
                       float vstart, float vend) {
    const float vrange = static_cast<float>(static_cast<double>(vend) - vstart);
    parametric(usub, vsub, urange, vstart, vrange, [ring_radius, tube_radius](float p, float q) {
        return torus_point(ring_radius, tube_radius, p, q);
    });
}

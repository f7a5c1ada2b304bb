// The renderer's two matrix stacks and the matrices its callers multiply
// onto them. Column-major, post-multiplying; every element is a 32-bit float
// formed in double and rounded once, as in the vertex pipeline.

#include <cmath>
#include <cstring>

#include "common/fatal.h"
#include "mgl/matrix_rows.h"
#include "mgl/mgl.h"

using namespace mgl_detail;

namespace {

constexpr double pi = 3.14159265358979323846;

// The same record that current() reads, so a mode or depth changed here takes effect there at
// once.
mgl_state& st = mgl_context;

void set_identity(float* m) {
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// C = C x M on the current matrix.
void post_multiply(const float* m) {
    float* c = current();
    float product[16];
    mgl_matrix_product(product, c, m);
    std::memcpy(c, product, sizeof product);
}

}  // namespace

// Row r of a lies at a[r], a[4 + r], a[8 + r] and a[12 + r], and column c of b at b[c * 4]
// onwards. A product of two floats is exact in double, so before the final cast only the additions
// can round.
void mgl_matrix_product(float* out, const float* a, const float* b) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c * 4 + r] = static_cast<float>(
                static_cast<double>(a[r]) * b[c * 4] + static_cast<double>(a[4 + r]) * b[c * 4 + 1] +
                static_cast<double>(a[8 + r]) * b[c * 4 + 2] + static_cast<double>(a[12 + r]) * b[c * 4 + 3]);
}

void mgl_transform4(float* out, const float* m, float x, float y, float z, float w) {
    transform_rows(out, m, x, y, z, w);
}

void mgl_matrix_mode(int16_t mode) {
    // The mode indexes the two stacks; anything else would address memory
    // beyond them.
    GE_ASSERT(mode == MGL_MODELVIEW || mode == MGL_PROJECTION, "mingl");
    st.matrix_mode = mode;
}

// The pointer refers to the live stack entry: later multiplications show through it, but after a
// push, pop or mode change it may no longer be the current matrix.
const float* mgl_current_matrix() { return current(); }

// Duplicates the top, so the new level starts from the same matrix. Depth is an index from 0 to 7,
// which allows seven pushes above the base entry; the eighth is fatal.
void mgl_push_matrix() {
    int16_t& depth = st.stack_depth[st.matrix_mode];
    if (depth >= MGL_MAX_STACK - 1) fatal_error("mgl_push_matrix: stack overflow\n");
    float(*stack)[16] = st.stacks[st.matrix_mode];
    std::memcpy(stack[depth + 1], stack[depth], sizeof stack[0]);
    ++depth;
}

// Nothing is copied: the entry below was left untouched since the push and simply becomes current
// again. The base entry at depth 0 cannot be popped.
void mgl_pop_matrix() {
    int16_t& depth = st.stack_depth[st.matrix_mode];
    if (depth <= 0) fatal_error("mgl_pop_matrix: stack underflow\n");
    --depth;
}

void mgl_load_matrix(const float* m) { std::memcpy(current(), m, 16 * sizeof(float)); }
void mgl_load_identity() { set_identity(current()); }
void mgl_mult_matrix(const float* m) { post_multiply(m); }

void mgl_translate(float x, float y, float z) {
    float m[16];
    set_identity(m);
    m[12] = x;
    m[13] = y;
    m[14] = z;
    post_multiply(m);
}

// Builds the axis-angle matrix for an angle in degrees. For 90 degrees about (0, 0, 1), s is 1 and
// c nearly 0, so m[1] is 1 and m[4] is -1, and (1, 0, 0) turns to (0, 1, 0). A zero axis leaves
// only c on the first three diagonal elements, which scales by the cosine.
void mgl_rotate(float angle, float x, float y, float z) {
    const float a = static_cast<float>(angle * pi / 180.0);
    const float s = static_cast<float>(std::sin(static_cast<double>(a)));
    const float c = static_cast<float>(std::cos(static_cast<double>(a)));
    const float t = static_cast<float>(1.0 - c);
    // The axis is taken as given: a long axis scales as well as rotates.
    const float xx = static_cast<float>(static_cast<double>(x) * x);
    const float yy = static_cast<float>(static_cast<double>(y) * y);
    const float zz = static_cast<float>(static_cast<double>(z) * z);
    const double dx = x, dy = y, dz = z;
    float m[16];
    set_identity(m);
    m[0] = static_cast<float>((1.0 - xx) * c + xx);
    m[1] = static_cast<float>(dx * dy * t + dz * s);
    m[2] = static_cast<float>(dx * dz * t - dy * s);
    m[4] = static_cast<float>(dx * dy * t - dz * s);
    m[5] = static_cast<float>((1.0 - yy) * c + yy);
    m[6] = static_cast<float>(dy * dz * t + dx * s);
    m[8] = static_cast<float>(dx * dz * t + dy * s);
    m[9] = static_cast<float>(dy * dz * t - dx * s);
    m[10] = static_cast<float>((1.0 - zz) * c + zz);
    post_multiply(m);
}

void mgl_scale(float x, float y, float z) {
    float m[16];
    set_identity(m);
    m[0] = x;
    m[5] = y;
    m[10] = z;
    post_multiply(m);
}

// Maps left and right to -1 and 1, and likewise the other two pairs, with z negated because the
// view looks down -z. With left 0 and right 320, m[0] is 0.00625 and m[12] is -1, so x = 320 gives
// 2 - 1 = 1. The bounds of a pair must differ, since their difference is a divisor.
void mgl_ortho(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    const float rl = static_cast<float>(static_cast<double>(right) - left);
    const float tb = static_cast<float>(static_cast<double>(top) - bottom);
    const float fn = static_cast<float>(static_cast<double>(far_plane) - near_plane);
    float m[16];
    set_identity(m);
    m[0] = static_cast<float>(2.0 / rl);
    m[5] = static_cast<float>(2.0 / tb);
    m[10] = static_cast<float>(-2.0 / fn);
    m[12] = static_cast<float>(-(static_cast<double>(right) + left) / rl);
    m[13] = static_cast<float>(-(static_cast<double>(top) + bottom) / tb);
    m[14] = static_cast<float>(-(static_cast<double>(far_plane) + near_plane) / fn);
    post_multiply(m);
}

void mgl_frustum(float left, float right, float bottom, float top, float near_plane, float far_plane) {
    const float rl = static_cast<float>(static_cast<double>(right) - left);
    const float tb = static_cast<float>(static_cast<double>(top) - bottom);
    const float fn = static_cast<float>(static_cast<double>(far_plane) - near_plane);
    float m[16];
    set_identity(m);
    m[0] = static_cast<float>(2.0 * near_plane / rl);
    m[5] = static_cast<float>(2.0 * near_plane / tb);
    // These two shift an off-centre window; both are zero when the bounds are symmetric, as
    // mgl_perspective passes them.
    m[8] = static_cast<float>((static_cast<double>(right) + left) / rl);
    m[9] = static_cast<float>((static_cast<double>(top) + bottom) / tb);
    m[10] = static_cast<float>(-(static_cast<double>(far_plane) + near_plane) / fn);
    m[11] = -1.0f;
    // With near 1 and far 3, m[10] is -2 and m[14] is -3. A point at z = -1 gets clip z -1 and w
    // 2, hence depth -0.5, and one at z = -3 gets 3 / 4 = 0.75, so the planes do not land on -1
    // and 1.
    m[14] = static_cast<float>(-2.0 * far_plane * near_plane / fn);
    // Element 15 keeps its identity 1: clip w is w - z, so a point d in front
    // of the eye divides by d + 1. The show's perspective depends on it.
    post_multiply(m);
}

// fovy is the full vertical angle in degrees, so half of it gives the top edge on the near plane:
// 90 degrees with near 1 gives top 1, and an aspect of 1.5 makes right 1.5.
void mgl_perspective(float fovy, float aspect, float near_plane, float far_plane) {
    const float a = static_cast<float>(fovy * pi / 180.0);
    const float top = static_cast<float>(std::tan(a / 2.0) * near_plane);
    const float right = static_cast<float>(static_cast<double>(top) * aspect);
    mgl_frustum(-right, right, -top, top, near_plane, far_plane);
}

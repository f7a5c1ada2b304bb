#pragma once
// The matrix products the vertex pipeline (mingl.cpp) and the matrix stacks
// (matrix.cpp) share, inline so both form them with the same rounding.

#include "mgl/mgl.h"

namespace mgl_detail {

// Two rows at a time in double lanes: each row's sum is still formed left
// to right, m[r] x + m[4 + r] y + m[8 + r] z (+ m[12 + r] w), and rounded to
// float once, so the results are those of the plain scalar expression.
using double2 = double __attribute__((vector_size(16)));

inline void column(const float* m, double2& rows01, double2& rows23) {
    rows01 = double2{m[0], m[1]};
    rows23 = double2{m[2], m[3]};
}

inline void store_rows(float* out, const double2& rows01, const double2& rows23, int count) {
    out[0] = static_cast<float>(rows01[0]);
    out[1] = static_cast<float>(rows01[1]);
    out[2] = static_cast<float>(rows23[0]);
    if (count == 4) out[3] = static_cast<float>(rows23[1]);
}

inline void transform_rows(float* out, const float* m, float x, float y, float z, float w) {
    double2 a01, a23, b01, b23, c01, c23, d01, d23;
    column(m, a01, a23);
    column(m + 4, b01, b23);
    column(m + 8, c01, c23);
    column(m + 12, d01, d23);
    const double dx = x, dy = y, dz = z, dw = w;
    const double2 r01 = a01 * dx + b01 * dy + c01 * dz + d01 * dw;
    const double2 r23 = a23 * dx + b23 * dy + c23 * dz + d23 * dw;
    store_rows(out, r01, r23, 4);
}

// The upper-left 3 x 3 only (normals).
inline void transform_rows3(float* out, const float* m, float x, float y, float z) {
    double2 a01, a23, b01, b23, c01, c23;
    column(m, a01, a23);
    column(m + 4, b01, b23);
    column(m + 8, c01, c23);
    const double dx = x, dy = y, dz = z;
    const double2 r01 = a01 * dx + b01 * dy + c01 * dz;
    const double2 r23 = a23 * dx + b23 * dy + c23 * dz;
    store_rows(out, r01, r23, 3);
}

// The top of the selected stack and of the two named stacks.
inline float* current() {
    mgl_state& st = mgl_context;
    return st.stacks[st.matrix_mode][st.stack_depth[st.matrix_mode]];
}
inline const float* modelview() { return mgl_context.stacks[MGL_MODELVIEW][mgl_context.stack_depth[MGL_MODELVIEW]]; }
inline const float* projection() { return mgl_context.stacks[MGL_PROJECTION][mgl_context.stack_depth[MGL_PROJECTION]]; }

}  // namespace mgl_detail

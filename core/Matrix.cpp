/*
 * Builds and combines 4x4 float matrices through caller-supplied storage, keeping no state between
 * calls. The constructors for sparse matrices zero the sixteen elements first and then fill in the
 * non-zero ones, while the view and combined-transform builders write every element directly. The
 * projections check for zero divisors before touching the output and fall back to the identity.
 * Products and the inverse read their operands while results are being formed, so overlap between
 * input and output matters there.
 */
#include "core/Matrix.h"

#include <cmath>
#include <cstring>

namespace {

Vector3 Sub(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Needs a vector of non-zero length: a zero vector divides 0 by 0 and gives NaN in all three
// components.
Vector3 Normalise(const Vector3& v) {
    float len = std::sqrt(Dot(v, v));
    return {v.x / len, v.y / len, v.z / len};
}

// The member is an array, so sizeof covers all 64 bytes. Callers rely on this for every element
// they don't set afterwards.
void Clear(Matrix* out) { std::memset(out->m, 0, sizeof out->m); }

}  // namespace

void Matrix_Identity(Matrix* out) {
    Clear(out);
    out->m[0] = out->m[5] = out->m[10] = out->m[15] = 1.0f;
}

// Each element is stored as soon as it is computed. If out were a, writing column 0 of a row would
// spoil the value that columns 1 to 3 still have to read.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[4 * r + c] = a->m[4 * r] * b->m[c] + a->m[4 * r + 1] * b->m[4 + c] +
                                a->m[4 * r + 2] * b->m[8 + c] + a->m[4 * r + 3] * b->m[12 + c];
}

Matrix* Matrix_MultiplyUnrolled(Matrix* out, const Matrix* a, const Matrix* b) {
    const float* B = b->m;
    for (int r = 0; r < 4; ++r) {
        // The row of a is copied before the same row of out is written, so out may be a here. It
        // may not be b, whose elements are read again for every row.
        const float a0 = a->m[4 * r], a1 = a->m[4 * r + 1], a2 = a->m[4 * r + 2], a3 = a->m[4 * r + 3];
        float* o = out->m + 4 * r;
        o[0] = a0 * B[0] + a1 * B[4] + a2 * B[8] + a3 * B[12];
        o[1] = a0 * B[1] + a1 * B[5] + a2 * B[9] + a3 * B[13];
        o[2] = a0 * B[2] + a1 * B[6] + a2 * B[10] + a3 * B[14];
        o[3] = a0 * B[3] + a1 * B[7] + a2 * B[11] + a3 * B[15];
    }
    return out;
}

// The axes go into the columns, which makes the 3x3 part the inverse of the camera's rotation; the
// fourth row then moves eye to the origin. With eye (0,0,-5), at (0,0,0) and up (0,1,0) the axes
// are the unit axes and m[14] is 5, so the target lands at depth 5. eye must differ from at, and
// up must not be parallel to the viewing direction, or an axis has zero length.
void Matrix_LookAt(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up) {
    Vector3 z = Normalise(Sub(*at, *eye));
    // The operand order fixes the handedness: swapping them would negate x, and y with it.
    Vector3 x = Normalise(Cross(Normalise(*up), z));
    Vector3 y = Normalise(Cross(z, x));
    float* m = out->m;
    m[0] = x.x, m[1] = y.x, m[2] = z.x, m[3] = 0;
    m[4] = x.y, m[5] = y.y, m[6] = z.y, m[7] = 0;
    m[8] = x.z, m[9] = y.z, m[10] = z.z, m[11] = 0;
    m[12] = -Dot(x, *eye), m[13] = -Dot(y, *eye), m[14] = -Dot(z, *eye), m[15] = 1;
}

// Takes degrees, unlike the radians of Matrix_Build, and turns the other way from its zAngle: at
// 90 degrees the point (1,0,0) goes to (0,-1,0).
void Matrix_RotateZ(Matrix* out, float degrees) {
    float t = degrees * 0.017453292f;
    float c = std::cos(t), s = std::sin(t);
    Clear(out);
    out->m[0] = c;
    out->m[1] = -s;
    out->m[4] = s;
    out->m[5] = c;
    out->m[10] = 1;
    out->m[15] = 1;
}

// width and height measure the view volume at the near plane. Depth becomes zero at zNear and one
// at zFar after the divide by w: with 1 and 101, z = 101 gives 102.01 - 1.01 = 101, over w = 101.
void Matrix_Perspective(Matrix* out, float width, float height, float zNear, float zFar) {
    if (width == 0 || height == 0 || zNear == zFar) return Matrix_Identity(out);
    Clear(out);
    out->m[0] = 2 * zNear / width;
    out->m[5] = 2 * zNear / height;
    out->m[10] = zFar / (zFar - zNear);
    // Copies z into w for the perspective divide; m[15] must stay 0 for that.
    out->m[11] = 1;
    out->m[14] = -zNear * zFar / (zFar - zNear);
}

// fovY is the full vertical angle in radians and aspect is width over height. An angle of pi/2
// gives s = 1, and an aspect of 2 then halves m[0] to 0.5.
void Matrix_PerspectiveFov(Matrix* out, float fovY, float aspect, float zNear, float zFar) {
    if (fovY == 0 || aspect == 0 || zNear == zFar) return Matrix_Identity(out);
    float s = 1.0f / std::tan(fovY / 2);
    Clear(out);
    out->m[5] = s;
    out->m[0] = s / aspect;
    out->m[10] = zFar / (zFar - zNear);
    out->m[11] = 1;
    out->m[14] = -zNear * zFar / (zFar - zNear);
}

void Matrix_Ortho(Matrix* out, float width, float height, float zNear, float zFar) {
    if (width == 0 || height == 0 || zNear == zFar) return Matrix_Identity(out);
    Clear(out);
    out->m[0] = 2 / width;
    out->m[5] = 2 / height;
    out->m[10] = 1 / (zFar - zNear);
    // Equals -zNear / (zFar - zNear), so depth is linear: with planes 1 and 5, z = 3 gives 0.75 -
    // 0.25 = 0.5.
    out->m[14] = zNear / (zNear - zFar);
    out->m[15] = 1;
}

// The three rotations are multiplied out by hand. Each scale multiplies a whole column, so it acts
// on an output axis after turning: with zAngle pi/2 alone, (1,0,0) lands on y and is stretched by
// yScale, not xScale. The translation row is not scaled.
void Matrix_Build(Matrix* out, float x, float y, float z, float xAngle, float yAngle, float zAngle, float xScale,
                  float yScale, float zScale) {
    float sa = std::sin(xAngle), ca = std::cos(xAngle);
    float sb = std::sin(yAngle), cb = std::cos(yAngle);
    float sc = std::sin(zAngle), cc = std::cos(zAngle);
    float* m = out->m;
    m[0] = (cc * cb - sa * sc * sb) * xScale;
    m[1] = (sc * cb + sa * cc * sb) * yScale;
    m[2] = -sb * ca * zScale;
    m[3] = 0;
    m[4] = -sc * ca * xScale;
    m[5] = cc * ca * yScale;
    m[6] = sa * zScale;
    m[7] = 0;
    m[8] = (sa * sc * cb + cc * sb) * xScale;
    m[9] = (sc * sb - sa * cc * cb) * yScale;
    m[10] = cb * ca * zScale;
    m[11] = 0;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    m[15] = 1;
}

bool Matrix_Inverse(Matrix* matrix) {
    const float* m = matrix->m;
    // The adjugate: inv[4c + r] is the cofactor of element (r, c).
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    // Expands along the first row, reusing the cofactors already in the first column of inv.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    // Only an exact 0 is rejected; a nearly singular matrix still passes and yields very large
    // elements.
    if (det == 0.0f) return false;
    const float r = 1.0f / det;
    // m points into this same matrix, so the overwrite must wait until every cofactor and the
    // determinant are done. For a diagonal of 2, 2, 2, 1, inv[0] is 4 and det is 8, giving 0.5.
    for (int i = 0; i < 16; ++i) matrix->m[i] = inv[i] * r;
    return true;
}

// 4x4 single-precision matrices in the row-vector convention: a point p is transformed as p x M,
// translation is in the fourth row; view and projection matrices are left-handed with depth 0..1.
#pragma once

struct Matrix {
    float m[16];  // row-major: element (r, c) at 4r + c

    float& operator()(int r, int c) { return m[4 * r + c]; }
    float operator()(int r, int c) const { return m[4 * r + c]; }
};

struct Vector3 {
    float x, y, z;
};

void Matrix_Identity(Matrix* out);
// out = a x b; out must be distinct from a and b.
void Matrix_Multiply(Matrix* out, const Matrix* a, const Matrix* b);
// The same product, fully unrolled; returns out.
Matrix* Matrix_MultiplyUnrolled(Matrix* out, const Matrix* a, const Matrix* b);
// Replaces the matrix by its inverse (adjugate over determinant, in single precision); false, with the matrix
// unchanged, when the determinant is exactly 0.
bool Matrix_Inverse(Matrix* matrix);
// Left-handed view matrix looking from eye at at.
void Matrix_LookAt(Matrix* out, const Vector3* eye, const Vector3* at, const Vector3* up);
void Matrix_RotateZ(Matrix* out, float degrees);
// Projections; each gives the identity when width or height (or fov or aspect) is 0, or near
// equals far.
void Matrix_Perspective(Matrix* out, float width, float height, float zNear, float zFar);
void Matrix_PerspectiveFov(Matrix* out, float fovY, float aspect, float zNear, float zFar);
void Matrix_Ortho(Matrix* out, float width, float height, float zNear, float zFar);
// Rotation about y, then x, then z (radians), then scale along the resulting axes, then the
// translation (x, y, z).
void Matrix_Build(Matrix* out, float x, float y, float z, float xAngle, float yAngle, float zAngle, float xScale,
                  float yScale, float zScale);

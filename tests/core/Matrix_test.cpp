/*
 * Checks the 4x4 matrix builders and both multiply routines against results worked out by hand.
 * The tests share one convention, fixed by Transform: a point is a row vector, so translation sits
 * in m[12] to m[14] and the left factor of a product acts first. Values that floats hold exactly
 * are compared exactly, while results that pass through trigonometry or division get a small
 * tolerance. Each test builds its own matrices and leaves no state behind.
 */
#include "core/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Multiplies the row vector (x, y, z, 1) by m and drops the fourth component without dividing by
// it. That fits rotations, scales, translations and views, but not a perspective matrix, where w
// is not 1.
Vector3 Transform(const Matrix& m, Vector3 p) {
    return {p.x * m(0, 0) + p.y * m(1, 0) + p.z * m(2, 0) + m(3, 0),
            p.x * m(0, 1) + p.y * m(1, 1) + p.z * m(2, 1) + m(3, 1),
            p.x * m(0, 2) + p.y * m(1, 2) + p.z * m(2, 2) + m(3, 2)};
}

void ExpectNear(const Vector3& a, const Vector3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}

// Flat indexes divisible by 5 (0, 5, 10, 15) are the diagonal. The comparison is exact, yet a
// negative zero passes because -0.0f == 0.0f.
void ExpectIdentity(const Matrix& m) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

Matrix Sample(float base) {
    Matrix m;
    // With a whole base the entries are multiples of 1/8, so floats hold them exactly: Sample(1)
    // starts 1, 1.375, 1.5, 1.375. That is why products with the identity can be compared with
    // EXPECT_EQ.
    for (int i = 0; i < 16; ++i) m.m[i] = base + float(i) * 0.5f - float(i * i) * 0.125f;
    return m;
}

}  // namespace

TEST(Matrix, ProductsWithIdentityAndOrder) {
    Matrix id, a = Sample(1), b = Sample(-3), out;
    Matrix_Identity(&id);
    ExpectIdentity(id);
    // Unary plus turns a captureless lambda into a plain function pointer. The braced list needs
    // elements of one type, and two bare lambdas would have two.
    for (auto* mul : {+[](Matrix* o, const Matrix* x, const Matrix* y) { Matrix_Multiply(o, x, y); },
                      +[](Matrix* o, const Matrix* x, const Matrix* y) { Matrix_MultiplyUnrolled(o, x, y); }}) {
        mul(&out, &a, &id);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], a.m[i]);
        mul(&out, &id, &a);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(out.m[i], a.m[i]);
        // out(r, c) = sum over k of a(r, k) b(k, c)
        mul(&out, &a, &b);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                float e = a(r, 0) * b(0, c) + a(r, 1) * b(1, c) + a(r, 2) * b(2, c) + a(r, 3) * b(3, c);
                EXPECT_FLOAT_EQ(out(r, c), e);
            }
    }
    Matrix r;
    EXPECT_EQ(Matrix_MultiplyUnrolled(&r, &a, &b), &r);

    // p x (a x b) applies a first: a translation then a rotation turns the translated point.
    Matrix t, rot, both;
    // Build takes the position, then angles in radians, then scales, whereas RotateZ takes
    // degrees. The origin moves to (1, 0, 0) and the quarter turn carries it to (0, -1, 0); with
    // the factors swapped it would end at (1, 0, 0).
    Matrix_Build(&t, 1, 0, 0, 0, 0, 0, 1, 1, 1);
    Matrix_RotateZ(&rot, 90);
    Matrix_Multiply(&both, &t, &rot);
    ExpectNear(Transform(both, {0, 0, 0}), {0, -1, 0});
}

TEST(Matrix, RotateZ) {
    Matrix m;
    // A positive angle turns +x towards -y. The z angle of Matrix_Build turns the other way, as
    // the signs of rz in BuildOrderAndScale show.
    Matrix_RotateZ(&m, 90);
    ExpectNear(Transform(m, {1, 0, 0}), {0, -1, 0});
    ExpectNear(Transform(m, {0, 1, 0}), {1, 0, 0});
    EXPECT_EQ(m.m[10], 1.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[12], 0.0f);
    Matrix_RotateZ(&m, 0);
    ExpectIdentity(m);
}

TEST(Matrix, Projections) {
    Matrix m;
    Matrix_Ortho(&m, 640, 480, 0, 1);
    EXPECT_FLOAT_EQ(m.m[0], 2.0f / 640);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f / 480);
    EXPECT_FLOAT_EQ(m.m[10], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], 0.0f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);
    EXPECT_EQ(m.m[11], 0.0f);

    // Width 2, height 1, near 1, far 101: m[0] is 2 * 1 / 2 and m[5] is 2 * 1 / 1. m[11] = 1
    // together with m[15] = 0 makes w equal to z.
    Matrix_Perspective(&m, 2, 1, 1, 101);
    EXPECT_FLOAT_EQ(m.m[0], 1.0f);
    EXPECT_FLOAT_EQ(m.m[5], 2.0f);
    EXPECT_FLOAT_EQ(m.m[10], 101.0f / 100);
    EXPECT_FLOAT_EQ(m.m[11], 1.0f);
    EXPECT_FLOAT_EQ(m.m[14], -101.0f / 100);
    EXPECT_EQ(m.m[15], 0.0f);
    // Depth maps near to 0 and far to 1 after the divide by w = z.
    for (float z : {1.0f, 101.0f}) {
        // z = 1 gives 1.01 - 1.01 = 0; z = 101 gives 102.01 - 1.01 = 101, and 101 / 101 = 1.
        float zc = z * m.m[10] + m.m[14];
        EXPECT_NEAR(zc / z, z == 1.0f ? 0.0f : 1.0f, 1e-6f);
    }

    // The vertical angle sets m[5] to 1 / tan(45 degrees) = 1, and the aspect ratio of 2 halves
    // that for m[0].
    Matrix_PerspectiveFov(&m, float(M_PI / 2), 2.0f, 1, 11);
    EXPECT_FLOAT_EQ(m.m[5], 1.0f);
    EXPECT_FLOAT_EQ(m.m[0], 0.5f);
    EXPECT_FLOAT_EQ(m.m[10], 1.1f);
    EXPECT_FLOAT_EQ(m.m[14], -1.1f);
    EXPECT_FLOAT_EQ(m.m[11], 1.0f);

    // Degenerate volumes give the identity.
    struct Case {
        float a, b, n, f;
    } degenerate[] = {{640, 480, 5, 5}, {0, 480, 0, 1}, {640, 0, 0, 1}};
    // The rows hold equal near and far, then a zero first size, then a zero second size. For the
    // field-of-view builder the first two numbers are angle and aspect ratio, so the same rows
    // cover a zero angle and a zero aspect.
    for (const Case& c : degenerate) {
        Matrix_Ortho(&m, c.a, c.b, c.n, c.f);
        ExpectIdentity(m);
        Matrix_Perspective(&m, c.a, c.b, c.n, c.f);
        ExpectIdentity(m);
        Matrix_PerspectiveFov(&m, c.a, c.b, c.n, c.f);
        ExpectIdentity(m);
    }
}

TEST(Matrix, LookAt) {
    Matrix m;
    Vector3 eye{0, 0, -10}, at{0, 0, 0}, up{0, 1, 0};
    Matrix_LookAt(&m, &eye, &at, &up);
    ExpectNear(Transform(m, eye), {0, 0, 0});
    ExpectNear(Transform(m, at), {0, 0, 10});    // the target lies down +z
    ExpectNear(Transform(m, {1, 0, 0}), {1, 0, 10});  // left-handed: +x stays to the right

    Vector3 eye2{5, 5, 5}, at2{0, 0, 0}, up2{0, 0, 3};  // up need not be unit length
    Matrix_LookAt(&m, &eye2, &at2, &up2);
    // The target lands on the view axis at its distance from the eye, sqrt(25 + 25 + 25).
    ExpectNear(Transform(m, at2), {0, 0, std::sqrt(75.0f)});
    Vector3 p = Transform(m, {5, 5, 6});
    EXPECT_GT(p.y, 0.0f);  // a point above the eye is above the view axis
}

TEST(Matrix, BuildOrderAndScale) {
    Matrix m;
    Matrix_Build(&m, 5, 6, 7, 0, 0, 0, 1, 1, 1);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
    EXPECT_EQ(m.m[12], 5.0f);
    EXPECT_EQ(m.m[13], 6.0f);
    EXPECT_EQ(m.m[14], 7.0f);
    EXPECT_EQ(m.m[15], 1.0f);

    // Rotation first, then the scale along the result's axes.
    Matrix_Build(&m, 0, 0, 0, 0, float(M_PI / 2), 0, 2, 1, 1);
    // The turn about y takes (0, 0, 1) to (1, 0, 0), which the x scale doubles. Scaling first
    // would apply the z factor 1 and give (1, 0, 0).
    ExpectNear(Transform(m, {0, 0, 1}), {2, 0, 0});

    // The combined matrix equals Ry x Rx x Rz x S plus the translation.
    float ax = 0.3f, ay = -1.1f, az = 2.0f;
    Matrix_Build(&m, 1, 2, 3, ax, ay, az, 2, 3, 4);
    // The entries not assigned below rely on the empty braces for their zeros; t1 to t3 are
    // outputs and need none.
    Matrix rx{}, ry{}, rz{}, s{}, t1, t2, t3;
    rx.m[0] = 1, rx.m[5] = std::cos(ax), rx.m[6] = std::sin(ax), rx.m[9] = -std::sin(ax), rx.m[10] = std::cos(ax);
    ry.m[0] = std::cos(ay), ry.m[2] = -std::sin(ay), ry.m[5] = 1, ry.m[8] = std::sin(ay), ry.m[10] = std::cos(ay);
    rz.m[0] = std::cos(az), rz.m[1] = std::sin(az), rz.m[4] = -std::sin(az), rz.m[5] = std::cos(az), rz.m[10] = 1;
    s.m[0] = 2, s.m[5] = 3, s.m[10] = 4;
    rx.m[15] = ry.m[15] = rz.m[15] = s.m[15] = 1;
    Matrix_Multiply(&t1, &ry, &rx);
    Matrix_Multiply(&t2, &t1, &rz);
    Matrix_Multiply(&t3, &t2, &s);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m(r, c), t3(r, c), 1e-5f) << r << "," << c;
    // The translation is added after the scale. Were it scaled too, the origin would land on (2,
    // 6, 12).
    ExpectNear(Transform(m, {0, 0, 0}), {1, 2, 3});
}

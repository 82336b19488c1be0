/*
 * Checks the matrix builders, rotations, inverses and products of CKolvarMatrix4. Two layouts
 * occur and must not be mixed. The projection and view builders follow OpenGL's storage, with the
 * view translation in elements 12 to 14, and their directions go through
 * TransformDirectionTransposed. The rotation and rigid functions work row by row, with the
 * translation in elements 3, 7 and 11, and go with TransformPoint. Builder results are compared
 * with a table read from a file, the rest with hand-made cases and with each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KolvarMatrix4.h"

namespace {

const float kPi = 3.14159265f;

void ExpectNear(const CKolvarMatrix4& a, const float* b, float tolerance, const std::string& what)
{
    // The tolerance is absolute for expected values up to 1 and relative above: with 2e-5, an
    // expected -300 may be off by 0.006. A tolerance of 0 demands equality.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b[i], tolerance * std::fmax(1.0f, std::fabs(b[i]))) << what << " element " << i;
}

void ExpectIdentity(const CKolvarMatrix4& a, float tolerance)
{
    CKolvarMatrix4 identity;
    identity.SetIdentity();
    ExpectNear(a, identity.m, tolerance, "identity");
}

CKolvarMatrix4 RigidMatrix(float a, float b, float c, float tx, float ty, float tz)
{
    CKolvarMatrix4 m;
    m.SetRotationXYZ(a, b, c);
    // Elements 3, 7 and 11 end the first three rows, where TransformPoint and InvertRigid expect
    // the translation.
    m.m[3] = tx;
    m.m[7] = ty;
    m.m[11] = tz;
    return m;
}

}  // namespace

// The table was read back from Mesa's legacy GL matrix stack; matrix_oracle/gl_matrices.c says how.
TEST(KolvarMatrix4, BuildersMatchOpenGL)
{
    std::ifstream table(std::string(KOLVAR_TEST_DIR) + "/matrix_oracle/gl_matrices.txt");
    ASSERT_TRUE(table.good());
    std::string line;
    int frustums = 0, perspectives = 0, lookAts = 0;
    while (std::getline(table, line)) {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        // Eye, target and up vector make nine numbers, a frustum has six and a perspective four.
        // An unknown kind is read as if it had four and is rejected by the check in the last
        // branch.
        int arguments = kind == "lookat" ? 9 : kind == "frustum" ? 6 : 4;
        std::vector<float> a(arguments);
        float expect[16];
        for (float& v : a)
            in >> v;
        for (float& v : expect)
            in >> v;
        // A line with too few numbers sets the fail state, so a damaged table cannot pass as
        // zeros.
        ASSERT_FALSE(in.fail()) << line;
        CKolvarMatrix4 m;
        if (kind == "frustum") {
            m.SetFrustum(a[0], a[1], a[2], a[3], a[4], a[5]);
            ++frustums;
        } else if (kind == "perspective") {
            // The table holds the field of view in degrees, while SetPerspective takes radians.
            m.SetPerspective(a[0] * kPi / 180.0f, a[1], a[2], a[3]);
            ++perspectives;
        } else {
            ASSERT_EQ(kind, "lookat");
            m.SetLookAt(CKolvarVector3(a[0], a[1], a[2]), CKolvarVector3(a[3], a[4], a[5]),
                        CKolvarVector3(a[6], a[7], a[8]));
            ++lookAts;
        }
        ExpectNear(m, expect, 2e-5f, line);
    }
    // The counts catch a table that has been shortened, which the loop alone would accept.
    EXPECT_EQ(frustums, 5);
    EXPECT_EQ(perspectives, 6);
    EXPECT_EQ(lookAts, 7);
}

TEST(KolvarMatrix4, PerspectiveAndLookAtCases)
{
    CKolvarMatrix4 p;
    // With 90 degrees and a square view the scale is 1 / tan(45 degrees) = 1. The depth terms are
    // -(100 + 1) / (100 - 1) and -2 * 100 * 1 / (100 - 1).
    p.SetPerspective(kPi / 2, 1, 1, 100);
    EXPECT_NEAR(p.m[0], 1.0f, 1e-6f);
    EXPECT_NEAR(p.m[5], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(p.m[10], -101.0f / 99.0f);
    EXPECT_FLOAT_EQ(p.m[14], -200.0f / 99.0f);
    EXPECT_EQ(p.m[11], -1.0f);
    EXPECT_EQ(p.m[15], 0.0f);
    EXPECT_EQ(p.m[8], 0.0f);

    CKolvarMatrix4 flat;
    flat.SetPerspective(kPi / 2, 0, 1, 100);  // zero width: the width terms are not-a-number
    EXPECT_TRUE(std::isnan(flat.m[8]));
    // A non-zero number over the zero width gives infinity, while element 8 is 0 / 0; the height
    // terms stay finite.
    EXPECT_TRUE(std::isinf(flat.m[0]));
    EXPECT_EQ(flat.m[9], 0.0f);

    CKolvarMatrix4 v;
    // A camera on the z axis that looks at the origin needs no rotation, just a shift by -5.
    v.SetLookAt(CKolvarVector3(0, 0, 5), CKolvarVector3(0, 0, 0), CKolvarVector3(0, 1, 0));
    EXPECT_EQ(v.m[0], 1.0f);
    EXPECT_EQ(v.m[5], 1.0f);
    EXPECT_EQ(v.m[10], 1.0f);
    EXPECT_EQ(v.m[14], -5.0f);
    CKolvarMatrix4 d;
    d.SetLookAt(CKolvarVector3(0, 0, 5), CKolvarVector3(0, 0, 0));
    ExpectNear(d, v.m, 0, "default up");

    CKolvarMatrix4 same;
    // Equal eye and target leave no view direction; the rotation part must then be zero and not
    // not-a-number.
    same.SetLookAt(CKolvarVector3(1, 2, 3), CKolvarVector3(1, 2, 3));
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10})
        EXPECT_EQ(same.m[i], 0.0f) << i;
    EXPECT_EQ(same.m[15], 1.0f);

    // The view direction maps to -z in camera space.
    CKolvarMatrix4 look;
    look.SetLookAt(CKolvarVector3(1, 2, 3), CKolvarVector3(4, -2, 3), CKolvarVector3(0, 1, 0));
    // This is target minus eye: (4 - 1, -2 - 2, 3 - 3).
    CKolvarVector3 f(3, -4, 0);
    f.Normalize();
    // The transposed form is needed because the view matrix is stored by columns.
    look.TransformDirectionTransposed(f);
    EXPECT_NEAR(f.x, 0, 1e-6f);
    EXPECT_NEAR(f.y, 0, 1e-6f);
    EXPECT_NEAR(f.z, -1, 1e-6f);
}

TEST(KolvarMatrix4, SymmetricFrustumIsThePerspective)
{
    CKolvarMatrix4 p, f;
    p.SetPerspective(0.8f, 1.6f, 0.5f, 300);
    // The top edge is the near distance times the tangent of half the angle, 0.8 / 2 = 0.4, and
    // the right edge is that times the aspect ratio 1.6.
    float top = 0.5f * KE_Tan(0.4f), right = top * 1.6f;
    f.SetFrustum(-right, right, -top, top, 0.5f, 300);
    ExpectNear(p, f.m, 1e-6f, "frustum");
}

TEST(KolvarMatrix4, Rotations)
{
    CKolvarMatrix4 z;
    z.SetRotationZ(kPi / 2);
    // A positive quarter turn about z takes the x axis to the y axis, which fixes the sense of
    // rotation.
    CKolvarVector3 v(1, 0, 0);
    z.TransformPoint(v);
    EXPECT_NEAR(v.x, 0, 1e-6f);
    EXPECT_NEAR(v.y, 1, 1e-6f);
    EXPECT_NEAR(v.z, 0, 1e-6f);

    for (float a : {0.3f, -1.2f, 2.5f}) {
        CKolvarMatrix4 xyz, single;
        xyz.SetRotationXYZ(a, 0, 0);
        single.SetRotationX(a);
        ExpectNear(xyz, single.m, 1e-6f, "x");
        xyz.SetRotationXYZ(0, a, 0);
        single.SetRotationY(a);
        ExpectNear(xyz, single.m, 1e-6f, "y");
        xyz.SetRotationXYZ(0, 0, a);
        single.SetRotationZ(a);
        ExpectNear(xyz, single.m, 1e-6f, "z");
        CKolvarMatrix4 axis;
        axis.SetRotationAxis(CKolvarVector3(0, 0, 1), a);
        ExpectNear(axis, single.m, 1e-6f, "axis z");
        axis.SetRotationAxis(CKolvarVector3(1, 0, 0), a);
        single.SetRotationX(a);
        ExpectNear(axis, single.m, 1e-6f, "axis x");
    }

    // Applied to a vector, Z first, then Y, then X.
    CKolvarMatrix4 xyz, rx, ry, rz;
    xyz.SetRotationXYZ(0.4f, -0.7f, 1.1f);
    rx.SetRotationX(0.4f);
    ry.SetRotationY(-0.7f);
    rz.SetRotationZ(1.1f);
    CKolvarVector3 p(1, 2, 3), q(1, 2, 3);
    xyz.TransformPoint(p);
    rz.TransformPoint(q);
    ry.TransformPoint(q);
    rx.TransformPoint(q);
    EXPECT_TRUE(p.ApproxEqual(q, 1e-5f));

    CKolvarMatrix4 s;
    s.SetScale(2, 3, 4);
    CKolvarVector3 w(1, 1, 1);
    s.TransformDirection(w);
    EXPECT_EQ(w.x, 2.0f);
    EXPECT_EQ(w.z, 4.0f);
    EXPECT_EQ(s.m[15], 1.0f);
    EXPECT_EQ(s.m[3], 0.0f);
}

TEST(KolvarMatrix4, RigidInverse)
{
    CKolvarMatrix4 m = RigidMatrix(0.3f, -0.8f, 2.0f, 1, 2, 3);
    CKolvarMatrix4 inverse, product;
    inverse.Assign(m);
    inverse.InvertRigid();
    // Both orders are tried, since an inverse has to work from either side.
    product.Multiply(inverse, m);
    ExpectIdentity(product, 1e-6f);
    product.Multiply(m, inverse);
    ExpectIdentity(product, 1e-6f);

    CKolvarVector3 p(4, -5, 6), original(4, -5, 6);
    m.TransformPoint(p);
    EXPECT_FALSE(p.ApproxEqual(original, 0.1f));
    m.InverseTransformPoint(p);
    EXPECT_TRUE(p.ApproxEqual(original, 1e-5f));
    // From here on original holds the image under the inverse and no longer the starting point, so
    // a fresh copy is made for the second route.
    inverse.TransformPoint(original);
    CKolvarVector3 again(4, -5, 6);
    m.InverseTransformPoint(again);
    EXPECT_TRUE(again.ApproxEqual(original, 1e-5f));
}

TEST(KolvarMatrix4, Products)
{
    CKolvarMatrix4 a = RigidMatrix(0.1f, 0.2f, 0.3f, 5, 6, 7), b = RigidMatrix(-1, 0.5f, 2, -3, 8, 1);
    CKolvarMatrix4 full;
    full.Multiply(a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // The expected element is row r of a times column c of b, summed in double so that the
            // reference adds little rounding of its own.
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += (double)a.m[4 * r + k] * b.m[4 * k + c];
            EXPECT_NEAR(full.m[4 * r + c], sum, 1e-5) << r << "," << c;
        }
    // The product of a matrix with itself, written into itself.
    CKolvarMatrix4 square, self = a;
    square.Multiply(a, a);
    // Target and both operands are the same object, so an element must not be overwritten while it
    // is still needed as input.
    self.Multiply(self, self);
    ExpectNear(self, square.m, 1e-6f, "in place");

    CKolvarMatrix4 three = RigidMatrix(0, 0, 0, 9, 10, 11);
    // An unusual value in the last row shows whether Multiply3x3 writes outside the upper left 3 x
    // 3 part.
    three.m[12] = 0.5f;
    three.Multiply3x3(a, b);
    EXPECT_EQ(three.m[3], 9.0f);
    EXPECT_EQ(three.m[7], 10.0f);
    EXPECT_EQ(three.m[11], 11.0f);
    EXPECT_EQ(three.m[12], 0.5f);
    // The full sum has one more term, a.m[4 * r + 3] * b.m[12 + c], which vanishes when the last
    // row of b begins with zeros.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(three.m[4 * r + c], full.m[4 * r + c], 1e-6f);  // rigid: the 3 x 3 parts agree
}

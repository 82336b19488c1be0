/*
 * Checks the CKolvarVector2 operations with small hand-computed values. Besides plain arithmetic
 * it pins down the edge cases: very short vectors, a null source pointer, ties between axes and
 * the sign of angles.
 */
#include <gtest/gtest.h>

#include "KolvarVector2.h"

TEST(KolvarVector2, NormalizeAndSetLength)
{
    CKolvarVector2 v(3, 4);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    // Below a small length the vector is left as it is, but its length is still returned. This
    // avoids dividing by zero or nearly zero.
    CKolvarVector2 tiny(0.00005f, 0);
    EXPECT_FLOAT_EQ(tiny.Normalize(), 0.00005f);
    EXPECT_EQ(tiny.x, 0.00005f);
    CKolvarVector2 zero(0, 0);
    EXPECT_EQ(zero.Normalize(), 0.0f);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    CKolvarVector2 w(3, 4);
    // Returns the old length, 5, and scales by 10 / 5 = 2.
    EXPECT_FLOAT_EQ(w.SetLength(10), 5.0f);
    EXPECT_FLOAT_EQ(w.x, 6.0f);
    EXPECT_FLOAT_EQ(w.y, 8.0f);
}

TEST(KolvarVector2, Arithmetic)
{
    CKolvarVector2 d = CKolvarVector2::Between(CKolvarVector2(1, 1), CKolvarVector2(4, 5));
    EXPECT_EQ(d.x, 3.0f);
    EXPECT_EQ(d.y, 4.0f);
    CKolvarVector2 a(1, 2), b(3, 5);
    CKolvarVector2 s = a + b, m = a - b, p = a * b;
    EXPECT_EQ(s.x, 4.0f);
    EXPECT_EQ(m.y, -3.0f);
    EXPECT_EQ(p.y, 10.0f);
    EXPECT_EQ(a.Dot(b), 13.0f);
    // (1,2) + 2 x (2,3) = (5,8), a point beyond b.
    CKolvarVector2 l = CKolvarVector2::Lerp(a, b, 2.0f);  // t is not clamped
    EXPECT_EQ(l.x, 5.0f);
    EXPECT_EQ(l.y, 8.0f);
    // The steps give (4,7), (3,6), (6,12) and finally (1.5,3).
    a += b;
    a -= CKolvarVector2(1, 1);
    a *= 2;
    a /= 4;
    EXPECT_EQ(a.x, 1.5f);
    EXPECT_EQ(a.y, 3.0f);
    CKolvarVector2 null(static_cast<const CKolvarVector2*>(nullptr));
    EXPECT_EQ(null.x, 0.0f);
    EXPECT_EQ(null.y, 0.0f);
    CKolvarVector2 copy(&b);
    EXPECT_EQ(copy.y, 5.0f);
    EXPECT_FLOAT_EQ(b.Length(), KE_Sqrt(34.0f));
    EXPECT_EQ(b.LengthSquared(), 34.0f);
}

TEST(KolvarVector2, ApproxEqualIsStrict)
{
    EXPECT_EQ(CKolvarVector2(0, 0).ApproxEqual(CKolvarVector2(0.5f, 0), 0.5f), 0);
    // The tolerance applies to each axis: the distance here is about 0.57, above 0.5, yet the
    // result is 1.
    EXPECT_EQ(CKolvarVector2(0, 0).ApproxEqual(CKolvarVector2(0.4f, -0.4f), 0.5f), 1);
}

TEST(KolvarVector2, MajorAxisTieGivesY)
{
    EXPECT_EQ(CKolvarVector2(2, -2).MajorAxis(), 1);
    EXPECT_EQ(CKolvarVector2(-3, 2).MajorAxis(), 0);
}

TEST(KolvarVector2, RotateAndAngle)
{
    CKolvarVector2 v(1, 0);
    v.Rotate(3.14159265f / 2);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    // The angle is 0 at (0,-1) and falls to -pi/2 at (1,0), -pi at (0,1) and about -3pi/2 near
    // (-1,0).
    EXPECT_EQ(CKolvarVector2(0, -1).Angle(), 0.0f);
    EXPECT_FLOAT_EQ(CKolvarVector2(0, 1).Angle(), -3.1415927f);
    CKolvarVector2 east(1, 0);
    EXPECT_NEAR(east.Angle(), -3.1415927f / 2, 1e-4f);
    EXPECT_EQ(east.y, 0.00001f);  // the vector itself was changed
    EXPECT_NEAR(CKolvarVector2(-1, 0.0001f).Angle(), -3 * 3.1415927f / 2, 1e-3f);
}

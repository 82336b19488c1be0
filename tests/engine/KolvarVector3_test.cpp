/*
 * Checks CKolvarVector3 products, axis choice, normalising and comparison against hand-computed
 * values.
 */
#include <gtest/gtest.h>

#include "KolvarVector3.h"

TEST(KolvarVector3, CrossAndDot)
{
    CKolvarVector3 c = CKolvarVector3::Cross(CKolvarVector3(1, 0, 0), CKolvarVector3(0, 1, 0));
    EXPECT_EQ(c.x, 0.0f);
    EXPECT_EQ(c.y, 0.0f);
    EXPECT_EQ(c.z, 1.0f);
    // Each component by hand: 3x7 - 4x6 = -3, 4x5 - 2x7 = 6, 2x6 - 3x5 = -3.
    CKolvarVector3 d = CKolvarVector3::Cross(CKolvarVector3(2, 3, 4), CKolvarVector3(5, 6, 7));
    EXPECT_EQ(d.x, -3.0f);
    EXPECT_EQ(d.y, 6.0f);
    EXPECT_EQ(d.z, -3.0f);
    EXPECT_EQ(CKolvarVector3(2, 3, 4).Dot(CKolvarVector3(5, 6, 7)), 56.0f);
}

TEST(KolvarVector3, MajorAxisTiesKeepTheEarlierAxis)
{
    // Sizes are compared without sign. In (1,-2,2) y and z tie at 2 and y wins as the earlier
    // axis; the zero vector gives 0.
    struct {
        float x, y, z;
        int axis;
    } cases[] = {{2, -2, 1, 0}, {1, 1, 1, 0}, {0, 1, -3, 2}, {1, -2, 2, 1}, {0, 0, 0, 0}, {0, 0, -0.1f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(CKolvarVector3(c.x, c.y, c.z).MajorAxis(), c.axis) << c.x << "," << c.y << "," << c.z;
}

TEST(KolvarVector3, NormalizeBetweenLerp)
{
    CKolvarVector3 v(0, 3, 4);
    EXPECT_FLOAT_EQ(v.Normalize(), 5.0f);
    EXPECT_FLOAT_EQ(v.y, 0.6f);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    CKolvarVector3 z(0, 0, 0.00009f);
    // Too short to scale: the old length is returned and z stays unchanged.
    EXPECT_FLOAT_EQ(z.SetLength(1), 0.00009f);
    EXPECT_EQ(z.z, 0.00009f);
    CKolvarVector3 b = CKolvarVector3::Between(CKolvarVector3(1, 1, 1), CKolvarVector3(2, 3, 4));
    EXPECT_EQ(b.x, 1.0f);
    EXPECT_EQ(b.z, 3.0f);
    // Halfway from 0 to 4 gives y = 2.
    CKolvarVector3 l = CKolvarVector3::Lerp(CKolvarVector3(0, 0, 0), CKolvarVector3(2, 4, 6), 0.5f);
    EXPECT_EQ(l.y, 2.0f);
    // The cast selects the pointer constructor, which turns null into a zero vector.
    CKolvarVector3 null(static_cast<const CKolvarVector3*>(nullptr));
    EXPECT_EQ(null.z, 0.0f);
    // In float, 1.1f - 1 comes out slightly above 0.1f, so z lies outside the tolerance.
    EXPECT_EQ(CKolvarVector3(1, 1, 1).ApproxEqual(CKolvarVector3(1, 1, 1.1f), 0.1f), 0);
    EXPECT_EQ(CKolvarVector3(1, 1, 1).ApproxEqual(CKolvarVector3(1, 1, 1.05f), 0.1f), 1);
}

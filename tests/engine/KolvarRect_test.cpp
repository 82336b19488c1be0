/*
 * Pins down the edge arithmetic of the integer rectangle: which edges each change moves, what
 * happens at the limits of int, and how FitAspect shrinks a rectangle to a given width-to-height
 * ratio. The helpers build a rectangle from its four edges and compare all four, so an edge that
 * should have stayed put is checked too.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "KolvarRect.h"

namespace {
// The edges are stored as given, without sorting, so a rectangle with right < left can be built
// for the refusal cases.
CKolvarRect R(int l, int t, int r, int b)
{
    CKolvarRect rect;
    rect.Set(l, t, r, b);
    return rect;
}

void ExpectRect(const CKolvarRect& r, int l, int t, int rt, int b)
{
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rt);
    EXPECT_EQ(r.bottom, b);
}
}  // namespace

TEST(KolvarRect, ContainsIncludesEveryEdge)
{
    CKolvarRect r = R(0, 0, 10, 10);
    struct {
        int x, y, inside;
    } cases[] = {{10, 10, 1}, {0, 0, 1}, {5, 5, 1}, {11, 5, 0}, {5, -1, 0}, {-1, 0, 0}, {0, 11, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(KolvarRect, OriginSizeAndMoves)
{
    CKolvarRect r = R(0, 0, 10, 10);
    // SetOrigin moves only the left and top edges and so changes the size, whereas MoveTo carries
    // the right and bottom edges along.
    r.SetOrigin(5, 5);
    ExpectRect(r, 5, 5, 10, 10);
    r = R(0, 0, 10, 10);
    r.MoveTo(5, 5);
    ExpectRect(r, 5, 5, 15, 15);
    r.Translate(-5, 1);
    ExpectRect(r, 0, 6, 10, 16);
    // Inflate moves both opposite edges outwards, so the width grows by 4 and the height shrinks
    // by 2.
    r.Inflate(2, -1);
    ExpectRect(r, -2, 7, 12, 15);
    EXPECT_EQ(r.Width(), 14);
    EXPECT_EQ(r.Height(), 8);
    r.SetWidth(3);
    r.SetHeight(4);
    ExpectRect(r, -2, 7, 1, 11);
    r.SetSize(1, 1);
    ExpectRect(r, -2, 7, -1, 8);
    CKolvarRect copy;
    copy.Assign(r);
    ExpectRect(copy, -2, 7, -1, 8);
    // Extreme edges wrap instead of overflowing.
    CKolvarRect wide = R(INT_MIN, 0, INT_MAX, 0);
    // INT_MAX - INT_MIN is 2^32 - 1, which wraps to -1.
    EXPECT_EQ(wide.Width(), -1);
    wide.Translate(1, 0);
    EXPECT_EQ(wide.right, INT_MIN);
}

TEST(KolvarRect, FitAspect)
{
    // One side is kept and the other shrinks. The fraction says how much of the freed space goes
    // before the rectangle: 200 - 100 leaves 100, and half of it puts left at 50.
    CKolvarRect r = R(0, 0, 200, 100);
    EXPECT_EQ(r.FitAspect(1.0f, 0.5f), 1);
    ExpectRect(r, 50, 0, 150, 100);
    r = R(0, 0, 100, 200);
    EXPECT_EQ(r.FitAspect(1.0f, 0.5f), 1);
    ExpectRect(r, 0, 50, 100, 150);
    r = R(10, 20, 110, 220);
    EXPECT_EQ(r.FitAspect(1.0f, 1.0f), 1);
    // With a fraction of 1 all the freed 100 goes above, so top is 20 + 100 = 120.
    ExpectRect(r, 10, 120, 110, 220);
    r = R(0, 0, 160, 90);
    EXPECT_EQ(r.FitAspect(16.0f / 9.0f, 0.5f), 1);  // already right: the height branch, no change
    ExpectRect(r, 0, 0, 160, 90);
    r = R(0, 0, 100, 100);
    EXPECT_EQ(r.FitAspect(3.0f, 0.0f), 1);
    ExpectRect(r, 0, 0, 100, 33);
    r = R(0, 0, 100, 50);
    EXPECT_EQ(r.FitAspect(0.3f, 0.5f), 1);  // newW = 15; left = floor(85 * 0.5 + 0.5) = 43
    ExpectRect(r, 43, 0, 58, 50);
}

// An aspect that is zero, negative, NaN or infinite, a side that is empty or reversed, or a NaN
// fraction gives 0 and leaves the rectangle as it was.
TEST(KolvarRect, FitAspectRefusesWhatItCannotFit)
{
    struct {
        int l, t, r, b;
        float aspect, fraction;
    } cases[] = {
        {0, 0, 200, 100, 0.0f, 0.5f}, {0, 0, 0, 100, 1.0f, 0.5f},  {0, 0, 100, 0, 1.0f, 0.5f},
        {0, 0, 50, 100, -1.0f, 0.5f}, {10, 0, 0, 100, 1.0f, 0.5f}, {0, 0, 200, 100, NAN, 0.5f},
        {0, 0, 200, 100, INFINITY, 0.5f}, {0, 0, 200, 100, 1.0f, NAN},
    };
    for (const auto& c : cases) {
        CKolvarRect r = R(c.l, c.t, c.r, c.b);
        EXPECT_EQ(r.FitAspect(c.aspect, c.fraction), 0);
        ExpectRect(r, c.l, c.t, c.r, c.b);
    }
}

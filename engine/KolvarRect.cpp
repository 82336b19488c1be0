/*
 * Does the edge arithmetic of integer rectangles through Add and Sub, which pass through unsigned
 * so that extreme edges wrap. Widths and heights are derived from the edges on each call, so a
 * method that moves an edge changes the size unless it restores the opposite edge.
 */
#include "KolvarRect.h"

#include <cmath>

// Edge arithmetic wraps like the machine's instead of overflowing signed integers: rectangles read
// from outside may hold any values.
static int Add(int a, int b)
{
    return (int)((unsigned)a + (unsigned)b);
}

static int Sub(int a, int b)
{
    return (int)((unsigned)a - (unsigned)b);
}

// Rounded values of the fit lie within the rectangle's own range; this only guards the conversion.
static int ToInt(float v)
{
    // Written as a negation so that NaN enters this branch too and becomes 0.
    if (!(v > -2147483648.0f))
        return v != v ? 0 : -2147483647 - 1;
    if (v >= 2147483648.0f)
        return 2147483647;
    return (int)v;
}

void CKolvarRect::Set(int l, int t, int r, int b)
{
    left = l;
    top = t;
    right = r;
    bottom = b;
}

int CKolvarRect::Width() const
{
    return Sub(right, left);
}

int CKolvarRect::Height() const
{
    return Sub(bottom, top);
}

void CKolvarRect::SetWidth(int w)
{
    right = Add(left, w);
}

void CKolvarRect::SetHeight(int h)
{
    bottom = Add(top, h);
}

void CKolvarRect::SetSize(int w, int h)
{
    right = Add(left, w);
    bottom = Add(top, h);
}

void CKolvarRect::SetOrigin(int x, int y)
{
    left = x;
    top = y;
}

void CKolvarRect::MoveTo(int x, int y)
{
    // The size must be read before left and top change, since both are derived from them.
    int w = Width(), h = Height();
    left = x;
    top = y;
    right = Add(x, w);
    bottom = Add(y, h);
}

void CKolvarRect::Translate(int dx, int dy)
{
    left = Add(left, dx);
    right = Add(right, dx);
    top = Add(top, dy);
    bottom = Add(bottom, dy);
}

void CKolvarRect::Inflate(int dx, int dy)
{
    left = Sub(left, dx);
    top = Sub(top, dy);
    right = Add(right, dx);
    bottom = Add(bottom, dy);
}

int CKolvarRect::Contains(int x, int y) const
{
    return left <= x && x <= right && top <= y && y <= bottom ? 1 : 0;
}

int CKolvarRect::FitAspect(float aspect, float fraction)
{
    int w = Width(), h = Height();
    if (h <= 0 || w <= 0 || !(aspect > 0.0f) || !std::isfinite(aspect) || !std::isfinite(fraction))
        return 0;
    // A q of at most 1 means too tall for the aspect, so the height shrinks. A 100 by 100
    // rectangle at 0,0 with aspect 2 and fraction 0.5 gives newH 50, top 25 and bottom 75.
    float q = ((float)w / (float)h) / aspect;
    if (q <= 1.0f) {
        int newH = ToInt(roundf((float)w / aspect));
        top = Add(top, ToInt(floorf((float)Sub(h, newH) * fraction + 0.5f)));
        bottom = Add(top, newH);
    } else {
        int newW = ToInt(roundf(aspect * (float)h));
        left = Add(left, ToInt(floorf((float)Sub(w, newW) * fraction + 0.5f)));
        right = Add(left, newW);
    }
    return 1;
}

// Rectangles {left, top, right, bottom}: CKolvarRect in integers (widget bounds, clip and hit
// areas, image regions) and CKolvarRectF in floats (fractions, pack metadata).
#pragma once

class CKolvarRect {
public:
    int left, top, right, bottom;

    CKolvarRect() {}

    void Set(int l, int t, int r, int b);
    void Assign(const CKolvarRect& other) { *this = other; }
    int Width() const;
    int Height() const;
    void SetWidth(int w);
    void SetHeight(int h);
    void SetSize(int w, int h);
    // Moves the top-left corner only; the size changes.
    void SetOrigin(int x, int y);
    // Moves the whole rectangle; the size stays.
    void MoveTo(int x, int y);
    void Translate(int dx, int dy);
    void Inflate(int dx, int dy);
    // Every edge counts as inside, right and bottom included.
    int Contains(int x, int y) const;
    // Shrinks one side so that width / height is aspect, placing it by fraction (0 left or top,
    // 0.5 centred, 1 right or bottom). 0 and no change for an empty rectangle, a non-positive
    // aspect, or an aspect or fraction that is not a finite number.
    int FitAspect(float aspect, float fraction);
};

class CKolvarRectF {
public:
    float left, top, right, bottom;

    CKolvarRectF() {}
};

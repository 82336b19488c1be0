// Two-component float vector: screen points and offsets, texture and vertex coordinates.
#pragma once

#include <new>

#include "KolvarMath.h"

class CKolvarVector2 {
public:
    float x, y;

    CKolvarVector2() {}
    CKolvarVector2(float ax, float ay) : x(ax), y(ay) {}
    explicit CKolvarVector2(const CKolvarVector2* other) : x(other ? other->x : 0.0f), y(other ? other->y : 0.0f) {}

    static CKolvarVector2* New() { return new (std::nothrow) CKolvarVector2; }

    void Set(float ax, float ay)
    {
        x = ax;
        y = ay;
    }
    void Assign(const CKolvarVector2& other) { *this = other; }
    void CopyFrom(const CKolvarVector2& other) { *this = other; }

    CKolvarVector2& operator+=(const CKolvarVector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    CKolvarVector2& operator-=(const CKolvarVector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    CKolvarVector2& operator*=(float s)
    {
        x *= s;
        y *= s;
        return *this;
    }
    // One reciprocal, then products; a zero s gives infinities or not-a-number.
    CKolvarVector2& operator/=(float s) { return *this *= 1.0f / s; }
    void Scale(float s) { *this *= s; }

    friend CKolvarVector2 operator+(const CKolvarVector2& a, const CKolvarVector2& b) { return {a.x + b.x, a.y + b.y}; }
    friend CKolvarVector2 operator-(const CKolvarVector2& a, const CKolvarVector2& b) { return {a.x - b.x, a.y - b.y}; }
    friend CKolvarVector2 operator*(const CKolvarVector2& a, const CKolvarVector2& b) { return {a.x * b.x, a.y * b.y}; }

    // to minus from.
    static CKolvarVector2 Between(const CKolvarVector2& from, const CKolvarVector2& to) { return to - from; }
    static CKolvarVector2 Lerp(const CKolvarVector2& a, const CKolvarVector2& b, float t)
    {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    }

    float Dot(const CKolvarVector2& o) const { return x * o.x + y * o.y; }
    float LengthSquared() const { return x * x + y * y; }
    float Length() const { return KE_Sqrt(LengthSquared()); }

    // Both return the length before the change; a vector shorter than 0.0001 is left as it is.
    float Normalize()
    {
        float length = Length();
        if (!(length > -0.0001f && length < 0.0001f))
            *this *= 1.0f / length;
        return length;
    }
    float SetLength(float l)
    {
        float length = Length();
        if (!(length > -0.0001f && length < 0.0001f))
            *this *= l / length;
        return length;
    }

    int ApproxEqual(const CKolvarVector2& o, float tolerance) const
    {
        return KE_Fabs(x - o.x) < tolerance && KE_Fabs(y - o.y) < tolerance ? 1 : 0;
    }

    // 0 when |x| > |y|, else 1.
    int MajorAxis() const { return KE_Fabs(x) > KE_Fabs(y) ? 0 : 1; }

    void Rotate(float angle)
    {
        float c = KE_Cos(angle), s = KE_Sin(angle);
        float ox = x, oy = y;
        x = ox * c - oy * s;
        y = ox * s + oy * c;
    }

    // Direction in radians between -3pi/2 and pi/2: 0 toward negative y, -pi toward positive y.
    // A y of exactly 0 is first replaced in the vector itself by 0.00001.
    float Angle()
    {
        if (y == 0.0f)
            y = 0.00001f;
        float a = KE_Atan(x / y);
        return y > 0.0f ? a - 3.1415927f : a;
    }
};

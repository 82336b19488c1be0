// Three-component float vector: positions, velocities and directions in space.
#pragma once

#include <new>

#include "KolvarMath.h"

// Arithmetic on x, y, z triples, written inline and with no state beyond the three components. The
// compound operators change the vector in place and return it, and division, Scale() and both
// length setters go through operator*=, so scaling is defined once. The binary operators build new
// values and leave their operands alone. Square roots and magnitudes come from the KE_ helpers.
class CKolvarVector3 {
public:
    float x, y, z;

    // Leaves x, y and z uninitialised, so set them before reading.
    CKolvarVector3() {}
    CKolvarVector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    // A null pointer gives the zero vector instead of being dereferenced.
    explicit CKolvarVector3(const CKolvarVector3* other)
        : x(other ? other->x : 0.0f), y(other ? other->y : 0.0f), z(other ? other->z : 0.0f)
    {
    }

    // Returns null when memory runs out; otherwise the caller deletes the result, whose components
    // are still unset.
    static CKolvarVector3* New() { return new (std::nothrow) CKolvarVector3; }

    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }
    void Assign(const CKolvarVector3& other) { *this = other; }
    void CopyFrom(const CKolvarVector3& other) { *this = other; }

    CKolvarVector3& operator+=(const CKolvarVector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    CKolvarVector3& operator-=(const CKolvarVector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    CKolvarVector3& operator*=(float s)
    {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    // One reciprocal, then products; a zero s gives infinities or not-a-number.
    CKolvarVector3& operator/=(float s) { return *this *= 1.0f / s; }
    void Scale(float s) { *this *= s; }

    friend CKolvarVector3 operator+(const CKolvarVector3& a, const CKolvarVector3& b)
    {
        return {a.x + b.x, a.y + b.y, a.z + b.z};
    }
    friend CKolvarVector3 operator-(const CKolvarVector3& a, const CKolvarVector3& b)
    {
        return {a.x - b.x, a.y - b.y, a.z - b.z};
    }
    // Multiplies component by component; the scalar product is Dot().
    friend CKolvarVector3 operator*(const CKolvarVector3& a, const CKolvarVector3& b)
    {
        return {a.x * b.x, a.y * b.y, a.z * b.z};
    }

    // to minus from.
    static CKolvarVector3 Between(const CKolvarVector3& from, const CKolvarVector3& to) { return to - from; }
    // t is not clamped: from 2 to 6, t = 0.5 gives 4 and t = 1.5 gives 8.
    static CKolvarVector3 Lerp(const CKolvarVector3& a, const CKolvarVector3& b, float t)
    {
        return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
    }
    // Order matters, since swapping a and b flips the sign: (1,0,0) with (0,1,0) gives (0,0,1).
    static CKolvarVector3 Cross(const CKolvarVector3& a, const CKolvarVector3& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }

    float Dot(const CKolvarVector3& o) const { return x * o.x + y * o.y + z * o.z; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const { return KE_Sqrt(LengthSquared()); }

    // Both return the length before the change; a vector shorter than 0.0001 is left as it is.
    float Normalize()
    {
        float length = Length();
        // Guards the division, so a zero vector stays zero instead of becoming not-a-number.
        if (!(length > -0.0001f && length < 0.0001f))
            *this *= 1.0f / length;
        return length;
    }
    // A negative l reverses the direction.
    float SetLength(float l)
    {
        float length = Length();
        if (!(length > -0.0001f && length < 0.0001f))
            *this *= l / length;
        return length;
    }

    // The comparison is strict, so a tolerance of 0 fails even for identical vectors.
    int ApproxEqual(const CKolvarVector3& o, float tolerance) const
    {
        return KE_Fabs(x - o.x) < tolerance && KE_Fabs(y - o.y) < tolerance && KE_Fabs(z - o.z) < tolerance ? 1 : 0;
    }

    // Index of the largest magnitude; ties keep the earlier axis.
    int MajorAxis() const
    {
        // For (-5, 5, 2) the tie keeps axis 0; for (1, -3, 2) axis 1 wins, as signs are ignored.
        int axis = 0;
        float largest = KE_Fabs(x);
        if (KE_Fabs(y) > largest) {
            axis = 1;
            largest = KE_Fabs(y);
        }
        if (KE_Fabs(z) > largest)
            axis = 2;
        return axis;
    }
};

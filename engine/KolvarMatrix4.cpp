/*
 * Builds and applies 4 x 4 matrices in two memory layouts. The rotation, product and inverse
 * methods treat vectors as columns multiplied from the right, while the projection and look-at
 * builders store the transposed arrangement. No field records which layout a matrix is in, so the
 * caller has to keep them apart. Methods that read what they also write work from local copies.
 */
#include "KolvarMatrix4.h"

#include "KolvarMath.h"

void CKolvarMatrix4::SetIdentity()
{
    // Indices 0, 5, 10 and 15 are the diagonal in either layout.
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void CKolvarMatrix4::Assign(const CKolvarMatrix4& other)
{
    for (int i = 0; i < 16; ++i)
        m[i] = other.m[i];
}

void CKolvarMatrix4::SetScale(float x, float y, float z)
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

// The angle is in radians. A positive one turns y towards z; SetRotationY turns z towards x, and
// SetRotationZ turns x towards y.
void CKolvarMatrix4::SetRotationX(float a)
{
    float c = KE_Cos(a), s = KE_Sin(a);
    SetIdentity();
    m[5] = c;
    m[6] = -s;
    m[9] = s;
    m[10] = c;
}

void CKolvarMatrix4::SetRotationY(float a)
{
    float c = KE_Cos(a), s = KE_Sin(a);
    SetIdentity();
    m[0] = c;
    m[2] = s;
    m[8] = -s;
    m[10] = c;
}

void CKolvarMatrix4::SetRotationZ(float a)
{
    float c = KE_Cos(a), s = KE_Sin(a);
    SetIdentity();
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
}

// Rodrigues' formula, which gives a rotation just for an axis of length 1. Axis (0, 0, 1) yields
// the matrix of SetRotationZ; (0, 0, 2) would put c + 4t in m[10] instead of 1 and so stretch z.
void CKolvarMatrix4::SetRotationAxis(const CKolvarVector3& axis, float a)
{
    float c = KE_Cos(a), s = KE_Sin(a), t = 1.0f - c;
    float x = axis.x, y = axis.y, z = axis.z;
    m[0] = c + t * x * x;
    m[1] = t * x * y - s * z;
    m[2] = t * x * z + s * y;
    m[4] = t * x * y + s * z;
    m[5] = c + t * y * y;
    m[6] = t * y * z - s * x;
    m[8] = t * x * z - s * y;
    m[9] = t * y * z + s * x;
    m[10] = c + t * z * z;
    m[3] = m[7] = m[11] = 0.0f;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void CKolvarMatrix4::SetRotationXYZ(float a, float b, float c)
{
    CKolvarMatrix4 rx, ry, rz, xy;
    rx.SetRotationX(a);
    ry.SetRotationY(b);
    rz.SetRotationZ(c);
    xy.Multiply(rx, ry);
    Multiply(xy, rz);
}

// In the transform layout the product applies b first, then a. For two matrices in the OpenGL
// layout the same arithmetic applies a first, since both are stored transposed.
void CKolvarMatrix4::Multiply(const CKolvarMatrix4& a, const CKolvarMatrix4& b)
{
    // Computed aside so that a or b may be this matrix.
    float out[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c] +
                             a.m[4 * r + 3] * b.m[12 + c];
    for (int i = 0; i < 16; ++i)
        m[i] = out[i];
}

void CKolvarMatrix4::Multiply3x3(const CKolvarMatrix4& a, const CKolvarMatrix4& b)
{
    float out[9];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out[3 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[4 * r + c] = out[3 * r + c];
}

// The inverse of rotation R and translation t is R transposed with -(R transposed * t); a matrix
// that also scales is not inverted by this. A quarter turn about z with translation (5, 0, 0) ends
// with translation (0, 5, 0).
void CKolvarMatrix4::InvertRigid()
{
    // The new translation needs the unswapped elements, so it is worked out before the
    // transposition.
    float tx = -(m[0] * m[3] + m[4] * m[7] + m[8] * m[11]);
    float ty = -(m[1] * m[3] + m[5] * m[7] + m[9] * m[11]);
    float tz = -(m[2] * m[3] + m[6] * m[7] + m[10] * m[11]);
    float t;
    t = m[1], m[1] = m[4], m[4] = t;
    t = m[2], m[2] = m[8], m[8] = t;
    t = m[6], m[6] = m[9], m[9] = t;
    m[3] = tx;
    m[7] = ty;
    m[11] = tz;
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

// The last row is ignored and nothing is divided by w, so this does not suit projections.
void CKolvarMatrix4::TransformPoint(CKolvarVector3& v) const
{
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[1] * y + m[2] * z + m[3];
    v.y = m[4] * x + m[5] * y + m[6] * z + m[7];
    v.z = m[8] * x + m[9] * y + m[10] * z + m[11];
}

void CKolvarMatrix4::TransformDirection(CKolvarVector3& v) const
{
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[1] * y + m[2] * z;
    v.y = m[4] * x + m[5] * y + m[6] * z;
    v.z = m[8] * x + m[9] * y + m[10] * z;
}

// Gives what InvertRigid followed by TransformPoint would, without changing the matrix, and
// likewise needs a rotation plus translation.
void CKolvarMatrix4::InverseTransformPoint(CKolvarVector3& v) const
{
    float x = v.x - m[3], y = v.y - m[7], z = v.z - m[11];
    v.x = m[0] * x + m[4] * y + m[8] * z;
    v.y = m[1] * x + m[5] * y + m[9] * z;
    v.z = m[2] * x + m[6] * y + m[10] * z;
}

// m[11] makes the clip w equal to -z, and m[10] and m[14] map z = -n to depth -1 and z = -f to 1.
// With n = 1 and f = 3 they are -2 and -3: z = -3 gives 3 / 3 = 1. Each pair of opposite planes
// must differ.
void CKolvarMatrix4::SetFrustum(float l, float r, float b, float t, float n, float f)
{
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    m[0] = 2.0f * n / (r - l);
    m[5] = 2.0f * n / (t - b);
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[10] = -(f + n) / (f - n);
    m[11] = -1.0f;
    m[14] = -2.0f * f * n / (f - n);
}

void CKolvarMatrix4::SetPerspective(float fovy, float aspect, float n, float f)
{
    // Half the angle spans the centre line to the top edge. At 90 degrees top equals n, so m[5] is
    // 1, and an aspect of 2 makes m[0] 0.5.
    float top = n * KE_Tan(fovy / 2.0f);
    float right = top * aspect;
    for (int i = 0; i < 16; ++i)
        m[i] = 0.0f;
    // The symmetric frustum written out: the centre terms are 0, or not-a-number for a zero width
    // or height, like the scale terms.
    m[0] = 2.0f * n / (2.0f * right);
    m[5] = 2.0f * n / (2.0f * top);
    m[8] = (right - right) / (2.0f * right);
    m[9] = (top - top) / (2.0f * top);
    m[10] = -(n + f) / (f - n);
    m[11] = -1.0f;
    m[14] = f * (-2.0f * n) / (f - n);
}

void CKolvarMatrix4::SetLookAt(const CKolvarVector3& eye, const CKolvarVector3& target, const CKolvarVector3& up)
{
    CKolvarVector3 forward = target - eye;
    forward.Normalize();
    // up need not be of unit length or square to the view, but it must not be parallel to it: the
    // cross product would be zero and give no side direction.
    CKolvarVector3 side = CKolvarVector3::Cross(forward, up);
    side.Normalize();
    CKolvarVector3 upward = CKolvarVector3::Cross(side, forward);
    m[0] = side.x;
    m[4] = side.y;
    m[8] = side.z;
    m[1] = upward.x;
    m[5] = upward.y;
    m[9] = upward.z;
    m[2] = -forward.x;
    m[6] = -forward.y;
    m[10] = -forward.z;
    // Moves the eye to the origin. An eye at (0, 0, 5) looking at the origin gives m[14] = -5,
    // which puts the target 5 units down the negative z axis.
    m[12] = -side.Dot(eye);
    m[13] = -upward.Dot(eye);
    m[14] = forward.Dot(eye);
    m[3] = m[7] = m[11] = 0.0f;
    m[15] = 1.0f;
}

void CKolvarMatrix4::SetLookAt(const CKolvarVector3& eye, const CKolvarVector3& target)
{
    SetLookAt(eye, target, CKolvarVector3(0.0f, 1.0f, 0.0f));
}

// On a rotation in the transform layout this undoes TransformDirection.
void CKolvarMatrix4::TransformDirectionTransposed(CKolvarVector3& v) const
{
    float x = v.x, y = v.y, z = v.z;
    v.x = m[0] * x + m[4] * y + m[8] * z;
    v.y = m[1] * x + m[5] * y + m[9] * z;
    v.z = m[2] * x + m[6] * y + m[10] * z;
}


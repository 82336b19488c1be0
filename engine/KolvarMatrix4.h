// 4 x 4 float matrix of rotations, scales, products, rigid inverses and the camera and projection
// builders. Transform operations read m[4r + c] as row r, column c (translation in m[3], m[7],
// m[11]); SetFrustum, SetPerspective, SetLookAt and TransformDirectionTransposed use OpenGL's
// column-major layout (translation in m[12], m[13], m[14]) so their results go to GL as they are.
#pragma once

#include "KolvarVector3.h"

class CKolvarMatrix4 {
public:
    float m[16];

    CKolvarMatrix4() {}

    // Transform layout.
    void SetIdentity();
    void Assign(const CKolvarMatrix4& other);
    void SetScale(float x, float y, float z);
    void SetRotationX(float a);
    void SetRotationY(float a);
    void SetRotationZ(float a);
    // The axis is used as given, not normalised.
    void SetRotationAxis(const CKolvarVector3& axis, float a);
    // Rx(a) * Ry(b) * Rz(c): applied to a vector, Z first, then Y, then X.
    void SetRotationXYZ(float a, float b, float c);
    void Multiply(const CKolvarMatrix4& a, const CKolvarMatrix4& b);
    // Only the upper-left 3 x 3 changes; this matrix's translation and last row stay.
    void Multiply3x3(const CKolvarMatrix4& a, const CKolvarMatrix4& b);
    // Inverse of a rotation plus translation.
    void InvertRigid();
    void TransformPoint(CKolvarVector3& v) const;
    void TransformDirection(CKolvarVector3& v) const;
    void InverseTransformPoint(CKolvarVector3& v) const;

    // OpenGL layout.
    void SetFrustum(float l, float r, float b, float t, float n, float f);
    // fovy in radians.
    void SetPerspective(float fovy, float aspect, float n, float f);
    void SetLookAt(const CKolvarVector3& eye, const CKolvarVector3& target, const CKolvarVector3& up);
    void SetLookAt(const CKolvarVector3& eye, const CKolvarVector3& target);
    void TransformDirectionTransposed(CKolvarVector3& v) const;
};

/*
 * Computes the easing formulas and supplies the creator of each curve class. The factory calls a
 * creator through its table, and Clone calls the same one, so both paths end in the macro below.
 * The curves hold no data, so one object can be evaluated repeatedly in any order. Nothing clamps
 * t or the result, so a caller that steps past the end gets values beyond it.
 */
#include "EasingCurve.h"

#include <cmath>
#include <new>

// The parameters are dropped, and the nothrow new makes a failed allocation a null result instead
// of an exception.
#define KIVO_EASING_CREATOR(Class)                              \
    IEasingCurve* Class::Create(int, const float*)              \
    {                                                           \
        return new (std::nothrow) Class();                      \
    }

KIVO_EASING_CREATOR(CEasingCurveZero)
KIVO_EASING_CREATOR(CEasingCurveOne)
KIVO_EASING_CREATOR(CEasingCurveLinear)
KIVO_EASING_CREATOR(CEasingCurveStep)
KIVO_EASING_CREATOR(CEasingCurveSmoothstep)
KIVO_EASING_CREATOR(CEasingCurveSmoothstepOut)
KIVO_EASING_CREATOR(CEasingCurvePow2)
KIVO_EASING_CREATOR(CEasingCurvePow3)
KIVO_EASING_CREATOR(CEasingCurvePow4)
KIVO_EASING_CREATOR(CEasingCurveOneMinusPow4)
KIVO_EASING_CREATOR(CEasingCurveOneMinusPow5)
KIVO_EASING_CREATOR(CEasingCurvePow8)
KIVO_EASING_CREATOR(CEasingCurveOneMinusPow8)
KIVO_EASING_CREATOR(CEasingCurveOneMinusInvertPow4)
KIVO_EASING_CREATOR(CEasingCurveExpoInOut)

float CEasingCurveZero::Evaluate(float)
{
    return 0.0f;
}

float CEasingCurveOne::Evaluate(float)
{
    return 1.0f;
}

float CEasingCurveLinear::Evaluate(float t)
{
    return t;
}

float CEasingCurveStep::Evaluate(float t)
{
    return t < 0.5f ? 0.0f : 1.0f;
}

float CEasingCurveSmoothstep::Evaluate(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

float CEasingCurveSmoothstepOut::Evaluate(float t)
{
    // This is 1 minus the smoothstep: at 0.25 that one gives 0.15625 and this one 0.84375.
    return 1.0f + t * t * (2.0f * t - 3.0f);
}

float CEasingCurvePow2::Evaluate(float t)
{
    return t * t;
}

float CEasingCurvePow3::Evaluate(float t)
{
    return t * t * t;
}

float CEasingCurvePow4::Evaluate(float t)
{
    float t2 = t * t;
    return t2 * t2;
}

float CEasingCurveOneMinusPow4::Evaluate(float t)
{
    float t2 = t * t;
    return 1.0f - t2 * t2;
}

float CEasingCurveOneMinusPow5::Evaluate(float t)
{
    float t2 = t * t;
    // The odd power keeps the sign of t, so a t below 0 gives more than 1.
    return 1.0f - t2 * t2 * t;
}

float CEasingCurvePow8::Evaluate(float t)
{
    float t2 = t * t;
    float t4 = t2 * t2;
    return t4 * t4;
}

float CEasingCurveOneMinusPow8::Evaluate(float t)
{
    float t2 = t * t;
    float t4 = t2 * t2;
    return 1.0f - t4 * t4;
}

float CEasingCurveOneMinusInvertPow4::Evaluate(float t)
{
    // Pow4 mirrored in time and value, fast first and slow at the end: t 0.25 gives u 0.75 and a
    // result of about 0.684.
    float u = 1.0f - t;
    float u2 = u * u;
    return 1.0f - u2 * u2;
}

float CEasingCurveExpoInOut::Evaluate(float t)
{
    float u = 2.0f * t;
    // The middle, u exactly 1, belongs to the second half and gives 0.50025, while values just
    // below it approach 0.4995.
    if (u < 1.0f)
        return 0.5f * std::pow(2.0f, 10.0f * (u - 1.0f)) - 0.0005f;
    return (2.0f - std::pow(2.0f, -10.0f * (u - 1.0f))) * 0.50025f;
}

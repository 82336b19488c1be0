// IEasingCurve: maps a normalised time t (usually 0..1, not clamped) to an animation's progress,
// and the fifteen stateless curves behind it. Screen descriptions name them through
// CEasingCurveFactory; code that needs a fixed curve creates the class directly. Single-precision
// arithmetic throughout.
#pragma once

class IEasingCurve {
public:
    virtual ~IEasingCurve() {}
    virtual float Evaluate(float t) = 0;
    // 1 when the curve accepts the parameters it was made with; every curve here does.
    virtual int Configure() { return 1; }
    // A new curve of the same class; null without memory.
    virtual IEasingCurve* Clone() = 0;
};

// A curve class with its creator (what the factory and Clone call) and its formula.
#define KIVO_EASING_CURVE(Class)                                                   \
    class Class : public IEasingCurve {                                            \
    public:                                                                        \
        float Evaluate(float t) override;                                          \
        IEasingCurve* Clone() override { return Create(0, nullptr); }              \
        /* Parameters are not used. */                                             \
        static IEasingCurve* Create(int count, const float* params);               \
    };

KIVO_EASING_CURVE(CEasingCurveZero)                  // 0
KIVO_EASING_CURVE(CEasingCurveOne)                   // 1
KIVO_EASING_CURVE(CEasingCurveLinear)                // t
KIVO_EASING_CURVE(CEasingCurveStep)                  // 0 below 0.5, else 1 (0.5 and NaN give 1)
KIVO_EASING_CURVE(CEasingCurveSmoothstep)            // t * t * (3 - 2t)
KIVO_EASING_CURVE(CEasingCurveSmoothstepOut)         // 1 + t * t * (2t - 3): falls from 1 to 0
KIVO_EASING_CURVE(CEasingCurvePow2)                  // t^2
KIVO_EASING_CURVE(CEasingCurvePow3)                  // t^3
KIVO_EASING_CURVE(CEasingCurvePow4)                  // t^4
KIVO_EASING_CURVE(CEasingCurveOneMinusPow4)          // 1 - t^4: falls from 1 to 0
KIVO_EASING_CURVE(CEasingCurveOneMinusPow5)          // 1 - t^5: falls
KIVO_EASING_CURVE(CEasingCurvePow8)                  // t^8
KIVO_EASING_CURVE(CEasingCurveOneMinusPow8)          // 1 - t^8: falls
KIVO_EASING_CURVE(CEasingCurveOneMinusInvertPow4)    // 1 - (1 - t)^4: rises
// u = 2t: below 1, 0.5 * 2^(10(u - 1)) - 0.0005; else (2 - 2^(-10(u - 1))) * 0.50025. It overshoots
// both ends slightly (-0.0000117 at 0, 1.0000114 at 1) and jumps at the middle; the constants are
// kept because screens were tuned with them.
KIVO_EASING_CURVE(CEasingCurveExpoInOut)

#undef KIVO_EASING_CURVE

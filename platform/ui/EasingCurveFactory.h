// CEasingCurveFactory: turns the curve names of screen descriptions into new curves. Names are
// exact (case counts); "none", a name it does not know and a curve that refuses its parameters all
// give the step curve, which holds the start value for the first half and then jumps to the end.
#pragma once

#include "EasingCurve.h"
#include "KolvarHashKey.h"
#include "KolvarMap.h"

// (parameter count, parameters) -> a new curve, or null.
typedef IEasingCurve* (*EasingCurveCreator)(int count, const float* params);

class CEasingCurveFactory {
public:
    CEasingCurveFactory() = default;
    ~CEasingCurveFactory() = default;

    CEasingCurveFactory(const CEasingCurveFactory&) = delete;
    CEasingCurveFactory& operator=(const CEasingCurveFactory&) = delete;

    // Registers the sixteen names: "none", "zero", "one", "linear", "step", "smoothstep",
    // "smoothstep_out", "pow2", "pow3", "pow4", "one_minus_pow4", "one_minus_pow5", "pow8",
    // "one_minus_pow8", "one_minus_invert_pow4", "expo_inout". 1, or 7 without memory.
    int RegisterAll();
    // Nothing to do before destruction.
    void Prepare() {}
    // A new curve the caller owns; never null while memory lasts. configure non-zero asks the
    // curve whether it accepts the parameters.
    IEasingCurve* Create(const CKolvarString& name, int configure, int count, const float* params);
    // The creator of "none": no curve.
    static IEasingCurve* CreateNone(int count, const float* params);
    int GetCount() const { return m_creators.GetCount(); }

private:
    CKolvarMap<CKolvarHashKey, EasingCurveCreator> m_creators;
};

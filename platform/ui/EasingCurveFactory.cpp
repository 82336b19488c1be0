/*
 * Maps curve names to creator functions and makes curves from them. RegisterAll has to run before
 * Create is of use, because an empty map turns every name into the step curve. Create hashes the
 * name, calls the creator it finds, optionally lets the curve refuse, and replaces any null result
 * with a step curve.
 */
#include "EasingCurveFactory.h"

IEasingCurve* CEasingCurveFactory::CreateNone(int, const float*)
{
    return nullptr;
}

int CEasingCurveFactory::RegisterAll()
{
    static const struct {
        const char* name;
        EasingCurveCreator creator;
    } kCurves[] = {
        {"none", &CEasingCurveFactory::CreateNone},
        {"zero", &CEasingCurveZero::Create},
        {"one", &CEasingCurveOne::Create},
        {"linear", &CEasingCurveLinear::Create},
        {"step", &CEasingCurveStep::Create},
        {"smoothstep", &CEasingCurveSmoothstep::Create},
        {"smoothstep_out", &CEasingCurveSmoothstepOut::Create},
        {"pow2", &CEasingCurvePow2::Create},
        {"pow3", &CEasingCurvePow3::Create},
        {"pow4", &CEasingCurvePow4::Create},
        {"one_minus_pow4", &CEasingCurveOneMinusPow4::Create},
        {"one_minus_pow5", &CEasingCurveOneMinusPow5::Create},
        {"pow8", &CEasingCurvePow8::Create},
        {"one_minus_pow8", &CEasingCurveOneMinusPow8::Create},
        {"one_minus_invert_pow4", &CEasingCurveOneMinusInvertPow4::Create},
        {"expo_inout", &CEasingCurveExpoInOut::Create},
    };
    for (const auto& c : kCurves) {
        // A failure here stops the loop, and the names added before it stay registered.
        EasingCurveCreator* slot = m_creators.GetOrAdd(CKolvarHashKey(CKolvarString(c.name)));
        if (!slot)
            return 7;
        *slot = c.creator;
    }
    return 1;
}

IEasingCurve* CEasingCurveFactory::Create(const CKolvarString& name, int configure, int count,
                                          const float* params)
{
    int at = m_creators.Find(CKolvarHashKey(name));
    if (at < 0)
        return CEasingCurveStep::Create(0, nullptr);
    IEasingCurve* curve = m_creators.GetAt(at)->value(count, params);
    // Configure is asked only for a curve that exists; a refused one is deleted here, since nobody
    // else holds it yet.
    if (curve && configure && curve->Configure() == 0) {
        delete curve;
        curve = nullptr;
    }
    // The null from "none" is replaced here too, so callers never see it as a missing curve.
    return curve ? curve : CEasingCurveStep::Create(0, nullptr);
}

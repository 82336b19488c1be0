// One table over the factory's names: values at chosen points, the step fall-backs and clones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <typeinfo>

#include "EasingCurve.h"
#include "EasingCurveFactory.h"

TEST(EasingCurve, FactoryTable)
{
    CEasingCurveFactory factory;
    ASSERT_EQ(1, factory.RegisterAll());
    EXPECT_EQ(16, factory.GetCount());
    // Passed on the second round for every name: the expected values stay the same, so none of
    // these curves may react to parameters.
    const float params[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    struct Case {
        const char* name;
        float t;
        float expected;
        // A reference is enough, since type_info objects live until the program ends.
        const std::type_info& type;
    } cases[] = {
        {"zero", 0.7f, 0.0f, typeid(CEasingCurveZero)},
        {"one", 0.2f, 1.0f, typeid(CEasingCurveOne)},
        {"linear", 0.3f, 0.3f, typeid(CEasingCurveLinear)},
        {"linear", -2.0f, -2.0f, typeid(CEasingCurveLinear)},  // no clamping
        {"step", 0.49f, 0.0f, typeid(CEasingCurveStep)},
        {"step", 0.5f, 1.0f, typeid(CEasingCurveStep)},
        {"step", NAN, 1.0f, typeid(CEasingCurveStep)},
        {"smoothstep", 0.5f, 0.5f, typeid(CEasingCurveSmoothstep)},
        {"smoothstep", 1.5f, 0.0f, typeid(CEasingCurveSmoothstep)},
        {"smoothstep_out", 0.0f, 1.0f, typeid(CEasingCurveSmoothstepOut)},
        {"smoothstep_out", 1.0f, 0.0f, typeid(CEasingCurveSmoothstepOut)},
        {"pow2", 2.0f, 4.0f, typeid(CEasingCurvePow2)},
        {"pow3", 0.5f, 0.125f, typeid(CEasingCurvePow3)},
        {"pow4", 0.5f, 0.0625f, typeid(CEasingCurvePow4)},
        {"one_minus_pow4", 0.5f, 0.9375f, typeid(CEasingCurveOneMinusPow4)},
        {"one_minus_pow5", 0.5f, 0.96875f, typeid(CEasingCurveOneMinusPow5)},
        {"pow8", 0.5f, 0.00390625f, typeid(CEasingCurvePow8)},
        {"one_minus_pow8", 1.0f, 0.0f, typeid(CEasingCurveOneMinusPow8)},
        {"one_minus_invert_pow4", 0.5f, 0.9375f, typeid(CEasingCurveOneMinusInvertPow4)},
        {"one_minus_invert_pow4", 0.0f, 0.0f, typeid(CEasingCurveOneMinusInvertPow4)},
        // 0.5 * 2^-10 - 0.0005 and (2 - 2^-10) * 0.50025, and the jump at the middle.
        {"expo_inout", 0.0f, 0.5f / 1024 - 0.0005f, typeid(CEasingCurveExpoInOut)},
        {"expo_inout", 1.0f, (2.0f - 1.0f / 1024) * 0.50025f, typeid(CEasingCurveExpoInOut)},
        {"expo_inout", 0.5f, 0.50025f, typeid(CEasingCurveExpoInOut)},
        {"none", 0.5f, 1.0f, typeid(CEasingCurveStep)},
        {"Linear", 0.3f, 0.0f, typeid(CEasingCurveStep)},  // names are case-sensitive
        {"bouncy", 0.7f, 1.0f, typeid(CEasingCurveStep)},
        {"", 0.2f, 0.0f, typeid(CEasingCurveStep)},
    };
    // Some rows pin down how a curve computes. Step gives 1 for NaN because every ordered
    // comparison with NaN is false, as in t < 0.5. Smoothstep at 1.5 is 2.25 x (3 - 3) = 0, so its
    // input is not clamped. Both one_minus_pow4 and one_minus_invert_pow4 give 0.9375 at 0.5; the
    // extra row at 0 tells them apart.
    for (const Case& c : cases) {
        for (int withParams = 0; withParams < 2; ++withParams) {
            // The factory hands over a new object that the caller must delete, and so does Clone.
            std::unique_ptr<IEasingCurve> curve(
                factory.Create(c.name, 1, withParams ? 8 : 0, withParams ? params : nullptr));
            // Fatal, because the lines below dereference the curve.
            ASSERT_NE(nullptr, curve) << c.name;
            EXPECT_EQ(c.type, typeid(*curve)) << c.name;
            EXPECT_FLOAT_EQ(c.expected, curve->Evaluate(c.t)) << c.name << " at " << c.t;
            std::unique_ptr<IEasingCurve> copy(curve->Clone());
            EXPECT_EQ(c.type, typeid(*copy)) << c.name;
        }
    }
    // The curve slightly misses 0 and 1 at its ends: 0.00048828 - 0.0005 is about -0.0000117.
    EXPECT_NEAR(-0.0000117f, CEasingCurveExpoInOut().Evaluate(0.0f), 1e-7);
    EXPECT_NEAR(1.0000114f, CEasingCurveExpoInOut().Evaluate(1.0f), 1e-6);
    // Just below the middle the first half gives 0.5 - 0.0005 = 0.4995, while at 0.5 the second
    // half gives 0.50025. The tolerance of 0.0001 is smaller than that jump of 0.00075, so the
    // wrong half would fail.
    EXPECT_NEAR(0.4995f, CEasingCurveExpoInOut().Evaluate(0.4999999f), 1e-4);
    // Called directly, this makes no curve, whereas Create with "none" falls back to step.
    EXPECT_EQ(nullptr, CEasingCurveFactory::CreateNone(0, nullptr));
}

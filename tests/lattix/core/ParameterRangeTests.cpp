/*
 * Checks ParameterRange, which maps values between 0..1 and a range with bounds, step, skew and
 * inversion. The conversion tests run tables of ranges in both directions. The storage tests read
 * and write ranges as value trees and JSON-like objects, where a RangeIdSet decides which property
 * names are used and whether the skew or a middle value is stored. The rest covers comparison, the
 * lists of property names and the display text.
 */
#include "lattix/core/ParameterRange.h"

#include <gtest/gtest.h>

#include <cmath>

using lattix::ParameterRange;
using lattix::RangeIdSet;

namespace
{
    // The inversion is set after construction, so the identity state has to be worked out again:
    // 0..1 is an identity when upright but not when inverted.
    ParameterRange makeRange (double start, double end, double interval, double skew, bool inverted = false)
    {
        ParameterRange r (start, end, interval, skew);
        r.inverted = inverted;
        r.checkIfIdentity();
        return r;
    }

    juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> props)
    {
        // The returned var holds a counted reference to the object and deletes it with the last
        // one.
        auto* o = new juce::DynamicObject();

        for (auto& p : props)
            o->setProperty (p.first, p.second);

        return juce::var (o);
    }
}

TEST (ParameterRange, ConvertsFromNormalisedWithSkewStepAndInversion)
{
    // Chosen so that 0.5 lands on 1000: that value lies at 980 / 19980 = 0.049 of the range, and
    // log (0.5) / log (0.049) gives a skew of about 0.23.
    const auto freqSkew = std::log (0.5) / std::log ((1000.0 - 20.0) / (20000.0 - 20.0));

    struct Case { ParameterRange r; double x; bool applyInversion; double expected; double tolerance; };
    // Steps count from zero and not from the start, and are cut towards zero. In 1..10 with step
    // 2, 0.388 gives 4.492, which is 2.246 steps and so 4. In -10..10 with step 3, 0.25 gives -5,
    // which is -1.67 steps and so -3. A value within rounding error of a whole step keeps it:
    // 0.99f gives just above -1.0 and must not be cut to -0.9. A tolerance of 0.0 asks for the
    // exact result.
    const Case cases[] = {
        { makeRange (0.0, 1.0, 0.1, 1.0), 0.37, true, 0.37, 0.0 },              // identity: no snapping
        { makeRange (20.0, 20000.0, 1.0, freqSkew), 0.5, true, 1000.0, 1e-9 },  // skewed ranges never snap
        { makeRange (20.0, 20000.0, 1.0, freqSkew), 0.3, true, 126.23, 0.01 },
        { makeRange (1.0, 10.0, 2.0, 1.0), 0.388, true, 4.0, 0.0 },             // snapping anchored at zero
        { makeRange (-10.0, 10.0, 3.0, 1.0), 0.25, true, -3.0, 0.0 },
        { makeRange (0.0, 1.0, 0.0, 1.0, true), 0.2, true, 0.8, 1e-12 },
        { makeRange (0.0, 1.0, 0.0, 1.0, true), 0.2, false, 0.2, 1e-12 },
        { makeRange (0.0, 10.0, 0.0, 1.0), 1.5, true, 15.0, 1e-12 },            // nothing clamped
        { makeRange (-100.0, 0.0, 0.1, 1.0), 0.5, true, -50.0, 1e-9 },         // a whole number of steps stays put
        { makeRange (-100.0, 0.0, 0.1, 1.0), 0.4567, true, -54.3, 1e-9 },
        { makeRange (-100.0, 0.0, 0.1, 1.0), (double) 0.99f, true, -1.0, 1e-9 },  // a float-borne value keeps its step
    };

    for (const auto& c : cases)
        EXPECT_NEAR (c.r.convertFrom0to1 (c.x, c.applyInversion), c.expected, c.tolerance)
            << c.r.start << ".." << c.r.end << " at " << c.x;
}

TEST (ParameterRange, ConvertsToNormalisedWithoutClampingAndInvertsSkewedRangesExactly)
{
    const auto r = makeRange (0.0, 10.0, 0.0, 1.0);
    EXPECT_NEAR (r.convertTo0to1 (15.0), 1.5, 1e-12);
    EXPECT_NEAR (r.convertTo0to1 (-5.0), -0.5, 1e-12);

    const auto skewed = makeRange (20.0, 20000.0, 0.0, 0.3, true);

    // Multiples of 0.125 are exact in binary, so the loop really reaches 1.0 and tests both ends.
    for (double x = 0.0; x <= 1.0; x += 0.125)
        EXPECT_NEAR (skewed.convertTo0to1 (skewed.convertFrom0to1 (x)), x, 1e-9);

    const auto stepped = makeRange (1.0, 10.0, 2.0, 1.0);
    // The value is snapped before it is normalised: 4.9 becomes 4, and (4 - 1) / 9 is a third.
    EXPECT_NEAR (stepped.convertTo0to1 (4.9), (4.0 - 1.0) / 9.0, 1e-12);
}

TEST (ParameterRange, ReadsStoredRangesWithinTheirLimits)
{
    // Each case stores one property and leaves the others at their defaults. A step of 5 comes
    // back as 1 and -1 as 0; a skew of 0 becomes 0.001 and 1000 becomes 100.
    struct Case { const char* key; double value; double expectedInterval; double expectedSkew; };
    const Case cases[] = {
        { "StepSize", 5.0, 1.0, 1.0 },
        { "StepSize", -1.0, 0.0, 1.0 },
        { "SkewFactor", 0.0, 0.0, 0.001 },
        { "SkewFactor", 1000.0, 0.0, 100.0 },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree t ("Parameter");
        t.setProperty (c.key, c.value, nullptr);
        const auto r = ParameterRange::fromValueTree (t, RangeIdSet::lattix);
        EXPECT_EQ (r.interval, c.expectedInterval) << c.key << " " << c.value;
        EXPECT_EQ (r.skew, c.expectedSkew) << c.key << " " << c.value;
    }

    juce::ValueTree equal ("Parameter");
    equal.setProperty ("MinValue", 5.0, nullptr);
    equal.setProperty ("MaxValue", 5.0, nullptr);
    // Equal bounds are moved apart by 0.01, which keeps the length, by which normalising divides,
    // from being zero.
    EXPECT_NEAR (ParameterRange (equal).end, 5.01, 1e-12);
}

TEST (ParameterRange, StoresAnInvertedRangeWithSwappedBoundsInTheNodeGraphSet)
{
    // A minimum above the maximum is how this set expresses inversion. Reading sorts the bounds to
    // 2..10 and raises the flag; storing swaps them back.
    juce::ValueTree t ("Parameter");
    t.setProperty ("MinValue", 10.0, nullptr);
    t.setProperty ("MaxValue", 2.0, nullptr);

    const auto r = ParameterRange::fromValueTree (t);
    EXPECT_EQ (r.start, 2.0);
    EXPECT_EQ (r.end, 10.0);
    EXPECT_TRUE (r.inverted);
    EXPECT_TRUE (ParameterRange::isInverted (t, RangeIdSet::lattix));

    juce::ValueTree out ("Parameter");
    r.store (out, nullptr);
    EXPECT_EQ ((double) out["MinValue"], 10.0);
    EXPECT_EQ ((double) out["MaxValue"], 2.0);

    ParameterRange::removeRangeProperties (out, nullptr);
    // "Enabled" counts as a range property too, so the second removal has to leave the tree empty.
    out.setProperty ("Enabled", true, nullptr);
    ParameterRange::removeRangeProperties (out, nullptr);
    EXPECT_EQ (out.getNumProperties(), 0);
}

TEST (ParameterRange, ScriptComponentSetStoresTheMiddleValueInPlaceOfTheSkew)
{
    juce::ValueTree t ("Component");
    t.setProperty ("min", 0.0, nullptr);
    t.setProperty ("max", 100.0, nullptr);
    t.setProperty ("middlePosition", 25.0, nullptr);
    auto r = ParameterRange::fromValueTree (t, RangeIdSet::ScriptComponent);
    // 25 lies at a quarter of 0..100, so the skew is log (0.5) / log (0.25) = 0.5, and 0.5 squared
    // leads back to 0.25.
    EXPECT_NEAR (r.skew, std::log (0.5) / std::log (0.25), 1e-12);
    EXPECT_NEAR (r.convertFrom0to1 (0.5), 25.0, 1e-9);

    // A middle value on a bound would need the logarithm of 0 or a division by log (1) = 0, so the
    // skew falls back to 1.
    for (double edge : { 0.0, 100.0 })
    {
        t.setProperty ("middlePosition", edge, nullptr);
        EXPECT_EQ (ParameterRange::fromValueTree (t, RangeIdSet::ScriptComponent).skew, 1.0);
    }

    juce::var object;
    // The empty var is turned into an object by the call. With a skew of 1 no middle value is
    // written; the skewed range below writes its 25.
    ParameterRange::storeToVar (object, makeRange (0.0, 100.0, 1.0, 1.0), RangeIdSet::ScriptComponent);
    auto* o = object.getDynamicObject();
    ASSERT_NE (o, nullptr);
    EXPECT_TRUE (o->hasProperty ("min") && o->hasProperty ("max") && o->hasProperty ("stepSize") && o->hasProperty ("Inverted"));
    EXPECT_FALSE (o->hasProperty ("middlePosition"));

    ParameterRange::storeToVar (object, r, RangeIdSet::ScriptComponent);
    EXPECT_NEAR ((double) object["middlePosition"], 25.0, 1e-9);
}

TEST (ParameterRange, JsonObjectsNameTheirSetAndDefault)
{
    const auto midi = makeObject ({ { "Start", 0.0 }, { "End", 1.0 }, { "Inverted", true } });
    // This set does not take up the "Inverted" property, even when the object has it.
    EXPECT_FALSE (ParameterRange::fromVar (midi, RangeIdSet::MidiAutomation).inverted);

    // The set is recognised by property names. An unknown name such as "foo" does not decide, and
    // a value that is no object falls back to lattix.
    EXPECT_EQ (ParameterRange::getIdSet (makeObject ({ { "Skew", 2.0 }, { "FullStart", 0.0 } })), RangeIdSet::MidiAutomation);
    EXPECT_EQ (ParameterRange::getIdSet (makeObject ({ { "foo", 1 }, { "FullEnd", 3.0 } })), RangeIdSet::MidiAutomationFull);
    EXPECT_EQ (ParameterRange::getIdSet (makeObject ({ { "max", 3.0 } })), RangeIdSet::ScriptComponent);
    EXPECT_EQ (ParameterRange::getIdSet (juce::var (3)), RangeIdSet::lattix);

    // The first half of the pair says whether a default was present, the second is that value held
    // to the range: 50 in 0..10 becomes 10.
    auto dv = ParameterRange::getDefaultValue (makeObject ({ { "DefaultValue", 50.0 }, { "MinValue", 0.0 }, { "MaxValue", 10.0 } }));
    EXPECT_TRUE (dv.first);
    EXPECT_EQ (dv.second, 10.0);

    dv = ParameterRange::getDefaultValue (makeObject ({ { "defaultValue", std::nan ("") }, { "min", 2.0 }, { "max", 4.0 } }));
    EXPECT_TRUE (dv.first);
    EXPECT_EQ (dv.second, 2.0);    // NaN sanitised to 0, then limited to the start

    dv = ParameterRange::getDefaultValue (makeObject ({ { "MinValue", 0.0 } }));
    EXPECT_FALSE (dv.first);
    EXPECT_EQ (dv.second, 0.0);
}

TEST (ParameterRange, ComparesExactlyAndNearly)
{
    const auto a = makeRange (0.0, 1.0, 0.0, 1.0);
    EXPECT_TRUE (a == makeRange (0.0, 1.0, 0.0, 1.0));
    EXPECT_FALSE (a == makeRange (0.0, 1.0, 0.1, 1.0));
    // NaN differs from itself, so two ranges built alike with a NaN bound are not equal.
    EXPECT_FALSE (makeRange (std::nan (""), 1.0, 0.0, 1.0) == makeRange (std::nan (""), 1.0, 0.0, 1.0));

    EXPECT_TRUE (ParameterRange::isNearlyEqual (a, makeRange (0.0005, 1.0, 0.0, 1.0), 0.001));
    EXPECT_FALSE (ParameterRange::isNearlyEqual (a, makeRange (0.001, 1.0, 0.0, 1.0), 0.001));    // equal to the tolerance fails
    EXPECT_FALSE (ParameterRange::isNearlyEqual (makeRange (0.0, 1.0, 0.0, 1.0, true), makeRange (0.0, 1.0, 0.0, 1.0), 0.001));

    // A step does not stop 0..1 from being an identity, which is why the first conversion case
    // returns 0.37 unsnapped.
    EXPECT_TRUE (ParameterRange::isIdentityRange (makeRange (0.0, 1.0, 0.5, 1.0)));
    EXPECT_FALSE (ParameterRange::isIdentityRange (makeRange (0.0, 1.0, 0.0, 1.0, true)));
}

TEST (ParameterRange, IdListsFollowTheirSet)
{
    const auto ids = ParameterRange::getRangeIds (true, RangeIdSet::MidiAutomationFull);
    ASSERT_EQ (ids.size(), 5);
    EXPECT_EQ (ids[0].toString(), "FullStart");
    EXPECT_EQ (ids[2].toString(), "Interval");
    EXPECT_EQ (ids[4].toString(), "Value");
    // A number outside the known sets yields an empty list.
    EXPECT_TRUE (ParameterRange::getRangeIds (false, (RangeIdSet) 7).isEmpty());

    EXPECT_TRUE (ParameterRange::isRangeId ("SkewFactor"));
    EXPECT_FALSE (ParameterRange::isRangeId ("Skew"));
}

TEST (ParameterRange, DisplayStringShowsLowMiddleAndHigh)
{
    // Low, middle and high are the values at 0, 0.5 and 1, so an inverted range starts with its
    // upper bound. The middle is snapped as well: 63.5 in 0..127 with step 1 shows as 63. The
    // decimals follow the range: two for 0..1, one for 0..100 and none with a step of 1.
    EXPECT_EQ (ParameterRange::toDisplayString (makeRange (0.0, 1.0, 0.0, 1.0)), "[0.00 - 0.50 - 1.00]");
    EXPECT_EQ (ParameterRange::toDisplayString (makeRange (0.0, 1.0, 0.0, 1.0, true)), "[1.00 - 0.50 - 0.00]");
    EXPECT_EQ (ParameterRange::toDisplayString (makeRange (0.0, 127.0, 1.0, 1.0)), "[0 - 63 - 127]");
    EXPECT_EQ (ParameterRange::toDisplayString (makeRange (0.0, 100.0, 0.0, 1.0)), "[0.0 - 50.0 - 100.0]");
}

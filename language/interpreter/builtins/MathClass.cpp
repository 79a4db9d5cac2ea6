/*
 * Provides the script's maths functions and constants, and maps values between a range and 0 to 1.
 * The constructor registers each function as a captureless lambda with its argument count, and
 * also names those without randomness as constant methods. Several functions keep 32-bit integers
 * as integers and turn all else into doubles, so the result's type follows the arguments. The
 * range functions first read a description, either an object's properties or a flat list of
 * floats, into a Range, which then does the conversion.
 */
#include "language/interpreter/builtins/MathClass.h"


#include <cmath>
#include <random>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Named, as the area is compiled as one unit.
namespace MathClassHelpers
{
    /** Made when the library loads: ranges are read on the audio thread, and an identifier made
        there on first use would take the string pool's lock.
    */
    const juce::Identifier invertedId ("Inverted"), minValueId ("MinValue"), maxValueId ("MaxValue"),
                           stepSizeId ("StepSize"), skewFactorId ("SkewFactor"), minId ("min"), maxId ("max"),
                           lowerStepSizeId ("stepSize"), middlePositionId ("middlePosition"), startId ("Start"),
                           endId ("End"), skewId ("Skew");

    // The integer path: values that hold a 32-bit integer stay integers, everything else becomes
    // a double. Integer literals arrive as 64-bit integers, so those that fit count too.
    bool isInt (const juce::var& v) noexcept
    {
        // A 64-bit value counts only if it fits: 2147483647 takes the integer path, 2147483648
        // becomes a double. Callers may therefore cast to int without losing bits.
        if (v.isInt())
            return true;

        if (! v.isInt64())
            return false;

        const auto i = (juce::int64) v;
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    double toDouble (const juce::var& v)                { return (double) v; }

    juce::var absOf (const juce::var& v)
    {
        if (isInt (v))
        {
            const auto i = (int) v;
            // The smallest int has no positive counterpart in 32 bits, and std::abs on it would be
            // undefined, so it is returned unchanged.
            return i == std::numeric_limits<int>::min() ? i : std::abs (i);
        }

        return std::fabs (toDouble (v));
    }

    // Half-way cases go to the even neighbour, as the 1.5 x 2^52 addition does.
    int roundHalfEven (double x) noexcept
    {
        union { int asInt[2]; double asDouble; } n;
        // Adding this constant pushes the fraction out of the mantissa, so the addition itself
        // rounds and the integer is left in the low 32 bits: 2.5 gives 2 and 3.5 gives 4. It needs
        // the default rounding mode, and a little-endian layout for index 0 to be the low half.
        n.asDouble = x + 6755399441055744.0;
        return n.asInt[0];
    }

    std::mt19937_64& getRandomGenerator()
    {
        // One generator per thread, seeded on that thread's first call, so threads share no state
        // and need no lock. The reference must not be handed to another thread.
        thread_local std::mt19937_64 generator { std::random_device{}() };
        return generator;
    }
}

using namespace MathClassHelpers;

//==============================================================================
double RootObject::MathClass::Range::skewForMiddle (double start, double end, double middle)
{
    // The skew that puts middle at the proportion 0.5: with 0, 100 and 25 it is log (0.5) / log
    // (0.25) = 0.5, and converting 0.5 back gives 0.5 ^ (1 / 0.5) = 0.25, which is 25. Middle must
    // lie strictly between start and end, or the logarithm has no usable value.
    return std::log (0.5) / std::log ((middle - start) / (end - start));
}

RootObject::MathClass::Range RootObject::MathClass::Range::fromVar (const juce::var& o)
{
    Range r;
    auto* d = o.getDynamicObject();

    // Anything that is not a plain object leaves the range at its default members.
    if (d == nullptr || o.isMethod())
        return r;


    auto has = [d] (const juce::Identifier& key) { return d->hasProperty (key); };

    auto get = [d] (const juce::Identifier& key, double defaultValue)
    {
        const auto& v = d->getProperty (key);
        // A property that is there but empty counts as missing, so it takes the default and not 0.
        return v.isVoid() || v.isUndefined() ? defaultValue : (double) v;
    };

    // Read for all the property styles below; a missing property gives false.
    r.inverted = (bool) d->getProperty (invertedId);

    // The upper limit's name decides the style, tested in a fixed order: an object with both
    // "MaxValue" and "max" is read by the first alone. Without any of the three names only the
    // inversion is taken over.
    if (has (maxValueId))
    {
        r.start = get (minValueId, 0.0);
        r.end = get (maxValueId, 1.0);
        r.interval = get (stepSizeId, 0.0);
        r.skew = get (skewFactorId, 1.0);
    }
    else if (has (maxId))
    {
        r.start = get (minId, 0.0);
        r.end = get (maxId, 1.0);
        r.interval = get (lowerStepSizeId, 0.0);

        // This style gives no skew directly; it is worked out from the middle value once start and
        // end are known.
        if (has (middlePositionId))
            r.skew = skewForMiddle (r.start, r.end, get (middlePositionId, 0.0));
    }
    else if (has (startId))
    {
        r.start = get (startId, 0.0);
        r.end = get (endId, 1.0);
        r.interval = get (stepSizeId, 0.0);
        r.skew = get (skewId, 1.0);
    }

    return r;
}

// Reads the same kind of range from consecutive floats. The hash tells what the third float means
// and whether more follow it; start and end come first in all layouts.
RootObject::MathClass::Range RootObject::MathClass::Range::fromFixedLayout (int layoutHash, const float* members,
                                                                              int numMembers, const juce::var& object)
{
    // A list shorter than its layout is allowed: the missing members take their defaults and
    // nothing is read past the end.
    auto member = [&] (int i, double defaultValue) { return i < numMembers ? (double) members[i] : defaultValue; };

    Range r;
    int form = 0;       // 1: skew and interval, 2: skew only, 3: interval only
    bool thirdIsMiddle = false;

    switch (layoutHash)
    {
        case 1207537023: case -748746349:   form = 1; break;
        case -1419086716:                   form = 1; thirdIsMiddle = true; break;
        case 2138798677: case -575529029:   form = 2; break;
        case 1468876904:                    form = 2; thirdIsMiddle = true; break;
        case 1610048532: case -1567604795: case -1126239209: form = 3; break;
        default:
            // An unknown hash is an error and not a default range, as the floats' meaning can't be
            // told; the object's text goes into the message.
            throw juce::String ("unknown type layout ") + juce::JSON::toString (object, true, 15);
    }

    r.start = member (0, 0.0);
    r.end = member (1, 1.0);

    if (form == 3)
    {
        // Here the third float is the step size, so this form returns before that float would be
        // read as a skew.
        r.interval = member (2, 0.0);
        return r;
    }

    // The default middle of 0.5 fits the default limits 0 and 1: log (0.5) / log (0.5) gives a
    // skew of 1, which is no skew.
    r.skew = thirdIsMiddle ? skewForMiddle (r.start, r.end, member (2, 0.5))
                           : member (2, 1.0);

    if (form == 1)
    {
        r.interval = member (3, 0.0);
        // The flag is stored as a float, so anything above 0.5 counts as true.
        r.inverted = member (4, 0.0) > 0.5;
    }

    return r;
}

double RootObject::MathClass::Range::convertFrom0To1 (double value) const
{
    // Undone first, because convertTo0To1 applies the inversion last; the order matters once a
    // skew bends the curve.
    if (inverted)
        value = 1.0 - value;

    // The same as value ^ (1 / skew). At 0 the logarithm is minus infinity and exp brings it back
    // to 0, so a positive skew gives exactly start. A skewed range returns here and ignores the
    // step size.
    if (skew != 1.0)
        return start + (end - start) * std::exp (std::log (value) / skew);

    const auto result = start + (end - start) * value;
    // Drops the remainder, so steps count from 0 and not from start, and go towards zero: in 0 to
    // 10 with step 3, 0.5 gives 5 - 2 = 3.
    return interval != 0.0 ? result - std::fmod (result, interval) : result;
}

double RootObject::MathClass::Range::convertTo0To1 (double value) const
{
    double proportion;

    // The inverse of the skewed branch above, and again the skew wins over the step size. Start
    // and end must differ, since their distance is the divisor.
    if (skew != 1.0)
        proportion = std::pow ((value - start) / (end - start), skew);
    else if (interval != 0.0)
        proportion = (value - std::fmod (value, interval) - start) / (end - start);
    else
        proportion = (value - start) / (end - start);

    // A range of 0 to 10 turns 2 into 0.2, and into 0.8 when inverted.
    return inverted ? 1.0 - proportion : proportion;
}

//==============================================================================
double RootObject::MathClass::from0To1 (double value, const juce::var& rangeObject)
{
    return Range::fromVar (rangeObject).convertFrom0To1 (value);
}

double RootObject::MathClass::to0To1 (double value, const juce::var& rangeObject)
{
    return Range::fromVar (rangeObject).convertTo0To1 (value);
}

//==============================================================================
juce::Identifier RootObject::MathClass::getObjectName() const
{
    static const juce::Identifier id ("Math");
    return id;
}

// Each add function registers the callable and its name together. The foldable flag also names it
// as a constant method, which fits only functions whose result depends on nothing but their
// arguments.
RootObject::MathClass::MathClass()  : ApiClass (8)
{
    using V = juce::var;

    auto add1 = [this] (const char* name, Wrapper1 f, bool foldable = true)
    {
        addFunction1 (name, f);
        addFunctionName (name);
        if (foldable) addConstantMethod (name);
    };

    auto add2 = [this] (const char* name, Wrapper2 f, bool foldable = true)
    {
        addFunction2 (name, f);
        addFunctionName (name);
        if (foldable) addConstantMethod (name);
    };

    auto add3 = [this] (const char* name, Wrapper3 f)
    {
        addFunction3 (name, f);
        addFunctionName (name);
        addConstantMethod (name);
    };

    add1 ("abs", [] (ApiClass*, V v) -> V { return absOf (v); });
    add1 ("round", [] (ApiClass*, V v) -> V { return isInt (v) ? (int) v : roundHalfEven (toDouble (v)); });

    // Registered by hand and not as a constant method, since each call must give a new number,
    // from 0 up to but not including 1.
    addFunction0 ("random", [] (ApiClass*) -> V
    {
        return std::uniform_real_distribution<double> (0.0, 1.0) (getRandomGenerator());
    });
    addFunctionName ("random");

    add2 ("randInt", [] (ApiClass*, V low, V high) -> V
    {
        const auto lo = (int) low;
        const auto hi = juce::jmax (lo, (int) high);

        // An empty or reversed span gives the lower limit. This must come first, as the
        // distribution requires its lower bound not to exceed its upper one.
        if (hi <= lo)
            return lo;

        // The distribution includes both ends, hence the - 1: a low of 3 and a high of 7 give 3,
        // 4, 5 or 6.
        return std::uniform_int_distribution<int> (lo, hi - 1) (getRandomGenerator());
    }, false);

    add2 ("min", [] (ApiClass*, V a, V b) -> V
    {
        if (isInt (a) && isInt (b))
            return (int) b < (int) a ? (int) b : (int) a;

        // One fractional argument makes the result a double: the smaller of 1 and 2.5 is 1.0. If
        // the second is NaN the comparison fails and the first is returned.
        const auto x = toDouble (a), y = toDouble (b);
        return y < x ? y : x;
    });

    add2 ("max", [] (ApiClass*, V a, V b) -> V
    {
        if (isInt (a) && isInt (b))
            return (int) b > (int) a ? (int) b : (int) a;

        const auto x = toDouble (a), y = toDouble (b);
        return y > x ? y : x;
    });

    add3 ("range", [] (ApiClass*, V v, V lower, V upper) -> V
    {
        // The value alone decides the path: for an integer the limits are cut to integers too, so
        // 5 between 0.5 and 3.7 gives 3.
        if (isInt (v))
        {
            const auto x = (int) v, lo = (int) lower, hi = (int) upper;
            return x < lo ? lo : (x > hi ? hi : x);
        }

        const auto x = toDouble (v), lo = toDouble (lower), hi = toDouble (upper);
        // NaN fails both comparisons and comes back unchanged.
        return x < lo ? lo : (x > hi ? hi : x);
    });

    add1 ("sign", [] (ApiClass*, V v) -> V
    {
        if (isInt (v))
            return (int) v > 0 ? 1 : ((int) v < 0 ? -1 : 0);

        const auto x = toDouble (v);
        // Zero and NaN both give 0.0.
        return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
    });

    add1 ("toDegrees", [] (ApiClass*, V v) -> V { return toDouble (v) * 57.29577951308232; });
    add1 ("toRadians", [] (ApiClass*, V v) -> V { return toDouble (v) * 0.017453292519943295; });
    add1 ("sin",   [] (ApiClass*, V v) -> V { return std::sin (toDouble (v)); });
    add1 ("asin",  [] (ApiClass*, V v) -> V { return std::asin (toDouble (v)); });
    add1 ("sinh",  [] (ApiClass*, V v) -> V { return std::sinh (toDouble (v)); });
    add1 ("asinh", [] (ApiClass*, V v) -> V { return std::asinh (toDouble (v)); });
    add1 ("cos",   [] (ApiClass*, V v) -> V { return std::cos (toDouble (v)); });
    add1 ("acos",  [] (ApiClass*, V v) -> V { return std::acos (toDouble (v)); });
    add1 ("cosh",  [] (ApiClass*, V v) -> V { return std::cosh (toDouble (v)); });
    add1 ("acosh", [] (ApiClass*, V v) -> V { return std::acosh (toDouble (v)); });
    add1 ("tan",   [] (ApiClass*, V v) -> V { return std::tan (toDouble (v)); });
    add1 ("atan",  [] (ApiClass*, V v) -> V { return std::atan (toDouble (v)); });
    add1 ("tanh",  [] (ApiClass*, V v) -> V { return std::tanh (toDouble (v)); });
    add1 ("atanh", [] (ApiClass*, V v) -> V { return std::atanh (toDouble (v)); });
    add1 ("log",   [] (ApiClass*, V v) -> V { return std::log (toDouble (v)); });
    add1 ("log10", [] (ApiClass*, V v) -> V { return std::log10 (toDouble (v)); });
    add1 ("exp",   [] (ApiClass*, V v) -> V { return std::exp (toDouble (v)); });
    add2 ("pow",   [] (ApiClass*, V a, V b) -> V { return std::pow (toDouble (a), toDouble (b)); });
    add1 ("sqr",   [] (ApiClass*, V v) -> V { const auto x = toDouble (v); return x * x; });
    add1 ("sqrt",  [] (ApiClass*, V v) -> V { return std::sqrt (toDouble (v)); });
    add1 ("ceil",  [] (ApiClass*, V v) -> V { return std::ceil (toDouble (v)); });
    add1 ("floor", [] (ApiClass*, V v) -> V { return std::floor (toDouble (v)); });
    add2 ("fmod",  [] (ApiClass*, V a, V b) -> V { return std::fmod (toDouble (a), toDouble (b)); });

    add3 ("smoothstep", [] (ApiClass*, V input, V lower, V upper) -> V
    {
        const auto lo = toDouble (lower), hi = toDouble (upper);

        // Written as a negation so that NaN limits end here as well as equal or reversed ones,
        // before the division by their distance.
        if (! (hi > lo))
            return 0.0;

        const auto t = juce::jlimit (0.0, 1.0, (toDouble (input) - lo) / (hi - lo));
        // Flat at both ends: 2.5 between 0 and 10 gives t = 0.25 and (3 - 0.5) * 0.0625 = 0.15625.
        return juce::jlimit (0.0, 1.0, (3.0 - 2.0 * t) * t * t);
    });

    add2 ("wrap", [] (ApiClass*, V value, V limit) -> V
    {
        const auto x = toDouble (value), l = toDouble (limit);
        // fmod keeps the sign of its first argument, so a negative value is counted back from the
        // limit: -1 with limit 4 gives 3. The second fmod is still needed, as -4 gives 4 here and
        // must become 0.
        const auto v = x >= 0.0 ? x : l - std::fmod (-x, l);
        return std::fmod (v, l);
    });

    add2 ("from0To1", [] (ApiClass*, V v, V range) -> V { return from0To1 (toDouble (v), range); });
    add2 ("to0To1",   [] (ApiClass*, V v, V range) -> V { return to0To1 (toDouble (v), range); });

    add3 ("skew", [] (ApiClass*, V start, V end, V middle) -> V
    {
        const auto s = toDouble (start);
        // The same formula as Range::skewForMiddle, so the result can serve as the skew of a range
        // object.
        return std::log (0.5) / std::log ((toDouble (middle) - s) / (toDouble (end) - s));
    });

    add1 ("isinf", [] (ApiClass*, V v) -> V { return std::isinf (toDouble (v)); });
    // NaN is the only value that differs from itself. Fast-math compiler settings would break this
    // test.
    add1 ("isnan", [] (ApiClass*, V v) -> V { const auto x = toDouble (v); return x != x; });

    add1 ("sanitize", [] (ApiClass*, V v) -> V
    {
        const auto x = toDouble (v);
        // Infinities, NaN and subnormal numbers become 0.0; zero and normal numbers pass
        // unchanged.
        return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL ? x : 0.0;
    });

    addConstant ("PI", 3.141592653589793);
    // The constants from here on are computed when the object is made, so they are as exact as the
    // maths library's results.
    addConstant ("E", std::exp (1.0));
    addConstant ("SQRT2", std::sqrt (2.0));
    addConstant ("SQRT1_2", std::sqrt (0.5));
    addConstant ("LN2", std::log (2.0));
    addConstant ("LN10", std::log (10.0));
    addConstant ("LOG2E", std::log2 (std::exp (1.0)));
    addConstant ("LOG10E", std::log10 (std::exp (1.0)));
}

} // namespace orvo

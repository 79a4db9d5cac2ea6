/*
 * Implements the script language's numeric functions and constants, and the mapping between
 * normalised values and ranges described by script objects. The constructor binds each function as
 * a lambda through add1, add2 or add3, which also record its name and, unless told otherwise, mark
 * it as foldable. Some functions keep integers as integers through isInt(); the others work on
 * doubles throughout. Both mapping functions first turn the script object into a ScriptRange, so
 * they agree on its bounds, skew and direction. Random numbers come from one generator per thread,
 * the only state that changes between calls.
 */
#include "scripting/engine/builtins/MathClass.h"


#include <cmath>
#include <random>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

// Named, as the area is compiled as one unit.
namespace MathClassHelpers
{
    // The integer path: values that hold a 32-bit integer stay integers, everything else becomes
    // a double. Integer literals arrive as 64-bit integers, so those that fit count too.
    bool isInt (const juce::var& v) noexcept
    {
        if (v.isInt())
            return true;

        if (! v.isInt64())
            return false;

        // A 64-bit value outside the 32-bit range, such as 3000000000, takes the double path, as
        // casting it to int would lose its upper bits.
        const auto i = (juce::int64) v;
        return i >= std::numeric_limits<int>::min() && i <= std::numeric_limits<int>::max();
    }
    double toDouble (const juce::var& v)                { return (double) v; }

    juce::var absOf (const juce::var& v)
    {
        if (isInt (v))
        {
            const auto i = (int) v;
            // The smallest int has no positive counterpart and std::abs is undefined for it, so it
            // is returned unchanged.
            return i == std::numeric_limits<int>::min() ? i : std::abs (i);
        }

        return std::fabs (toDouble (v));
    }

    // Half-way cases go to the even neighbour, as the 1.5 x 2^52 addition does.
    int roundHalfEven (double x) noexcept
    {
        // At the size of this sum a double has steps of exactly 1, so the addition itself rounds,
        // and the low 32 bits of the sum hold the integer in two's complement: 2.5 gives 2, 3.5
        // gives 4 and -1.5 gives -2. Reading them as asInt[0] relies on little-endian order, and
        // the result holds only for values that fit an int.
        union { int asInt[2]; double asDouble; } n;
        n.asDouble = x + 6755399441055744.0;
        return n.asInt[0];
    }

    std::mt19937_64& getRandomGenerator()
    {
        // Seeded once per thread, on first use. As no two threads share a generator, no lock is
        // needed.
        thread_local std::mt19937_64 generator { std::random_device{}() };
        return generator;
    }

    /** The range of a script value: start, end, interval, skew and the inverted flag. */
    struct ScriptRange
    {
        // These defaults describe 0 .. 1 without steps: an interval of 0 turns snapping off and a
        // skew of 1 is linear.
        double start = 0.0, end = 1.0, interval = 0.0, skew = 1.0;
        bool inverted = false;

        static double skewForMiddle (double start, double end, double middle)
        {
            // Solves p ^ skew = 0.5 for the proportion p of the middle value, which must lie
            // strictly between start and end. For 0 .. 100 with middle 25, p is 0.25 and the skew
            // 0.5, so to0To1 maps 25 to 0.5 and from0To1 maps 0.5 back to 25.
            return std::log (0.5) / std::log ((middle - start) / (end - start));
        }

        static ScriptRange fromVar (const juce::var& o)
        {
            ScriptRange r;
            auto* d = o.getDynamicObject();

            if (d == nullptr || o.isMethod())
                return r;

            auto has = [d] (const char* key) { return d->hasProperty (juce::Identifier (key)); };
            // A property that is absent reads as 0, so an object with only "max" starts at 0.
            auto get = [d] (const char* key) { return (double) d->getProperty (juce::Identifier (key)); };

            r.inverted = (bool) d->getProperty ("Inverted");

            // Three sets of property names are understood. The first set with either bound present
            // decides alone; names of different sets are not combined.
            if (has ("MinValue") || has ("MaxValue"))
            {
                r.start = get ("MinValue");
                r.end = get ("MaxValue");
                r.interval = get ("StepSize");
                r.skew = has ("SkewFactor") ? get ("SkewFactor") : 1.0;
            }
            else if (has ("min") || has ("max"))
            {
                r.start = get ("min");
                r.end = get ("max");
                r.interval = get ("stepSize");

                if (has ("middlePosition"))
                    r.skew = skewForMiddle (r.start, r.end, get ("middlePosition"));
            }
            else if (has ("Start") || has ("End"))
            {
                r.start = get ("Start");
                r.end = get ("End");
                r.skew = has ("Skew") ? get ("Skew") : 1.0;
            }

            return r;
        }
    };
}

using namespace MathClassHelpers;

//==============================================================================
double RootObject::MathClass::from0To1 (double value, const juce::var& rangeObject)
{
    const auto r = ScriptRange::fromVar (rangeObject);

    if (r.inverted)
        value = 1.0 - value;

    // A skewed range returns here, so the interval applies to linear ranges only. A value of 0
    // still gives the start, as log (0) is minus infinity and its exponential is 0.
    if (r.skew != 1.0)
        return r.start + (r.end - r.start) * std::exp (std::log (value) / r.skew);

    auto result = r.start + (r.end - r.start) * value;

    // Snaps towards zero to a multiple of the interval, counted from 0 and not from the start:
    // with an interval of 0.5, 7.3 becomes 7.0 and -7.3 becomes -7.0.
    if (r.interval != 0.0)
        result -= std::fmod (result, r.interval);

    return result;
}

double RootObject::MathClass::to0To1 (double value, const juce::var& rangeObject)
{
    const auto r = ScriptRange::fromVar (rangeObject);
    auto proportion = (value - r.start) / (r.end - r.start);

    // The logarithm needs a positive proportion. Zero and values below the start skip the skew and
    // stay linear; nothing is clamped to 0 .. 1.
    if (r.skew != 1.0 && proportion > 0.0)
        proportion = std::exp (std::log (proportion) * r.skew);

    // Inversion comes last here because from0To1 applies it first; the two undo each other only in
    // that order.
    return r.inverted ? 1.0 - proportion : proportion;
}

//==============================================================================
juce::Identifier RootObject::MathClass::getObjectName() const
{
    static const juce::Identifier id ("Math");
    return id;
}

RootObject::MathClass::MathClass()  : ApiClass (8)
{
    using V = juce::var;

    // Folding replaces a call by one result computed in advance, so foldable must be false for any
    // function that may return something different next time.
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

    // Bound without the helpers and left out of the constant methods: a folded call would repeat
    // one number for ever.
    addFunction0 ("random", [] (ApiClass*) -> V
    {
        return std::uniform_real_distribution<double> (0.0, 1.0) (getRandomGenerator());
    });
    addFunctionName ("random");

    add2 ("randInt", [] (ApiClass*, V low, V high) -> V
    {
        const auto lo = (int) low;
        // The upper bound is exclusive: randInt (1, 4) gives 1, 2 or 3. An empty or reversed range
        // gives the lower bound, which also keeps the distribution from getting a maximum below
        // its minimum.
        const auto hi = juce::jmax (lo, (int) high);

        if (hi <= lo)
            return lo;

        return std::uniform_int_distribution<int> (lo, hi - 1) (getRandomGenerator());
    }, false);

    add2 ("min", [] (ApiClass*, V a, V b) -> V
    {
        // The result is an integer only if both values are; min (1, 2.5) gives the double 1.0.
        if (isInt (a) && isInt (b))
            return (int) b < (int) a ? (int) b : (int) a;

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
        // The value alone picks the type, and integer bounds are truncated: range (5, 0.5, 3.7)
        // gives 3, whereas 5.0 as the value gives 3.7.
        if (isInt (v))
        {
            const auto x = (int) v, lo = (int) lower, hi = (int) upper;
            return x < lo ? lo : (x > hi ? hi : x);
        }

        const auto x = toDouble (v), lo = toDouble (lower), hi = toDouble (upper);
        return x < lo ? lo : (x > hi ? hi : x);
    });

    add1 ("sign", [] (ApiClass*, V v) -> V
    {
        if (isInt (v))
            return (int) v > 0 ? 1 : ((int) v < 0 ? -1 : 0);

        const auto x = toDouble (v);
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
    // Unlike round, ceil and floor return a double.
    add1 ("ceil",  [] (ApiClass*, V v) -> V { return std::ceil (toDouble (v)); });
    add1 ("floor", [] (ApiClass*, V v) -> V { return std::floor (toDouble (v)); });
    add2 ("fmod",  [] (ApiClass*, V a, V b) -> V { return std::fmod (toDouble (a), toDouble (b)); });

    add3 ("smoothstep", [] (ApiClass*, V input, V lower, V upper) -> V
    {
        const auto lo = toDouble (lower), hi = toDouble (upper);

        // Written as a negation so that a NaN bound ends here too, along with empty and reversed
        // ranges; the division below then has a positive divisor.
        if (! (hi > lo))
            return 0.0;

        // For an input of 2.5 in 0 .. 10, t is 0.25 and the result 2.5 * 0.0625 = 0.15625.
        const auto t = juce::jlimit (0.0, 1.0, (toDouble (input) - lo) / (hi - lo));
        return juce::jlimit (0.0, 1.0, (3.0 - 2.0 * t) * t * t);
    });

    add2 ("wrap", [] (ApiClass*, V value, V limit) -> V
    {
        const auto x = toDouble (value), l = toDouble (limit);
        // Negative values count back from the limit: wrap (-1, 4) gives 4 - 1 = 3. The second fmod
        // is for exact multiples, where wrap (-4, 4) first gives 4 and has to become 0. A limit of
        // 0 gives NaN.
        const auto v = x >= 0.0 ? x : l - std::fmod (-x, l);
        return std::fmod (v, l);
    });

    add2 ("from0To1", [] (ApiClass*, V v, V range) -> V { return from0To1 (toDouble (v), range); });
    add2 ("to0To1",   [] (ApiClass*, V v, V range) -> V { return to0To1 (toDouble (v), range); });

    add3 ("skew", [] (ApiClass*, V start, V end, V middle) -> V
    {
        const auto s = toDouble (start);
        return std::log (0.5) / std::log ((toDouble (middle) - s) / (toDouble (end) - s));
    });

    add1 ("isinf", [] (ApiClass*, V v) -> V { return std::isinf (toDouble (v)); });
    // NaN is the only value that differs from itself.
    add1 ("isnan", [] (ApiClass*, V v) -> V { const auto x = toDouble (v); return x != x; });

    add1 ("sanitize", [] (ApiClass*, V v) -> V
    {
        const auto x = toDouble (v);
        // Infinities, NaN and subnormal numbers become 0.0; the result is a double even for an
        // integer.
        return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL ? x : 0.0;
    });

    addConstant ("PI", 3.141592653589793);
    addConstant ("E", std::exp (1.0));
    addConstant ("SQRT2", std::sqrt (2.0));
    addConstant ("SQRT1_2", std::sqrt (0.5));
    addConstant ("LN2", std::log (2.0));
    addConstant ("LN10", std::log (10.0));
    // Logarithms of e, and so the reciprocals of LN2 and LN10.
    addConstant ("LOG2E", std::log2 (std::exp (1.0)));
    addConstant ("LOG10E", std::log10 (std::exp (1.0)));
}

} // namespace orvo

#include "engine/foundation/variant/DoubleFromText.h"
#include "engine/foundation/variant/IntFromVar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using orvo::DoubleFromText;
using orvo::IntFromVar;

namespace
{
    constexpr double inf = std::numeric_limits<double>::infinity();

    struct Case
    {
        const char* text;
        double expected;
    };

    // Long exponents overflowed JUCE's int accumulator (undefined behaviour, and a wrapped
    // exponent read a huge number as a small one); short ones must read as JUCE reads them.
    const Case cases[] = {
        { "1e3044444444444", inf },
        { "-1e3044444444444", -inf },
        { "1e+3044444444444", inf },
        { "1e-3044444444444", 0.0 },
        { "  2.5e-99999999999999999999", 0.0 },
        { "2.5e0000000000000001", 25.0 },
        { "3e2x", 300.0 },
        { "1e5e3044444444444", 1.0e5 },
        { "1.25", 1.25 },
        { "-40", -40.0 },
        { "text", 0.0 },
    };
}

TEST (DoubleFromText, ReadsLongExponentsAsThePastTheRangeValueAndEverythingElseAsJuceDoes)
{
    for (const auto& c : cases)
    {
        const auto d = DoubleFromText::read (juce::String (c.text));

        if (std::isinf (c.expected))
            EXPECT_EQ (d, c.expected) << c.text;
        else
            EXPECT_DOUBLE_EQ (d, c.expected) << c.text;

        EXPECT_EQ (DoubleFromText::read (juce::var (c.text)), d) << c.text;
    }
}

TEST (DoubleFromText, AnIntFromATextWithALongExponentIsTheFallbackOrZero)
{
    // past the range of a double: an infinity, which gives the fallback
    EXPECT_EQ (IntFromVar::clamped (juce::var ("1e3044444444444"), 7), 7);
    EXPECT_EQ (IntFromVar::clamped (juce::var ("-1e3044444444444"), 7), 7);
    EXPECT_EQ (IntFromVar::clamped (juce::var ("1e-3044444444444"), 7), 0);
    EXPECT_EQ (IntFromVar::clamped (juce::var ("nan"), 7), 7);
}

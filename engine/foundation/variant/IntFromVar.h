#pragma once

#include "engine/foundation/variant/DoubleFromText.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

namespace orvo
{

/** Reads numbers from scripts and stored descriptions as ints. A plain (int) of a double
    past the int range, of an infinity or of a NaN is undefined behaviour: here a number past
    the range gives the nearest end, and a NaN, an infinity or a value that is no number gives
    the fallback.
*/
struct IntFromVar
{
    static int clamped (const juce::var& value, int fallback) noexcept
    {
        if (value.isInt() || value.isBool())
            return (int) value;

        if (value.isInt64())
            return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                       (juce::int64) std::numeric_limits<int>::max(), (juce::int64) value);

        if (value.isDouble() || value.isString())
        {
            // A text as its number: JUCE's own reading of long digit runs overflows.
            const auto d = DoubleFromText::read (value);

            if (! std::isfinite (d))
                return fallback;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
        }

        return fallback;
    }
};

} // namespace orvo

#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <string>

namespace orvo::testing
{
    /** A value's text for a test's messages. JUCE's text of a NaN or infinite double converts
        it to an int first (undefined behaviour, which the sanitizer builds stop at), so those
        are written by the standard library.
    */
    inline juce::String describeValue (const juce::var& v)
    {
        if (v.isDouble() && ! std::isfinite ((double) v))
            return std::to_string ((double) v);

        return v.toString();
    }
}

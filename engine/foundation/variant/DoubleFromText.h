#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Reads a number from outside text as JUCE reads it, without JUCE's fault on long exponents.

    JUCE accumulates the digits of an exponent in an int, so a text such as "1e3044444444444"
    overflows it: undefined behaviour on any stored or typed number. Every exponent beyond
    five digits is already past the range of a double, so it is cut to "99999" (keeping its
    sign) before JUCE reads the text; the result is the infinity or zero JUCE gives for any
    exponent past the range, and every other text reads exactly as before.
*/
struct DoubleFromText
{
    static double read (const juce::String& text)
    {
        auto p = text.getCharPointer();
        auto copiedUpTo = p;
        juce::String shortened;
        auto digits = p;

        while (findLongExponent (p, digits))
        {
            shortened << juce::String (copiedUpTo, digits) << "99999";
            copiedUpTo = p;
        }

        if (copiedUpTo == text.getCharPointer())
            return text.getDoubleValue();

        return (shortened + juce::String (copiedUpTo)).getDoubleValue();
    }

    /** A var's number: a text goes through read(), anything else through JUCE's conversion. */
    static double read (const juce::var& value)
    {
        return value.isString() ? read (value.toString()) : (double) value;
    }

    /** Makes the C locale that JUCE reads every number text in: its first read makes it (an
        allocation), which must not be on the audio thread. Cheap after the first call; call it
        where the engine and the data that scripts write are made.
    */
    static void prepareForAudioThread()
    {
        [[maybe_unused]] static const auto firstRead = juce::String ("0.5").getDoubleValue();
    }

private:
    static constexpr int maxExponentDigits = 5;

    static int significantDigits (juce::String::CharPointerType start, juce::String::CharPointerType end)
    {
        while (start != end && *start == '0')
            ++start;

        int n = 0;

        for (; start != end; ++start)
            ++n;

        return n;
    }

    /** Moves p past the next exponent of more than maxExponentDigits digits and gives its
        digits' start (after the sign); false when no such exponent is left. */
    static bool findLongExponent (juce::String::CharPointerType& p, juce::String::CharPointerType& digits)
    {
        while (! p.isEmpty())
        {
            const auto c = p.getAndAdvance();

            if (c != 'e' && c != 'E')
                continue;

            auto start = p;

            if (*start == '-' || *start == '+')
                ++start;

            auto end = start;

            while (end.isDigit())
                ++end;

            if (significantDigits (start, end) > maxExponentDigits)
            {
                digits = start;
                p = end;
                return true;
            }
        }

        return false;
    }
};

} // namespace orvo

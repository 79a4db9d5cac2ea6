#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** A check of texts that come from outside the program before they become juce::Strings.

    JUCE copies UTF-8 bytes into a String as they are, but steps through them, measures them
    and writes them out by decoded characters. For a broken or overlong sequence those
    disagree: a String's text functions step past its end, and writing it gives other bytes
    than were read. The guarded readers take texts only when they pass this check.
*/
struct Utf8Text
{
    /** True when the bytes are UTF-8 as JUCE writes it: complete sequences in their shortest
        form, no character above U+10FFFF and no null character.
    */
    static bool isValid (const void* data, size_t numBytes) noexcept;
};

} // namespace orvo

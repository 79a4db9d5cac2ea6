#pragma once

#include <juce_core/juce_core.h>

namespace pemra
{

/** The check word of codec file headers and blocks: a 32-bit value whose low 16 bits
    are a pseudo-random number r from 2 to 65534 and whose high 16 bits are
    (r >> 8) * (r & 255), kept to 16 bits. Readers accept a header by it; blocks carry one
    that nothing verifies.
*/
struct Checksum
{
    /** A new word from a time-seeded generator. */
    static juce::uint32 create();

    /** Not 0, and the high half equals the product of the two bytes of the low half. */
    static bool isValid (juce::uint32 word) noexcept;

    /** The word for a given low half. */
    static juce::uint32 fromLowHalf (juce::uint16 lowHalf) noexcept;
};

} // namespace pemra

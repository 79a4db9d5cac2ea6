/*
 * Decodes the bytes in one forward pass, a whole sequence per step, and stops at the first that
 * breaks a rule. Empty input is valid.
 */
#include "engine/foundation/helpers/Utf8Text.h"

namespace orvo
{

bool Utf8Text::isValid (const void* data, size_t numBytes) noexcept
{
    constexpr juce::uint32 maxCharacter = 0x10ffff;

    // The smallest character that needs 2, 3 and 4 bytes; anything below is an overlong form.
    constexpr juce::uint32 smallestOfLength[] = { 0, 0, 0x80, 0x800, 0x10000 };

    const auto* bytes = static_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead == 0)
            return false;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int length = 0;
        juce::uint32 character = 0;

        if ((lead & 0xe0) == 0xc0)       { length = 2; character = lead & 0x1fu; }
        else if ((lead & 0xf0) == 0xe0)  { length = 3; character = lead & 0x0fu; }
        else if ((lead & 0xf8) == 0xf0)  { length = 4; character = lead & 0x07u; }
        else                             return false;

        // Checked before the continuation bytes are read, so that a sequence cut off at the end is
        // refused without reading past it.
        if (numBytes - i < (size_t) length)
            return false;

        for (int n = 1; n < length; ++n)
        {
            const auto next = bytes[i + (size_t) n];

            if ((next & 0xc0) != 0x80)
                return false;

            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            character = (character << 6) | (next & 0x3fu);
        }

        // C0 80 decodes to 0, below 0x80, and is refused as overlong.
        if (character < smallestOfLength[length] || character > maxCharacter)
            return false;

        i += (size_t) length;
    }

    return true;
}

} // namespace orvo

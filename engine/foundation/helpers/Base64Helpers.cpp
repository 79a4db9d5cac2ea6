#include "engine/foundation/helpers/Base64Helpers.h"

namespace orvo
{

bool Base64Helpers::decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& block)
{
    constexpr int maxCountDigits = 10;

    // The form is plain ASCII. A stored text of other bytes may not even be valid UTF-8, and
    // walking it by characters would then read past its end.
    for (auto* p = text.toRawUTF8(); *p != 0; ++p)
        if ((unsigned char) *p >= 0x80)
            return false;

    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > maxCountDigits || ! text.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto claimedSize = text.substring (0, dot).getLargeIntValue();
    const auto numDataCharacters = (juce::int64) (text.length() - dot - 1);

    // Six bits per character, rounded up to whole bytes.
    if (claimedSize > (numDataCharacters * 6 + 7) / 8)
        return false;

    return block.fromBase64Encoding (text);
}

} // namespace orvo

#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Reading JUCE's memory-block text form ("<byte count>.<base64 data>") from stored or
    received texts.

    JUCE's decoder allocates the byte count before it reads any data, so a damaged or hostile
    count would allocate whatever it claims (or, past an int, fail): every reader of such texts
    from presets, layouts, style sheets or scripts decodes through this check instead.
*/
struct Base64Helpers
{
    /** Decodes the text into the block when it is plain ASCII and its count is a plain decimal
        number of at most ten digits that the data characters can fill; false, with nothing
        allocated, otherwise.
    */
    static bool decodeMemoryBlock (const juce::String& text, juce::MemoryBlock& block);
};

} // namespace orvo

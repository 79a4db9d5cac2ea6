#include "engine/foundation/valuetree/ValueTreeText.h"

#include "engine/foundation/valuetree/ValueTreeReader.h"

namespace orvo
{

void ValueTreeText::writeTo (juce::OutputStream& out, const juce::ValueTree& tree, bool compress)
{
    if (compress)
    {
        juce::GZIPCompressorOutputStream zipper (out, compressionLevel);
        tree.writeToStream (zipper);
        zipper.flush();
    }
    else
    {
        tree.writeToStream (out);
    }
}

juce::String ValueTreeText::encode (const juce::ValueTree& tree, bool compress)
{
    juce::MemoryOutputStream out (initialStreamSize);
    writeTo (out, tree, compress);
    return out.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree ValueTreeText::decode (const juce::String& text, bool compressed)
{
    // JUCE sizes the block from the prefix before it reads a character, so a prefix that is
    // missing, not a number, or larger than the characters behind it can carry, is refused
    // here rather than allocated.
    const auto dot = text.indexOfChar ('.');

    if (dot <= 0 || dot > maxPrefixDigits || ! text.substring (0, dot).containsOnly ("0123456789"))
        return {};

    const auto claimedBytes = text.substring (0, dot).getLargeIntValue();
    const auto payloadChars = (juce::int64) text.length() - dot - 1;

    if (claimedBytes > (payloadChars * 6 + 7) / 8)
        return {};

    juce::MemoryBlock block;

    if (! block.fromBase64Encoding (text) || block.getSize() == 0)
        return {};

    return compressed ? ValueTreeReader::readFromGZIPData (block.getData(), block.getSize())
                      : ValueTreeReader::readFromData (block.getData(), block.getSize());
}

} // namespace orvo

/*
 * Turns value trees into bytes or Base64-style text and back; the compress flag is not stored, so
 * decode must be given the one used by encode.
 */
#include "engine/foundation/valuetree/ValueTreeText.h"

#include "engine/foundation/helpers/Base64Helpers.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"

namespace orvo
{

void ValueTreeText::writeTo (juce::OutputStream& out, const juce::ValueTree& tree, bool compress)
{
    if (compress)
    {
        juce::GZIPCompressorOutputStream zipper (out, compressionLevel);
        tree.writeToStream (zipper);
        // Flushing finishes the compressed data, so nothing more may be written to the zipper;
        // encode relies on it being complete when writeTo returns.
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
    juce::MemoryBlock block;

    // Text that decodes to zero bytes holds no tree.
    if (! Base64Helpers::decodeMemoryBlock (text, block) || block.getSize() == 0)
        return {};

    return compressed ? ValueTreeReader::readFromGZIPData (block.getData(), block.getSize())
                      : ValueTreeReader::readFromData (block.getData(), block.getSize());
}

} // namespace orvo

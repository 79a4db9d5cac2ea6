/*
 * Packs a cycle's kind, bit widths and length into three bytes and unpacks them again. The static
 * writers send the bytes straight to the stream, while read() fills an object whose getters
 * interpret the field according to the differential flag.
 */
#include "engine/sampler/codec/CycleHeader.h"

namespace pemra
{

CycleHeader::CycleHeader (juce::uint8 newHeaderByte, juce::uint16 newField) noexcept
    : headerByte (newHeaderByte), field (newField)
{
}

bool CycleHeader::writeCycleHeader (juce::OutputStream& output, bool isTemplateCycle, juce::uint8 bitWidth, juce::uint16 numSamples)
{
    const auto byte = (juce::uint8) (bitWidth | (isTemplateCycle ? templateFlag : 0));
    return output.writeByte ((char) byte) && output.writeShort ((short) numSamples);
}

bool CycleHeader::writeDiffHeader (juce::OutputStream& output, juce::uint8 anchorWidth, juce::uint8 errorWidth, int numSamples)
{
    jassert (juce::isPowerOfTwo (numSamples));

    const auto byte = (juce::uint8) (diffFlag | anchorWidth);
    // 4096 samples give 12, so with an error width of 5 the field becomes 0x050C.
    const auto log2 = juce::findHighestSetBit ((juce::uint32) numSamples) & 15;
    const auto value = (juce::uint16) ((errorWidth << 8) | log2);

    return output.writeByte ((char) byte) && output.writeShort ((short) value);
}

bool CycleHeader::read (juce::InputStream& input)
{
    juce::uint8 bytes[numBytes];

    if (input.read (bytes, numBytes) != numBytes)
        return false;

    headerByte = bytes[0];
    field = (juce::uint16) (bytes[1] | (bytes[2] << 8));
    return true;
}

juce::uint8 CycleHeader::getWidth (bool getAnchorWidth) const noexcept
{
    if (! isDiff() || getAnchorWidth)
        return (juce::uint8) (headerByte & 31);

    return (juce::uint8) ((field >> 8) & 31);
}

int CycleHeader::getNumSamples() const noexcept
{
    // An exponent of 16 or more is cut to 0 by the cast, which the decoder then refuses as too
    // short.
    if (isDiff())
        return (juce::uint16) (1u << (field & 31));

    return field;
}

} // namespace pemra

#pragma once

#include <juce_core/juce_core.h>

namespace pemra
{

/** The 3-byte header in front of every cycle of the block stream: a header byte and a
    16-bit little-endian field.

    Template cycle: header byte 0x20 + width, field = number of samples. Delta cycle:
    header byte = width, field = number of samples (added to the last template).
    Differential cycle: header byte 0xC0 + anchor width, field = (error width << 8) +
    log2 of the number of samples.
*/
class CycleHeader
{
public:
    static constexpr juce::uint8 templateFlag = 0x20;
    static constexpr juce::uint8 diffFlag = 0xC0;
    static constexpr int numBytes = 3;

    CycleHeader() noexcept = default;
    CycleHeader (juce::uint8 headerByte, juce::uint16 field) noexcept;

    /** Writes a template or delta cycle header. */
    static bool writeCycleHeader (juce::OutputStream& output, bool isTemplateCycle, juce::uint8 bitWidth, juce::uint16 numSamples);

    /** Writes a differential cycle header; numSamples must be a power of two. */
    static bool writeDiffHeader (juce::OutputStream& output, juce::uint8 anchorWidth, juce::uint8 errorWidth, int numSamples);

    /** Reads a byte, then a 16-bit value; false when the stream held fewer than 3 bytes. */
    bool read (juce::InputStream& input);

    //==============================================================================
    bool isTemplate() const noexcept                { return (headerByte & templateFlag) != 0; }
    bool isDiff() const noexcept                    { return headerByte >= 64; }

    /** Bits 0-4 of the header byte for a plain cycle or when the anchor width is wanted,
        else the error width of a differential cycle.
    */
    juce::uint8 getWidth (bool getAnchorWidth) const noexcept;

    /** The field, or 1 << its low 5 bits (in 16 bits) for a differential cycle. */
    int getNumSamples() const noexcept;

    juce::uint8 getHeaderByte() const noexcept      { return headerByte; }
    juce::uint16 getField() const noexcept          { return field; }

private:
    juce::uint8 headerByte = 0;
    juce::uint16 field = 0;
};

} // namespace pemra

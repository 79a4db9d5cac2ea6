#pragma once

#include <juce_core/juce_core.h>

namespace pemra
{

/** Records how far the 16-bit values of one channel were scaled up before coding, one
    amount (0 to 8 bits) for every 1024 samples of the source's block grid.

    Each pemra::Int16Channel owns one. The encoder fills it while it converts float data,
    the decoder fills it from the block stream, and float reads divide the scale out again.
    The table lives inline for up to 16384 samples so that codec blocks and typical preload
    buffers need no allocation.
*/
class BlockNormaliser
{
public:
    static constexpr int numInlineEntries = 16;
    static constexpr int maxInlineSamples = numInlineEntries * 1024;
    static constexpr juce::uint8 maxAmount = 8;

    BlockNormaliser() noexcept;
    ~BlockNormaliser();

    BlockNormaliser (const BlockNormaliser& other);
    BlockNormaliser& operator= (const BlockNormaliser& other);

    /** Copies the settings and the inline entries and exchanges the heap tables. */
    BlockNormaliser& operator= (BlockNormaliser&& other) noexcept;

    //==============================================================================
    /** Makes room for numSamples samples (plus the offset the caller adds); marks the
        normaliser active when numSamples is above 0.
    */
    void allocateTable (int numSamples);

    /** Sets the position of sample 0 inside the 4096-sample block grid. */
    void setOffset (juce::int64 position) noexcept;
    int getOffset() const noexcept                          { return offset; }

    int getTableSize() const noexcept;

    /** Stores the four bytes of the word at the entries of position (least significant
        first); ignored when they would not fit.
    */
    void setAmounts (int position, juce::uint32 amountWord) noexcept;

    /** Mode 1: one amount for every inline entry. */
    void setConstantAmount (juce::uint8 amount) noexcept;

    void copyTableFrom (const BlockNormaliser& other, int sourcePosition, int destinationPosition, int numSamples) noexcept;

    /** Copies numSamples samples and, when asked, the matching table entries. */
    void copyWithTable (const BlockNormaliser& other, const juce::int16* source, juce::int16* destination,
                        int sourcePosition, int destinationPosition, int numSamples, bool copyTable) noexcept;

    /** Converts floats to 16-bit values with this normaliser's mode and threshold,
        filling the table from position 0.
    */
    void normalise (const float* source, juce::int16* destination, int numSamples) noexcept;

    /** Writes table entries 0 to 3 as four bytes. */
    bool writeAmounts (juce::OutputStream& output) const;

    /** Converts numSamples values that start at the channel's position to floats,
        dividing each 1024-sample piece by its amount.
    */
    void convertToFloat (float* destination, const juce::int16* source, int position, int numSamples) const noexcept;

    //==============================================================================
    /** The amount of the sample at position (0 beyond the table). */
    juce::uint8 getAmountForPosition (juce::int64 position) const noexcept;

    /** Table entry i (0 beyond the table). */
    juce::uint8 getTableEntry (int index) const noexcept;

    void setMode (juce::uint8 newMode, juce::uint8 newThreshold) noexcept;
    juce::uint8 getMode() const noexcept                    { return mode; }
    juce::uint8 getThreshold() const noexcept               { return threshold; }

    bool isActive() const noexcept                          { return active; }
    void setActive (bool shouldBeActive) noexcept           { active = shouldBeActive; }

private:
    juce::uint8* getTable() noexcept;
    const juce::uint8* getTable() const noexcept;

    juce::uint8 threshold = 0;
    juce::uint8 mode = 0;
    int offset = 0;
    juce::uint8 inlineTable[numInlineEntries] = {};
    int tableSize = 0;
    juce::HeapBlock<juce::uint8> heapTable;
    bool active = false;

    JUCE_LEAK_DETECTOR (BlockNormaliser)
};

} // namespace pemra

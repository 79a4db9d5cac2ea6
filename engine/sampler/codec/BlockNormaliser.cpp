/*
 * Converts float audio to 16-bit samples and back, scaling quiet stretches up by a power of two so
 * that they keep more precision. The exponents, called amounts, sit in a table with one byte per
 * chunk of normalisationChunkSize samples, held inline for short buffers and on the heap for
 * longer ones. allocateTable picks the storage, normalise or setAmounts fills it, and
 * convertToFloat reads it to undo the scaling. normalise leaves the active flag alone and
 * convertToFloat skips the table while it is false, so allocateTable has to come first.
 */
#include "engine/sampler/codec/BlockNormaliser.h"

#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <cstring>

namespace pemra
{

BlockNormaliser::BlockNormaliser() noexcept = default;
BlockNormaliser::~BlockNormaliser() = default;

BlockNormaliser::BlockNormaliser (const BlockNormaliser& other)
{
    *this = other;
}

BlockNormaliser& BlockNormaliser::operator= (const BlockNormaliser& other)
{
    // On self-assignment the malloc below would release the table before it could be copied.
    if (this != &other)
    {
        threshold = other.threshold;
        mode = other.mode;
        offset = other.offset;
        std::memcpy (inlineTable, other.inlineTable, sizeof (inlineTable));
        tableSize = other.tableSize;

        if (tableSize > 0)
        {
            heapTable.malloc ((size_t) tableSize);
            std::memcpy (heapTable.get(), other.heapTable.get(), (size_t) tableSize);
        }
        else
        {
            heapTable.free();
        }

        active = other.active;
    }

    return *this;
}

BlockNormaliser& BlockNormaliser::operator= (BlockNormaliser&& other) noexcept
{
    if (this != &other)
    {
        threshold = other.threshold;
        mode = other.mode;
        offset = other.offset;
        std::memcpy (inlineTable, other.inlineTable, sizeof (inlineTable));
        // Size and heap block are swapped together because tableSize alone decides which table is
        // read; the other object is left owning this one's former block.
        std::swap (tableSize, other.tableSize);
        heapTable.swapWith (other.heapTable);
        active = other.active;
    }

    return *this;
}

//==============================================================================
void BlockNormaliser::allocateTable (int numSamples)
{
    active = numSamples > 0;

    if (numSamples > maxInlineSamples)
    {
        // setAmounts writes four entries at once, so the spare 4 let a write at the last index,
        // numSamples / normalisationChunkSize, still fit.
        const int newSize = numSamples / normalisationChunkSize + 4;

        // A call that yields the same size keeps the block and the amounts already in it; only a
        // new size starts from zeros.
        if (newSize != tableSize)
        {
            heapTable.calloc ((size_t) newSize);
            tableSize = newSize;
            std::memset (inlineTable, 0, sizeof (inlineTable));
        }
    }
    else
    {
        heapTable.free();
        tableSize = 0;
    }
}

void BlockNormaliser::setOffset (juce::int64 position) noexcept
{
    offset = (int) (position % blockSize);
}

int BlockNormaliser::getTableSize() const noexcept
{
    return tableSize > 0 ? tableSize : numInlineEntries;
}

juce::uint8* BlockNormaliser::getTable() noexcept
{
    return tableSize > 0 ? heapTable.get() : inlineTable;
}

const juce::uint8* BlockNormaliser::getTable() const noexcept
{
    return tableSize > 0 ? heapTable.get() : inlineTable;
}

void BlockNormaliser::setAmounts (int position, juce::uint32 amountWord) noexcept
{
    // A nonzero word switches the table on even when the position is rejected below.
    if (amountWord != 0)
        active = true;

    const int index = position / normalisationChunkSize;

    // The four entries are written together or not at all.
    if (index < 0 || index + 3 >= getTableSize())
        return;

    auto* table = getTable();

    // The lowest byte belongs to the first chunk: 0x04030201 stores 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i)
        table[index + i] = (juce::uint8) ((amountWord >> (8 * i)) & 0xff);
}

void BlockNormaliser::setConstantAmount (juce::uint8 amount) noexcept
{
    mode = 1;
    std::memset (inlineTable, amount, sizeof (inlineTable));
}

juce::uint8 BlockNormaliser::getTableEntry (int index) const noexcept
{
    // Outside the table the amount reads as 0, meaning unscaled, so callers need no range check of
    // their own.
    return (index >= 0 && index < getTableSize()) ? getTable()[index] : (juce::uint8) 0;
}

juce::uint8 BlockNormaliser::getAmountForPosition (juce::int64 position) const noexcept
{
    return getTableEntry ((int) ((position + offset) / normalisationChunkSize));
}

void BlockNormaliser::setMode (juce::uint8 newMode, juce::uint8 newThreshold) noexcept
{
    mode = newMode;
    threshold = newThreshold;
}

//==============================================================================
void BlockNormaliser::copyTableFrom (const BlockNormaliser& other, int sourcePosition, int destinationPosition, int numSamples) noexcept
{
    const int sourceIndex = sourcePosition / normalisationChunkSize;
    const int destinationIndex = destinationPosition / normalisationChunkSize;
    auto* table = getTable();

    // The extra entry covers a last, partly filled chunk.
    for (int i = 0; i < numSamples / normalisationChunkSize + 1; ++i)
        if (destinationIndex + i < getTableSize())
            table[destinationIndex + i] = other.getTableEntry (sourceIndex + i);
}

void BlockNormaliser::copyWithTable (const BlockNormaliser& other, const juce::int16* source, juce::int16* destination,
                                     int sourcePosition, int destinationPosition, int numSamples, bool copyTable) noexcept
{
    if (copyTable)
    {
        const int sourceGrid = (sourcePosition + other.offset) % normalisationChunkSize;
        const int destinationGrid = (destinationPosition + offset) % normalisationChunkSize;

        // When the two positions lie at different points within their chunks, this object takes
        // over the other's offset, which also shifts every later lookup here.
        if (sourceGrid != destinationGrid)
            offset = other.offset % blockSize;

        const int sourceIndex = sourcePosition / normalisationChunkSize;
        const int destinationIndex = (destinationPosition + offset) / normalisationChunkSize;
        auto* table = getTable();

        for (int i = 0; i < numSamples / normalisationChunkSize + 1; ++i)
            if (destinationIndex + i < getTableSize())
                table[destinationIndex + i] = other.getTableEntry (sourceIndex + i);
    }

    // The samples move as they are, still scaled, and the two ranges may overlap.
    if (numSamples > 0)
        std::memmove (destination, source, sizeof (juce::int16) * (size_t) numSamples);
}

void BlockNormaliser::normalise (const float* source, juce::int16* destination, int numSamples) noexcept
{
    if (mode == 0)
    {
        Int16Ops::fromFloat (destination, source, numSamples);
        return;
    }

    auto* table = getTable();

    for (int start = 0, chunk = 0; start < numSamples; start += normalisationChunkSize, ++chunk)
    {
        const int num = juce::jmin (normalisationChunkSize, numSamples - start);
        auto* d = destination + start;
        const auto* s = source + start;

        Int16Ops::fromFloat (d, s, num);

        juce::uint8 amount = 0;

        if (mode == 2)
        {
            const auto width = BitCompressors::getMinimalWidth (d, num);

            if (width != 0)
            {
                // The unused high bits give the amount: a chunk peaking at 8000 needs width 14, so
                // it can be scaled by 2^2 to 32000 and still fit. Width 16 gives 0, and silence
                // skips this and stays at 0.
                amount = (juce::uint8) juce::jmin ((int) maxAmount, 16 - (int) width);

                // Gains below the threshold are dropped and the chunk keeps its plain conversion.
                if (amount < threshold)
                    amount = 0;
            }

            if (chunk < getTableSize())
                table[chunk] = amount;
        }
        else
        {
            // One amount for the whole buffer: the one the table holds (nothing sets it
            // before the conversion, so this is the plain conversion then).
            amount = getTableEntry (0);
        }

        if (amount > 0)
        {
            const auto scale = (float) (1 << amount);

            // Scaling restarts from the float source, since shifting the converted value could not
            // bring back its lost fraction. For 0.001 and amount 4 this stores 524, which is 32.75
            // once divided by 16, where plain conversion has only whole steps.
            for (int i = 0; i < num; ++i)
                d[i] = (juce::int16) (scale * s[i] * 32767.0f);
        }
    }
}

bool BlockNormaliser::writeAmounts (juce::OutputStream& output) const
{
    juce::uint8 bytes[4];

    // Lowest index first, the byte order in which setAmounts unpacks a little-endian word.
    for (int i = 0; i < 4; ++i)
        bytes[i] = getTableEntry (i);

    return output.write (bytes, 4);
}

void BlockNormaliser::convertToFloat (float* destination, const juce::int16* source, int position, int numSamples) const noexcept
{
    if (! active)
    {
        Int16Ops::toFloat (destination, source, numSamples);
        return;
    }

    int done = 0;

    while (done < numSamples)
    {
        // Each piece ends at a chunk boundary of the offset grid, so one amount holds for all of
        // it. Starting 10 samples before a boundary, the first piece is 10 long and the next uses
        // the following entry.
        const juce::int64 gridPosition = (juce::int64) position + done + offset;
        const int pieceLength = juce::jmin (numSamples - done,
                                            normalisationChunkSize - (int) (gridPosition % normalisationChunkSize));
        const auto amount = getTableEntry ((int) (gridPosition / normalisationChunkSize));

        if (amount == 0)
        {
            Int16Ops::toFloat (destination + done, source + done, pieceLength);
        }
        else
        {
            // Undoes both factors of normalise, the power of two and the 16-bit full scale, in one
            // division.
            const auto divisor = (float) (1 << amount) * 32767.0f;

            for (int i = 0; i < pieceLength; ++i)
                destination[done + i] = (float) source[done + i] / divisor;
        }

        done += pieceLength;
    }
}

} // namespace pemra

#pragma once

#include <algorithm>
#include <vector>

namespace RNBO
{

/** One value of the host's transport (tempo, play state, position, a time signature part) as
    a patch keeps it for every sample of the block: a change fills the block from its sample on,
    and the last change of a block becomes the value the next block starts with.
*/
class TransportSignal
{
public:
    explicit TransportSignal (double initialValue) noexcept
        : value (initialValue), latest (initialValue)
    {
    }

    /** Makes room for blocks of up to `size` samples, the new ones at the current value.
        Allocates: not for the audio thread.
    */
    void allocate (int size)
    {
        if (size > (int) buffer.size())
            buffer.resize ((size_t) size, latest);
    }

    /** A change at a sample of the block. It fills to the buffer's end, not just to the current
        block's: a change set between blocks is in force for the whole of the next one, whatever
        its length.
    */
    void set (int offset, double newValue) noexcept
    {
        const auto from = std::clamp (offset, 0, (int) buffer.size());
        std::fill (buffer.begin() + from, buffer.end(), newValue);
        latest = newValue;
        ++numChanges;
    }

    /** The end of a block: its last change holds from the next block's first sample. */
    void endBlock() noexcept
    {
        if (numChanges == 0)
            return;

        value = latest;
        std::fill (buffer.begin(), buffer.end(), value);
        numChanges = 0;
    }

    /** Sets the value for the whole of the next block, dropping the changes heard since the
        last block ended: for a patch set up anew, whose block to come starts afresh.
    */
    void refill (double newValue) noexcept
    {
        value = latest = newValue;
        std::fill (buffer.begin(), buffer.end(), value);
        numChanges = 0;
    }

    /** The value at a sample of the current block (the block's value before any allocation). */
    double atSample (int i) const noexcept
    {
        return i >= 0 && i < (int) buffer.size() ? buffer[(size_t) i] : latest;
    }

    /** The value the current block started with, and the last one heard. */
    double getBlockValue() const noexcept       { return value; }
    double getLatest() const noexcept           { return latest; }

    /** The changes heard since the last block ended. */
    int getNumChanges() const noexcept          { return numChanges; }

private:
    std::vector<double> buffer;
    double value, latest;
    int numChanges = 0;
};

} // namespace RNBO

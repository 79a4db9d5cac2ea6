/*
 * Keeps an unsorted list of sample ranges with the bit amounts their values were scaled up by, and
 * divides those amounts out of decoded floats. addRange() widens an entry or appends one,
 * freeRange() trims, splits, zeroes or removes entries, and copyRanges() uses both to carry ranges
 * from one map to another. The list sits in the inline array until ensureCapacity() moves it to
 * the heap, so growth invalidates references to entries. Entries with both amounts 0 only hold a
 * place and are skipped when applying and copying.
 */
#include "engine/sampler/codec/NormalisationMap.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstring>

namespace pemra
{

// Overlapping ranges don't count as touching: with equal amounts, 0 to 100 joins 100 to 200, but
// neither 101 to 200 nor 50 to 200.
bool NormalisationMap::Range::canJoin (const Range& other) const noexcept
{
    return leftAmount == other.leftAmount
        && rightAmount == other.rightAmount
        && (startSample == other.endSample || endSample == other.startSample);
}

// Takes the outer bounds unchecked, so canJoin() has to hold first; across a gap the union would
// cover samples that belong to neither range.
void NormalisationMap::Range::join (const Range& other) noexcept
{
    startSample = juce::jmin (startSample, other.startSample);
    endSample = juce::jmax (endSample, other.endSample);
}

void NormalisationMap::Range::applyToFloat (float* left, float* right, juce::Range<int> coveredRange) const noexcept
{
    const auto overlap = getRange().getIntersectionWith (coveredRange);

    if (overlap.isEmpty())
        return;

    // The floats start at coveredRange's first sample, so the overlap is turned into an offset:
    // range 150 to 300 in floats covering 100 to 200 scales 50 values from index 50.
    const int start = overlap.getStart() - coveredRange.getStart();

    if (leftAmount != 0 && left != nullptr)
        juce::FloatVectorOperations::multiply (left + start, getFactor (false), overlap.getLength());

    if (rightAmount != 0 && right != nullptr)
        juce::FloatVectorOperations::multiply (right + start, getFactor (true), overlap.getLength());
}

//==============================================================================
NormalisationMap::NormalisationMap() noexcept
{
    // Points into this object itself, so a memberwise copy would refer to the other map's storage.
    ranges = inlineRanges.data();
}

NormalisationMap::~NormalisationMap() = default;

void NormalisationMap::ensureCapacity (int numRanges)
{
    if (numRanges <= capacity)
        return;

    if (numRanges <= numInlineRanges)
    {
        // Only reached when the capacity was lowered below the inline size, which never
        // happens: the inline storage always holds numInlineRanges.
        capacity = numInlineRanges;
        return;
    }

    juce::HeapBlock<Range> newRanges ((size_t) numRanges);

    for (int i = 0; i < numUsed; ++i)
        newRanges[i] = ranges[i];

    // The entries have to be copied before the swap, because newRanges then holds the previous
    // heap block and frees it on return.
    heapRanges.swapWith (newRanges);
    ranges = heapRanges.get();
    capacity = numRanges;
}

void NormalisationMap::addRange (const Range& range, bool join)
{
    if (join)
    {
        // Stops at the first match, so closing a gap leaves two entries: adding 10 to 20 to 0 to
        // 10 and 20 to 30 gives 0 to 20 and 20 to 30.
        for (auto& r : *this)
        {
            if (r.canJoin (range))
            {
                r.join (range);
                return;
            }
        }
    }

    if (numUsed == capacity)
        ensureCapacity (capacity * 2);

    ranges[numUsed++] = range;
}

void NormalisationMap::removeRange (int index) noexcept
{
    if (! juce::isPositiveAndBelow (index, numUsed))
        return;

    for (int i = index; i < numUsed - 1; ++i)
        ranges[i] = ranges[i + 1];

    --numUsed;
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void NormalisationMap::freeRange (juce::Range<int> rangeToFree, bool keepInnerRanges)
{
    // Parts appended by a split lie outside the freed range, so the loop need not reach them.
    const int numBefore = numUsed;

    for (int i = 0; i < numBefore && i < numUsed; )
    {
        auto& r = ranges[i];
        const auto covered = r.getRange();

        if (covered.getIntersectionWith (rangeToFree).isEmpty())
        {
            ++i;
            continue;
        }

        if (rangeToFree.contains (covered))
        {
            if (keepInnerRanges)
            {
                r.leftAmount = 0;
                r.rightAmount = 0;
                ++i;
            }
            else
            {
                // The next entry moves down to index i, which therefore must not advance.
                removeRange (i);
            }

            continue;
        }

        if (covered.getStart() < rangeToFree.getStart() && covered.getEnd() > rangeToFree.getEnd())
        {
            // The cleared range lies inside: keep the parts before and after it.
            auto after = r;
            after.startSample = rangeToFree.getEnd();
            r.endSample = rangeToFree.getStart();

            // Growing moves the entries and leaves r dangling, so r is shortened and copied before
            // this and not used after it. Freeing 40 to 60 from 0 to 100 leaves 0 to 40 and 60 to
            // 100.
            if (numUsed == capacity)
                ensureCapacity (capacity * 2);

            ranges[numUsed++] = after;
            ++i;
            continue;
        }

        // Just one end sticks out here: freeing 50 to 150 turns 0 to 100 into 0 to 50, and 100 to
        // 200 into 150 to 200.
        if (covered.getStart() < rangeToFree.getStart())
            r.endSample = rangeToFree.getStart();
        else
            r.startSample = rangeToFree.getEnd();

        ++i;
    }
}

void NormalisationMap::clear (juce::Range<int> rangeToClear)
{
    if (rangeToClear.isEmpty())
    {
        numUsed = 0;
        return;
    }

    freeRange (rangeToClear, false);
}

void NormalisationMap::applyToFloat (float* left, float* right, juce::Range<int> coveredRange) const noexcept
{
    for (const auto& r : *this)
        if (r.hasAmount())
            r.applyToFloat (left, right, coveredRange);
}

ORVO_AUDIO_HOT_PATH void NormalisationMap::copyRanges (const NormalisationMap& source, juce::Range<int> sourceRange, juce::Range<int> destinationRange)
{
    if (&source == this)
    {
        // Copying within one map: work from a snapshot of the source's ranges.
        NormalisationMap snapshot;
        // With the room made first and joining off, the snapshot is an exact copy. The nested call
        // sees two different maps, so it recurses only once.
        snapshot.ensureCapacity (numUsed);

        for (const auto& r : *this)
            snapshot.addRange (r, false);

        copyRanges (snapshot, sourceRange, destinationRange);
        return;
    }

    freeRange (destinationRange, true);

    const int delta = destinationRange.getStart() - sourceRange.getStart();

    for (const auto& r : source)
    {
        if (! r.hasAmount())
            continue;

        const auto overlap = r.getRange().getIntersectionWith (sourceRange);

        if (overlap.isEmpty())
            continue;

        // For a source range of 100 to 200 and a destination starting at 500, delta is 400, and an
        // entry of 150 to 250 arrives as 550 to 600.
        auto moved = r;
        moved.startSample = overlap.getStart() + delta;
        moved.endSample = overlap.getEnd() + delta;
        addRange (moved, true);
    }
}

} // namespace pemra

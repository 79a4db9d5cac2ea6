#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace pemra
{

/** The list of sample ranges of a 16-bit pemra::PemraSampleBuffer whose values are scaled
    up, and by how many bits per channel, so that reading them as floats can scale them
    back. Up to 16 ranges live inline without allocation.
*/
class NormalisationMap
{
public:
    static constexpr int numInlineRanges = 16;

    /** Samples startSample to endSample - 1: left values are scaled by 2^leftAmount,
        right values by 2^rightAmount.
    */
    struct Range
    {
        juce::uint8 leftAmount = 0;
        juce::uint8 rightAmount = 0;
        int startSample = 0;
        int endSample = 0;

        juce::Range<int> getRange() const noexcept      { return { startSample, endSample }; }
        bool hasAmount() const noexcept                 { return leftAmount != 0 || rightAmount != 0; }

        /** What a channel's floats are multiplied by to divide its amount out (1 for none). */
        float getFactor (bool rightChannel) const noexcept
        {
            const auto amount = rightChannel ? rightAmount : leftAmount;
            return amount != 0 ? 1.0f / (float) (1 << amount) : 1.0f;
        }

        /** Equal amounts, and one starts where the other ends. */
        bool canJoin (const Range& other) const noexcept;

        /** Grows this range to the union of both. */
        void join (const Range& other) noexcept;

        /** Divides the part of this range inside coveredRange out of the floats, which
            hold the samples of coveredRange.
        */
        void applyToFloat (float* left, float* right, juce::Range<int> coveredRange) const noexcept;
    };

    NormalisationMap() noexcept;
    ~NormalisationMap();

    //==============================================================================
    /** Frees the samples of the range from every range (an empty range clears all). */
    void clear (juce::Range<int> rangeToClear = {});

    /** Divides the amounts out of the floats, which hold the samples of coveredRange. */
    void applyToFloat (float* left, float* right, juce::Range<int> coveredRange) const noexcept;

    /** Frees destinationRange (ranges inside it keep their place with amounts 0), then
        copies the ranges of the source inside sourceRange, moved to destinationRange.
    */
    void copyRanges (const NormalisationMap& source, juce::Range<int> sourceRange, juce::Range<int> destinationRange);

    /** Joins the range to one with the same amounts that touches it (when asked), else
        appends it. Grows the capacity when it is full.
    */
    void addRange (const Range& range, bool join);

    /** Makes room for numRanges ranges, keeping the content. */
    void ensureCapacity (int numRanges);

    void removeRange (int index) noexcept;

    //==============================================================================
    int getNumRanges() const noexcept                   { return numUsed; }
    int getCapacity() const noexcept                    { return capacity; }
    bool isEmpty() const noexcept                       { return numUsed == 0; }

    Range& getRange (int index) noexcept                { return ranges[index]; }
    const Range& getRange (int index) const noexcept    { return ranges[index]; }

    Range* begin() noexcept                             { return ranges; }
    Range* end() noexcept                               { return ranges + numUsed; }
    const Range* begin() const noexcept                 { return ranges; }
    const Range* end() const noexcept                   { return ranges + numUsed; }

private:
    void freeRange (juce::Range<int> rangeToFree, bool keepInnerRanges);

    int numUsed = 0;
    int capacity = numInlineRanges;
    Range* ranges = nullptr;
    std::array<Range, numInlineRanges> inlineRanges;
    juce::HeapBlock<Range> heapRanges;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NormalisationMap)
};

} // namespace pemra

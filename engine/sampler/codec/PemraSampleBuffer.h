#pragma once

#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/sampler/codec/Int16Channel.h"
#include "engine/sampler/codec/NormalisationMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pemra
{

/** The sample buffer of the streaming layer and the codec.

    It holds either float channels or one or two pemra::Int16Channel whose values may be
    normalised; for 16-bit data the normalisation map lists which sample ranges are scaled
    up, so that float reads can scale them back. Streamed sounds keep their preload and
    streaming data in it, the decoder writes into it and voices read from it. A buffer is
    used by one thread at a time and adds no locking.

    A buffer starts on a cache line of its own: a voice's block reads its first few lines.
*/
class alignas (orvo::CachePrefetch::lineSize) PemraSampleBuffer
{
public:
    /** A float buffer, or a 16-bit buffer of one or two channels, of that size. */
    PemraSampleBuffer (bool isFloat, int numChannels, int numSamples);

    /** A float buffer with the other's channels; a buffer that owns no memory is referred
        to instead of copied, as juce::AudioBuffer's copy does.
    */
    explicit PemraSampleBuffer (const juce::AudioBuffer<float>& floatData);

    /** A view of a 16-bit buffer from a sample offset, of numSamples samples or (negative)
        to its end (no copy; the normalisers are copied). A view of a float buffer is an empty
        16-bit buffer.
    */
    PemraSampleBuffer (PemraSampleBuffer& source, int sampleOffset, int numSamples = -1);

    /** A 16-bit buffer over 16-bit channel memory owned elsewhere (nothing is copied or
        allocated); one channel makes it mono data.
    */
    PemraSampleBuffer (juce::int16* const* externalChannels, int numChannels, int numSamples);

    ~PemraSampleBuffer();

    //==============================================================================
    bool isFloatingPoint() const noexcept                   { return isFloat; }
    bool isMonoData() const noexcept                        { return monoData; }

    /** Mono data uses the left channel's values and one normalisation map for both channels
        (a mono file read into a two-channel buffer).
    */
    void setMonoData (bool shouldBeMono) noexcept           { monoData = shouldBeMono; }
    bool isNormalised() const noexcept                      { return normalisedData; }
    int getNumChannels() const noexcept                     { return numChannels; }
    int getNumSamples() const noexcept                      { return size; }

    /** Float: reallocates like juce::AudioBuffer::setSize without keeping data. 16-bit:
        new zero-filled channels.
    */
    void setSize (int newNumChannels, int newNumSamples);

    /** Grows (and clears) the buffer when it holds fewer than numSamples samples. */
    void ensureSize (int numSamples);

    /** Zeroes all samples and empties the map. */
    void clear();

    /** Zeroes a range (nothing for a count of 0 or less) and frees it in the map. */
    void clearRange (int startSample, int numSamples);

    /** Reverses a range, applying the normalisation first when the decoder left some. */
    void reverse (int startSample, int numSamples);

    //==============================================================================
    /** Sets each used channel's normaliser up for data that starts at startSample in the
        source, and reserves room in the map.
    */
    void prepareNormalisers (juce::int64 startSample);

    /** Rebuilds the map from the normaliser tables over the range (run after decoding). */
    void rebuildNormalisationMap (juce::Range<int> range);

    /** Asks the cache for the members a read of the samples goes through (the sizes, the
        channels' data pointers and the map's first ranges), so that an audio thread reading
        many buffers need not wait for each. Changes nothing.
    */
    void prefetchForReading (orvo::PrefetchQueue& queue) const noexcept;

    /** Converts 16-bit data to floats with the map's amounts divided out. */
    void copyToFloat (float* const* destination, int numDestinationChannels, int startSample, int numSamples) const;

    /** What copyToFloat() makes of the two channels' samples from startSample on, without
        converting them: the 16-bit values it reads for each destination channel and the
        factor it then scales that channel's floats by (1 where the map divides nothing out).
        False where one factor can't stand for the whole range, because the map's amounts
        change inside it, or where the range isn't in the buffer.
    */
    bool getInt16Source (int startSample, int numSamples, const juce::int16*& left, const juce::int16*& right,
                         float& leftFactor, float& rightFactor) const noexcept;

    /** Writes the normalisation into the 16-bit values themselves and empties the map
        (optionally keeping the float version in the float channels).
    */
    void applyNormalisation (bool keepFloat);

    void clearNormalisation (juce::Range<int> range);
    bool hasNormalisation() const noexcept                  { return ! map.isEmpty(); }

    /** Takes over the map (and the normalised state) of a buffer whose samples lie at offset
        in this one.
    */
    void addNormalisationFrom (const PemraSampleBuffer& other, int offset);

    /** Joins neighbouring ranges with equal amounts; returns the number of ranges. */
    int mergeNormalisationRanges();

    NormalisationMap& getNormalisationMap() noexcept        { return map; }
    const NormalisationMap& getNormalisationMap() const noexcept { return map; }

    //==============================================================================
    /** Copies samples of the same format, with the map's ranges, or 16-bit samples into
        float ones converted through the map (nothing for a count of 0 or less or from float
        into 16-bit data).
    */
    void copyFrom (const PemraSampleBuffer& source, int destinationStart, int sourceStart, int numSamples);

    /** Adds samples of the same format, or 16-bit samples into float ones converted; the
        gain applies to float targets only. Allocates nothing.
    */
    void addFrom (const PemraSampleBuffer& source, int destinationStart, int sourceStart, int numSamples, float gain = 1.0f);

    /** Float: float*; 16-bit: int16*. nullptr when the channel or position is not there. */
    void* getWritePointer (int channel, int position);

    /** Float: float* of channel modulo the channel count; 16-bit: int16* of the left data
        for channel 0, one channel or mono data, the right for channel 1 of two channels.
    */
    const void* getReadPointer (int channel, int position = 0) const;

    void applyGainRamp (int channel, int startSample, int numSamples, float startGain, float endGain);

    //==============================================================================
    juce::AudioBuffer<float>& getFloatBuffer() noexcept     { return floatBuffer; }
    const juce::AudioBuffer<float>& getFloatBuffer() const noexcept { return floatBuffer; }

    Int16Channel& getChannel (bool getRight) noexcept       { return getRight ? rightChannel : leftChannel; }
    const Int16Channel& getChannel (bool getRight) const noexcept { return getRight ? rightChannel : leftChannel; }

    BlockNormaliser& getNormaliser (bool getRight) noexcept { return getChannel (getRight).getNormaliser(); }
    const BlockNormaliser& getNormaliser (bool getRight) const noexcept { return getChannel (getRight).getNormaliser(); }

    /** Float data: a one-channel buffer that refers to channel 0 from the start. 16-bit
        data: a new float buffer of all channels converted through their normalisers.
    */
    juce::AudioBuffer<float> toFloatBuffer (int startSample, int numSamples) const;

    /** A one-channel buffer referring to a channel of a float buffer from the start. */
    static juce::AudioBuffer<float> makeFloatView (juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples);

private:
    /** How many samples a copy or mix may move so that it stays inside both buffers; 0 when
        the formats differ or a start lies outside.
    */
    int getNumSamplesToTransfer (const PemraSampleBuffer& source, int destinationStart, int sourceStart, int numSamples) const noexcept;

    bool hasRightData() const noexcept                      { return numChannels >= 2 && ! monoData; }

    // What a block's read of a streaming buffer touches comes first, in as few cache lines as
    // the members allow: the float buffer's channel table is read only in the float format.
    bool monoData = false;
    int numChannels = 0;
    int size = 0;
    bool normalisedData = false;
    bool isFloat = false;
    Int16Channel leftChannel, rightChannel;
    NormalisationMap map;
    juce::AudioBuffer<float> floatBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PemraSampleBuffer)
};

} // namespace pemra

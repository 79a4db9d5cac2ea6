#pragma once

#include "engine/sampler/codec/BlockNormaliser.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace pemra
{

/** One channel of signed 16-bit samples with the normaliser that says how far each
    1024-sample chunk was scaled up.

    The codec codes and decodes these, and the streaming layer keeps its 16-bit preload
    and streaming data in them (inside pemra::PemraSampleBuffer). A channel either owns
    its 16-byte aligned, zero-filled data or views memory owned elsewhere.
*/
class Int16Channel
{
public:
    /** An empty channel of 0 samples. */
    Int16Channel() noexcept;

    /** Owns numSamples zero-filled samples; a failed allocation leaves 0 samples. */
    explicit Int16Channel (int numSamples);

    /** Refers to numSamples samples owned elsewhere. */
    Int16Channel (int numSamples, juce::int16* externalData) noexcept;

    /** Refers to numSamples samples owned elsewhere, with the flag byte set. */
    Int16Channel (int numSamples, juce::int16* externalData, bool flag) noexcept;

    /** A flagged view of the other channel's samples from startOffset to its end. */
    Int16Channel (Int16Channel& other, int startOffset) noexcept;

    /** A view of numSamples of the other channel's samples from startOffset. */
    Int16Channel (Int16Channel& other, int startOffset, int numSamples) noexcept;

    ~Int16Channel();

    /** Takes over the other channel's data, flag and normaliser. */
    Int16Channel (Int16Channel&& other) noexcept;
    Int16Channel& operator= (Int16Channel&& other) noexcept;

    /** Converts one channel of a float buffer. Mode 0 converts plainly; mode 2 scales up
        every 1024-sample chunk by the amount that its plain values leave free (at most 8
        bits, amounts below the threshold count as 0) and records it in the normaliser.
    */
    static Int16Channel createFromFloat (const juce::AudioBuffer<float>& buffer, int channelIndex,
                                         juce::uint8 normalisationMode, juce::uint8 threshold);

    //==============================================================================
    int getNumSamples() const noexcept                          { return size; }
    bool isFlagged() const noexcept                             { return flag != 0; }

    /** The data from the position, or nullptr when it is not below the size. */
    const juce::int16* getReadPointer (int position = 0) const noexcept;

    /** The data from the position; the position is not checked. */
    juce::int16* getWritePointer (int position = 0) noexcept;

    BlockNormaliser& getNormaliser() noexcept                   { return normaliser; }
    const BlockNormaliser& getNormaliser() const noexcept       { return normaliser; }

    //==============================================================================
    void reverse (int startSample, int numSamples) noexcept;

    /** Negates every sample (-32768 stays -32768). */
    void invertPolarity() noexcept;

    /** Multiplies sample i of the range by a gain that goes from startGain to endGain
        over the range, truncating.
    */
    void applyGainRamp (int startSample, int numSamples, float startGain, float endGain) noexcept;

    /** The minimal width (see BitCompressors::getMinimalWidth) of all samples. */
    juce::uint8 getMinimalWidth() const noexcept;

    /** A new one-channel float buffer, converted through the normaliser. */
    juce::AudioBuffer<float> toFloatBuffer() const;

    //==============================================================================
    /** work[i] = sample i - sample length + i for i below length; returns the width of
        those differences, or 16 when the channel is shorter than twice the length.
    */
    juce::uint8 getDifferenceWidth (int length, Int16Channel& workBuffer) const noexcept;

    /** The lag from 100 to 1023 whose differences are narrowest (smallest on ties), with
        its width stored; -1 and width 16 when no lag gives less than 16 bits.
    */
    int findCycleLength (juce::uint8& width, Int16Channel& workBuffer) const noexcept;

    /** How many bits narrower the difference to the other channel is than this channel
        (0 when it is wider), optionally after removing its DC offset.
    */
    int getBitReduction (const Int16Channel& other, bool removeDC) const;

    /** Writes the channel as a WAV file for debugging (44100 Hz, 16 bits). */
    void dump (const juce::String& path) const;

private:
    void release() noexcept;

    int size = 0;
    juce::uint8 flag = 0;
    juce::HeapBlock<juce::int16> ownedData;
    juce::int16* externalData = nullptr;
    BlockNormaliser normaliser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Int16Channel)
};

} // namespace pemra

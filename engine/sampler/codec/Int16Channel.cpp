/*
 * Keeps a run of 16-bit samples, either in its own allocation or as a view of outside memory, and
 * edits, converts and measures it. The pointer getters prefer the external pointer over the owned
 * block, so the other methods work alike on both kinds. Float conversion in either direction runs
 * through the normaliser. The analysis methods subtract one run of samples from another and ask
 * BitCompressors how many bits the result needs. A view doesn't keep its memory alive, so the
 * owner must outlive it.
 */
#include "engine/sampler/codec/Int16Channel.h"

#include "engine/sampler/codec/BitCompressors.h"
#include "engine/sampler/codec/Diagnostics.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <algorithm>
#include <vector>

namespace pemra
{

Int16Channel::Int16Channel() noexcept = default;

Int16Channel::Int16Channel (int numSamples)
{
    if (numSamples > 0)
    {
        ownedData.calloc ((size_t) numSamples);

        // The size is set only after the allocation succeeded, so a size above 0 implies that
        // there is data.
        if (ownedData != nullptr)
            size = numSamples;
    }
}

Int16Channel::Int16Channel (int numSamples, juce::int16* data) noexcept
    : size (data != nullptr ? juce::jmax (0, numSamples) : 0),
      externalData (data)
{
}

Int16Channel::Int16Channel (int numSamples, juce::int16* data, bool shouldBeFlagged) noexcept
    : Int16Channel (numSamples, data)
{
    flag = shouldBeFlagged ? 1 : 0;
}

// A startOffset past the end makes the length negative here; the constructor it delegates to
// clamps that to an empty view.
Int16Channel::Int16Channel (Int16Channel& other, int startOffset) noexcept
    : Int16Channel (other, startOffset, other.getNumSamples() - startOffset)
{
    flag = 1;
}

// Clamps the range to the other channel: from 1000 samples, offset 900 and length 300 give a view
// of 100. Writes through the view change the other channel's samples. The normaliser is not taken
// along, so the view starts with a default one.
Int16Channel::Int16Channel (Int16Channel& other, int startOffset, int numSamples) noexcept
{
    const int start = juce::jlimit (0, other.getNumSamples(), startOffset);
    const int num = juce::jlimit (0, other.getNumSamples() - start, numSamples);

    if (num > 0)
    {
        size = num;
        externalData = other.getWritePointer (start);
    }
}

Int16Channel::~Int16Channel() = default;

Int16Channel::Int16Channel (Int16Channel&& other) noexcept
{
    *this = std::move (other);
}

Int16Channel& Int16Channel::operator= (Int16Channel&& other) noexcept
{
    if (this != &other)
    {
        // Freed before the swap so that the other channel receives an empty block instead of this
        // channel's old data.
        ownedData.free();
        ownedData.swapWith (other.ownedData);
        size = other.size;
        flag = other.flag;
        externalData = other.externalData;
        normaliser = std::move (other.normaliser);

        // Leaves the other channel empty; otherwise both would still refer to the same external
        // memory.
        other.size = 0;
        other.externalData = nullptr;
    }

    return *this;
}

Int16Channel Int16Channel::createFromFloat (const juce::AudioBuffer<float>& buffer, int channelIndex,
                                            juce::uint8 normalisationMode, juce::uint8 threshold)
{
    const int numSamples = buffer.getNumSamples();
    Int16Channel channel (numSamples);

    // A channel index past the buffer's last channel yields silence of the buffer's length.
    if (channel.getNumSamples() == 0 || channelIndex >= buffer.getNumChannels())
        return channel;

    auto& n = channel.normaliser;

    if (normalisationMode != 0)
    {
        // Mode and table must be set up before normalise runs, because it records the scaling of
        // each chunk there.
        n.setMode (normalisationMode, threshold);
        n.allocateTable (numSamples);
    }

    n.normalise (buffer.getReadPointer (channelIndex), channel.getWritePointer(), numSamples);
    return channel;
}

//==============================================================================
const juce::int16* Int16Channel::getReadPointer (int position) const noexcept
{
    // An empty channel returns nullptr even for position 0, so callers check the size before using
    // the pointer.
    if (position < 0 || position >= size)
        return nullptr;

    return (externalData != nullptr ? externalData : ownedData.get()) + position;
}

juce::int16* Int16Channel::getWritePointer (int position) noexcept
{
    auto* data = externalData != nullptr ? externalData : ownedData.get();
    return data != nullptr ? data + position : nullptr;
}

void Int16Channel::reverse (int startSample, int numSamples) noexcept
{
    const int start = juce::jlimit (0, size, startSample);
    const int num = juce::jlimit (0, size - start, numSamples);

    if (num > 1)
    {
        auto* d = getWritePointer (start);
        std::reverse (d, d + num);
    }
}

void Int16Channel::invertPolarity() noexcept
{
    auto* d = getWritePointer();

    for (int i = 0; i < size; ++i)
        d[i] = (juce::int16) -d[i];
}

void Int16Channel::applyGainRamp (int startSample, int numSamples, float startGain, float endGain) noexcept
{
    if (startSample < 0 || startSample >= size || numSamples <= 0)
        return;

    const int num = juce::jmin (numSamples, size - startSample);
    // The slope follows the requested length, not the clipped one. A ramp from 0 to 1 over 101
    // samples with only 51 left in the channel therefore stops at 0.5 instead of being squeezed
    // in. A single sample gets step 0, which avoids dividing by zero.
    const float step = numSamples > 1 ? (endGain - startGain) / (float) (numSamples - 1) : 0.0f;
    auto* d = getWritePointer (startSample);
    auto gain = startGain;

    for (int i = 0; i < num; ++i)
    {
        d[i] = (juce::int16) ((float) d[i] * gain);
        gain += step;
    }
}

juce::uint8 Int16Channel::getMinimalWidth() const noexcept
{
    return BitCompressors::getMinimalWidth (getReadPointer(), size);
}

juce::AudioBuffer<float> Int16Channel::toFloatBuffer() const
{
    juce::AudioBuffer<float> result (1, size);

    if (size > 0)
        normaliser.convertToFloat (result.getWritePointer (0), getReadPointer(), 0, size);

    return result;
}

//==============================================================================
juce::uint8 Int16Channel::getDifferenceWidth (int length, Int16Channel& workBuffer) const noexcept
{
    // A lag whose second window would reach past the end is no candidate.
    if (length <= 0 || 2 * length > size || workBuffer.getNumSamples() < length)
        return 16;

    const auto* d = getReadPointer();
    auto* work = workBuffer.getWritePointer();
    // Compares one window with the next: for length 100, samples 0 to 99 minus samples 100 to 199.
    // The start of the work buffer is overwritten on every call.
    Int16Ops::sub (work, d, d + length, length);
    return BitCompressors::getMinimalWidth (work, length);
}

int Int16Channel::findCycleLength (juce::uint8& width, Int16Channel& workBuffer) const noexcept
{
    static constexpr int minLag = 100, maxLag = 1023;

    int bestLag = -1;
    juce::uint8 bestWidth = 16;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        // Lags that don't fit report 16 and so can't win. With 1000 samples, only lags up to 500
        // compete, and the work buffer needs 1023 samples for the full range to be tried.
        const auto w = getDifferenceWidth (lag, workBuffer);

        if (w < bestWidth)
        {
            bestWidth = w;
            bestLag = lag;
        }
    }

    width = bestWidth;
    return bestLag;
}

// Compares widths over different ranges if the other channel is shorter: this channel's width
// covers all its samples, the difference only the common ones. Widths of 12 and 9 bits give a
// reduction of 3, while 12 and 13 give 0.
int Int16Channel::getBitReduction (const Int16Channel& other, bool removeDC) const
{
    const int w1 = getMinimalWidth();
    const int num = juce::jmin (size, other.getNumSamples());

    // At least one element keeps data() usable when the channels have no samples in common.
    std::vector<juce::int16> difference ((size_t) juce::jmax (1, num));

    if (num > 0)
        Int16Ops::sub (difference.data(), getReadPointer(), other.getReadPointer(), num);

    if (removeDC)
        Int16Ops::removeDCOffset (difference.data(), num);

    const int w2 = BitCompressors::getMinimalWidth (difference.data(), num);
    return w2 > w1 ? 0 : w1 - w2;
}

void Int16Channel::dump (const juce::String& path) const
{
    // The float buffer has passed through the normaliser, so the file holds the converted signal
    // and not the stored, scaled-up values.
    Diagnostics::dumpToFile (toFloatBuffer(), path, 44100.0, 16);
}

} // namespace pemra

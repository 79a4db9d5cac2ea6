/*
 * Holds audio as floats or as 16-bit integers, a choice made at construction that no method
 * changes, and keeps the 16-bit samples in step with a map of the ranges whose values are stored
 * scaled up. prepareNormalisers() sizes the tables before decoding, rebuildNormalisationMap()
 * turns them into map ranges afterwards, and copyToFloat() divides the amounts out as it converts;
 * applyNormalisation() writes the division into the integers instead. Code that moves, replaces or
 * zeroes 16-bit samples has to keep the map in line with them, as clear(), clearRange(),
 * copyFrom() and reverse() do.
 */
#include "engine/sampler/codec/PemraSampleBuffer.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/sampler/codec/CodecHelpers.h"
#include "engine/sampler/codec/Int16Ops.h"

#include <cstring>

namespace pemra
{

PemraSampleBuffer::PemraSampleBuffer (bool shouldBeFloat, int newNumChannels, int numSamples)
    : monoData (newNumChannels == 1),
      numChannels (newNumChannels),
      size (numSamples),
      isFloat (shouldBeFloat)
{
    if (isFloat)
    {
        floatBuffer.setSize (numChannels, size);
    }
    else
    {
        leftChannel = Int16Channel (size);

        if (numChannels >= 2)
            rightChannel = Int16Channel (size);
    }
}

PemraSampleBuffer::PemraSampleBuffer (const juce::AudioBuffer<float>& floatData)
    : monoData (floatData.getNumChannels() == 1),
      numChannels (floatData.getNumChannels()),
      size (floatData.getNumSamples()),
      isFloat (true),
      floatBuffer (floatData)
{
}

// Only the normalisers come along with the shared samples; the source's map and normalisedData
// don't. The samples belong to the source, which has to outlive the view.
PemraSampleBuffer::PemraSampleBuffer (PemraSampleBuffer& source, int sampleOffset, int numSamples)
    : isFloat (false)
{
    if (source.isFloat)
        return;

    // Clamping the offset first keeps the remaining length at 0 or more. A source of 1000 samples
    // viewed from 600 with a count of 500 gives min (500, 400) = 400, and an offset of 1200 gives
    // an empty view.
    const int offset = juce::jlimit (0, source.size, sampleOffset);

    monoData = source.monoData;
    numChannels = source.numChannels;
    size = numSamples < 0 ? source.size - offset : juce::jmin (numSamples, source.size - offset);

    leftChannel = Int16Channel (source.leftChannel, offset, size);
    leftChannel.getNormaliser() = source.leftChannel.getNormaliser();

    if (source.rightChannel.getNumSamples() > 0)
    {
        rightChannel = Int16Channel (source.rightChannel, offset, size);
        rightChannel.getNormaliser() = source.rightChannel.getNormaliser();
    }
}

PemraSampleBuffer::PemraSampleBuffer (juce::int16* const* externalChannels, int newNumChannels, int numSamples)
    : monoData (newNumChannels == 1),
      numChannels (newNumChannels),
      size (numSamples),
      isFloat (false)
{
    if (numChannels >= 1)
        leftChannel = Int16Channel (numSamples, externalChannels[0]);

    if (numChannels >= 2)
        rightChannel = Int16Channel (numSamples, externalChannels[1]);
}

PemraSampleBuffer::~PemraSampleBuffer() = default;

//==============================================================================
void PemraSampleBuffer::setSize (int newNumChannels, int newNumSamples)
{
    if (isFloat)
    {
        if (newNumChannels == numChannels && newNumSamples == size)
            return;

        floatBuffer.setSize (newNumChannels, newNumSamples, false, false, false);
    }
    else
    {
        // The channels are replaced even when the size is the same, so pointers taken earlier are
        // stale afterwards. With one channel the right side becomes empty, which copyFrom() and
        // addFrom() test through its sample count.
        leftChannel = Int16Channel (newNumSamples);
        rightChannel = newNumChannels >= 2 ? Int16Channel (newNumSamples) : Int16Channel();
    }

    numChannels = newNumChannels;
    size = newNumSamples;
}

void PemraSampleBuffer::ensureSize (int numSamples)
{
    const int currentSize = isFloat ? floatBuffer.getNumSamples() : leftChannel.getNumSamples();

    if (currentSize < numSamples)
    {
        // The old samples are lost here. clear() has to follow because the float branch of
        // setSize() leaves new memory unset, and because the map could still list ranges for the
        // old samples.
        setSize (numChannels, numSamples);
        clear();
    }
}

void PemraSampleBuffer::clear()
{
    if (isFloat)
    {
        floatBuffer.clear();
    }
    else
    {
        Int16Ops::clear (leftChannel.getWritePointer(), leftChannel.getNumSamples());

        if (numChannels >= 2)
            Int16Ops::clear (rightChannel.getWritePointer(), rightChannel.getNumSamples());
    }

    map.clear();
}

ORVO_AUDIO_HOT_PATH void PemraSampleBuffer::clearRange (int startSample, int numSamples)
{
    const int start = juce::jlimit (0, size, startSample);
    const int num = juce::jmin (numSamples, size - start);

    if (num <= 0)
        return;

    if (isFloat)
    {
        floatBuffer.clear (start, num);
    }
    else
    {
        Int16Ops::clear (leftChannel.getWritePointer (start), juce::jmin (num, leftChannel.getNumSamples() - start));

        if (numChannels >= 2)
            Int16Ops::clear (rightChannel.getWritePointer (start), juce::jmin (num, rightChannel.getNumSamples() - start));
    }

    // The amounts go with the samples: a range that stayed would scale down unnormalised values
    // written here later.
    map.clear ({ start, start + num });
}

void PemraSampleBuffer::reverse (int startSample, int numSamples)
{
    // Map ranges are tied to positions, and reversing moves samples but not ranges, so the amounts
    // are divided into the integers first. This covers the whole buffer, not just the reversed
    // part, and resets normalisedData, so a second reverse() skips it.
    if (normalisedData)
        applyNormalisation (false);

    if (isFloat)
    {
        const int start = juce::jlimit (0, size, startSample);
        const int num = juce::jlimit (0, size - start, numSamples);

        if (num > 0)
            floatBuffer.reverse (start, num);
    }
    else
    {
        leftChannel.reverse (startSample, numSamples);

        if (numChannels >= 2)
            rightChannel.reverse (startSample, numSamples);
    }
}

//==============================================================================
void PemraSampleBuffer::prepareNormalisers (juce::int64 startSample)
{
    auto prepare = [&] (BlockNormaliser& n)
    {
        // The offset goes in first because the table length is computed from it. The table has to
        // reach offset + size, as rebuildNormalisationMap() looks entries up by buffer position
        // plus offset.
        n.setOffset (startSample);
        n.allocateTable (n.getOffset() + size);
    };

    prepare (leftChannel.getNormaliser());

    if (hasRightData())
        prepare (rightChannel.getNormaliser());

    // A stretch that starts inside one chunk and ends inside another touches up to two chunks more
    // than numChunks, and each may need its own range. Twenty whole chunks reserve 23 ranges.
    const int numChunks = size / normalisationChunkSize;
    map.ensureCapacity (numChunks >= 14 ? numChunks + 3 : NormalisationMap::numInlineRanges);
}

// Walks the range in pieces cut at the chunk borders of the normaliser tables and adds one map
// range for each run of equal amounts. The tables must have been set up by prepareNormalisers()
// for the current offset and size.
void PemraSampleBuffer::rebuildNormalisationMap (juce::Range<int> range)
{
    normalisedData = true;

    const auto& left = leftChannel.getNormaliser();
    const auto& right = rightChannel.getNormaliser();
    const int numToWalk = juce::jmin (range.getLength(), size);
    const int end = range.getStart() + numToWalk;

    bool first = true;
    juce::uint8 lastLeft = 0, lastRight = 0;

    for (int pieceStart = range.getStart(); pieceStart < end; )
    {
        // Chunks are counted from the normaliser's offset, not from the buffer's start, so the
        // first piece may be short. If a chunk were 1000 samples and the offset 300, the piece
        // from 0 would end at 700 and use entry 0, and the next, at grid position 1000, entry 1.
        const int gridPosition = pieceStart + left.getOffset();
        const int pieceEnd = juce::jmin (end, pieceStart + normalisationChunkSize - gridPosition % normalisationChunkSize);
        const auto leftAmount = left.getTableEntry (gridPosition / normalisationChunkSize);
        const auto rightAmount = monoData ? (juce::uint8) 0
                                          : right.getTableEntry ((pieceStart + right.getOffset()) / normalisationChunkSize);

        // Zero amounts open a range too: without one, the zero pieces that follow would lengthen
        // the scaled range before them. Left amounts of 2, 2, 0, 0, 3 give three ranges here, and
        // the loop at the end removes the zero one.
        if (first || leftAmount != lastLeft || rightAmount != lastRight)
        {
            NormalisationMap::Range r;
            r.leftAmount = leftAmount;
            r.rightAmount = rightAmount;
            r.startSample = pieceStart;
            r.endSample = pieceEnd;
            map.addRange (r, true);
        }
        else if (! map.isEmpty())
        {
            auto& last = map.getRange (map.getNumRanges() - 1);
            last.endSample = juce::jmax (last.endSample, pieceEnd);
        }

        first = false;
        lastLeft = leftAmount;
        lastRight = rightAmount;
        pieceStart = pieceEnd;
    }

    for (int i = map.getNumRanges(); --i >= 0;)
    {
        const auto& r = map.getRange (i);

        if (r.leftAmount == 0 && (r.rightAmount == 0 || monoData))
            map.removeRange (i);
    }
}

ORVO_AUDIO_HOT_PATH void PemraSampleBuffer::copyToFloat (float* const* destination, int numDestinationChannels, int startSample, int numSamples) const
{
    jassert (! isFloat);

    // The range is cut to the buffer and written from the start of each destination channel.
    // Destination samples past the cut count are left untouched.
    const int start = juce::jlimit (0, size, startSample);
    const int num = juce::jlimit (0, size - start, numSamples);

    if (num <= 0 || numDestinationChannels <= 0 || isFloat)
        return;

    const juce::Range<int> covered (start, start + num);
    const bool useRight = numChannels >= 2 && ! monoData;

    Int16Ops::toFloat (destination[0], leftChannel.getReadPointer (start), num);

    if (numDestinationChannels >= 2)
    {
        if (monoData)
            juce::FloatVectorOperations::copy (destination[1], destination[0], num);
        else
            Int16Ops::toFloat (destination[1], (useRight ? rightChannel : leftChannel).getReadPointer (start), num);
    }

    // Mono data is scaled by its left amounts alone. rebuildNormalisationMap() stores 0 as the
    // right amount for it, so running channel 1 through the map would leave its values scaled up;
    // it gets a copy of the finished channel 0 instead.
    if (monoData)
    {
        map.applyToFloat (destination[0], nullptr, covered);

        if (numDestinationChannels >= 2)
            juce::FloatVectorOperations::copy (destination[1], destination[0], num);
    }
    else
    {
        map.applyToFloat (destination[0], numDestinationChannels >= 2 ? destination[1] : nullptr, covered);
    }
}

ORVO_AUDIO_HOT_PATH void PemraSampleBuffer::prefetchForReading (orvo::PrefetchQueue& queue) const noexcept
{
    // Relies on the order of the members: the sizes and both channels lie between the object's
    // start and map, and the second call adds the map's first line. Moving members changes what
    // gets fetched.
    queue.between (this, &map);
    queue.range (&map, orvo::CachePrefetch::lineSize);
}

bool PemraSampleBuffer::getInt16Source (int startSample, int numSamples, const juce::int16*& left, const juce::int16*& right,
                                        float& leftFactor, float& rightFactor) const noexcept
{
    // Comparing with size - startSample instead of adding start and count avoids integer overflow
    // for a huge count. On a false return the output arguments keep the values they had.
    if (isFloat || numChannels < 1 || startSample < 0 || numSamples <= 0 || numSamples > size - startSample)
        return false;

    const juce::Range<int> covered (startSample, startSample + numSamples);
    const NormalisationMap::Range* amounts = nullptr;

    // For samples 100 to 200, one range over 0 to 500 gives a single factor, while a range over 0
    // to 150 ends inside the request, so the answer is false.
    for (const auto& r : map)
    {
        if (! r.hasAmount() || r.getRange().getIntersectionWith (covered).isEmpty())
            continue;

        // A range that covers part of it, or a second one, changes the factor inside it.
        if (amounts != nullptr || ! r.getRange().contains (covered))
            return false;

        amounts = &r;
    }

    // The map's divisions in copyToFloat(), which a mono buffer applies to its one channel
    // before it copies that to the other.
    left = leftChannel.getReadPointer (startSample);
    right = monoData ? left : (hasRightData() ? rightChannel : leftChannel).getReadPointer (startSample);
    leftFactor = amounts != nullptr ? amounts->getFactor (false) : 1.0f;
    rightFactor = monoData ? leftFactor : (amounts != nullptr ? amounts->getFactor (true) : 1.0f);
    return true;
}

void PemraSampleBuffer::applyNormalisation (bool keepFloat)
{
    if (isFloat || size == 0)
        return;

    // The float copy has to be taken before the integers are divided and the map emptied, since
    // copyToFloat() applies the map itself. isFloat stays false, so reads go on using the 16-bit
    // data.
    if (keepFloat)
    {
        floatBuffer.setSize (numChannels, size);
        copyToFloat (floatBuffer.getArrayOfWritePointers(), floatBuffer.getNumChannels(), 0, size);
    }

    // Dividing the integers directly gives what a float round trip with truncation means
    // to give, without its rounding noise: samples without an amount keep their values,
    // so applying twice changes nothing.
    auto divide = [this] (Int16Channel& channel, const NormalisationMap::Range& r, juce::uint8 amount)
    {
        // A range is cut to the samples that exist. An amount of 3 divides by 1 << 3 = 8, turning
        // a stored 800 into 100.
        const int start = juce::jmax (0, r.startSample);
        const int end = juce::jmin (r.endSample, size, channel.getNumSamples());

        if (amount > 0 && end > start)
            Int16Ops::divide (channel.getWritePointer (start), 1 << amount, end - start);
    };

    for (const auto& r : map)
    {
        divide (leftChannel, r, r.leftAmount);

        if (hasRightData())
            divide (rightChannel, r, r.rightAmount);
    }

    map.clear();
    normalisedData = false;
}

ORVO_AUDIO_HOT_PATH void PemraSampleBuffer::clearNormalisation (juce::Range<int> range)
{
    if (range == juce::Range<int> (0, size))
        map.clear();
    else if (! range.isEmpty())
        map.clear (range);
}

void PemraSampleBuffer::addNormalisationFrom (const PemraSampleBuffer& other, int offset)
{
    // The old amounts go first, as they would otherwise mix with the ones added below.
    // normalisedData is only switched on here, never off, so reverse() still applies amounts held
    // elsewhere in this buffer.
    clearNormalisation ({ offset, offset + other.size });
    normalisedData = normalisedData || other.normalisedData;

    for (auto r : other.map)
    {
        r.startSample += offset;
        r.endSample += offset;
        map.addRange (r, true);
    }
}

int PemraSampleBuffer::mergeNormalisationRanges()
{
    // The index stays put after a join so that the grown range meets its new neighbour: 0 to 100,
    // 100 to 200 and 200 to 300 with equal amounts end as one range of 0 to 300. Ranges with a gap
    // between them stay apart, as the samples in the gap carry no amount.
    for (int i = 0; i < map.getNumRanges() - 1;)
    {
        auto& r = map.getRange (i);
        const auto& next = map.getRange (i + 1);

        if (r.leftAmount == next.leftAmount
            && (monoData || r.rightAmount == next.rightAmount)
            && next.startSample == r.endSample)
        {
            r.endSample = next.endSample;
            map.removeRange (i + 1);
        }
        else
        {
            ++i;
        }
    }

    return map.getNumRanges();
}

//==============================================================================
int PemraSampleBuffer::getNumSamplesToTransfer (const PemraSampleBuffer& source, int destinationStart, int sourceStart,
                                                 int numSamples) const noexcept
{
    // Float data takes 16-bit data converted; 16-bit data takes nothing from float data.
    if (numSamples <= 0 || (! isFloat && source.isFloat) || destinationStart < 0 || sourceStart < 0)
        return 0;

    // With 1000 samples here, 500 in the source, a destination start of 900 and a source start of
    // 450, a request for 200 gives min (200, 100, 50) = 50. The outer jmax turns a start past the
    // end into 0.
    return juce::jmax (0, juce::jmin (numSamples, size - destinationStart, source.size - sourceStart));
}

ORVO_AUDIO_HOT_PATH void PemraSampleBuffer::copyFrom (const PemraSampleBuffer& source, int destinationStart, int sourceStart, int numSamples)
{
    const int num = getNumSamplesToTransfer (source, destinationStart, sourceStart, numSamples);

    if (num == 0)
        return;

    if (isFloat && ! source.isFloat)
    {
        float* destinations[] = { floatBuffer.getWritePointer (0, destinationStart),
                                  floatBuffer.getWritePointer (numChannels >= 2 ? 1 : 0, destinationStart) };
        source.copyToFloat (destinations, juce::jmin (2, numChannels), sourceStart, num);
        return;
    }

    if (isFloat)
    {
        floatBuffer.copyFrom (0, destinationStart, source.floatBuffer, 0, sourceStart, num);

        if (numChannels == 2)
            floatBuffer.copyFrom (1, destinationStart, source.floatBuffer,
                                  source.numChannels >= 2 ? 1 : 0, sourceStart, num);
        return;
    }

    // memmove allows source and destination to overlap, as two views of one buffer can.
    std::memmove (leftChannel.getWritePointer (destinationStart), source.leftChannel.getReadPointer (sourceStart),
                  sizeof (juce::int16) * (size_t) num);

    if (numChannels == 2 && rightChannel.getNumSamples() > 0)
    {
        const auto& sourceRight = source.hasRightData() ? source.rightChannel : source.leftChannel;
        std::memmove (rightChannel.getWritePointer (destinationStart), sourceRight.getReadPointer (sourceStart),
                      sizeof (juce::int16) * (size_t) num);
    }

    // The amounts travel with the raw values; without them the copied samples would be read at the
    // wrong level.
    const juce::Range<int> destinationRange (destinationStart, destinationStart + num);
    map.copyRanges (source.map, { sourceStart, sourceStart + num }, destinationRange);

    // The left values fed the right side too, so the right side takes the left amounts.
    if (hasRightData() && ! source.hasRightData())
        for (auto& r : map)
            if (destinationRange.contains (r.getRange()))
                r.rightAmount = r.leftAmount;
}

void PemraSampleBuffer::addFrom (const PemraSampleBuffer& source, int destinationStart, int sourceStart, int numSamples, float gain)
{
    const int num = getNumSamplesToTransfer (source, destinationStart, sourceStart, numSamples);

    if (num == 0)
        return;

    if (isFloat && ! source.isFloat)
    {
        // Converted a stretch at a time on the stack: this runs on the audio thread.
        constexpr int chunkSize = 256;
        float converted[2][chunkSize];
        float* chunk[] = { converted[0], converted[1] };
        const auto numTargets = juce::jmin (2, numChannels);

        // Each stretch is converted at its own source position, so the map's amounts line up
        // across the joins; 600 samples go as 256, 256 and 88.
        for (int done = 0; done < num; done += chunkSize)
        {
            const auto n = juce::jmin (chunkSize, num - done);
            source.copyToFloat (chunk, numTargets, sourceStart + done, n);

            for (int c = 0; c < numTargets; ++c)
                juce::FloatVectorOperations::addWithMultiply (floatBuffer.getWritePointer (c, destinationStart + done), chunk[c], gain, n);
        }

        return;
    }

    if (isFloat)
    {
        floatBuffer.addFrom (0, destinationStart, source.floatBuffer, 0, sourceStart, num, gain);

        if (numChannels == 2)
            floatBuffer.addFrom (1, destinationStart, source.floatBuffer,
                                 source.numChannels >= 2 ? 1 : 0, sourceStart, num, gain);
        return;
    }

    Int16Ops::add (leftChannel.getWritePointer (destinationStart), source.leftChannel.getReadPointer (sourceStart), num);

    if (numChannels == 2 && rightChannel.getNumSamples() > 0)
    {
        // Mono data stands for both sides with its left values, as in copyFrom.
        const auto& sourceRight = source.hasRightData() && source.rightChannel.getNumSamples() > 0
                                      ? source.rightChannel : source.leftChannel;
        Int16Ops::add (rightChannel.getWritePointer (destinationStart), sourceRight.getReadPointer (sourceStart), num);
    }
}

void* PemraSampleBuffer::getWritePointer (int channel, int position)
{
    if (isFloat)
    {
        if (! juce::isPositiveAndBelow (channel, floatBuffer.getNumChannels()))
            return nullptr;

        return floatBuffer.getWritePointer (channel, position);
    }

    if (channel == 0 && position < leftChannel.getNumSamples())
        return leftChannel.getWritePointer (position);

    if (channel == 1 && numChannels == 2 && position < rightChannel.getNumSamples())
        return rightChannel.getWritePointer (position);

    return nullptr;
}

ORVO_AUDIO_HOT_PATH const void* PemraSampleBuffer::getReadPointer (int channel, int position) const
{
    if (isFloat)
    {
        // Guards the modulo below against a division by zero. With one channel, a request for
        // channel 1 wraps to 1 % 1 = 0, so mono floats serve both sides.
        if (floatBuffer.getNumChannels() == 0)
            return nullptr;

        return floatBuffer.getReadPointer (channel % floatBuffer.getNumChannels(), position);
    }

    if (channel == 0 || numChannels == 1 || monoData)
        return leftChannel.getReadPointer (position);

    if (channel == 1 && numChannels == 2)
        return rightChannel.getReadPointer (position);

    return nullptr;
}

void PemraSampleBuffer::applyGainRamp (int channel, int startSample, int numSamples, float startGain, float endGain)
{
    if (! isFloat)
    {
        if (channel == 0)
            leftChannel.applyGainRamp (startSample, numSamples, startGain, endGain);
        else if (channel == 1 && numChannels == 2)
            rightChannel.applyGainRamp (startSample, numSamples, startGain, endGain);

        return;
    }

    // A cleared buffer holds only zeros, which a gain leaves at zero, and returning early also
    // keeps its cleared flag, which getWritePointer() would reset.
    if (floatBuffer.hasBeenCleared() || ! juce::isPositiveAndBelow (channel, floatBuffer.getNumChannels()))
        return;

    const int start = juce::jlimit (0, size, startSample);
    const int num = juce::jmin (numSamples, size - start);

    if (num <= 0)
        return;

    auto* d = floatBuffer.getWritePointer (channel, start);

    if (startGain != endGain)
    {
        // The ramp stops one step short of endGain, so a following ramp can start on that value
        // without repeating it: 0 to 1 over 4 samples gives 0, 0.25, 0.5 and 0.75. num is the
        // trimmed count, so a ramp cut by the buffer's end gets steeper.
        const float step = (endGain - startGain) / (float) num;

        for (int i = 0; i < num; ++i)
            d[i] *= startGain + (float) i * step;
    }
    else if (startGain == 0.0f)
    {
        juce::FloatVectorOperations::clear (d, num);
    }
    else if (startGain != 1.0f)
    {
        juce::FloatVectorOperations::multiply (d, startGain, num);
    }
}

//==============================================================================
juce::AudioBuffer<float> PemraSampleBuffer::toFloatBuffer (int startSample, int numSamples) const
{
    const int start = juce::jlimit (0, size, startSample);
    const int num = juce::jlimit (0, size - start, numSamples);

    if (isFloat)
    {
        if (floatBuffer.getNumChannels() == 0)
            return {};

        // The result refers to this buffer's memory, so it must not outlive it, and writing to it
        // changes the samples here. juce::AudioBuffer keeps its own copy of the pointer list, so
        // pointing it at a local variable is fine.
        auto* channelData = const_cast<float*> (floatBuffer.getReadPointer (0, start));
        return juce::AudioBuffer<float> (&channelData, 1, num);
    }

    juce::AudioBuffer<float> result (numChannels, num);

    for (int c = 0; c < numChannels; ++c)
    {
        // Scaling goes through each channel's own normaliser table here instead of the map. A
        // channel too short for the range is zeroed, since a new juce::AudioBuffer starts with
        // unset samples.
        const auto& source = (c == 0 || monoData || numChannels == 1) ? leftChannel : rightChannel;

        if (num > 0 && source.getNumSamples() >= start + num)
            source.getNormaliser().convertToFloat (result.getWritePointer (c), source.getReadPointer (start), start, num);
        else
            result.clear (c, 0, num);
    }

    return result;
}

juce::AudioBuffer<float> PemraSampleBuffer::makeFloatView (juce::AudioBuffer<float>& buffer, int channel, int startSample, int numSamples)
{
    auto* channelData = buffer.getWritePointer (channel, startSample);
    return juce::AudioBuffer<float> (&channelData, 1, numSamples);
}

} // namespace pemra

/*
 * Turns the property tree of one wavetable set into float tables that voices can read, and keeps
 * the tuning, key range and level figures that go with them. The constructor runs readTree, which
 * decodes the channels through readChannelData, checks the numbers and only then fills the tables.
 * calculatePitchRatio uses the root key and table size found there, so it has to follow the
 * loading and be repeated for a new playback rate. Loading and applyPostFX both finish with
 * calculatePeaks, which keeps the level figures in step with the samples.
 */
#include "engine/modules/synths/wavetable/WavetableSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace wavetable_sound_ids
{
    const juce::Identifier data ("data");
    const juce::Identifier data1 ("data1");
    const juce::Identifier useCompression ("useCompression");
    const juce::Identifier amount ("amount");
    const juce::Identifier sampleRate ("sampleRate");
    const juce::Identifier root ("Root");
    const juce::Identifier noteNumber ("noteNumber");
    const juce::Identifier loKey ("LoKey");
    const juce::Identifier hiKey ("HiKey");
    const juce::Identifier reversed ("reversed");
    const juce::Identifier dynamicPhase ("dynamic_phase");

    // Used when the tree names no amount: 131072 samples would then be cut into 64 tables of 2048.
    constexpr int defaultAmount = 64;
    constexpr double defaultSampleRate = 48000.0;
    constexpr int numKeys = 128;
}

namespace
{
    // Counts the bytes as stored, so a compressed block counts with its compressed size. A value
    // that is not binary counts as 0.
    juce::int64 getBlockSize (const juce::var& v)
    {
        if (auto* mb = v.getBinaryData())
            return (juce::int64) mb->getSize();

        return 0;
    }
}

//==============================================================================
WavetableSound::WavetableSound (const juce::ValueTree& setTree, Processor* ownerProcessor)
    : owner (ownerProcessor)
{
    loadResult = readTree (setTree);

    if (loadResult.failed())
    {
        // Nothing of a failed set may be read: no tables, no range.
        tables.setSize (0, 0);
        amount = 0;
        tableSize = 0;
        keyRange.clear();
        lowFrequency = highFrequency = 0.0;
        tablePeaks.clear();
        maxLevel = 0.0f;
        memoryUsage = 0;
    }
}

WavetableSound::~WavetableSound() = default;

juce::Result WavetableSound::readChannelData (const juce::var& block, bool isCompressed, juce::Array<float>& samples)
{
    // Emptied first, so that a failing call can't leave the samples of an earlier one behind.
    samples.clearQuick();
    auto* mb = block.getBinaryData();

    if (mb == nullptr)
        return juce::Result::fail ("the table data is missing");

    if (! isCompressed)
    {
        // The division drops an incomplete float at the end: 10 bytes give 2 samples. The count
        // stays 64 bits wide until it has passed the limit, so the cast to int below can't wrap.
        const auto numSamples = (juce::int64) mb->getSize() / (juce::int64) sizeof (float);

        if (numSamples > maxSamplesPerChannel)
            return juce::Result::fail ("the table data is too long");

        samples.resize ((int) numSamples);

        // The stored floats are little-endian.
        const auto* bytes = static_cast<const char*> (mb->getData());

        for (int i = 0; i < (int) numSamples; ++i)
        {
            // The value is put together from its bytes, which gives the same bits on any host byte
            // order, and memcpy then reinterprets them without breaking the aliasing rules.
            const auto bits = juce::ByteOrder::littleEndianInt (bytes + (size_t) i * sizeof (float));
            float f;
            std::memcpy (&f, &bits, sizeof (float));
            samples.setUnchecked (i, f);
        }

        return juce::Result::ok();
    }

    juce::FlacAudioFormat flac;
    // The stream reads the block's memory in place (false means no copy), so the block must
    // outlive the reader. The reader takes over the stream; the final true deletes it when no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (*mb, false), true));

    if (reader == nullptr)
        return juce::Result::fail ("the compressed table data can't be decoded");

    // Has to come before the resize below, which allocates whatever length the header states.
    if (reader->lengthInSamples < 0 || reader->lengthInSamples > maxSamplesPerChannel || reader->numChannels < 1)
        return juce::Result::fail ("the compressed table data has a wrong length");

    // Only the first channel is decoded, straight into the samples: the header's channel count
    // and length are claims, and a stream of a hundred bytes may claim eight long channels.
    const auto numSamples = (int) reader->lengthInSamples;
    samples.resize (numSamples);

    if (numSamples > 0)
    {
        // The buffer only refers to the memory of samples, so the array must not be reallocated
        // while the buffer is in use.
        float* destination[] = { samples.getRawDataPointer() };
        juce::AudioBuffer<float> decoded (destination, 1, numSamples);

        if (! reader->read (&decoded, 0, numSamples, 0, true, false))
        {
            samples.clearQuick();
            return juce::Result::fail ("the compressed table data can't be decoded");
        }
    }

    return juce::Result::ok();
}

// Works in the order decode, read properties, check, copy. Members are already assigned when a
// later check fails; the constructor then resets what describes the tables.
juce::Result WavetableSound::readTree (const juce::ValueTree& v)
{
    using namespace wavetable_sound_ids;

    // The mere presence of the second block makes the set stereo. If that block can't be read, the
    // whole set fails rather than falling back to mono.
    stereo = v.hasProperty (data1);
    reversed = (float) (int) v.getProperty (wavetable_sound_ids::reversed, 0);

    const bool compressed = (bool) v.getProperty (useCompression, false);

    juce::Array<float> left, right;

    if (auto r = readChannelData (v.getProperty (data), compressed, left); r.failed())
        return r;

    if (stereo)
    {
        if (auto r = readChannelData (v.getProperty (data1), compressed, right); r.failed())
            return juce::Result::fail ("the second channel: " + r.getErrorMessage());
    }

    const auto numSamples = left.size();
    storageSize = getBlockSize (v.getProperty (data)) + (stereo ? getBlockSize (v.getProperty (data1)) : 0);

    amount = (int) v.getProperty (wavetable_sound_ids::amount, defaultAmount);
    sourceSampleRate = (double) v.getProperty (sampleRate, defaultSampleRate);
    // "Root" wins over "noteNumber"; with neither, the root is key 0.
    rootNote = (int) v.getProperty (root, v.getProperty (noteNumber, 0));
    dynamicPhase = (bool) v.getProperty (wavetable_sound_ids::dynamicPhase, false);

    keyRange.clear();

    // The root belongs to the range even when it lies outside the low and high keys read below.
    if (juce::isPositiveAndBelow (rootNote, numKeys))
        keyRange.setBit (rootNote);

    // The range is a set of MIDI keys: keys outside 0..127 are not part of it.
    if (v.hasProperty (loKey))
    {
        // LoKey 60 with HiKey 200 sets the keys 60 to 127. A low key above the high key adds
        // nothing.
        const auto lo = juce::jmax (0, (int) v.getProperty (loKey));
        const auto hi = juce::jmin (numKeys - 1, (int) v.getProperty (hiKey));

        for (int k = lo; k <= hi; ++k)
            keyRange.setBit (k);
    }

    // Must precede the division by amount.
    if (amount <= 0)
        return juce::Result::fail ("the amount of tables is " + juce::String (amount));

    // The step of a voice is computed from the root's pitch: far outside the keys that pitch
    // overflows or vanishes and the voice would play NaN.
    if (! juce::isPositiveAndBelow (rootNote, numKeys))
        return juce::Result::fail ("the root key " + juce::String (rootNote) + " is not a MIDI key");

    // 131072 samples in 64 tables give 2048, which passes; 100000 give 1562, which is rejected
    // below. Samples left over by the division stay in the buffer but belong to no table.
    tableSize = numSamples / amount;

    // The voices index tables with a mask of tableSize - 1.
    if (tableSize == 0 || ! juce::isPowerOfTwo (tableSize))
        return juce::Result::fail ("the table size " + juce::String (tableSize) + " is not a power of two");

    if (stereo && right.size() < numSamples)
        return juce::Result::fail ("the second channel holds " + juce::String (right.size())
                                   + " samples, the first " + juce::String (numSamples));

    // A NaN or an infinity in a table would reach the output of every voice that plays it.
    const auto isFinite = [] (const juce::Array<float>& a, int num)
    {
        // Reads num samples without looking at the array's size, so the length check of the second
        // channel has to stay ahead of this.
        return std::all_of (a.begin(), a.begin() + num, [] (float x) { return std::isfinite (x); });
    };

    if (! isFinite (left, numSamples) || (stereo && ! isFinite (right, numSamples)))
        return juce::Result::fail ("the table data holds a sample that is not a finite number");

    tables.setSize (stereo ? 2 : 1, numSamples);
    tables.copyFrom (0, 0, left.getRawDataPointer(), numSamples);

    if (stereo)
        tables.copyFrom (1, 0, right.getRawDataPointer(), numSamples);

    memoryUsage = (juce::int64) tables.getNumChannels() * numSamples * (juce::int64) sizeof (float);

    calculatePeaks();

    pitchRatio = 1.0;

    // The root has passed its check and is in the range by now, so both searches find a key.
    const auto lowest = keyRange.findNextSetBit (0);
    const auto highest = keyRange.getHighestBit();

    if (lowest >= 0)
    {
        // Keys 60 to 72 give about 261.6 Hz and 523.3 Hz.
        lowFrequency = juce::MidiMessage::getMidiNoteInHertz (lowest);
        highFrequency = juce::jmax (lowFrequency, juce::MidiMessage::getMidiNoteInHertz (highest));
    }

    return juce::Result::ok();
}

//==============================================================================
bool WavetableSound::appliesToNote (int midiNoteNumber)
{
    return juce::isPositiveAndBelow (midiNoteNumber, wavetable_sound_ids::numKeys) && keyRange[midiNoteNumber];
}

void WavetableSound::calculatePitchRatio (double newPlaybackSampleRate)
{
    playbackSampleRate = newPlaybackSampleRate;

    // A rate of 0 is stored, but the ratio keeps its last value, since the division would make it
    // infinite.
    if (newPlaybackSampleRate > 0.0)
    {
        const auto rootFrequency = juce::MidiMessage::getMidiNoteInHertz (rootNote);
        // The table length divided by the output samples in one cycle: at 48000 Hz and root key 69
        // (440 Hz) a cycle lasts about 109.1 samples, so a table of 2048 advances by about 18.77
        // per sample.
        pitchRatio = (double) tableSize / (newPlaybackSampleRate / rootFrequency);
    }
}

const float* WavetableSound::getTableData (int channel, int tableIndex) const noexcept
{
    // The tables of a channel lie back to back: with a size of 2048, table 3 starts at sample
    // 6144.
    return tables.getReadPointer (channel, tableIndex * tableSize);
}

void WavetableSound::applyPostFX (const std::vector<WavetablePostFXProcessor>& steps)
{
    if (! isValid() || steps.empty() || tableSize <= 0)
        return;

    for (int t = 0; t < amount; ++t)
    {
        // Runs from 0 for the first table to 1 for the last, so the third of five gets 0.5. A
        // single table gets 0, which also avoids a division by zero.
        const auto position = amount > 1 ? (float) t / (float) (amount - 1) : 0.0f;

        // Steps work in place and in list order, each on the output of the one before, so their
        // order shapes the sound.
        for (const auto& step : steps)
            for (int c = 0; c < tables.getNumChannels(); ++c)
                step.process (tables.getWritePointer (c, t * tableSize), tableSize, position);
    }

    // One peak is taken over all tables and channels, because a single gain keeps their levels
    // relative to each other.
    float peak = 0.0f;

    for (int c = 0; c < tables.getNumChannels(); ++c)
    {
        auto* d = tables.getWritePointer (c);

        for (int i = 0; i < amount * tableSize; ++i)
        {
            // Replaced before the peak is taken: an infinite peak would give a gain of 0 and
            // silence the whole set.
            if (! std::isfinite (d[i]))
                d[i] = 0.0f;

            peak = juce::jmax (peak, std::abs (d[i]));
        }
    }

    // A set the steps silenced stays silent.
    if (peak > 0.0f)
        tables.applyGain (1.0f / peak);

    calculatePeaks();
}

void WavetableSound::calculatePeaks()
{
    tablePeaks.clearQuick();
    maxLevel = 0.0f;
    normaliseGain = 1.0f;

    if (tableSize <= 0)
        return;

    // There is one peak per table, the larger of its channels, stored in table order so that
    // getTablePeak can use the table index directly.
    for (int t = 0; t < amount; ++t)
    {
        float peak = 0.0f;

        for (int c = 0; c < tables.getNumChannels(); ++c)
        {
            // The largest excursion may be on either side of zero: a range of -0.9 to 0.4 has the
            // peak 0.9.
            const auto range = juce::FloatVectorOperations::findMinAndMax (tables.getReadPointer (c, t * tableSize), tableSize);
            peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
        }

        tablePeaks.add (peak);

        if (peak != 0.0f)
            maxLevel = juce::jmax (maxLevel, peak);
    }
}

juce::String WavetableSound::getMarkdownDescription() const
{
    juce::String s;

    const auto addLine = [&s] (const juce::String& label, const juce::String& value)
    {
        // The two spaces before the newline are Markdown's hard line break; without them the
        // entries would run together in one paragraph.
        s << "**" << label << "**: `" << value << "`  \n";
    };

    s << "### Wavetable Data\n";

    // A level of 0.5 gives -6.02 dB. Silence has no logarithm, so it is shown as -100 dB, which is
    // also the floor for very low levels.
    auto db = maxLevel > 0.0f ? 20.0 * std::log10 ((double) maxLevel) : -100.0;

    if (db < -100.0)
        db = -100.0;

    addLine ("Wavetable Length", juce::String (tableSize));
    addLine ("Wavetable Amount", juce::String (amount));
    // The 3 is the octave number of middle C, so key 60 is shown as C3.
    addLine ("RootNote", juce::MidiMessage::getMidiNoteName (rootNote, true, true, 3));
    addLine ("Max Level", juce::String (db, 2) + " dB");
    addLine ("Stereo", juce::var (stereo).toString());
    addLine ("Reversed", juce::var ((int) reversed).toString());
    addLine ("Storage Size", juce::String (storageSize / 1024) + " kB");
    addLine ("Memory Usage", juce::String (memoryUsage / 1024) + " kB");
    return s;
}

} // namespace orvo

/*
 * Turns audio into sets of short periodic tables, one set per key range, and stores them. Tables
 * reach a ResynthesisResult in three ways: cut at a known cycle length, analysed window by window
 * around a root period, or read back from a cache block. buildMipMaps then resamples them for each
 * level through WavetableSetData, which appends its data to the result's tree. The order matters:
 * the sample rate has to be set and any normalising done before that build, because the sets hold
 * resampled copies of the tables. The WavetableResynthesis functions keep no state between calls.
 */
#include "engine/modules/synths/wavetable/WavetableResynthesis.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/foundation/analysis/SpectralDecomposer.h"
#include "engine/modules/synths/wavetable/PeriodicityAnalysis.h"
#include "engine/modules/synths/wavetable/ResynthInfo.h"
#include "engine/modules/synths/wavetable/WavetableSound.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>

namespace orvo
{

namespace resynthesis_helpers
{
    constexpr int cacheBitsPerSample = 24;
    constexpr int cacheFlacLevel = 8;
    constexpr int setFlacLevel = 5;
    constexpr double defaultSetSampleRate = 48000.0;
    constexpr int maxCyclesForSplitDetection = 257;
    // Has to stay above maxAcceptedScore, because that gap is how detectCycleLengthFromSplit tells
    // "no candidate fitted" from a real score. A real score is at most five times the peak sample,
    // far below both limits for ordinary audio.
    constexpr double noCandidateScore = 1000000.0;
    constexpr double maxAcceptedScore = 100000.0;

    /** More than the Lagrange interpolator reads beyond the samples it consumes. */
    constexpr int lookAheadSamples = 8;

    // Samples are stored as 24-bit integers, so they come back quantised, and values beyond full
    // scale are clipped. When no writer can be made the returned block is empty, and callers get
    // no other sign of the failure.
    juce::MemoryBlock writeFlac (const juce::AudioBuffer<float>& b, double sampleRate, int level)
    {
        juce::MemoryBlock result;
        juce::FlacAudioFormat flac;
        auto stream = std::make_unique<juce::MemoryOutputStream> (result, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), sampleRate, (unsigned int) b.getNumChannels(),
                                                                               cacheBitsPerSample, {}, level));

        // The writer owns the stream only when it was made (a rate the encoder can't take).
        if (writer != nullptr)
        {
            stream.release();
            writer->writeFromAudioSampleBuffer (b, 0, b.getNumSamples());
        }

        // Deleting the writer finishes the FLAC stream and trims the block to its final size, so
        // this has to happen before the block is returned.
        writer = nullptr;
        return result;
    }
}

//==============================================================================
juce::MemoryBlock ResynthesisResult::toMemoryBlock() const
{
    const auto channels = tables.isEmpty() ? numChannels : tables.getReference (0).getNumChannels();
    // The first table's length stands for all of them: the tables are laid end to end in one
    // buffer with this stride, so they must be equally long. Without tables the audio is empty and
    // the count is 0, which fromMemoryBlock refuses.
    const auto tableSize = tables.isEmpty() ? 0 : tables.getReference (0).getNumSamples();

    juce::AudioBuffer<float> all (juce::jmax (1, channels), tableSize * tables.size());

    for (int t = 0; t < tables.size(); ++t)
        for (int c = 0; c < all.getNumChannels(); ++c)
            all.copyFrom (c, t * tableSize, tables.getReference (t), juce::jmin (c, tables.getReference (t).getNumChannels() - 1), 0, tableSize);

    juce::MemoryOutputStream out;
    out.writeInt ((int) cacheMagic);
    out.writeInt (tables.size());
    // The stream follows the two 4-byte integers directly, with no length field, which is why the
    // reader skips exactly 8 bytes. The table size is not stored either; it is derived from the
    // total length and the count.
    out << resynthesis_helpers::writeFlac (all, sampleRate, resynthesis_helpers::cacheFlacLevel);
    return out.getMemoryBlock();
}

juce::Result ResynthesisResult::fromMemoryBlock (const juce::MemoryBlock& block)
{
    if (block.getSize() < 8)
        return juce::Result::fail ("The cache file is too short");

    juce::MemoryInputStream in (block, false);

    if ((juce::uint32) in.readInt() != cacheMagic)
        return juce::Result::fail ("The cache file has a wrong magic number");

    const auto count = in.readInt();

    juce::FlacAudioFormat flac;
    // The input stream reads the block's memory without copying it, so the block has to outlive
    // the reader. The reader takes over the stream, and the last argument deletes it if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> reader (flac.createReaderFor (new juce::MemoryInputStream (juce::addBytesToPointer (block.getData(), 8),
                                                                                                        block.getSize() - 8, false), true));
    if (reader == nullptr || reader->numChannels < 1 || reader->numChannels > 2)
        return juce::Result::fail ("The cache file's audio can't be read");

    const auto totalLength = reader->lengthInSamples;

    // Every table needs at least one sample: a count of 0 would divide by zero.
    if (count <= 0 || count > maxNumTables || totalLength < count || totalLength > WavetableSound::maxSamplesPerChannel)
        return juce::Result::fail ("The cache file's table count " + juce::String (count) + " does not fit its audio");

    if (totalLength / count > maxCachedTableSize)
        return juce::Result::fail ("The cache file's tables are longer than " + juce::String (maxCachedTableSize) + " samples");

    // Allocation waits until the count and the length have passed their limits, so a damaged
    // header can't ask for a huge buffer, and the narrowing to int keeps the value.
    juce::AudioBuffer<float> all ((int) reader->numChannels, (int) totalLength);

    if (! reader->read (&all, 0, (int) totalLength, 0, true, true))
        return juce::Result::fail ("The cache file's audio can't be read");

    // The fields change only from here on, after the last check that can fail, so a failed load
    // leaves the previous tables and rate in place.
    sampleRate = reader->sampleRate;
    numChannels = (int) reader->numChannels;
    tables.clear();

    // A remainder is dropped: 20485 samples with a count of 10 give tables of 2048 samples, and
    // the last 5 samples are ignored.
    const auto tableSize = (int) totalLength / count;

    for (int t = 0; t < count; ++t)
    {
        juce::AudioBuffer<float> table (numChannels, tableSize);

        for (int c = 0; c < numChannels; ++c)
            table.copyFrom (c, 0, all, c, t * tableSize, tableSize);

        tables.add (std::move (table));
    }

    return juce::Result::ok();
}

//==============================================================================
WavetableSetData::WavetableSetData (int rootKey, juce::Range<int> keyRange, const ResynthesisResult& result)
    : root (rootKey),
      lowKey (keyRange.getStart()),
      highKey (keyRange.getEnd()),
      numChannelsToWrite (result.numChannels == 2 ? 2 : 1),
      sampleRate (result.sampleRate),
      amount (result.tables.size())
{
    // The size follows the level's root key, not the source tables, so a level for high keys holds
    // shorter tables. At 48000 Hz, root 60 gets 256 samples and root 100 gets 128.
    const auto tableSize = WavetableResynthesis::getTableSizeForNote (root, sampleRate, true);
    buffer.setSize (numChannelsToWrite, tableSize * amount);
    buffer.clear();

    for (int t = 0; t < amount; ++t)
    {
        const auto resampled = WavetableResynthesis::resampleTable (result.tables.getReference (t), tableSize, root, sampleRate);

        // A mono table in a stereo result is written to both channels, as the channel index is
        // held at the table's last channel.
        for (int c = 0; c < numChannelsToWrite; ++c)
            buffer.copyFrom (c, t * tableSize, resampled, juce::jmin (c, resampled.getNumChannels() - 1), 0, tableSize);
    }
}

juce::ValueTree WavetableSetData::toValueTree (bool asWavetable, const ResynthesisOptions& options, juce::ValueTree parent,
                                               bool compress) const
{
    // -1 marks a field that was left at its default: the channel count then comes from the buffer
    // and the rate from defaultSetSampleRate.
    const auto channels = numChannelsToWrite == -1 ? buffer.getNumChannels() : numChannelsToWrite;
    const auto rate = sampleRate == -1.0 ? resynthesis_helpers::defaultSetSampleRate : sampleRate;

    juce::ValueTree v (asWavetable ? "wavetable" : "sample");
    v.setProperty ("LoKey", lowKey, nullptr);
    v.setProperty ("HiKey", highKey, nullptr);

    if (asWavetable)
    {
        v.setProperty ("Root", root, nullptr);
        v.setProperty ("amount", amount, nullptr);
        v.setProperty ("sampleRate", rate, nullptr);
        v.setProperty ("reversed", options.reverseOrder ? 1 : 0, nullptr);
        v.setProperty ("dynamic_phase", options.phaseMode == ResynthesisOptions::PhaseMode::DynamicPhase, nullptr);
        v.setProperty ("useCompression", compress, nullptr);

        for (int c = 0; c < channels; ++c)
        {
            const auto id = c == 0 ? juce::Identifier ("data") : juce::Identifier ("data" + juce::String (c));

            if (compress)
            {
                // A one-channel view of channel c, made by offsetting the array of channel
                // pointers; no samples are copied. The const_cast is needed for the constructor,
                // and writeFlac only reads through the view.
                const juce::AudioBuffer<float> channel (const_cast<float**> (buffer.getArrayOfReadPointers()) + c, 1, buffer.getNumSamples());
                v.setProperty (id, resynthesis_helpers::writeFlac (channel, rate, resynthesis_helpers::setFlacLevel), nullptr);
                continue;
            }

            juce::MemoryOutputStream data;

            // Raw data is 4 bytes per sample in little-endian order, with the tables back to back.
            // Readers find table t at sample t * (samples / amount).
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                data.writeFloat (buffer.getSample (c, i));

            v.setProperty (id, data.getMemoryBlock(), nullptr);
        }
    }

    if (parent.isValid())
        parent.appendChild (v, nullptr);

    return v;
}

//==============================================================================
juce::Result WavetableResynthesis::splitIntoCycles (const juce::AudioBuffer<float>& buffer, int cycleLength, ResynthesisResult& result)
{
    // The test for 0 or less has to come first, as the modulo would divide by zero. An empty
    // buffer passes and adds no tables, which buildMipMaps later reports as a failure.
    if (cycleLength <= 0 || buffer.getNumSamples() % cycleLength != 0)
        return juce::Result::fail ("ERROR: Sample length is not multiple of cycle size. You probably need to use a resynthesis mode instead.");

    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    for (int t = 0; t < buffer.getNumSamples() / cycleLength; ++t)
    {
        juce::AudioBuffer<float> table (numChannels, cycleLength);

        for (int c = 0; c < numChannels; ++c)
            table.copyFrom (c, 0, buffer, c, t * cycleLength, cycleLength);

        result.tables.add (std::move (table));
    }

    // The sample rate is not set here, since the buffer doesn't carry one. The caller has to fill
    // it in before buildMipMaps, which derives the table sizes from it.
    result.numChannels = numChannels;
    return juce::Result::ok();
}

int WavetableResynthesis::detectCycleLengthFromSplit (const juce::AudioBuffer<float>& buffer)
{
    using namespace resynthesis_helpers;

    const auto length = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0 || length == 0)
        return 0;

    const auto* data = buffer.getReadPointer (0);
    int best = 0;
    auto bestScore = noCandidateScore;

    // The weight rises from 1 for 128 samples to 5 for 2048, so a longer cycle has to score
    // clearly better than a shorter one to win.
    for (int weight = 1, candidate = 1 << minTableSizeLog2; candidate <= (1 << maxTableSizeLog2); ++weight, candidate *= 2)
    {
        auto score = noCandidateScore;
        const auto numCycles = length / candidate;

        // A candidate has to divide the length exactly and give at most 257 cycles. With 65536
        // samples, 128 would give 512 cycles and is passed over, while 256 gives 256 and is
        // scored. With 3000 samples no candidate divides the length, and the result is 0.
        if (length % candidate == 0 && numCycles <= maxCyclesForSplitDetection)
        {
            double s = 0.0;

            for (int j = 0; j < candidate; ++j)
            {
                double alternating = 0.0;

                for (int k = 0; k < numCycles; ++k)
                    alternating += (k % 2 == 0 ? 1.0 : -1.0) * data[k * candidate + j];

                s += alternating / numCycles;
            }

            score = weight * std::abs (s) / candidate;
        }

        // The strict comparison keeps the shorter cycle on a tie. A silent buffer scores 0
        // throughout, so it yields the shortest candidate that fits rather than 0.
        if (score < bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }

    return bestScore < maxAcceptedScore ? best : 0;
}

int WavetableResynthesis::detectCycleLength (const juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() == 0 || buffer.getNumSamples() == 0)
        return 0;

    const auto periods = PeriodicityAnalysis::findPeriods (buffer.getReadPointer (0), juce::jmin (maxCycleDetectionSamples, buffer.getNumSamples()),
                                                           1 << minTableSizeLog2, 1 << maxTableSizeLog2,
                                                           cycleDetectionAnalysisSize, periodGroupTolerance);
    if (periods.empty())
        return 0;

    // The distance is measured in octaves, so the tolerance is the same proportion, about 0.2
    // percent, at each size. A period of 513 is 0.0028 away from 512 and is accepted as 512; 514
    // is 0.0056 away and gives 0.
    const auto exact = std::log2 (periods.front());
    const auto r = std::round (exact);

    return std::abs (r - exact) < powerOfTwoTolerance ? (1 << (int) r) : 0;
}

double WavetableResynthesis::detectRootPeriod (juce::AudioBuffer<float>& buffer, double sampleRate,
                                               juce::VariantBuffer::PitchDetector detector)
{
    const auto length = buffer.getNumSamples();

    if (buffer.getNumChannels() == 0 || length == 0 || sampleRate <= 0.0)
        return 0.0;

    const auto* data = buffer.getReadPointer (0);
    const auto loudest = (int) (std::max_element (data, data + length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - data);
    const auto windowLength = length / 4;
    // Centres the quarter-length window on the loudest sample and keeps it inside the buffer. With
    // 48000 samples and the peak at 47000, the start of 41000 is pulled back to 36000, so that the
    // window of 12000 still fits.
    const auto windowStart = juce::jlimit (0, length - windowLength, loudest - length / 8);

    // A detector result that is 0, negative or NaN fails the comparison and falls through to the
    // periodicity search. Buffers of fewer than 4 samples have no window and skip the detector
    // too.
    if (detector != nullptr && windowLength > 0)
        if (const auto h = detector (buffer, windowStart, windowLength, sampleRate); h > 0.0)
            return sampleRate / h;

    // The frequency limits become lags in samples, so the highest frequency gives the shortest
    // lag: 32 to 1200 samples at 48000 Hz.
    const auto periods = PeriodicityAnalysis::findPeriods (data, length, (int) (sampleRate / highestRootFrequency),
                                                           (int) (sampleRate / lowestRootFrequency),
                                                           rootAnalysisSize, periodGroupTolerance);
    return periods.empty() ? 0.0 : periods.front();
}

int WavetableResynthesis::getNumTablesForPeriod (int sourceLength, double period)
{
    if (period <= 0.0 || sourceLength <= 0)
        return 1;

    // Rounding is done on the exponent, so the switch between two counts lies at their geometric
    // middle: 300 cycles give 256 tables, 400 give 512. A source shorter than one period has a
    // negative exponent and gets one table. The limit of 9 matches maxNumTables and has to change
    // with it.
    const auto exponent = juce::jlimit (0, 9, (int) std::round (std::log2 ((double) sourceLength / period)));
    return 1 << exponent;
}

int WavetableResynthesis::getWindowSizeForPeriod (double period, int multiplier)
{
    // A script's multiplier is not limited: the window is, so that its tables can be cached.
    const auto span = juce::jlimit (1.0, (double) ResynthesisResult::maxCachedTableSize, juce::jmax (1, multiplier) * period);
    // Four periods of 183.5 samples span 734, which gives a window of 1024.
    return juce::nextPowerOfTwo ((int) span);
}

juce::AudioBuffer<float> WavetableResynthesis::removeNoise (const juce::AudioBuffer<float>& source, double sampleRate,
                                                       const juce::var& denoiseSettings)
{
    // The tables are cut from the stable partials: the decomposer's tonal part. Its first
    // frame starts only one hop before its input, so the tonal part fades in over the first
    // window and out over the last, and the first and last tables would be nearly silent: it
    // is given a window of silence on either side, and the tonal part is read where the
    // source lies.
    auto settings = SpectralDecomposer::Settings::fromVar (denoiseSettings);

    // A threshold given as one number is the upper one of the pair.
    const auto readUpper = [&denoiseSettings] (const char* key, SpectralDecomposer::Thresholds& t)
    {
        const auto v = denoiseSettings.getProperty (key, {});

        if (v.isInt() || v.isInt64() || v.isDouble())
            t.upper = (double) v;
    };

    readUpper ("SlowTransientTreshold", settings.slowThresholds);
    readUpper ("FastTransientTreshold", settings.fastThresholds);

    // The tonal part comes from the slow stage alone: the fast one would double the time and
    // the memory for nothing.
    settings.calculateTransients = false;
    // Clamping comes after the script's values and the overrides are in place, so that it covers
    // them too, and before the FFT order is used as a shift count below.
    settings = settings.withClampedRanges();

    const auto lead = 1 << settings.slowFFTOrder;
    const auto numSamples = source.getNumSamples();
    juce::AudioBuffer<float> result (source.getNumChannels(), numSamples);
    result.clear();

    // The channels are decomposed apart (as the decomposer does anyway), so that a thread
    // asked to exit stops between them and only one channel's spectra are held at a time.
    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        // Channels that were not reached stay silent in the result. The caller therefore has to
        // check the exit flag again before using it, as resynthesise does.
        if (juce::Thread::currentThreadShouldExit())
            break;

        juce::AudioBuffer<float> padded (1, lead + numSamples + lead);
        padded.clear();
        padded.copyFrom (0, lead, source, c, 0, numSamples);

        SpectralDecomposer decomposer (sampleRate, settings);
        decomposer.process (padded);
        result.copyFrom (c, 0, decomposer.getComponent (SpectralDecomposer::Tonal), 0, lead, numSamples);
    }

    return result;
}

juce::Result WavetableResynthesis::resynthesise (MainController* mc, const juce::AudioBuffer<float>& source, double sampleRate,
                                                 const juce::String& reference, const ResynthesisOptions& options,
                                                 ResynthesisResult& result)
{
    auto& sampleManager = mc->getSampleManager();
    const juce::Result noPitch = juce::Result::fail ("Cannot detect root pitch of this sample");

    // The loading thread is asked to exit when the instrument goes: its owner waits for it.
    const juce::Result cancelled = juce::Result::fail ("The resynthesis was cancelled");

    if (sampleRate <= 0.0 || source.getNumChannels() == 0 || source.getNumSamples() == 0)
        return noPitch;

    // detectRootPeriod takes a non-const buffer, so the work is done on a copy of the const
    // source.
    auto s = source;
    double o = 0.0;

    // A root note that is no key (a script's typo) would give periods of less than a sample
    // or longer than the file: the pitch is detected as without one.
    if (juce::isPositiveAndBelow (options.rootNote, numKeys))
        o = sampleRate / juce::MidiMessage::getMidiNoteInHertz (options.rootNote);

    // Written as a negation so that NaN counts as "no period" as well; a plain test for o <= 0.0
    // would let it through.
    if (! (o > 0.0) || ! std::isfinite (o))
        o = detectRootPeriod (s, sampleRate, juce::VariantBuffer::getPitchDetector());

    if (! (o > 0.0) || ! std::isfinite (o))
        return noPitch;

    juce::AudioBuffer<float> u;

    if (options.removeNoise && ! options.useLoris)
    {
        sampleManager.setCurrentPreloadMessage ("Remove Noise for " + reference);
        u = removeNoise (s, sampleRate, options.denoiseSettings);
    }
    else
    {
        u = s;
    }

    if (juce::Thread::currentThreadShouldExit())
        return cancelled;

    const auto length = u.getNumSamples();
    const auto numChannels = juce::jmin (2, u.getNumChannels());
    // -1 asks for a count that follows the period. Other values are limited to 1 to 512 and then
    // rounded up to a power of two, so 100 becomes 128 and 300 becomes 512. Limiting first keeps
    // the rounded value within maxNumTables.
    const auto numTables = options.numCycles != -1 ? juce::nextPowerOfTwo (juce::jlimit (1, ResynthesisResult::maxNumTables, options.numCycles))
                                                   : getNumTablesForPeriod (length, o);
    const auto multiplier = juce::jmax (1, options.cycleMultiplier);
    const auto window = getWindowSizeForPeriod (o, multiplier);

    ResynthInfo main (mc, u, ResynthInfo::packSizes (numTables, window), multiplier);
    std::unique_ptr<ResynthInfo> transient;

    if (options.useTransientMode)
        transient = std::make_unique<ResynthInfo> (mc, u, ResynthInfo::packSizes (numTables, getWindowSizeForPeriod (o, 1)), 1);

    sampleManager.setCurrentPreloadMessage ("Resynthesising " + reference);
    main.setProgress (0.0);

    const auto searchLength = juce::roundToInt (o);
    result.numChannels = numChannels;
    result.sampleRate = sampleRate;

    for (int i = 0; i < numTables; ++i)
    {
        if (juce::Thread::currentThreadShouldExit())
        {
            result.tables.clear();
            return cancelled;
        }

        // The starts are spread evenly over the source. The product needs 64 bits: table 511 of a
        // source of 10 million samples already exceeds the int range.
        auto k = (int) ((juce::int64) i * length / numTables);

        // Starts near the end move back so that a full window fits. With 48000 samples, 256 tables
        // and a window of 1024, tables 251 to 255 all begin their search at 46976.
        if (k + window > length)
            k = length - window;

        // Negative only when the window is longer than the whole source. No position can work
        // then, so the loop ends and the empty result is reported after it.
        if (k < 0)
            break;

        // A channel without a rising crossing within one period keeps the plain start. Two entries
        // are enough because numChannels is limited to 2.
        int starts[2] = { k, k };
        auto fits = true;

        for (int c = 0; c < numChannels; ++c)
        {
            // The rising zero crossing nearest after the start, searched around the end.
            const auto* data = u.getReadPointer (c);

            for (int j = 0; j < searchLength; ++j)
            {
                const auto pos = (k + j) % length;

                if (data[pos] <= 0.0f && data[(pos + 1) % length] > 0.0f)
                {
                    starts[c] = pos;
                    break;
                }
            }

            // A crossing found past length - window leaves no room for a full window. The position
            // is then skipped for both channels, so that they stay paired, and the result can hold
            // fewer than numTables tables.
            fits = fits && starts[c] + window <= length;
        }

        if (fits)
        {
            // Taken from the result rather than from i, because the first positions may have been
            // skipped. This relies on the caller passing a result without tables, as does the
            // failure check at the end.
            const auto isFirst = result.tables.isEmpty();
            const auto useTransient = transient != nullptr && i < numTransientTables;

            for (int c = 0; c < numChannels; ++c)
            {
                const auto span = main.processChannel (c, starts[c], o, options.phaseMode);

                // One period is too short to refine: the transient analysis takes the main one's.
                if (useTransient)
                    transient->processChannel (c, starts[c], span / main.getAnalysisFactor(), options.phaseMode, false);
            }

            auto table = main.finishTable (isFirst, options.phaseMode, window);

            // The attack is clearer in one period than in the multiplier's periods.
            if (useTransient)
                table = transient->finishTable (isFirst, options.phaseMode, window);

            if (table.getNumChannels() > numChannels)
                table.setSize (numChannels, window, true);

            result.tables.add (std::move (table));
        }

        main.setProgress ((double) (i + 1) / numTables);
    }

    if (result.tables.isEmpty())
        return juce::Result::fail ("The sample is too short for a window of " + juce::String (window) + " samples");

    return juce::Result::ok();
}

int WavetableResynthesis::getTableSizeForNote (int key, double sampleRate, bool powerOfTwo)
{
    // Truncated to whole samples: key 60 at 48000 Hz has a cycle of 183.47 samples, which counts
    // as 183.
    const auto c = sampleRate / juce::MidiMessage::getMidiNoteInHertz (key);

    if (! powerOfTwo)
        return (int) c;

    // The inner limit of 1 keeps the logarithm defined when the cycle is shorter than a sample.
    // For 183 samples the exponent 7.5 rounds up to 8, giving 256; a cycle of 2330 samples would
    // need 4096 and is held at 2048.
    const auto exponent = juce::jlimit (minTableSizeLog2, maxTableSizeLog2, (int) std::ceil (std::log2 ((double) juce::jmax (1, (int) c))));
    return 1 << exponent;
}

void WavetableResynthesis::setRootFromFrequency (juce::ValueTree& tree, double sampleRate, double cycleLength)
{
    if (cycleLength <= 0.0 || sampleRate <= 0.0)
        return;

    const auto f = sampleRate / cycleLength;

    for (int key = 0; key < numKeys; ++key)
    {
        // Truncation towards zero widens the match slightly: 50.5 cents above a key counts as 50,
        // and the lower key wins because keys are tried in ascending order. For 450 Hz, key 69 is
        // 38.9 cents away, so "Root" is 69 and "Pitch" is -38.
        const auto cents = (int) (1200.0 * std::log2 (f / juce::MidiMessage::getMidiNoteInHertz (key)));

        if (std::abs (cents) <= 50)
        {
            tree.setProperty ("Root", key, nullptr);
            tree.setProperty ("Pitch", -cents, nullptr);
            return;
        }
    }
}

void WavetableResynthesis::applyAntiAliasFilter (float* data, int n, int key, double sampleRate)
{
    // The FFT needs a power-of-two length, so a table of any other length, which splitIntoCycles
    // can produce, is left unfiltered.
    if (n < 2 || ! juce::isPowerOfTwo (n))
        return;

    const auto cycle = (int) (sampleRate / juce::MidiMessage::getMidiNoteInHertz (key));
    const auto h = (double) n / (double) juce::jmax (1, cycle);

    // Harmonics below half the cycle length stay. Each harmonic is cut with its mirror bin,
    // so that the table stays real and a kept harmonic keeps its full level.
    const auto k = (double) juce::roundToInt ((double) n / h) / 2.0;

    // The table has no harmonics at or above the limit, so both transforms can be saved.
    if (k >= (double) (n / 2))
        return;

    juce::dsp::FFT fft (juce::roundToInt (std::log2 ((double) n)));
    std::vector<juce::dsp::Complex<float>> time ((size_t) n), spectrum ((size_t) n);

    for (int i = 0; i < n; ++i)
        time[(size_t) i] = { data[i], 0.0f };

    fft.perform (time.data(), spectrum.data(), false);

    // Starts at 1 so that the constant offset survives. For key 60 at 48000 Hz and n = 2048 the
    // cycle is 183 and k is 91.5: bins 92 to 1956 are cleared, while bin 91 and its mirror 1957
    // stay.
    for (int i = 1; i < n; ++i)
        if ((double) juce::jmin (i, n - i) >= k)
            spectrum[(size_t) i] = {};

    // JUCE scales the inverse transform by 1 / n, so the result needs no further gain.
    fft.perform (spectrum.data(), time.data(), true);

    for (int i = 0; i < n; ++i)
        data[i] = time[(size_t) i].real();
}

juce::AudioBuffer<float> WavetableResynthesis::resampleTable (const juce::AudioBuffer<float>& source, int targetLength,
                                                             int key, double sampleRate)
{
    const auto s = source.getNumSamples();
    const auto l = (double) s / (double) targetLength;
    juce::AudioBuffer<float> result (source.getNumChannels(), targetLength);

    if (s == targetLength)
    {
        result.makeCopyOf (source);
        return result;
    }

    if (s == 0 || targetLength <= 0)
    {
        result.clear();
        return result;
    }

    // The Lagrange interpolator delays its output by two input samples, which is 2 / l output
    // samples. Skipping that many keeps the table's phase; halving a table (l = 2) skips 1.
    const auto offset = juce::roundToInt (2.0 / l);
    const auto numOutput = offset + 2 * targetLength;

    // At least three copies in a row, so that the interpolator sees a periodic signal; a
    // short table stretched far needs more, as the interpolator reads a few samples ahead.
    const auto numInputNeeded = (int) std::ceil ((double) numOutput * l) + resynthesis_helpers::lookAheadSamples;
    // Stretching 8 samples to 2048 needs 18 input samples for 4608 outputs, plus 8 of look-ahead:
    // 26 in all, so 4 copies. Three copies would let the interpolator read past the end of the
    // work buffer.
    const auto numCopies = juce::jmax (3, (numInputNeeded + s - 1) / s);

    for (int c = 0; c < source.getNumChannels(); ++c)
    {
        std::vector<float> table (source.getReadPointer (c), source.getReadPointer (c) + s);

        // The filter works on the single cycle before it is repeated, as its FFT treats the table
        // as exactly one period.
        if (l > 1.5)
            applyAntiAliasFilter (table.data(), s, key, sampleRate);

        std::vector<float> work ((size_t) numCopies * (size_t) s);

        for (int copy = 0; copy < numCopies; ++copy)
            std::copy (table.begin(), table.end(), work.begin() + copy * s);

        std::vector<float> output ((size_t) numOutput);
        juce::LagrangeInterpolator interpolator;
        interpolator.reset();
        interpolator.process (l, work.data(), output.data(), (int) output.size());

        // Takes the second cycle of the output. The first one starts from the interpolator's empty
        // history and would not join up with its own end.
        result.copyFrom (c, 0, output.data() + targetLength + offset, targetLength);
    }

    return result;
}

void WavetableResynthesis::replaceNonFiniteSamples (juce::AudioBuffer<float>& buffer) noexcept
{
    // Has to run before detectRootPeriod: comparisons with NaN are false, so a NaN in the first
    // sample would end up as the "loudest" one, and an infinite sample would win over the real
    // peak.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* data = buffer.getWritePointer (c);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (data[i]))
                data[i] = 0.0f;
    }
}

void WavetableResynthesis::normalise (ResynthesisResult& result)
{
    // One peak is taken over all tables, so their relative levels survive: peaks of 0.5 and 0.25
    // become 1.0 and 0.5. The samples have to be finite, since an infinite peak gives a gain of 0
    // and turns that sample into NaN.
    float peak = 0.0f;

    for (const auto& t : result.tables)
        peak = juce::jmax (peak, t.getMagnitude (0, t.getNumSamples()));

    // An all-silent result has no scale: it stays as it is.
    if (peak <= 0.0f)
        return;

    for (auto& t : result.tables)
        t.applyGain (1.0f / peak);
}

juce::Result WavetableResynthesis::buildMipMaps (ResynthesisResult& result, const ResynthesisOptions& options)
{
    const auto spacing = options.mipMapSize;

    if (spacing < 1)
        return juce::Result::fail ("The mip-map size must be at least 1");

    if (result.tables.isEmpty())
        return juce::Result::fail ("There are no tables to build the wavetable from");

    const auto half = spacing / 2;
    int lowKey = 0;

    // The root sits in the middle of its key range. A spacing of 12 gives roots 6, 18 and so on up
    // to 126, with keys 0 to 11 for the first level and 120 to 127 for the last. With a spacing of
    // 1, half is 0 and each level covers just its root.
    for (int root = half; root < numKeys; root += spacing, lowKey += spacing)
    {
        // The last level would reach past the highest MIDI key.
        const auto highKey = juce::jmin (numKeys - 1, juce::jmax (lowKey, lowKey + 2 * half - 1));
        WavetableSetData level (root, { lowKey, highKey }, result);
        // Sets are appended after whatever the tree already holds, so a second build on the same
        // result adds to the first instead of replacing it.
        level.toValueTree (true, options, result.wavetableData);
    }

    return juce::Result::ok();
}

juce::String WavetableResynthesis::getCacheFileName (const juce::String& reference, const ResynthesisOptions& options)
{
    // The cache block itself records no options, so the name is what ties a file to its settings:
    // a changed options hash leads to a different file.
    return juce::String (reference.hashCode64()) + "_" + juce::String (options.getHash()) + ".tmp";
}

} // namespace orvo

/*
 * Renders an AudioLooper inside a small instrument and checks the output sample by sample, or by
 * its loudness and pitch. LoopInstrument builds the looper; load() writes generated audio to a
 * temporary WAV and hands over its path, set() changes attributes, and play() prepares the
 * instrument and renders one held note. Many of the generated signals let a sample's value or
 * level tell its place in the file, which the find and expect helpers read back. The concurrency
 * tests use AudioThreadPlayer in place of play(): it renders on its own thread while the test
 * thread swaps files, ranges or attributes.
 */
#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/modules/synths/AudioLooper.h"
#include "engine/modules/ModuleTypes.h"
#include "engine/project/pools/PoolBase.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

// The rate play() prepares the instrument with. findLoudStarts() converts samples to seconds with
// it, so its input has to be rendered at this rate.
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;

/** A host that plays at a fixed tempo. */
struct PlayingHost  : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo p;
        p.setBpm (bpm);
        p.setIsPlaying (true);
        // The position stays at quarter 0 on every call although the host reports that it plays,
        // so only the tempo has an effect on the tests' timing.
        p.setPpqPosition (0.0);
        return p;
    }

    double bpm = 150.0;
};

/** Writes the audio as a 32-bit float WAV file (exact values), deleted with the object. */
struct WrittenAudioFile
{
    WrittenAudioFile (const juce::AudioSampleBuffer& audio, double rate)
    {
        juce::WavAudioFormat wav;
        auto stream = file.getFile().createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) audio.getNumChannels(),
                                                                              32, {}, 0));
        // The writer owns the stream once it is created; without the release both would delete it.
        // The writer itself goes at the end of this constructor, which completes the WAV header
        // and closes the file before anyone loads it.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The path names a file that exists only as long as this object, so the object has to outlive
    // each load from it.
    juce::String getReference() const   { return file.getFile().getFullPathName(); }

    juce::TemporaryFile file { ".wav" };
};

/** An instrument with one loop player, created by its type id as a saved tree would, that
    plays one note from the first sample on.
*/
struct LoopInstrument
{
    LoopInstrument()
    {
        // Has to come before the factory is asked for its types, or the looper's type might not be
        // in the list.
        registerModuleTypes();

        auto* chain = instrument.getMainSynthChain();
        auto* factory = chain->getFactoryType();
        const auto& types = factory->listTypes();
        int index = -1;

        for (int i = 0; i < types.size(); ++i)
            if (types[i].type == juce::Identifier ("AudioLooper"))
                index = i;

        auto created = factory->createProcessor (index, "Looper");
        // Stays null if the factory gave nothing or another type. load(), set() and play() need a
        // looper, so a test that doubts the creation asserts on it first.
        looper = dynamic_cast<AudioLooper*> (created.get());

        if (looper != nullptr)
        {
            // The unique_ptr lets go before the chain gets the raw pointer; otherwise it would
            // delete the looper at the end of the constructor while the chain still holds it.
            created.release();
            looper->ensureDefaultEnvelope();
            // Unity gain keeps the output on the file's own scale, which the tests with absolute
            // limits such as 0.9 rely on.
            looper->setAttribute (ModulatorSynth::Gain, 1.0f, dispatch::DispatchType::ignore);
            chain->getHandler()->add (looper, nullptr);
        }
    }

    void load (const juce::AudioSampleBuffer& audio, double rate = sampleRate)
    {
        // The new file is written before the assignment deletes the previous one, and it stays on
        // disk until the next load() or the end of the instrument, so a reload can still find it.
        file = std::make_unique<WrittenAudioFile> (audio, rate);
        looper->setLoadedFile (file->getReference());
    }

    void set (int index, float value)
    {
        looper->setAttribute (index, value, dispatch::DispatchType::ignore);
    }

    /** Plays from now on under a host that plays at the tempo. */
    void followHost (double bpm = 150.0)
    {
        host.bpm = bpm;
        instrument.setPlayHead (&host);
    }

    juce::AudioSampleBuffer play (int numSamples, int note = 64, int hostBlockSize = blockSize)
    {
        instrument.prepareToPlay (sampleRate, hostBlockSize);

        juce::MidiBuffer midi;
        // No note-off follows, so the key is held for the whole render and a voice that falls
        // silent was ended by the looper. The default key 64 is also the default root note, so
        // pitch tracking leaves the speed unchanged unless a test picks another key or root.
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        return instrument.renderInBlocks (midi, numSamples, hostBlockSize);
    }

    // The host outlives the instrument that may ask it.
    PlayingHost host;
    testing::TestInstrumentProcessor instrument;
    AudioLooper* looper = nullptr;
    std::unique_ptr<WrittenAudioFile> file;
};

/** A stereo ramp from 0.1 up to 0.9, the right channel negated: every index has its value. */
juce::AudioSampleBuffer makeRamp (int length)
{
    juce::AudioSampleBuffer b (2, length);

    for (int i = 0; i < length; ++i)
    {
        // For 1000 samples, index 0 gives 0.1, index 500 gives 0.5 and the last 0.8992; neighbours
        // differ by 0.0008, far more than the 1.0e-5 tolerance of expectPlaysIndexes(). No sample
        // is 0, so silence can't pass for a played sample, and the negated right channel shows
        // swapped or merged channels.
        b.setSample (0, i, 0.1f + 0.8f * (float) i / (float) length);
        b.setSample (1, i, -b.getSample (0, i));
    }

    return b;
}

/** A stereo tone of the length, loud in its first eighth: the loud part marks each round of
    a loop.
*/
juce::AudioSampleBuffer makeMarkedTone (double seconds, double hz, double rate)
{
    // Two seconds at 44100 Hz give 88200 samples, of which the first 11025, a quarter of a second,
    // are loud.
    const auto length = (int) (seconds * rate);
    juce::AudioSampleBuffer audio (2, length);

    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, (i < length / 8 ? 0.8f : 0.1f) * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));

    return audio;
}

/** The first sample at which the two stereo outputs differ, or -1 where they are the same. */
int findFirstDifference (const juce::AudioSampleBuffer& output, const juce::AudioSampleBuffer& expected)
{
    // Compares exactly, with no tolerance. The left channel is searched to its end before the
    // right one, so the index is the earliest within its channel, not necessarily the earliest of
    // both. The expected buffer must be at least as long as the output.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < output.getNumSamples(); ++s)
            if (output.getSample (c, s) != expected.getSample (c, s))
                return s;

    return -1;
}

/** The first sample of the stereo output that is not finite or lies beyond the limit, or -1. */
int findFirstSampleOutside (const juce::AudioSampleBuffer& output, float limit)
{
    // The test is written as a negated "finite and within the limit", so NaN and infinity are
    // reported as well as values that are too large.
    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < output.getNumSamples(); ++s)
            if (! (std::isfinite (output.getSample (c, s)) && std::abs (output.getSample (c, s)) <= limit))
                return s;

    return -1;
}

/** Expects the output to be the file's samples at the indexes, with one gain for all. */
void expectPlaysIndexes (const juce::AudioSampleBuffer& output, const juce::AudioSampleBuffer& audio,
                         const std::vector<int>& indexes, const char* name)
{
    // The gain is taken from the first sample, so the envelope's and mixer's constant factor needs
    // no number here. A wrong start index still shows: the ramp begins at 0.1 rather than 0, so
    // two stretches of it are not multiples of each other. The lower bound rejects silence, which
    // with a gain of 0 would match any list. The list must not be empty.
    const auto gain = output.getSample (0, 0) / audio.getSample (0, indexes[0]);
    ASSERT_GT (gain, 0.1f) << name;

    for (size_t s = 0; s < indexes.size(); ++s)
    {
        // ASSERT stops at the first wrong sample instead of reporting thousands, but it leaves
        // only this helper; the calling test goes on.
        ASSERT_NEAR (output.getSample (0, (int) s), gain * audio.getSample (0, indexes[s]), 1.0e-5f) << name << " sample " << s;
        ASSERT_NEAR (output.getSample (1, (int) s), gain * audio.getSample (1, indexes[s]), 1.0e-5f) << name << " sample " << s;
    }
}

/** The starts of the loud parts: where the level, in windows of 256 samples, rises above
    half its largest value.
*/
std::vector<double> findLoudStarts (const juce::AudioSampleBuffer& output)
{
    constexpr int window = 256;
    std::vector<float> levels;

    // A tail shorter than a window is ignored. The output needs at least one full window, since
    // the maximum below is dereferenced.
    for (int start = 0; start + window <= output.getNumSamples(); start += window)
        levels.push_back (output.getRMSLevel (0, start, window));

    // The quiet part of the marked tone has an eighth of the loud part's level, so half the
    // maximum separates the two with room for small dips.
    const auto threshold = 0.5f * *std::max_element (levels.begin(), levels.end());
    std::vector<double> starts;

    // A start is a window above the threshold whose predecessor is not; an output that begins loud
    // counts as a start at 0. Times are those of window starts, so they are exact to about 256 /
    // 44100 = 5.8 ms, well within the tests' 0.02 s.
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] > threshold && (i == 0 || levels[i - 1] <= threshold))
            starts.push_back ((double) (i * window) / sampleRate);

    return starts;
}

//==============================================================================
TEST (AudioLooper, EachSyncModeRepeatsTheTwoSecondLoopAfterItsQuartersAtTheHostTempo)
{
    const auto audio = makeMarkedTone (2.0, 440.0, sampleRate);

    // A quarter lasts 60 / bpm seconds and the loop plays at most twice as fast as its own
    // tempo, so that it never repeats faster than every second. Unsynced it lasts its 2 s.
    const struct { int mode; double bpm, period; } cases[] =
    {
        { 1, 150.0, 2.0 },  { 4, 150.0, 1.6 },  { 3, 150.0, 1.0 },  { 0, 60.0, 1.0 },   { 2, 60.0, 1.0 },
        { 5, 480.0, 1.0 },  { 6, 960.0, 1.0 },  { 7, 1920.0, 1.0 }, { 8, 2880.0, 1.0 }, { 9, 3840.0, 1.0 }
    };

    for (const auto& c : cases)
    {
        // A new instrument for each case, so no voice or tempo carries over from the one before.
        LoopInstrument i;
        ASSERT_NE (i.looper, nullptr);
        i.followHost (c.bpm);
        i.load (audio);
        i.set (AudioLooper::LoopEnabled, 1.0f);
        i.set (AudioLooper::SyncMode, (float) c.mode);

        // Long enough for the second round to begin and too short for the third. With mode 4 at
        // 150 bpm a quarter lasts 0.4 s and the loop 1.6 s; the render is 2.04 s, so loud parts
        // start at 0 and 1.6 s, while the next would come at 3.2 s.
        const auto output = i.play ((int) ((1.15 * c.period + 0.2) * sampleRate));
        const auto starts = findLoudStarts (output);

        ASSERT_EQ (starts.size(), 2u) << "mode " << c.mode;
        EXPECT_NEAR (starts[0], 0.0, 0.01) << "mode " << c.mode;
        EXPECT_NEAR (starts[1], c.period, 0.02) << "mode " << c.mode;
    }
}

TEST (AudioLooper, SyncedFileAtAnotherRateKeepsItsPitchAndLastsItsQuarters)
{
    // A 2 s loop at the file's rate, 4 quarters: at 120 bpm it repeats every 2 s and its tone
    // keeps its frequency, whatever rate the file was written at.
    for (const auto fileRate : { 48000.0, 22050.0, 96000.0 })
    {
        LoopInstrument i;
        i.followHost (120.0);
        // Four quarters in 2 s is the loop's own tempo of 120, so only the conversion of the rate
        // is at work. Without it the 48000 Hz file would sound at 480 * 44100 / 48000 = 441 Hz and
        // repeat after about 2.18 s.
        i.load (makeMarkedTone (2.0, 480.0, fileRate), fileRate);
        i.set (AudioLooper::LoopEnabled, 1.0f);
        i.set (AudioLooper::SyncMode, 4.0f);

        const auto output = i.play ((int) (2.5 * sampleRate));
        auto starts = findLoudStarts (output);

        // The engine's first analyses may dip the level of the loud part for a moment.
        starts.erase (std::remove_if (starts.begin(), starts.end(), [] (double t) { return t < 0.3; }), starts.end());

        ASSERT_EQ (starts.size(), 1u) << fileRate;
        EXPECT_NEAR (starts[0], 2.0, 0.02) << fileRate;
        // Measures one second from 0.6 s on: after the loud part has ended at 0.25 s and before
        // the loop repeats at 2 s, so no level change falls into the measurement.
        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0, (int) (0.6 * sampleRate)), (int) sampleRate, sampleRate), 480.0, 3.0) << fileRate;
    }
}

TEST (AudioLooper, SyncedLoopStoresItsOwnTempoAndFollowsThePlayingHostUpToTwice)
{
    LoopInstrument i;
    i.load (makeRamp ((int) (2.0 * sampleRate)));
    i.set (AudioLooper::SyncMode, 4.0f);

    auto& syncer = i.looper->getSyncer();
    // The loop's tempo follows from its length: 4 quarters in 2 s are 2 per second, or 120 bpm.
    // The syncer's hooks are called directly below, so no host and no rendering are needed.
    EXPECT_DOUBLE_EQ (syncer.getVoiceState (0).sampleTempo, 120.0);
    EXPECT_DOUBLE_EQ (syncer.getVoiceState (0).numQuarters, 4.0);
    EXPECT_TRUE (static_cast<AudioLooperVoice*> (i.looper->getVoice (0))->getStretcher().isEnabled());

    // Stopped, the default ratio holds.
    syncer.onTempoChange (150.0);
    EXPECT_EQ (syncer.getRatio (1.0), 1.0);

    syncer.onTransportChange (true, 0.0);
    // Host tempo over loop tempo: 150 / 120 = 1.25. The argument is the ratio to fall back on
    // while the transport is stopped.
    EXPECT_DOUBLE_EQ (syncer.getRatio (1.0), 1.25);

    syncer.onTempoChange (300.0);
    // 300 / 120 would be 2.5; the ratio is held at 2.
    EXPECT_DOUBLE_EQ (syncer.getRatio (1.0), 2.0);

    // Mode 1 is the unsynced one, and leaving sync has to switch the stretcher of the voices off
    // again.
    i.set (AudioLooper::SyncMode, 1.0f);
    EXPECT_FALSE (static_cast<AudioLooperVoice*> (i.looper->getVoice (0))->getStretcher().isEnabled());
}

TEST (AudioLooper, SyncedFileAtAnotherRateStaysInsideTheVoiceBlock)
{
    // The stretched output is resampled by the rates' ratio; a file faster than the synth
    // must not make more output than the block holds.
    for (const auto fileRate : { 48000.0, 96000.0, 22050.0 })
    {
        const auto length = (int) fileRate;
        juce::AudioSampleBuffer audio (2, length);

        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < length; ++s)
                audio.setSample (c, s, 0.3f * (float) std::sin (0.05 * s));

        LoopInstrument i;
        i.followHost();
        i.load (audio, fileRate);
        i.set (AudioLooper::SyncMode, 4.0f);

        // Each file lasts 1 s, so as 4 quarters its own tempo is 240. At the host's 150 bpm it is
        // stretched to 1.6 s, or 70560 samples, and the voice is still inside the file after 20000
        // samples even without a loop.
        const auto output = i.play (20000);

        for (int s = 0; s < output.getNumSamples(); ++s)
            ASSERT_LE (std::abs (output.getSample (0, s)), 2.0f) << fileRate << " sample " << s;

        // Silence would pass the limit above, so the second half of the render has to sound too.
        EXPECT_GT (output.getMagnitude (0, 10000, 10000), 0.01f) << fileRate;
    }
}

TEST (AudioLooper, SyncedVoicesRenderTheSameSamplesAtEveryHostBlockSize)
{
    // The engine analyses its input at fixed steps of its output: a voice that handed it
    // its host's blocks would move those steps with the block size.
    const auto length = 30000;
    juce::AudioSampleBuffer audio (2, length);

    for (int c = 0; c < 2; ++c)
        for (int s = 0; s < length; ++s)
            audio.setSample (c, s, 0.4f * (float) std::sin (0.031 * s * (c + 1)) * (float) (1 + s % 7000) / 7000.0f);

    for (const auto fileRate : { sampleRate, 48000.0 })
    {
        for (const auto bpm : { 120.0, 97.0 })
        {
            juce::AudioSampleBuffer reference;

            // The size 512 has to stay first, as it fills the reference for the others. The rest
            // cover a single sample, sizes that don't divide the 20000 samples evenly, and blocks
            // larger than the reference's.
            for (const auto hostBlock : { 512, 1, 13, 64, 1300, 4096 })
            {
                LoopInstrument i;
                i.followHost (bpm);
                i.load (audio, fileRate);
                i.set (AudioLooper::SyncMode, 3.0f);

                const auto output = i.play (20000, 64, hostBlock);

                if (hostBlock == 512)
                {
                    reference = output;
                    // A silent reference would be matched by any other silent render.
                    ASSERT_GT (reference.getMagnitude (0, 10000, 10000), 0.01f);
                    continue;
                }

                EXPECT_EQ (findFirstDifference (output, reference), -1) << "file at " << fileRate << ", " << bpm << " bpm, blocks of " << hostBlock;
            }
        }
    }
}

TEST (AudioLooper, ReversedLoopPlaysFromTheRangeEndBackwardsAndWrapsToTheEnd)
{
    constexpr int length = 1000;
    const auto audio = makeRamp (length);
    LoopInstrument i;
    i.load (audio);
    i.set (AudioLooper::LoopEnabled, 1.0f);
    i.set (AudioLooper::Reversed, 1.0f);

    // Over the full range a round ends with index 0 and the next starts at the last index
    // again, never one before the first sample.
    std::vector<int> expected;

    // Sample 0 plays index 999, sample 999 plays index 0 and sample 1000 plays 999 again. Three
    // rounds and 100 samples more would show an error that adds up from one wrap to the next.
    for (int s = 0; s < 3 * length + 100; ++s)
        expected.push_back (length - 1 - s % length);

    expectPlaysIndexes (i.play ((int) expected.size()), audio, expected, "full range");
}

TEST (AudioLooper, ForwardPlaysFromTheRangeStartAndWrapsAtTheLoopEnd)
{
    constexpr int length = 1000;
    const auto audio = makeRamp (length);

    struct Case { const char* name; juce::Range<int> range, loop; };

    const Case cases[] =
    {
        { "whole file, loop 200 to 300", { 0, 1000 }, { 200, 300 } },
        { "range 100 to 900, loop 200 to 300", { 100, 900 }, { 200, 300 } },
        { "loop beyond the range end", { 100, 600 }, { 500, 800 } },
        { "no loop: the whole range", { 300, 700 }, {} },
    };

    for (const auto& c : cases)
    {
        LoopInstrument i;
        i.load (audio);
        // The range is set before the loop: a loop set first can end up outside a range that is
        // set later and become empty.
        i.looper->getBuffer().setRange (c.range);
        i.looper->getBuffer().setLoopRange (c.loop, juce::dontSendNotification);
        i.set (AudioLooper::LoopEnabled, 1.0f);

        // Passing true gives the loop relative to the range's start, already fitted into the
        // range. It must not be empty here, because the modulo below divides by its length.
        const auto loop = i.looper->getBuffer().getLoopRange (true);
        std::vector<int> expected;

        for (int s = 0; s < 2500; ++s)
        {
            // Plays from the range's start up to the loop's end, then repeats the loop. With range
            // 100 to 900 and loop 200 to 300 the relative loop is 100 to 200: sample 199 gives
            // 199, file index 299, and sample 200 gives 100 + 100 % 100 = 100, file index 200.
            const auto e = s < loop.getStart() ? s : loop.getStart() + (s - loop.getStart()) % loop.getLength();
            expected.push_back (c.range.getStart() + e);
        }

        expectPlaysIndexes (i.play ((int) expected.size()), audio, expected, c.name);
    }
}

TEST (AudioLooper, WithoutLoopTheVoiceEndsOnceItsNextSampleWouldPassTheRangeEnd)
{
    constexpr int length = 1000;
    const auto audio = makeRamp (length);

    for (const bool reversed : { false, true })
    {
        LoopInstrument i;
        i.load (audio);
        // The end is exclusive: the range holds indexes 200 to 799, 600 samples. Forward the last
        // index played is 798, reversed it is 201, which makes 599 samples in both directions.
        i.looper->getBuffer().setRange ({ 200, 800 });
        i.set (AudioLooper::Reversed, reversed ? 1.0f : 0.0f);

        const auto output = i.play (2000);
        std::vector<int> expected;

        // The last sample played is the one whose next sample is the range's last.
        for (int s = 0; s < 599; ++s)
            expected.push_back (reversed ? 799 - s : 200 + s);

        expectPlaysIndexes (output, audio, expected, reversed ? "reversed" : "forward");
        // Exactly 0 from the first sample after the end: nothing is left to fade or to ring on.
        for (int s = 599; s < 2000; ++s)
            ASSERT_EQ (output.getSample (0, s), 0.0f) << s;

        // The key is still held, so the voice has to free itself at the end of the file, without a
        // note-off.
        EXPECT_EQ (i.looper->getNumActiveVoices(), 0);
    }
}

TEST (AudioLooper, AnEmptyLoopPlaysItsStartSampleInsteadOfDividingByZero)
{
    constexpr int length = 1000;
    const auto audio = makeRamp (length);

    for (const bool reversed : { false, true })
    {
        // The loop was set inside the earlier range and lies before the new one.
        LoopInstrument i;
        i.load (audio);
        i.looper->getBuffer().setLoopRange ({ 10, 50 }, juce::dontSendNotification);
        i.looper->getBuffer().setRange ({ 100, 200 });
        // The precondition of the test: if the buffer moved or widened the loop instead, the voice
        // would never meet a length of 0.
        ASSERT_TRUE (i.looper->getBuffer().getLoopRange (true).isEmpty());

        i.set (AudioLooper::LoopEnabled, 1.0f);
        i.set (AudioLooper::Reversed, reversed ? 1.0f : 0.0f);

        // One index for the whole render: the range's first sample forward and its last, 199,
        // reversed. The output is therefore a constant, and the voice keeps sounding.
        const std::vector<int> expected (3000, reversed ? 199 : 100);
        expectPlaysIndexes (i.play ((int) expected.size()), audio, expected, reversed ? "reversed" : "forward");
    }
}

TEST (AudioLooper, MonoFilePlaysOnBothChannelsAndPitchTrackingFollowsTheKey)
{
    juce::AudioSampleBuffer mono (1, 20000);

    // At 441 Hz a period is 100 samples, so the 20000 samples hold 200 whole periods and the loop
    // repeats without a step.
    for (int s = 0; s < mono.getNumSamples(); ++s)
        mono.setSample (0, s, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 441.0 * s / sampleRate));

    // Twelve keys from the root 64 double or halve the speed: key 76 gives 882 Hz and key 52 gives
    // 220.5 Hz. Without tracking key 76 leaves the file at 441 Hz.
    const struct { bool tracking; int note; double hz; } cases[] =
    {
        { false, 76, 441.0 }, { true, 64, 441.0 }, { true, 76, 882.0 }, { true, 52, 220.5 }
    };

    for (const auto& c : cases)
    {
        LoopInstrument i;
        i.load (mono);
        i.set (AudioLooper::LoopEnabled, 1.0f);
        i.set (AudioLooper::PitchTracking, c.tracking ? 1.0f : 0.0f);

        const auto output = i.play (8192, c.note);

        EXPECT_NEAR (testing::measureFrequency (output.getReadPointer (0), 8192, sampleRate), c.hz, 0.5) << c.note;

        for (int s = 0; s < 8192; s += 97)
            ASSERT_EQ (output.getSample (0, s), output.getSample (1, s)) << s;
    }
}

TEST (AudioLooper, PitchTrackingTakesTheRootFromTheDetectedPitchOfALoadedFile)
{
    struct Detector
    {
        static double detect (juce::AudioSampleBuffer& b, int, int numSamples, double)
        {
            return b.getNumChannels() > 0 && numSamples > 0 ? (double) b.getSample (0, 0) * 1000.0 : 0.0;
        }
    };

    // The detector is static and shared by all buffers of the process, so it has to be removed
    // again at the end of this test or later loads in other tests would use it.
    juce::VariantBuffer::setPitchDetector (&Detector::detect);

    // The detector here reads the pitch from the first sample: 0.44 is 440 Hz, 0 is none.
    const struct { float firstSample; bool tracking; int root; } cases[] =
    {
        { 0.44f, true, 69 }, { 0.45f, true, 69 }, { 0.0f, true, 64 }, { 0.44f, false, 64 }, { 0.262f, true, 60 }
    };

    for (const auto& c : cases)
    {
        juce::AudioSampleBuffer audio (1, 100);
        audio.clear();
        audio.setSample (0, 0, c.firstSample);

        LoopInstrument i;
        // Tracking is set before the file, since the root is taken from the detected pitch while
        // loading. 450 Hz lies 0.39 keys above 69 and rounds to it, 262 Hz gives 60; with no pitch
        // found or tracking off the root stays at 64.
        i.set (AudioLooper::PitchTracking, c.tracking ? 1.0f : 0.0f);
        i.load (audio);
        // An EXPECT, so that a failing case still reaches the reset of the detector below the
        // loop.
        EXPECT_EQ (i.looper->getRootNote(), c.root) << c.firstSample;
    }

    juce::VariantBuffer::setPitchDetector (nullptr);

    // The two ends are treated differently: 1 Hz would lie about 36 keys below key 0 and gives 0,
    // while 1 MHz would be near key 203 and gives -1.
    EXPECT_EQ (AudioLooper::getKeyForFrequency (1.0), 0);
    EXPECT_EQ (AudioLooper::getKeyForFrequency (1.0e6), -1);
}

TEST (AudioLooper, SampleStartModulationStartsEachVoiceWithinItsRange)
{
    const auto audio = makeRamp (48000);
    LoopInstrument i;
    i.load (audio, 48000.0);
    i.set (AudioLooper::SampleStartMod, 100.0f);
    // Prepared at the file's own rate, so a step in the voice is one sample of the file.
    i.instrument.prepareToPlay (48000.0, blockSize);

    auto* voice = static_cast<AudioLooperVoice*> (i.looper->getVoice (0));
    double largest = 0.0;

    for (int n = 0; n < 50; ++n)
    {
        // The voice is driven directly, without rendering: right after startNote() its uptime is
        // the offset it starts at. The start event is set first, as for a note that comes through
        // the synth.
        voice->setStartEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 64, 100, 1));
        voice->startNote (64, 1.0f, nullptr, 0);
        ASSERT_GE (voice->getVoiceUptime(), 0.0);
        ASSERT_LE (voice->getVoiceUptime(), 4800.0);
        largest = juce::jmax (largest, voice->getVoiceUptime());
        voice->resetVoice();
    }

    // Without this a start that is stuck at 0 would pass the range checks; among 50 varied offsets
    // at least one should lie in the upper half.
    EXPECT_GT (largest, 2400.0);

    // A negative amount is stored as 0.
    i.set (AudioLooper::SampleStartMod, -5.0f);
    EXPECT_EQ (i.looper->getAttribute (AudioLooper::SampleStartMod), 0.0f);
}

TEST (AudioLooper, HostileAttributesAndFastStepsKeepTheOutputInsideTheFile)
{
    // The ramp's samples lie within 0.1 to 0.9; whatever the attributes or however far a held
    // loop has read, no output sample may leave that, and the loop keeps sounding.
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* name; double fileRate; int note; std::vector<std::pair<int, float>> attributes; };

    const Case cases[] =
    {
        { "root note far below", sampleRate, 64, { { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, -10000.0f } } },
        { "root note not a number", sampleRate, 64, { { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, nan } } },
        { "root note infinite", sampleRate, 64, { { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, -inf } } },
        { "sync mode not a number", sampleRate, 64, { { AudioLooper::SyncMode, nan } } },
        { "start range infinite", sampleRate, 64, { { AudioLooper::SampleStartMod, inf } } },
        { "start range huge", sampleRate, 64, { { AudioLooper::SampleStartMod, 1.0e12f } } },
        { "reversed, root note far below", sampleRate, 64, { { AudioLooper::Reversed, 1.0f }, { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, -10000.0f } } },
        // A held loop of a fast file, tracked from key 0 to key 127: its read position passes
        // the largest int after about a second.
        { "fast file, highest key", 32.0 * sampleRate, 127, { { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, 0.0f } } },
        { "fast file, highest key, reversed", 32.0 * sampleRate, 127, { { AudioLooper::Reversed, 1.0f }, { AudioLooper::PitchTracking, 1.0f }, { AudioLooper::RootNote, 0.0f } } },
    };

    for (const auto& c : cases)
    {
        LoopInstrument i;
        i.load (makeRamp (1000), c.fileRate);
        // Set before the case's own attributes, so those have the last word.
        i.set (AudioLooper::LoopEnabled, 1.0f);

        for (const auto& a : c.attributes)
            i.set (a.first, a.second);

        // In the fast cases one output sample steps 32 * 2^(127 / 12), about 49100, file samples.
        // The position passes 2147483647 after some 43700 output samples, so 100000 are enough to
        // go well beyond it.
        const auto output = i.play (100000, c.note);

        // The ramp stays below 0.9 and its gain is 1, so a larger value can't come from the file's
        // samples.
        EXPECT_EQ (findFirstSampleOutside (output, 0.9f), -1) << c.name;

        // The loop is held: it still plays the ramp at its end.
        EXPECT_GE (output.getMagnitude (0, 90000, 10000), 0.1f) << c.name;
    }
}

TEST (AudioLooper, HostileFilesPlayWithinTheirSamplesInEveryMode)
{
    struct Case { const char* name; int numChannels, length; double rate; };

    const Case cases[] =
    {
        { "no samples", 2, 0, sampleRate },
        { "one sample", 2, 1, sampleRate },
        { "two samples", 1, 2, sampleRate },
        { "forty channels", 40, 3000, sampleRate },
        { "rate of 1 Hz", 2, 3000, 1.0 },
        { "rate of 7 Hz", 1, 500, 7.0 },
        { "rate of 2 MHz", 2, 3000, 2.0e6 },
    };

    struct Mode { int sync; bool loop, reversed; };
    // The first four cover each pairing of loop and direction without sync; the last two add the
    // stretch engine, once looped and once reversed without a loop.
    const Mode modes[] = { { 1, true, false }, { 1, true, true }, { 1, false, false }, { 1, false, true },
                           { 4, true, false }, { 2, false, true } };

    for (const auto& c : cases)
    {
        juce::AudioSampleBuffer audio (c.numChannels, c.length);

        for (int ch = 0; ch < c.numChannels; ++ch)
            for (int s = 0; s < c.length; ++s)
                audio.setSample (ch, s, 0.5f * (float) std::sin (0.3 * s + ch));

        for (const auto& m : modes)
        {
            // Seven files in six modes, each with a fresh instrument. At 1 Hz the voice moves only
            // 0.14 of a sample in the whole render; at 2 MHz it steps about 45 samples at a time
            // and goes round the 3000 samples some 90 times.
            LoopInstrument i;
            i.followHost();
            i.load (audio, c.rate);
            i.set (AudioLooper::SyncMode, (float) m.sync);
            i.set (AudioLooper::LoopEnabled, m.loop ? 1.0f : 0.0f);
            i.set (AudioLooper::Reversed, m.reversed ? 1.0f : 0.0f);

            const auto output = i.play (6000);

            // The stretch engine may overshoot the file's level a little.
            const auto limit = m.sync == 1 ? 0.5f : 2.0f;

            EXPECT_EQ (findFirstSampleOutside (output, limit), -1) << c.name << ", sync " << m.sync << ", loop " << m.loop << ", reversed " << m.reversed;

            if (c.length == 0)
            {
                // A file without samples has nothing to hold, so even a looped voice has to end
                // rather than stay active in silence.
                EXPECT_EQ (i.looper->getNumActiveVoices(), 0) << c.name;
            }
        }
    }
}

TEST (AudioLooper, WithoutAFileAVoiceEndsInItsFirstBlock)
{
    LoopInstrument i;
    const auto output = i.play (4096);

    EXPECT_EQ (output.getMagnitude (0, 4096), 0.0f);
    // The key is never released, so only the voice itself can have ended the note.
    EXPECT_EQ (i.looper->getNumActiveVoices(), 0);
}

TEST (AudioLooper, AFileThatFailsToLoadKeepsItsReferenceInTheSavedStateAndPlaysNothing)
{
    const auto missing = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile ("looper-file-that-was-never-written.wav").getFullPathName();
    LoopInstrument i;
    i.looper->setLoadedFile (missing);

    // The reference is kept although nothing was loaded, so saving a project again while its file
    // is away does not lose the name.
    EXPECT_EQ (i.looper->exportState().getProperty ("FileName").toString(), missing);
    EXPECT_EQ (i.looper->getAudioSampleBuffer().getNumSamples(), 0);
    EXPECT_EQ (i.play (4096).getMagnitude (0, 4096), 0.0f);
}

TEST (AudioLooper, StateMadeByTypeIdRestoresIntoTheSameState)
{
    const auto audio = makeRamp (3000);
    LoopInstrument a;
    ASSERT_NE (a.looper, nullptr);
    EXPECT_EQ (a.looper->getType(), juce::Identifier ("AudioLooper"));
    // The name differs from the "Looper" passed to createProcessor().
    EXPECT_EQ (a.looper->getName(), "Audio Loop Player");
    // A new looper's attributes and getDefaultValue() are separate: sync mode starts at 1 with a
    // default value of 0, and the loop starts off with a default value of 1. An index past the
    // last parameter gives -1.
    EXPECT_EQ (a.looper->getAttribute (AudioLooper::SyncMode), 1.0f);
    EXPECT_EQ (a.looper->getAttribute (AudioLooper::LoopEnabled), 0.0f);
    EXPECT_EQ (a.looper->getDefaultValue (AudioLooper::LoopEnabled), 1.0f);
    EXPECT_EQ (a.looper->getDefaultValue (AudioLooper::SyncMode), 0.0f);
    EXPECT_EQ (a.looper->getDefaultValue (AudioLooper::RootNote), 64.0f);
    EXPECT_EQ (a.looper->getDefaultValue (AudioLooper::numAudioLooperParameters), -1.0f);

    a.load (audio);
    a.looper->getBuffer().setRange ({ 100, 2500 });
    a.looper->getBuffer().setLoopRange ({ 400, 1200 }, juce::dontSendNotification);
    a.set (AudioLooper::SyncMode, 5.0f);
    a.set (AudioLooper::LoopEnabled, 1.0f);
    a.set (AudioLooper::PitchTracking, 1.0f);
    a.set (AudioLooper::RootNote, 61.0f);
    a.set (AudioLooper::SampleStartMod, 30.0f);
    a.set (AudioLooper::Reversed, 1.0f);

    const auto first = a.looper->exportState();
    EXPECT_EQ (first.getProperty ("FileName").toString(), a.file->getReference());
    EXPECT_EQ ((int) first.getProperty ("min"), 100);
    EXPECT_EQ ((int) first.getProperty ("loopEnd"), 1200);

    LoopInstrument b;
    // Nothing is loaded into this instrument by hand: its audio comes through the file name in the
    // state, so the first instrument, which owns the file, has to be alive still.
    b.looper->restoreState (first);
    const auto second = b.looper->exportState();

    // Comparing the whole XML covers each saved property, also ones this test doesn't name.
    EXPECT_EQ (second.toXmlString(), first.toXmlString());
    EXPECT_EQ (b.looper->getSyncMode(), 5);
    // Relative to the range's start at 100, the loop 400 to 1200 reads 300 to 1100.
    EXPECT_EQ (b.looper->getBuffer().getLoopRange (true), juce::Range<int> (300, 1100));
}

TEST (AudioLooper, ARestoredLooperPlaysTheSameSamplesAsTheSavedOne)
{
    const auto audio = makeRamp (20000);

    for (const auto syncMode : { 1.0f, 4.0f })
    {
        LoopInstrument a;
        a.followHost();
        a.load (audio);
        a.looper->getBuffer().setRange ({ 500, 18000 });
        a.looper->getBuffer().setLoopRange ({ 3000, 9000 }, juce::dontSendNotification);
        a.set (AudioLooper::LoopEnabled, 1.0f);
        a.set (AudioLooper::PitchTracking, 1.0f);
        a.set (AudioLooper::RootNote, 60.0f);
        a.set (AudioLooper::SyncMode, syncMode);

        // Saved before playing, so the state can't depend on the render. SampleStartMod has to
        // stay out of this test, as it starts voices at varying offsets and the two renders would
        // differ.
        const auto state = a.looper->exportState();
        // Key 67 over root 60 reads about 1.5 file samples per output sample. Unsynced, 30000
        // samples run through the loop's 6000 several times, so its start and end are compared too
        // and not just the range.
        const auto expected = a.play (30000, 67);

        LoopInstrument b;
        b.followHost();
        b.looper->restoreState (state);
        const auto output = b.play (30000, 67);

        EXPECT_GT (expected.getMagnitude (0, 20000, 10000), 0.01f) << "sync mode " << syncMode;
        EXPECT_EQ (findFirstDifference (output, expected), -1) << "sync mode " << syncMode;
    }
}

//==============================================================================
/** The host's audio thread of a concurrency test: renders blocks until stopped, starts a note
    every few blocks, and notes whether a sample of the left channel was not finite or went
    beyond the limit.
*/
class AudioThreadPlayer
{
public:
    static constexpr int blockSize = 256;

    /** Every so many blocks a note on the next of a run of keys, at a position in its block. */
    struct Notes { int everyBlocks, lowestKey, numKeys, position; };

    AudioThreadPlayer (testing::TestInstrumentProcessor& instrument, Notes notes,
                       float limit = std::numeric_limits<float>::infinity())
    {
        // Started in the constructor's body, when the counters and flags the thread uses are
        // initialised. The instrument is used by reference and must outlive this object, so
        // declare it first and prepare it for blockSize before.
        thread = std::thread ([this, &instrument, notes, limit]
        {
            juce::AudioSampleBuffer buffer (2, blockSize);

            for (int block = 0; ! done.load(); ++block)
            {
                juce::MidiBuffer midi;

                // With { 16, 40, 30, 3 } notes start in blocks 0, 16, 32 and 48 on keys 40, 56, 42
                // and 58. No note-off is sent, so voices sound until they end or are stolen.
                if (block % notes.everyBlocks == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, notes.lowestKey + block % notes.numKeys, 0.8f), notes.position);

                buffer.clear();
                instrument.processBlock (buffer, midi);

                for (int s = 0; s < blockSize; ++s)
                    if (! std::isfinite (buffer.getSample (0, s)) || std::abs (buffer.getSample (0, s)) > limit)
                        inside = false;

                // Counted after the check, so a counted block has been examined as well.
                ++numBlocks;
            }
        });
    }

    // A std::thread destroyed while joinable ends the process. Stopping here covers a test that
    // leaves early through a failed ASSERT, and a second stop() finds nothing to join.
    ~AudioThreadPlayer()    { stop(); }

    /** On a loaded machine the thread may start late: what the test changes must meet blocks. */
    void waitForBlocks (int minimum)
    {
        // Gives up after about 10 s without a report; a test that needs blocks checks numBlocks
        // itself.
        for (int waited = 0; numBlocks.load() < minimum && waited < 10000; ++waited)
            juce::Thread::sleep (1);
    }

    void stop()
    {
        done = true;

        if (thread.joinable())
            thread.join();
    }

    std::atomic<int> numBlocks { 0 };
    std::atomic<bool> inside { true };

private:
    std::atomic<bool> done { false };
    std::thread thread;
};

TEST (AudioLooperConcurrency, FilesReplacedWhileSyncedVoicesPlayAreNeverReadHalfWay)
{
    // Both files are written before the audio thread starts, so the loop below spends its time on
    // swapping them.
    const WrittenAudioFile longStereo (makeRamp (30000), sampleRate);
    juce::AudioSampleBuffer mono (1, 700);

    for (int s = 0; s < mono.getNumSamples(); ++s)
        mono.setSample (0, s, 0.5f * (float) std::sin (0.1 * s));

    const WrittenAudioFile shortMono (mono, 48000.0);

    LoopInstrument i;
    i.looper->setLoadedFile (longStereo.getReference());
    i.set (AudioLooper::LoopEnabled, 1.0f);
    i.set (AudioLooper::SyncMode, 4.0f);
    i.instrument.prepareToPlay (sampleRate, AudioThreadPlayer::blockSize);

    // The limit leaves the stretch engine room to overshoot the ramp's 0.9, yet catches garbage
    // values.
    AudioThreadPlayer audioThread (i.instrument, { 16, 40, 30, 3 }, 4.0f);
    audioThread.waitForBlocks (16);

    for (int n = 0; n < 30; ++n)
    {
        i.looper->setLoadedFile (n % 2 == 0 ? shortMono.getReference() : longStereo.getReference());
        // Ranges are meant for the long file and often pass the end of the short one: for n = 2
        // the mono file of 700 samples gets 100 to 29800.
        i.looper->getBuffer().setRange ({ n % 3 * 50, 30000 - n * 100 });
        juce::Thread::sleep (2);
    }

    audioThread.stop();

    EXPECT_GT (audioThread.numBlocks.load(), 0);
    EXPECT_TRUE (audioThread.inside.load());
}

TEST (AudioLooperConcurrency, ThePoolReloadingTheFileWhileSyncedVoicesPlayLoadsItAgainSafely)
{
    LoopInstrument i;
    i.load (makeRamp (20000));
    i.set (AudioLooper::LoopEnabled, 1.0f);
    i.set (AudioLooper::SyncMode, 4.0f);
    i.instrument.prepareToPlay (sampleRate, AudioThreadPlayer::blockSize);

    auto* pool = i.looper->getPool();
    ASSERT_NE (pool, nullptr);
    const PooledFileReference entry (&i.instrument, i.looper->getFileReference(), FileHandlerBase::AudioFiles);
    // The reload message names its file by this entry. If the names differed the looper would
    // ignore it, and the test would run without a single reload.
    ASSERT_EQ (entry.getReferenceString(), i.looper->getFileReference()) << "the reload would not name the looper's file";

    int numReloads = 0;
    struct LoadCounter  : public MultiChannelAudioBuffer::Listener
    {
        explicit LoadCounter (int& c) : count (c) {}
        void bufferWasLoaded() override     { ++count; }
        void bufferWasModified() override   {}
        int& count;
    } counter (numReloads);

    // The counter must be removed before it goes out of scope, because the buffer outlives it.
    i.looper->getBuffer().addListener (&counter);

    AudioThreadPlayer audioThread (i.instrument, { 16, 40, 30, 3 }, 4.0f);
    audioThread.waitForBlocks (16);

    for (int n = 0; n < 20; ++n)
    {
        pool->sendPoolChangeMessage (PoolBase::Reloaded, PoolBase::Dispatch::sync, entry);
        juce::Thread::sleep (2);
    }

    audioThread.stop();
    i.looper->getBuffer().removeListener (&counter);

    // Twenty messages with two load notifications each, one for the emptied buffer and one for the
    // new content.
    EXPECT_EQ (numReloads, 40) << "each reload empties the file and loads it again";
    EXPECT_EQ (i.looper->getAudioSampleBuffer().getNumSamples(), 20000);
    EXPECT_TRUE (audioThread.inside.load());
}

TEST (AudioLooperConcurrency, SyncToggledWhileTheHostChangesItsTempoRegistersTheSyncerSafely)
{
    // The host changes its tempo every block, so the audio thread calls the syncer's tempo
    // hook while the message thread registers it again and again.
    struct ChangingHost  : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo p;
            // Gives 101, 102 and so on up to 149, then 100, so two calls in a row never report the
            // same tempo and each one is a change. The counter is mutable because getPosition() is
            // const.
            p.setBpm (100.0 + (double) (++numCalls % 50));
            p.setIsPlaying (true);
            p.setPpqPosition (0.0);
            return p;
        }

        mutable std::atomic<int> numCalls { 0 };
    };

    ChangingHost host;
    LoopInstrument i;
    i.load (makeRamp (8000));
    i.set (AudioLooper::LoopEnabled, 1.0f);
    i.instrument.setPlayHead (&host);
    i.instrument.prepareToPlay (sampleRate, AudioThreadPlayer::blockSize);

    AudioThreadPlayer audioThread (i.instrument, { 8, 60, 1, 0 });

    for (int n = 0; n < 40; ++n)
    {
        // Even steps switch sync on and odd ones off, so the syncer is registered and removed 20
        // times; the last step, 39, leaves it off.
        i.set (AudioLooper::SyncMode, n % 2 == 0 ? 4.0f : 1.0f);
        juce::Thread::sleep (1);
    }

    audioThread.stop();
    // The play head goes only after the audio thread has stopped, since that thread asks it for
    // its position.
    i.instrument.setPlayHead (nullptr);

    EXPECT_GT (audioThread.numBlocks.load(), 0);
}

TEST (AudioLooperConcurrency, FilesAndLoopsChangedWhileUnsyncedLoopsPlayStayInsideTheAudio)
{
    const WrittenAudioFile longStereo (makeRamp (30000), sampleRate);
    juce::AudioSampleBuffer single (1, 1);
    single.setSample (0, 0, 0.5f);
    const WrittenAudioFile oneSample (single, 48000.0);

    for (const bool reversed : { false, true })
    {
        LoopInstrument i;
        i.looper->setLoadedFile (longStereo.getReference());
        i.set (AudioLooper::LoopEnabled, 1.0f);
        i.set (AudioLooper::Reversed, reversed ? 1.0f : 0.0f);
        i.set (AudioLooper::PitchTracking, 1.0f);
        // One voice, and the one it fades out when stolen: at most twice the ramp's 0.9.
        i.set (ModulatorSynth::VoiceLimit, 1.0f);
        i.instrument.prepareToPlay (sampleRate, AudioThreadPlayer::blockSize);

        AudioThreadPlayer audioThread (i.instrument, { 8, 60, 60, 5 }, 1.8f);

        for (int n = 0; n < 40; ++n)
        {
            i.looper->setLoadedFile (n % 4 == 3 ? oneSample.getReference() : longStereo.getReference());
            i.looper->getBuffer().setRange ({ n * 37, 30000 - n * 500 });
            // Every fifth loop is empty, and from n = 38 on the loop starts past the range's end:
            // 11400 against 11000. Together with the one-sample file at every fourth step, playing
            // voices meet loops that no longer fit their audio.
            i.looper->getBuffer().setLoopRange ({ n * 300, n * 300 + (n % 5) * 100 }, juce::sendNotificationSync);
            juce::Thread::sleep (1);
        }

        // Joined before the result is read, so the last block rendered is part of it.
        audioThread.stop();
        EXPECT_TRUE (audioThread.inside.load()) << (reversed ? "reversed" : "forward");
    }
}

TEST (AudioLooperConcurrency, AttributesSetWhileVoicesPlayReachTheAudioThreadWhole)
{
    const WrittenAudioFile source (makeRamp (20000), sampleRate);

    LoopInstrument i;
    i.looper->setLoadedFile (source.getReference());
    i.instrument.prepareToPlay (sampleRate, AudioThreadPlayer::blockSize);

    // No limit is given, so this test asks just for finite samples: the attributes may change
    // level and pitch at any block.
    AudioThreadPlayer audioThread (i.instrument, { 4, 50, 30, 7 });

    for (int n = 0; n < 200; ++n)
    {
        // The three divisors run through all eight combinations of loop, direction and tracking
        // within the first eleven steps, while the root moves through keys 40 to 79.
        i.set (AudioLooper::LoopEnabled, (float) (n % 2));
        i.set (AudioLooper::Reversed, (float) (n / 2 % 2));
        i.set (AudioLooper::PitchTracking, (float) (n / 3 % 2));
        i.set (AudioLooper::RootNote, (float) (40 + n % 40));
        i.set (AudioLooper::SampleStartMod, (float) (n % 50));

        juce::Thread::sleep (1);
    }

    audioThread.stop();
    EXPECT_TRUE (audioThread.inside.load());
}

} // namespace
} // namespace orvo

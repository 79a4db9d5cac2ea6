/*
 * Plays sampled sounds through a streaming voice and compares the output with a reference worked
 * out from the source data, or with a second rendering that takes another path. A test writes an
 * audio file or a codec monolith, builds a sound whose preload holds the start of the sample,
 * starts a voice on it and renders block by block. Between blocks most tests wait for the voice's
 * loader, because the loading thread fills the streaming buffers and a block rendered too early
 * would depend on timing. The tests that race the two threads on purpose leave that wait out or
 * hold the loading thread with a blocking job. Sounds, voices and temporary buffers share one
 * thread pool per test, and their order of declaration decides which of them outlives the others.
 */
#include "engine/foundation/dsp/VectorMath.h"
#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/sampler/codec/Int16Ops.h"
#include "tests/engine/main_controller/support/BlockedSampleJob.h"
#include "tests/engine/sampler/streaming/StreamingFixtures.h"
#include "tests/engine/sampler/stretch/support/GatedStretchEngine.h"
#include "tests/engine/sampler/support/CodecFileFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>
#include <thread>

namespace orvo
{
namespace
{
using testing::SampleFileSpec;
using testing::VoiceRig;

// A whole number of codec blocks, which the codec reports as its length.
constexpr int signalLength = 8 * 4096;

/** The first of the channel's samples where the two buffers differ (by more than the
    tolerance, where one is given), or -1.
*/
int findFirstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channel, int numSamples,
                         float tolerance = 0.0f)
{
    // The scan stops at the first mismatch, so the result is an index that a failure message can
    // use to print both samples. Both buffers need at least numSamples samples in the given
    // channel. With numSamples of 0 nothing is compared and the result is -1, which is why several
    // callers also check that the output is loud enough.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = a.getSample (channel, i), y = b.getSample (channel, i);

        // A tolerance of zero selects exact comparison, not a comparison with a tiny margin: 0.5f
        // against the next float above it counts as a difference. With 1.01f / 32767.0f, two
        // values one 16-bit step apart pass and two steps apart don't.
        if (tolerance > 0.0f ? std::abs (x - y) > tolerance : x != y)
            return i;
    }

    return -1;
}

// One row of the parameterised test: the file to write and the loop to play from it. Rows are
// filled by position, so a new field in the middle would shift the numbers of the existing rows
// without an error from the compiler.
struct StreamingCase
{
    SampleFileSpec file;
    // The loop end is exclusive: the sample at loopEnd is replaced by the one at loopStart. Where
    // the loop lies against the preload picks the path under test. With a preload of 2048, loop
    // 1200-1500 lies inside it, 12000-12400 lies past it but is short, and 5000-15000 is too long
    // for a small loop buffer. In the rows below the crossfade is no longer than loopStart, so
    // there is enough material before the loop to fade in.
    int loopStart, loopEnd, crossfade, preloadSize;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it has to stay
// in the namespace of StreamingCase. Without it a failing row would be shown as raw bytes.
void PrintTo (const StreamingCase& c, std::ostream* os)
{
    // Inside orvo, plain testing:: means the project's own helpers, while GoogleTest is reached as
    // ::testing::. Dropping or adding the leading colons selects another namespace.
    testing::PrintTo (c.file, os);
    *os << ", loop " << c.loopStart << "-" << c.loopEnd << " fade " << c.crossfade << " preload " << c.preloadSize;
}

/** Loops that sit in the preload (unrolled there), past it (held in a small loop buffer) and
    longer than a small loop (streamed from the file at every pass).
*/
const StreamingCase streamingCases[] = {
    { { "wav", 2, 16 },   1200,  1500, 120, 2048 },
    { { "wav", 1, 24 },  12000, 12400, 200, 2048 },
    { { "wav", 2, 32 },  12000, 12300, 150, 2048 },
    { { "aif", 2, 24 },  12000, 12400, 100, 2048 },
    { { "aif", 1, 16 },   9000,  9300,  64, 4096 },
    { { "flac", 2, 16 }, 12000, 12400, 200, 2048 },
    { { "flac", 1, 24 },  1000,  1250, 100, 2048 },
    { { "pemra", 2, 16 }, 12000, 12400, 200, 2048 },
    { { "pemra", 1, 16 }, 12000, 12350, 100, 2048 },
    { { "wav", 2, 24 },   5000, 15000, 300, 2048 },
    { { "flac", 2, 24 },  5000, 15000, 300, 2048 },
    // A streamed loop whose start and length are whole reads after the preload: reads start
    // exactly on the loop's end.
    { { "wav", 2, 24 },  10240, 26624, 300, 2048 },
    { { "wav", 2, 24 },   6144, 14336, 0, 2048 },
};

// Gives each row its own temporary folder, sound pool and loading thread. The members are
// destroyed in reverse order, so the thread pool goes first, while the sound pool and its format
// manager still exist.
class StreamedPlayback  : public ::testing::TestWithParam<StreamingCase>
{
protected:
    StreamedPlayback()
    {
        // The formats have to be registered before the test reads a file back or creates a sound,
        // since both go through this format manager.
        testing::registerTestFormats (formats);
        pool.startThread (juce::Thread::Priority::high);
    }

    // The temporary file supplies only an unused path. The test body creates a directory there,
    // and that is why it asserts the result of createDirectory before it writes anything.
    juce::TemporaryFile folderHolder;
    juce::File folder { folderHolder.getFile() };
    StreamingSamplerSoundPool soundPool;
    // A reference into soundPool, so it has to be declared after it: members are initialised in
    // the order of declaration, whatever the order in a constructor.
    juce::AudioFormatManager& formats = soundPool.getFormatManager();
    SampleThreadPool pool;
};

// The reference is built from the decoded file and not from the generated signal, so whatever the
// format loses in writing, such as the lower bits in a 16-bit file, is in both sides. That is what
// allows the comparison to be exact for all formats.
TEST_P (StreamedPlayback, ALoopedCrossfadedSampleStreamsAsTheReferenceComputedFromTheFile)
{
    const auto& c = GetParam();
    ASSERT_TRUE (folder.createDirectory());

    const auto file = testing::writeSampleFile (folder, c.file, testing::createTestSignal (c.file.numChannels, signalLength));
    const auto fileData = testing::readWholeFile (formats, file);

    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), soundPool));
    sound->checkFileReference();
    // While initialisation is delayed, the setters only collect values. The preload is then built
    // once, when the delay is switched off, from a consistent set of loop points, crossfade and
    // size instead of from half-set ones.
    sound->setDelayPreloadInitialisation (true);
    sound->setPreloadSize (c.preloadSize);
    sound->setLoopEnabled (true);
    sound->setLoopEnd (c.loopEnd);
    sound->setLoopStart (c.loopStart);
    sound->setLoopCrossfade (c.crossfade);
    sound->setDelayPreloadInitialisation (false);

    ASSERT_EQ (sound->getSampleLength(), signalLength);
    // If the preload held the whole sample, the voice would not need the loading thread and the
    // test would pass without streaming anything.
    ASSERT_FALSE (sound->isEntireSampleLoaded());

    // 40000 lies behind the end of the 32768-sample file and behind the largest loop end, 26624. A
    // voice that missed its loop would run out before the rendering ends. The loop 12000-12400 is
    // wrapped many times: (40000 - 12400) / 400 = 69 full passes after the first.
    constexpr int numToRender = 40000;
    const auto expected = testing::renderLoopReference (fileData, c.loopStart, c.loopEnd, c.crossfade, numToRender);

    VoiceRig rig (pool);
    rig.start (*sound);

    juce::AudioBuffer<float> output (2, numToRender);
    output.clear();
    rig.render (output);

    // A looped note has no end of its own, so the voice must still hold its sound after the last
    // block.
    EXPECT_NE (rig.voice.getLoadedSound(), nullptr) << "a looped voice ended";

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto firstDifference = findFirstDifference (output, expected, ch, numToRender);

        EXPECT_EQ (firstDifference, -1) << "channel " << ch << " differs first at " << firstDifference
                                        << ": " << (firstDifference >= 0 ? output.getSample (ch, firstDifference) : 0.0f)
                                        << " instead of " << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) : 0.0f);
    }

    EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
}

// GoogleTest runs a TEST_P only for the values handed over here, one test for each row of
// streamingCases. The index of the row is part of the test's name, so inserting a row renumbers
// those after it.
INSTANTIATE_TEST_SUITE_P (EveryFormat, StreamedPlayback, ::testing::ValuesIn (streamingCases));

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** A monolith of three samples in one codec channel file, with the sample map that places
    them, written by the test.
*/
struct TestMonolith
{
    // Delegates to the constructor below with a signal long enough for all samples together. sum
    // is static because it is called here while the object is still being constructed.
    TestMonolith (int numChannels, const std::vector<int>& lengths)
        : TestMonolith (lengths, codec_fixtures::makeExactSignal (numChannels, sum (lengths)), false)
    {
    }

    /** A monolith of the given signal, optionally written with quiet blocks normalised. */
    TestMonolith (const std::vector<int>& lengths, const juce::AudioBuffer<float>& signal, bool normalise)
    {
        folder.createDirectory();
        // The test keeps the signal as it was before encoding. values() later reads from this
        // copy, so expected values don't pass through the codec they are meant to check.
        source.makeCopyOf (signal);
        file = folder.getChildFile ("Streaming_Test.ch1");

        // A buffer allocated in place: the codec writer looks one channel pointer past the
        // last to count the channels, and only JUCE's allocation leaves a null there.
        juce::AudioBuffer<float> toWrite;
        toWrite.makeCopyOf (source);
        codec_fixtures::writeCodecFile (file, toWrite, normalise);

        juce::ValueTree sampleMap ("samplemap");
        // The samples lie end to end in the one channel file. For lengths 20000, 30000 and 25000
        // the offsets become 0, 20000 and 50000. offsets keeps the same numbers as the sample map,
        // so that values() and a sound look at the same stretch.
        int offset = 0;

        for (size_t i = 0; i < lengths.size(); ++i)
        {
            juce::ValueTree sample ("sample");
            sample.setProperty (PemraMonolithInfo::monolithOffset, offset, nullptr);
            sample.setProperty (PemraMonolithInfo::monolithLength, lengths[i], nullptr);
            sample.setProperty (PemraMonolithInfo::sampleRateId, 44100.0, nullptr);
            sample.setProperty (PemraMonolithInfo::fileNameId, "sample" + juce::String ((int) i) + ".wav", nullptr);
            sampleMap.appendChild (sample, nullptr);
            offsets.push_back (offset);
            offset += lengths[i];
        }

        juce::Array<juce::File> channelFiles;
        channelFiles.add (file);
        // The info object is created for the channel file first and then given the map. Both have
        // to be done before makeSound, which addresses the samples by their index in that map.
        info = new PemraMonolithInfo (channelFiles);
        info->loadSampleMap (sampleMap);
    }

    // This object's reference to the monolith info is dropped before the folder is deleted, so the
    // files are not removed from under it. Sounds made from a monolith should be declared after
    // it, as the tests do, so that they are gone by the time this runs.
    ~TestMonolith()
    {
        info = nullptr;
        folder.deleteRecursively();
    }

    static int sum (const std::vector<int>& lengths)
    {
        int total = 0;

        for (auto l : lengths)
            total += l;

        return total;
    }

    /** How a test's sound of one of the samples plays. A loop is set where it ends after its start. */
    struct SoundSettings
    {
        // Callers fill these by position and may stop early: { 2048, true } is a reversed sound
        // without a loop, and {} is a plain sound with a preload of 2048. Keep the order and the
        // defaults when adding a field.
        int preloadSize = 2048;
        bool reversed = false;
        int loopStart = 0, loopEnd = 0, crossfade = 0;
    };

    /** A sound of the sample up to sampleEnd, its preload made once everything is set. */
    StreamingSamplerSound::Ptr makeSound (int sampleIndex, int sampleEnd, const SoundSettings& settings) const
    {
        StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (info, 0, sampleIndex));
        // The setters that follow are collected and take effect together when the delay is
        // switched off at the end. Returning the sound before that would hand out one whose
        // preload doesn't match its settings.
        sound->setDelayPreloadInitialisation (true);
        sound->setSampleEnd (sampleEnd);
        sound->setPreloadSize (settings.preloadSize);

        if (settings.reversed)
            sound->setReversed (true);

        // Equal loop points mean no loop, so the default 0 and 0 leave looping off and the
        // crossfade is then ignored. Loop positions count from the start of the sample, not of the
        // monolith: 12000 in sample 1 of the usual lengths is position 32000 in the file.
        if (settings.loopEnd > settings.loopStart)
        {
            sound->setLoopEnabled (true);
            sound->setLoopEnd (settings.loopEnd);
            sound->setLoopStart (settings.loopStart);
            sound->setLoopCrossfade (settings.crossfade);
        }

        sound->setDelayPreloadInitialisation (false);
        return sound;
    }

    /** The sample's 16-bit values of a channel. */
    std::vector<int> values (int sampleIndex, int channel, int length) const
    {
        // Adds the sample's offset, so index 0 of the result is the sample's own first value. The
        // channel has to exist in the source: tests that compare two output sides with a mono
        // monolith clamp it with jmin and get channel 0 for both.
        return codec_fixtures::sourceValues (source, channel, offsets[(size_t) sampleIndex], length);
    }

    juce::File folder { juce::File::createTempFile ("monolith") }, file;
    juce::AudioBuffer<float> source;
    std::vector<int> offsets;
    PemraMonolithInfo::Ptr info;
};

// A loop in one sample of a monolith, with positions relative to that sample. The expected values
// are computed in the test itself and read crossfade samples in front of loopStart, so loopStart
// must not be smaller than crossfade.
struct MonolithCase
{
    int numChannels, sampleIndex, loopStart, loopEnd, crossfade;
};

// Works out the looped, crossfaded sample in integers and compares the voice's 16-bit path with
// it. The reference is first edited in place, with the fade written into the end of the loop, and
// then read out in playing order.
TEST (StreamedMonolithPlayback, ALoopedCrossfadedMonolithSampleStreamsWithinOneStepOfTheReference)
{
    const MonolithCase cases[] = {
        { 2, 1, 12000, 12400, 200 },
        { 1, 1, 12000, 12300, 100 },
        { 2, 2, 1000, 1300, 150 },
        { 1, 0, 5000, 15000, 400 },
    };

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    // Encoding is slow in debug builds: one monolith per channel count serves every case.
    const std::vector<int> lengths = { 20000, 30000, 25000 };
    TestMonolith mono (1, lengths), stereo (2, lengths);

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;
        const auto length = lengths[(size_t) c.sampleIndex];

        auto sound = monolith.makeSound (c.sampleIndex, length, { 2048, false, c.loopStart, c.loopEnd, c.crossfade });

        ASSERT_EQ (sound->getSampleLength(), length);
        // A preload in floats would mean that the sound took another path than the 16-bit one this
        // test is about.
        ASSERT_FALSE (sound->getPreloadBuffer().isFloatingPoint());

        // The crossfade is worked out on 16-bit values, each faded value truncated.
        constexpr int numToRender = 40000;
        juce::AudioBuffer<float> expected (2, numToRender);

        for (int ch = 0; ch < 2; ++ch)
        {
            // A copy of the sample that the fade below may overwrite. For a mono monolith, both
            // output sides are expected to play channel 0.
            auto v = monolith.values (c.sampleIndex, juce::jmin (ch, c.numChannels - 1), length);

            // Mixes the stretch before the loop start into the stretch before the loop end. For
            // loop 12000-12400 with a fade of 200 it reads 11800-11999 and writes 12200-12399. The
            // two stretches must not overlap, or later steps would read values that were already
            // faded.
            for (int i = 0; i < c.crossfade; ++i)
            {
                const auto gainIn = (float) i / (float) c.crossfade;
                const auto gainOut = 1.0f + (0.0f - 1.0f) * (float) i / (float) c.crossfade;
                // Each product is cut to an integer before the two are added, so the sum can be a
                // step lower than a fade in floats. With i = 50 of 200 and 1001 on both sides,
                // 250.25 becomes 250 and 750.75 becomes 750, which gives 1000 and not 1001.
                const auto in = (int) (juce::int16) ((float) v[(size_t) (c.loopStart - c.crossfade + i)] * gainIn);
                const auto out = (int) (juce::int16) ((float) v[(size_t) (c.loopEnd - c.crossfade + i)] * gainOut);
                v[(size_t) (c.loopEnd - c.crossfade + i)] = in + out;
            }

            for (int i = 0; i < numToRender; ++i)
            {
                // Maps an output position to a position in the sample. For loop 12000-12400,
                // output 12399 reads 12399, 12400 reads 12000, and 12850 reads 12000 + 450 % 400 =
                // 12050. The faded values in v are therefore used in the first pass too.
                const auto index = i < c.loopEnd ? i : c.loopStart + (i - c.loopEnd) % (c.loopEnd - c.loopStart);
                expected.setSample (ch, i, (float) v[(size_t) index] / 32767.0f);
            }
        }

        VoiceRig rig (pool);
        // Replaces the rig's own temporary buffer with a 16-bit one, since the buffer has to match
        // the type of the streaming buffers. Its size allows eight source samples for each output
        // sample, the highest pitch of a streamed sound, plus 16: 512 * 8 + 16 = 4112. The voice
        // gets a pointer, so the buffer has to live until the last block.
        pemra::PemraSampleBuffer temp16 (false, 2, VoiceRig::blockSize * 8 + 16);
        rig.voice.setStreamingBufferDataType (false);
        rig.voice.setTemporaryVoiceBuffers (&temp16, nullptr);
        rig.start (*sound);

        // 16-bit buffers move into the large-page arena as float ones do, wherever it has regions.
        auto* probe = LargePageArena::getInstance().allocate (64);
        LargePageArena::getInstance().release (probe, 64);
        EXPECT_EQ (rig.voice.getLoader().buffersLieInLargePageArena(), probe != nullptr);

        juce::AudioBuffer<float> output (2, numToRender);
        output.clear();
        rig.render (output);

        EXPECT_NE (rig.voice.getLoadedSound(), nullptr);

        for (int ch = 0; ch < 2; ++ch)
        {
            // One 16-bit step is allowed, with a hundredth on top so that the rounding of the
            // float division doesn't turn a difference of exactly one step into a failure.
            const auto firstDifference = findFirstDifference (output, expected, ch, numToRender, 1.01f / 32767.0f);

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex << ", channel " << ch
                                            << ": " << (firstDifference >= 0 ? output.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " instead of " << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f);
        }
    }
}

// Extends the loop cases by direction and preload size. A preload of 32768 is larger than the
// 25000-sample sample it is used with, which covers a sample that needs no streaming at all.
struct BufferTypeCase
{
    int numChannels, sampleIndex;
    bool reversed;
    int loopStart, loopEnd, crossfade, preloadSize;
};

/** Renders a monolith sample through a voice whose streaming buffers hold floats or 16-bit values. */
juce::AudioBuffer<float> renderMonolithSample (SampleThreadPool& pool, TestMonolith& monolith, int length,
                                               const BufferTypeCase& c, bool floatBuffers, int numToRender)
{
    // A new sound is built for each call, so the float and the 16-bit rendering of a case share
    // the monolith but neither the preload nor the voice. Nothing the first rendering leaves
    // behind can reach the second.
    auto sound = monolith.makeSound (c.sampleIndex, length, { c.preloadSize, c.reversed, c.loopStart, c.loopEnd, c.crossfade });

    VoiceRig rig (pool);
    pemra::PemraSampleBuffer temp16 (false, 2, VoiceRig::blockSize * 8 + 16);
    rig.voice.setStreamingBufferDataType (floatBuffers);

    // With float buffers the rig keeps the temporary buffer it was made with. Only the 16-bit
    // rendering needs the replacement, which has to be set before the note starts.
    if (! floatBuffers)
        rig.voice.setTemporaryVoiceBuffers (&temp16, nullptr);

    rig.start (*sound);

    juce::AudioBuffer<float> output (2, numToRender);
    output.clear();
    rig.render (output);

    // An expectation inside a helper marks the calling test as failed but lets it go on, so the
    // comparison afterwards still shows where the output went wrong.
    EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
    return output;
}

// Disabled until the loader and the voice convert 16-bit data when they join a monolith's
// preload or release data to float streaming buffers: their same-format copies leave those
// stretches untouched.
TEST (StreamedMonolithPlayback, FloatStreamingBuffersRenderTheSameSamplesAsSixteenBitOnes)
{
    // Loops inside the preload, past it (crossfaded or not), one streamed at every pass, no
    // loop at all, and a sample the preload holds whole.
    const BufferTypeCase cases[] = {
        { 2, 1, false, 12000, 12400, 200,  2048 },
        { 1, 1, false, 12000, 12300, 100,  2048 },
        { 2, 2, false,  1000,  1300, 150,  2048 },
        { 1, 0, false,  5000, 15000, 400,  2048 },
        { 2, 0, false,     0,     0,   0,  2048 },
        { 1, 2, false,     0,     0,   0, 32768 },
        { 2, 1, true,  12000, 12400, 200,  2048 },
        { 1, 0, true,   5000, 15000, 400,  2048 },
        { 2, 2, true,      0,     0,   0,  2048 },
        { 1, 1, true,      0,     0,   0,  2048 },
    };

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20000, 30000, 25000 };
    // The monoliths are encoded once and shared by all cases. They are only read from here on, so
    // the order of the cases has no influence.
    TestMonolith mono (1, lengths), stereo (2, lengths);
    constexpr int numToRender = 40000;

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;
        const auto length = lengths[(size_t) c.sampleIndex];

        const auto expected = renderMonolithSample (pool, monolith, length, c, false, numToRender);
        const auto output = renderMonolithSample (pool, monolith, length, c, true, numToRender);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Two silent renderings would compare as equal. Requiring a magnitude above 0.1 on
            // each side rules that out before the exact comparison.
            ASSERT_GT (expected.getMagnitude (ch, 0, numToRender), 0.1f);

            const auto firstDifference = findFirstDifference (output, expected, ch, numToRender);

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex
                                            << (c.reversed ? " reversed" : "") << ", loop " << c.loopStart << "-" << c.loopEnd
                                            << ", channel " << ch << " at " << firstDifference << ": "
                                            << (firstDifference >= 0 ? output.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " instead of "
                                            << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f);
        }
    }
}

// A direct read from a sound, without a voice: numSamples samples from position on, where position
// counts in playing order. { 12000, 12400, 200, 11000, 4000 } reads 1000 samples up to the loop,
// the loop with its fade, and then 2600 more, which is six and a half further passes.
struct FloatRequestCase
{
    int numChannels, sampleIndex;
    bool reversed;
    int loopStart, loopEnd, crossfade, position, numSamples;
};

/** The case's request read by the sound into a 16-bit and a float buffer, with the 16-bit
    values converted as the 16-bit path converts them.
*/
struct FloatAndSixteenBitRequest
{
    // Does the whole work in the constructor, so that a finished object holds both results ready
    // for comparison. expected is filled last because it is converted from values.
    FloatAndSixteenBitRequest (StreamingSamplerSound& sound, const FloatRequestCase& c)
        : values (false, 2, c.numSamples), floats (true, 2, c.numSamples), expected (2, c.numSamples)
    {
        // Both targets are cleared first. Any part that a read leaves untouched then counts as
        // zero on both sides instead of comparing whatever the memory held.
        values.clear();
        floats.clear();
        // The sound takes the length before the position, while the case lists the position before
        // the length. Both are integers, so swapping them would compile and read another stretch.
        sound.fillSampleBuffer (values, c.numSamples, c.position, false);
        sound.fillSampleBuffer (floats, c.numSamples, c.position, false);
        values.copyToFloat (expected.getArrayOfWritePointers(), 2, 0, c.numSamples);
    }

    pemra::PemraSampleBuffer values, floats;
    juce::AudioBuffer<float> expected;
};

TEST (StreamedMonolithPlayback, FloatRequestsGiveTheSixteenBitSamplesConverted)
{
    // Requests from the preload, from the file, across a crossfade, through a small loop
    // buffer and a loop unrolled into the preload, forward and reversed.
    const FloatRequestCase cases[] = {
        { 2, 1, false,     0,     0,   0,   100,  1500 },
        { 1, 1, false,     0,     0,   0,  3000,  5000 },
        { 2, 1, false,     0,     0,   0,  4097, 20000 },
        { 2, 1, false, 12000, 12400, 200, 11000,  4000 },
        { 1, 0, false,  5000, 15000, 400, 14000,  9000 },
        { 2, 2, false,  1000,  1300, 150,  1200,  3000 },
        { 2, 1, true,  12000, 12400, 200,  3000, 20000 },
        { 1, 0, true,   5000, 15000, 400,   500, 12000 },
        { 2, 2, true,      0,     0,   0,  2500,  6000 },
        { 1, 1, true,      0,     0,   0,     0,  1000 },
    };

    const std::vector<int> lengths = { 20000, 30000, 25000 };
    TestMonolith mono (1, lengths), stereo (2, lengths);

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;

        auto sound = monolith.makeSound (c.sampleIndex, lengths[(size_t) c.sampleIndex], { 2048, c.reversed, c.loopStart, c.loopEnd, c.crossfade });
        // No voice plays here, so the test raises the sound's voice count itself before it reads.
        // For a playing note the count goes up with the first streaming read.
        sound->increaseVoiceCount();

        const FloatAndSixteenBitRequest request (*sound, c);
        const auto& floats = request.floats;
        const auto& expected = request.expected;

        for (int ch = 0; ch < 2; ++ch)
        {
            // The quiet check runs on the converted 16-bit result. If that is loud and the float
            // result equals it exactly, both are known to hold signal.
            ASSERT_GT (expected.getMagnitude (ch, 0, c.numSamples), 0.1f);

            const auto firstDifference = findFirstDifference (floats.getFloatBuffer(), expected, ch, c.numSamples);

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex
                                            << (c.reversed ? " reversed" : "") << " from " << c.position
                                            << ", channel " << ch << " at " << firstDifference << ": "
                                            << (firstDifference >= 0 ? floats.getFloatBuffer().getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " instead of "
                                            << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f);
        }
    }
}

/** Exact 16-bit values whose level changes every normalisation block, differently on each
    side, so that a codec writing normalised blocks gives the sides different amounts.
*/
juce::AudioBuffer<float> makeBlockwiseQuietSignal (int numChannels, int numSamples)
{
    // The two lists hold the same five levels in a different order, and at no place do they agree:
    // 20000 meets 90, 3000 meets 20000, 400 meets 7. A reader that applied one side's
    // normalisation to the other would therefore be wrong by a large factor in each block.
    return codec_fixtures::makeBlockLevelSignal (numChannels, numSamples, { 20000, 3000, 400, 90, 7 }, { 90, 20000, 7, 3000, 400 }, 7);
}

// Checks two things for each request: that the float and the 16-bit result agree, and, where the
// order of the samples is simple, that both equal the values before encoding. The second check is
// needed because two paths that undo the normalisation in the same wrong way would still agree
// with each other.
TEST (StreamedMonolithPlayback, NormalisedBlocksReachFloatRequestsAsTheirSourceValues)
{
    // Samples starting and ending inside normalisation blocks, read from the preload, the file,
    // a crossfade, a small loop buffer, forward and reversed.
    const FloatRequestCase cases[] = {
        { 2, 1, false,     0,     0,   0,     0, 20000 },
        { 1, 1, false,     0,     0,   0,  1500,  9000 },
        { 2, 2, false,     0,     0,   0,  4097, 15000 },
        { 2, 1, false, 12000, 12400, 200, 11000,  4000 },
        { 1, 0, false,  5000, 15000, 400, 14000,  9000 },
        { 2, 2, false,  1000,  1300, 150,  1200,  3000 },
        { 2, 1, true,  12000, 12400, 200,  3000, 20000 },
        { 1, 0, true,   5000, 15000, 400,   500, 12000 },
        { 2, 2, true,      0,     0,   0,     0, 20000 },
        { 1, 1, true,      0,     0,   0,  2500,  6000 },
    };

    // The odd lengths put the sample borders at 20123 and 50134, so that samples 1 and 2 don't
    // begin on a round position in the file. With round lengths, a mistake in the offset into a
    // block could go unnoticed.
    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);
    TestMonolith mono (lengths, makeBlockwiseQuietSignal (1, total), true),
                 stereo (lengths, makeBlockwiseQuietSignal (2, total), true);
    int numNormalisedReads = 0;

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;
        const auto length = lengths[(size_t) c.sampleIndex];

        auto sound = monolith.makeSound (c.sampleIndex, length, { 2048, c.reversed, c.loopStart, c.loopEnd, c.crossfade });
        sound->increaseVoiceCount();

        const FloatAndSixteenBitRequest request (*sound, c);
        const auto& floats = request.floats;
        const auto& expected = request.expected;

        // Counts the reads that really carried normalised data. Without the check at the end, a
        // codec that wrote plain blocks would let the whole test pass without touching the code it
        // is for.
        if (request.values.hasNormalisation())
            ++numNormalisedReads;
        // Only a forward sound without a loop maps output position to sample position one to one.
        // For the other cases the comparison with the source is skipped and firstSourceDifference
        // stays at -1.
        const bool plain = ! c.reversed && c.loopEnd <= c.loopStart;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto sourceValues = monolith.values (c.sampleIndex, juce::jmin (ch, c.numChannels - 1), length);
            const auto firstDifference = findFirstDifference (floats.getFloatBuffer(), expected, ch, c.numSamples);
            int firstSourceDifference = -1;

            for (int i = 0; plain && i < c.numSamples && firstSourceDifference < 0; ++i)
            {
                const auto index = c.position + i;
                // Behind the sample's end the request is expected to deliver zeros. The condition
                // also keeps the lookup inside the vector, which holds exactly length values.
                const auto value = index < length ? sourceValues[(size_t) index] : 0;

                // Uses the codec's own scale constant instead of dividing by 32767, since the two
                // can round differently in the last bit and this comparison is exact.
                if (floats.getFloatBuffer().getSample (ch, i) != (float) value * pemra::Int16Ops::int16ToFloatScale)
                    firstSourceDifference = i;
            }

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex
                                            << (c.reversed ? " reversed" : "") << " from " << c.position
                                            << ", channel " << ch << " at " << firstDifference;
            EXPECT_EQ (firstSourceDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex
                                                  << " from " << c.position << ", channel " << ch << " at " << firstSourceDifference << ": "
                                                  << (firstSourceDifference >= 0 ? floats.getFloatBuffer().getSample (ch, firstSourceDifference) * 32767.0f : 0.0f);
        }
    }

    EXPECT_GT (numNormalisedReads, 3) << "the codec wrote no normalised blocks";
}

// Takes the normalised data through a whole voice, where the test before it read from the sound
// directly. That adds the joins between preload, streaming buffers and loop buffers, at which two
// blocks with different amounts of normalisation meet.
TEST (StreamedMonolithPlayback, NormalisedMonolithsRenderTheSameThroughFloatAndSixteenBitBuffers)
{
    const BufferTypeCase cases[] = {
        { 2, 1, false, 12000, 12400, 200,  2048 },
        { 1, 1, false, 12000, 12300, 100,  2048 },
        { 2, 2, false,  1000,  1300, 150,  2048 },
        { 1, 0, false,  5000, 15000, 400,  2048 },
        { 2, 0, false,     0,     0,   0,  2048 },
        { 2, 2, false,     0,     0,   0, 32768 },
        { 2, 1, true,  12000, 12400, 200,  2048 },
        { 1, 0, true,      0,     0,   0,  2048 },
    };

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);
    TestMonolith mono (lengths, makeBlockwiseQuietSignal (1, total), true),
                 stereo (lengths, makeBlockwiseQuietSignal (2, total), true);
    constexpr int numToRender = 40000;

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;
        const auto length = lengths[(size_t) c.sampleIndex];

        // The 16-bit rendering serves as the reference and the float one is measured against it.
        // No tolerance is given: at this pitch both paths are expected to give the same floats bit
        // for bit.
        const auto expected = renderMonolithSample (pool, monolith, length, c, false, numToRender);
        const auto output = renderMonolithSample (pool, monolith, length, c, true, numToRender);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto firstDifference = findFirstDifference (output, expected, ch, numToRender);

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels, sample " << c.sampleIndex
                                            << (c.reversed ? " reversed" : "") << ", loop " << c.loopStart << "-" << c.loopEnd
                                            << ", channel " << ch << " at " << firstDifference << ": "
                                            << (firstDifference >= 0 ? output.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " instead of "
                                            << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f);
        }
    }
}

TEST (StreamedMonolithPlayback, AReleaseCrossfadeOfANormalisedMonolithSoundsTheSameThroughFloatAndSixteenBitBuffers)
{
    // The note plays quiet (normalised) blocks when the release starts; the release portion
    // begins in louder ones. The 16-bit fades truncate, so one step apart is allowed.
    struct Case { int numChannels, sampleIndex, releaseStart, fadeTime, requestBlock; bool reversed; };
    // releaseStart and fadeTime are in samples, requestBlock counts blocks of 512. The first row
    // asks for the release after 6 * 512 = 3072 samples and fades for 700 samples into the
    // material at 12000.
    const Case cases[] = {
        { 1, 0, 12000, 700, 6, false },
        { 2, 0, 12000, 700, 6, false },
        { 1, 0, 11000, 1024, 7, false },
        { 2, 1, 15000, 300, 2, false },
        { 2, 1, 15000, 700, 5, true },
        { 1, 0, 12000, 1024, 6, true },
    };

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);
    TestMonolith mono (lengths, makeBlockwiseQuietSignal (1, total), true),
                 stereo (lengths, makeBlockwiseQuietSignal (2, total), true);
    // Sixteen blocks are 8192 samples. The latest request comes at block 7 and the longest fade
    // takes two blocks, so the fade and several blocks of the release portion are rendered in each
    // case.
    constexpr int numBlocks = 16, numToRender = numBlocks * VoiceRig::blockSize;

    for (const auto& c : cases)
    {
        auto& monolith = c.numChannels == 1 ? mono : stereo;

        auto sound = monolith.makeSound (c.sampleIndex, lengths[(size_t) c.sampleIndex], { 2048, c.reversed });

        StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
        // The fade time is set in the options and the options are handed to the sound before the
        // release start is. The assertion below makes sure that release data exists, as without it
        // the request would have nothing to fade to.
        options->releaseFadeTime = c.fadeTime;
        sound->setReleaseStartOptions (options);
        sound->setReleaseStart (c.releaseStart);
        ASSERT_NE (sound->getReleaseStartData(), nullptr);

        // Renders the same sound through a new voice, with the release asked for at the same
        // block. The buffer type is the only thing that differs between the two calls.
        auto render = [&] (bool floatBuffers)
        {
            VoiceRig rig (pool);
            pemra::PemraSampleBuffer temp16 (false, 2, VoiceRig::blockSize * 8 + 16);
            rig.voice.setStreamingBufferDataType (floatBuffers);

            if (! floatBuffers)
                rig.voice.setTemporaryVoiceBuffers (&temp16, nullptr);

            rig.start (*sound);

            juce::AudioBuffer<float> output (2, numToRender);
            output.clear();

            for (int b = 0; b < numBlocks; ++b)
            {
                // The request is made before the block is rendered, so block number requestBlock
                // is the first that can contain the fade. That is also the block whose loudness is
                // checked below.
                if (b == c.requestBlock)
                    rig.voice.requestReleaseStart();

                rig.voice.renderNextBlock (output, b * VoiceRig::blockSize, VoiceRig::blockSize);
                // Waiting after each block keeps both renderings independent of how fast the disk
                // is. Otherwise a late read in one of them would show up as a difference between
                // the buffer types.
                testing::waitForLoader (rig.voice.getLoader());
            }

            return output;
        };

        const auto expected = render (false);
        const auto output = render (true);

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_GT (output.getMagnitude (ch, c.requestBlock * VoiceRig::blockSize, VoiceRig::blockSize), 0.01f);

            const auto firstDifference = findFirstDifference (output, expected, ch, numToRender, 1.01f / 32767.0f);

            EXPECT_EQ (firstDifference, -1) << c.numChannels << " channels" << (c.reversed ? " reversed" : "") << ", release at " << c.releaseStart
                                            << ", fade " << c.fadeTime << ", channel " << ch << " at " << firstDifference << ": "
                                            << (firstDifference >= 0 ? output.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " (float) and "
                                            << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " (16-bit)";
        }
    }
}

// Plays two sounds in a row on one voice, which is the only way to see state that the first leaves
// in the streaming buffers. If the buffers stayed marked as mono, the right side would repeat the
// left one, and the comparison with the right channel's source values would find it.
TEST (StreamedMonolithPlayback, AVoiceThatPlayedAMonoMonolithPlaysAStereoOneWithBothSides)
{
    // The voice's streaming buffers are marked as mono data by the mono sound's reads.
    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20000, 30000, 25000 };
    TestMonolith mono (1, lengths), stereo (2, lengths);

    // With default settings both sounds stream behind a preload of 2048. The test renders 20000 of
    // 30000 samples, so most of what it compares comes through the reused buffers and not from the
    // preload.
    auto monoSound = mono.makeSound (1, lengths[1], {}), stereoSound = stereo.makeSound (1, lengths[1], {});
    constexpr int numToRender = 20000;

    for (const bool floatBuffers : { false, true })
    {
        VoiceRig rig (pool);
        pemra::PemraSampleBuffer temp16 (false, 2, VoiceRig::blockSize * 8 + 16);
        rig.voice.setStreamingBufferDataType (floatBuffers);

        if (! floatBuffers)
            rig.voice.setTemporaryVoiceBuffers (&temp16, nullptr);

        juce::AudioBuffer<float> output (2, numToRender);
        rig.start (*monoSound);
        output.clear();
        rig.render (output);
        // The first note is ended by hand, since its sample is longer than the rendering. The
        // voice then starts the second note with the buffers it already has.
        rig.voice.resetVoice();

        rig.start (*stereoSound);
        output.clear();
        rig.render (output);

        const auto left = stereo.values (1, 0, numToRender), right = stereo.values (1, 1, numToRender);
        int firstWrong = -1;

        // Converting the output back to 16-bit integers lets one comparison serve both buffer
        // types and leaves no room for a tolerance: each sample has to return to the exact source
        // value.
        for (int i = 0; i < numToRender && firstWrong < 0; ++i)
            if (codec_fixtures::toInt16 (output.getSample (0, i)) != left[(size_t) i]
                || codec_fixtures::toInt16 (output.getSample (1, i)) != right[(size_t) i])
                firstWrong = i;

        EXPECT_EQ (firstWrong, -1) << (floatBuffers ? "float" : "16-bit") << " buffers, first wrong at " << firstWrong;
    }
}

TEST (StreamedMonolithPlayback, OneChannelFloatRequestsOfAStereoNormalisedMonolithGetItsLeftSide)
{
    const std::vector<int> lengths = { 20123, 30011, 25000 };
    TestMonolith stereo (lengths, makeBlockwiseQuietSignal (2, TestMonolith::sum (lengths)), true);

    auto sound = stereo.makeSound (1, lengths[1], {});
    sound->increaseVoiceCount();

    // The left channel of sample 1 in full. The largest index read below is 5000 + 6000 - 1 =
    // 10999, well inside its 30011 values.
    const auto left = stereo.values (1, 0, lengths[1]);

    // Only float requests: 16-bit buffers of a stereo file hold both sides.
    for (const int position : { 0, 1000, 5000 })
    for (const bool asFloat : { true })
    {
        constexpr int numSamples = 6000;
        // The target has one channel while the file has two with different levels. With a
        // 2048-sample preload, the requests from 0 and 1000 run from the preload into the file,
        // and the one from 5000 lies behind the preload entirely.
        pemra::PemraSampleBuffer target (asFloat, 1, numSamples);
        target.clear();
        sound->fillSampleBuffer (target, numSamples, position, false);

        juce::AudioBuffer<float> got (1, numSamples);

        if (asFloat)
            got.makeCopyOf (target.getFloatBuffer());
        else
            target.copyToFloat (got.getArrayOfWritePointers(), 1, 0, numSamples);

        int firstWrong = -1;

        for (int i = 0; i < numSamples && firstWrong < 0; ++i)
            if (got.getSample (0, i) != (float) left[(size_t) (position + i)] * pemra::Int16Ops::int16ToFloatScale)
                firstWrong = i;

        EXPECT_EQ (firstWrong, -1) << (asFloat ? "float" : "16-bit") << " from " << position << ", first wrong at " << firstWrong << ": " << (firstWrong >= 0 ? got.getSample (0, firstWrong) * 32767.0f : 0.0f) << " instead of " << (firstWrong >= 0 ? left[(size_t) (position + firstWrong)] : 0);
    }
}

// Repeats the comparison of the two buffer types where blocks don't line up with anything. Blocks
// of 1 and 13 make the voice join its source at nearly all positions, 1300 is longer than the loop
// of 400 samples, and the notes other than 60 add interpolation between samples.
TEST (StreamedMonolithPlayback, NormalisedMonolithsRenderTheSameThroughFloatAndSixteenBitBuffersAtEveryBlockSizeAndPitch)
{
    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);
    TestMonolith mono (lengths, makeBlockwiseQuietSignal (1, total), true),
                 stereo (lengths, makeBlockwiseQuietSignal (2, total), true);
    constexpr int numToRender = 24000;

    for (int numChannels = 1; numChannels <= 2; ++numChannels)
    {
        auto& monolith = numChannels == 1 ? mono : stereo;
        auto sound = monolith.makeSound (1, lengths[1], { 2048, false, 12000, 12400, 200 });

        for (const int blockSize : { 1, 13, 64, 1300 })
        for (const int note : { 60, 67, 49 })
        {
            auto render = [&] (bool floatBuffers)
            {
                // The voice is built directly and not through VoiceRig, because it has to be
                // prepared for the block size under test. The temporary buffer follows that size
                // too: for blocks of one sample it holds 1 * 8 + 16 = 24.
                StreamingSamplerVoice voice (&pool);
                pemra::PemraSampleBuffer temp (floatBuffers, 2, blockSize * 8 + 16);
                voice.prepareToPlay (44100.0, blockSize);
                voice.setTemporaryVoiceBuffers (&temp, nullptr);
                voice.setStreamingBufferDataType (floatBuffers);
                // The pitch is set before the note starts, from the distance between note and root
                // note. Note 67 reads the source about 1.5 times as fast as note 60 does, since 2
                // to the power of 7/12 is 1.498.
                voice.setPitchFactor (note, sound->getRootNote(), sound.get(), 1.0);
                voice.startNote (note, 1.0f, sound.get(), 8192);

                juce::AudioBuffer<float> output (2, numToRender);
                output.clear();

                for (int pos = 0; pos < numToRender && voice.getLoadedSound() != nullptr; pos += blockSize)
                {
                    // The last block is cut to what is left: with blocks of 1300, the nineteenth
                    // starts at 23400 and has 600 samples. Rendering a full block there would
                    // write past the end of the output.
                    voice.renderNextBlock (output, pos, juce::jmin (blockSize, numToRender - pos));
                    testing::waitForLoader (voice.getLoader());
                }

                EXPECT_EQ (voice.getLoader().getNumFailedRequests(), 0);
                return output;
            };

            const auto expected = render (false);
            const auto output = render (true);

            for (int ch = 0; ch < 2; ++ch)
            {
                ASSERT_GT (expected.getMagnitude (ch, 0, numToRender), 0.1f);
                const auto firstDifference = findFirstDifference (output, expected, ch, numToRender);

                EXPECT_EQ (firstDifference, -1) << numChannels << " channels, block " << blockSize << ", note " << note
                                                << ", channel " << ch << " at " << firstDifference;
            }
        }
    }
}

/** The 16-bit buffers render what a processor without AVX renders from them: a held note's
    block is interpolated there in one pass that converts the source as it loads it, and
    elsewhere converted first. Normalised and plain data, mono and stereo, loops and sample ends
    inside the last group of sixteen, reversed, at the pitches around the widest step the pass
    takes, at host block sizes that leave its groups unfilled, into one- and two-channel outputs.
*/
TEST (StreamedMonolithPlayback, SixteenBitBuffersRenderTheSameSamplesWithAndWithoutAvx)
{
    // Without AVX both renderings would take the same path, so the comparison would prove nothing.
    // The test reports itself as skipped instead of passed.
    if (! VectorMath::isSupported (VectorMath::InstructionSet::avx))
        GTEST_SKIP() << "the processor has no AVX";

    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);
    TestMonolith normalisedMono (lengths, makeBlockwiseQuietSignal (1, total), true),
                 normalisedStereo (lengths, makeBlockwiseQuietSignal (2, total), true);
    TestMonolith mono (1, lengths), stereo (2, lengths);

    // Holds a reference to its monolith, so the four monoliths above have to stay alive for as
    // long as the table is used.
    struct Case
    {
        const char* name;
        TestMonolith& monolith;
        // sampleEnd cuts the sample short to place its end inside a group of sixteen: 16 * 700 + 5
        // = 11205 leaves five samples for the last group, and 16 * 700 + 13 leaves thirteen.
        int sampleIndex, sampleEnd;
        bool reversed;
        int loopStart, loopEnd, crossfade;
    };

    const Case cases[] = {
        { "normalised stereo, looped", normalisedStereo, 1, 30011,         false, 12000, 12400, 200 },
        { "normalised mono, loop of 13", normalisedMono, 0, 20123,        false,  5000,  5013,   0 },
        { "normalised stereo, reversed", normalisedStereo, 2, 25000,       true,      0,     0,   0 },
        { "mono, ends inside a group",  mono,            0, 16 * 700 + 5,  false,     0,     0,   0 },
        { "stereo, ends inside a group", stereo,         0, 16 * 700 + 13, false,     0,     0,   0 },
        { "stereo, loop end past a seam", stereo,        1, 30000,         false,  9000, 10241, 200 },
    };

    const double pitches[] = { 0.91875, 1.7499, 1.75 };
    // 15 and 17 are one below and one above a group of sixteen, so a block ends with a group that
    // is almost full or has just begun. 512 is the size the voice is prepared for and the largest
    // it may be asked for here.
    const int blockSizes[] = { 15, 17, 512 };
    // Rendering begins at sample 3 of the output, which keeps the write position off the alignment
    // of the buffer's first sample. The output is three samples longer to make room, and those
    // three stay zero in both renderings.
    constexpr int numToRender = 20000, outputOffset = 3;
    int index = 0;

    for (const auto& c : cases)
    {
        auto sound = c.monolith.makeSound (c.sampleIndex, c.sampleEnd, { 2048, c.reversed, c.loopStart, c.loopEnd, c.crossfade });
        // Alternates between the cases: the first, third and fifth render into two channels, the
        // others into one. The sixth case thereby plays a stereo sample into a mono output.
        const auto numOutputChannels = ++index % 2 == 0 ? 1 : 2;

        for (const auto pitch : pitches)
        {
            for (const int blockSize : blockSizes)
            {
                auto render = [&] (bool avx)
                {
                    // The switch is global, so it is set before the voice is made and holds for
                    // the whole rendering, on the loading thread as well.
                    VectorMath::setAvxPathsEnabled (avx);

                    StreamingSamplerVoice voice (&pool);
                    pemra::PemraSampleBuffer temp (false, 2, VoiceRig::blockSize * 8 + 16);
                    voice.prepareToPlay (44100.0, VoiceRig::blockSize);
                    voice.setTemporaryVoiceBuffers (&temp, nullptr);
                    voice.setStreamingBufferDataType (false);
                    voice.setPitchFactor (60, sound->getRootNote(), sound.get(), pitch);
                    voice.startNote (60, 1.0f, sound.get(), 8192);

                    juce::AudioBuffer<float> output (numOutputChannels, numToRender + outputOffset);
                    output.clear();

                    for (int pos = 0; pos < numToRender && voice.getLoadedSound() != nullptr; pos += blockSize)
                    {
                        voice.renderNextBlock (output, outputOffset + pos, juce::jmin (blockSize, numToRender - pos));
                        testing::waitForLoader (voice.getLoader());
                    }

                    // Switched back before the function returns, so that the next rendering and
                    // later tests find the AVX paths enabled whatever this one used. The
                    // expectation after it doesn't leave the function and could not skip this.
                    VectorMath::setAvxPathsEnabled (true);
                    EXPECT_EQ (voice.getLoader().getNumFailedRequests(), 0) << c.name;
                    return output;
                };

                const auto withAvx = render (true);
                const auto withoutAvx = render (false);

                for (int ch = 0; ch < numOutputChannels; ++ch)
                {
                    ASSERT_GT (withAvx.getMagnitude (ch, 0, numToRender + outputOffset), 0.01f) << c.name;
                    const auto firstDifference = findFirstDifference (withAvx, withoutAvx, ch, numToRender + outputOffset);

                    EXPECT_EQ (firstDifference, -1) << c.name << ", pitch " << pitch << ", blocks of " << blockSize << ", channel " << ch
                                                    << " differs first at " << firstDifference;
                }
            }
        }
    }
}

// Four threads read the same sound at overlapping positions, and each read is compared with what a
// single thread got beforehand. State that a read keeps in the sound, for instance for decoding or
// normalisation, would mix between the threads and give wrong samples.
TEST (StreamedMonolithConcurrency, LoadingThreadsReadingOneNormalisedSoundAtOnceGetWhatOneThreadGets)
{
    const std::vector<int> lengths = { 20123, 30011, 25000 };
    const auto total = TestMonolith::sum (lengths);

    for (int numChannels = 1; numChannels <= 2; ++numChannels)
    for (const bool reversed : { false, true })
    {
        TestMonolith monolith (lengths, makeBlockwiseQuietSignal (numChannels, total), true);

        auto sound = monolith.makeSound (1, lengths[1], { 2048, reversed, 12000, 12400, 200 });
        sound->increaseVoiceCount();

        constexpr int numSamples = 3000, numPositions = 8;
        // The positions cover the preload (0 and 1500), its end (2048), the file behind it, the
        // approach to the loop (11000), the loop's inside (12100) and a place many passes later
        // (20000). Each read takes 3000 samples, so neighbouring ones overlap.
        const int positions[numPositions] = { 0, 1500, 2048, 4097, 9000, 11000, 12100, 20000 };

        // What one thread reads, as floats, from float and 16-bit requests alike.
        std::vector<juce::AudioBuffer<float>> expected;

        // Filled completely before the first thread starts and not changed afterwards. That is why
        // the threads can read it at the same time without a lock.
        for (auto position : positions)
        {
            pemra::PemraSampleBuffer floats (true, 2, numSamples);
            floats.clear();
            sound->fillSampleBuffer (floats, numSamples, position, false);
            expected.emplace_back();
            expected.back().makeCopyOf (floats.getFloatBuffer());
        }

        // The threads only count, and the expectation is made once on the main thread after all of
        // them are joined.
        std::atomic<int> numWrong { 0 };
        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
        {
            // t is captured by value because the loop changes it while the threads start. The rest
            // is captured by reference and stays valid, since the threads are joined before any of
            // it goes out of scope.
            threads.emplace_back ([&, t]
            {
                pemra::PemraSampleBuffer floats (true, 2, numSamples), values (false, 2, numSamples);
                juce::AudioBuffer<float> converted (2, numSamples);

                for (int round = 0; round < 12; ++round)
                {
                    // Spreads the threads over the positions: in round 0 they read positions 0, 3,
                    // 6 and 1. Over twelve rounds each thread comes past all eight. In any round
                    // two threads ask for floats and two for 16-bit values, so both kinds of
                    // request run at once.
                    const auto p = (t * 3 + round) % numPositions;
                    const bool asFloat = (round + t) % 2 == 0;
                    const juce::AudioBuffer<float>* got = &floats.getFloatBuffer();

                    if (asFloat)
                    {
                        floats.clear();
                        sound->fillSampleBuffer (floats, numSamples, positions[p], false);
                    }
                    else
                    {
                        values.clear();
                        sound->fillSampleBuffer (values, numSamples, positions[p], false);
                        values.copyToFloat (converted.getArrayOfWritePointers(), 2, 0, numSamples);
                        got = &converted;
                    }

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < numSamples; ++i)
                            if (got->getSample (ch, i) != expected[(size_t) p].getSample (ch, i))
                            {
                                ++numWrong;
                                // Setting ch to 2 ends the outer loop as well as the inner one.
                                // numWrong therefore counts reads that went wrong and not single
                                // samples.
                                ch = 2;
                                break;
                            }
                }
            });
        }

        for (auto& thread : threads)
            thread.join();

        EXPECT_EQ (numWrong.load(), 0) << numChannels << " channels" << (reversed ? ", reversed" : "");
    }
}

/** Voices of one owner turn their 16-bit source into floats in one buffer, one after
    another: whatever another voice leaves there between two blocks must not reach a voice's
    next block, at any pitch or block size.
*/
TEST (StreamedMonolithPlayback, VoicesSharingOneConversionBufferPlayAsEachPlaysAlone)
{
    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 20000, 30000, 25000 };
    TestMonolith stereo (2, lengths);

    // The preload holds a note's first block, which no voice waits for the disk to bring.
    auto makeSound = [&] (int index, int preloadSize)
    {
        // The first field of the settings is the preload size, the others keep their defaults:
        // forward and without a loop.
        return stereo.makeSound (index, lengths[(size_t) index], { preloadSize });
    };

    struct Case { int firstNote, secondNote, blockSize; };

    for (const auto& c : { Case { 60, 67, 512 }, Case { 63, 55, 512 }, Case { 61, 72, 100 }, Case { 62, 70, 1 }, Case { 66, 58, 4096 } })
    {
        constexpr int numToRender = 16000;
        // At least four blocks, and no less than 2048 samples. Blocks of 512 give 2048, blocks of
        // 4096 give 16384, so that the first block is covered even when the higher notes read the
        // source faster than the output runs.
        const auto preloadSize = juce::jmax (2048, 4 * c.blockSize);
        auto first = makeSound (1, preloadSize), second = makeSound (2, preloadSize);

        // Renders voice 0 either by itself or in turn with voice 1, and returns the output of
        // voice 0 only. Both voices are started in both modes, so the rendering of the second
        // voice and the shared buffer are what changes.
        auto render = [&] (bool together, juce::AudioBuffer<float>* shared)
        {
            juce::AudioBuffer<float> outputs[2] { { 2, numToRender }, { 2, numToRender } };
            // The outputs and temporary buffers are declared before the rigs. The voices that
            // point to them are therefore destroyed first.
            pemra::PemraSampleBuffer temp[2] { { false, 2, 8 * 2048 + 16 }, { false, 2, 8 * 2048 + 16 } };
            std::unique_ptr<VoiceRig> rigs[2];

            for (int v = 0; v < 2; ++v)
            {
                outputs[v].clear();
                rigs[v] = std::make_unique<VoiceRig> (pool);
                rigs[v]->voice.prepareToPlay (44100.0, c.blockSize);
                rigs[v]->voice.setStreamingBufferDataType (false);
                rigs[v]->voice.setTemporaryVoiceBuffers (&temp[v], nullptr);
                // A null pointer leaves the voice with its own conversion buffer, and that is how
                // the reference is made.
                rigs[v]->voice.setSharedConversionBuffer (shared);
                rigs[v]->start (v == 0 ? *first : *second, v == 0 ? c.firstNote : c.secondNote);
            }

            for (int pos = 0; pos < numToRender; pos += c.blockSize)
            {
                const auto n = juce::jmin (c.blockSize, numToRender - pos);

                // Voice 1 renders after voice 0 within each block, so by the time voice 0 gets its
                // next block the shared buffer holds the other voice's samples. Anything voice 0
                // expected to find there from its last block would now be wrong.
                for (int v = 0; v < (together ? 2 : 1); ++v)
                    if (rigs[v]->voice.getLoadedSound() != nullptr)
                        rigs[v]->voice.renderNextBlock (outputs[v], pos, n);

                for (int v = 0; v < 2; ++v)
                    testing::waitForLoader (rigs[v]->voice.getLoader());
            }

            return outputs[0];
        };

        juce::AudioBuffer<float> shared (2, StreamingSamplerVoice::getConversionBufferSize (c.blockSize));
        const auto alone = render (false, nullptr);
        const auto together = render (true, &shared);

        ASSERT_GT (alone.getMagnitude (0, 0, numToRender), 0.01f);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numToRender; ++i)
                ASSERT_EQ (together.getSample (ch, i), alone.getSample (ch, i))
                    << "notes " << c.firstNote << " and " << c.secondNote << ", blocks of " << c.blockSize << ", channel " << ch << " at " << i;
    }
}

// Follows one voice through the calls that decide whether it needs a conversion buffer of its own.
// The size is read right after each call, so the buffer has to be made or dropped by the call
// itself and not by the next block. No note is played, so the pool is left without a running
// thread.
TEST (StreamedMonolithPlayback, AVoiceServedByTheSharedConversionBufferHoldsNoneOfItsOwnUntilItStretches)
{
    SampleThreadPool pool;
    VoiceRig rig (pool);
    juce::AudioBuffer<float> shared (2, StreamingSamplerVoice::getConversionBufferSize (512));

    rig.voice.prepareToPlay (44100.0, 512);
    EXPECT_EQ (rig.voice.getOwnConversionBufferSize(), StreamingSamplerVoice::getConversionBufferSize (512));

    // A sampler's voices render one after another through the shared buffer.
    rig.voice.setSharedConversionBuffer (&shared);
    EXPECT_EQ (rig.voice.getOwnConversionBufferSize(), 0);
    rig.voice.prepareToPlay (44100.0, 512);
    EXPECT_EQ (rig.voice.getOwnConversionBufferSize(), 0);

    // Stretching reads its source and its latency skip through the voice's own.
    rig.voice.setStretchingEnabled (true);
    EXPECT_EQ (rig.voice.getOwnConversionBufferSize(), StreamingSamplerVoice::getConversionBufferSize (512));
    rig.voice.setStretchingEnabled (false);
    EXPECT_EQ (rig.voice.getOwnConversionBufferSize(), 0);
}

/** A sound held in memory plays above the streaming cap. At small blocks the shared
    conversion buffer holds what a voice's own does, so such a block does not grow it (which
    would allocate on the audio thread).
*/
TEST (StreamedMonolithPlayback, ASoundInMemoryAboveTheStreamingCapFitsTheSharedConversionBufferAtSmallBlocks)
{
    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    const std::vector<int> lengths = { 60000 };
    TestMonolith stereo (2, lengths);
    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (stereo.info, 0, 0));
    sound->setSampleEnd (lengths[0]);
    // Loading the whole sample lifts the limit on the pitch that applies while a sound streams.
    // The assertion after it makes sure that the notes below really play above that limit.
    sound->loadEntireSample();
    ASSERT_TRUE (sound->isEntireSampleLoaded());

    struct Case { int blockSize, note; };

    for (const auto& c : { Case { 64, 96 }, Case { 64, 108 }, Case { 128, 108 }, Case { 256, 104 }, Case { 1, 120 } })
    {
        juce::AudioBuffer<float> shared (2, StreamingSamplerVoice::getConversionBufferSize (c.blockSize));
        // Both the address and the length of the shared buffer are remembered. A voice that needed
        // more room would have to resize it, which shows in at least one of the two.
        const auto* before = shared.getReadPointer (0);
        const auto sizeBefore = shared.getNumSamples();

        pemra::PemraSampleBuffer temp (false, 2, 8 * 2048 + 16);
        VoiceRig rig (pool);
        rig.voice.prepareToPlay (44100.0, c.blockSize);
        rig.voice.setStreamingBufferDataType (false);
        rig.voice.setTemporaryVoiceBuffers (&temp, nullptr);
        rig.voice.setSharedConversionBuffer (&shared);
        // With a root note of 60, note 108 would read 2 to the power of 48/12 = 16 source samples
        // for each output sample, twice the limit of a streamed sound. A block of 64 samples then
        // needs about 1024 source samples.
        rig.start (*sound, c.note);

        juce::AudioBuffer<float> output (2, c.blockSize);
        float magnitude = 0.0f;

        for (int block = 0; block < 8 && rig.voice.getLoadedSound() != nullptr; ++block)
        {
            output.clear();
            rig.voice.renderNextBlock (output, 0, c.blockSize);
            // Keeps the loudest of up to eight blocks, since a block of a single sample can be
            // zero although the voice plays.
            magnitude = juce::jmax (magnitude, output.getMagnitude (0, c.blockSize));
        }

        EXPECT_GT (magnitude, 0.0f) << "blocks of " << c.blockSize << ", note " << c.note;
        EXPECT_EQ (shared.getNumSamples(), sizeBefore) << "blocks of " << c.blockSize << ", note " << c.note;
        EXPECT_EQ (shared.getReadPointer (0), before) << "blocks of " << c.blockSize << ", note " << c.note;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
// Provides one temporary folder, one running loading thread and the sounds made in it. The tests
// create their own voices, so those are destroyed before the fixture's members they refer to.
class StreamingSamplerVoiceFixture  : public ::testing::Test
{
protected:
    StreamingSamplerVoiceFixture()
    {
        testing::registerTestFormats (formats);
        folder.createDirectory();
        pool.startThread();
    }

    ~StreamingSamplerVoiceFixture() override
    {
        // The sounds are released before the folder is deleted, so files they may still hold open
        // are not removed while in use. A test that keeps its own pointer to a sound extends that
        // sound's life past this line only if the pointer outlives the fixture.
        sounds.clear();
        folder.deleteRecursively();
    }

    // Writes a 24-bit file of 32768 samples and returns a sound that streams it behind a
    // 2048-sample preload. The file name depends only on the channel count, so a second call with
    // the same count writes the same file again but adds a separate sound. The reference stays
    // valid while the array holds the sound.
    StreamingSamplerSound& makeSound (int numChannels)
    {
        const testing::SampleFileSpec spec { "wav", numChannels, 24 };
        const auto file = testing::writeSampleFile (folder, spec, testing::createTestSignal (numChannels, signalLength),
                                                    "sound" + juce::String (numChannels));
        sounds.add (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        sounds.getLast()->checkFileReference();
        sounds.getLast()->setPreloadSize (2048);
        return *sounds.getLast();
    }

    juce::File folder { juce::File::createTempFile ("voice") };
    StreamingSamplerSoundPool soundPool;
    juce::AudioFormatManager& formats = soundPool.getFormatManager();
    juce::ReferenceCountedArray<StreamingSamplerSound> sounds;
    SampleThreadPool pool;
    // A second working buffer that only stretching voices need, with room for two blocks and 16
    // samples: 2 * 512 + 16 = 1040. The voices of one test may share it, as they render one after
    // another.
    juce::AudioBuffer<float> stretchBuffer { 2, 2 * VoiceRig::blockSize + 16 };
};

// The factor is 2 to the power of (note - root) / 12. Note 84 over root 60 gives 4, and 120 gives
// 32, which a streamed sound limits to 8 because its buffers are sized for that, while a sound in
// memory plays it as it is.
TEST_F (StreamingSamplerVoiceFixture, ThePitchFactorIsCappedAtEightOnlyWhileTheSoundStreams)
{
    auto& streamed = makeSound (2);
    auto& inMemory = makeSound (1);
    inMemory.loadEntireSample();

    struct Case { StreamingSamplerSound* sound; int note; double expected; };
    const Case cases[] = {
        { &streamed, 84, 4.0 },
        { &streamed, 120, 8.0 },
        { &inMemory, 120, 32.0 },
        { &streamed, 48, 0.5 },
    };

    StreamingSamplerVoice voice (&pool);

    for (const auto& c : cases)
    {
        voice.setPitchFactor (c.note, 60, c.sound, 1.0);
        EXPECT_NEAR (voice.uptimeDelta, c.expected, 1.0e-9) << c.note;
    }
}

TEST_F (StreamingSamplerVoiceFixture, TheSampleWhereASoundRunsOutIsTheSameAtEveryBlockSize)
{
    // The owner cuts the voice's effects there: the ringing after the end must not last
    // until wherever the host ends the block.
    auto& sound = makeSound (2);

    for (const int note : { 60, 62 })
    {
        // The first block size, 512, sets the reference and the others are compared with it. The
        // expectation at the end is therefore trivially true in the first round.
        int reference = -1;

        for (const int blockSize : { 512, 8, 13, 100 })
        {
            testing::VoiceRig rig (pool);
            rig.start (sound, note);

            // Twice the length of the sample, so the note ends well before the buffer does and
            // there is output left that has to be silent.
            juce::AudioBuffer<float> output (2, 2 * signalLength);
            output.clear();
            int end = -1;

            // Where the block that ended the voice reached past the sample; a block that ended
            // right at the sample's end reports nothing, and the voice ends with it.
            for (int pos = 0; pos < output.getNumSamples() && end < 0; pos += blockSize)
            {
                const auto num = juce::jmin (blockSize, output.getNumSamples() - pos);
                rig.voice.renderNextBlock (output, pos, num);
                testing::waitForLoader (rig.voice.getLoader());

                // The voice lets its sound go in the block in which it ends. The position it
                // reports counts from the start of the output. If it reports -1, the sample ended
                // together with the block, and the block's end is the position.
                if (rig.voice.getLoadedSound() == nullptr)
                    end = rig.voice.getSourceEndSample() >= 0 ? rig.voice.getSourceEndSample() : pos + num;
                else
                    ASSERT_EQ (rig.voice.getSourceEndSample(), -1) << "note " << note << ", block size " << blockSize;
            }

            ASSERT_GT (end, signalLength / 2) << "note " << note << ", block size " << blockSize;
            EXPECT_GT (output.getMagnitude (0, end - 64, 64), 0.0f) << "note " << note << ", block size " << blockSize;
            // The 64 samples before the end have to contain signal and everything after it has to
            // be zero. Together the two checks pin the position down from both sides, so a
            // reported end that is much too late fails as well.
            EXPECT_EQ (output.getMagnitude (0, end, output.getNumSamples() - end), 0.0f) << "note " << note << ", block size " << blockSize;

            if (reference < 0)
                reference = end;

            EXPECT_EQ (end, reference) << "note " << note << ", block size " << blockSize;
        }
    }
}

TEST_F (StreamingSamplerVoiceFixture, AMonoSoundPlaysTheSameOnBothSidesWithAndWithoutStretching)
{
    auto& sound = makeSound (1);

    for (const bool stretch : { false, true })
    {
        VoiceRig rig (pool);
        // The call sets both buffers at once, so the rig's own temporary buffer is passed again
        // along with the one for stretching.
        rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
        rig.voice.setStretchingEnabled (stretch);
        // Skipping the latency in the audio thread makes the first block sound without the loading
        // thread's help. Eight blocks are then enough to hear the stretched note.
        rig.voice.latencySkipMode = StreamingSamplerVoice::skipInAudioThread;
        rig.start (sound);

        juce::AudioBuffer<float> output (2, 8 * VoiceRig::blockSize);
        output.clear();
        rig.render (output);

        EXPECT_GT (output.getMagnitude (0, 0, output.getNumSamples()), 0.1f) << "stretching " << stretch;

        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << "stretching " << stretch << ", at " << i;
    }
}

// The voice's uptime counts source samples, which makes the consumption measurable. At a ratio of
// 0.5, a block of 512 output samples takes 256 from the source. The first block adds the engine's
// latency to that and later ones don't.
TEST_F (StreamingSamplerVoiceFixture, StretchingAtHalfTheRatioConsumesHalfABlockOfSourceAfterTheLatencySkip)
{
    auto& sound = makeSound (2);

    VoiceRig rig (pool);
    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
    rig.voice.setStretchingEnabled (true);
    rig.voice.latencySkipMode = StreamingSamplerVoice::skipInAudioThread;
    rig.voice.stretchRatio = 0.5;
    rig.start (sound);

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
    const auto afterFirstBlock = rig.voice.getVoiceUptime();

    // One sample of tolerance covers a latency that is not a whole number, because the skip itself
    // reads whole samples.
    EXPECT_NEAR (afterFirstBlock, rig.voice.stretcher.getLatency (0.5) + 256.0, 1.0) << "the skip feeds the engine's latency";

    testing::waitForLoader (rig.voice.getLoader());
    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

    EXPECT_DOUBLE_EQ (rig.voice.getVoiceUptime() - afterFirstBlock, 256.0);
}

namespace
{
    /** Leaves a large stretch of the stack below the caller's frame full of NaN, where the
        scratch of a call made next from the same frame lies.
    */
    __attribute__ ((noinline)) void fillTheStackBelowWithNaN()
    {
        // 64 * 1024 floats take 256 KiB of stack. The array is volatile so that the writes are not
        // optimised away although nothing reads them, and the function must not be inlined, or the
        // array would become part of the caller's frame instead of lying below it.
        volatile float junk[64 * 1024];

        for (int i = 0; i < (int) std::size (junk); ++i)
            junk[i] = std::numeric_limits<float>::quiet_NaN();
    }
}

// The engine takes the latency rounded to whole samples: a skip that reads the source for the
// latency cut off instead feeds it one sample it never wrote, whatever its scratch held (the
// stack; NaN here, as it was once under AddressSanitizer), and the note comes out broken.
TEST_F (StreamingSamplerVoiceFixture, ALatencySkipFeedsTheEngineOnlySamplesItReadFromTheSound)
{
    auto& sound = makeSound (2);

    for (const int mode : { (int) StreamingSamplerVoice::skipInAudioThread, (int) StreamingSamplerVoice::skipOnLoadingThread })
    {
        VoiceRig rig (pool);
        rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
        rig.voice.setStretchingEnabled (true);
        rig.voice.latencySkipMode = mode;

        // A ratio whose latency lies well over half a sample above a whole number.
        double ratio = 0.0;

        // Looks for a stretch ratio between 0.5 and 1.5 whose latency has a fraction between 0.6
        // and 0.9. For a latency of 2000.7, rounding gives 2001 and cutting off gives 2000, so the
        // two ways of counting differ by one sample. With a fraction below a half they would agree
        // and the test would show nothing.
        for (int i = 0; i < 1000 && ratio == 0.0; ++i)
        {
            const auto r = 0.5 + i * 0.001;
            const auto latency = rig.voice.stretcher.getLatency (r);

            if (latency - std::floor (latency) > 0.6 && latency - std::floor (latency) < 0.9)
                ratio = r;
        }

        ASSERT_GT (ratio, 0.0);
        rig.voice.stretchRatio = ratio;
        rig.voice.sourceSamples = VoiceRig::blockSize * ratio;
        rig.start (sound);

        juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
        int numSounding = 0;

        for (int block = 0; block < 20 && rig.voice.getLoadedSound() != nullptr; ++block)
        {
            // sourceSamples says how much source the coming block takes, and the owner sets it
            // before each block. It has to match the ratio: at 0.75 a block of 512 takes 384.
            rig.voice.sourceSamples = VoiceRig::blockSize * ratio;
            // Called directly before the block and from the same frame, so that the voice's local
            // buffers land on the memory just filled. A call in between could overwrite part of
            // it.
            fillTheStackBelowWithNaN();
            rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

            // One NaN fed to the engine spreads through its state into the output, so checking for
            // finite samples is enough to find a single source sample that was not written.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < VoiceRig::blockSize; ++i)
                    ASSERT_TRUE (std::isfinite (output.getSample (c, i))) << "mode " << mode << ", block " << block << ", sample " << i;

            numSounding += output.getMagnitude (0, VoiceRig::blockSize) > 0.0f ? 1 : 0;

            // The loading thread's skip runs there, from its own stack.
            testing::waitForLoader (rig.voice.getLoader());
        }

        // Finite output could also be silence, so more than ten of the twenty blocks have to
        // sound. The rest leaves room for the blocks that pass while the loading thread still
        // skips the latency.
        EXPECT_GT (numSounding, 10) << "mode " << mode;
    }
}

// Checks the handover in both directions. As long as the skip is queued, the block is silent and
// the uptime stays at 0. After it has run, the finishing callback has come and the uptime has
// moved, although no block was rendered in between. The skip mode is left at its default here.
TEST_F (StreamingSamplerVoiceFixture, ALatencySkipOnTheLoadingThreadKeepsTheVoiceSilentUntilItIsDone)
{
    auto& sound = makeSound (2);

    VoiceRig rig (pool);
    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
    rig.voice.setStretchingEnabled (true);
    rig.voice.setVoiceIndex (7);

    // Both are atomic because the finishing callback comes from the loading thread while the test
    // reads the values on its own. -1 stands for a callback that has not come yet, and 7 is the
    // voice index set above.
    std::atomic<int> started { -1 }, finished { -1 };
    rig.voice.setVoiceResetCallback ([&] (bool isStart, int index) { (isStart ? started : finished) = index; });

    // The loading thread is busy until the test lets it go, so the skip waits.
    testing::BlockedSampleJob busy (10000);
    pool.addJob (&busy);

    // The blocking job has to be running before the note starts. If it were still queued, the
    // thread could take the skip first and the voice would not be silent.
    while (! busy.started.load())
        juce::Thread::sleep (1);

    rig.start (sound);

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
    output.clear();
    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

    EXPECT_EQ (started.load(), 7);
    EXPECT_EQ (finished.load(), -1);
    EXPECT_EQ (output.getMagnitude (0, VoiceRig::blockSize), 0.0f);
    EXPECT_EQ (rig.voice.getVoiceUptime(), 0.0) << "the voice moved on while the engine was fed";

    busy.release();
    testing::waitForLoader (rig.voice.getLoader());
    EXPECT_EQ (finished.load(), 7);
    EXPECT_GT (rig.voice.getVoiceUptime(), 0.0);

    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
    EXPECT_NE (rig.voice.getLoadedSound(), nullptr);
}

/** The owner's prefetch queue belongs to the thread that renders the owner: the latency skip
    on the loading thread interpolates without it, so the lines the owner queued while the
    skip waits are all still there when the skip is done.
*/
TEST_F (StreamingSamplerVoiceFixture, ALatencySkipOnTheLoadingThreadTakesNoLineFromTheOwnersPrefetchQueue)
{
    auto& sound = makeSound (2);

    VoiceRig rig (pool);
    // Declared outside the voice, which gets only a pointer to it. The test takes the place of the
    // owner here, so it alone is allowed to fill and empty the queue.
    PrefetchQueue queue;
    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
    rig.voice.setStretchingEnabled (true);
    rig.voice.setPrefetchQueue (&queue);

    std::atomic<bool> skipped { false };
    // The callback also reports the start of the skip, so only a call with isStart false sets the
    // flag.
    rig.voice.setVoiceResetCallback ([&] (bool isStart, int) { if (! isStart) skipped = true; });

    testing::BlockedSampleJob busy (10000);
    pool.addJob (&busy);

    while (! busy.started.load())
        juce::Thread::sleep (1);

    rig.start (sound);

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

    // What the owner queues for its next voices while the skip waits for the loading thread.
    alignas (64) static char nextVoices[16 * 1024];
    // Sixteen ranges of ten lines each give 160 entries, spaced 1024 bytes apart in the static
    // array. The memory is never read; only the number of queued lines counts.
    constexpr int numRanges = 16, linesPerRange = 10;

    for (int r = 0; r < numRanges; ++r)
        queue.range (nextVoices + r * 1024, linesPerRange * CachePrefetch::lineSize);

    busy.release();
    testing::waitForLoader (rig.voice.getLoader());
    ASSERT_TRUE (skipped.load()) << "the skip ran on the loading thread";

    int numLeft = 0;

    // Takes out one line at a time and counts. The limit of 1000 ends the loop even if the queue
    // did not empty, and the comparison with 160 then fails instead of the test hanging.
    for (; ! queue.isEmpty() && numLeft < 1000; ++numLeft)
        queue.fetchNext (1);

    EXPECT_EQ (numLeft, numRanges * linesPerRange);
}

using StreamingSamplerVoiceConcurrency = StreamingSamplerVoiceFixture;

// A note start must not wait for a lock that another thread holds for long. The test stops that
// other thread inside the engine's configure call, starts a note on a third thread and measures
// from outside whether it returns in time.
TEST_F (StreamingSamplerVoiceConcurrency, AStretchingNoteStartsPromptlyWhileAnotherThreadHoldsTheEnginesLock)
{
    auto& sound = makeSound (2);

    for (const int mode : { (int) StreamingSamplerVoice::skipInAudioThread, 0 })
    {
        std::atomic<bool> gateClosed { false };
        // The gate's flag and events are declared before the rig, because the engine that refers
        // to them belongs to the rig's voice and must be gone first.
        juce::WaitableEvent configureEntered, gateOpened, noteStarted;

        VoiceRig rig (pool);
        rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
        // The factory answers only to its own name and returns null for other engines. It is added
        // before stretching is switched on, since that call asks for the engine by name.
        rig.voice.stretcher.addEngineFactory ([&] (const juce::Identifier& id) -> timestretch_engine_base*
        {
            return id == juce::Identifier ("gated") ? new testing::GatedStretchEngine (gateClosed, configureEntered, gateOpened) : nullptr;
        });
        // The engine is created while the gate is still open, so any configuration done here
        // passes. Closing the gate earlier could stop the test's own thread.
        rig.voice.setStretchingEnabled (true, "gated");
        rig.voice.latencySkipMode = mode;

        // Another channel count and rate than the note's, so that its start would reconfigure.
        gateClosed = true;
        // Runs on its own thread because it stays inside configure until the gate opens. The event
        // that the engine signals on entry tells the test that the call is now under way.
        std::thread holder ([&] { rig.voice.stretcher.configure (1, 48000.0); });
        ASSERT_TRUE (configureEntered.wait (5000));

        std::thread audio ([&]
        {
            juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
            rig.start (sound);
            rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
            noteStarted.signal();
        });

        // An expectation and not an assertion: on failure the test has to go on, open the gate and
        // join both threads. Leaving the function with running std::thread objects would terminate
        // the program.
        EXPECT_TRUE (noteStarted.wait (2000)) << "mode " << mode << ": the note start waited for the lock";

        // The flag is cleared before the event is signalled, so a thread woken by the event
        // already finds the gate open.
        gateClosed = false;
        gateOpened.signal();
        holder.join();
        audio.join();
    }
}

TEST_F (StreamingSamplerVoiceConcurrency, ALatencySkipDroppedFromTheLoadingQueueIsHandedOverAgainAndTheNotePlays)
{
    // A deferred change drops every queued job, the loader holding a voice's skip too; the
    // voice plays on, or is reset (as the change's suspension does) and plays its next note.
    auto& sound = makeSound (2);

    for (const bool resetAndRestart : { false, true })
    {
        VoiceRig rig (pool);
        rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
        rig.voice.setStretchingEnabled (true);
        rig.voice.latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;

        // This job is not released by the test. It ends by itself after a short while, which the
        // loop further down relies on when it waits for finished.
        testing::BlockedSampleJob busy (100);
        pool.addJob (&busy);

        while (! busy.started.load())
            juce::Thread::sleep (1);

        juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
        rig.voice.stretchRatio = 1.0;
        rig.voice.sourceSamples = VoiceRig::blockSize;
        rig.start (sound);
        rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
        // Establishes that the skip has been handed over and has not run. Otherwise clearing the
        // queue below would drop nothing that matters.
        ASSERT_TRUE (rig.voice.getLoader().isSkipPending());

        // Throws out the queued jobs, the loader with its skip among them, while the blocking job
        // keeps running. The voice must not go on waiting for a job that no longer exists.
        pool.clearPendingTasks();

        if (resetAndRestart)
        {
            rig.voice.resetVoice();

            while (! busy.finished.load())
                juce::Thread::sleep (1);

            rig.start (sound);
        }

        float peak = 0.0f;
        int numSounding = 0;

        // Ends as soon as thirty blocks have sounded. At a ratio of 1 these take 30 * 512 = 15360
        // samples, so the note has enough material left after the latency. The limit of 400 blocks
        // only matters when the voice stays silent.
        for (int b = 0; b < 400 && numSounding < 30 && rig.voice.getLoadedSound() != nullptr; ++b)
        {
            rig.voice.sourceSamples = VoiceRig::blockSize;
            rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
            peak = output.getMagnitude (0, VoiceRig::blockSize);
            numSounding += peak > 0.0f ? 1 : 0;
            testing::waitForLoader (rig.voice.getLoader());
            juce::Thread::sleep (1);
        }

        EXPECT_EQ (numSounding, 30) << "the note stayed silent or ended early, reset: " << resetAndRestart;
        EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0) << "reset: " << resetAndRestart;
    }
}

TEST_F (StreamingSamplerVoiceConcurrency, AVoiceResetWhileItsLatencyIsSkippedOnTheLoadingThreadEndsTheNote)
{
    auto& sound = makeSound (2);

    VoiceRig rig (pool);
    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
    rig.voice.setStretchingEnabled (true);
    rig.voice.latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;

    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
    // The fixed seed gives the same ratios and pauses in each run. What still varies is the timing
    // of the loading thread.
    juce::Random random (17);

    // What the owner sets before each block, as it does while the skip may run.
    auto prepareBlock = [&]
    {
        rig.voice.stretchRatio = 0.5 + random.nextDouble();
        rig.voice.sourceSamples = VoiceRig::blockSize * rig.voice.stretchRatio;
    };

    // The audio thread kills, steals and restarts the voice while the skip it handed over may
    // be waiting, running or over.
    for (int round = 0; round < 300; ++round)
    {
        prepareBlock();
        rig.start (sound);
        rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
        prepareBlock();

        // Burns a random amount of time that is much shorter than a sleep could be. The fence
        // emits no instruction but keeps the compiler from removing the loop.
        for (int spin = random.nextInt (20000); --spin > 0;)
            std::atomic_signal_fence (std::memory_order_seq_cst);

        rig.voice.resetVoice();

        // Each third round restarts the voice directly after the reset and resets it again, so
        // that a second note may meet the skip of the first while it is still in hand.
        if (round % 3 == 0)
        {
            rig.start (sound);
            rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
            prepareBlock();
            rig.voice.resetVoice();
        }

        prepareBlock();
        rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
    }

    // The last skip may still be in hand: the reset marked during it happens after it.
    auto& loader = rig.voice.getLoader();

    // Waits until the loader is neither queued nor being worked on, for five seconds at most. The
    // block rendered after that gives the voice the chance to carry out a reset that was only
    // marked.
    for (const auto end = juce::Time::getMillisecondCounter() + 5000;
         (loader.isQueued() || loader.isInHand()) && juce::Time::getMillisecondCounter() < end;)
        juce::Thread::sleep (1);

    rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

    EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "a reset during the skip was lost";
    EXPECT_EQ (rig.voice.getVoiceUptime(), 0.0);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (StreamingSamplerVoiceFixture, AReleaseStartCrossfadesIntoTheReleasePortionAndPlaysItToTheEnd)
{
    // Six blocks put the request at output sample 3072, which is still far in front of the release
    // start at 20000. The output after the jump therefore can't be mistaken for the note simply
    // playing on.
    constexpr int releaseStart = 20000, requestBlock = 6;

    // The fade times are no fade, exactly two blocks, and 700 samples, which end inside the second
    // block.
    struct Case { int fadeTime; };
    const Case cases[] = { { 0 }, { 1024 }, { 700 } };

    auto& sound = makeSound (2);
    const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));

    for (const auto& c : cases)
    {
        StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
        options->releaseFadeTime = c.fadeTime;
        // The sound is shared by all cases, so options and release start are set again for each of
        // them before a new voice starts.
        sound.setReleaseStartOptions (options);
        sound.setReleaseStart (releaseStart);
        ASSERT_NE (sound.getReleaseStartData(), nullptr);

        VoiceRig rig (pool);
        rig.start (sound);

        juce::AudioBuffer<float> output (2, 40 * VoiceRig::blockSize);
        output.clear();

        int pos = 0;

        for (; pos < requestBlock * VoiceRig::blockSize; pos += VoiceRig::blockSize)
        {
            rig.voice.renderNextBlock (output, pos, VoiceRig::blockSize);
            testing::waitForLoader (rig.voice.getLoader());
        }

        rig.voice.requestReleaseStart();

        // The fade takes whole blocks; after it the release portion plays on unchanged.
        const auto numFadeBlocks = (c.fadeTime + VoiceRig::blockSize - 1) / VoiceRig::blockSize;
        const auto jumpEnd = pos + juce::jmax (1, numFadeBlocks) * VoiceRig::blockSize;

        for (; pos < output.getNumSamples() && rig.voice.getLoadedSound() != nullptr; pos += VoiceRig::blockSize)
        {
            rig.voice.renderNextBlock (output, pos, VoiceRig::blockSize);
            testing::waitForLoader (rig.voice.getLoader());
        }

        EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "fade " << c.fadeTime << ": the release portion ends with the sample";

        // Where the release portion stands at the end of the fade: its start, the fade and
        // the overshoot of the last faded block.
        const auto releasePositionAtJump = releaseStart + juce::jmax (c.fadeTime, numFadeBlocks * VoiceRig::blockSize);
        const auto numAfterJump = signalLength - releasePositionAtJump;

        // Compares the output with the file up to the sample's last value, without any tolerance.
        // The file is 24-bit and the pitch is 1, so the voice has nothing to interpolate or round
        // here.
        for (int i = 0; i < numAfterJump; ++i)
        {
            ASSERT_EQ (output.getSample (0, jumpEnd + i), fileData.getSample (0, releasePositionAtJump + i))
                << "fade " << c.fadeTime << ", " << i << " samples after the fade";
        }

        EXPECT_EQ (output.getMagnitude (jumpEnd + numAfterJump, VoiceRig::blockSize), 0.0f) << "fade " << c.fadeTime;

        // Before the request the voice played the file.
        for (int i = 0; i < requestBlock * VoiceRig::blockSize; ++i)
            ASSERT_EQ (output.getSample (1, i), fileData.getSample (1, i));
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** A voice through a JUCE synthesiser: the synthesiser's voice holds the sound it plays. */
struct SynthesiserWithOneStreamingVoice  : public juce::Synthesiser
{
    explicit SynthesiserWithOneStreamingVoice (SampleThreadPool& pool)
    {
        // addVoice hands the voice to the synthesiser, which deletes it. The plain pointer kept
        // here is only for access and must not be deleted.
        voice = new StreamingSamplerVoice (&pool);
        addVoice (voice);
        setCurrentPlaybackSampleRate (44100.0);
        voice->prepareToPlay (44100.0, VoiceRig::blockSize);
        voice->setTemporaryVoiceBuffers (&temp, nullptr);
    }

    pemra::PemraSampleBuffer temp { true, 2, VoiceRig::blockSize * 8 + 16 };
    StreamingSamplerVoice* voice = nullptr;
};

// Drops the references to a playing sound one after another until the voice holds the last one,
// and then stops the voice. The voice must let go in an order that still allows the loading thread
// to give the file back, so the sound may only disappear after that.
TEST_F (StreamingSamplerVoiceFixture, StoppingAVoiceThatHoldsTheLastReferenceToItsSoundGivesTheFileBackBeforeTheSoundGoes)
{
    // Its own sound, so that the voice can be left its only holder.
    StreamingSamplerSound::Ptr sound (&makeSound (2));
    // Removes the fixture's reference, which leaves the test's own pointer as the only one until
    // the synthesiser gets the sound.
    sounds.clear();

    const juce::uint8 mapping[] = { 0, 127, 0, 127, 60 };
    // The synthesiser asks its sounds whether they apply to a note, so the mapping has to be in
    // place before the note-on is processed.
    sound->setBasicMappingData (mapping);

    SynthesiserWithOneStreamingVoice synth (pool);
    synth.addSound (sound.get());

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    juce::AudioBuffer<float> output (2, VoiceRig::blockSize);
    synth.renderNextBlock (output, midi, 0, VoiceRig::blockSize);
    testing::waitForLoader (synth.voice->getLoader());

    ASSERT_EQ (sound->getNumVoicesStreaming(), 1) << "the first read raised the count";

    // A weak reference watches the sound without keeping it alive. It turns null when the sound is
    // deleted, which is the event the end of the test waits for.
    juce::WeakReference<StreamingSamplerSound> watched (sound.get());
    synth.clearSounds();
    sound = nullptr;
    ASSERT_NE (watched.get(), nullptr) << "the playing voice still holds the sound";

    // Stops every voice without the synthesiser holding the sound meanwhile.
    synth.allNotesOff (0, false);

    EXPECT_EQ (synth.voice->getLoadedSound(), nullptr);

    // The file is given back on the loading thread, which lets the sound go.
    const auto end = juce::Time::getMillisecondCounter() + 5000;

    // The deletion happens on another thread, so the test looks for it once a millisecond and
    // gives up after five seconds. The final expectation tells the two outcomes apart.
    while (watched.get() != nullptr && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (1);

    EXPECT_EQ (watched.get(), nullptr);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** A sound with a release start keeps the file as it is in its preload, loop or not. */
struct LoopWithReleaseStartCase
{
    // Positions count from the start of the file, also where the sample starts later. A
    // preloadSize of -1 keeps the whole sample in memory, and the test below asserts exactly that
    // for such rows.
    int fileLength, preloadSize, sampleStart, sampleEnd, loopStart, loopEnd, crossfade, releaseStart;
};

StreamingSamplerSound::Ptr makeLoopedSoundWithReleaseStart (StreamingSamplerSoundPool& pool, const juce::File& file,
                                                            const LoopWithReleaseStartCase& c, int releaseFadeTime = 4096)
{
    StreamingSamplerSound::Ptr sound (new StreamingSamplerSound (file.getFullPathName(), pool));
    sound->checkFileReference();

    // The options come first and the release start last, so the fade time is known when the sound
    // prepares its release data. The sample range is set before the loop, which has to lie inside
    // it.
    StreamingHelpers::ReleaseStartOptions::Ptr options (new StreamingHelpers::ReleaseStartOptions());
    options->releaseFadeTime = releaseFadeTime;
    sound->setReleaseStartOptions (options);

    sound->setDelayPreloadInitialisation (true);
    sound->setPreloadSize (c.preloadSize);
    sound->setSampleEnd (c.sampleEnd);
    sound->setSampleStart (c.sampleStart);
    sound->setLoopEnabled (true);
    sound->setLoopEnd (c.loopEnd);
    sound->setLoopStart (c.loopStart);
    sound->setLoopCrossfade (c.crossfade);
    sound->setReleaseStart (c.releaseStart);
    sound->setDelayPreloadInitialisation (false);
    return sound;
}

TEST_F (StreamingSamplerVoiceFixture, ALoopEndingInsideThePreloadOfASoundWithAReleaseStartLoopsFromTheFirstPass)
{
    const LoopWithReleaseStartCase cases[] = {
        { 32768, 8192, 0, 32768, 1000, 3000, 0, 20000 },      // streamed
        { 32768, 8192, 0, 32768, 1000, 3000, 300, 20000 },
        { 6000, -1, 0, 6000, 1000, 3000, 200, 5000 },          // held in memory
        { 6000, -1, 1000, 3000, 1500, 2500, 0, 2800 },
    };

    for (const auto& c : cases)
    {
        const auto file = testing::writeSampleFile (folder, { "wav", 2, 24 }, testing::createTestSignal (2, c.fileLength), "released");
        const auto fileData = testing::readWholeFile (formats, file);
        auto sound = makeLoopedSoundWithReleaseStart (soundPool, file, c);

        ASSERT_NE (sound->getReleaseStartData(), nullptr);
        ASSERT_EQ (sound->isEntireSampleLoaded(), c.preloadSize == -1);

        // The voice starts at the sample start, so the reference needs a signal that begins there.
        // With sampleStart 1000, file position 1500 becomes 500 in this copy, and the loop
        // 1500-2500 becomes 500-1500.
        juce::AudioBuffer<float> fromSampleStart (2, c.fileLength - c.sampleStart);

        for (int ch = 0; ch < 2; ++ch)
            fromSampleStart.copyFrom (ch, 0, fileData, ch, c.sampleStart, fromSampleStart.getNumSamples());

        constexpr int numToRender = 20000;
        // The fade length is taken from the sound and not from the case, so that the reference
        // fades over the area the sound really uses.
        const auto expected = testing::renderLoopReference (fromSampleStart, c.loopStart - c.sampleStart, c.loopEnd - c.sampleStart,
                                                            sound->getCrossfadeArea().getLength(), numToRender);

        VoiceRig rig (pool);
        rig.start (*sound);

        juce::AudioBuffer<float> output (2, numToRender);
        output.clear();
        rig.render (output);

        EXPECT_NE (rig.voice.getLoadedSound(), nullptr);

        int firstDifference = -1;

        for (int i = 0; i < numToRender && firstDifference < 0; ++i)
            for (int ch = 0; ch < 2; ++ch)
                if (std::abs (output.getSample (ch, i) - expected.getSample (ch, i)) > 1.0e-6f)
                    firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << "loop " << c.loopStart << "-" << c.loopEnd << ", crossfade " << c.crossfade
                                        << (c.preloadSize == -1 ? ", in memory" : ", streamed");
    }
}

TEST_F (StreamingSamplerVoiceFixture, AVoiceInMemoryReleasedAfterItsLoopWrappedPlaysTheReleasePortionFromItsStart)
{
    constexpr int releaseStart = 5000, shortFileLength = 6000;
    const auto file = testing::writeSampleFile (folder, { "wav", 2, 24 }, testing::createTestSignal (2, shortFileLength), "released");
    const auto fileData = testing::readWholeFile (formats, file);

    // The loop wraps every 2000 samples: after 2, 3 and 20 blocks it wrapped 0, 0 and 4 times.
    for (const int blocksBeforeRelease : { 2, 3, 20 })
    {
        // The last argument sets the release fade to 0 in place of the default 4096, and the loop
        // 1000-3000 has no crossfade. Each output sample is then an unmixed sample of the file and
        // can be compared exactly.
        auto sound = makeLoopedSoundWithReleaseStart (soundPool, file, { shortFileLength, -1, 0, shortFileLength, 1000, 3000, 0, releaseStart }, 0);
        ASSERT_TRUE (sound->isEntireSampleLoaded());

        VoiceRig rig (pool);
        rig.start (*sound);

        juce::AudioBuffer<float> output (2, 40 * VoiceRig::blockSize);
        output.clear();

        int pos = 0;

        for (; pos < blocksBeforeRelease * VoiceRig::blockSize; pos += VoiceRig::blockSize)
            rig.voice.renderNextBlock (output, pos, VoiceRig::blockSize);

        // With no fade time the jump is made at the end of the block that asks for it.
        rig.voice.requestReleaseStart();
        rig.voice.renderNextBlock (output, pos, VoiceRig::blockSize);
        pos += VoiceRig::blockSize;
        // The output after this point has to be the file from releaseStart on. A voice that
        // carried the samples of its past loop passes into the new position would start later in
        // the file: after four passes of 2000 samples it would be off by 8000.
        const auto jumpEnd = pos;

        for (; pos < output.getNumSamples() && rig.voice.getLoadedSound() != nullptr; pos += VoiceRig::blockSize)
            rig.voice.renderNextBlock (output, pos, VoiceRig::blockSize);

        EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "the release portion ends with the sample";

        int firstDifference = -1;

        // The release portion is 6000 - 5000 = 1000 samples long. The comparison covers 998 of
        // them and leaves out the last two.
        for (int i = 0; i < shortFileLength - releaseStart - 2 && firstDifference < 0; ++i)
            if (output.getSample (0, jumpEnd + i) != fileData.getSample (0, releaseStart + i))
                firstDifference = i;

        EXPECT_EQ (firstDifference, -1) << blocksBeforeRelease << " blocks before the release";
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST_F (StreamingSamplerVoiceFixture, AVoiceOfASoundHeldInMemoryNeverOpensItsFile)
{
    constexpr int shortFileLength = 6000;
    const auto file = testing::writeSampleFile (folder, { "wav", 2, 24 }, testing::createTestSignal (2, shortFileLength), "inMemory");

    // Loops that end at the sample's end and a sample start behind the file's start, played
    // through their loop, released and played to the end.
    const LoopWithReleaseStartCase cases[] = {
        { shortFileLength, -1, 0, 3000, 1000, 3000, 0, 2500 },
        { shortFileLength, -1, 1000, 3000, 1500, 2500, 100, 2800 },
        { shortFileLength, -1, 0, shortFileLength, 1000, 3000, 0, 5000 },
    };

    for (const auto& c : cases)
    {
        auto sound = makeLoopedSoundWithReleaseStart (soundPool, file, c, 300);
        ASSERT_TRUE (sound->isEntireSampleLoaded());
        // The file handle is closed by hand and checked. If it is open again at the end, something
        // during playback must have opened it.
        sound->closeFileHandle();
        ASSERT_FALSE (sound->areFileHandlesOpen());

        VoiceRig rig (pool);
        rig.start (*sound);

        // A pitch that is no whole number lets block ends fall on every sample position.
        rig.voice.uptimeDelta = 1.0137;

        juce::AudioBuffer<float> output (2, 40 * VoiceRig::blockSize);

        for (int b = 0; b < 40 && rig.voice.getLoadedSound() != nullptr; ++b)
        {
            // After thirty blocks the note has gone round its loop several times. The ten blocks
            // that remain cover about 5190 source samples, more than the longest release portion
            // of 1000, so the voice comes to its end within the loop.
            if (b == 30)
                rig.voice.requestReleaseStart();

            rig.voice.renderNextBlock (output, b * VoiceRig::blockSize, VoiceRig::blockSize);
        }

        EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "the release portion ends with the sample";
        EXPECT_FALSE (sound->areFileHandlesOpen()) << "sample start " << c.sampleStart << ", loop end " << c.loopEnd;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** The sampler no longer clears a voice's buffer before the voice renders: whatever part of
    the block the voice does not play must come out as zeros, not as what the buffer held.
*/
TEST_F (StreamingSamplerVoiceFixture, TheSilentPartsOfABlockOverwriteWhatTheBufferHeld)
{
    auto& sound = makeSound (2);
    VoiceRig rig (pool);
    constexpr int block = VoiceRig::blockSize;
    constexpr float stale = 0.5f;

    juce::AudioBuffer<float> output (2, 3 * block);

    // A start 700 samples late: the first block is silent, the second plays its last 324.
    rig.voice.setSampleStartModValue (-700);
    rig.start (sound);

    // Filled with a value that a test can recognise. A voice that only skipped its silent part,
    // without writing to it, would leave 0.5 standing there.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (output.getWritePointer (ch), stale, output.getNumSamples());

    rig.voice.renderNextBlock (output, 0, block);
    testing::waitForLoader (rig.voice.getLoader());
    rig.voice.renderNextBlock (output, block, block);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (output.getMagnitude (ch, 0, 700), 0.0f) << "channel " << ch;

        // The sounding part is only checked for the old value, not for the right samples, which
        // another test covers.
        for (int i = 700; i < 2 * block; ++i)
            ASSERT_NE (output.getSample (ch, i), stale) << "channel " << ch << " at " << i;
    }

    // A voice without a sound writes zeros too.
    rig.voice.resetVoice();
    // Uses the third block, which still holds the stale value, for a voice that has no sound at
    // all.
    rig.voice.renderNextBlock (output, 2 * block, block);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (output.getMagnitude (ch, 2 * block, block), 0.0f) << "channel " << ch;
}

/** While the loading thread has yet to skip a stretching voice's latency, every block the
    voice is asked for comes out as zeros, not as what the buffer held.
*/
TEST_F (StreamingSamplerVoiceFixture, TheBlocksWhileALatencySkipWaitsOverwriteWhatTheBufferHeld)
{
    auto& sound = makeSound (2);

    VoiceRig rig (pool);
    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
    rig.voice.setStretchingEnabled (true);
    rig.voice.latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;

    // The loading thread is busy until the test lets it go, so the skip waits.
    testing::BlockedSampleJob busy (10000);
    pool.addJob (&busy);

    while (! busy.started.load())
        juce::Thread::sleep (1);

    rig.start (sound);

    constexpr int block = VoiceRig::blockSize;
    juce::AudioBuffer<float> output (2, 3 * block);

    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (output.getWritePointer (ch), 0.5f, output.getNumSamples());

    for (int b = 0; b < 3; ++b)
        rig.voice.renderNextBlock (output, b * block, block);

    // If the blocking job had ended by itself, the skip might have run and the voice might have
    // played. The assertion keeps such a run from being judged as if the skip had waited.
    ASSERT_FALSE (busy.finished.load()) << "the skip was meant to wait throughout";
    busy.release();

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (output.getMagnitude (ch, 0, 3 * block), 0.0f) << "channel " << ch;
}

/** A note that starts late stays silent for the delay and then plays the sample from its
    first sample on, as one started on time would, whether the delay ends inside the first
    block, in a later one or on a block's edge.
*/
TEST_F (StreamingSamplerVoiceFixture, ALateNotePlaysTheSampleFromItsStartAfterTheDelay)
{
    auto& sound = makeSound (2);
    const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));

    // With blocks of 512, a delay of 100 ends in the first block, 700 in the second, 1024 exactly
    // at a block's edge and 1500 in the third. At the edge a whole block is silent and the next
    // one plays from its first sample.
    for (const int delay : { 100, 700, 1024, 1500 })
    {
        VoiceRig rig (pool);
        rig.voice.setSampleStartModValue (-delay);
        rig.start (sound);

        juce::AudioBuffer<float> output (2, 8 * VoiceRig::blockSize);
        output.clear();
        rig.render (output);

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (output.getMagnitude (ch, 0, delay), 0.0f) << "delay " << delay << ", channel " << ch;

            for (int i = delay; i < output.getNumSamples(); ++i)
                ASSERT_NEAR (output.getSample (ch, i), fileData.getSample (ch, i - delay), 1.0e-6f)
                    << "delay " << delay << ", channel " << ch << ", at " << i;
        }
    }
}

TEST_F (StreamingSamplerVoiceFixture, ASeekPlaysTheSampleFromTheNewPositionInsideAndBeyondThePreload)
{
    auto& sound = makeSound (2);
    const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));

    // Two blocks put the voice at 1024, so 300 is a jump back and 1500 a jump forward, both inside
    // the preload of 2048. From 25000 the ten blocks rendered afterwards reach 30120, which is
    // still inside the file.
    struct Case { int playedBefore; double target; };
    const Case cases[] = { { 2, 300.0 }, { 2, 1500.0 }, { 1, 10000.0 }, { 12, 700.0 }, { 3, 25000.0 } };

    for (const auto& c : cases)
    {
        VoiceRig rig (pool);
        rig.start (sound);

        juce::AudioBuffer<float> before (2, c.playedBefore * VoiceRig::blockSize);
        rig.render (before);

        ASSERT_TRUE (rig.voice.seek (c.target)) << "to " << c.target;
        // The position changes within the call to seek, before the next block is rendered. The
        // reads for the new position are only asked for, and the test waits for them so that the
        // first block has its data.
        EXPECT_EQ (rig.voice.getVoiceUptime(), c.target);
        testing::waitForLoader (rig.voice.getLoader());

        juce::AudioBuffer<float> after (2, 10 * VoiceRig::blockSize);
        after.clear();
        rig.render (after);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < after.getNumSamples(); ++i)
                ASSERT_NEAR (after.getSample (ch, i), fileData.getSample (ch, (int) c.target + i), 1.0e-6f)
                    << "to " << c.target << " after " << c.playedBefore << " blocks, channel " << ch << ", at " << i;
    }
}

// Compares a voice sent back to a position with a new voice started there. An engine that kept
// anything of the audio before the jump would sound different from one that starts empty.
TEST_F (StreamingSamplerVoiceFixture, AStretchingVoiceThatJumpsPlaysOnAsANoteStartedAtTheTarget)
{
    auto& sound = makeSound (2);
    constexpr int target = 1200;
    constexpr int numAfter = 8 * VoiceRig::blockSize;

    auto makeRig = [&]
    {
        // Rigs are returned by pointer so that they don't move in memory: the voice keeps the
        // address of the rig's temporary buffer.
        auto rig = std::make_unique<VoiceRig> (pool);
        rig->voice.setTemporaryVoiceBuffers (&rig->temp, &stretchBuffer);
        rig->voice.setStretchingEnabled (true);
        rig->voice.latencySkipMode = StreamingSamplerVoice::skipInAudioThread;
        rig->voice.stretchRatio = 0.75;
        return rig;
    };

    // Played on past the target, then sent back to it.
    auto jumping = makeRig();
    jumping->start (sound);
    juce::AudioBuffer<float> before (2, 6 * VoiceRig::blockSize);
    jumping->render (before);
    ASSERT_GT (jumping->voice.getVoiceUptime(), (double) target);

    // Both voices' first reads behind the preload are done before their next blocks.
    auto waitForTheRead = [] (VoiceRig& rig)
    {
        for (auto& loader = rig.voice.getLoader(); loader.isQueued() || loader.isRunning();)
            juce::Thread::sleep (1);
    };

    ASSERT_TRUE (jumping->voice.seek (target));
    waitForTheRead (*jumping);
    juce::AudioBuffer<float> jumped (2, numAfter);
    jumped.clear();
    jumping->render (jumped);

    auto starting = makeRig();
    // A positive start value begins the note inside the sample, here at 1200, which is still in
    // the preload.
    starting->voice.setSampleStartModValue (target);
    starting->start (sound);
    waitForTheRead (*starting);
    juce::AudioBuffer<float> started (2, numAfter);
    started.clear();
    starting->render (started);

    ASSERT_GT (started.getMagnitude (0, numAfter), 0.1f);

    // The engine starts afresh from the same input: the jump is exact.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numAfter; ++i)
            ASSERT_NEAR (jumped.getSample (ch, i), started.getSample (ch, i), 1.0e-6f) << "channel " << ch << ", at " << i;

    EXPECT_DOUBLE_EQ (jumping->voice.getVoiceUptime(), starting->voice.getVoiceUptime());
}

TEST_F (StreamingSamplerVoiceFixture, AStretchingVoiceThatJumpsStartsItsEngineFromTheFileAsAVoiceWithTheWholeSampleInMemoryDoes)
{
    // The engine's latency is longer than a streaming buffer: the skip after the jump reads
    // the target's stretch and part of the one after it.
    auto& streamed = makeSound (2);
    // A second sound on the same file, loaded completely. It doesn't depend on the disk, so its
    // voice shows what the streamed one should sound like.
    auto* inMemory = sounds.add (new StreamingSamplerSound (streamed.getFileName (true), soundPool));
    inMemory->checkFileReference();
    inMemory->loadEntireSample();
    ASSERT_TRUE (inMemory->isEntireSampleLoaded());

    constexpr int numAfter = 8 * VoiceRig::blockSize;

    struct Case { double target; const char* where; };
    const Case cases[] = {
        { 10000.0, "behind the preload" },
        { 200.0,   "inside the preload" },
    };

    for (const auto& c : cases)
    {
        // Both voices play four blocks before the jump, so that both engines have a past to get
        // rid of.
        auto makeRig = [&] (StreamingSamplerSound& sound)
        {
            auto rig = std::make_unique<VoiceRig> (pool);
            rig->voice.setTemporaryVoiceBuffers (&rig->temp, &stretchBuffer);
            rig->voice.setStretchingEnabled (true);
            rig->voice.latencySkipMode = StreamingSamplerVoice::skipInAudioThread;
            rig->voice.stretchRatio = 1.5;
            rig->start (sound);

            juce::AudioBuffer<float> before (2, 4 * VoiceRig::blockSize);
            rig->render (before);
            return rig;
        };

        auto streaming = makeRig (streamed);
        auto holding = makeRig (*inMemory);
        // Precondition of the test: the skip needs more source than one streaming buffer holds, so
        // it depends on two consecutive reads. With a shorter latency the case under test would
        // not arise.
        ASSERT_GT (streaming->voice.stretcher.getLatency (1.5), (double) streaming->voice.getLoader().getBufferSize()) << c.where;

        // The loading thread is busy until the test lets it go: the stretches the skip needs
        // are still to be read at the first block after the jump.
        testing::BlockedSampleJob busy (10000);
        pool.addJob (&busy);

        while (! busy.started.load())
            juce::Thread::sleep (1);

        // Late reads are counted over the life of the loader. The number is taken before the jump,
        // so that only those caused by the jump are judged.
        const auto lateReadsBefore = streaming->voice.getLoader().getNumLateReads();
        ASSERT_TRUE (streaming->voice.seek (c.target)) << c.where;
        ASSERT_TRUE (holding->voice.seek (c.target)) << c.where;

        juce::AudioBuffer<float> block (2, VoiceRig::blockSize);
        block.clear();
        // Rendered while the reads can't run. The voice has to stay at the target and give
        // silence; if it moved on, it would feed its engine samples that have not arrived.
        streaming->voice.renderNextBlock (block, 0, VoiceRig::blockSize);
        busy.release();
        ASSERT_EQ (streaming->voice.getVoiceUptime(), c.target) << c.where << ": the voice waits for the disk, silent at the target";
        EXPECT_EQ (block.getMagnitude (0, VoiceRig::blockSize), 0.0f) << c.where;

        // Then it may wait for a later stretch still, before it starts.
        int numWaits = 0;

        // Renders until the uptime leaves the target. The last block rendered is the first one
        // that sounds, and it stays in the variable block for the comparison below. Eight attempts
        // are the limit.
        for (; numWaits < 8 && streaming->voice.getVoiceUptime() == c.target; ++numWaits)
        {
            testing::waitForLoader (streaming->voice.getLoader());
            block.clear();
            streaming->voice.renderNextBlock (block, 0, VoiceRig::blockSize);
            testing::waitForLoader (streaming->voice.getLoader());
        }

        ASSERT_NE (streaming->voice.getVoiceUptime(), c.target) << c.where << ": the voice never started";

        juce::AudioBuffer<float> fromDisk (2, numAfter), fromMemory (2, numAfter);
        fromDisk.clear();
        fromMemory.clear();
        // Puts the streamed output together from that first sounding block and seven more, 512 +
        // 3584 = 4096 samples. This leaves out the silent blocks spent waiting and lines the
        // output up with the voice in memory, which had no wait.
        fromDisk.copyFrom (0, 0, block, 0, 0, VoiceRig::blockSize);
        fromDisk.copyFrom (1, 0, block, 1, 0, VoiceRig::blockSize);

        juce::AudioBuffer<float> rest (2, numAfter - VoiceRig::blockSize);
        rest.clear();
        streaming->render (rest);

        for (int ch = 0; ch < 2; ++ch)
            fromDisk.copyFrom (ch, VoiceRig::blockSize, rest, ch, 0, rest.getNumSamples());

        holding->render (fromMemory);
        ASSERT_GT (fromMemory.getMagnitude (0, numAfter), 0.1f) << c.where;
        EXPECT_EQ (streaming->voice.getLoader().getNumLateReads(), lateReadsBefore) << c.where << ": the skip met a stretch not read yet";

        // The engines' states from before the jump may differ in rounding: a gap does not.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numAfter; ++i)
                ASSERT_NEAR (fromDisk.getSample (ch, i), fromMemory.getSample (ch, i), 1.0e-4f) << c.where << ", channel " << ch << ", at " << i;
    }
}

TEST_F (StreamingSamplerVoiceFixture, ALatencySkipOnTheLoadingThreadThatRunsPastThePreloadIsFedTheFileAsWithTheWholeSampleInMemory)
{
    // The engine's latency is longer than the preload: the skip also reads the first stretch
    // behind it, which the note start asked for.
    auto& streamed = makeSound (2);
    auto* inMemory = sounds.add (new StreamingSamplerSound (streamed.getFileName (true), soundPool));
    inMemory->checkFileReference();
    inMemory->loadEntireSample();

    constexpr int numToRender = 8 * VoiceRig::blockSize;

    // The voices are returned before they render anything but after their loader has finished, so
    // the skip is complete when the first block comes.
    auto makeRig = [&] (StreamingSamplerSound& sound)
    {
        auto rig = std::make_unique<VoiceRig> (pool);
        rig->voice.setTemporaryVoiceBuffers (&rig->temp, &stretchBuffer);
        rig->voice.setStretchingEnabled (true);
        rig->voice.latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;
        rig->voice.stretchRatio = 1.5;
        rig->start (sound);

        // The skip runs on the loading thread: on a loaded machine the first block could
        // otherwise come before it, which renders the note's start late.
        testing::waitForLoader (rig->voice.getLoader());
        return rig;
    };

    auto streaming = makeRig (streamed);
    auto holding = makeRig (*inMemory);
    // The preload has 2048 samples. Only a latency above that makes the skip go on into the first
    // stretch read from the file.
    ASSERT_GT (streaming->voice.stretcher.getLatency (1.5), 2048.0);

    juce::AudioBuffer<float> fromDisk (2, numToRender), fromMemory (2, numToRender);
    fromDisk.clear();
    fromMemory.clear();
    streaming->render (fromDisk);
    holding->render (fromMemory);

    EXPECT_EQ (streaming->voice.getLoader().getNumLateReads(), 0);
    ASSERT_GT (fromMemory.getMagnitude (0, numToRender), 0.1f);

    // The tolerance is ten times tighter than in the test with a jump, since both engines start
    // new and have no earlier state that could round differently.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numToRender; ++i)
            ASSERT_NEAR (fromDisk.getSample (ch, i), fromMemory.getSample (ch, i), 1.0e-5f) << "channel " << ch << ", at " << i;
}

TEST_F (StreamingSamplerVoiceFixture, AStretchingVoiceThatJumpsBehindItsPreloadPlaysOnFromThereAndCanJumpAgainWhereverItsEngineSkipsTheLatency)
{
    auto& sound = makeSound (2);

    for (const int mode : { (int) StreamingSamplerVoice::skipInAudioThread, (int) StreamingSamplerVoice::skipOnLoadingThread })
    {
        VoiceRig rig (pool);
        rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
        rig.voice.setStretchingEnabled (true);
        rig.voice.latencySkipMode = mode;
        rig.voice.stretchRatio = 0.75;
        rig.start (sound);

        // Blocks one at a time, each after the disk and the loading thread had their turn.
        juce::AudioBuffer<float> block (2, VoiceRig::blockSize);
        // Renders one block and returns its loudness. Afterwards it waits until the loader is
        // idle, for about a second at most, plus a short pause in which the loading thread can
        // finish what follows a read.
        auto renderBlock = [&]
        {
            block.clear();
            rig.voice.renderNextBlock (block, 0, VoiceRig::blockSize);

            for (int i = 0; i < 1000 && (rig.voice.getLoader().isQueued() || rig.voice.getLoader().isRunning()); ++i)
                juce::Thread::sleep (1);

            juce::Thread::sleep (2);
            return block.getMagnitude (0, VoiceRig::blockSize);
        };

        for (int b = 0; b < 4; ++b)
            renderBlock();

        for (const double target : { 5000.0, 9000.0 })
        {
            bool taken = false;

            // Tries to seek and, if that is refused, renders a block and tries again. The comma
            // expression throws the loudness away and yields false, so the loop goes on. A refusal
            // is allowed here because a read may still be asked for.
            for (int b = 0; b < 8 && ! taken; ++b)
                taken = rig.voice.seek (target) || (renderBlock(), false);

            ASSERT_TRUE (taken) << "mode " << mode << ", to " << target;

            // The second jump's read is over before the next block comes, the first one's not.
            for (int i = 0; target > 5000.0 && i < 1000 && (rig.voice.getLoader().isQueued() || rig.voice.getLoader().isRunning()); ++i)
                juce::Thread::sleep (1);

            float loudest = 0.0f;

            // The block that comes while the target is read may be silent, as without stretching.
            for (int b = 0; b < 3; ++b)
                loudest = juce::jmax (loudest, renderBlock());

            EXPECT_GT (loudest, 0.1f) << "mode " << mode << ": the note plays on from " << target;
            // An upper bound on the position: three blocks and 4096 samples beyond the target. For
            // the target 5000 that is 10632, so a voice that had continued from somewhere far
            // behind it would fail.
            EXPECT_LT (rig.voice.getVoiceUptime(), target + 3 * VoiceRig::blockSize + 4096.0) << "mode " << mode << ": played on from there";
        }
    }
}

TEST_F (StreamingSamplerVoiceFixture, ASeekIsRefusedWithoutANoteAndWhileAReadIsStillAskedFor)
{
    auto& sound = makeSound (2);

    {
        VoiceRig rig (pool);
        EXPECT_FALSE (rig.voice.seek (100.0)) << "no note";
    }

    // A loading thread that never runs: the note's first stretch stays asked for, and a
    // seek would hand the buffer being filled to the disk again.
    SampleThreadPool idlePool;
    VoiceRig rig (idlePool);
    rig.start (sound);

    // Both a target inside the preload and one behind it are refused. The first could be played
    // from memory, but the stretch that follows it would still need the buffer that is waiting to
    // be filled.
    EXPECT_FALSE (rig.voice.seek (300.0));
    EXPECT_FALSE (rig.voice.seek (10000.0));
    EXPECT_EQ (rig.voice.getVoiceUptime(), 0.0) << "the note plays on where it was";
}

// With a loop of 300 samples, a block of 512 passes the loop end at least once and a block of 1024
// at least three times. The voice therefore has to wrap repeatedly within one block, not just
// once.
TEST_F (StreamingSamplerVoiceFixture, ASoundInMemoryWhoseLoopIsShorterThanABlockGoesRoundItAsTheReference)
{
    struct Case { int loopStart, loopEnd, crossfade; };
    const Case cases[] = { { 12000, 12400, 200 }, { 12000, 12300, 100 }, { 20000, 20700, 200 } };
    constexpr int numToRender = 40000;

    for (const auto& c : cases)
    {
        // Each case gets a new sound, so the loop points of the case before have no influence. The
        // file data is read back before the sound is loaded into memory with its loop.
        auto& sound = makeSound (2);
        const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));

        sound.setDelayPreloadInitialisation (true);
        sound.setLoopEnabled (true);
        sound.setLoopEnd (c.loopEnd);
        sound.setLoopStart (c.loopStart);
        sound.setLoopCrossfade (c.crossfade);
        sound.setDelayPreloadInitialisation (false);
        sound.loadEntireSample();
        ASSERT_TRUE (sound.isEntireSampleLoaded());

        const auto expected = testing::renderLoopReference (fileData, c.loopStart, c.loopEnd, c.crossfade, numToRender);

        // Blocks of 512 and 1024 samples, both longer than some of the loops.
        for (const int blockSize : { 512, 1024 })
        {
            StreamingSamplerVoice voice (&pool);
            pemra::PemraSampleBuffer temp (true, 2, 8 * blockSize + 16);
            voice.prepareToPlay (44100.0, blockSize);
            voice.setTemporaryVoiceBuffers (&temp, nullptr);
            voice.setPitchFactor (60, sound.getRootNote(), &sound, 1.0);
            voice.startNote (60, 1.0f, &sound, 8192);

            juce::AudioBuffer<float> output (2, numToRender);
            output.clear();

            for (int pos = 0; pos < numToRender && voice.getLoadedSound() != nullptr; pos += blockSize)
                voice.renderNextBlock (output, pos, juce::jmin (blockSize, numToRender - pos));

            const auto firstDifference = findFirstDifference (output, expected, 0, numToRender, 1.0e-6f);

            EXPECT_EQ (firstDifference, -1) << "loop " << c.loopStart << "-" << c.loopEnd << ", blocks of " << blockSize;
        }
    }
}

// The reference is the voice itself, playing through without a jump. That works for all setups,
// including loops and reversed playback, without a separate calculation of what should be heard.
TEST_F (StreamingSamplerVoiceFixture, ASeekPlaysOnAsTheNoteWouldHaveFromThereAtEveryBlockSize)
{
    struct Setup { const char* name; int loopStart, loopEnd, crossfade; bool inMemory, reversed; };
    const Setup setups[] = {
        { "streamed", 0, 0, 0, false, false },
        { "loop in the preload", 1200, 1500, 120, false, false },
        { "loop past the preload", 12000, 12400, 200, false, false },
        { "looped in memory", 12000, 12400, 200, true, false },
        { "reversed", 0, 0, 0, false, true },
    };

    // Inside the 2048-sample preload, at its last samples, just past it, in and beyond a loop,
    // at the last sample and past the end (which plays the last sample).
    const double targets[] = { 0.0, 1300.0, 2045.0, 2046.0, 2048.0, 14000.0, 32767.0, 1.0e7 };
    constexpr int numAfter = 2500;

    for (const auto& setup : setups)
    {
        auto& sound = makeSound (2);
        sound.setDelayPreloadInitialisation (true);

        if (setup.loopEnd > 0)
        {
            sound.setLoopEnabled (true);
            sound.setLoopEnd (setup.loopEnd);
            sound.setLoopStart (setup.loopStart);
            sound.setLoopCrossfade (setup.crossfade);
        }

        sound.setDelayPreloadInitialisation (false);
        // Set after the loop settings and before the sample may be loaded into memory, so the data
        // is prepared in the direction in which it will be played.
        sound.setReversed (setup.reversed);

        if (setup.inMemory)
            sound.loadEntireSample();

        for (const int blockSize : { 7, 333, 1024 })
        {
            // Plays one note into the given buffer. A target below zero means no jump, which is
            // how the continuous reference is made; zero is a valid target.
            auto play = [&] (juce::AudioBuffer<float>& output, int numBefore, double target)
            {
                StreamingSamplerVoice voice (&pool);
                pemra::PemraSampleBuffer temp (true, 2, 8 * blockSize + 16);
                voice.prepareToPlay (44100.0, blockSize);
                voice.setTemporaryVoiceBuffers (&temp, nullptr);
                voice.setPitchFactor (60, sound.getRootNote(), &sound, 1.0);
                voice.startNote (60, 1.0f, &sound, 8192);

                auto renderUpTo = [&] (int from, int to)
                {
                    for (int pos = from; pos < to && voice.getLoadedSound() != nullptr; pos += blockSize)
                    {
                        voice.renderNextBlock (output, pos, juce::jmin (blockSize, to - pos));
                        testing::waitForLoader (voice.getLoader());
                    }
                };

                // numBefore is three whole blocks, so the jump falls between two blocks. The
                // second call continues at the same output position with the same block size.
                renderUpTo (0, numBefore);

                if (target >= 0.0)
                {
                    EXPECT_TRUE (voice.seek (target)) << setup.name << " to " << target;
                    testing::waitForLoader (voice.getLoader());
                }

                renderUpTo (numBefore, output.getNumSamples());
            };

            for (const auto target : targets)
            {
                // A target counts played samples and may lie far behind a loop: with loop
                // 1200-1500, 14000 is heard as 1200 + (14000 - 1500) % 300 = 1400. Targets beyond
                // the last sample are limited to 32767, and the reference has to be read at that
                // position too.
                const auto position = (int) juce::jmin (target, 32767.0);
                const auto numBefore = 3 * blockSize;

                // The continuous note has to be long enough to contain the target and 2500 samples
                // after it, while the other one needs only three blocks before the jump.
                juce::AudioBuffer<float> continuous (2, position + numAfter), jumped (2, numBefore + numAfter);
                continuous.clear();
                jumped.clear();
                play (continuous, continuous.getNumSamples(), -1.0);
                play (jumped, numBefore, target);

                int firstDifference = -1;

                for (int ch = 0; ch < 2 && firstDifference < 0; ++ch)
                    for (int i = 0; i < numAfter && firstDifference < 0; ++i)
                        if (std::abs (jumped.getSample (ch, numBefore + i) - continuous.getSample (ch, position + i)) > 1.0e-6f)
                            firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << setup.name << ", blocks of " << blockSize << ", to " << target;
            }
        }
    }
}

// Even rounds play directly and odd ones with stretching. In the racing part only finite output is
// demanded, since what is heard depends on timing. Exactness is checked afterwards, once the
// loader has settled.
TEST_F (StreamingSamplerVoiceConcurrency, SeeksRacingTheLoadingThreadNeverBreakTheStreamAndALaterSeekPlaysExactly)
{
    auto& sound = makeSound (2);
    const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));
    juce::Random random (5);

    for (int round = 0; round < 40; ++round)
    {
        const bool stretching = round % 2 == 1;
        VoiceRig rig (pool);
        juce::AudioBuffer<float> output (2, VoiceRig::blockSize);

        // The owner's settings of a block, also while a latency skip may run.
        auto prepareBlock = [&]
        {
            rig.voice.stretchRatio = 0.5 + random.nextDouble();
            rig.voice.sourceSamples = VoiceRig::blockSize * (stretching ? rig.voice.stretchRatio : 1.0);
        };

        if (stretching)
        {
            rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
            rig.voice.setStretchingEnabled (true);
            rig.voice.latencySkipMode = StreamingSamplerVoice::skipOnLoadingThread;
        }

        rig.start (sound);

        // Seeks while reads (and skips) wait, run or are over; steals in between.
        for (int block = 0; block < 40 && rig.voice.getLoadedSound() != nullptr; ++block)
        {
            prepareBlock();

            // About one block in three seeks, and the result is ignored: a refusal is a valid
            // answer while a read is under way. What must not happen is that a seek disturbs that
            // read.
            if (random.nextInt (3) == 0)
                rig.voice.seek (random.nextInt (signalLength));

            if (random.nextInt (15) == 0)
            {
                rig.voice.resetVoice();
                rig.start (sound);
            }

            // A pause of random length before the block, so that the loading thread is met at
            // different points of its work. It can be ten times as long as in the test of resets
            // above.
            for (int spin = random.nextInt (200000); --spin > 0;)
                std::atomic_signal_fence (std::memory_order_seq_cst);

            rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);

            for (int i = 0; i < VoiceRig::blockSize; ++i)
                ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << "round " << round;
        }

        // Stretching rounds end here, because their output can't be compared with the file
        // directly. The same goes for a voice that already reached the end of its sample.
        if (stretching || rig.voice.getLoadedSound() == nullptr)
        {
            rig.voice.resetVoice();
            auto& loader = rig.voice.getLoader();

            for (const auto end = juce::Time::getMillisecondCounter() + 5000;
                 (loader.isQueued() || loader.isInHand()) && juce::Time::getMillisecondCounter() < end;)
                juce::Thread::sleep (1);

            // The first reset may have come while the skip was in hand and then was only marked.
            // Now that the loader is idle, the second one ends the note on the spot.
            rig.voice.resetVoice();
            EXPECT_EQ (rig.voice.getLoadedSound(), nullptr) << "round " << round;
            continue;
        }

        // Once the reads are over a seek is taken and plays the file from there.
        bool taken = false;

        for (int tries = 0; tries < 100 && ! taken && rig.voice.getLoadedSound() != nullptr; ++tries)
        {
            testing::waitForLoader (rig.voice.getLoader());
            juce::Thread::sleep (1);
            // 3000 lies behind the preload, so the jump needs a read of its own. It is tried up to
            // a hundred times, with a block rendered after each refusal, since an earlier jump is
            // only completed by a block.
            taken = rig.voice.seek (3000.0);

            // An earlier jump beyond the preload ends in the block that finds its read over.
            if (! taken)
                rig.voice.renderNextBlock (output, 0, VoiceRig::blockSize);
        }

        // The blocks rendered between the attempts can carry the note to its end. Then there is
        // nothing left to seek in, and the round is left without a verdict.
        if (rig.voice.getLoadedSound() == nullptr)
            continue;

        ASSERT_TRUE (taken) << "round " << round;
        testing::waitForLoader (rig.voice.getLoader());

        juce::AudioBuffer<float> after (2, 8 * VoiceRig::blockSize);
        after.clear();
        rig.render (after);

        for (int i = 0; i < after.getNumSamples(); ++i)
            ASSERT_NEAR (after.getSample (0, i), fileData.getSample (0, 3000 + i), 1.0e-6f) << "round " << round << " at " << i;
    }
}

TEST_F (StreamingSamplerVoiceFixture, ASeekThatCantQueueItsReadLeavesTheNotePlayingWhereItWas)
{
    // A job that does nothing and is finished after its first run. It serves only to take up
    // places in the queue.
    struct NoJob  : public SampleThreadPool::Job
    {
        NoJob() : SampleThreadPool::Job ("Filler") {}
        JobStatus runJob() override     { return jobHasFinished; }
    };

    auto& sound = makeSound (2);
    const auto fileData = testing::readWholeFile (formats, juce::File (sound.getFileName (true)));

    // Inside the preload and beyond it.
    for (const double target : { 1500.0, 10000.0 })
    {
        VoiceRig rig (pool);
        rig.start (sound);
        juce::AudioBuffer<float> before (2, 2 * VoiceRig::blockSize);
        rig.render (before);
        // Fixes the starting point: two blocks of 512 at the original pitch. The checks after the
        // refused seek count from this position.
        ASSERT_EQ (rig.voice.getVoiceUptime(), 1024.0);

        // The loading thread is held and its queue filled: no request gets in.
        testing::BlockedSampleJob busy (10000);
        pool.addJob (&busy);

        while (! busy.started.load())
            juce::Thread::sleep (1);

        // The pool works with plain pointers, so the vector has to keep the jobs alive until none
        // of them is queued any more. The wait further down makes sure of that.
        std::vector<std::unique_ptr<NoJob>> fillers;

        for (;;)
        {
            fillers.push_back (std::make_unique<NoJob>());

            // addJob returns false once the queue is full, which ends the loop. With the thread
            // held by the blocking job nothing leaves the queue, so it stays full for the seek.
            if (! pool.addJob (fillers.back().get()))
                break;
        }

        // The jump to 1500 is refused as well, although the preload holds that position. The voice
        // needs the following stretch from the file, and with no place in the queue it would run
        // dry soon after the jump.
        EXPECT_FALSE (rig.voice.seek (target)) << target;
        EXPECT_EQ (rig.voice.getVoiceUptime(), 1024.0) << target;

        juce::AudioBuffer<float> after (2, VoiceRig::blockSize);
        after.clear();
        // After the refusal the next block has to be file samples 1024 to 1535. A seek that had
        // changed the position or the buffers before it noticed the full queue would show here.
        rig.voice.renderNextBlock (after, 0, VoiceRig::blockSize);

        for (int i = 0; i < VoiceRig::blockSize; ++i)
            ASSERT_NEAR (after.getSample (0, i), fileData.getSample (0, 1024 + i), 1.0e-6f) << "after a refused seek to " << target << ", at " << i;

        busy.release();

        // Once the thread has room again, the jump is taken.
        const auto end = juce::Time::getMillisecondCounter() + 5000;

        // Waits for the blocking job and for all fillers to leave the queue. Both matters: the
        // second seek needs room, and the fillers are destroyed at the end of this round.
        while ((! busy.finished.load() || std::any_of (fillers.begin(), fillers.end(), [] (auto& f) { return f->isQueued(); }))
                && juce::Time::getMillisecondCounter() < end)
            juce::Thread::sleep (1);

        testing::waitForLoader (rig.voice.getLoader());
        EXPECT_TRUE (rig.voice.seek (target)) << target;
        testing::waitForLoader (rig.voice.getLoader());
    }
}

/** The normalised stereo signal of the sounds held whole in memory below: chunks of
    different levels on the two sides.
*/
constexpr int heldInMemoryLength = 30000;

juce::AudioBuffer<float> makeHeldInMemorySignal()
{
    // As in the signal for the streamed tests, the levels of the two sides differ at each place of
    // the lists, for instance 20000 against 90 and 400 against 3000. An amount of normalisation
    // taken from the wrong side or the wrong chunk changes the level clearly.
    return codec_fixtures::makeBlockLevelSignal (2, heldInMemoryLength, { 20000, 400, 90, 3000 }, { 90, 3000, 20000, 7 }, 5);
}

/** A sound held whole in memory with a release start has its loop wrapped by the voice, into
    a scratch buffer: the looped samples of a normalised monolith reach the output as their
    source values, with float or 16-bit buffers and whatever the block size.
*/
TEST (StreamedMonolithPlayback, ALoopWrappedByTheVoiceOfASoundHeldInMemoryPlaysTheSourceValues)
{
    SampleThreadPool pool;
    ASSERT_TRUE (pool.startThread());

    constexpr int length = heldInMemoryLength;
    TestMonolith monolith ({ length }, makeHeldInMemorySignal(), true);

    // A long loop over several normalisation chunks, a loop of 7 samples across two.
    const std::pair<int, int> loops[] = { { 3000, 9000 }, { 2045, 2052 } };
    constexpr int numToRender = 24000;

    for (const auto& [loopStart, loopEnd] : loops)
    for (const bool floatBuffers : { true, false })
    for (const int blockSize : { 1, 64, 1300 })
    {
        // A preload of 64 samples more than the sample has makes the sound hold it whole. The
        // release start on the next line is what leaves the wrapping to the voice, because such a
        // sound keeps the file as it is in its preload.
        auto sound = monolith.makeSound (0, length, { length + 64, false, loopStart, loopEnd, 0 });
        sound->setReleaseStart (20000);
        ASSERT_TRUE (sound->isEntireSampleLoaded());

        StreamingSamplerVoice voice (&pool);
        // Uses the voice's own constant for the highest streaming pitch, so the buffer follows if
        // that limit changes. The tests above write the same factor as 8.
        pemra::PemraSampleBuffer temp (floatBuffers, 2, blockSize * (int) StreamingSamplerVoice::maxStreamingPitch + 16);
        voice.prepareToPlay (44100.0, blockSize);
        voice.setTemporaryVoiceBuffers (&temp, nullptr);
        voice.setStreamingBufferDataType (floatBuffers);
        voice.setPitchFactor (60, sound->getRootNote(), sound.get(), 1.0);
        voice.startNote (60, 1.0f, sound.get(), 8192);

        juce::AudioBuffer<float> output (2, numToRender);
        output.clear();

        for (int pos = 0; pos < numToRender && voice.getLoadedSound() != nullptr; pos += blockSize)
        {
            voice.renderNextBlock (output, pos, juce::jmin (blockSize, numToRender - pos));
            testing::waitForLoader (voice.getLoader());
        }

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto v = monolith.values (0, ch, length);
            juce::AudioBuffer<float> expected (2, numToRender);
            expected.clear();

            for (int i = 0; i < numToRender; ++i)
            {
                // The loop 2045-2052 has 7 samples, so output 2052 reads 2045 again and output
                // 2060 reads 2045 + 8 % 7 = 2046. A block of 1300 goes round it about 185 times,
                // and each pass has to apply the right normalisation on both sides of the border
                // inside it.
                const auto index = i < loopEnd ? i : loopStart + (i - loopEnd) % (loopEnd - loopStart);
                expected.setSample (ch, i, (float) v[(size_t) index] / 32767.0f);
            }

            // The tolerance of one 16-bit step covers the different ways of scaling: the reference
            // divides by 32767, while the voice's two buffer types convert in their own way. A
            // wrong normalisation amount is far larger than that on all but the quietest blocks.
            const auto firstDifference = findFirstDifference (output, expected, ch, numToRender, 1.01f / 32767.0f);

            EXPECT_EQ (firstDifference, -1) << "loop " << loopStart << "-" << loopEnd << (floatBuffers ? ", float" : ", 16-bit")
                                            << ", block " << blockSize << ", channel " << ch << " at " << firstDifference << ": "
                                            << (firstDifference >= 0 ? output.getSample (ch, firstDifference) * 32767.0f : 0.0f)
                                            << " instead of "
                                            << (firstDifference >= 0 ? expected.getSample (ch, firstDifference) * 32767.0f : 0.0f);
        }
    }
}

} // namespace
} // namespace orvo

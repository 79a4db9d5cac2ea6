#include "tests/engine/sampler/streaming/StreamingFixtures.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::SampleFileSpec;
using testing::VoiceRig;

constexpr int interpolatedLength = 8 * 4096;
constexpr float sineAmplitude = 0.5f;

// About 1.4 kHz at 44.1 kHz: high enough that a two-point interpolation is audibly off.
constexpr double sineOmega = 0.2;

juce::AudioBuffer<float> createSine (int numChannels)
{
    juce::AudioBuffer<float> b (numChannels, interpolatedLength);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < interpolatedLength; ++i)
            b.setSample (c, i, sineAmplitude * (float) std::sin (sineOmega * i + c));

    return b;
}

class StreamingSamplerVoiceInterpolation  : public ::testing::Test
{
protected:
    StreamingSamplerVoiceInterpolation()
    {
        testing::registerTestFormats (formats);
        folder.createDirectory();
        pool.startThread();
    }

    ~StreamingSamplerVoiceInterpolation() override
    {
        sounds.clear();
        folder.deleteRecursively();
    }

    StreamingSamplerSound& makeSound (const SampleFileSpec& spec, const juce::AudioBuffer<float>& signal, const juce::String& name)
    {
        const auto file = testing::writeSampleFile (folder, spec, signal, name);
        sounds.add (new StreamingSamplerSound (file.getFullPathName(), soundPool));
        sounds.getLast()->checkFileReference();
        sounds.getLast()->setPreloadSize (2048);
        return *sounds.getLast();
    }

    /** Sets a sound up as a case of a table asks: its preload, start offset and reversal, and
        its loop where the case has one.
    */
    template <typename Case>
    static void applyCase (StreamingSamplerSound& sound, const Case& c, int preloadSize)
    {
        sound.setDelayPreloadInitialisation (true);
        sound.setPreloadSize (preloadSize);
        sound.setSampleStartModulation (juce::jmax (0, c.startOffset));
        sound.setReversed (c.reversed);

        if (c.loopEnd > 0)
        {
            sound.setLoopEnabled (true);
            sound.setLoopEnd (c.loopEnd);
            sound.setLoopStart (c.loopStart);
            sound.setLoopCrossfade (c.crossfade);
        }

        sound.setDelayPreloadInitialisation (false);
    }

    juce::File folder { juce::File::createTempFile ("interpolation") };
    StreamingSamplerSoundPool soundPool;
    juce::AudioFormatManager& formats = soundPool.getFormatManager();
    juce::ReferenceCountedArray<StreamingSamplerSound> sounds;
    SampleThreadPool pool;
};

TEST_F (StreamingSamplerVoiceInterpolation, ASineResampledByANonIntegerRatioStaysWithinATenthOfTheTwoPointError)
{
    struct Case { SampleFileSpec file; int note; };

    // Up, down and nearly a fifth up, mono and stereo, from every kind of file.
    const Case cases[] = {
        { { "wav", 2, 32 }, 62 },
        { { "wav", 1, 32 }, 55 },
        { { "pemra", 2, 16 }, 67 },
        { { "flac", 1, 24 }, 61 },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        auto& sound = makeSound (c.file, createSine (c.file.numChannels), "sine" + juce::String (index++));
        ASSERT_FALSE (sound.isEntireSampleLoaded());

        VoiceRig rig (pool);
        rig.start (sound, c.note);
        const auto ratio = rig.voice.uptimeDelta;

        constexpr int numToRender = 20000;
        juce::AudioBuffer<float> output (2, numToRender);
        output.clear();
        rig.render (output);

        // The first positions lie before the second sample, where the point before the start
        // is not the sine's.
        double maxError = 0.0;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto phase = (double) juce::jmin (ch, c.file.numChannels - 1);

            for (int i = 4; i < numToRender; ++i)
                maxError = juce::jmax (maxError, std::abs ((double) output.getSample (ch, i) - sineAmplitude * std::sin (sineOmega * i * ratio + phase)));
        }

        // Two points miss the sine by up to sineAmplitude x sineOmega^2 / 8 between the samples.
        const auto twoPointError = sineAmplitude * sineOmega * sineOmega / 8.0;
        EXPECT_LT (maxError, 0.1 * twoPointError) << c.file.extension << " note " << c.note;
        EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
    }
}

TEST_F (StreamingSamplerVoiceInterpolation, ANonIntegerPitchRendersTheSameSamplesAtEveryBlockSize)
{
    struct Case { SampleFileSpec file; int loopStart, loopEnd, crossfade, note; };

    // Loops unrolled in the preload, held in a small loop buffer and streamed from the file,
    // each crossing the streaming buffers' seams many times.
    const Case cases[] = {
        { { "wav", 2, 32 },   1200,  1500, 120, 63 },
        { { "wav", 1, 24 },  12000, 12400, 200, 58 },
        { { "pemra", 2, 16 }, 5000, 15000, 300, 65 },
        { { "flac", 2, 24 },  5000, 15000, 300, 56 },
    };

    const int blockSizes[] = { 1, 3, 17, 64, 512, 129, 2, 333, 500, 7 };
    int index = 0;

    for (const auto& c : cases)
    {
        auto& sound = makeSound (c.file, testing::createTestSignal (c.file.numChannels, interpolatedLength), "looped" + juce::String (index++));
        sound.setDelayPreloadInitialisation (true);
        sound.setLoopEnabled (true);
        sound.setLoopEnd (c.loopEnd);
        sound.setLoopStart (c.loopStart);
        sound.setLoopCrossfade (c.crossfade);
        sound.setDelayPreloadInitialisation (false);

        constexpr int numToRender = 40000;

        auto render = [&] (bool varyBlockSizes)
        {
            VoiceRig rig (pool);
            rig.start (sound, c.note);

            juce::AudioBuffer<float> output (2, numToRender);
            output.clear();

            for (int pos = 0, block = 0; pos < numToRender && rig.voice.getLoadedSound() != nullptr; ++block)
            {
                const auto n = juce::jmin (varyBlockSizes ? blockSizes[block % std::size (blockSizes)] : VoiceRig::blockSize, numToRender - pos);
                rig.voice.renderNextBlock (output, pos, n);
                testing::waitForLoader (rig.voice.getLoader());
                pos += n;
            }

            EXPECT_NE (rig.voice.getLoadedSound(), nullptr) << "a looped voice ended";
            EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0);
            return output;
        };

        const auto reference = render (false);
        const auto varied = render (true);

        for (int ch = 0; ch < 2; ++ch)
        {
            int firstDifference = -1;

            for (int i = 0; i < numToRender && firstDifference < 0; ++i)
                if (varied.getSample (ch, i) != reference.getSample (ch, i))
                    firstDifference = i;

            EXPECT_EQ (firstDifference, -1) << c.file.extension << " note " << c.note << ", channel " << ch << " differs first at " << firstDifference;
        }
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** Every kind of block a voice renders (playing, waiting out a late start, ending inside the
    block, after its end) writes all of it: rendered over stale values at host block sizes of
    1 to 4096, the output equals one rendered in blocks of 512 into a cleared buffer.
*/
TEST_F (StreamingSamplerVoiceInterpolation, EveryBlockSizeRendersTheSameSamplesOverWhatTheBufferHeld)
{
    struct Case
    {
        const char* name;
        testing::SampleFileSpec file;
        int length, preload, note, startOffset, loopStart, loopEnd, crossfade;
        bool reversed;
    };

    // Root 60: note 0 plays at 1/32, note 120 asks for 32 and is capped at 8. A capped note's
    // first block of 4096 takes 32768 source samples, all from the preload.
    constexpr int l = interpolatedLength;
    const Case cases[] = {
        { "ends inside a block",        { "wav", 2, 32 },    l,      8192,  65,      0,    0,     0,   0, false },
        { "reversed, ends",             { "wav", 2, 24 },    l,      8192,  61,      0,    0,     0,   0, true  },
        { "reversed, looped",           { "pemra", 2, 16 },  l,      8192,  66,      0, 3000, 11000, 400, true  },
        { "pitch near 0",               { "wav", 1, 32 },    l,      8192,   0,      0,    0,     0,   0, false },
        { "pitch capped at 8",          { "wav", 2, 32 },    8 * l, 40000, 120,      0,    0,     0,   0, false },
        { "capped at 8, looped",        { "flac", 2, 24 },   8 * l, 40000, 120,      0, 2000, 60000, 500, false },
        { "late past the preload",      { "wav", 2, 32 },    l,      8192,  63, -10000,    0,     0,   0, false },
        { "late, looped",               { "pemra", 1, 16 },  l,      8192,  67,  -3001, 1000,  1700, 100, false },
        { "starts inside the sample",   { "wav", 2, 32 },    l,      8192,  62,   3001,    0,     0,   0, false },
    };

    const int blockSizes[] = { 1, 7, 13, 4096 };
    constexpr int maxBlockSize = 4096;
    constexpr int numToRender = 3 * interpolatedLength / 2;
    constexpr float stale = 0.25f;
    int index = 0;

    for (const auto& c : cases)
    {
        auto& sound = makeSound (c.file, testing::createTestSignal (c.file.numChannels, c.length), "edge" + juce::String (index++));
        applyCase (sound, c, c.preload);

        auto render = [&] (int blockSize, float initialValue)
        {
            VoiceRig rig (pool);
            rig.voice.prepareToPlay (44100.0, maxBlockSize);
            rig.temp.setSize (2, (int) (maxBlockSize * StreamingSamplerVoice::maxStreamingPitch) + 64);
            rig.voice.setSampleStartModValue (c.startOffset);
            rig.start (sound, c.note);

            juce::AudioBuffer<float> output (2, numToRender);

            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (output.getWritePointer (ch), initialValue, numToRender);

            for (int pos = 0; pos < numToRender; pos += blockSize)
            {
                rig.voice.renderNextBlock (output, pos, juce::jmin (blockSize, numToRender - pos));
                testing::waitForLoader (rig.voice.getLoader());
            }

            EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0) << c.name << ", blocks of " << blockSize;
            return output;
        };

        const auto reference = render (512, 0.0f);
        EXPECT_GT (reference.getMagnitude (0, 0, numToRender), 0.01f) << c.name << " played";

        for (const int blockSize : blockSizes)
        {
            const auto output = render (blockSize, stale);

            for (int ch = 0; ch < 2; ++ch)
            {
                int firstDifference = -1;

                for (int i = 0; i < numToRender && firstDifference < 0; ++i)
                    if (output.getSample (ch, i) != reference.getSample (ch, i))
                        firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << c.name << ", blocks of " << blockSize << ", channel " << ch << " differs first at "
                                                << firstDifference << " (" << (firstDifference >= 0 ? output.getSample (ch, firstDifference) : 0.0f)
                                                << " against " << (firstDifference >= 0 ? reference.getSample (ch, firstDifference) : 0.0f) << ")";
            }
        }
    }
}

} // namespace
} // namespace orvo

#include "engine/foundation/dsp/VectorMath.h"

namespace orvo
{
namespace
{
/** Switches the AVX code off for its lifetime, as on a processor without AVX. */
struct AvxPathsOff
{
    AvxPathsOff()   { VectorMath::setAvxPathsEnabled (false); }
    ~AvxPathsOff()  { VectorMath::setAvxPathsEnabled (true); }
};

/** A processor with AVX renders what one without it renders: the same voices, rendered with
    the AVX code and with the SSE code, agree sample for sample, at the edges of the source
    (sample ends inside a group of eight, loops of a few samples, loop ends at the streaming
    buffers' seams), at extreme pitches and at host block sizes that leave groups unfilled,
    into one- and two-channel output ranges that start anywhere.
*/
TEST_F (StreamingSamplerVoiceInterpolation, TheAvxAndSsePathsRenderTheSameSamples)
{
    if (! VectorMath::isSupported (VectorMath::InstructionSet::avx))
        GTEST_SKIP() << "the processor has no AVX";

    struct Case
    {
        const char* name;
        testing::SampleFileSpec file;
        int length, preload, note;
        double globalPitch;
        int startOffset, loopStart, loopEnd, crossfade;
        bool inMemory;
        bool reversed = false;
    };

    // The voice's loader holds 8 blocks of 512 beyond the preload: loop ends at 8192 + 4096 k
    // lie on its seams.
    const Case cases[] = {
        { "ends inside a group of 8",   { "wav", 2, 32 },   8 * 1000 + 3, 8192, 62, 1.0,     0,    0,     0,   0, false },
        { "mono, 16-bit, ends",         { "pemra", 1, 16 }, 8 * 700 + 5,  8192, 67, 1.0,     0,    0,     0,   0, false },
        { "loop of 3",                  { "wav", 2, 32 },   20000,        8192, 61, 1.0,     0, 5000,  5003,   0, false },
        { "loop of 7, 16-bit",          { "pemra", 2, 16 }, 20000,        8192, 58, 1.0,     0,  999,  1006,   0, false },
        { "loop end on a seam",         { "wav", 2, 24 },   30000,        8192, 63, 1.0,     0, 3000,  6144, 100, false },
        { "loop end past a seam",       { "flac", 1, 24 },  30000,        8192, 65, 1.0,     0, 9000, 10241, 200, false },
        { "capped at 8",                { "wav", 2, 32 },   200000,      40000, 127, 1.0,    0,    0,     0,   0, false },
        { "in memory at 48",            { "pemra", 2, 16 }, 200000,       8192, 127, 1.0,    0,    0,     0,   0, true  },
        { "ratio 0",                    { "wav", 2, 32 },   20000,        8192, 60, 0.0,     0,    0,     0,   0, false },
        { "tiny ratio, inside",         { "wav", 1, 32 },   20000,        8192, 60, 1.0e-7, 2001,    0,     0,   0, false },
        { "late start",                 { "wav", 2, 32 },   20000,        8192, 64, 1.0,  -777,    0,     0,   0, false },
        { "starts inside",              { "pemra", 2, 16 }, 20000,        8192, 59, 1.0,  1001,    0,     0,   0, false },
        // Around the widest step that sixteen windows fit in, with ends and loop ends inside a group of 16.
        { "step just below 1.75",       { "wav", 2, 32 },   16 * 1500 + 9, 8192, 60, 1.7499999, 0,  0,     0,   0, false },
        { "step 1.75, in memory",       { "pemra", 1, 16 }, 16 * 1500 + 13, 8192, 60, 1.75,    0,  0,     0,   0, true  },
        { "step just above 1.75",       { "wav", 2, 32 },   30000,        8192, 60, 1.7500001, 0,  0,     0,   0, false },
        { "loop of 13 at 1.7",          { "wav", 2, 32 },   20000,        8192, 60, 1.7,     0, 4000,  4013,   0, false },
        { "starts inside at 1.6",       { "wav", 1, 24 },   20000,        8192, 60, 1.6,   777,    0,     0,   0, false },
        { "reversed at 1.3",            { "wav", 2, 32 },   16 * 1200 + 5, 8192, 60, 1.3,    0,    0,     0,   0, false, true },
    };

    const int blockSizes[] = { 1, 3, 8, 13, 100, 511, 4096 };
    constexpr int numToRender = 24000;
    constexpr int outputOffset = 3;

    // Every other case renders into a one-channel output, which has no right channel to write.
    auto numOutputChannels = [] (int caseIndex) { return caseIndex % 2 == 0 ? 2 : 1; };
    int index = 0;

    for (const auto& c : cases)
    {
        auto& sound = makeSound (c.file, testing::createTestSignal (c.file.numChannels, c.length), "avx" + juce::String (++index));
        applyCase (sound, c, c.inMemory ? -1 : c.preload);

        for (const int blockSize : blockSizes)
        {
            auto render = [&]
            {
                VoiceRig rig (pool);
                const auto preparedSize = juce::jmax (VoiceRig::blockSize, blockSize);
                rig.voice.prepareToPlay (44100.0, preparedSize);
                rig.temp.setSize (2, (int) (preparedSize * StreamingSamplerVoice::maxStreamingPitch) + 64);
                rig.voice.setSampleStartModValue (c.startOffset);
                rig.voice.setPitchFactor (c.note, sound.getRootNote(), &sound, c.globalPitch);
                rig.voice.startNote (c.note, 1.0f, &sound, 8192);

                // An odd start, so that the output pointers are not aligned.
                juce::AudioBuffer<float> output (numOutputChannels (index), numToRender + outputOffset);
                output.clear();

                for (int pos = 0; pos < numToRender; pos += blockSize)
                {
                    rig.voice.renderNextBlock (output, outputOffset + pos, juce::jmin (blockSize, numToRender - pos));
                    testing::waitForLoader (rig.voice.getLoader());
                }

                EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0) << c.name << ", blocks of " << blockSize;
                return output;
            };

            const auto withAvx = render();
            juce::AudioBuffer<float> withSse;

            {
                const AvxPathsOff off;
                withSse = render();
            }

            for (int ch = 0; ch < withAvx.getNumChannels(); ++ch)
            {
                int firstDifference = -1;

                for (int i = 0; i < withAvx.getNumSamples() && firstDifference < 0; ++i)
                    if (std::memcmp (withAvx.getReadPointer (ch, i), withSse.getReadPointer (ch, i), sizeof (float)) != 0)
                        firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << c.name << ", blocks of " << blockSize << ", channel " << ch << " differs first at "
                                                << firstDifference;
            }

            if (c.globalPitch > 0.0)
            {
                EXPECT_GT (withAvx.getMagnitude (0, 0, withAvx.getNumSamples()), 0.01f) << c.name << " played";
            }
        }
    }
}

} // namespace
} // namespace orvo

#include "engine/foundation/helpers/PrefetchQueue.h"

namespace orvo
{
namespace
{
/** The lines a synth queues for its next voices before this one renders: more ranges than
    the queue holds, some lying over the output the voice writes.
*/
int queueOtherVoicesLines (PrefetchQueue& queue, const juce::AudioBuffer<float>& output)
{
    alignas (64) static char otherVoices[48 * 1024];
    int numLines = 0;

    for (int r = 0; r < 36; ++r)
    {
        const auto* start = r % 4 == 3 ? reinterpret_cast<const char*> (output.getReadPointer (0)) + 40 * r
                                       : otherVoices + 1300 * r + 17;
        queue.range (start, 700);
        numLines += r < 32 ? (int) CachePrefetch::numLines (start, 700) : 0;
    }

    return numLines;
}

/** A voice's interpolation fetches the lines its synth queued for the voices after it, and a
    fetch is only a hint: with the synth's queue full of lines, and without a queue, every
    path renders the same samples, bit for bit (32-bit and 16-bit source, the wide and the
    general kernels, forwards, reversed and looped, steps per sample, stretching, pitches
    near 0 and at the cap, every block size).
*/
TEST_F (StreamingSamplerVoiceInterpolation, LinesFetchedFromTheSynthsQueueChangeNoRenderedSample)
{
    struct Case
    {
        const char* name;
        testing::SampleFileSpec file;
        int length, preload, note;
        double globalPitch;
        int startOffset, loopStart, loopEnd, crossfade;
        bool reversed, inMemory, steppedPitch, stretching;
    };

    constexpr int l = interpolatedLength;
    const Case cases[] = {
        { "32-bit, held",               { "wav", 2, 32 },   l,      8192,  62, 1.0,        0,    0,     0,   0, false, false, false, false },
        { "16-bit, held",               { "pemra", 2, 16 }, l,      8192,  58, 1.0,        0,    0,     0,   0, false, false, false, false },
        { "16-bit mono, step 1.7",      { "pemra", 1, 16 }, l,      8192,  60, 1.7,        0,    0,     0,   0, false, false, false, false },
        { "reversed, looped, 16-bit",   { "pemra", 2, 16 }, l,      8192,  66, 1.0,        0, 3000, 11000, 400, true,  false, false, false },
        { "reversed, 24-bit",           { "wav", 2, 24 },   l,      8192,  61, 1.0,        0,    0,     0,   0, true,  false, false, false },
        { "looped, 24-bit",             { "flac", 2, 24 },  l,      8192,  63, 1.0,        0, 2000,  9000, 300, false, false, false, false },
        { "late start",                 { "wav", 2, 32 },   l,      8192,  64, 1.0,     -777,    0,     0,   0, false, false, false, false },
        { "pitch near 0",               { "wav", 1, 32 },   l,      8192,   0, 1.0,        0,    0,     0,   0, false, false, false, false },
        { "ratio 1e-7, inside",         { "wav", 2, 32 },   l,      8192,  60, 1.0e-7,  2001,    0,     0,   0, false, false, false, false },
        { "capped at 8",                { "wav", 2, 32 },   8 * l, 40000, 127, 1.0,        0,    0,     0,   0, false, false, false, false },
        { "16-bit in memory at 48",     { "pemra", 2, 16 }, 8 * l,  8192, 127, 1.0,        0,    0,     0,   0, false, true,  false, false },
        { "steps per sample, looped",   { "wav", 2, 32 },   l,      8192,  60, 1.0,        0, 1000,  7000, 200, false, false, true,  false },
        { "steps per sample, 16-bit",   { "pemra", 2, 16 }, l,      8192,  60, 1.0,        0,    0,     0,   0, false, false, true,  false },
        { "stretching",                 { "wav", 2, 32 },   l,      8192,  60, 1.0,        0,    0,     0,   0, false, false, false, true  },
    };

    const int blockSizes[] = { 1, 3, 8, 13, 100, 511, 4096 };
    constexpr int numToRender = 24000;
    constexpr int outputOffset = 3;

    // The owner's steps: the pitch factor times a slow wobble, in output samples.
    std::vector<float> steps ((size_t) (numToRender + outputOffset));

    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = (float) (1.0 + 0.3 * std::sin (0.002 * (double) i));

    int index = 0;

    for (const auto& c : cases)
    {
        auto& sound = makeSound (c.file, testing::createTestSignal (c.file.numChannels, c.length), "queue" + juce::String (++index));
        applyCase (sound, c, c.inMemory ? -1 : c.preload);
        const auto numOutputChannels = index % 2 == 0 ? 1 : 2;

        for (const int blockSize : blockSizes)
        {
            int numQueued = 0, numLeft = 0;

            auto render = [&] (PrefetchQueue* queue)
            {
                VoiceRig rig (pool);
                const auto preparedSize = juce::jmax (VoiceRig::blockSize, blockSize);
                juce::AudioBuffer<float> stretchBuffer (2, 2 * preparedSize + 16);
                rig.voice.prepareToPlay (44100.0, preparedSize);
                rig.temp.setSize (2, (int) (preparedSize * StreamingSamplerVoice::maxStreamingPitch) + 64);
                rig.voice.setPrefetchQueue (queue);
                rig.voice.setSampleStartModValue (c.startOffset);

                if (c.stretching)
                {
                    rig.voice.setTemporaryVoiceBuffers (&rig.temp, &stretchBuffer);
                    rig.voice.setStretchingEnabled (true);
                    rig.voice.latencySkipMode = StreamingSamplerVoice::skipInAudioThread;
                    rig.voice.stretchRatio = 0.75;
                }

                rig.voice.setPitchFactor (c.note, sound.getRootNote(), &sound, c.globalPitch);
                rig.voice.startNote (c.note, 1.0f, &sound, 8192);

                juce::AudioBuffer<float> output (numOutputChannels, numToRender + outputOffset);
                output.clear();

                for (int pos = 0; pos < numToRender && rig.voice.getLoadedSound() != nullptr; pos += blockSize)
                {
                    const auto n = juce::jmin (blockSize, numToRender - pos);

                    if (c.steppedPitch)
                    {
                        rig.voice.setPitchData (steps.data());
                        rig.voice.sourceSamples = 0.0;

                        for (int i = 0; i < n; ++i)
                            rig.voice.sourceSamples += steps[(size_t) (outputOffset + pos + i)];
                    }

                    if (queue != nullptr)
                        numQueued += queueOtherVoicesLines (*queue, output);

                    rig.voice.renderNextBlock (output, outputOffset + pos, n);

                    // What the voice left, as the synth fetches it once the voice is done.
                    if (queue != nullptr)
                        for (; ! queue->isEmpty(); ++numLeft)
                            queue->fetchNext (1);

                    testing::waitForLoader (rig.voice.getLoader());
                }

                EXPECT_EQ (rig.voice.getLoader().getNumFailedRequests(), 0) << c.name << ", blocks of " << blockSize;
                return output;
            };

            PrefetchQueue queue;
            const auto withQueue = render (&queue);
            const auto withoutQueue = render (nullptr);

            for (int ch = 0; ch < numOutputChannels; ++ch)
            {
                int firstDifference = -1;

                for (int i = 0; i < withQueue.getNumSamples() && firstDifference < 0; ++i)
                    if (std::memcmp (withQueue.getReadPointer (ch, i), withoutQueue.getReadPointer (ch, i), sizeof (float)) != 0)
                        firstDifference = i;

                EXPECT_EQ (firstDifference, -1) << c.name << ", blocks of " << blockSize << ", channel " << ch << " differs first at "
                                                << firstDifference;
            }

            EXPECT_GT (withQueue.getMagnitude (0, 0, withQueue.getNumSamples()), 0.01f) << c.name << ", blocks of " << blockSize << " played";

            // The blocks long enough for a pass of the kernels took lines from the queue.
            if (blockSize >= 100)
            {
                EXPECT_LT (numLeft, numQueued) << c.name << ", blocks of " << blockSize << ": no line was fetched while rendering";
            }
        }
    }
}

} // namespace
} // namespace orvo

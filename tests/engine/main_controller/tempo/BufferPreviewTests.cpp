/*
 * Checks how a controller previews an audio buffer: starting, mixing, replacing, fading out and
 * reporting the end. Most cases use a bare controller and play the part of the audio callback
 * themselves, one 64-sample block at a time, so positions and gains can be predicted exactly. The
 * finish callback appends to a shared list in which true marks a start and false an end or a
 * refusal. The last case uses a whole instrument, because a long buffer is installed by its
 * loading thread while audio blocks keep running.
 */
#include "tests/engine/main_controller/support/AudioCallbackTestModules.h"
#include <gtest/gtest.h>

#include <thread>

#include "tests/engine/main_controller/support/SpineTestController.h"

#include <vector>

namespace orvo
{
namespace
{

// Keeps the order of the state changes, so a test can compare the whole sequence.
struct RecordingPreviewListener  : public BufferPreviewListener
{
    void previewStateChanged (bool isPlaying, const juce::AudioSampleBuffer&) override  { states.push_back (isPlaying); }

    std::vector<bool> states;
};

struct BufferPreviewTest  : public ::testing::Test
{
    BufferPreviewTest()
    {
        // No prepareToPlay() runs here, so the rates are set by hand. With both at 44100, a 44100
        // Hz source advances one sample per output sample.
        mc.hostSampleRate = 44100.0;
        mc.processingSampleRate = 44100.0;
    }

    /** A ramp 0, 1, 2 ... on every channel, so read positions can be seen in the output. */
    static juce::AudioSampleBuffer makeRamp (int numSamples, int numChannels = 2)
    {
        juce::AudioSampleBuffer b (numChannels, numSamples);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, (float) i);

        // Each sample equals its own index, so an output value of 10 means that source position 10
        // was read.
        return b;
    }

    BufferPreview::FinishCallback recordFinish()
    {
        return [this] (juce::int64 id, bool played) { finished.push_back ({ id, played }); };
    }

    /** One audio block as the audio callback runs it, under the audio lock. */
    void runBlock (int mode = BufferPreview::ThroughInstrument)
    {
        // The preview is mixed into what the buffer already holds, so the previous block has to be
        // cleared for exact comparisons.
        output.clear();
        const juce::ScopedLock sl (mc.getLock());

        if (mode == BufferPreview::ThroughInstrument)
            mc.getBufferPreview().mixThroughInstrument (output, output.getNumSamples());
        else
            mc.getBufferPreview().mixIntoOutput (output, output.getNumSamples());
    }

    testing::SpineTestController mc;
    juce::AudioSampleBuffer output { 2, 64 };
    std::vector<std::pair<juce::int64, bool>> finished;
};

TEST_F (BufferPreviewTest, BothModesMixTheBufferUntilItEndsAndThenReportTheEnd)
{
    for (auto mode : { BufferPreview::ThroughInstrument, BufferPreview::DirectToOutput })
    {
        finished.clear();
        RecordingPreviewListener listener;
        mc.addPreviewListener (&listener);

        const auto source = makeRamp (100);
        mc.setBufferToPlay (source, 44100.0, {}, mode, recordFinish());
        ASSERT_EQ (finished.size(), 1u);
        EXPECT_TRUE (finished[0].second);
        EXPECT_EQ (mc.getPreviewBufferSize(), 100);

        // Reads source samples 0 to 63, which leaves the position at 64.
        runBlock (mode);
        EXPECT_EQ (output.getSample (1, 10), 10.0f);
        EXPECT_EQ (mc.getPreviewBufferPosition (&source), 64);
        EXPECT_EQ (mc.getPreviewBufferPosition (&output), -1) << "another buffer's identity";

        // Starts at source sample 64, so output index 35 holds the last sample, 99, and index 36
        // onwards stays silent.
        runBlock (mode);
        EXPECT_EQ (output.getSample (0, 35), 99.0f);
        EXPECT_EQ (output.getSample (0, 36), 0.0f) << "nothing after the buffer's end";
        EXPECT_EQ (mc.getPreviewBufferPosition(), -1);
        EXPECT_EQ (mc.getPreviewBufferSize(), 0);
        ASSERT_EQ (finished.size(), 2u);
        // The end carries the same id as the start, which lets a caller match the two.
        EXPECT_EQ (finished[1], std::make_pair (finished[0].first, false));
        EXPECT_EQ (listener.states, (std::vector<bool> { false, true, false }));

        // The listener is local to this pass of the loop, so it must be removed before it goes out
        // of scope.
        mc.removePreviewListener (&listener);
    }
}

TEST_F (BufferPreviewTest, SourceRateSetsTheReadIncrementAndBadRatesFallBack)
{
    struct Case { double sourceRate, hostRate, expected; };

    // The increment is the source rate divided by the host rate, about 1.088 for 48000 at 44100.
    // The other rows expect 1.0, one source sample per output sample, because one of the two rates
    // cannot be used.
    const Case cases[] = {
        { 48000.0, 44100.0, 48000.0 / 44100.0 },
        { 44100.0, 0.0, 1.0 },                                      // host rate unknown
        { std::numeric_limits<double>::quiet_NaN(), 44100.0, 1.0 }, // host rate taken
        { 900000.0, 48000.0, 1.0 },                                 // above the limit: host rate taken
    };

    for (const auto& c : cases)
    {
        mc.hostSampleRate = c.hostRate;
        mc.setBufferToPlay (makeRamp (1000), c.sourceRate, {}, BufferPreview::ThroughInstrument, {});
        EXPECT_NEAR (mc.getBufferPreview().getIncrement(), c.expected, 1e-9) << c.sourceRate << " at " << c.hostRate;
    }

    // The last table row left the host rate at 48000, so it is set back before the audible check.
    mc.hostSampleRate = 44100.0;
    mc.setBufferToPlay (makeRamp (1000), 48000.0, {}, BufferPreview::ThroughInstrument, {});
    runBlock();
    // Output sample 10 reads source position 10.884. On a ramp, linear interpolation gives that
    // same number, whereas reading whole samples would give 10 or 11.
    EXPECT_NEAR (output.getSample (0, 10), 10.0 * 48000.0 / 44100.0, 1e-3) << "interpolated between samples";
}

TEST_F (BufferPreviewTest, UnplayableRequestsReportNotPlayed)
{
    // With no host rate, the negative source rate below has nothing to fall back on. A valid
    // source rate would still play, as the table in the test above shows.
    mc.hostSampleRate = 0.0;

    const juce::AudioSampleBuffer empty;
    mc.setBufferToPlay (empty, 44100.0, {}, BufferPreview::ThroughInstrument, recordFinish());
    mc.setBufferToPlay (makeRamp (10), -1.0, {}, BufferPreview::ThroughInstrument, recordFinish());

    // A refused request never becomes a preview, so it reports id 0.
    EXPECT_EQ (finished, (std::vector<std::pair<juce::int64, bool>> { { 0, false }, { 0, false } }));
    EXPECT_EQ (mc.getPreviewBufferPosition(), -1);
}

TEST_F (BufferPreviewTest, NewStartReplacesThePlayingPreview)
{
    mc.setBufferToPlay (makeRamp (1000), 44100.0, {}, BufferPreview::ThroughInstrument, recordFinish());
    mc.setBufferToPlay (makeRamp (500), 44100.0, {}, BufferPreview::ThroughInstrument, recordFinish());

    // The expected order is first started, first ended, second started: the old preview reports
    // its end before the new one reports its start.
    ASSERT_EQ (finished.size(), 3u);
    const auto first = finished[0].first;
    const auto second = finished[2].first;
    EXPECT_EQ (finished[0], std::make_pair (first, true));
    EXPECT_EQ (finished[1], std::make_pair (first, false));
    EXPECT_EQ (finished[2], std::make_pair (second, true));
    EXPECT_NE (first, second);
    EXPECT_EQ (mc.getPreviewBufferSize(), 500);
}

TEST_F (BufferPreviewTest, StopFadesOverTwentyFiveBlocksThenEnds)
{
    for (auto mode : { BufferPreview::ThroughInstrument, BufferPreview::DirectToOutput })
    {
        finished.clear();
        // Constant ones make the output equal to the gain. The 100000 samples far exceed the 26
        // blocks of 64 read here, so the preview can end only through the fade, not by running out
        // of source.
        juce::AudioSampleBuffer ones (1, 100000);
        juce::FloatVectorOperations::fill (ones.getWritePointer (0), 1.0f, ones.getNumSamples());

        mc.setBufferToPlay (ones, 44100.0, [] (int) {}, mode, recordFinish());
        // One block at full gain comes before the stop, so the fade begins from 1.0.
        runBlock (mode);
        mc.stopBufferToPlay();

        int blocks = 0;

        // The limit of 100 blocks turns a fade that never ends into a failed check instead of a
        // hang.
        while (mc.getPreviewBufferPosition() != -1 && blocks < 100)
        {
            // The starting gains are 1, 0.75, 0.5625 and so on. The 25th block starts at about
            // 0.0010 and falls to about 0.00075, after which the preview is over.
            runBlock (mode);
            // Each block ramps from the previous block's gain down by a quarter.
            EXPECT_NEAR (output.getSample (0, 0), std::pow (0.75f, (float) blocks), 1e-4f);
            // The gain also has to fall within the block, not just step down between blocks.
            EXPECT_LT (output.getSample (0, 63), output.getSample (0, 0));
            ++blocks;
        }

        EXPECT_EQ (blocks, 25);
        ASSERT_EQ (finished.size(), 2u);
        EXPECT_FALSE (finished[1].second);
    }
}

TEST_F (BufferPreviewTest, UnknownModePlaysNothingUntilTheNextStartReplacesIt)
{
    // Mode 2 belongs to neither mixing call, so both must leave the output silent.
    mc.setBufferToPlay (makeRamp (100), 44100.0, {}, 2, recordFinish());

    for (int i = 0; i < 5; ++i)
    {
        runBlock (BufferPreview::ThroughInstrument);
        EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
        runBlock (BufferPreview::DirectToOutput);
        EXPECT_EQ (output.getMagnitude (0, output.getNumSamples()), 0.0f);
    }

    // Position 0 rather than -1: the preview is still installed but has not advanced.
    EXPECT_EQ (mc.getPreviewBufferPosition(), 0);

    mc.setBufferToPlay (makeRamp (100), 44100.0, {}, BufferPreview::ThroughInstrument, recordFinish());
    // The silent preview is ended like any other when the next start replaces it, giving start,
    // end, start.
    ASSERT_EQ (finished.size(), 3u);
    EXPECT_FALSE (finished[1].second);
    EXPECT_TRUE (finished[2].second);
}

} // namespace
} // namespace orvo

namespace orvo
{

TEST (BufferPreviewLongBuffer, LongBufferIsInstalledOnTheLoadingThreadWhileTheAudioIsSuspended)
{
    // Tests both sides of the limit: the limit itself is installed within the call, one sample
    // more is left to the loading thread.
    for (const auto numSamples : { BufferPreview::maximumSamplesToInstallDirectly, BufferPreview::maximumSamplesToInstallDirectly + 1 })
    {
        testing::ProbeInstrument p;
        p.instrument.prepareToPlay (44100.0, 512);
        // Renders a block before the request, so the preview reaches an instrument whose audio
        // callback has already run.
        p.instrument.renderInBlocks ({}, 512, 512);

        juce::AudioSampleBuffer buffer (1, numSamples);
        buffer.clear();

        // Atomic because the finish callback may come from the loading thread while this thread
        // reads the flag.
        std::atomic<bool> played { false };
        p.instrument.setBufferToPlay (buffer, 44100.0, {}, BufferPreview::ThroughInstrument,
                                      [&] (juce::int64, bool wasPlayed) { played = wasPlayed; });

        // No block is rendered between the request and this check, so a long buffer is still
        // waiting for the audio to be suspended.
        const auto installedAtOnce = p.instrument.getPreviewBufferSize() == numSamples;
        EXPECT_EQ (installedAtOnce, numSamples <= BufferPreview::maximumSamplesToInstallDirectly) << numSamples;

        // The audio callbacks let the voices die; then the loading thread installs the copy.
        for (int i = 0; i < 500 && p.instrument.getPreviewBufferSize() != numSamples; ++i)
        {
            p.instrument.renderInBlocks ({}, 512, 512);
            // Gives the loading thread time to work between blocks. At most 500 passes of 2 ms or
            // more are made, so an installation that never happens fails below instead of hanging.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        EXPECT_EQ (p.instrument.getPreviewBufferSize(), numSamples);
        EXPECT_TRUE (played.load());
    }
}

} // namespace orvo

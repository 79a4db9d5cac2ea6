/*
 * Plays buffers through the scripting preview calls and checks both the sound that comes out and
 * the reports the callback gets. A test runs script text against the instrument, then reads the
 * script's calls array and renders blocks to measure the peaks. The script state lives as long as
 * the fixture, so a test that counts reports clears the array first.
 */
#include "CoreApiScript.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "tests/support/TestInstrumentProcessor.h"

namespace orvo
{
namespace
{

/** An instrument at 48 kHz and a script with three buffers: "a" of 4,800 samples of 0.5,
    "b" of the same length and "shorter" of 100 samples.
*/
struct EnginePreview  : public ::testing::Test
{
    EnginePreview()
    {
        mc.prepareToPlay (48000.0, 512);

        for (auto [name, numSamples] : { std::pair<const char*, int> { "a", 4800 }, { "b", 4800 }, { "shorter", 100 } })
        {
            auto* b = new juce::VariantBuffer (numSamples);

            for (int i = 0; i < numSamples; ++i)
                b->buffer.setSample (0, i, 0.5f);

            script.engine.registerNativeObject (name, b);
        }

        // Each report is stored as "isPlaying:progress", so the end of a preview reads "0:1.0".
        EXPECT_EQ (script.run ("var calls = []; function report(isPlaying, progress) { calls.push(isPlaying + \":\" + progress); }"), "");
    }

    juce::String calls()    { return script.run ("Console.print(calls.join(\",\"));"); }

    /** The peak of each channel over a few blocks of the instrument's output. */
    std::pair<float, float> renderPeaks()
    {
        // 2,048 samples last about 43 ms at 48 kHz, less than the 100 ms of "a", so a preview
        // started just before is still sounding.
        const auto out = mc.renderInBlocks (juce::MidiBuffer(), 2048, 512);
        return { out.getMagnitude (0, 0, out.getNumSamples()), out.getMagnitude (1, 0, out.getNumSamples()) };
    }

    testing::TestInstrumentProcessor mc;
    CoreApiScript script { &mc };
};

TEST_F (EnginePreview, AnEmptyOrMismatchedBufferReportsItsEndOnceAndPlaysNothing)
{
    // No channel, unequal lengths, three channels, no buffer at all and an array without a buffer.
    for (auto* args : { "[]", "[a, shorter]", "[a, b, a]", "5", "[5]" })
    {
        EXPECT_EQ (script.run (juce::String ("calls = []; Engine.playBuffer(") + args + ", report, 44100);"), "");
        EXPECT_EQ (calls(), "0:1.0") << args;
    }

    const auto peaks = renderPeaks();
    EXPECT_EQ (peaks.first, 0.0f);
    EXPECT_EQ (peaks.second, 0.0f);
}

TEST_F (EnginePreview, ASingleBufferPlaysOnBothChannels)
{
    EXPECT_EQ (script.run ("Engine.playBufferDry(a, report, 48000);"), "");
    // Starting a valid preview reports nothing by itself.
    EXPECT_EQ (calls(), "");

    const auto peaks = renderPeaks();
    EXPECT_GT (peaks.first, 0.4f);
    EXPECT_GT (peaks.second, 0.4f);
}

TEST_F (EnginePreview, TheTimerReportsProgressAndASecondPreviewEndsTheFirst)
{
    EXPECT_EQ (script.run ("Engine.playBufferDry([a, b], report, 48000);"), "");
    renderPeaks();

    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    const auto progress = calls();
    // Only 2,048 of 4,800 samples are rendered, so the preview cannot have reached its end.
    EXPECT_TRUE (progress.startsWith ("1:")) << progress;
    EXPECT_FALSE (progress.contains ("0:1.0")) << progress;

    // The new callback is empty, so the end report can come only from the first preview.
    EXPECT_EQ (script.run ("calls = []; Engine.playBufferDry(b, function(p, x) {}, 48000);"), "");
    EXPECT_EQ (calls(), "0:1.0");
}

TEST_F (EnginePreview, AnInvalidRateTakesTheEnginesRate)
{
    int index = 0;

    for (auto* rate : { "0", "-1", "1e9", "Math.sqrt(-1)" })
    {
        const auto mine = "mine" + juce::String (index++);

        // Each preview ends the one before: only the new callback must stay silent.
        EXPECT_EQ (script.run ("var " + mine + " = []; Engine.playBufferDry(a, function(p, x) { " + mine + ".push(p); }, " + rate + ");"
                               "Console.print(" + mine + ".length);"), "0") << rate;
        EXPECT_GT (renderPeaks().first, 0.4f) << rate;
    }
}

} // namespace
} // namespace orvo

/*
 * Processes audio on the test's own thread while a second thread changes the settings of a delay
 * line or a delay effect, and checks for finite output or for settings that end in range. The
 * second thread makes a fixed number of changes and then sets an atomic flag; the main thread
 * processes until it sees that flag and joins before the final readings. How much audio is
 * processed depends on scheduling, so the checks are bounds that hold for any interleaving, not
 * exact sample values.
 */
#include "engine/modules/dsp/DelayLine.h"
#include "engine/modules/effects/DelayEffect.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

TEST (DelayLineConcurrency, TimesSetFromAnotherThreadWhileProcessingStayInsideTheLine)
{
    DelayLine<4096> line;
    line.setFadeLength (64);
    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        juce::Random r (3);

        // Requests span -100 to 9899, so they fall on both sides of the 0 to 4095 that the final
        // checks accept.
        for (int i = 0; i < 2000; ++i)
            line.setDelayTimeSamples (r.nextInt (10000) - 100);

        done = true;
    });

    std::vector<float> block (256, 0.5f);
    bool finite = true;

    while (! done.load())
    {
        // The block is processed in place, so the output of one pass is the input of the next.
        line.processBlock (block.data(), (int) block.size());

        for (int i = 0; i < 64; ++i)
            finite = finite && std::isfinite (line.getDelayedValue (0.5f));
    }

    // After the join no request can arrive between the two range checks below.
    setter.join();

    EXPECT_TRUE (finite);
    EXPECT_LE (line.getDelayInSamples(), 4095);
    EXPECT_GE (line.getDelayInSamples(), 0);
}

TEST (DelayLineConcurrency, TheDelayEffectTakesAttributeChangesWhileItRenders)
{
    testing::EffectFactoryRig rig;
    auto fx = rig.create<DelayEffect> ("Delay");
    fx->setAttribute (DelayEffect::TempoSync, 0.0f, dispatch::DispatchType::ignore);
    fx->prepareToPlay (44100.0, 256);

    std::atomic<bool> done { false };

    std::thread messageThread ([&]
    {
        for (int i = 0; i < 500; ++i)
        {
            fx->setAttribute (DelayEffect::DelayTimeLeft, (float) (10 + i), dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::FeedbackRight, (float) (i % 10) * 0.1f, dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::LowPassFreq, 1000.0f + (float) i, dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::Mix, (float) (i % 3) * 0.5f, dispatch::DispatchType::ignore);
        }

        done = true;
    });

    juce::AudioSampleBuffer b (2, 256);
    bool finite = true;

    while (! done.load())
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 256; ++i)
                b.setSample (c, i, std::sin ((float) i * 0.1f));

        fx->applyEffect (b, 0, 256);
        finite = finite && std::isfinite (b.getMagnitude (0, 256));
    }

    messageThread.join();
    EXPECT_TRUE (finite);
}

TEST (DelayLineConcurrency, TempoChangesOnTheAudioThreadMeetSyncChangesOfTheMessageThread)
{
    testing::EffectFactoryRig rig;
    auto fx = rig.create<DelayEffect> ("Delay");
    fx->prepareToPlay (44100.0, 256);

    std::atomic<bool> done { false };

    std::thread messageThread ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            fx->setAttribute (DelayEffect::TempoSync, (float) (i % 2), dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::DelayTimeLeft, (float) (i % 19), dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::DelayTimeRight, (float) (i % 400), dispatch::DispatchType::ignore);
        }

        done = true;
    });

    juce::AudioSampleBuffer b (2, 64);
    b.clear();
    double bpm = 60.0;

    while (! done.load())
    {
        fx->onTempoChange (bpm);
        // The tempo climbs in steps of 7 from 60 to 186 and then starts again at 60.
        bpm = bpm > 180.0 ? 60.0 : bpm + 7.0;
        fx->applyEffect (b, 0, 64);
    }

    messageThread.join();

    // While sync is on, the left time is an index from 0 to 18. The setter's last pass, i = 299,
    // asks for sync on and index 14.
    const auto index = (int) fx->getAttribute (DelayEffect::DelayTimeLeft);
    EXPECT_TRUE (fx->getAttribute (DelayEffect::TempoSync) == 0.0f || (index >= 0 && index < 19));
}

} // namespace
} // namespace orvo

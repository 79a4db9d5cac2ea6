/*
 * Checks a delay effect through its public calls: attributes go in, audio is rendered through
 * applyEffect, and samples, stored attributes or the delay line's length are compared with
 * worked-out numbers. DelayRig carries the common setup, while tests that need the very first
 * block or another sample rate build the effect themselves. Order matters throughout: tempo sync
 * and tempo come before the times they interpret, and the echo state is cleared or a warm-up
 * rendered before positions are measured. The later tests cover edge values, listener
 * announcements and equal output at different block sizes.
 */
#include "engine/modules/effects/DelayEffect.h"
#include "engine/foundation/tempo/TempoSyncer.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using testing::EffectFactoryRig;
using testing::renderInBlocks;

// At this rate 10 ms is 441 samples and 100 ms is 4410, so the times used below fall on whole
// samples and echoes can be looked up at exact positions.
constexpr double sampleRate = 44100.0;

/** A delay made by its type id, prepared, with free times and its first (dry) block used up. */
struct DelayRig
{
    // With synced false, the delay times given to set are milliseconds; with true they are indexes
    // into the note lengths, such as 5 for a quarter.
    explicit DelayRig (bool synced = false)
    {
        fx = rig.create<DelayEffect> ("Delay");
        // The mode is fixed before a test sets its times, because the same number means something
        // else in each mode, and a millisecond value given while synced is converted.
        fx->setAttribute (DelayEffect::TempoSync, synced ? 1.0f : 0.0f, dispatch::DispatchType::ignore);
        fx->prepareToPlay (sampleRate, 512);

        juce::AudioSampleBuffer silence (2, 16);
        silence.clear();
        // The first block after creation passes through dry whatever the mix, so a short silent
        // one is spent here; otherwise a test's impulse would fall into it.
        fx->applyEffect (silence, 0, 16);
    }

    void set (int index, float value)   { fx->setAttribute (index, value, dispatch::DispatchType::ignore); }

    /** An impulse of 1 on both channels, rendered in 512-sample blocks. */
    juce::AudioSampleBuffer renderImpulse (int numSamples)
    {
        // The effect keeps its state between calls, so echoes of an earlier impulse can still
        // sound in a later render. Tests that need a single train of echoes call clearEffectState
        // first.
        juce::AudioSampleBuffer b (2, numSamples);
        b.clear();
        b.setSample (0, 0, 1.0f);
        b.setSample (1, 0, 1.0f);
        renderInBlocks (*fx, b, 512);
        return b;
    }

    // Declared before fx so that it is destroyed after it: members go in reverse order, and the
    // effect was made by this rig.
    EffectFactoryRig rig;
    std::unique_ptr<DelayEffect> fx;
};

/** The level of the sine's echo: the RMS of the channel over the window. */
float rms (const juce::AudioSampleBuffer& b, int start, int length)
{
    // Reads channel 0 alone, which is the left one and the only one the filter test fills.
    return b.getRMSLevel (0, start, length);
}

TEST (DelayEffect, EchoesComeEveryDelayTimeAndFallByTheFeedback)
{
    // The tolerance is relative to the echo's level. At 40 Hz the second echo may miss 0.3 by 0.02
    // * 0.3 = 0.006, at 20 Hz only by a few ten-millionths.
    struct Case { float hiPass; float tolerance; };

    // An open high-pass gives exact levels; the default 40 Hz one shaves a little off each repeat.
    const Case cases[] = { { 20.0f, 1.0e-6f }, { 40.0f, 0.02f } };

    for (const auto& c : cases)
    {
        DelayRig d;
        d.set (DelayEffect::DelayTimeLeft, 300.0f);
        d.set (DelayEffect::DelayTimeRight, 300.0f);
        d.set (DelayEffect::FeedbackLeft, 0.3f);
        d.set (DelayEffect::FeedbackRight, 0.3f);
        d.set (DelayEffect::HiPassFreq, c.hiPass);
        // Called after the last attribute, since the echoes are expected at their new positions
        // counted from sample 0 of the next render.
        d.fx->clearEffectState();

        // Long enough for three echoes: they land at 13230, 26460 and 39690, and a fourth at 52920
        // would lie outside.
        const auto out = d.renderImpulse (45000);
        const int period = 13230;   // 300 ms at 44.1 kHz
        // The first echo has not yet passed through the feedback, so it keeps the full level; each
        // later one is multiplied by 0.3 once more.
        const float levels[] = { 1.0f, 0.3f, 0.09f };

        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_FLOAT_EQ (out.getSample (ch, 0), 1.0f) << "the dry impulse at mix 0.5";

            for (int k = 0; k < 3; ++k)
            {
                const auto at = period * (k + 1);
                EXPECT_NEAR (out.getSample (ch, at), levels[k], levels[k] * c.tolerance + 1.0e-7f) << c.hiPass << " Hz, echo " << k;
                // The sample just before each echo must be silent, which catches an echo that
                // comes one sample early or is smeared by interpolation between samples.
                EXPECT_LT (std::abs (out.getSample (ch, at - 1)), 1.0e-6f) << "nothing before echo " << k;
            }
        }
    }
}

TEST (DelayEffect, SyncedTimesAreNoteLengthsAtTheHostTempo)
{
    // The samples follow from beats: a quarter lasts 60 / bpm seconds, so an eighth at 90 bpm is
    // 60 / 90 / 2 = 0.3333 s, and times 44100 that gives 14700.
    struct Case { double bpm; int index; int expectedSamples; };

    const Case cases[] = {
        { 120.0, 5, 22050 },        // 1/4 at 120: 500 ms
        { 90.0, 8, 14700 },         // 1/8 at 90: 333.3 ms
        { 0.0, 5, 22050 },          // no host tempo counts as 120
        { 60.0, 0, 176400 },        // 1/1 at 60: 4 s
        { 60.0, 1, 132300 },        // 1/2D at 60: 3 s
    };

    for (const auto& c : cases)
    {
        DelayRig d (true);
        // The tempo has to be in place before the index is set, because the line's length is read
        // right after the set, with no tempo change announced in between.
        d.rig.mc.setCurrentBpm (c.bpm);
        d.set (DelayEffect::DelayTimeLeft, (float) c.index);

        EXPECT_EQ (d.fx->getDelayLine (0).getDelayInSamples(), c.expectedSamples) << c.bpm << " bpm, index " << c.index;
        EXPECT_FALSE (d.fx->isDelayTimeLimited());
    }
}

TEST (DelayEffect, ASyncedTimeThatIsNoNumberKeepsTheIndexAndAHugeOneCountsAsMilliseconds)
{
    // Each case starts from index 8, an eighth, so a kept value (8, 11025 samples) can be told
    // from the fallback to a quarter (5, 22050 samples).
    struct Case { float value; int expectedIndex; int expectedSamples; };

    const Case cases[] = {
        { std::nanf (""), 8, 11025 },                               // stays 1/8 at 120
        { std::numeric_limits<float>::infinity(), 5, 22050 },      // nothing near: a quarter
        { 1.0e20f, 5, 22050 }
    };

    for (const auto& c : cases)
    {
        DelayRig d (true);
        d.rig.mc.setCurrentBpm (120.0);
        d.set (DelayEffect::DelayTimeLeft, 8.0f);
        // The second set is the one under test; the first gives it a known valid index to keep or
        // replace.
        d.set (DelayEffect::DelayTimeLeft, c.value);

        EXPECT_EQ (d.fx->getAttribute (DelayEffect::DelayTimeLeft), (float) c.expectedIndex) << c.value;
        EXPECT_EQ (d.fx->getDelayLine (0).getDelayInSamples(), c.expectedSamples) << c.value;
    }
}

TEST (DelayEffect, AWholeNoteAtSixtyBpmEchoesAfterFourSeconds)
{
    DelayRig d (true);
    d.rig.mc.setCurrentBpm (60.0);
    // Opens the high-pass, so the echo can be held to the full level of 1 within a millionth.
    d.set (DelayEffect::HiPassFreq, 20.0f);
    d.set (DelayEffect::DelayTimeLeft, 0.0f);
    d.fx->clearEffectState();

    const auto out = d.renderImpulse (180000);

    EXPECT_NEAR (out.getSample (0, 176400), 1.0f, 1.0e-6f);
    // The range starts at 1 to leave out the dry impulse at sample 0 and covers 176399 samples, so
    // it ends right before the echo at 176400.
    EXPECT_LT (out.getMagnitude (0, 1, 176399), 1.0e-6f) << "no echo before the four seconds";
}

TEST (DelayEffect, TimesLongerThanTheLineAreLimitedAndReported)
{
    DelayRig d;
    // 20 seconds are 882000 samples at 44.1 kHz, more than the line can hold.
    d.set (DelayEffect::DelayTimeLeft, 20000.0f);

    // The line's limit is a count of samples, so the longest time in milliseconds depends on the
    // sample rate and is worked out here instead of written as a number.
    const auto longestMs = (double) DelayEffect::Line::maxDelayInSamples / sampleRate * 1000.0;
    EXPECT_TRUE (d.fx->isDelayTimeLimited());
    EXPECT_NEAR (d.fx->getAppliedDelayTimeMs (0), longestMs, 1.0e-6);
    EXPECT_FLOAT_EQ (d.fx->getAttribute (DelayEffect::DelayTimeLeft), 20000.0f) << "the stored time stays";

    // A time that fits must clear the report again; it describes the present setting and does not
    // stick.
    d.set (DelayEffect::DelayTimeLeft, 1000.0f);
    EXPECT_FALSE (d.fx->isDelayTimeLimited());
}

TEST (DelayEffect, TheFilterAttributesShapeTheEchoes)
{
    // Each case puts the tone well inside the band that the filter should remove: 8 kHz against a
    // 1 kHz low-pass, 200 Hz against a 4 kHz high-pass.
    struct Case { int attribute; float frequency; double toneHz; };

    const Case cases[] = {
        { DelayEffect::LowPassFreq, 1000.0f, 8000.0 },
        { DelayEffect::HiPassFreq, 4000.0f, 200.0 },
    };

    for (const auto& c : cases)
    {
        float echoLevel[2] = {};

        // The first pass keeps the default filters and gives the reference level, the second sets
        // the one attribute under test, so the ratio shows that filter's effect alone.
        for (int filtered = 0; filtered < 2; ++filtered)
        {
            DelayRig d;
            d.set (DelayEffect::Mix, 1.0f);     // wet only
            d.set (DelayEffect::DelayTimeLeft, 100.0f);
            // Without feedback there is a single echo, so the measured window holds one pass
            // through the filter and no sum of repeats.
            d.set (DelayEffect::FeedbackLeft, 0.0f);

            if (filtered == 1)
                d.set (c.attribute, c.frequency);

            d.fx->clearEffectState();

            // Twice the delay of 4410 samples: the tone fills the first half and its echo the
            // second.
            juce::AudioSampleBuffer b (2, 8820);
            b.clear();

            for (int i = 0; i < 4410; ++i)
                b.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * c.toneHz * i / sampleRate));

            renderInBlocks (*d.fx, b, 512);
            // The echo starts at 4410; skipping 1000 samples leaves out the filter's settling, and
            // 5410 to 7409 lies wholly within the echo.
            echoLevel[filtered] = rms (b, 4410 + 1000, 2000);
        }

        EXPECT_GT (echoLevel[0], 0.5f) << "the open filters pass the tone";
        // -20 dB is a tenth, so an open level of about 0.7, the RMS of a full-scale sine, has to
        // fall below about 0.07.
        EXPECT_LT (juce::Decibels::gainToDecibels (echoLevel[1] / echoLevel[0]), -20.0f) << c.attribute;
    }
}

TEST (DelayEffect, TheFirstBlockAfterCreationPassesThroughDry)
{
    // Built without DelayRig, whose constructor would already have used up the first block that is
    // checked here.
    EffectFactoryRig rig;
    auto fx = rig.create<DelayEffect> ("Delay");
    fx->setAttribute (DelayEffect::Mix, 1.0f, dispatch::DispatchType::ignore);
    fx->prepareToPlay (sampleRate, 512);

    juce::AudioSampleBuffer b (2, 512);
    b.clear();
    b.setSample (0, 3, 0.7f);

    fx->applyEffect (b, 0, 512);
    EXPECT_EQ (b.getSample (0, 3), 0.7f);

    // The buffer goes in again with 0.7 still at sample 3, so a zero there shows that the effect
    // took the dry signal out.
    fx->applyEffect (b, 0, 512);
    EXPECT_EQ (b.getSample (0, 3), 0.0f) << "afterwards a wet-only mix removes the dry signal";
}

TEST (DelayEffect, SyncModeAndMillisecondConversionFollowTheStoredValues)
{
    // TempoSync takes only exactly 1 as on.
    {
        DelayRig d (true);
        // The rig starts synced, so reading 0 afterwards shows that 0.99 switched the mode off and
        // was neither ignored nor stored as given.
        d.set (DelayEffect::TempoSync, 0.99f);
        EXPECT_EQ (d.fx->getAttribute (DelayEffect::TempoSync), 0.0f);
    }

    // A millisecond value given while synced turns both stored values into note values.
    {
        DelayRig d (true);
        d.rig.mc.setCurrentBpm (120.0);
        d.set (DelayEffect::DelayTimeLeft, 300.0f);

        EXPECT_EQ ((int) d.fx->getAttribute (DelayEffect::DelayTimeLeft), TempoSyncer::getTempoIndexForTime (120.0, 300.0));
        // The right time is never set in this block; its stored 5 is expected to be read as 5
        // milliseconds and turned into the index nearest to that.
        EXPECT_EQ ((int) d.fx->getAttribute (DelayEffect::DelayTimeRight), TempoSyncer::getTempoIndexForTime (120.0, 5.0));
    }

    // A restore applies TempoSync first, so a synced state with 250 ms is read at the tempo.
    {
        // A real exported state serves as the base, so just the three properties under test differ
        // from what the effect writes itself.
        DelayRig source;
        auto state = source.fx->exportState();
        state.setProperty ("TempoSync", 1.0f, nullptr);
        state.setProperty ("DelayTimeLeft", 250.0f, nullptr);
        state.setProperty ("DelayTimeRight", 5.0f, nullptr);

        DelayRig d;
        // The tempo is set before the restore, because the 250 ms are matched to a note length
        // during it: 60 / 120 / 2 = 0.25 s, an eighth.
        d.rig.mc.setCurrentBpm (120.0);
        d.fx->restoreState (state);

        EXPECT_EQ (d.fx->getAttribute (DelayEffect::TempoSync), 1.0f);
        EXPECT_EQ ((int) d.fx->getAttribute (DelayEffect::DelayTimeLeft), TempoSyncer::getTempoIndexForTime (120.0, 250.0));
        EXPECT_EQ (d.fx->getDelayLine (0).getDelayInSamples(), 11025) << "1/8 at 120 bpm";
    }
}

TEST (DelayEffect, ATempoChangeMovesSyncedEchoes)
{
    DelayRig d (true);
    d.rig.mc.setCurrentBpm (120.0);
    d.set (DelayEffect::DelayTimeLeft, 5.0f);
    EXPECT_EQ (d.fx->getDelayLine (0).getDelayInSamples(), 22050);

    d.rig.mc.setCurrentBpm (60.0);
    // Setting the controller's tempo does not stand in for this call; the test tells the effect
    // itself that the tempo changed.
    d.fx->onTempoChange (60.0);
    // No block has run since the first change, so the new length may still be waiting as the
    // pending delay. A pending value of 0 means that none waits, and then the current length
    // counts. A quarter at 60 bpm is one second, 44100 samples.
    EXPECT_EQ (d.fx->getDelayLine (0).getPendingDelay() != 0 ? d.fx->getDelayLine (0).getPendingDelay()
                                                             : d.fx->getDelayLine (0).getDelayInSamples(), 44100);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (DelayEffect, AZeroDelayFeedsNothingBackFromTheFarEndOfTheLine)
{
    // At a delay of 0 the line holds no sample to repeat; the oldest sample of the ring must not
    // come back as an echo one ring length later.
    DelayRig d;
    // Set on both channels with feedback, so a stale sample read from the ring would not only
    // appear but also repeat.
    d.set (DelayEffect::DelayTimeLeft, 0.0f);
    d.set (DelayEffect::DelayTimeRight, 0.0f);
    d.set (DelayEffect::FeedbackLeft, 0.5f);
    d.set (DelayEffect::FeedbackRight, 0.5f);
    d.set (DelayEffect::HiPassFreq, DelayEffect::minFilterFrequency);
    d.renderImpulse (4096);     // the fade to the new time is over

    // Longer than one whole ring, so a sample that came back a ring length after it was written
    // would still fall inside the render. The warm-up's impulse, 4096 samples older, would show up
    // as well.
    const auto length = DelayEffect::lineCapacity + 8192;
    auto out = d.renderImpulse (length);

    // At delay 0 the wet part coincides with the dry one: 1 + 1 = 2, with nothing added by the
    // feedback of 0.5.
    EXPECT_NEAR (out.getSample (0, 0), 2.0f, 1.0e-6f) << "dry and undelayed wet";

    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (out.getMagnitude (c, 1, length - 1), 0.0f) << c;
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (DelayEffect, FeedbackBeyondOneRepeatsWithoutDecayButNeverGrows)
{
    // With open filters a feedback of magnitude 1 repeats the echo at its level for ever; a
    // larger one (from a script or an old preset) must not let the loop run away to infinity.
    for (auto feedback : { 1.0f, 1.5f, 8.0f, -1.5f })
    {
        DelayRig d;
        // 10 ms are 441 samples, short enough to send the echo through the feedback hundreds of
        // times in a few seconds.
        d.set (DelayEffect::DelayTimeLeft, 10.0f);
        d.set (DelayEffect::DelayTimeRight, 10.0f);
        d.set (DelayEffect::FeedbackLeft, feedback);
        d.set (DelayEffect::FeedbackRight, feedback);
        d.set (DelayEffect::HiPassFreq, DelayEffect::minFilterFrequency);
        d.set (DelayEffect::Mix, 1.0f);
        d.renderImpulse (4096);
        // The warm-up left its own impulse circulating, and at full feedback it would not fade
        // out, so it has to be removed before the measured render.
        d.fx->clearEffectState();

        auto out = d.renderImpulse (44100 * 3);     // 300 repeats

        // Shows that no repeat exceeds the first. Uncapped, a feedback of 1.5 would reach 1.5 to
        // the power of 298 by the last repeat, beyond the range of a float.
        EXPECT_NEAR (out.getMagnitude (0, 0, out.getNumSamples()), 1.0f, 1.0e-4f) << feedback;
        // Impulse and repeats are 441 samples apart, so the 299th is the last inside the 132300
        // samples. The absolute value is taken because a negative feedback flips the sign at each
        // pass.
        EXPECT_NEAR (std::abs (out.getSample (0, 441 * 299)), 1.0f, 1.0e-4f) << feedback << ": the 299th repeat";
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (DelayEffect, AnAttributeThatIsNoNumberOrInfiniteNeverMakesTheOutputSo)
{
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    // Runs over the attribute indexes from 0 up to and including TempoSync, with a fresh effect
    // for each value so that one bad setting cannot hide another.
    for (int index = 0; index <= DelayEffect::TempoSync; ++index)
    {
        for (const auto value : hostile)
        {
            DelayRig d;
            d.set (DelayEffect::DelayTimeLeft, 10.0f);
            d.set (DelayEffect::DelayTimeRight, 10.0f);
            d.set (DelayEffect::FeedbackLeft, 0.5f);
            d.set (DelayEffect::LowPassFreq, 5000.0f);
            d.set (DelayEffect::HiPassFreq, 100.0f);
            // Comes after the ordinary values, so the bad value replaces one of them while the
            // rest keep the echo and the filters at work.
            d.set (index, value);

            // Holds about nine echoes of 441 samples each, so a bad value in the feedback path has
            // time to spread.
            const auto b = d.renderImpulse (4096);

            auto finite = true;

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < b.getNumSamples(); ++i)
                    finite = finite && std::isfinite (b.getSample (c, i));

            EXPECT_TRUE (finite) << "attribute " << index << " = " << value;
        }
    }
}

/** Records the attribute indexes a module announces. */
struct AttributeRecorder  : public Processor::AttributeListener
{
    using Processor::AttributeListener::AttributeListener;
    // Keeps the order and any repeats, so the test can compare the whole sequence and not just
    // which indexes were heard.
    void attributeChanged (Processor*, juce::uint16 index) override    { heard.push_back (index); }
    std::vector<int> heard;
};

TEST (DelayEffect, AChangeOfEveryNamedAttributeReachesADispatchListener)
{
    DelayRig d;
    AttributeRecorder recorder (d.fx->getMainController()->getRootDispatcher());
    std::vector<juce::uint16> indexes;
    std::vector<int> expected;

    for (int i = 0; i < d.fx->getNumParameters(); ++i)
    {
        indexes.push_back ((juce::uint16) i);
        expected.push_back (i);
    }

    // With no attributes both lists would be empty and the comparison below would pass without
    // checking anything.
    ASSERT_GT (indexes.size(), 0u);
    d.fx->addAttributeListener (&recorder, indexes.data(), (int) indexes.size(), dispatch::DispatchType::sync);

    // Writes each attribute's present value back, so an announcement is expected for every set,
    // even when the value stays the same. Sync dispatch is used because the record is compared
    // straight after the loop.
    for (int i = 0; i < d.fx->getNumParameters(); ++i)
        d.fx->setAttribute (i, d.fx->getAttribute (i), dispatch::DispatchType::sync);

    EXPECT_EQ (recorder.heard, expected);
    // The recorder is declared after the rig and so destroyed before it; it must be removed while
    // both still exist.
    d.fx->removeAttributeListener (&recorder, dispatch::DispatchType::sync);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
/** Equal floats, or both NaN: a bad input sample is heard once in the dry part. */
bool sameSample (float a, float b)
{
    // A plain comparison would fail on two NaNs, since NaN is unequal even to itself. Equal
    // infinities already pass the first half.
    return a == b || (std::isnan (a) && std::isnan (b));
}

TEST (DelayEffect, RendersTheSameSamplesAtEveryBlockSizeThroughTimeChangesFadesAndTheRingsEnd)
{
    // At 64 kHz one millisecond is 64 samples, so the times below are exact sample counts
    // around the 64-sample chunk and at the line's capacity. Each change lands at a sample
    // that no block size divides, so the chunks run on a different grid after every one;
    // the last two changes come during a fade.
    constexpr double rate = 64000.0;
    // Longer than the ring, so the write position passes its end during the render and the wrap is
    // compared too.
    constexpr int numSamples = DelayEffect::lineCapacity + 40000;
    struct Change { int sample; float leftMs, rightMs; };
    // In samples: 63/64 ms is 63, 1 ms is 64 and 65/64 ms is 65, one below, at and above the
    // chunk. 100000 ms is far beyond the line and gets limited.
    const Change changes[] = { { 0, 63.0f / 64.0f, 1.0f }, { 3001, 1.0f, 65.0f / 64.0f }, { 6007, 65.0f / 64.0f, 63.0f / 64.0f },
                               { 9013, 100000.0f, 64.0f / 64.0f }, { 12101, 1.0f, 8191.0f }, { 15203, 1.5f, 2.0f },
                               { 15400, 0.5f, 3.0f }, { 20000, 250.0f, 63.0f / 64.0f } };

    // Renders the same input and the same time changes in blocks of the given size; nothing but
    // that size may differ between two calls with equal channels and filters.
    const auto renderWith = [&] (int blockSize, int numChannels, bool filtered)
    {
        EffectFactoryRig rig;
        auto fx = rig.create<DelayEffect> ("Delay");
        fx->setAttribute (DelayEffect::TempoSync, 0.0f, dispatch::DispatchType::ignore);
        fx->setAttribute (DelayEffect::FeedbackLeft, 0.95f, dispatch::DispatchType::ignore);
        // A feedback of -1 keeps the right echoes at full level with alternating sign, so a
        // deviation would not die away before it is compared.
        fx->setAttribute (DelayEffect::FeedbackRight, -1.0f, dispatch::DispatchType::ignore);
        fx->setAttribute (DelayEffect::LowPassFreq, filtered ? 5000.0f : 20000.0f, dispatch::DispatchType::ignore);
        fx->setAttribute (DelayEffect::HiPassFreq, filtered ? 120.0f : 20.0f, dispatch::DispatchType::ignore);
        fx->prepareToPlay (rate, 512);

        juce::AudioSampleBuffer b (numChannels, numSamples);
        // The fixed seed gives each render the same noise, without which the sample-by-sample
        // comparison would mean nothing.
        juce::Random r (17);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < numSamples; ++i)
                b.setSample (c, i, i < 30000 ? r.nextFloat() - 0.5f : 0.0f);

        for (int c = 0; c < numChannels; ++c)
        {
            b.setSample (c, 7777, std::numeric_limits<float>::quiet_NaN());
            b.setSample (c, 7800, -std::numeric_limits<float>::infinity());
        }

        // The dry first block is spent on a separate buffer, so the test signal is processed from
        // its sample 0 in the normal state.
        juce::AudioSampleBuffer first (numChannels, 16);
        first.clear();
        fx->applyEffect (first, 0, 16);

        for (size_t k = 0; k < std::size (changes); ++k)
        {
            fx->setAttribute (DelayEffect::DelayTimeLeft, changes[k].leftMs, dispatch::DispatchType::ignore);
            fx->setAttribute (DelayEffect::DelayTimeRight, changes[k].rightMs, dispatch::DispatchType::ignore);
            const auto end = k + 1 < std::size (changes) ? changes[k + 1].sample : numSamples;

            // The last block before a change is shortened so that the change falls on the same
            // sample at every size: up to 3001, blocks of 512 run five times and then one of 441.
            for (int start = changes[k].sample; start < end; start += blockSize)
                fx->applyEffect (b, start, juce::jmin (blockSize, end - start));
        }

        // 250 ms at 64 kHz are 16000 samples, so the last change has really arrived and is not
        // still pending.
        EXPECT_EQ (fx->getDelayLine (0).getDelayInSamples(), 16000);
        return b;
    };

    for (const auto filtered : { false, true })
    {
        for (const auto numChannels : { 2, 1 })
        {
            // One sample per call leaves no room for chunking, which makes this render the
            // reference for all the larger sizes.
            const auto reference = renderWith (1, numChannels, filtered);
            // The input falls silent at 30000, so a level here can come only from echoes; it rules
            // out that the comparison merely matches silence with silence.
            ASSERT_GT (reference.getMagnitude (0, 30000, 20000), 0.01f);

            for (const auto blockSize : { 7, 13, 64, 65, 511, 512, 4096 })
            {
                const auto other = renderWith (blockSize, numChannels, filtered);

                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < numSamples; ++i)
                        ASSERT_TRUE (sameSample (other.getSample (c, i), reference.getSample (c, i)))
                            << "block size " << blockSize << ", " << numChannels << " channels, filtered " << filtered
                            << ", channel " << c << ", sample " << i << ": " << other.getSample (c, i) << " vs " << reference.getSample (c, i);
            }
        }
    }
}

} // namespace
} // namespace orvo

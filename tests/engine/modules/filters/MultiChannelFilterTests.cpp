/*
 * Drives a multichannel filter wrapper in two ways: with a probe subtype that only records the
 * calls it gets, and with a state variable filter whose output samples are checked. The probe
 * tests start from a Fixture, change settings, send blocks of 64 samples or single frames through
 * the wrapper and then read the recorded modes, resets and coefficient updates. Frequency, Q and
 * gain are judged by the updates recorded during processing, so something has to be processed
 * before they are read.
 */
#include "engine/modules/filters/MultiChannelFilter.h"
#include "engine/modules/filters/StateVariableFilterSubType.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace orvo
{
namespace
{
/** A subtype that records what the wrapper asks of it. */
struct ProbeSubType
{
    // The fields are filled by position from the arguments of updateCoefficients. All are doubles,
    // so a changed order would still compile and mix up the values.
    struct Update { double sampleRate, frequency, q, gain; };

    static juce::Identifier getStaticId()              { return "probe"; }
    static juce::StringArray getModes()                { return { "A", "B" }; }
    static constexpr int getFilterTypeIndex() noexcept { return 99; }

    void setMode (int m) noexcept                      { modes.push_back (m); }
    void reset (int n) noexcept                        { resets.push_back (n); }

    void updateCoefficients (double sr, double f, double q, double g) noexcept
    {
        updates.push_back ({ sr, f, q, g });
    }

    // Samples pass through unchanged, so tests with this subtype judge the recorded calls and
    // never the audio.
    void processSamples (juce::AudioSampleBuffer&, int, int) noexcept   {}
    void processFrame (float*, int) noexcept                            {}

    // Nothing clears these lists or the updates below. Tests compare sizes before and after a
    // step, or read the latest entry with back().
    std::vector<int> modes, resets;
    std::vector<Update> updates;
};

using ProbeFilter = MultiChannelFilter<ProbeSubType>;

struct Fixture
{
    Fixture()
    {
        // Records one reset but no coefficient update, which the counts in the tests below rely
        // on.
        filter->setSampleRate (44100.0);
    }

    // The defaults are neutral: factors of 1 and an offset of 0 pass the settings on as they were
    // set.
    void processBlock (double frequencyModulation = 1.0, double offset = 0.0, double gainModulation = 1.0, double qModulation = 1.0)
    {
        FilterRenderData r (buffer, -1, 0, 64);
        r.frequencyModulation = frequencyModulation;
        r.frequencyOffset = offset;
        r.gainModulation = gainModulation;
        r.qModulation = qModulation;
        filter->process (r);
    }

    ProbeSubType& probe()   { return filter->getSubType(); }

    std::unique_ptr<ProbeFilter> filter = std::make_unique<ProbeFilter>();
    juce::AudioSampleBuffer buffer { 2, 64 };
};

TEST (MultiChannelFilter, SettersLimitTheirValues)
{
    struct Case { double frequency, q, gain, expectedFrequency, expectedQ, expectedGain; };

    // Frequency is held within 20 to 20000, Q within 0.3 to 9.999 and gain within -18 to 18. The
    // first row therefore turns 10, 20 and 30 into 20, 9.999 and 18, while the last row passes
    // unchanged.
    for (auto c : { Case { 10.0, 20.0, 30.0, 20.0, 9.999, 18.0 },
                    Case { 30000.0, 0.1, -30.0, 20000.0, 0.3, -18.0 },
                    Case { 440.0, 2.0, 0.5, 440.0, 2.0, 0.5 } })
    {
        Fixture f;
        f.filter->setFrequency (c.frequency);
        f.filter->setQ (c.q);
        f.filter->setGain (c.gain);
        f.processBlock();

        EXPECT_EQ (f.filter->getFrequency(), c.expectedFrequency);
        // Ends the test when nothing was recorded, because back() on an empty vector is undefined.
        ASSERT_FALSE (f.probe().updates.empty());
        EXPECT_NEAR (f.probe().updates.back().frequency, c.expectedFrequency, 1.0e-9);
        EXPECT_EQ (f.probe().updates.back().q, c.expectedQ);
        EXPECT_EQ (f.probe().updates.back().gain, c.expectedGain);
    }
}

TEST (MultiChannelFilter, ChangesJumpUntilAudioWasProcessedThenRampOverTheSmoothingSteps)
{
    Fixture f;
    // No block has run yet, so the first update already carries 5000 and no ramp starts from the
    // default.
    f.filter->setFrequency (5000.0);
    f.processBlock();
    EXPECT_NEAR (f.probe().updates.back().frequency, 5000.0, 1.0e-9);

    // floor (44100 / 64 * 0.03) = 20 blocks to the new value.
    ASSERT_EQ (f.filter->getSmoothingSteps(), 20);
    // The way of 2000 Hz is split into 20 equal steps of 100 Hz: 5100 after the first block, 7000
    // after the twentieth.
    f.filter->setFrequency (7000.0);

    for (int i = 1; i <= 20; ++i)
    {
        f.processBlock();
        EXPECT_NEAR (f.probe().updates.back().frequency, 5000.0 + 100.0 * i, 1.0e-6) << "block " << i;
    }

    const auto numUpdates = f.probe().updates.size();
    f.processBlock();
    EXPECT_EQ (f.probe().updates.size(), numUpdates) << "no update once the value stands still";
}

TEST (MultiChannelFilter, SmoothingTimeSetsTheRampLengthAndResets)
{
    Fixture f;
    f.processBlock();
    // floor (44100 / 64 * 0.01) = floor (6.89) = 6 steps. The block before it shows that plain
    // processing adds no reset.
    f.filter->setSmoothingTime (0.01);
    EXPECT_EQ (f.filter->getSmoothingSteps(), 6);
    EXPECT_EQ (f.probe().resets.size(), 2u) << "the sample rate and the smoothing time each reset";
}

TEST (MultiChannelFilter, ModulationActsOnTheNormalisedFrequencyQAndGain)
{
    struct Case { double fm, offset, gm, qm, expectedFrequency, expectedQ, expectedGain; };

    // 20000 Hz is 1.0 on a linear scale that starts at 20 Hz. The factor 0.5 gives 20 + 0.5 *
    // 19980 = 10010, the offset -0.25 gives 20 + 0.75 * 19980 = 15005, and 2.0 and -1.0 stop at
    // the ends. Q is limited again after its factor.
    for (auto c : { Case { 0.5, 0.0, 1.0, 1.0, 10010.0, 1.0, 1.0 },
                    Case { 1.0, -0.25, 1.0, 1.0, 15005.0, 1.0, 1.0 },
                    Case { 2.0, 0.0, 1.0, 1.0, 20000.0, 1.0, 1.0 },
                    Case { 1.0, -1.0, 1.0, 1.0, 20.0, 1.0, 1.0 },
                    Case { 1.0, 0.0, 0.5, 20.0, 20000.0, 9.999, 0.5 },
                    Case { 1.0, 0.0, 40.0, 0.01, 20000.0, 0.3, 40.0 } })
    {
        Fixture f;
        // Set before the first block, so that one block is enough to reach the full value.
        f.filter->setFrequency (20000.0);
        f.processBlock (c.fm, c.offset, c.gm, c.qm);

        const auto& u = f.probe().updates.back();
        EXPECT_NEAR (u.frequency, c.expectedFrequency, 1.0e-6);
        EXPECT_NEAR (u.q, c.expectedQ, 1.0e-12);
        EXPECT_NEAR (u.gain, c.expectedGain, 1.0e-12) << "the modulated gain is not limited";
    }
}

TEST (MultiChannelFilter, SettingTheSameTypeTwiceMarksItDirtyOnce)
{
    Fixture f;
    // Uses up the update that a fresh filter makes anyway, so the count below covers the type
    // change alone.
    f.processBlock();
    const auto before = f.probe().updates.size();

    f.filter->setType (1);
    f.filter->setType (1);
    EXPECT_EQ (f.probe().modes, std::vector<int> { 1 });

    // Two blocks but one update: the first block clears the mark, and the second finds nothing to
    // do.
    f.processBlock();
    f.processBlock();
    EXPECT_EQ (f.probe().updates.size(), before + 1);
}

TEST (MultiChannelFilter, AnotherChannelCountResetsBeforeTheBlockIsFiltered)
{
    Fixture f;
    f.processBlock();
    const auto resetsBefore = f.probe().resets.size();

    juce::AudioSampleBuffer four (4, 64);
    FilterRenderData r (four, -1, 0, 64);
    f.filter->process (r);

    EXPECT_EQ (f.filter->getNumChannels(), 4);
    ASSERT_EQ (f.probe().resets.size(), resetsBefore + 1);
    EXPECT_EQ (f.probe().resets.back(), 4);

    // A request above 16 channels is cut to 16 and not refused.
    f.filter->setNumChannels (40);
    EXPECT_EQ (f.filter->getNumChannels(), 16);
}

TEST (MultiChannelFilter, FramesUpdateTheCoefficientsEvery64Frames)
{
    Fixture f;
    float frame[2] {};

    f.filter->processFrame (frame, 2);
    ASSERT_EQ (f.probe().updates.size(), 1u) << "a fresh filter updates at its first frame";

    f.filter->setFrequency (3000.0);

    // Together with the first frame these make 64, all served by the first update. The 65th frame
    // picks up the new frequency.
    for (int i = 0; i < 63; ++i)
        f.filter->processFrame (frame, 2);

    EXPECT_EQ (f.probe().updates.size(), 1u);
    f.filter->processFrame (frame, 2);
    EXPECT_EQ (f.probe().updates.size(), 2u);
}

TEST (MultiChannelFilter, AValueSetBeforeTheFirstFrameIsHeardAtOnce)
{
    // A state restored after the preparation plays its values from the first sample, in the
    // frame path as in the block path.
    Fixture f;
    f.filter->setFrequency (5000.0);
    f.filter->setQ (2.0);
    f.filter->setGain (0.5);

    float frame[2] {};
    f.filter->processFrame (frame, 2);

    // Exactly one update, already at the target values, rules out a ramp from the defaults.
    ASSERT_EQ (f.probe().updates.size(), 1u);
    EXPECT_NEAR (f.probe().updates.back().frequency, 5000.0, 1.0e-9);
    EXPECT_EQ (f.probe().updates.back().q, 2.0);
    EXPECT_EQ (f.probe().updates.back().gain, 0.5);
}

TEST (MultiChannelFilter, FiltersEveryChannelOfTheRangeOnly)
{
    MultiChannelFilter<StateVariableFilterSubType> filter;
    filter.setSampleRate (44100.0);
    filter.setFrequency (200.0);

    juce::AudioSampleBuffer buffer (3, 128);

    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, 128);

    // Covers samples 32 to 95, so 31 and 96 are the nearest neighbours that must keep their 1.0.
    FilterRenderData r (buffer, -1, 32, 64);
    filter.process (r);

    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ (buffer.getSample (c, 31), 1.0f);
        EXPECT_LT (buffer.getSample (c, 32), 0.01f) << "a 200 Hz low-pass starts slowly";
        EXPECT_EQ (buffer.getSample (c, 96), 1.0f);
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (MultiChannelFilter, ABufferWithMoreThan16ChannelsKeepsTheStateOfTheFirst16AcrossBlocks)
{
    // One block of 256 against the same samples in blocks of 64: a filter that reset its
    // channels at every block would start each block from silence.
    const auto render = [] (int numChannels, int blockSize)
    {
        MultiChannelFilter<StateVariableFilterSubType> filter;
        filter.setSampleRate (44100.0);
        filter.setFrequency (300.0);

        juce::AudioSampleBuffer buffer (numChannels, 256);

        // The pattern repeats every 7 samples, which does not divide 64, so the blocks start at
        // different points of it.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (c, i, i % 7 == 0 ? 1.0f : -0.2f);

        for (int start = 0; start < 256; start += blockSize)
        {
            FilterRenderData r (buffer, -1, start, blockSize);
            filter.process (r);
        }

        return buffer;
    };

    // 17 is one channel more than the filter handles. The comparison below stops at channel 16, as
    // the last one gets no filter.
    for (int numChannels : { 1, 2, 16, 17 })
    {
        const auto whole = render (numChannels, 256);
        const auto blocks = render (numChannels, 64);

        for (int c = 0; c < juce::jmin (16, numChannels); ++c)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (blocks.getSample (c, i), whole.getSample (c, i)) << numChannels << " channels, channel " << c << ", sample " << i;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{
TEST (MultiChannelFilter, ANotANumberSettingKeepsThePreviousValue)
{
    // Every ordered comparison with NaN is false, so limiting by comparison alone may let it
    // through, and a recursive filter would keep it in its state.
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    MultiChannelFilter<StateVariableFilterSubType> filter;
    filter.setSampleRate (44100.0);
    filter.setFrequency (800.0);
    filter.setQ (2.0);
    filter.setGain (1.5);

    juce::AudioSampleBuffer buffer (2, 64);
    juce::Random r (7);

    const auto renderBlocks = [&] (int numBlocks)
    {
        bool finite = true;

        for (int b = 0; b < numBlocks; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 64; ++i)
                    buffer.setSample (c, i, r.nextFloat() - 0.5f);

            FilterRenderData d (buffer, -1, 0, 64);
            filter.process (d);

            for (int i = 0; i < 64; ++i)
                finite = finite && std::isfinite (buffer.getSample (0, i));
        }

        return finite;
    };

    // Gives the filter a running state before the NaN values arrive.
    ASSERT_TRUE (renderBlocks (4));

    filter.setFrequency (nan);
    filter.setQ (nan);
    filter.setGain (nan);

    EXPECT_EQ (filter.getFrequency(), 800.0);
    EXPECT_EQ (filter.getQ(), 2.0);
    EXPECT_EQ (filter.getGain(), 1.5);
    EXPECT_TRUE (renderBlocks (100));
}

} // namespace
} // namespace orvo

/*
 * Drives the previewer in its two ways of playing: a preview start of -1 sounds a note through the
 * sampler's own voices, while a start of zero or more shapes the file from that position into a
 * buffer for the preview player. The fixture keeps one rig with two sounds of the same file in
 * different round-robin groups, so sound and group tell them apart. Starting the sound that is
 * already playing stops it, and the tests use that to end a preview before the next one.
 */
#include "engine/modules/sampler/SamplePreviewer.h"
#include "tests/engine/modules/sampler/support/SamplerRig.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::SamplerRig;

struct SamplePreviewing  : public ::testing::Test
{
    SamplePreviewing()
    {
        const auto file = rig.writeFile ("sine", SamplerRig::makeSine (fileLength, 100.0));
        first = rig.addSound ({ file }, 60, 0, 127, 0, 100, 8192, 1);
        second = rig.addSound ({ file }, 72, 0, 127, 0, 100, 8192, 2);
        rig.sampler->setAttribute (ModulatorSampler::RRGroupAmount, 3.0f, dispatch::DispatchType::ignore);
        rig.setNonRealtime (true);
        rig.instrument.prepareToPlay (SamplerRig::sampleRate, 512);
    }

    /** The buffer the preview player got last. */
    juce::AudioSampleBuffer getPreviewBuffer()
    {
        struct Catcher  : public BufferPreviewListener
        {
            void previewStateChanged (bool, const juce::AudioSampleBuffer& b) override    { buffer.makeCopyOf (b); }
            juce::AudioSampleBuffer buffer;
        } catcher;

        // Relies on the listener being called with the current buffer while it is being added;
        // otherwise the result would be empty. The catcher is a local, so it has to be removed
        // again before the function returns.
        rig.instrument.addPreviewListener (&catcher);
        rig.instrument.removePreviewListener (&catcher);
        return catcher.buffer;
    }

    static constexpr int fileLength = 8192;

    SamplerRig rig;
    ModulatorSamplerSound* first = nullptr;
    ModulatorSamplerSound* second = nullptr;
    SamplePreviewer previewer { rig.sampler };
};

} // namespace

//==============================================================================
TEST_F (SamplePreviewing, ANotePreviewPlaysTheSoundInItsGroupAndTheSameSoundAgainReleasesIt)
{
    previewer.setPreviewStart (-1);
    // Checked before and after the preview: picking the sound's group must leave the automatic
    // advance as it was.
    ASSERT_TRUE (rig.sampler->isRoundRobinAdvancing());

    previewer.audition (second, 0);

    // A reference to the live list, so the size of 2 expected further down shows up without
    // fetching it again. No block is rendered in this test, so a released voice has no chance to
    // fade out and keeps its index.
    auto& active = rig.sampler->getActiveVoices();
    ASSERT_EQ (active.size(), 1);
    EXPECT_EQ (active[0]->getCurrentlyPlayingNote(), 72);
    EXPECT_EQ (active[0]->getCurrentlyPlayingSound().get(), second);
    EXPECT_EQ (rig.sampler->getActiveRRGroup(), 2);
    EXPECT_TRUE (rig.sampler->isRoundRobinAdvancing());
    EXPECT_TRUE (previewer.isPlaying());

    // Another sound ends the first note and starts its own in its group.
    previewer.audition (first, 0);
    ASSERT_EQ (active.size(), 2);
    EXPECT_TRUE (active[0]->isReleased());
    EXPECT_EQ (active[1]->getCurrentlyPlayingSound().get(), first);
    EXPECT_EQ (rig.sampler->getActiveRRGroup(), 1);

    previewer.audition (first, 0);
    EXPECT_TRUE (active[1]->isReleased());
    EXPECT_FALSE (previewer.isPlaying());
    EXPECT_EQ (previewer.getCurrentSound(), nullptr);
}

TEST_F (SamplePreviewing, ABufferPreviewPlaysTheFileFromItsStartWithTheSoundsVolumeAndTheSameSoundAgainStopsIt)
{
    first->setSampleProperty (SampleIds::Volume, -6, false);
    previewer.setPreviewStart (100);

    // A microphone index beyond the positions takes the last one.
    previewer.audition (first, 3);
    EXPECT_EQ (previewer.getCurrentSound(), first);

    const auto played = getPreviewBuffer();
    // 8192 samples less the 100 skipped gives 8092. The sound has no loop here, so nothing extends
    // the buffer.
    ASSERT_EQ (played.getNumSamples(), fileLength - 100);

    const auto file = SamplerRig::makeSine (fileLength, 100.0);
    const auto gain = juce::Decibels::decibelsToGain (-6.0f);

    for (int i = 0; i < played.getNumSamples(); i += 997)
        EXPECT_NEAR (played.getSample (1, i), file.getSample (1, i + 100) * gain, 1.0e-3f) << i;

    // The stop goes by the sound alone: the first call passed microphone index 3, this one passes
    // 0.
    previewer.audition (first, 0);
    EXPECT_EQ (previewer.getCurrentSound(), nullptr);
    EXPECT_FALSE (previewer.isPlaying());
}

TEST_F (SamplePreviewing, TheSamplersPreviewAndTheBufferPreviewPlayTheSameShapedBuffer)
{
    // A short loop extends the buffer; pan and volume shape it.
    first->setSampleProperty (SampleIds::Volume, -6, false);
    first->setSampleProperty (SampleIds::Pan, 50, false);
    first->setSampleProperty (SampleIds::LoopStart, 1000, false);
    first->setSampleProperty (SampleIds::LoopEnd, 3000, false);
    first->setSampleProperty (SampleIds::LoopEnabled, 1, false);

    for (const int start : { 0, 100 })
    {
        previewer.setPreviewStart (start);
        previewer.audition (first, 0);
        const auto fromPreviewer = getPreviewBuffer();
        // Stops the buffer preview first, so that the next buffer caught can only come from the
        // sampler's own preview.
        previewer.audition (first, 0);

        rig.sampler->setPreviewSound (first, 0, start);
        const auto fromSampler = getPreviewBuffer();
        rig.sampler->setPreviewSound (nullptr, 0);

        // The loop of 2000 samples is repeated until the buffer lasts three seconds, 132300
        // samples at 44.1 kHz, whichever start was chosen.
        ASSERT_EQ (fromPreviewer.getNumSamples(), juce::roundToInt (3.0 * SamplerRig::sampleRate)) << "start " << start;
        ASSERT_EQ (fromSampler.getNumSamples(), fromPreviewer.getNumSamples()) << "start " << start;
        ASSERT_EQ (fromSampler.getNumChannels(), fromPreviewer.getNumChannels()) << "start " << start;

        // Compared for equality, without a tolerance: both ways have to apply the same steps in
        // the same order.
        for (int c = 0; c < fromSampler.getNumChannels(); ++c)
            for (int i = 0; i < fromSampler.getNumSamples(); ++i)
                ASSERT_EQ (fromSampler.getSample (c, i), fromPreviewer.getSample (c, i)) << "start " << start << ", channel " << c << " at " << i;
    }
}

TEST_F (SamplePreviewing, TheBufferIsShapedByPanVolumeAndLoop)
{
    // Loop points are file positions, so they move by the start: a loop from 40 to 70 lies at 30
    // to 60 in the buffer. The buffer covers the file from 10 up to 110, which puts a loop end of
    // 500 outside it.
    constexpr int start = 10, length = 100, minimumLength = 250;

    const struct
    {
        const char* name;
        int volume, pan, loopEnabled, loopStart, loopEnd;
        int expectedLength;
        // A negative value marks the panned case, where each channel's gain is asked from the
        // sound instead. No real gain is negative, so the marker cannot clash with one.
        float leftGainAt20;     // at buffer sample 20, file position 30
    } cases[] =
    {
        { "plain",                    0,    0, 0,  0,   0, length,        1.0f },
        { "quiet",                  -12,    0, 0,  0,   0, length,        juce::Decibels::decibelsToGain (-12.0f) },
        { "silent",                -100,    0, 0,  0,   0, length,        0.0f },
        { "loop repeats",             0,    0, 1, 40, 70, minimumLength, 1.0f },
        { "loop ends before start",   0,    0, 1, 70, 40, length,        1.0f },
        { "loop beyond the buffer",   0,    0, 1, 40, 500, length,       1.0f },
        { "panned",                   0,  100, 0,  0,   0, length,        -1.0f },
    };

    for (const auto& c : cases)
    {
        auto tree = ModulatorSamplerSound::createSampleTree (60, 0, 127, 0, 127, 1);
        tree.setProperty (SampleIds::Volume, c.volume, nullptr);
        tree.setProperty (SampleIds::Pan, c.pan, nullptr);
        tree.setProperty (SampleIds::LoopEnabled, c.loopEnabled, nullptr);
        tree.setProperty (SampleIds::LoopStart, c.loopStart, nullptr);
        tree.setProperty (SampleIds::LoopEnd, c.loopEnd, nullptr);
        ModulatorSamplerSound::Ptr sound (new ModulatorSamplerSound (tree, nullptr, {}));

        // Sample i of the buffer holds its file position.
        juce::AudioSampleBuffer buffer (2, length);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, (float) (i + start) / 1000.0f);

        SamplePreviewer::applySoundProperties (buffer, *sound, start, minimumLength);

        ASSERT_EQ (buffer.getNumSamples(), c.expectedLength) << c.name;

        const auto leftGain = c.leftGainAt20 < 0.0f ? sound->getBalanceGain (false) : c.leftGainAt20;
        const auto rightGain = c.leftGainAt20 < 0.0f ? sound->getBalanceGain (true) : c.leftGainAt20;
        // Sample 20 holds (20 + 10) / 1000 = 0.030 before shaping. It lies ahead of the loop,
        // which starts at 30 in the buffer, so the same check fits the looped cases.
        EXPECT_NEAR (buffer.getSample (0, 20), 0.030f * leftGain, 1.0e-6f) << c.name;
        EXPECT_NEAR (buffer.getSample (1, 20), 0.030f * rightGain, 1.0e-6f) << c.name;

        if (c.expectedLength == minimumLength)
        {
            // After the loop end the file's loop repeats: loop start, loop start + 1 ...
            const auto loopLength = c.loopEnd - c.loopStart;

            // The loop end is at 70 - 10 = 60 in the buffer: sample 60 holds position 40 again,
            // sample 89 holds 69, and sample 90 starts over at 40.
            for (int i = c.loopEnd - start; i < minimumLength; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (0, i), (float) (c.loopStart + (i - (c.loopEnd - start)) % loopLength) / 1000.0f)
                    << c.name << " at " << i;
        }
    }
}

} // namespace orvo

/*
 * Checks how the gain and stereo effects change level, width, balance, delay and panning, and
 * which texts their modulation chains show. Some tests drive an effect directly with constant
 * blocks or an impulse, others place it in the chain of a sine instrument and render MIDI with a
 * modulator. The order of calls carries meaning: attributes set before prepareToPlay apply from
 * the first block, while those set afterwards are reached by a ramp or glide. The test controller
 * or instrument is declared before the effect that uses it and therefore outlives it.
 */
#include "engine/foundation/complex_data/Table.h"
#include "engine/modules/effects/GainEffect.h"
#include "engine/modules/effects/StereoEffect.h"
#include "engine/modules/modulators/ControlModulator.h"
#include "engine/modules/modulators/VelocityModulator.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "tests/engine/modules/modulators/ModulatorTestInstrument.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{
namespace gain_stereo_tests
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

// A constant input makes each output sample a direct reading of the gain applied to it. Both
// channels must be filled, because a new JUCE buffer of this kind has undefined contents.
juce::AudioSampleBuffer constantBlock (float left, float right)
{
    juce::AudioSampleBuffer b (2, blockSize);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, blockSize);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, blockSize);
    return b;
}

/** The text function of an effect's internal chain. */
std::function<juce::String (float)> getValueText (Processor& effect, int chainIndex)
{
    // chainIndex must name a child that is a ModulatorChain with its usual handler, since both
    // casts are used without a check.
    auto* chain = dynamic_cast<ModulatorChain*> (effect.getChildProcessor (chainIndex));
    auto* handler = dynamic_cast<ModulatorChain::ModulatorChainHandler*> (chain->getHandler());
    // The function is handed out by value, so a caller can keep it after the effect is gone; two
    // tests below rely on that.
    return handler->getTableConverterFunction();
}

TEST (GainEffect, GainWidthBalanceAndPolarityShapeTheChannels)
{
    const auto sqrt2 = std::sqrt (2.0f);
    // The angle for a balance of -50. The balance runs from 0 at hard left to pi / 2 at hard right
    // with factors sqrt2 * cos and sqrt2 * sin, so the centre at pi / 4 gives 1 on both sides. At
    // pi / 8 the left becomes 0.5 * 1.307 = 0.653 and the right 0.25 * 0.541 = 0.135.
    const auto pi8 = juce::MathConstants<float>::pi / 8.0f;

    // Width scales the difference between the channels around their mean. The mean of 0.5 and 0.25
    // is 0.375 and the half difference 0.125, so width 200 gives 0.375 + 0.25 = 0.625 and 0.375 -
    // 0.25 = 0.125, and width 0 leaves 0.375 on both sides.
    struct Case { const char* name; float gainDb, width, balance, invert; float left, right; };

    // The input is 0.5 left and 0.25 right.
    const Case cases[] = {
        { "neutral",            0.0f,       100.0f, 0.0f,   0.0f, 0.5f,    0.25f },
        { "-6 dB",              -6.0206f,   100.0f, 0.0f,   0.0f, 0.25f,   0.125f },
        { "-100 dB is silence", -100.0f,    100.0f, 0.0f,   0.0f, 0.0f,    0.0f },
        { "width 0 is mono",    0.0f,       0.0f,   0.0f,   0.0f, 0.375f,  0.375f },
        { "width 200",          0.0f,       200.0f, 0.0f,   0.0f, 0.625f,  0.125f },
        { "balance hard right", 0.0f,       100.0f, 100.0f, 0.0f, 0.0f,    0.25f * sqrt2 },
        { "balance half left",  0.0f,       100.0f, -50.0f, 0.0f, 0.5f * sqrt2 * std::cos (pi8), 0.25f * sqrt2 * std::sin (pi8) },
        { "inverted",           0.0f,       100.0f, 0.0f,   1.0f, -0.5f,   -0.25f },
        { "inverted at -6 dB",  -6.0206f,   100.0f, 0.0f,   1.0f, -0.25f,  -0.125f },
    };

    for (const auto& c : cases)
    {
        testing::TestMainController mc;
        GainEffect effect (&mc, "Gain");

        effect.setAttribute (GainEffect::Gain, c.gainDb, dispatch::DispatchType::ignore);
        effect.setAttribute (GainEffect::Width, c.width, dispatch::DispatchType::ignore);
        effect.setAttribute (GainEffect::Balance, c.balance, dispatch::DispatchType::ignore);
        effect.setAttribute (GainEffect::InvertPolarity, c.invert, dispatch::DispatchType::ignore);
        // Called after the setters so that the effect starts at its targets. With the two swapped,
        // the gain would still be ramping in the first block and the checks below would miss.
        effect.prepareToPlay (sampleRate, blockSize);

        // Later blocks must give the same result as the first, which shows that nothing is still
        // moving or adding up.
        for (int b = 0; b < 3; ++b)
        {
            auto block = constantBlock (0.5f, 0.25f);
            effect.applyEffect (block, 0, blockSize);

            EXPECT_NEAR (block.getSample (0, blockSize - 1), c.left, 1.0e-4f) << c.name;
            EXPECT_NEAR (block.getSample (1, blockSize - 1), c.right, 1.0e-4f) << c.name;
        }

        // Entries 1 and 3 are the output peaks of the left and right channel. Peaks carry no sign,
        // hence the absolute value for the inverted cases.
        EXPECT_NEAR (effect.getDisplayValues()[1], std::abs (c.left), 1.0e-4f) << c.name;
        EXPECT_NEAR (effect.getDisplayValues()[3], std::abs (c.right), 1.0e-4f) << c.name;
    }
}

TEST (GainEffect, GainOfMinus100OrLessReadsBackAsMinus100)
{
    testing::TestMainController mc;
    GainEffect effect (&mc, "Gain");

    // -100 dB is the lowest gain, so -140 is limited to it and does not read back as set.
    for (float db : { -100.0f, -140.0f })
    {
        effect.setAttribute (GainEffect::Gain, db, dispatch::DispatchType::ignore);
        EXPECT_EQ (effect.getAttribute (GainEffect::Gain), -100.0f);
    }

    // The polarity is a switch: 0.3 turns it on and reads back as 1.
    effect.setAttribute (GainEffect::InvertPolarity, 0.3f, dispatch::DispatchType::ignore);
    EXPECT_EQ (effect.getAttribute (GainEffect::InvertPolarity), 1.0f);
}

TEST (GainEffect, AGainChangeRampsOverFiftyMilliseconds)
{
    testing::TestMainController mc;
    GainEffect effect (&mc, "Gain");
    // Preparing at the default gain comes first, so that the new gain is a change to ramp to and
    // not the starting value.
    effect.prepareToPlay (sampleRate, blockSize);
    effect.setAttribute (GainEffect::Gain, -100.0f, dispatch::DispatchType::ignore);

    const auto rampLength = (int) (sampleRate * GainEffect::gainRampSeconds);
    juce::AudioSampleBuffer out (2, rampLength + blockSize);

    // With a ramp of 2400 samples the buffer holds 2656, of which ten whole blocks, 2560 samples,
    // are written. That covers the end of the ramp; the rest stays unwritten and must not be read.
    for (int pos = 0; pos + blockSize <= out.getNumSamples(); pos += blockSize)
    {
        auto block = constantBlock (1.0f, 1.0f);
        effect.applyEffect (block, 0, blockSize);
        out.copyFrom (0, pos, block, 0, 0, blockSize);
    }

    // The ramp is linear from 1 to 0: after 1200 of 2400 steps it is at one half, one step before
    // the end it is still above zero, and the last step lands on exact zero because -100 dB counts
    // as silence.
    EXPECT_NEAR (out.getSample (0, rampLength / 2 - 1), 0.5f, 0.01f);
    EXPECT_GT (out.getSample (0, rampLength - 2), 0.0f);
    EXPECT_EQ (out.getSample (0, rampLength - 1), 0.0f);
}

TEST (GainEffect, DelayMovesTheSignalByWholeSamplesAtTheCurrentRate)
{
    testing::TestMainController mc;
    GainEffect effect (&mc, "Gain");
    effect.setAttribute (GainEffect::Delay, 10.0f, dispatch::DispatchType::ignore);
    effect.prepareToPlay (sampleRate, blockSize);

    // These 1024 silent samples give the delay time to settle before the impulse goes in.
    for (int b = 0; b < 4; ++b)
    {
        auto silence = constantBlock (0.0f, 0.0f);
        effect.applyEffect (silence, 0, blockSize);
    }

    const auto delaySamples = (int) (sampleRate * 0.01);
    // Stays at -1 if no impulse comes out, which fails the comparison at the end.
    int found = -1;

    // The delay is 480 samples, so three blocks are run and the impulse is expected in the second
    // one, at index 480 - 256 = 224.
    for (int pos = 0; pos < delaySamples + blockSize; pos += blockSize)
    {
        auto block = constantBlock (0.0f, 0.0f);

        if (pos == 0)
        {
            block.setSample (0, 0, 1.0f);
            block.setSample (1, 0, 1.0f);
        }

        effect.applyEffect (block, 0, blockSize);

        // Only the right channel is searched, and the last sample above one half wins, so a late
        // second copy of the impulse would also fail the test.
        for (int i = 0; i < blockSize; ++i)
            if (block.getSample (1, i) > 0.5f)
                found = pos + i;
    }

    EXPECT_EQ (found, delaySamples);
}

TEST (GainEffect, ChainsShowTheirModulationAsTextsThatOutliveTheEffect)
{
    testing::TestMainController mc;
    auto effect = std::make_unique<GainEffect> (&mc, "Gain");
    effect->setAttribute (GainEffect::Delay, 100.0f, dispatch::DispatchType::ignore);
    effect->setAttribute (GainEffect::Width, 50.0f, dispatch::DispatchType::ignore);
    effect->setAttribute (GainEffect::Balance, -60.0f, dispatch::DispatchType::ignore);

    ASSERT_EQ (effect->getNumChildProcessors(), 4);

    // x is the modulation value. Delay and balance scale with it: 100 ms * 0.25 is 25 ms, and -60
    // * 0.5 is 30 to the left. Width moves from the neutral 100 towards its setting, so halfway to
    // 50 reads 75%.
    struct Case { int chain; float x; const char* text; };
    const Case cases[] = {
        { GainEffect::GainChain,    0.5f,   "-6.0 dB" },
        { GainEffect::GainChain,    0.0f,   "-100.0 dB" },
        { GainEffect::DelayChain,   0.25f,  "25 ms" },
        { GainEffect::WidthChain,   0.5f,   "75%" },
        { GainEffect::BalanceChain, 0.5f,   "30 L" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (getValueText (*effect, c.chain) (c.x), juce::String (c.text)) << c.chain;

    // The order must match the child indices, since the loop uses one index for the name, the
    // chain and its query function.
    const juce::StringArray names { "Gain Modulation", "Delay Modulation", "Width Modulation", "Pan Modulation" };

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (effect->getChildProcessor (i)->getId(), names[i]);
        EXPECT_NE (effect->getModulationQueryFunction (i), nullptr);
    }

    // The first index past the four chains yields an empty function instead of failing.
    EXPECT_EQ (effect->getModulationQueryFunction (4), nullptr);

    // The text function is taken while the effect lives and called after its end. It must notice
    // that the effect has gone and fall back to the table's default text, without touching the
    // deleted object.
    auto text = getValueText (*effect, GainEffect::GainChain);
    effect.reset();
    EXPECT_EQ (text (0.5f), Table::getDefaultValueText (0.5f));
}

//==============================================================================
TEST (StereoEffect, WidthWorksOnTheSummedSignal)
{
    // The same rule around the mean as for the gain effect: width 50 halves the half difference of
    // 0.125 to 0.0625, which gives 0.4375 and 0.3125.
    struct Case { float width, left, right; };

    // The input is 0.5 left and 0.25 right.
    const Case cases[] = { { 100.0f, 0.5f, 0.25f }, { 0.0f, 0.375f, 0.375f }, { 200.0f, 0.625f, 0.125f }, { 50.0f, 0.4375f, 0.3125f } };

    for (const auto& c : cases)
    {
        testing::TestMainController mc;
        StereoEffect effect (&mc, "Stereo", 4);
        effect.setAttribute (StereoEffect::Width, c.width, dispatch::DispatchType::ignore);
        effect.prepareToPlay (sampleRate, blockSize);

        auto block = constantBlock (0.5f, 0.25f);
        // Width is applied in renderNextBlock, which gets the sum of the voices, while panning
        // happens per voice in processVoice.
        effect.renderNextBlock (block, 0, blockSize);

        EXPECT_FLOAT_EQ (block.getSample (0, 7), c.left) << c.width;
        EXPECT_FLOAT_EQ (block.getSample (1, 7), c.right) << c.width;
    }
}

TEST (GainAndStereoEffects, AttributeValuesThatAreNoNumbersKeepTheirValuesAndTheOutputFinite)
{
    const float badValues[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity() };

    // Looks at every sample of all channels and stops at the first NaN or infinity.
    const auto isFinite = [] (const juce::AudioSampleBuffer& b)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            for (int i = 0; i < b.getNumSamples(); ++i)
                if (! std::isfinite (b.getSample (c, i)))
                    return false;

        return true;
    };

    for (int index = 0; index < GainEffect::numParameters; ++index)
    {
        for (auto bad : badValues)
        {
            testing::TestMainController mc;
            GainEffect effect (&mc, "Gain");
            effect.prepareToPlay (sampleRate, blockSize);
            // Comparing with the value read beforehand keeps the loop free of a table of defaults,
            // so it covers a new parameter without a change here.
            const auto before = effect.getAttribute (index);
            effect.setAttribute (index, bad, dispatch::DispatchType::ignore);

            EXPECT_EQ (effect.getAttribute (index), before) << "gain attribute " << index << " set to " << bad;

            for (int b = 0; b < 3; ++b)
            {
                auto block = constantBlock (0.5f, 0.25f);
                effect.applyEffect (block, 0, blockSize);
                ASSERT_TRUE (isFinite (block)) << "gain attribute " << index << " set to " << bad;
            }
        }
    }

    for (auto bad : badValues)
    {
        testing::TestMainController mc;
        StereoEffect effect (&mc, "Stereo", 4);
        effect.prepareToPlay (sampleRate, blockSize);
        // Both attributes get the bad value on one effect. Each must stay at its default of 100,
        // which the text test below checks as well.
        effect.setAttribute (StereoEffect::Width, bad, dispatch::DispatchType::ignore);
        effect.setAttribute (StereoEffect::Pan, bad, dispatch::DispatchType::ignore);

        EXPECT_EQ (effect.getAttribute (StereoEffect::Width), 100.0f) << bad;
        EXPECT_EQ (effect.getAttribute (StereoEffect::Pan), 100.0f) << bad;

        auto block = constantBlock (0.5f, 0.25f);
        effect.renderNextBlock (block, 0, blockSize);
        EXPECT_TRUE (isFinite (block)) << "stereo width set to " << bad;
    }
}

TEST (StereoEffect, WithoutAPanModulatorNoVoiceIsPanned)
{
    testing::TestMainController mc;
    StereoEffect effect (&mc, "Stereo", 4);
    // Pan sets the depth of the pan modulation and is no position of its own. Even at -100, a
    // voice without a modulator passes through unchanged, so the samples are compared exactly.
    effect.setAttribute (StereoEffect::Pan, -100.0f, dispatch::DispatchType::ignore);
    effect.prepareToPlay (sampleRate, blockSize);

    auto block = constantBlock (0.5f, 0.25f);
    effect.processVoice (0, block, 0, blockSize);

    EXPECT_EQ (block.getSample (0, 100), 0.5f);
    EXPECT_EQ (block.getSample (1, 100), 0.25f);
}

TEST (StereoEffect, PanModulationTextScalesWithPan)
{
    testing::TestMainController mc;
    auto effect = std::make_unique<StereoEffect> (&mc, "Stereo", 4);

    EXPECT_EQ (effect->getAttribute (StereoEffect::Pan), 100.0f);
    EXPECT_EQ (effect->getAttribute (StereoEffect::Width), 100.0f);

    effect->setAttribute (StereoEffect::Pan, -40.0f, dispatch::DispatchType::ignore);
    // The text is the modulation times the pan: 0.5 * -40 is -20, shown as 20 L.
    auto text = getValueText (*effect, StereoEffect::BalanceChain);
    EXPECT_EQ (text (0.5f), "20 L");

    effect->setAttribute (StereoEffect::Pan, 0.0f, dispatch::DispatchType::ignore);
    // The function fetched earlier is called again without a new lookup, so it must read the
    // current pan on each call and not one captured at the start.
    EXPECT_EQ (text (0.5f), "C");

    EXPECT_NE (effect->getModulationQueryFunction (0), nullptr);
    EXPECT_EQ (effect->getModulationQueryFunction (1), nullptr);

    effect.reset();
    EXPECT_EQ (text (0.25f), Table::getDefaultValueText (0.25f));
}

} // namespace gain_stereo_tests
} // namespace orvo

namespace orvo
{
namespace stereo_render_tests
{

/** The left and right peaks of a note of the sine with a stereo effect whose voices are
    panned by their velocity.
*/
std::pair<float, float> playPannedNote (float pan, bool withModulator)
{
    testing::ModulatorTestInstrument rig;
    auto* chain = rig.sine->getEffectChain();
    auto created = chain->getFactoryType()->createFromType ("StereoFX", "Stereo");
    // The raw pointer is kept because release() passes the ownership to the chain below; it stays
    // usable as long as the rig holds the effect.
    auto* fx = created.get();
    fx->setAttribute (StereoEffect::Pan, pan, dispatch::DispatchType::ignore);
    chain->getHandler()->add (created.release(), nullptr);

    if (withModulator)
    {
        // The modulator goes into the effect's own balance chain, so it steers the panning and not
        // the loudness of the note.
        auto* panChain = dynamic_cast<ModulatorChain*> (fx->getChildProcessor (StereoEffect::BalanceChain));
        rig.add<VelocityModulator> (panChain, "Velocity", "Pan Velocity");
    }

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), 0);
    const auto out = rig.render (midi, 4096);
    // The peaks are taken from samples 1024 to 3071, which leaves out the start of the note.
    return { out.getMagnitude (0, 1024, 2048), out.getMagnitude (1, 1024, 2048) };
}

TEST (StereoEffect, PanScalesEachVoicesPanModulation)
{
    const auto [centreLeft, centreRight] = playPannedNote (100.0f, false);
    // Without this, a silent render would pass the equality of the two channels, and the
    // comparisons below would have no level to refer to.
    ASSERT_GT (centreLeft, 0.01f);
    EXPECT_FLOAT_EQ (centreLeft, centreRight);

    // Full velocity is a modulation of +1: Pan 100 sends it hard right, -100 hard left, and
    // Pan 0 leaves it in the centre.
    const auto [rightLeft, rightRight] = playPannedNote (100.0f, true);
    // Hard right leaves less than a thousandth of the centre level on the left, while the right
    // rises by sqrt2, the same balance law as in the gain effect.
    EXPECT_LT (rightLeft, centreLeft * 0.001f);
    EXPECT_NEAR (rightRight, centreRight * std::sqrt (2.0f), centreRight * 0.01f);

    const auto [leftLeft, leftRight] = playPannedNote (-100.0f, true);
    EXPECT_NEAR (leftLeft, centreLeft * std::sqrt (2.0f), centreLeft * 0.01f);
    EXPECT_LT (leftRight, centreRight * 0.001f);

    // With a depth of 0 the modulator is in place but has no effect, so the peaks match the render
    // without one.
    const auto [zeroLeft, zeroRight] = playPannedNote (0.0f, true);
    EXPECT_FLOAT_EQ (zeroLeft, centreLeft);
    EXPECT_FLOAT_EQ (zeroRight, centreRight);
}

} // namespace stereo_render_tests
} // namespace orvo

namespace orvo
{
namespace gain_balance_tests
{

TEST (GainEffect, ABalanceChangeGlidesOncePerBlock)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    testing::TestMainController mc;
    GainEffect effect (&mc, "Gain");
    effect.prepareToPlay (rate, block);
    // Set after preparing, so the balance has to travel from 0 to 100.
    effect.setAttribute (GainEffect::Balance, 100.0f, dispatch::DispatchType::ignore);

    // The smoother is a one-pole filter at 1 Hz that advances once per block. At 48000 / 256 =
    // 187.5 blocks a second the feedback is about 0.967.
    const auto feedback = std::exp (-2.0 * juce::MathConstants<double>::pi / (rate / block));
    double expected = 0.0;

    for (int b = 0; b < 3; ++b)
    {
        // Mirrors the step inside the effect: the balance is about 3.30 after the first block,
        // 6.48 after the second and 9.56 after the third.
        expected = (1.0 - feedback) * 100.0 + feedback * expected;

        juce::AudioSampleBuffer buffer (2, block);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 1.0f, block);
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 1.0f, block);
        effect.applyEffect (buffer, 0, block);

        // The first sample of the left and the last of the right are checked against the same
        // value, since the balance is held constant within a block.
        EXPECT_NEAR (buffer.getSample (0, 0), ModulatorSynth::getBalanceFactor ((float) expected, true), 1.0e-4f) << b;
        EXPECT_NEAR (buffer.getSample (1, block - 1), ModulatorSynth::getBalanceFactor ((float) expected, false), 1.0e-4f) << b;
    }
}

} // namespace gain_balance_tests
} // namespace orvo

namespace orvo
{
namespace gain_delay_modulation_tests
{

/** A note of the sine through a gain effect's 10 ms delay, with a controller that moves the
    delay modulation to about one half and back to full at the given sample.
*/
juce::AudioSampleBuffer playDelayedNote (bool withModulator, int fullAgainAt)
{
    testing::ModulatorTestInstrument rig;
    auto* chain = rig.sine->getEffectChain();
    auto created = chain->getFactoryType()->createFromType ("SimpleGain", "Gain");
    auto* fx = created.get();
    fx->setAttribute (GainEffect::Delay, 10.0f, dispatch::DispatchType::ignore);
    chain->getHandler()->add (created.release(), nullptr);

    if (withModulator)
    {
        auto* delayChain = dynamic_cast<ModulatorChain*> (fx->getChildProcessor (GainEffect::DelayChain));
        auto* cc = rig.add (delayChain, "MidiController", "Delay Controller");
        // Must match the controller number of the events below. With a smoothing time of 0 the
        // modulation follows each event without a glide of its own.
        cc->setAttribute (ControlModulator::ControllerNumber, 1.0f, dispatch::DispatchType::ignore);
        cc->setAttribute (ControlModulator::SmoothTime, 0.0f, dispatch::DispatchType::ignore);
    }

    juce::MidiBuffer midi;
    // Added before the note at the same position; MidiBuffer keeps that order, so the note starts
    // with the delay already shortened. The value 64 of 127 is about one half, or roughly 5 ms of
    // the 10.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 127), 0);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 127), fullAgainAt);
    // Rendering twice fullAgainAt leaves as much time after the return to full as before it.
    return rig.render (midi, fullAgainAt * 2);
}

TEST (GainEffect, ADelayModulationBackAtFullGivesTheUnmodulatedDelayAgain)
{
    constexpr int fullAgainAt = 8192;
    const auto plain = playDelayedNote (false, fullAgainAt);
    // Both renders play the same note and differ only in the modulator, so they can be compared
    // sample by sample.
    const auto modulated = playDelayedNote (true, fullAgainAt);

    // While the modulation holds about one half, the delay is shorter.
    EXPECT_GT (std::abs (modulated.getSample (0, fullAgainAt / 2) - plain.getSample (0, fullAgainAt / 2)), 1.0e-3f);

    // A block and a crossfade after the controller is back at full, the renders meet again.
    for (int i = fullAgainAt + 2048; i < fullAgainAt * 2; ++i)
        ASSERT_NEAR (modulated.getSample (0, i), plain.getSample (0, i), 1.0e-5f) << i;
}

} // namespace gain_delay_modulation_tests
} // namespace orvo

#include "engine/modules/effects/PhaseFX.h"
#include "tests/engine/modules/effects/TimeEffectTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::EffectFactoryRig;
using testing::renderInBlocks;

juce::AudioSampleBuffer makeNoise (int numSamples)
{
    juce::AudioSampleBuffer b (2, numSamples);
    juce::Random r (11);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, r.nextFloat() - 0.5f);

    return b;
}

/** The phaser's render of the noise with the attributes set before preparation. */
juce::AudioSampleBuffer renderPhaser (std::initializer_list<std::pair<int, float>> attributes, int numSamples = 4096)
{
    EffectFactoryRig rig;
    auto fx = rig.create<PhaseFX> ("PhaseFX");

    for (const auto& [index, value] : attributes)
        fx->setAttribute (index, value, dispatch::DispatchType::ignore);

    fx->prepareToPlay (44100.0, 256);
    auto b = makeNoise (numSamples);
    renderInBlocks (*fx, b, 256);
    return b;
}

TEST (PhaseFX, MixZeroPassesTheInputUnchanged)
{
    const auto input = makeNoise (4096);
    const auto out = renderPhaser ({ { PhaseFX::Mix, 0.0f }, { PhaseFX::Feedback, 0.9f } });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (ch, i), input.getSample (ch, i)) << i;
}

TEST (PhaseFX, MixOneAddsTheAllpassSignalToTheInput)
{
    // Without feedback the allpass chain keeps the level; the sum with the input notches it.
    const auto input = makeNoise (8192);
    const auto out = renderPhaser ({ { PhaseFX::Mix, 1.0f }, { PhaseFX::Feedback, 0.0f } }, 8192);

    const auto outEnergy = out.getRMSLevel (0, 0, 8192);
    const auto inEnergy = input.getRMSLevel (0, 0, 8192);

    EXPECT_GT (outEnergy, inEnergy * 0.5f);
    EXPECT_LT (outEnergy, inEnergy * 2.0f);

    // Half the mix is the average of dry and mix 1: the mix is linear.
    const auto half = renderPhaser ({ { PhaseFX::Mix, 0.5f }, { PhaseFX::Feedback, 0.0f } }, 8192);

    for (int i = 0; i < 8192; ++i)
        ASSERT_NEAR (half.getSample (0, i), 0.5f * (input.getSample (0, i) + out.getSample (0, i)), 1.0e-5f) << i;
}

TEST (PhaseFX, SwappedFrequenciesSweepTheSameRange)
{
    const auto a = renderPhaser ({ { PhaseFX::Frequency1, 300.0f }, { PhaseFX::Frequency2, 2000.0f } });
    const auto b = renderPhaser ({ { PhaseFX::Frequency1, 2000.0f }, { PhaseFX::Frequency2, 300.0f } });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (a.getSample (ch, i), b.getSample (ch, i)) << i;
}

TEST (PhaseFX, TheRangeIsNormalisedToHalfTheSampleRate)
{
    EffectFactoryRig rig;
    auto fx = rig.create<PhaseFX> ("PhaseFX");
    fx->setAttribute (PhaseFX::Frequency1, 2205.0f, dispatch::DispatchType::ignore);
    fx->setAttribute (PhaseFX::Frequency2, 441.0f, dispatch::DispatchType::ignore);
    fx->prepareToPlay (44100.0, 512);

    juce::AudioSampleBuffer b (2, 512);
    b.clear();
    fx->applyEffect (b, 0, 512);

    EXPECT_NEAR (fx->getModulator (0).getLowerNormalised(), 0.02f, 1.0e-6f);
    EXPECT_NEAR (fx->getModulator (1).getUpperNormalised(), 0.1f, 1.0e-6f);
}

TEST (PhaseFX, FrequencyTextsChangeFormAt30HzAnd1kHz)
{
    struct Case { double hz; const char* text; };
    const Case cases[] = { { 12.34, "12.3 Hz" }, { 440.4, "440 Hz" }, { 999.4, "999 Hz" }, { 1600.0, "1.6 kHz" } };

    for (const auto& c : cases)
        EXPECT_EQ (PhaseFX::getFrequencyText (c.hz), juce::String (c.text)) << c.hz;
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (PhaseFX, RendersTheSameInAnyBlockSizeWhileItRuns)
{
    juce::AudioSampleBuffer reference;

    for (int blockSize : { 512, 1, 13, 64, 300 })
    {
        EffectFactoryRig rig;
        auto fx = rig.create<PhaseFX> ("PhaseFX");
        fx->setAttribute (PhaseFX::Feedback, 0.8f, dispatch::DispatchType::ignore);
        fx->setAttribute (PhaseFX::Mix, 0.7f, dispatch::DispatchType::ignore);
        fx->prepareToPlay (44100.0, 512);

        auto b = makeNoise (3000);
        renderInBlocks (*fx, b, blockSize);

        if (reference.getNumSamples() == 0)
            reference = b;
        else
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 3000; ++i)
                    ASSERT_EQ (b.getSample (ch, i), reference.getSample (ch, i)) << blockSize << " at " << i;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

/** The phaser's render with its chains computed before each block, as the effect chain does. */
juce::AudioSampleBuffer renderWithChain (float f1, float f2, bool withLfo)
{
    EffectFactoryRig rig;
    auto fx = rig.create<PhaseFX> ("PhaseFX");
    fx->setAttribute (PhaseFX::Frequency1, f1, dispatch::DispatchType::ignore);
    fx->setAttribute (PhaseFX::Frequency2, f2, dispatch::DispatchType::ignore);

    if (withLfo)
    {
        auto* chain = fx->getPhaseModulationChain();
        auto lfo = chain->getFactoryType()->createFromType ("LFO", "Sweep");
        EXPECT_NE (lfo, nullptr);
        chain->getHandler()->add (lfo.release(), nullptr);
    }

    fx->prepareToPlay (44100.0, 256);
    auto b = makeNoise (4096);
    juce::AudioSampleBuffer block (2, 256);

    // Host blocks of 256: the chains cover the block, then the effect takes the whole of it.
    for (int start = 0; start < 4096; start += 256)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, b, ch, start, 256);

        fx->renderNextBlock (block, 0, 256);
        fx->applyEffect (block, 0, 256);

        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, start, block, ch, 0, 256);
    }

    return b;
}

TEST (PhaseFX, TheModulationChainPlacesTheSweepBetweenTheTwoFrequencies)
{
    // An empty chain holds the sweep at its top: the upper frequency alone.
    const auto empty = renderWithChain (400.0f, 1600.0f, false);
    const auto top = renderWithChain (1600.0f, 1600.0f, false);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (empty.getSample (0, i), top.getSample (0, i)) << i;

    // An LFO moves it away from there.
    const auto swept = renderWithChain (400.0f, 1600.0f, true);
    float largestDifference = 0.0f;

    for (int i = 0; i < 4096; ++i)
        largestDifference = juce::jmax (largestDifference, std::abs (swept.getSample (0, i) - top.getSample (0, i)));

    EXPECT_GT (largestDifference, 0.01f);
}

TEST (PhaseFX, TheSweepIsExpandedInItsOwnCopyOfTheChainValues)
{
    EffectFactoryRig rig;
    auto fx = rig.create<PhaseFX> ("PhaseFX");
    auto* chain = fx->getPhaseModulationChain();
    auto lfo = chain->getFactoryType()->createFromType ("LFO", "Sweep");
    ASSERT_NE (lfo, nullptr);
    chain->getHandler()->add (lfo.release(), nullptr);

    fx->prepareToPlay (44100.0, 256);
    juce::AudioSampleBuffer block (2, 256);
    block.clear();
    fx->renderNextBlock (block, 0, 256);

    // The per-sample sweep is a copy: the chain's monophonic values stay at control rate.
    auto* slot = fx->getChainSlot (0);
    ASSERT_NE (slot->getModulationValues (0), nullptr);
    ASSERT_NE (slot->getMonophonicModulationValues (0), nullptr);
    EXPECT_NE (slot->getModulationValues (0), slot->getMonophonicModulationValues (0));

    // The editor keeps whether the chain is shown under its own name.
    bool named = false;

    for (int i = Processor::numEditorStates; i < Processor::numEditorStates + 8; ++i)
        named = named || fx->getEditorStateIdentifier (i) == juce::Identifier ("PhaseModulationChainShown");

    EXPECT_TRUE (named);
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (PhaseFX, FeedbackBeyondOneNeverLetsTheOutputRunAway)
{
    // Within the range the feedback gain stays at most 0.99; a value set beyond it by a script
    // or an old preset must keep the loop stable too.
    for (auto feedback : { 1.0f, 1.2f, -1.2f, 5.0f })
    {
        const auto b = renderPhaser ({ { PhaseFX::Feedback, feedback } }, 44100);
        const auto peak = b.getMagnitude (0, 0, b.getNumSamples());

        EXPECT_TRUE (std::isfinite (peak)) << feedback;
        EXPECT_LT (peak, 100.0f) << feedback;
    }
}

} // namespace
} // namespace orvo

namespace orvo
{
namespace
{

TEST (PhaseFX, AtMixOneTheInputIsAddedToAnAllpassOfEqualEnergy)
{
    // Without feedback the six stages form an allpass: what the output adds to the input must
    // carry the input's energy, neither more nor less, and no dry part may be missing.
    const auto input = makeNoise (16384);
    const auto out = renderPhaser ({ { PhaseFX::Mix, 1.0f }, { PhaseFX::Feedback, 0.0f } }, 16384);

    double inEnergy = 0.0, addedEnergy = 0.0;

    for (int i = 0; i < 16384; ++i)
    {
        const auto x = (double) input.getSample (0, i);
        const auto added = (double) out.getSample (0, i) - x;
        inEnergy += x * x;
        addedEnergy += added * added;
    }

    EXPECT_NEAR (addedEnergy / inEnergy, 1.0, 0.01);
}

} // namespace
} // namespace orvo

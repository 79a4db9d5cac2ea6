/*
 * Renders single blocks through a real main synth chain and checks what its children receive and
 * what reaches the output. The fixture prepares the chain, tests add signal generators or nested
 * chains, and a render passes the shared event buffer down the tree while the generators count
 * blocks, note-ons, kills and resets. The last tests put an effect with a tail into the main chain
 * and follow its countdown through kill, render and reset.
 */
#include "tests/engine/processors/support/SynthChainTestModules.h"
#include "tests/engine/processors/support/EffectsTestModules.h"

#include "engine/processors/effects/EffectProcessorChain.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::SynthChainSignalSynth;
using testing::SynthChainTestController;

constexpr int blockSize = 64;

struct SynthChainRender  : public ::testing::Test
{
    SynthChainRender()
    {
        mainChain.prepareToPlay (44100.0, blockSize);
    }

    SynthChainSignalSynth* addSignal (ModulatorSynthChain& container, float level)
    {
        // The number comes from the current child count, so the first child of a container is
        // Signal0 and the next Signal1. The handler takes the new child; the returned pointer is
        // only for looking at its counters.
        auto* s = new SynthChainSignalSynth (&mc, "Signal" + juce::String (container.getHandler()->getNumProcessors()), level);
        container.getHandler()->add (s, nullptr);
        return s;
    }

    /** Renders one block into a stereo output prefilled with `initial`; returns the first
        sample of both channels.
    */
    std::pair<float, float> render (float initial = 0.0f)
    {
        juce::AudioBuffer<float> output (2, blockSize);
        output.clear();

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (output.getWritePointer (c), initial, blockSize);

        // The events stay in the fixture after a render, so a second call sends them again unless
        // the test replaces them.
        mainChain.renderSynthBlock (output, events);
        return { output.getSample (0, blockSize - 1), output.getSample (1, blockSize - 1) };
    }

    SynthChainTestController mc;
    // Bound from mc, which must therefore stay declared above it.
    ModulatorSynthChain& mainChain = *mc.getMainSynthChain();
    OrvoEventBuffer events;
};

//==============================================================================
TEST_F (SynthChainRender, ChildrenAreSummedThroughTheMatrixIntoTheOutput)
{
    addSignal (mainChain, 0.25f);
    addSignal (mainChain, 0.5f);

    const auto [left, right] = render (0.125f);
    const auto gl = mainChain.getBalanceGain (0);
    const auto gr = mainChain.getBalanceGain (1);

    // The output is added to, never cleared.
    EXPECT_NEAR (left, 0.125f + 0.75f * gl, 1.0e-6f);
    EXPECT_NEAR (right, 0.125f + 1.5f * gr, 1.0e-6f);
}

TEST_F (SynthChainRender, NestedContainersAddIntoTheirParent)
{
    auto* nested = new ModulatorSynthChain (&mc, "Nested", 8);
    mainChain.getHandler()->add (nested, nullptr);
    addSignal (*nested, 0.5f);
    addSignal (mainChain, 0.25f);

    nested->setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::sync);

    const auto [left, right] = render();

    // The nested gain of 0.5 halves only the nested child: 0.5 x 0.5 = 0.25, plus 0.25 from the
    // direct child. The right side has double the signal, so both parts are 0.5.
    EXPECT_NEAR (left, 0.25f + 0.25f, 1.0e-5f);
    EXPECT_NEAR (right, 0.5f + 0.5f, 1.0e-5f);
}

TEST_F (SynthChainRender, BypassedGeneratorsAreNotRendered)
{
    struct Case { bool bypassContainer; bool bypassFirstChild; float expectedLeft; int firstChildBlocks; int secondChildBlocks; };

    // With both children playing, the left side is 0.25 + 0.5 = 0.75. Bypassing the first leaves
    // 0.5, and bypassing the container keeps both children from being called at all, which the
    // block counters show.
    const Case cases[] = {
        { false, false, 0.75f, 1, 1 },
        { false, true,  0.5f,  0, 1 },
        { true,  false, 0.0f,  0, 0 },
    };

    for (const auto& c : cases)
    {
        // Each case gets its own controller and children, so counters and bypass states start
        // fresh.
        SynthChainTestController controller;
        auto& chain = *controller.getMainSynthChain();
        chain.prepareToPlay (44100.0, blockSize);

        auto* first = new SynthChainSignalSynth (&controller, "First", 0.25f);
        auto* second = new SynthChainSignalSynth (&controller, "Second", 0.5f);
        chain.getHandler()->add (first, nullptr);
        chain.getHandler()->add (second, nullptr);

        // Synchronous dispatch makes the bypass take effect before the block is rendered.
        chain.setBypassed (c.bypassContainer, dispatch::DispatchType::sync);
        first->setBypassed (c.bypassFirstChild, dispatch::DispatchType::sync);

        juce::AudioBuffer<float> output (2, blockSize);
        output.clear();
        OrvoEventBuffer noEvents;
        chain.renderSynthBlock (output, noEvents);

        EXPECT_NEAR (output.getSample (0, 0), c.expectedLeft, 1.0e-6f) << c.bypassContainer << c.bypassFirstChild;
        EXPECT_EQ (first->numBlocks, c.firstChildBlocks);
        EXPECT_EQ (second->numBlocks, c.secondChildBlocks);
    }
}

TEST_F (SynthChainRender, DisabledMidiChannelsReachNoChildOfTheMainChainOnly)
{
    auto* direct = addSignal (mainChain, 0.0f);
    auto* nested = new ModulatorSynthChain (&mc, "Nested", 8);
    mainChain.getHandler()->add (nested, nullptr);
    auto* nestedChild = addSignal (*nested, 0.0f);

    // Channel 1 only, on both containers: only the main chain filters.
    for (auto* container : { &mainChain, nested })
    {
        container->getActiveChannelData().setEnableAllChannels (false);
        // The index is zero-based, so 0 stands for MIDI channel 1.
        container->getActiveChannelData().setEnableMidiChannel (0, true);
    }

    events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 2));
    events.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 62, 100, 1));
    render();

    // Only the note on channel 1 passes. The nested child also sees one, because the main chain
    // filtered the events before handing them down.
    EXPECT_EQ (direct->numNoteOns, 1);
    EXPECT_EQ (nestedChild->numNoteOns, 1);

    // The main chain now lets all channels through while the nested chain is still set to channel
    // 1. The channel 2 note reaches the nested child anyway, which proves that the nested chain
    // ignores its own setting.
    mainChain.getActiveChannelData().setEnableAllChannels (true);
    OrvoEventBuffer fresh;
    fresh.addEvent (OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 2));
    // Replacing the buffer removes the two earlier notes, so each counter rises by exactly one,
    // from 1 to 2.
    events = fresh;
    render();

    EXPECT_EQ (direct->numNoteOns, 2);
    EXPECT_EQ (nestedChild->numNoteOns, 2);
}

TEST_F (SynthChainRender, AsVoiceHandlerItKillsAndResetsEveryChild)
{
    auto* a = addSignal (mainChain, 0.0f);
    auto* nested = new ModulatorSynthChain (&mc, "Nested", 8);
    mainChain.getHandler()->add (nested, nullptr);
    auto* b = addSignal (*nested, 0.0f);

    // The calls go through the interface that the kill state handling uses, so this also covers
    // the overrides behind it.
    KillStateHandler::VoiceHandler& voiceHandler = mainChain;

    voiceHandler.killAllVoices();
    voiceHandler.resetAllVoices();

    for (auto* child : { a, b })
    {
        // The count of 1 for the child inside the nested chain shows that the call is passed down
        // the tree, and only once.
        EXPECT_EQ (child->numKills, 1);
        EXPECT_EQ (child->numResets, 1);
    }

    EXPECT_FALSE (voiceHandler.areVoicesActive());
    EXPECT_EQ (voiceHandler.isMainChainLive(), mainChain.isLive());
}

TEST_F (SynthChainRender, ASecondKillLeavesTheRunningTailAlone)
{
    auto* effect = new testing::EffectsMasterEffect (&mc, "Tail");
    effect->withTail = true;
    mainChain.getEffectChain()->getHandler()->add (effect, nullptr);

    // The tail sounds: only a tail that gives out sound is faded.
    effect->offset = 0.5f;
    // The effect must have rendered sound before the kill, or no fade would start and the
    // countdown would stay unset.
    render();
    ASSERT_TRUE (mainChain.getEffectChain()->areMasterTailsSounding());

    mainChain.killAllVoices();
    const auto tailLength = mainChain.getEffectChain()->getTailCountdown();
    ASSERT_GT (tailLength, 0);

    render();
    const auto afterOneBlock = mainChain.getEffectChain()->getTailCountdown();
    EXPECT_LT (afterOneBlock, tailLength);

    mainChain.killAllVoices();
    // Restarting the countdown on each kill would let repeated kills hold off the end of the tail,
    // so the second one must leave the value as it is.
    EXPECT_EQ (mainChain.getEffectChain()->getTailCountdown(), afterOneBlock);
    EXPECT_TRUE (mainChain.areVoicesActive());

    mainChain.resetAllVoices();
    // A countdown of -1 means that no fade is pending, and the chain then reports no active
    // voices.
    EXPECT_EQ (mainChain.getEffectChain()->getTailCountdown(), -1);
    EXPECT_FALSE (mainChain.areVoicesActive());
}

TEST_F (SynthChainRender, AKillFadesTheMasterTailsOnlyWhenSomethingSounds)
{
    auto* effect = new testing::EffectsMasterEffect (&mc, "Tail");
    effect->withTail = true;
    mainChain.getEffectChain()->getHandler()->add (effect, nullptr);

    // Silent output: nothing to fade, so the kill leaves nothing pending and the audio side
    // may suspend at once. With sound the tail fade runs over the tail length.
    const struct { float offset; bool fades; } cases[] { { 0.0f, false }, { 0.5f, true } };

    for (const auto& c : cases)
    {
        // The reset ends any fade left from the previous case, so each case starts with nothing
        // pending.
        mainChain.resetAllVoices();
        effect->offset = c.offset;
        render();

        mainChain.killAllVoices();
        EXPECT_EQ (mainChain.getEffectChain()->hasTailingMasterEffects(), c.fades) << c.offset;
        EXPECT_EQ (mainChain.areVoicesActive(), c.fades) << c.offset;
    }
}

} // namespace
} // namespace orvo

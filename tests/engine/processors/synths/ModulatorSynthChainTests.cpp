/*
 * Exercises a synth container through its child list, its channel matching, its saved state and
 * its reset. Each test starts from a fresh controller and the main chain it owns, and fills that
 * chain through two helpers that pass raw pointers to the container's handler. The container
 * numbers its children with the internal chains in front, the handler numbers the synths alone,
 * and the tests use both numberings. The save and reset tests first change the state, so that a
 * call without effect would show.
 */
#include "tests/engine/processors/support/SynthChainTestModules.h"
#include "tests/engine/processors/support/SynthTestModules.h"

#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::SynthChainTestController;
using testing::SynthTestSynth;

struct SynthChain  : public ::testing::Test
{
    SynthChainTestController mc;
    // Members are initialised in the order of their declaration, so mc has to stay above this
    // reference.
    ModulatorSynthChain& mainChain = *mc.getMainSynthChain();

    // The container takes over the new synth, and the returned pointer is only for looking at it.
    // It dangles once the child is removed with deletion or the container is cleared. Without a
    // sibling the synth goes to the end of the list.
    SynthTestSynth* addSynth (ModulatorSynthChain& container, const juce::String& id, Processor* sibling = nullptr)
    {
        auto* s = new SynthTestSynth (&mc, id);
        container.getHandler()->add (s, sibling);
        return s;
    }

    ModulatorSynthChain* addContainer (ModulatorSynthChain& container, const juce::String& id)
    {
        auto* c = new ModulatorSynthChain (&mc, id, 64);
        container.getHandler()->add (c, nullptr);
        return c;
    }
};

//==============================================================================
TEST_F (SynthChain, IsTheControllersMainChainAndOnlyThere)
{
    EXPECT_EQ (Processor::getMainSynthChainAsProcessor (&mc), &mainChain);
    EXPECT_TRUE (mainChain.isTheMainSynthChain());

    // The nested container has the same class and controller as the main chain, so neither of
    // these can be what makes a chain the main one.
    auto* nested = addContainer (mainChain, "Nested");
    EXPECT_FALSE (nested->isTheMainSynthChain());
    EXPECT_EQ (nested->getNumVoices(), 64);
    EXPECT_EQ (mainChain.getNumVoices(), 256);
    EXPECT_EQ (mainChain.getType().toString(), "SynthChain");
    EXPECT_EQ (mainChain.getName(), "Container");
}

TEST_F (SynthChain, ConstructionSetsTheContainerDefaults)
{
    EXPECT_FLOAT_EQ (mainChain.getGain(), 1.0f);
    EXPECT_TRUE (mainChain.getPitchChain()->isBypassed());
    EXPECT_TRUE (mainChain.isChainDisabled (ModulatorSynth::PitchModulation));
    EXPECT_FALSE (mainChain.getEditorState (1));
    EXPECT_TRUE (mainChain.getMatrix().isResizeAllowed());
    EXPECT_TRUE (mainChain.getActiveChannelData().areAllChannelsEnabled());
    EXPECT_TRUE (mainChain.getPackageName().isEmpty());

    auto* factory = mainChain.getFactoryType();
    ASSERT_NE (factory, nullptr);
    EXPECT_NE (factory->createFromType ("SynthChain", "Created"), nullptr);
}

TEST_F (SynthChain, ChildProcessorsFollowTheFourInternalChains)
{
    auto* a = addSynth (mainChain, "A");
    auto* b = addSynth (mainChain, "B");

    // Four internal chains take the indices 0 to 3, so two synths make six children and the first
    // synth has index 4.
    EXPECT_EQ (mainChain.getNumChildProcessors(), 6);
    EXPECT_EQ (mainChain.getChildProcessor (ModulatorSynth::EffectChainIndex), mainChain.getEffectChain());
    EXPECT_EQ (mainChain.getChildProcessor (4), a);
    EXPECT_EQ (mainChain.getChildProcessor (5), b);
    EXPECT_EQ (mainChain.getChildProcessor (6), nullptr);
    EXPECT_EQ (mainChain.getChildProcessor (-1), nullptr);
    // The handler leaves out the internal chains: A and B are 0 and 1 here, and 2 is already past
    // the end.
    EXPECT_EQ (mainChain.getHandler()->getProcessor (2), nullptr);
    EXPECT_EQ (mainChain.getHandler()->getProcessor (-1), nullptr);
    EXPECT_EQ (a->findParentProcessor (false), &mainChain);
}

TEST_F (SynthChain, AddInsertsBeforeASiblingAndAppendsOtherwise)
{
    auto* a = addSynth (mainChain, "A");
    auto* b = addSynth (mainChain, "B", a);

    // This synth is never added to the container, so it can't be found as a sibling and C goes to
    // the end: B, A, C.
    SynthTestSynth stranger (&mc, "Stranger");
    auto* c = addSynth (mainChain, "C", &stranger);

    auto* handler = mainChain.getHandler();
    ASSERT_EQ (handler->getNumProcessors(), 3);
    EXPECT_EQ (handler->getProcessor (0), b);
    EXPECT_EQ (handler->getProcessor (1), a);
    EXPECT_EQ (handler->getProcessor (2), c);

    handler->moveProcessor (c, -2);
    EXPECT_EQ (handler->getProcessor (2), c);
}

TEST_F (SynthChain, RemoveTakesTheChildOutAndDeletesOnlyWhenAsked)
{
    auto* a = addSynth (mainChain, "A");
    addSynth (mainChain, "B");

    // With false the child only leaves the list. It stays allocated, which is why its live state
    // can still be read below.
    mainChain.getHandler()->remove (a, false);
    EXPECT_EQ (mainChain.getHandler()->getNumProcessors(), 1);
    EXPECT_FALSE (a->isLive());

    // The test owns A from here on and deletes it at the end of the body, while the fixture's
    // controller still exists.
    std::unique_ptr<Processor> owned (a);
    // B has moved up to index 0. Without the second argument the handler deletes the child, so no
    // pointer to it may be used afterwards.
    mainChain.getHandler()->remove (mainChain.getHandler()->getProcessor (0));
    EXPECT_EQ (mainChain.getHandler()->getNumProcessors(), 0);
}

TEST_F (SynthChain, ClearOnTheMainChainDeletesEveryChildAtOnce)
{
    addSynth (mainChain, "A");
    addContainer (mainChain, "Nested");

    mainChain.getHandler()->clear();
    EXPECT_EQ (mainChain.getHandler()->getNumProcessors(), 0);
    // The four that remain are the internal chains, which clearing the handler doesn't touch.
    EXPECT_EQ (mainChain.getNumChildProcessors(), 4);
}

TEST_F (SynthChain, ChildrenTakeTheContainersChannelCount)
{
    struct Case { int containerChannels; int childChannelsBefore; int expected; };

    // The child ends up with as many destination channels as its container has source channels, up
    // to 16: a container with 18 gives its child 16, not 18. In the second case the counts agree
    // from the start.
    const Case cases[] = {
        { 4, 2, 4 },
        { 4, 4, 4 },
        { 18, 2, 16 },
    };

    for (const auto& c : cases)
    {
        ModulatorSynthChain container (&mc, "Container", 8);
        // Both counts are set before the child is added and without a notification, so it is the
        // add that has to bring them into line.
        container.getMatrix().setNumSourceChannels (c.containerChannels, juce::dontSendNotification);

        auto* child = new SynthTestSynth (&mc, "Child");
        child->getMatrix().setNumDestinationChannels (c.childChannelsBefore, juce::dontSendNotification);
        container.getHandler()->add (child, nullptr);

        EXPECT_EQ (child->getMatrix().getNumDestinationChannels(), c.expected) << c.containerChannels;
    }
}

TEST_F (SynthChain, ANewSourceChannelCountReachesEveryChild)
{
    auto* a = addSynth (mainChain, "A");
    auto* b = addSynth (mainChain, "B");

    // The children are in place already, so this time the change itself has to reach them, and the
    // notification must be sent.
    mainChain.getMatrix().setNumSourceChannels (6, juce::sendNotification);

    EXPECT_EQ (a->getMatrix().getNumDestinationChannels(), 6);
    EXPECT_EQ (b->getMatrix().getNumDestinationChannels(), 6);
    EXPECT_EQ (mainChain.getInternalBuffer().getNumChannels(), 6);
}

TEST_F (SynthChain, VoicesAreInactiveWhileBypassedOrWithoutSoundingChildren)
{
    // A child alone makes no voice active: no note is played in this test.
    addSynth (mainChain, "A");
    EXPECT_FALSE (mainChain.areVoicesActive());
    EXPECT_EQ (mainChain.getNumActiveVoices(), 0);

    mainChain.setSynthBypassed (true);
    EXPECT_FALSE (mainChain.areVoicesActive());
}

TEST_F (SynthChain, ActiveChannelDataIsCopied)
{
    MidiChannelFilterData data;
    // All channels are enabled by default, so turning them off and a single one on gives data that
    // a call without effect could not match.
    data.setEnableAllChannels (false);
    data.setEnableMidiChannel (0, true);

    mainChain.setActiveChannelData (data);

    EXPECT_EQ (mainChain.getActiveChannelData().exportData(), data.exportData());
}

//==============================================================================
TEST_F (SynthChain, SavedTreeRestoresIntoAFreshChainUnchanged)
{
    // The children are containers, a type that the chain's own factory can create, and they are
    // nested two deep so that the restore has to recurse.
    auto* nested = addContainer (mainChain, "Nested");
    addContainer (*nested, "Inner");
    mainChain.getMatrix().setNumSourceChannels (4, juce::sendNotification);
    mainChain.setPackageName ("MyPackage");
    mainChain.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::sync);

    const auto saved = mainChain.exportState();
    EXPECT_EQ (saved.getProperty ("packageName").toString(), "MyPackage");
    EXPECT_FALSE (nested->exportState().hasProperty ("packageName"));

    // A second controller brings an untouched main chain, so whatever matches below came out of
    // the saved tree.
    SynthChainTestController other;
    auto& fresh = *other.getMainSynthChain();
    fresh.restoreState (saved);

    EXPECT_EQ (fresh.getPackageName(), "MyPackage");
    ASSERT_EQ (fresh.getHandler()->getNumProcessors(), 1);
    // Comparing the whole export also covers what isn't checked one by one: the inner container,
    // the channel count and the gain.
    EXPECT_EQ (fresh.exportState().toXmlString(), saved.toXmlString());
}

TEST_F (SynthChain, RestoreWithoutPackageNameClearsIt)
{
    const auto saved = mainChain.exportState();

    mainChain.setPackageName ("Old");
    // Copies of a ValueTree share their data, so removing the property from a plain copy would
    // change the saved tree too.
    auto withoutName = saved.createCopy();
    withoutName.removeProperty ("packageName", nullptr);
    mainChain.restoreState (withoutName);

    EXPECT_TRUE (mainChain.getPackageName().isEmpty());
}

TEST_F (SynthChain, ResetEmptiesTheTreeButKeepsIdAndPackageName)
{
    addContainer (mainChain, "Nested");
    addSynth (mainChain, "A");
    mainChain.setPackageName ("Kept");
    // The channel count, the colour and the gain are all moved off the values expected after the
    // reset.
    mainChain.getMatrix().setNumSourceChannels (4, juce::sendNotification);
    mainChain.setIconColour (juce::Colours::red);
    mainChain.setAttribute (ModulatorSynth::Gain, 0.5f, dispatch::DispatchType::sync);

    mainChain.reset();

    EXPECT_EQ (mainChain.getHandler()->getNumProcessors(), 0);
    EXPECT_EQ (mainChain.getMatrix().getNumSourceChannels(), 2);
    EXPECT_EQ (mainChain.getIconColour().getARGB(), 0u);
    EXPECT_FLOAT_EQ (mainChain.getAttribute (ModulatorSynth::Gain), mainChain.getDefaultValue (ModulatorSynth::Gain));
    // The id and the package name outlive a reset, whereas restoring a tree without a package name
    // clears that name.
    EXPECT_EQ (mainChain.getId(), "Master Chain");
    EXPECT_EQ (mainChain.getPackageName(), "Kept");
}

} // namespace
} // namespace orvo

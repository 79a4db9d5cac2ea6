/*
 * Tests how MPEData switches its mode, keeps an ordered list of connected modulators, and stores,
 * restores and resets both. The fixture installs type hooks that are shared by the whole class,
 * then adds two modulators to a test controller; each test acts on the controller's MPEData and
 * reads what the modulators and listeners recorded. Some notifications arrive during the call and
 * others only once the message loop has run, so the place of the loop calls matters. Listeners
 * live on the stack and are removed before they go out of scope.
 */
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{

class MPEDataTest  : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before the modulators are added, so the hooks are in place for everything that
        // follows.
        MPEData::setModulatorTypeHooks (&hooks);
        first = mc.addMpeModulator ("MPEGlide");
        second = mc.addMpeModulator ("MPESlideUp");
    }

    void TearDown() override
    {
        // The hooks pointer is static state that outlives the fixture. Clearing it here, before
        // the hooks member is destroyed, keeps later tests from reaching a dead object.
        MPEData::setModulatorTypeHooks (nullptr);
    }

    AutomationTestMpeHooks hooks;
    AutomationTestController mc;
    // Bound to the controller's own object, so it must stay declared after mc: members are
    // initialized in order of declaration.
    MPEData& mpe = mc.mpe();
    AutomationTestMpeModulator* first = nullptr;
    AutomationTestMpeModulator* second = nullptr;
};

TEST_F (MPEDataTest, SwitchingOnTwiceTellsListenersOnceAndRequestsAllNotesOff)
{
    AutomationTestMpeListener listener;
    mpe.addListener (&listener);
    ASSERT_EQ (listener.switches, std::vector<bool> { false }) << "a new listener hears the present mode";

    mpe.setMpeMode (true);
    mpe.setMpeMode (true);

    // Both the report on adding and the one on switching arrive without running the message loop.
    // The second setMpeMode (true) changes nothing and adds no entry.
    EXPECT_EQ (listener.switches, (std::vector<bool> { false, true }));
    EXPECT_TRUE (mpe.isMpeEnabled());
    EXPECT_TRUE (mc.isAllNotesOffPending());

    AutomationTestMpeListener late;
    mpe.addListener (&late);
    EXPECT_EQ (late.switches, std::vector<bool> { true });

    mpe.removeListener (&listener);
    mpe.setMpeMode (false);
    // Still the two entries from before: a removed listener does not hear the switch to false.
    EXPECT_EQ (listener.switches.size(), 2u);
    mpe.removeListener (&late);
}

TEST_F (MPEDataTest, ConnectionTellsTheModulatorAtOnceAndOthersThroughTheDispatcher)
{
    AutomationTestMpeListener listener;
    mpe.addListener (&listener);
    // Drops whatever was recorded before, so that the count below covers just the two
    // addConnection calls.
    first->ownConnectionCalls.clear();

    mpe.addConnection (first->token(), juce::sendNotification);
    mpe.addConnection (first->token(), juce::sendNotification);

    EXPECT_EQ (mpe.getNumConnected(), 1) << "a modulator is connected once";
    EXPECT_TRUE (mpe.contains (first->token()));
    // Checked before the message loop runs, which shows that the modulator itself is told during
    // the call. The repeated connection does not tell it again.
    EXPECT_EQ (first->ownConnectionCalls.size(), 1u) << "posted messages skip the modulator's own listener";

    runMessageLoopFor (40);
    ASSERT_EQ (listener.connections.size(), 1u);
    EXPECT_EQ (listener.connections[0], std::make_pair (first->token(), true));

    mpe.removeConnection (second->token(), juce::sendNotification);
    EXPECT_EQ (listener.numListChanges, 1) << "disconnecting an unconnected modulator reports a list change";

    // Null tokens are ignored in both directions, and an index past the end gives nullptr.
    mpe.addConnection (nullptr, juce::sendNotification);
    mpe.removeConnection (nullptr, juce::sendNotification);
    EXPECT_EQ (mpe.getNumConnected(), 1);
    EXPECT_EQ (mpe.getModulator (5), nullptr);

    mpe.removeListener (&listener);
}

TEST_F (MPEDataTest, ExportAndRestoreReconnectInOrderWithTheirSettings)
{
    mpe.setMpeMode (true);
    // Connected in the reverse of the order they were added to the controller, so the checks after
    // restoring tell connection order from tree order.
    mpe.addConnection (second->token(), juce::dontSendNotification);
    mpe.addConnection (first->token(), juce::dontSendNotification);
    first->gesture = 3;
    second->gesture = 7;

    const auto stored = mpe.exportState();

    ASSERT_EQ (stored.getNumChildren(), 2);
    EXPECT_TRUE ((bool) stored[MPEDataIds::Enabled]);

    // The export leaves these parts out of each child; restoring puts them back, as checked
    // further down.
    for (const auto& child : stored)
    {
        EXPECT_FALSE (child.hasProperty (ProcessorIds::Type));
        EXPECT_FALSE (child.hasProperty (MPEDataIds::Intensity));
        EXPECT_FALSE (child.getChildWithName (ProcessorIds::EditorStates).isValid());
        EXPECT_FALSE (child.getChildWithName (ProcessorIds::ChildProcessors).isValid());
    }

    AutomationTestMpeListener listener;
    mpe.addListener (&listener);

    // Clears the gestures, so that the 3 and 7 found later can only come from the stored tree.
    mpe.reset();
    EXPECT_EQ (first->gesture, 0);

    mpe.restoreState (stored);

    EXPECT_TRUE (mpe.isMpeEnabled());
    ASSERT_EQ (mpe.getNumConnected(), 2);
    EXPECT_EQ (mpe.getModulator (0), second->token());
    EXPECT_EQ (mpe.getModulator (1), first->token());
    EXPECT_EQ (first->gesture, 3);
    EXPECT_EQ (second->gesture, 7);
    EXPECT_EQ (first->restoredType, "MPEModulator");

    // A ValueTree is a handle to shared data, so even through the const stored the children show
    // what restoreState added: the type, an intensity of 1.0 and the child processors.
    const auto child = stored.getChild (0);
    EXPECT_EQ (child[ProcessorIds::Type].toString(), "MPEModulator") << "the given tree is completed in place";
    EXPECT_EQ ((double) child[MPEDataIds::Intensity], 1.0);
    EXPECT_TRUE (child.getChildWithName (ProcessorIds::ChildProcessors).isValid());

    runMessageLoopFor (40);
    EXPECT_EQ (listener.numRestored, 1);
    mpe.removeListener (&listener);
}

TEST_F (MPEDataTest, RestoreSkipsUnknownModulatorsAndTurnsOffWithoutEnabled)
{
    mpe.setMpeMode (true);
    mpe.addConnection (first->token(), juce::dontSendNotification);

    // This tree has no Enabled property, which counts as off although the mode was on before. Its
    // one child names an ID that no modulator has and is skipped, and the earlier connection of
    // first is gone too: restoring replaces the list instead of adding to it.
    juce::ValueTree stored (UserPresetIds::MPEData);
    juce::ValueTree unknown (ProcessorIds::Processor);
    unknown.setProperty (ProcessorIds::ID, "NotInTheTree", nullptr);
    stored.appendChild (unknown, nullptr);

    mpe.restoreState (stored);

    EXPECT_FALSE (mpe.isMpeEnabled());
    EXPECT_EQ (mpe.getNumConnected(), 0);
}

TEST_F (MPEDataTest, ResetDisconnectsBypassesAndResetsEveryModulator)
{
    mpe.setMpeMode (true);
    mpe.addConnection (first->token(), juce::dontSendNotification);
    first->gesture = 4;
    second->gesture = 5;

    AutomationTestMpeListener listener;
    mpe.addListener (&listener);
    // Adding the listener has just reported the present mode (true), so that entry is cleared to
    // leave only what the reset sends.
    listener.switches.clear();

    mpe.resetState();

    EXPECT_EQ (mpe.getNumConnected(), 0);
    EXPECT_FALSE (mpe.isMpeEnabled());
    EXPECT_TRUE (first->isBypassed());
    // Bypassing follows the connections, but resetting the gesture does not: second was never
    // connected and still goes from 5 to 0.
    EXPECT_FALSE (second->isBypassed()) << "only connected modulators are bypassed";
    EXPECT_EQ (first->gesture, 0);
    EXPECT_EQ (second->gesture, 0);

    EXPECT_TRUE (runMessageLoopUntil ([&] { return ! listener.switches.empty(); }));
    EXPECT_EQ (listener.switches, std::vector<bool> { false });
    mpe.removeListener (&listener);
}

TEST_F (MPEDataTest, DeletedModulatorLeavesTheConnections)
{
    // Owned by the test and not added through the controller, so it can be deleted while the
    // controller lives on.
    auto loose = std::make_unique<AutomationTestMpeModulator> (&mc, "MPELoose");
    mpe.addConnection (first->token(), juce::dontSendNotification);
    mpe.addConnection (loose->token(), juce::dontSendNotification);

    // The delete listeners are told while the object still exists; only then is it destroyed. The
    // message loop runs afterwards so that pending messages are handled before the list is
    // checked.
    loose->notifyDeleteListeners();
    loose.reset();
    runMessageLoopFor (40);

    ASSERT_EQ (mpe.getNumConnected(), 1);
    EXPECT_EQ (mpe.getModulator (0), first->token());
}

TEST_F (MPEDataTest, UnconnectedModulatorsAreListedInTreeOrder)
{
    mpe.addConnection (first->token(), juce::dontSendNotification);
    auto* third = mc.addMpeModulator ("PressureMPEAmount");

    // Passing false gives the raw IDs, true the prettified ones in the same order. The connected
    // first is missing from both, while findMpeModulator takes a raw ID and also finds modulators
    // that are not connected.
    EXPECT_EQ (mpe.getUnconnectedModulatorIds (false), juce::StringArray ("MPESlideUp", third->getId()));
    EXPECT_EQ (mpe.getUnconnectedModulatorIds (true), juce::StringArray ("Slide Up", "Pressure Amount"));
    EXPECT_EQ (mpe.findMpeModulator ("MPESlideUp"), second->token());
    EXPECT_EQ (mpe.findMpeModulator ("Target"), nullptr) << "a module of another type";
}

TEST (MPEModulatorIdText, PrettifiedIdsLoseMpeAndSeparateWords)
{
    struct Case { const char* id; const char* expected; };

    // "MPE" is cut out wherever it stands, and a space goes between a lower-case letter and a
    // following capital: "glideMPEAmount" becomes "glideAmount", then "glide Amount". A run of
    // capitals such as "LFO" stays whole, a digit starts no new word, and "MPE" alone leaves an
    // empty text.
    const Case cases[] = {
        { "velocity", "velocity" },
        { "LFO", "LFO" },
        { "MPEGlide", "Glide" },
        { "MPE", "" },
        { "glideMPEAmount", "glide Amount" },
        { "SlideUp2", "Slide Up2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (MPEData::prettifyModulatorId (c.id), c.expected) << c.id;
}

} // namespace orvo::testing

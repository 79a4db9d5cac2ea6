/*
 * Checks automation slots tied to routing cables, with the slot range 0...100 mapped to 0...1 on
 * the cable. A value set on a slot goes out to its cable, and a value sent into the cable sets the
 * slot, which forwards it to its other connections but not back. The fixture builds the slots from
 * JSON, then fetches the manager for the same instrument and listens on "/cut" with a recorder.
 */
#include "engine/modules/ModuleTypes.h"
#include "engine/modules/routing/CustomAutomationCableConnection.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace automation_cable_tests
{

using Slot = MainController::UserPresetHandler::CustomAutomationData;
using Manager = lattix::routing::GlobalRoutingManager;

struct AutomationRecorder  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Recorder"; }
    void sendValue (double v) override          { last = v; ++count; }

    // Lies outside the cable's 0...1 range, so it can't be mistaken for a value that was sent.
    double last = -1.0;
    int count = 0;
};

/** Two slots: "Cut" (0...100) on the cable "/cut", and "Follower" that "Cut" drives. */
struct AutomationCableFixture  : public ::testing::Test
{
    AutomationCableFixture()
    {
        registerModuleTypes();

        // "Follower" comes first because "Cut" refers to it by id and each slot is built against
        // the list filled so far. The tests rely on this order: index 0 is "Follower", index 1 is
        // "Cut".
        const auto json = juce::JSON::parse (R"([
            {"ID": "Follower", "min": 0, "max": 100, "connections": [{"cableId": "/follower"}]},
            {"ID": "Cut", "min": 0, "max": 100, "connections": [{"cableId": "/cut"}, {"automationId": "Follower"}]}
        ])");

        for (int i = 0; i < json.size(); ++i)
            slots.add (new Slot (&instrument, i, json[i], slots));

        manager = Manager::getOrCreate (&instrument);
        cable = manager->getSlotBase ("/cut", Manager::SlotType::Cable);
        cableOf (cable).addTarget (recorder);
    }

    static Manager::Cable& cableOf (const Manager::SlotBase::Ptr& s)  { return *dynamic_cast<Manager::Cable*> (s.get()); }

    testing::TestInstrumentProcessor instrument;
    Slot::List slots;
    Manager::Ptr manager;
    Manager::SlotBase::Ptr cable;
    AutomationRecorder recorder;
};

TEST_F (AutomationCableFixture, ACableIdConnectsTheSlotToTheCableMadeForIt)
{
    auto* cut = slots.getUnchecked (1).get();
    ASSERT_TRUE (cut->getResult().wasOk()) << cut->getResult().getErrorMessage();

    auto* connection = cut->getConnection (0);
    EXPECT_TRUE (connection->isValid());
    EXPECT_EQ (connection->describe(), "Cable: /cut");
    // The ids follow the order in which the slots were built; the connection to "Follower" by
    // automationId adds no cable.
    EXPECT_EQ (manager->getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/follower", "/cut" }));

    cut->setValueAndNotify (25.0f, dispatch::DispatchType::sync);
    EXPECT_DOUBLE_EQ (recorder.last, 0.25);
    EXPECT_FLOAT_EQ (connection->readCurrentValue(), 25.0f) << "read back in the slot's range";
}

TEST_F (AutomationCableFixture, ASlotPullingItsValueFromTheCableTakesItInItsOwnRange)
{
    auto* cut = slots.getUnchecked (1).get();
    // Puts the slot at 10, or 0.1 on the cable, so the 75 expected at the end can only come from
    // the later pull.
    cut->setValueAndNotify (10.0f, dispatch::DispatchType::sync);

    // Another writer moves the cable while the slot is not listening to it, then the slot
    // pulls the value.
    cableOf (cable).removeTarget (*dynamic_cast<Manager::CableTargetBase*> (cut->getConnection (0)));
    // With its connection taken off the cable the slot misses this value, and updateFromConnection
    // has to fetch it: 0.75 becomes 75.
    cableOf (cable).sendValue (nullptr, 0.75);
    cut->updateFromConnection (0);

    EXPECT_FLOAT_EQ (cut->getLastValue(), 75.0f);
}

TEST_F (AutomationCableFixture, ACableValueSetsTheSlotWhichForwardsItButNotBackToTheCable)
{
    auto* cut = slots.getUnchecked (1).get();
    auto* follower = slots.getUnchecked (0).get();
    // Counted from here because the recorder may have been called already while the fixture was
    // set up.
    const auto countBefore = recorder.count;

    // 0.5 sets "Cut" to 50, which sets "Follower" to 50, which sends 0.5 to "/follower". An echo
    // from "Cut" would raise the recorder's count by 2.
    cableOf (cable).sendValue (nullptr, 0.5);

    EXPECT_FLOAT_EQ (cut->getLastValue(), 50.0f);
    EXPECT_FLOAT_EQ (follower->getLastValue(), 50.0f) << "the slot's other connections get it";
    EXPECT_EQ (recorder.count, countBefore + 1) << "the cable sent it once; the slot did not echo it";

    auto followerCable = manager->getSlotBase ("/follower", Manager::SlotType::Cable);
    EXPECT_DOUBLE_EQ (cableOf (followerCable).getLastValue(), 0.5);
}

TEST_F (AutomationCableFixture, ASlotThatFailedTakesNoValuesFromItsCables)
{
    // The first connection is usable but the second names a slot that doesn't exist, which fails
    // the whole slot.
    const auto json = juce::JSON::parse (R"({"ID": "Broken", "connections": [{"cableId": "/broken"}, {"automationId": "Nobody"}]})");
    Slot::Ptr broken (new Slot (&instrument, 2, json, slots));

    EXPECT_TRUE (broken->getResult().failed());

    auto brokenCable = manager->getSlotBase ("/broken", Manager::SlotType::Cable);
    cableOf (brokenCable).sendValue (nullptr, 0.75);
    EXPECT_FLOAT_EQ (broken->getLastValue(), 0.0f);
}

} // namespace automation_cable_tests
} // namespace orvo

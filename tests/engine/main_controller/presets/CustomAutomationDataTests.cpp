/*
 * Checks automation slots that are built from JSON and pass one value on to module parameters or
 * to other slots. A value enters through setValueAndNotify, is cleaned and stored, and goes on to
 * the connections unless the dispatch type or a filter holds it back; updateFromConnection goes
 * the other way and reads a parameter into the slot. The tests build their slots in array order,
 * because a slot can refer only to slots before it. The last two tests cover installing a list in
 * the preset handler and the source through which listeners follow a slot.
 */
#include "tests/engine/main_controller/support/PresetsTestModules.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

using Slot = MainController::UserPresetHandler::CustomAutomationData;

class CustomAutomationTest  : public ::testing::Test
{
protected:
    /** Builds the slots of a JSON array the way the script API does: each sees the ones before. */
    Slot::List build (const juce::String& jsonText)
    {
        // The growing list is handed to each new slot, so slot 0 sees none and slot 1 sees slot 0.
        // JSON that is no array has size 0 and gives an empty list.
        Slot::List list;
        const auto json = juce::JSON::parse (jsonText);

        for (int i = 0; i < json.size(); ++i)
            list.add (new Slot (&mc, i, json[i], list));

        return list;
    }

    // Wraps one object in brackets so that it takes the same path as an array. The list is a
    // temporary, so the returned pointer is what keeps the slot alive.
    Slot::Ptr buildOne (const juce::String& jsonText)
    {
        return build ("[" + jsonText + "]").getFirst();
    }

    PresetsTestController mc;
};

TEST_F (CustomAutomationTest, ValuesAreClampedAndSnappedToTheStepSize)
{
    auto slot = buildOne (R"({"ID": "Step", "stepSize": 0.25, "connections": []})");
    ASSERT_TRUE (slot->getResult().wasOk());

    struct Case { float in, expected; };
    // 0.3 is 1.2 steps and goes down to 0.25; 0.38 is 1.52 steps and goes up to 0.5. 2 and -1 are
    // clamped to 0..1, the range used without "min" and "max". NaN compares false with both
    // limits, so it needs its own rule and becomes 0.
    const Case cases[] = { { 0.3f, 0.25f }, { 0.38f, 0.5f }, { 2.0f, 1.0f }, { -1.0f, 0.0f },
                           { std::numeric_limits<float>::quiet_NaN(), 0.0f } };

    for (const auto& c : cases)
    {
        slot->setValueAndNotify (c.in, dispatch::DispatchType::sync);
        EXPECT_FLOAT_EQ (slot->getLastValue(), c.expected) << c.in;
        EXPECT_FLOAT_EQ ((float) slot->getCallbackArguments()[1], c.expected);
    }
}

TEST_F (CustomAutomationTest, SlotJsonSetsRangeDefaultAndConverter)
{
    struct Case { const char* json; float skew; float defaultValue; bool converterActive; };
    // The skew puts the middle position at half way: log(0.5) / log(0.25) is 0.5, and 5 in 0..10
    // gives 1. A middle position of 3 lies outside 0..1 and leaves the skew at 1. The default of 7
    // is clamped to 1, and an unknown mode leaves the converter inactive.
    const Case cases[] = {
        { R"({"ID": "Mid", "min": 0, "max": 10, "middlePosition": 5, "connections": []})", 1.0f, 0.0f, true },
        { R"({"ID": "Skewed", "min": 0, "max": 1, "middlePosition": 0.25, "defaultValue": 7, "connections": []})", 0.5f, 1.0f, true },
        { R"({"ID": "Outside", "min": 0, "max": 1, "middlePosition": 3, "connections": []})", 1.0f, 0.0f, true },
        { R"({"ID": "Opts", "options": ["a", "b"], "defaultValue": 0.5, "connections": []})", 1.0f, 0.5f, true },
        { R"({"ID": "NoMode", "mode": "NoSuchMode", "connections": []})", 1.0f, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        auto slot = buildOne (c.json);
        EXPECT_NEAR (slot->getRange().skew, c.skew, 1.0e-5f) << c.json;
        EXPECT_FALSE (slot->getRange().symmetricSkew);
        EXPECT_FLOAT_EQ (slot->getDefaultValue(), c.defaultValue) << c.json;
        EXPECT_EQ (slot->getConverter().active, c.converterActive) << c.json;
    }
}

TEST_F (CustomAutomationTest, SlotsThatCannotBeBuiltCarryTheReason)
{
    struct Case { const char* json; const char* error; };
    // "First" names a slot that stands in the same array but is not built yet, so even this
    // reference fails: order matters, not just presence.
    const Case cases[] = {
        { R"([{"ID": "", "connections": []}])", "No ID" },
        { R"([{"ID": "NoList"}])", "No connections" },
        { R"([{"ID": "First", "connections": [{"automationId": "Later"}]}, {"ID": "Later", "connections": []}])",
          "Can't find automation ID for meta automation: Later" },
        { R"([{"ID": "Missing", "connections": [{"processorId": "Nobody", "parameterId": "Gain"}]}])",
          "Can't find processor / parameter with ID Nobody.Gain" },
        { R"([{"ID": "BadParam", "connections": [{"processorId": "Synth", "parameterId": "NoSuch"}]}])",
          "Can't find processor / parameter with ID Synth.NoSuch" },
        { R"([{"ID": "Odd", "connections": [{"what": 1}]}])", "unknown target type: {\"what\": 1}" },
    };

    for (const auto& c : cases)
    {
        // A slot that could not be built is still in the list and carries its error, so
        // getResult() has to be asked before the slot is used.
        const auto slot = build (c.json).getFirst();
        EXPECT_EQ (slot->getResult().getErrorMessage(), juce::String (c.error)) << c.json;
    }
}

TEST_F (CustomAutomationTest, ValuesReachConnectionsUnlessTheModeIsIgnoreOrTheFilterSaysNo)
{
    // Set before the slot is built, because the slot takes its first value from its connection:
    // 0.25 here.
    mc.synth->setAttribute (ModulatorSynth::Gain, 0.25f, dispatch::DispatchType::ignore);
    auto slot = buildOne (R"({"ID": "Vol", "connections": [{"processorId": "Synth", "parameterId": "Gain"}]})");

    ASSERT_TRUE (slot->getResult().wasOk());
    EXPECT_FLOAT_EQ (slot->getLastValue(), 0.25f);
    EXPECT_EQ (slot->getConnection (0)->describe(), juce::String ("Synth::Gain"));

    // With ignore the slot stores 0.5 but the parameter keeps 0.25, so the two may differ from
    // here on.
    slot->setValueAndNotify (0.5f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (slot->getLastValue(), 0.5f);
    EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), 0.25f);

    slot->setValueAndNotify (0.75f, dispatch::DispatchType::sync, [] (Slot::ConnectionBase*) { return false; });
    EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), 0.25f);

    // The same 0.75 again, now without the filter. It has to arrive, so a repeated value must not
    // be dropped as unchanged.
    slot->setValueAndNotify (0.75f, dispatch::DispatchType::sync);
    EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), 0.75f);
}

TEST_F (CustomAutomationTest, MetaConnectionsDriveEarlierSlots)
{
    const auto list = build (R"([{"ID": "Target", "connections": [{"processorId": "Synth", "parameterId": "Gain"}]},
                                 {"ID": "Meta", "connections": [{"automationId": "Target"}]}])");

    ASSERT_TRUE (list[1]->getResult().wasOk());
    EXPECT_EQ (list[1]->getConnection (0)->describe(), juce::String ("Automation: Target"));

    // The value takes two hops, from "Meta" into the slot "Target" and from there to the synth's
    // Gain; both ends are checked below.
    list[1]->setValueAndNotify (0.4f, dispatch::DispatchType::sync);

    EXPECT_FLOAT_EQ (list[0]->getLastValue(), 0.4f);
    EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), 0.4f);
}

TEST_F (CustomAutomationTest, UpdateFromConnectionReadsTheClampedConnectionWithoutCallingIt)
{
    mc.synth->setAttribute (ModulatorSynth::Gain, 0.3f, dispatch::DispatchType::ignore);
    mc.ui->setAttribute (ModulatorSynth::Gain, 0.6f, dispatch::DispatchType::ignore);

    auto slot = buildOne (R"({"ID": "Two", "connections": [{"processorId": "Synth", "parameterId": "Gain"},
                                                            {"processorId": "Interface", "parameterId": "Gain"}]})");

    // The index is clamped to the two connections: 7 reads the last one (0.6) and -3 the first
    // (0.3). Gain staying at 0.3 shows that a value read from one connection is not sent to the
    // other.
    slot->updateFromConnection (7);
    EXPECT_FLOAT_EQ (slot->getLastValue(), 0.6f);
    EXPECT_FLOAT_EQ (mc.synth->getAttribute (ModulatorSynth::Gain), 0.3f);

    slot->updateFromConnection (-3);
    EXPECT_FLOAT_EQ (slot->getLastValue(), 0.3f);
}

TEST_F (CustomAutomationTest, AConnectionToADeletedModuleDangles)
{
    auto slot = buildOne (R"({"ID": "Vol", "connections": [{"processorId": "Synth", "parameterId": "Gain"}]})");
    // The slot keeps its connection object when the module goes, so the connection itself has to
    // notice the loss and then read as 0.
    auto* connection = slot->getConnection (0);

    mc.getMainSynthChain()->getHandler()->remove (mc.synth, true);
    mc.synth = nullptr;

    EXPECT_FALSE (connection->isValid());
    EXPECT_EQ (connection->describe(), juce::String ("Dangling connection"));
    EXPECT_FLOAT_EQ (connection->readCurrentValue(), 0.0f);
    slot->setValueAndNotify (0.5f, dispatch::DispatchType::sync);
}

TEST_F (CustomAutomationTest, ListIsInstalledOnlyWithTheCustomModel)
{
    struct Counter
    {
        int numBroadcasts = 0;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Counter)
    } counter;

    auto& handler = mc.getUserPresetHandler();
    handler.getAutomationChangedBroadcaster().addListener (counter, [] (Counter& c, bool) { ++c.numBroadcasts; }, false);

    const auto list = build (R"([{"ID": "A", "connections": []}, {"ID": "B", "connections": []}])");

    EXPECT_FALSE (handler.setCustomAutomation (list));
    EXPECT_EQ (handler.getNumCustomAutomationData(), 0);

    handler.setUseCustomUserPresetModel (true, false);
    EXPECT_TRUE (handler.setCustomAutomation (list));

    // Exactly one: neither adding the listener, nor the refused call, nor switching the model on
    // sends a broadcast.
    EXPECT_EQ (counter.numBroadcasts, 1);
    EXPECT_EQ (handler.getCustomAutomationIds().joinIntoString (","), juce::String ("A,B"));
    EXPECT_EQ (handler.getCustomAutomationIndex ("B"), 1);
    EXPECT_EQ (handler.getCustomAutomationIndex ("C"), -1);
    EXPECT_EQ (handler.getCustomAutomationData ("B").get(), list[1].get());
    EXPECT_EQ (handler.getCustomAutomationData (5).get(), nullptr);

    // The counter is a local and the handler belongs to the fixture and lives longer, so the
    // listener is removed first.
    handler.getAutomationChangedBroadcaster().removeListener (&counter);
}

TEST_F (CustomAutomationTest, TheValueSourceFollowsTheSlotsValueOnEveryPath)
{
    mc.synth->setAttribute (ModulatorSynth::Gain, 0.25f, dispatch::DispatchType::ignore);
    const auto list = build (R"([{"ID": "Vol", "connections": [{"processorId": "Synth", "parameterId": "Gain"}]},
                                 {"ID": "Meta", "connections": [{"automationId": "Vol"}]}])");
    auto& source = list[0]->getDispatchSource();

    EXPECT_EQ (source.getDispatchId().getHash(), dispatch::HashedCharPtr ("Vol").getHash());
    EXPECT_FLOAT_EQ (source.getValue(), 0.25f) << "built with the connection's value";
    EXPECT_EQ (source.getIndex(), 0);
    EXPECT_EQ (list[1]->getDispatchSource().getIndex(), 1);

    std::vector<float> heard;
    Slot::ValueSource::Listener listener (mc.getRootDispatcher(), nullptr, [&] (Slot::ValueSource& s, float v)
    {
        EXPECT_EQ (&s, &source);
        heard.push_back (v);
    });
    listener.addWholeSender (source, 0, dispatch::DispatchType::sync);

    struct Case { std::function<void()> change; float expected; };
    // The cases run in order on the same slots, and each expected value differs from the one
    // before, so a stale value can't pass. Infinity becomes 0 like NaN, whereas a finite 2.0 is
    // clamped to 1. The third case comes through the meta slot, the last from a parameter that was
    // changed silently.
    const Case cases[] = {
        { [&] { list[0]->setValueAndNotify (0.5f, dispatch::DispatchType::sync); }, 0.5f },
        { [&] { list[0]->setValueAndNotify (std::numeric_limits<float>::quiet_NaN(), dispatch::DispatchType::sync); }, 0.0f },
        { [&] { list[1]->setValueAndNotify (0.75f, dispatch::DispatchType::sync); }, 0.75f },
        { [&] { list[0]->setValueAndNotify (std::numeric_limits<float>::infinity(), dispatch::DispatchType::sync); }, 0.0f },
        { [&] { mc.synth->setAttribute (ModulatorSynth::Gain, 0.125f, dispatch::DispatchType::ignore);
                list[0]->updateFromConnection (0); }, 0.125f },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        cases[i].change();
        EXPECT_FLOAT_EQ (source.getValue(), cases[i].expected) << i;
        EXPECT_FLOAT_EQ (source.getValue(), list[0]->getLastValue()) << i;
        // Stops the test on a wrong count, since back() on an empty vector is undefined.
        ASSERT_EQ (heard.size(), i + 1) << i;
        EXPECT_FLOAT_EQ (heard.back(), cases[i].expected) << i;
    }

    list[0]->setValueAndNotify (0.5f, dispatch::DispatchType::ignore);
    EXPECT_FLOAT_EQ (source.getValue(), 0.5f) << "stored, not sent";
    EXPECT_EQ (heard.size(), std::size (cases));
}

} // namespace

/*
 * Connects a script component to a global cable through its "processorId" and "parameterId"
 * properties and checks what travels between them. The fixture puts a recording target and a knob
 * on one instrument, and the tests then choose the cable by setting processorId before
 * parameterId. Values go from the control callback through the knob into the cable and on to the
 * recorder, but not from the cable back into the knob. No test runs a message loop, so the checks
 * rely on each effect being there when the call returns.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace cable_connection_tests
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;
using Manager = lattix::routing::GlobalRoutingManager;

struct CableKnob  : public ScriptComponent
{
    CableKnob (ContentOwner* o, const juce::Identifier& n)  : ScriptComponent (o, n) {}

    juce::Identifier getObjectName() const override     { return "CableKnob"; }
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override { return nullptr; }
};

struct Recorder  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override   { return "Recorder"; }
    void sendValue (double v) override          { last = v; ++count; }

    double last = -1.0;
    int count = 0;
};

/** The script processor instrument with the cable "/knob" and a component "Knob". */
struct CableConnectionFixture  : public ::testing::Test
{
    CableConnectionFixture()
    {
        manager = Manager::getOrCreate (&s.instrument);
        slot = manager->getSlotBase ("/knob", Manager::SlotType::Cable);
        // Adding a target sends it a value at once, so recorder.count is already 1 when a test
        // body starts.
        cable().addTarget (recorder);
        knob = s.script->getScriptingContent()->addComponent (new CableKnob (s.script, "Knob"));
    }

    // Relies on the constructor having asked for a Cable slot, as the cast gives null for another
    // type.
    Manager::Cable& cable()     { return *dynamic_cast<Manager::Cable*> (slot.get()); }

    void set (const char* id, const juce::var& v)  { knob->setScriptObjectPropertyWithChangeMessage (id, v, true); }

    juce::StringArray targetIds()
    {
        juce::StringArray ids;

        // An entry can yield null and is then skipped; the others keep the order in which they
        // were added.
        for (auto& t : cable().getTargetList())
            if (auto* target = t.get())
                ids.add (target->getTargetId());

        return ids;
    }

    // Declared first and so destroyed last: the slot and manager pointers let go before the
    // instrument does.
    testing::ScriptProcessorInstrument s;
    Manager::Ptr manager;
    Manager::SlotBase::Ptr slot;
    Recorder recorder;
    ScriptComponent* knob = nullptr;
};

TEST_F (CableConnectionFixture, AComponentOnACableSendsItsValueThroughTheControlCallback)
{
    set ("processorId", "GlobalCable");
    set ("parameterId", "/knob");

    EXPECT_TRUE (knob->isConnectedToGlobalCable());
    EXPECT_EQ (targetIds(), juce::StringArray ({ "Recorder", "Control: Script.Knob" }));

    struct Case { double value, expected; };
    // Input is limited to 0..1, so 3.0 arrives as 1.0, and NaN becomes 0.0. A NaN that got through
    // would fail EXPECT_NEAR, as it is near no number.
    const Case cases[] = { { 0.7, 0.7 }, { 3.0, 1.0 }, { std::nan (""), 0.0 } };

    for (const auto& c : cases)
    {
        s.script->controlCallback (knob, c.value);
        EXPECT_NEAR (cable().getLastValue(), c.expected, 1e-6) << c.value;
        EXPECT_NEAR (recorder.last, c.expected, 1e-6) << c.value;
    }

    // Cable values don't set the component.
    knob->setValue (0.2);
    cable().sendValue (nullptr, 0.9);
    EXPECT_DOUBLE_EQ ((double) knob->getValue(), 0.2);
}

TEST_F (CableConnectionFixture, ACableIdThatNamesNoCableLeavesTheComponentUnattached)
{
    set ("processorId", "GlobalCable");
    set ("parameterId", "/missing");

    EXPECT_FALSE (knob->isConnectedToGlobalCable());
    // getSlotBase() creates a slot for a new id, so this checks that setting the property only
    // looks the id up.
    EXPECT_EQ (manager->getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/knob" }));
    EXPECT_FALSE (knob->sendValueToGlobalCable (0.5f));
}

TEST_F (CableConnectionFixture, LeavingGlobalCableDetachesTheComponent)
{
    set ("processorId", "GlobalCable");
    set ("parameterId", "/knob");
    // Without a proven connection first, the checks after the detach would pass for a knob that
    // never attached.
    ASSERT_EQ (targetIds().size(), 2);

    // parameterId is not touched here: the change of processorId alone has to take the knob off
    // the cable.
    set ("processorId", "Sine");
    EXPECT_FALSE (knob->isConnectedToGlobalCable());
    EXPECT_EQ (targetIds(), juce::StringArray ({ "Recorder" }));

    s.script->controlCallback (knob, 0.4);
    EXPECT_EQ (recorder.count, 1) << "only the priming value";
}

TEST_F (CableConnectionFixture, TheParameterChoicesOfGlobalCableAreTheCableIds)
{
    // The returned pointer is dropped, so the slot stays listed only if the manager holds it
    // itself.
    manager->getSlotBase ("/other", Manager::SlotType::Cable);

    set ("processorId", "GlobalCable");
    EXPECT_TRUE (knob->getOptionsForProperty ("processorId").contains ("GlobalCable"));
    EXPECT_EQ (knob->getOptionsForProperty ("parameterId"), juce::StringArray ({ "/knob", "/other" }));

    set ("processorId", "Sine");
    EXPECT_TRUE (knob->getOptionsForProperty ("parameterId").contains ("Gain"));
    EXPECT_FALSE (knob->getOptionsForProperty ("parameterId").contains ("/knob"));
}

} // namespace cable_connection_tests
} // namespace orvo

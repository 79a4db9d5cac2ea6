/*
 * Exercises what a script component can be connected to: a module attribute, a macro slot, another
 * component, an automation slot, and a knob of its own or another script. The fixture tests add
 * bare components to the script's content, connect them by setting properties, then drive a value
 * from one end and read it at the other. The value enters either through the script processor's
 * attribute, indexed by component, or through the connected object itself. The later suites
 * compile real scripts instead, because they check what the control callback hears. Instruments
 * are rebuilt per test or per table row, so no connection carries over.
 */
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using ScriptComponent = ScriptingApi::Content::ScriptComponent;

/** A component with a range, as the interface script's knobs have. */
struct RangeComponent  : public ScriptComponent
{
    RangeComponent (ContentOwner* o, const juce::Identifier& n)  : ScriptComponent (o, n) {}

    juce::Identifier getObjectName() const override     { return "RangeComponent"; }
    // No view is ever built for these components, so there is no wrapper to return.
    ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory&, int) override { return nullptr; }
};

/** The script processor instrument with components made directly in its content. */
struct ConnectionFixture  : public ::testing::Test
{
    // The new component goes straight to the content and the tests never delete it. Components are
    // indexed in the order they are added, which is why a test that adds a single knob can address
    // it as attribute 0.
    ScriptComponent* add (const char* name)
    {
        auto* content = s.script->getScriptingContent();
        return content->addComponent (new RangeComponent (s.script, name));
    }

    // Goes through the change-message route, since the tests need the component to act on the
    // property (connect, link, disconnect) and not just to store it.
    static void set (ScriptComponent* c, const char* id, const juce::var& v)
    {
        c->setScriptObjectPropertyWithChangeMessage (id, v, true);
    }

    // Looked up by name on each call, so the tests don't depend on where the sine keeps its gain
    // among its parameters.
    int gainIndex() const   { return s.sine->getParameterIndex ("Gain"); }

    // Google Test constructs a new fixture for every TEST_F, so each test starts with its own
    // instrument and an empty set of added components.
    testing::ScriptProcessorInstrument s;
};

} // namespace

TEST_F (ConnectionFixture, ProcessorAndParameterIdsPickTheConnectedAttribute)
{
    // The index is checked for failed connections too: both an unknown module and an unknown
    // parameter must give -1, while the bypass entries are connected although their indices are
    // negative. A negative index alone therefore doesn't mean "not connected".
    struct Case { const char* processorId; const char* parameterId; bool connected; int index; };

    const Case cases[] = {
        { "Sine", "Gain", true, -100 },   // -100: the sine's own index of "Gain"
        { "Sine", "Bypass", true, -3 },
        { "Sine", "Enabled", true, -4 },
        { "Sine", "NoSuchParameter", false, -1 },
        { "NoSuchModule", "Gain", false, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.processorId) + "." + c.parameterId);
        auto* knob = add ("Knob");
        // The parameter name is resolved within the module named here, so the module is set first.
        set (knob, "processorId", c.processorId);
        set (knob, "parameterId", c.parameterId);

        EXPECT_EQ (knob->isConnectedToProcessor(), c.connected);
        // The table can't call the fixture's lookup in a portable constant, so -100 is swapped for
        // the real gain index here. No row may use -100 as a genuine expectation.
        EXPECT_EQ (knob->getConnectedParameterIndex(), c.index == -100 ? gainIndex() : c.index);
        // Empties the content so that the next row can add a "Knob" again. The pointer from this
        // row must not be used after this call.
        s.script->getScriptingContent()->cleanJavascriptObjects();
    }
}

TEST_F (ConnectionFixture, AnEmptyOrOneSpaceProcessorIdDisconnectsAndClearsTheParameterId)
{
    for (const char* id : { "", " " })
    {
        auto* knob = add ("Knob");
        set (knob, "processorId", "Sine");
        set (knob, "parameterId", "Gain");
        ASSERT_TRUE (knob->isConnectedToProcessor());

        // Only the processor id is changed, yet the parameter id is expected to be empty
        // afterwards. Reconnecting therefore takes both properties again, not just the module's
        // name.
        set (knob, "processorId", id);

        EXPECT_FALSE (knob->isConnectedToProcessor()) << "'" << id << "'";
        EXPECT_EQ (knob->getConnectedProcessor(), nullptr);
        EXPECT_EQ (knob->getScriptObjectProperty ("parameterId").toString(), "");
        s.script->getScriptingContent()->cleanJavascriptObjects();
    }
}

TEST_F (ConnectionFixture, BypassAndEnabledReadAndDriveTheModulesBypassState)
{
    // Every row flips the bypass state, so a value that never reached the module would fail the
    // last check. "Enabled" is the inverse of "Bypass": with the module bypassed it reads 0.0, and
    // sending 0.7 switches the module on. The sent values 0.3 and 0.7 show that anything clearly
    // below or above the middle counts as off or on, not just 0 and 1.
    struct Case { const char* parameterId; bool bypassedBefore; double valueRead; float valueSent; bool bypassedAfter; };

    const Case cases[] = {
        { "Bypass", true, 1.0, 0.3f, false },
        { "Bypass", false, 0.0, 0.7f, true },
        { "Enabled", true, 0.0, 0.7f, false },
        { "Enabled", false, 1.0, 0.3f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.parameterId) + (c.bypassedBefore ? " bypassed" : " enabled"));
        // Set before the knob is connected, because the knob is expected to pick up the state
        // through the connection itself.
        s.sine->setBypassed (c.bypassedBefore, dispatch::DispatchType::sync);

        auto* knob = add ("Knob");
        set (knob, "processorId", "Sine");
        set (knob, "parameterId", c.parameterId);
        EXPECT_DOUBLE_EQ ((double) knob->getValue(), c.valueRead);

        s.script->setAttribute (0, c.valueSent, dispatch::DispatchType::sync);
        EXPECT_EQ (s.sine->isBypassed(), c.bypassedAfter);
        s.script->getScriptingContent()->cleanJavascriptObjects();
    }
}

TEST_F (ConnectionFixture, TheConnectedAttributeFollowsTheValueAndIsReadBack)
{
    auto* knob = add ("Knob");
    // A value the knob doesn't hold yet, so reading 0.4 below proves that connecting pulled it
    // from the module.
    s.sine->setAttribute (gainIndex(), 0.4f, dispatch::DispatchType::sync);
    set (knob, "processorId", "Sine");
    set (knob, "parameterId", "Gain");
    EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.4f);

    s.script->setAttribute (0, 0.8f, dispatch::DispatchType::sync);
    EXPECT_FLOAT_EQ (s.sine->getAttribute (gainIndex()), 0.8f);

    s.sine->setAttribute (gainIndex(), 0.1f, dispatch::DispatchType::sync);
    // The module was changed directly, not through the knob, so the knob is told explicitly to
    // read the attribute back.
    knob->updateValueFromProcessorConnection();
    EXPECT_FLOAT_EQ ((float) knob->getValue(), 0.1f);
}

TEST_F (ConnectionFixture, MacroControlTextsAndIndicesSelectOnlyTheEightSlots)
{
    auto* knob = add ("Knob");

    // The texts count from one and the index from zero: "Macro 3" gives 2 and "Macro 8" gives 7,
    // the last slot. "Macro 9" would be index 8, which doesn't exist, so it selects none.
    struct TextCase { juce::var text; int macroIndex; };
    const TextCase texts[] = { { "Macro 3", 2 }, { "Macro 8", 7 }, { "No MacroControl", -1 }, { -1, -1 }, { "Macro 9", -1 } };

    for (const auto& c : texts)
    {
        set (knob, "macroControl", c.text);
        EXPECT_EQ (knob->getMacroIndex(), c.macroIndex) << c.text.toString();
    }

    // Gives the property a known text, so the loop below can show that addToMacroControl changes
    // the index but leaves the stored property alone.
    set (knob, "macroControl", "Macro 2");

    // "addToMacroControl" takes the slots 0 to 7 and a negative index for none; an index past
    // the last slot is refused and the component keeps its macro.
    struct IndexCase { int argument; int macroIndex; };
    // The rows run in order on one knob and build on each other: 8 and 1000 expect 0 because the
    // row before them selected slot 0 and a refused index changes nothing. Reordering them changes
    // the expected values.
    const IndexCase indices[] = { { 5, 5 }, { 0, 0 }, { 8, 0 }, { 1000, 0 }, { 7, 7 }, { -3, -1 } };

    for (const auto& c : indices)
    {
        knob->addToMacroControl (c.argument);
        EXPECT_EQ (knob->getMacroIndex(), c.macroIndex) << c.argument;
        EXPECT_EQ (knob->getScriptObjectProperty ("macroControl").toString(), "Macro 2");
    }
}

TEST_F (ConnectionFixture, AValueBeyondTheMacroRangeReachesTheMacroClamped)
{
    auto* knob = add ("Knob");
    knob->addToMacroControl (5);

    // 200 lies above the macro's top value of 127, so the macro must end at 127 instead of taking
    // the number as it is.
    s.script->setAttribute (0, 200.0f, dispatch::DispatchType::sync);

    auto* macro = s.instrument.getMainSynthChain()->getMacroControlData (5);
    ASSERT_NE (macro, nullptr);
    EXPECT_FLOAT_EQ (macro->getValue(), 127.0f);
}

TEST_F (ConnectionFixture, ALinkedComponentTakesTheTargetsRangeAndValueAndLetsGoWhenUnlinked)
{
    auto* target = add ("Target");
    auto* follower = add ("Follower");
    set (target, "min", 10.0);
    set (target, "max", 20.0);
    // The follower gets a module connection first, so that the check after linking can show the
    // link has replaced it.
    set (follower, "processorId", "Sine");
    set (follower, "parameterId", "Gain");
    // Set before the link is made: the follower must read 15 from linking alone, without a later
    // change of the target.
    target->setValue (15.0);

    set (follower, "linkedTo", "Target");

    EXPECT_EQ (follower->getLinkedComponent(), target);
    EXPECT_DOUBLE_EQ ((double) follower->getScriptObjectProperty ("min"), 10.0);
    EXPECT_DOUBLE_EQ ((double) follower->getScriptObjectProperty ("max"), 20.0);
    EXPECT_FALSE ((bool) follower->getScriptObjectProperty ("saveInPreset"));
    EXPECT_FALSE (follower->isConnectedToProcessor());
    EXPECT_DOUBLE_EQ ((double) follower->getValue(), 15.0);

    // While linked, these are governed by the target, so the designer must not offer them on the
    // follower. Unlinking has to bring all of them back.
    for (const char* hidden : { "min", "max", "saveInPreset", "macroControl", "processorId", "parameterId" })
        EXPECT_TRUE (follower->isPropertyDeactivated (hidden)) << hidden;

    target->setValue (12.0);
    EXPECT_DOUBLE_EQ ((double) follower->getValue(), 12.0);

    set (follower, "linkedTo", "");
    EXPECT_EQ (follower->getLinkedComponent(), nullptr);

    for (const char* shown : { "min", "max", "saveInPreset", "macroControl", "processorId", "parameterId" })
        EXPECT_FALSE (follower->isPropertyDeactivated (shown)) << shown;

    // The base's own hidden property stays hidden.
    EXPECT_TRUE (follower->isPropertyDeactivated ("isPluginParameter"));

    // The follower stays at 12, the last value that came through the link. Unlinking neither
    // resets it nor lets the 18 through.
    target->setValue (18.0);
    EXPECT_DOUBLE_EQ ((double) follower->getValue(), 12.0);
}

TEST_F (ConnectionFixture, LinksThatWouldFormALoopAreRefused)
{
    auto* a = add ("A");
    auto* b = add ("B");
    auto* c = add ("C");

    // Builds the chain that the refused links would close: B follows A, and C follows B.
    set (b, "linkedTo", "A");
    set (c, "linkedTo", "B");

    // A refused link is not made and not stored: the component keeps the link it had.
    struct Case { ScriptComponent* component; const char* target; ScriptComponent* linkedAfter; };
    // Covers a link to itself (A to A, C to C), a direct loop (A to B) and a loop through a third
    // component (A to C, B to C). As every row is refused, the chain is the same for each of them.
    const Case cases[] = { { a, "A", nullptr }, { a, "B", nullptr }, { a, "C", nullptr }, { b, "C", a }, { c, "C", b } };

    for (const auto& r : cases)
    {
        set (r.component, "linkedTo", r.target);
        EXPECT_EQ (r.component->getLinkedComponent(), r.linkedAfter) << r.component->getNameAsString() << " -> " << r.target;
    }

    // The property must agree with the link actually in place, so a refused target may not linger
    // in it.
    EXPECT_EQ (a->getScriptObjectProperty ("linkedTo").toString(), "");
    EXPECT_EQ (b->getScriptObjectProperty ("linkedTo").toString(), "A");

    // The values still flow along the chain, once each.
    a->setValue (0.25);
    EXPECT_DOUBLE_EQ ((double) b->getValue(), 0.25);
    EXPECT_DOUBLE_EQ ((double) c->getValue(), 0.25);
}

TEST_F (ConnectionFixture, RelinkingLeavesTheOldTargetsForwarding)
{
    auto* first = add ("First");
    auto* second = add ("Second");
    auto* follower = add ("Follower");

    set (follower, "linkedTo", "First");
    set (follower, "linkedTo", "Second");
    EXPECT_EQ (follower->getLinkedComponent(), second);

    // The order matters: the old target changes last, so if it still forwarded, its 0.9 would
    // overwrite the 0.5.
    second->setValue (0.5);
    first->setValue (0.9);
    EXPECT_DOUBLE_EQ ((double) follower->getValue(), 0.5);
}

TEST_F (ConnectionFixture, AnAutomationIdSetBeforeTheSlotsExistConnectsOnceTheyAreAnnounced)
{
    auto* knob = add ("Knob");
    set (knob, "automationID", "Cutoff");
    EXPECT_EQ (knob->getCustomAutomation(), nullptr);

    auto& presets = s.instrument.getUserPresetHandler();
    // The custom model is switched on before the slot list is handed over.
    presets.setUseCustomUserPresetModel (true, false);
    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    Slot::List list;
    // "Cutoff" is deliberately second, so a connection made by position instead of by ID would
    // pick "Resonance" and fail.
    const auto json = juce::JSON::parse (R"([{"ID": "Resonance", "connections": []}, {"ID": "Cutoff", "connections": []}])");

    for (int i = 0; i < json.size(); ++i)
        list.add (new Slot (&s.instrument, i, json[i], list));

    // Handing over the list is what connects the waiting knob; its property isn't set again.
    ASSERT_TRUE (presets.setCustomAutomation (list));

    auto slot = knob->getCustomAutomation();
    ASSERT_NE (slot, nullptr);
    EXPECT_EQ (slot, presets.getCustomAutomationData ("Cutoff"));

    // The slot moves the component's value; the component's changes move the slot.
    slot->setValueAndNotify (0.75f, dispatch::DispatchType::sync);
    EXPECT_DOUBLE_EQ ((double) knob->getValue(), 0.75);

    s.script->setAttribute (0, 0.25f, dispatch::DispatchType::sync);
    EXPECT_FLOAT_EQ (slot->getLastValue(), 0.25f);

    set (knob, "automationID", "");
    EXPECT_EQ (knob->getCustomAutomation(), nullptr);
}

// Connecting shows the slot's current value at once, both when the slot exists already and
// when the connection waited for the slot list.
TEST_F (ConnectionFixture, AConnectedComponentTakesTheSlotsCurrentValueAtOnce)
{
    auto* early = add ("Early");
    set (early, "automationID", "Cutoff");

    auto& presets = s.instrument.getUserPresetHandler();
    presets.setUseCustomUserPresetModel (true, false);
    using Slot = MainController::UserPresetHandler::CustomAutomationData;
    Slot::List list;
    const auto json = juce::JSON::parse (R"([{"ID": "Cutoff", "connections": []}])");
    list.add (new Slot (&s.instrument, 0, json[0], list));
    // The slot gets its value before the list is announced, so the early component can only have
    // it from connecting, not from a change message.
    list[0]->setValueAndNotify (0.6f, dispatch::DispatchType::sync);

    ASSERT_TRUE (presets.setCustomAutomation (list));
    ASSERT_NE (early->getCustomAutomation(), nullptr);
    // The slot works in float, and 0.6f widened to double isn't equal to the double 0.6, so the
    // expected value is widened the same way for an exact comparison.
    EXPECT_DOUBLE_EQ ((double) early->getValue(), (double) 0.6f);

    // Changed before the second component exists, which then has to find 0.3 and not the earlier
    // 0.6.
    presets.getCustomAutomationData ("Cutoff")->setValueAndNotify (0.3f, dispatch::DispatchType::sync);

    auto* late = add ("Late");
    set (late, "automationID", "Cutoff");
    ASSERT_NE (late->getCustomAutomation(), nullptr);
    EXPECT_DOUBLE_EQ ((double) late->getValue(), (double) 0.3f);
}

} // namespace orvo

namespace orvo
{

// The designer offers the host parameter groups that the script declared, in its order; a
// call with anything but an array keeps the groups declared before.
TEST (ScriptComponentPluginParameterGroups, TheGroupChoicesAreTheNamesTheScriptDeclared)
{
    struct Case { const char* declaration; juce::StringArray expected; };

    // The number 3 is offered as the text "3". A string argument leaves "Filter" in place, whereas
    // an empty array is a valid declaration and clears the list.
    const Case cases[] = {
        { "", {} },
        { "uph.setPluginParameterGroupNames([\"Filter\", \"Amp\", 3]);", { "Filter", "Amp", "3" } },
        { "uph.setPluginParameterGroupNames([\"Filter\"]); uph.setPluginParameterGroupNames(\"Amp\");", { "Filter" } },
        { "uph.setPluginParameterGroupNames([\"Filter\"]); uph.setPluginParameterGroupNames([]);", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.declaration);
        // A new instrument for each row keeps the groups of one declaration out of the next.
        testing::ScriptProcessorInstrument s;
        const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (
            juce::String ("const var uph = Engine.createUserPresetHandler();\n") + c.declaration
            + "\nconst var k = Content.addKnob(\"Knob\", 0, 0);\nconst var b = Content.addButton(\"Button\", 0, 50);"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* content = s.script->getScriptingContent();

        for (const char* name : { "Knob", "Button" })
            EXPECT_EQ (content->getComponentById (name)->getOptionsForProperty ("pluginParameterGroup"), c.expected) << name;
    }
}

} // namespace orvo

namespace orvo
{

// A knob whose module is its own script (directly, or through a knob that names it back) sets
// itself when its value reaches the module. The compile's value restore, and any value set
// later, must end with the value kept and the script hearing of each change once.
TEST (ScriptComponentModuleLoops, AKnobDrivingItsOwnScriptKeepsItsValueAndEnds)
{
    struct Case { const char* name; const char* connections; const char* heardAfterRecompile; };

    // In the first case B has no connection and is restored to its own 0.0. In the second, A's
    // 0.25 has reached B, so both are restored with 0.25. Either way each knob is heard once.
    const Case cases[] = {
        { "itself",
          "A.set(\"processorId\", \"Script\"); A.set(\"parameterId\", \"A\");",
          "[\"A=0.25\", \"B=0.0\"]" },
        { "each other",
          "A.set(\"processorId\", \"Script\"); A.set(\"parameterId\", \"B\");\n"
          "B.set(\"processorId\", \"Script\"); B.set(\"parameterId\", \"A\");",
          "[\"A=0.25\", \"B=0.25\"]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        testing::ScriptProcessorInstrument s;
        // The last argument is the body of the control callback: it logs each call as "id=value",
        // so both a missing and a repeated call show up in the list.
        const auto code = testing::ScriptProcessorInstrument::makeScript (
            juce::String ("const var A = Content.addKnob(\"A\", 0, 0);\nconst var B = Content.addKnob(\"B\", 150, 0);\n"
                          "var heard = [];\n") + c.connections,
            {}, {}, {}, {}, "heard.push(number.getId() + \"=\" + value);");

        auto r = s.compile (code);
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* content = s.script->getScriptingContent();
        // Makes sure the loop really exists; without the connection the checks below would pass
        // for the wrong reason.
        ASSERT_EQ (content->getComponentById ("A")->getConnectedProcessor(), s.script);
        EXPECT_EQ (juce::JSON::toString (s.evaluate ("heard"), true), "[\"A=0.0\", \"B=0.0\"]");

        s.evaluate ("heard = [];");
        s.script->setAttribute (content->getComponentIndex (juce::Identifier ("A")), 0.25f, dispatch::DispatchType::sync);
        EXPECT_DOUBLE_EQ ((double) content->getComponentById ("A")->getValue(), 0.25);
        // With the knobs naming each other, B is set on the way round as well, but only the knob
        // that was moved reports to the script.
        EXPECT_EQ (juce::JSON::toString (s.evaluate ("heard"), true), "[\"A=0.25\"]");

        // The recompile restores the kept values through the same path.
        r = s.compileSnippets();
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        EXPECT_DOUBLE_EQ ((double) content->getComponentById ("A")->getValue(), 0.25);
        // No reset is needed before this: the recompile runs "var heard = []" again, so the list
        // holds just the calls made by the restore.
        EXPECT_EQ (juce::JSON::toString (s.evaluate ("heard"), true), juce::String (c.heardAfterRecompile));
    }
}

} // namespace orvo

namespace orvo
{

// Knobs that hand their value round three scripts (each one's knob names the next script's
// knob) end where the path comes back to the first knob: every knob keeps the value, and only
// the first script hears it, once. A chain longer than the path can follow ends as well.
TEST (ScriptComponentModuleLoops, ALoopThroughThreeScriptsAndAChainPastTheTrackedLengthBothEnd)
{
    testing::ScriptProcessorInstrument s;

    const auto addScript = [&] (const char* name)
    {
        auto* p = new JavascriptMidiProcessor (&s.instrument, name);
        p->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (p, nullptr);
        return p;
    };

    auto* second = addScript ("Second");
    auto* third = addScript ("Third");

    // The result arrives through a callback, so the message loop runs for a moment before it is
    // read. It starts out as a failure, so a compile that never reports back fails the test too.
    const auto compile = [] (JavascriptMidiProcessor* p, const juce::String& onInit)
    {
        EXPECT_TRUE (p->parseSnippetsFromString (testing::ScriptProcessorInstrument::makeScript (
            onInit + "\nvar heard = [];", {}, {}, {}, {}, "heard.push(number.getId() + \"=\" + value);")));
        JavascriptProcessor::SnippetResult result (juce::Result::fail ("not compiled"), -1);
        p->compileScript ([&result] (const JavascriptProcessor::SnippetResult& r) { result = r; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();
    };

    const auto knob = [] (const char* name, const char* target, const char* parameter)
    {
        return juce::String ("const var ") + name + " = Content.addKnob(\"" + name + "\", 0, 0);\n"
             + name + ".set(\"processorId\", \"" + target + "\"); " + name + ".set(\"parameterId\", \"" + parameter + "\");\n";
    };

    // A loop needs one script compiled after the one it names: the first goes last again.
    compile (s.script, "const var A = Content.addKnob(\"A\", 0, 0);");
    // Needs the first script's knob A to exist already, as C names it. The second script then
    // names C, and the final compile of the first script names B, which closes the path A, B, C
    // and back to A.
    compile (third, knob ("C", "Script", "A"));
    compile (second, knob ("B", "Third", "C"));

    // The first script also holds a chain of twenty knobs, each naming the next.
    juce::String chain ("const var K20 = Content.addKnob(\"K20\", 0, 0);\n");

    // Runs downwards so that each knob is declared after the one it names: K19 finds K20, K18
    // finds K19, and so on to K0.
    for (int i = 19; i >= 0; --i)
        chain << knob (("K" + juce::String (i)).toRawUTF8(), "Script", ("K" + juce::String (i + 1)).toRawUTF8());
    compile (s.script, knob ("A", "Second", "B") + chain);

    const auto value = [] (JavascriptMidiProcessor* p, const char* id)
    {
        return (double) p->getScriptingContent()->getComponentById (juce::Identifier (id))->getValue();
    };
    const auto heard = [] (JavascriptMidiProcessor* p)
    {
        return juce::JSON::toString (p->getScriptEngine()->evaluate ("heard"), true);
    };

    // Drops what the compiles logged, so that only the calls caused by the next value are counted.
    for (auto* p : { s.script, second, third })
        p->getScriptEngine()->evaluate ("heard = [];");

    auto* content = s.script->getScriptingContent();
    s.script->setAttribute (content->getComponentIndex (juce::Identifier ("A")), 0.25f, dispatch::DispatchType::sync);
    // Leaves time for callbacks that are delivered later, so a late second call would be caught as
    // well.
    testing::runMessageLoopFor (100);

    EXPECT_DOUBLE_EQ (value (s.script, "A"), 0.25);
    EXPECT_DOUBLE_EQ (value (second, "B"), 0.25);
    EXPECT_DOUBLE_EQ (value (third, "C"), 0.25);
    EXPECT_EQ (heard (s.script), "[\"A=0.25\"]");
    EXPECT_EQ (heard (second), "[]");
    EXPECT_EQ (heard (third), "[]");

    // The first script holds both A and the chain, so its log still contains A's call.
    s.script->getScriptEngine()->evaluate ("heard = [];");
    s.script->setAttribute (content->getComponentIndex (juce::Identifier ("K0")), 0.5f, dispatch::DispatchType::sync);
    testing::runMessageLoopFor (100);

    // The chain is cut where the path can follow it no further: the knobs up to there keep the
    // value and the knob it stops at reports to its script, once.
    for (int i = 0; i <= 16; ++i)
        EXPECT_DOUBLE_EQ (value (s.script, ("K" + juce::String (i)).toRawUTF8()), 0.5) << i;

    EXPECT_EQ (s.script->getScriptEngine()->evaluate ("heard").size(), 1) << heard (s.script);
}

} // namespace orvo

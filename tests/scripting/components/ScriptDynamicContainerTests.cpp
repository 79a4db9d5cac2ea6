/*
 * Drives a scripted dynamic container from two sides: statements run in the script engine, while
 * C++ inspects the container, its data and the widgets built from that data. The rig compiles a
 * script, container() finds the live object, eval and run talk to the script, and callbacks append
 * to the script's "calls" array, which waitForCalls polls. Callbacks, node removals and widget
 * updates are asynchronous, so a test must let the message loop run between an action and its
 * check. Where nothing may happen, it waits a fixed time and then looks. Tests with a second
 * thread share the script lock with it and join it before they return.
 */
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/ScriptDynamicContainerChildReference.h"
#include "scripting/components/GraphicsObject.h"
#include "scripting/components/dyncomp/Root.h"
#include "scripting/components/dyncomp/widgets/Panel.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

using Container = ScriptingApi::Content::ScriptDynamicContainer;
using Reference = Container::ChildReference;

/** A script with the dynamic container "C" of 300 x 200 whose data is a panel "p" holding a
    button "b" (default value 1) and a label "l"; "r" is the reference setData returned.
*/
struct DynamicContainerRig  : public ::testing::Test
{
    // "l" and "p" carry no size on purpose, so the defaults can be tested on them. The type
    // "ScriptPanel" is converted on the way in and reads back as "Panel".
    static juce::String defaultData()
    {
        return R"({"id": "p", "type": "ScriptPanel", "childComponents": [
                     {"id": "b", "type": "Button", "defaultValue": 1, "x": 5, "y": 6, "width": 40, "height": 20},
                     {"id": "l", "type": "Label", "text": "hello"}]})";
    }

    // The data text is pasted into the script unquoted, so it must be a valid script literal. Each
    // call compiles anew: "calls" starts empty, and a raw Container or Reference pointer taken
    // earlier must be fetched again. "more" runs after setData, so it can use C, r and calls.
    void compileInterface (const juce::String& more = {}, const juce::String& data = defaultData())
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (
            "const var C = Content.addDynamicContainer (\"C\", 0, 0);\n"
            "C.set (\"width\", 300); C.set (\"height\", 200);\n"
            "reg calls = [];\n"
            "const var r = C.setData (" + data + ");\n" + more));
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with whatever the script holds.
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Looks the component up by its id on every call instead of caching it, because a compile
    // replaces the content. Returns null without content, and also when "C" is not a dynamic
    // container.
    Container* container()
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<Container*> (content->getComponentById ("C")) : nullptr;
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    // Runs on the calling thread and holds the script lock for the whole of the statements, so
    // several statements in one run form one unit towards other users of that lock. A script error
    // is reported without stopping, which lets a worker thread still reach the line that sets its
    // "done" flag.
    void run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    juce::String callsText()                            { return juce::JSON::toString (eval ("calls"), true); }

    /** Waits until the script's "calls" holds n entries (the callbacks run as jobs). */
    bool waitForCalls (int n)
    {
        // The condition accepts more than n entries, so tests compare callsText() afterwards to
        // catch surplus calls. After 5000 ms without enough entries the result is false.
        return runMessageLoopUntil ([this, n] { return (int) eval ("calls.length") >= n; }, 5000);
    }

    // Reads the stored value past the references: the value tree has one property per component
    // id. An id without a stored value gives a void var, with no fallback to "defaultValue".
    juce::var value (const juce::String& id)
    {
        return container()->getCurrentData()->getValueTree().getProperty (juce::Identifier (id));
    }

    ScriptProcessorInstrument instrument;
};

} // namespace

TEST_F (DynamicContainerRig, TheContainerHasItsTypeNameDefaultsAndHiddenProperties)
{
    compileInterface();
    ASSERT_NE (container(), nullptr);
    EXPECT_EQ (container()->getObjectName().toString(), "ScriptDynamicContainer");
    EXPECT_EQ (eval ("r").getObject() != nullptr ? dynamic_cast<ConstScriptingObject*> (eval ("r").getObject())->getObjectName().toString()
                                                 : juce::String(), "ContainerChild");

    for (const auto* id : { "macroControl", "isPluginParameter", "min", "max", "defaultValue", "pluginParameterName", "text",
                            "tooltip", "processorId", "parameterId", "isMetaParameter", "linkedTo", "automationID",
                            "deferControlCallback", "pluginParameterGroup", "saveInPreset" })
        EXPECT_TRUE (container()->isPropertyDeactivated (id)) << id;

    // The counter-example: without it, a container that reported every property as deactivated
    // would pass the loop above.
    EXPECT_FALSE (container()->isPropertyDeactivated ("bgColour"));

    // A new container's defaults.
    compileInterface ("const var D = Content.addDynamicContainer (\"D\", 7, 8);");
    // The defaults are read from "D" because the rig's script sets the size of "C" itself. The
    // position comes from the call's arguments, here 7 and 8.
    EXPECT_EQ ((int) eval ("D.get (\"width\")"), 200);
    EXPECT_EQ ((int) eval ("D.get (\"height\")"), 100);
    EXPECT_EQ ((int) eval ("D.get (\"x\")"), 7);
}

TEST_F (DynamicContainerRig, SetDataReturnsTheObjectsNodeOrTheRootForAnArray)
{
    // An object gives a reference to its own node, whose parent is the root with that one child.
    // An array has no single node to return, so r is the root: it counts 2 children, and its width
    // is the container's own 300.
    struct Case { const char* data; const char* expression; juce::var expected; };
    const Case cases[] = {
        { R"({"id": "p"})",                       "r.get (\"id\")",              "p" },
        { R"({"id": "p"})",                       "r.getParent().getNumChildComponents()", 1 },
        { R"([{"id": "a"}, {"id": "b"}])",        "r.getNumChildComponents()",   2 },
        { R"([{"id": "a"}, {"id": "b"}])",        "r.get (\"width\")",           300 },
        { R"({"id": "p", "type": "ScriptPanel"})", "r.get (\"type\")",            "Panel" },
    };

    for (const auto& c : cases)
    {
        compileInterface ({}, c.data);
        EXPECT_EQ (eval (c.expression), c.expected) << c.data << " " << c.expression;
    }
}

TEST_F (DynamicContainerRig, ANewSetDataInvalidatesTheOlderReferences)
{
    // The second setData uses the same text, so the ids "p", "b" and "l" exist again. The older
    // references must still be invalid: they belong to their node and do not reattach by id.
    compileInterface ("const var b = r.getComponent (\"b\");\nb.setValue (4);\nconst var r2 = C.setData (" + defaultData() + ");");

    EXPECT_FALSE ((bool) eval ("r.isValid()"));
    EXPECT_FALSE ((bool) eval ("b.isValid()"));
    EXPECT_TRUE ((bool) eval ("r2.isValid()"));

    // The old reference changes nothing any more and reads neutral results.
    run ("b.setValue (9); b.set (\"text\", \"x\");");
    EXPECT_TRUE (eval ("b.get (\"text\")").isUndefined());
    EXPECT_TRUE (eval ("b.getParent()").isUndefined());
    // The 1 is seeded afresh from "defaultValue". A 4 would mean that the old value survived the
    // new data, a 9 that the stale reference still wrote.
    EXPECT_EQ ((int) eval ("r2.getComponent (\"b\").getValue()"), 1);
}

TEST_F (DynamicContainerRig, TheValueCallbackHearsEveryValueChange)
{
    compileInterface ("C.setValueCallback (function (id, v) { calls.push ([id, v]); });\n"
                      "const var b = r.getComponent (\"b\");\n"
                      "const var l = r.getComponent (\"l\");");

    // A child reference's setValue reaches it; so does a write from an on-screen widget.
    run ("b.setValue (5);");
    // Stands in for the widget: it writes through the data object with the node as key. In the
    // root tree, child 0 is "p" and its child 1 is "l".
    container()->getCurrentData()->setValue (container()->getCurrentData()->getRootTree().getChild (0).getChild (1), "typed");

    ASSERT_TRUE (waitForCalls (2)) << callsText();
    EXPECT_EQ (callsText(), R"([["b", 5], ["l", "typed"]])");
}

// New data lets go of the old values without telling the value callback that each referenced
// node's value went: those were no value changes of the interface.
TEST_F (DynamicContainerRig, NewDataSendsTheValueCallbackNoRemovalsOfTheOldValues)
{
    // Both children are referenced, and "b" gets a value, so that there are nodes and a value to
    // let go of when the new data arrives.
    compileInterface ("C.setValueCallback (function (id, v) { calls.push ([id, v]); });\n"
                      "const var b = r.getComponent (\"b\");\n"
                      "const var l = r.getComponent (\"l\");\n"
                      "b.setValue (5);");
    // The call for the 5 has to arrive before "calls" is cleared, otherwise it could land in the
    // emptied array and look like a removal.
    ASSERT_TRUE (waitForCalls (1)) << callsText();

    // The new button has no "defaultValue", so no value comes in with it that could be mistaken
    // for a removal.
    run ("calls.clear(); C.setData ({\"id\": \"q\", \"type\": \"Button\"});");
    // No event marks a call that never comes, so the test gives queued jobs 200 ms to show up.
    runMessageLoopFor (200);
    EXPECT_EQ (callsText(), "[]");
}

TEST_F (DynamicContainerRig, SetValueCallbackWithoutAFunctionOrDataChangesNothing)
{
    // Covers two refusals at once: "C" has data but gets a number as callback, "D" gets a function
    // but has no data. The value set on "b" belongs to "C" and must not reach the callback of "D"
    // either.
    compileInterface ("C.setValueCallback (5);\n"
                      "const var D = Content.addDynamicContainer (\"D\", 0, 0);\n"
                      "D.setValueCallback (function (id, v) { calls.push (id); });\n"
                      "r.getComponent (\"b\").setValue (3);");
    runMessageLoopFor (200);
    EXPECT_EQ (callsText(), "[]");
}

TEST_F (DynamicContainerRig, SetValueSkipsTheOwnControlCallbackAndChangedCallsItOnce)
{
    // Three ways to a value are told apart: setValue on the reference stores silently, changed()
    // reports the stored value if it was not reported yet, and a write from elsewhere reports by
    // itself.
    compileInterface ("const var b = r.getComponent (\"b\");\n"
                      "b.setControlCallback (function (v) { calls.push (v); });");

    // The callback runs once for the value already stored.
    ASSERT_TRUE (waitForCalls (1)) << callsText();
    EXPECT_EQ (callsText(), "[1]");

    run ("b.setValue (5);");
    runMessageLoopFor (150);
    // The 5 is stored by now, but the script that set it already knows, so its own control
    // callback stays quiet.
    EXPECT_EQ (callsText(), "[1]");

    run ("b.changed();");
    ASSERT_TRUE (waitForCalls (2)) << callsText();

    // Nothing was written since the last report, so this second changed() adds no call: the list
    // stays at 1 and 5.
    run ("b.changed();");
    runMessageLoopFor (150);
    EXPECT_EQ (callsText(), "[1, 5]");

    // A value written by someone else reaches it.
    container()->getCurrentData()->getValueTree().setProperty ("b", 8, nullptr);
    // The 8 was written straight into the value tree, past the reference, so it counts as a change
    // from outside and needs no changed().
    ASSERT_TRUE (waitForCalls (3)) << callsText();
    EXPECT_EQ (callsText(), "[1, 5, 8]");
}

TEST_F (DynamicContainerRig, TheControlCallbackRunsWithItsReferenceAsThisAndKeepsNoHoldOnIt)
{
    compileInterface ("const var b = r.getComponent (\"b\");\n"
                      "const var l = r.getComponent (\"l\");");

    // A raw pointer is enough, because the script's const var "b" keeps the object alive until the
    // next compile.
    auto* b = dynamic_cast<Reference*> (eval ("b").getObject());
    ASSERT_NE (b, nullptr);
    // Taken before a callback is set, so the comparison at the end covers what the callback itself
    // keeps as well as what its queued calls hold.
    const auto countBefore = b->getReferenceCount();

    run ("b.setControlCallback (function (v) { calls.push (this.get (\"id\") + \":\" + v + \":\" + (this.isEqual (b) ? \"same\" : \"other\")); });");
    ASSERT_TRUE (waitForCalls (1)) << callsText();

    // "l" has no stored value, so setting the callback makes no first call, unlike "b", whose 1 is
    // reported at once. Its first entry is the "x" sent by changed().
    run ("l.setControlCallback (function (v) { calls.push (this.get (\"id\") + \":\" + v); });");
    run ("l.setValue (\"x\");");
    run ("l.changed();");
    ASSERT_TRUE (waitForCalls (2)) << callsText();
    EXPECT_EQ (callsText(), "[\"b:1:same\", \"l:x\"]");

    // Once the calls have run, only the script and the container hold the reference.
    runMessageLoopFor (100);
    // An equal count shows that the callback does not own its this-object. If it did, reference
    // and callback would keep each other alive.
    EXPECT_EQ (b->getReferenceCount(), countBefore);
}

// The child callback runs with its reference as 'this', the value callback with the container;
// neither holds on to it once the calls have run.
TEST_F (DynamicContainerRig, ChildAndValueCallbacksRunWithTheirOwnerAsThis)
{
    // numCalls is what each script must produce: the child callback reports the existing children
    // "b" and "l", hence 2, and the value callback reports one setValue.
    struct Case { const char* statements; int numCalls; const char* expected; };
    const Case cases[] = {
        { "r.setChildCallback (function (id, added) { calls.push (this.get (\"id\") + \":\" + id + (added ? \"+\" : \"-\")); });",
          2, R"(["p:b+", "p:l+"])" },
        { "C.setValueCallback (function (id, v) { calls.push ((this == C ? \"C\" : \"other\") + \":\" + id + \":\" + v); });\n"
          "r.getComponent (\"b\").setValue (5);",
          1, R"(["C:b:5"])" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.statements);
        compileInterface();
        auto* reference = dynamic_cast<Reference*> (eval ("r").getObject());
        ASSERT_NE (reference, nullptr);
        // Both counts are taken after the compile and before the callback is set, as each round
        // has a new container and a new reference.
        const auto referenceCount = reference->getReferenceCount();
        const auto containerCount = container()->getReferenceCount();

        run (c.statements);
        ASSERT_TRUE (waitForCalls (c.numCalls)) << callsText();
        // An entry appears in "calls" while the call is still running, and the call holds its
        // owner until it ends. The counts are compared only after a pause for that release.
        runMessageLoopFor (100);
        EXPECT_EQ (callsText(), juce::String (c.expected));
        EXPECT_EQ (reference->getReferenceCount(), referenceCount);
        EXPECT_EQ (container()->getReferenceCount(), containerCount);
    }
}

// Value and child callbacks queued, each call holding its container or reference, when the
// script is compiled anew: the old container goes with its calls, whichever thread ends them.
TEST_F (DynamicContainerRig, CallbacksHoldingTheirOwnerQueuedAcrossARecompileConcurrency)
{
    // The compile at the top of a round is the one under test: it replaces the container whose
    // calls the round before left in the queue.
    for (int round = 0; round < 10; ++round)
    {
        compileInterface ("C.setValueCallback (function (id, v) { calls.push (id); });\n"
                          "r.setChildCallback (function (id, added) { calls.push (id); });");

        std::thread scriptThread ([this]
        {
            // Queues up to 20 value calls and a child call in one go; the script lock is held
            // until the loop has finished.
            run ("for (var i = 0; i < 20; i++) r.getComponent (\"b\").setValue (i);\n"
                 "r.addChildComponent ({\"id\": \"n\", \"type\": \"Button\"});");
        });

        // Gives the queue 0, 1 or 2 ms, so the next compile meets it untouched or partly worked
        // off.
        runMessageLoopFor (round % 3);
        // The script thread has ended before the next compile. What overlaps with the compile is
        // the queued calls, not the statements that caused them.
        scriptThread.join();
    }

    // Shows that the last container works after the ten rounds. The new array must hold one "b"
    // and nothing else, so a late call from an older container would show up here.
    compileInterface ("C.setValueCallback (function (id, v) { calls.push (this == C ? id : \"other\"); });\n"
                      "r.getComponent (\"b\").setValue (7);");
    ASSERT_TRUE (waitForCalls (1)) << callsText();
    EXPECT_EQ (callsText(), R"(["b"])");
}

TEST_F (DynamicContainerRig, ValuesFallBackToTheDefaultValue)
{
    compileInterface ("const var l = r.getComponent (\"l\");\nconst var b = r.getComponent (\"b\");");

    EXPECT_EQ ((int) eval ("b.getValue()"), 1);      // seeded from "defaultValue" when the node came in
    // "l" has no "defaultValue" and was never set, so there is nothing to fall back to.
    EXPECT_TRUE (eval ("l.getValue()").isVoid());

    run ("l.setValueWithUndo (\"x\");");
    EXPECT_EQ (eval ("l.getValue()").toString(), "x");
    instrument.instrument.getControlUndoManager()->undo();
    // Looks at the stored value directly and asks just that the undo took the "x" away, not what
    // stands there instead.
    EXPECT_FALSE (value ("l").toString() == "x");
}

// The rows share one compile and run in order, so each sees what earlier rows left behind;
// reordering them changes results.
TEST_F (DynamicContainerRig, PropertiesAreReadWithDefaultsAndWrittenForAnyId)
{
    compileInterface ("const var l = r.getComponent (\"l\");");

    // An example of the carried-over state: after width 100 and height 30, getLocalBounds (10)
    // takes 10 off each side and gives 80 x 10. The next row takes 20 off each side: 100 - 40 =
    // 60, while 30 - 40 is negative and becomes 0. A bounds array with three entries gives width
    // 0, and the pattern "[", which is no valid expression, finds nothing instead of failing.
    struct Case { const char* code; const char* expression; juce::var expected; };
    const Case cases[] = {
        { "",                                     "l.get (\"text\")",            "hello" },
        { "",                                     "l.get (\"width\")",           128 },     // the data's default size
        { "",                                     "l.get (\"editable\")",        true },    // a default of the table
        { "",                                     "l.get (\"unknownThing\")",    juce::var() },
        { "l.set (\"unknownThing\", 3);",         "l.get (\"unknownThing\")",    3 },
        { "l.text = \"dot\";",                    "l.get (\"text\")",            "dot" },
        { "l.setBounds ([1, 2, 30, 40]);",        "l.get (\"height\")",          40 },
        { "l.setBounds ([1, 2, 3]);",             "l.get (\"width\")",           0 },
        { "l.set (\"width\", 100); l.set (\"height\", 30);", "l.getLocalBounds (10)", juce::JSON::parse ("[10, 10, 80, 10]") },
        { "",                                     "l.getLocalBounds (20)",       juce::JSON::parse ("[20, 20, 60, 0]") },
        { "",                                     "l.isEqual (\"l\")",           true },
        { "",                                     "l.isEqual (5)",               false },
        { "",                                     "l.isEqual (r.getComponent (\"l\"))", true },
        { "",                                     "r.getChildComponentIndex (\"l\")", 1 },
        { "",                                     "r.getChildComponentIndex (l)", 1 },
        { "",                                     "r.getChildComponentIndex (\"nothing\")", -1 },
        { "",                                     "r.getComponent (\"p\") == r", true },
        { "",                                     "r.getAllComponents (\"^[bl]$\").length", 2 },
        { "",                                     "r.getAllComponents (\"[\").length", 0 },
        { "",                                     "r.getComponent (\"missing\")", juce::var::undefined() },
    };

    for (const auto& c : cases)
    {
        run (c.code);
        const auto result = eval (c.expression);
        // Arrays are also compared by their JSON text, and void on both sides counts as equal, so
        // a row can expect juce::var() for a property that does not exist.
        EXPECT_TRUE (result == c.expected || (result.isArray() && juce::JSON::toString (result, true) == juce::JSON::toString (c.expected, true))
                     || (result.isVoid() && c.expected.isVoid()))
            << c.code << " " << c.expression << " gave " << juce::JSON::toString (result, true);
    }

    // A dot assignment with an unknown id is refused (a script error), nothing is stored.
    const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
    // Calls the engine directly, because run() would report the expected script error as a
    // failure. set() accepts an unknown id, as "unknownThing" shows above; the dot form does not.
    EXPECT_FALSE (instrument.script->getScriptEngine()->execute ("l.somethingElse = 4;", false, "test").wasOk());
    EXPECT_FALSE (container()->getCurrentData()->getRootTree().getChild (0).getChild (1).hasProperty ("somethingElse"));
}

TEST_F (DynamicContainerRig, AddedChildrenAreConvertedAndRemovalsWaitForTheMessageThread)
{
    // "k" brings an old type name, fractional bounds and a default value; "m" brings almost
    // nothing and has to be filled up with defaults.
    compileInterface ("const var n = r.addChildComponent ({\"id\": \"k\", \"type\": \"ScriptSlider\", \"bounds\": [1.4, 2.6, 30, 40], \"defaultValue\": 0.5});\n"
                      "const var m = r.addChildComponent ({\"id\": \"m\", \"x\": 3});");

    EXPECT_EQ (eval ("n.get (\"type\")").toString(), "Slider");
    EXPECT_EQ ((int) eval ("n.get (\"x\")"), 1);
    // The bounds are rounded, not cut off: 1.4 becomes 1, and 2.6 becomes 3.
    EXPECT_EQ ((int) eval ("n.get (\"y\")"), 3);
    EXPECT_EQ (eval ("n.get (\"parentComponent\")").toString(), "p");
    EXPECT_EQ ((int) eval ("m.get (\"width\")"), 128);
    // "b" and "l" from the data plus the two added here.
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 4);
    EXPECT_EQ ((double) eval ("n.getValue()"), 0.5);

    // The values go at once, the node only when the message thread ran.
    run ("r.getComponent (\"b\").setValue (3); n.removeFromParent();");
    // Value and node part ways for a moment: the value of "k" is gone, while its reference is
    // still valid and the parent still counts 4 children. Script code running right after a
    // removal sees this state.
    EXPECT_TRUE (value ("k").isVoid());
    EXPECT_TRUE ((bool) eval ("n.isValid()"));
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 4);

    runMessageLoopFor (50);
    // "b", "l" and "m" are left. A reference turns invalid together with its node, not at the call
    // that asked for the removal.
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 3);
    EXPECT_FALSE ((bool) eval ("n.isValid()"));

    run ("r.removeAllChildren();");
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 3);
    runMessageLoopFor (50);
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 0);
}

// Whether a removal can be undone is the removed child's own choice, not its parent's.
TEST_F (DynamicContainerRig, ARemovalUsesTheUndoManagerWhenTheRemovedChildAsksForIt)
{
    // The two cases are exact opposites, so a removal that asked the parent for its setting would
    // fail both.
    struct Case { bool childUsesUndo, parentUsesUndo; };
    const Case cases[] = { { true, false }, { false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("child ") + (c.childUsesUndo ? "with" : "without") + " undo");
        // PARENT and CHILD are placeholders. juce::String::replace minds the case here, so
        // "childComponents" stays as it is.
        const juce::String data = juce::String (R"({"id": "p", "type": "ScriptPanel", "useUndoManager": PARENT, "childComponents": [
                                                    {"id": "b", "type": "Button", "useUndoManager": CHILD}]})")
                                      .replace ("PARENT", c.parentUsesUndo ? "true" : "false")
                                      .replace ("CHILD", c.childUsesUndo ? "true" : "false");
        compileInterface ("const var b = r.getComponent (\"b\");\nb.setValue (3);", data);

        auto* um = instrument.instrument.getControlUndoManager();
        // Empties the history, so whatever can be undone below comes from the removal and not from
        // the setup.
        um->clearUndoHistory();
        run ("b.removeFromParent();");
        // The node has to be gone before the undo starts, since its removal waits for the message
        // thread.
        runMessageLoopFor (50);
        ASSERT_EQ ((int) eval ("r.getNumChildComponents()"), 0);

        // Undoes step by step until nothing is left, so the test does not depend on how many steps
        // a removal takes.
        while (um->canUndo())
            um->undo();

        // With undo, node and value return together, here one child and the 3. Without it, both
        // stay away even though the parent uses undo.
        EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), c.childUsesUndo ? 1 : 0);
        EXPECT_EQ (value ("b"), c.childUsesUndo ? juce::var (3) : juce::var());
    }
}

TEST_F (DynamicContainerRig, TheChildCallbackHearsExistingAndLaterChildren)
{
    // Setting the callback reports the children that already exist as added, so a script needs no
    // separate loop over them.
    compileInterface ("r.setChildCallback (function (id, added) { calls.push ([id, added]); });");
    ASSERT_TRUE (waitForCalls (2)) << callsText();

    run ("r.addChildComponent ({\"id\": \"new\"});");
    ASSERT_TRUE (waitForCalls (3)) << callsText();

    // The removal is reported once it has taken effect on the message thread. The waits between
    // the steps fix the order of the four entries.
    run ("r.getComponent (\"b\").removeFromParent();");
    ASSERT_TRUE (waitForCalls (4)) << callsText();
    EXPECT_EQ (callsText(), R"([["b", true], ["l", true], ["new", true], ["b", false]])");
}

TEST_F (DynamicContainerRig, ABase64StateRestoresTheSubtreeAndItsValues)
{
    // The state is taken while "b" is 7. Everything changed afterwards has to give way to it.
    compileInterface ("const var b = r.getComponent (\"b\");\n"
                      "b.setValue (7);\n"
                      "const var withValues = r.toBase64 (true);\n"
                      "const var plain = r.toBase64 (false);");

    const auto text = eval ("withValues").toString();
    // JUCE's own Base64 text for a memory block is a byte count, a dot and the encoded data, and
    // the broken texts further down play on that form.
    EXPECT_TRUE (text.containsChar ('.')) << text;

    // Changes a property, the list of children and a value, so the restore has to undo all three
    // kinds.
    run ("r.set (\"text\", \"changed\"); r.addChildComponent ({\"id\": \"extra\"}); b.setValue (2);");
    runMessageLoopFor (30);
    run ("r.fromBase64 (withValues);");
    runMessageLoopFor (50);

    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 2);
    // The data never gave "p" a text, so the restore must remove the property and not just
    // overwrite those it knows.
    EXPECT_FALSE (eval ("r.get (\"text\")").toString() == "changed");
    EXPECT_EQ ((int) value ("b"), 7);
    EXPECT_FALSE (container()->getCurrentData()->getValueTree().hasProperty ("extra"));

    // A text that decodes to nothing leaves the node alone.
    for (const auto* broken : { "", "nonsense", "12.AAAA", "-1.-ii.", "99999999999.AAAA" })
    {
        // The texts cover no content, no dot, a size that does not match, a negative size and a
        // size far too large. Each must leave the two restored children in place.
        run (juce::String ("r.fromBase64 (\"") + broken + "\");");
        runMessageLoopFor (30);
        EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 2) << broken;
    }
}

TEST_F (DynamicContainerRig, AReferenceInAUserPresetStoresAndRestoresItsSubtree)
{
    compileInterface ("r.addStateToUserPreset (true);\nconst var b = r.getComponent (\"b\");\nb.setValue (6);");
    auto* ref = dynamic_cast<Reference*> (eval ("r").getObject());
    ASSERT_NE (ref, nullptr);

    // The id of the node names the state, so it is also the type of the exported tree and the name
    // of the child found in the preset below.
    EXPECT_EQ (ref->getStateId().toString(), "p");

    const auto state = ref->exportState();
    EXPECT_EQ (state.getType().toString(), "p");
    EXPECT_TRUE (state.getProperty ("state").toString().isNotEmpty());

    // Moves both a value and a property away from the exported state, so the restore has something
    // to bring back: the 6 for "b" and no text for "p".
    run ("b.setValue (1); r.set (\"text\", \"later\");");
    // Called without the script, but the subtree still changes on the message thread, hence the
    // loop before the checks.
    ref->restoreState (state);
    runMessageLoopFor (50);
    EXPECT_EQ ((int) value ("b"), 6);
    EXPECT_FALSE (eval ("r.get (\"text\")").toString() == "later");

    // A reset drops the children (on the message thread).
    ref->resetState();
    runMessageLoopFor (50);
    // The reset empties the node but does not remove it: "p" is used again right below.
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 0);

    // Registered, it writes its state into a saved preset.
    juce::ValueTree preset ("Preset");
    run ("r.addStateToUserPreset (true);");
    instrument.instrument.getUserPresetHandler().saveManagerState (preset, UserPresetIds::AdditionalStates);
    EXPECT_TRUE (preset.getChildWithName ("p").isValid()) << preset.toXmlString();

    run ("r.addStateToUserPreset (false);");
    // A fresh tree is needed, as the first one already holds a child "p" from the earlier save.
    juce::ValueTree without ("Preset");
    instrument.instrument.getUserPresetHandler().saveManagerState (without, UserPresetIds::AdditionalStates);
    EXPECT_FALSE (without.getChildWithName ("p").isValid());
}

TEST_F (DynamicContainerRig, AnEventResolvesToTheReferenceOfItsDynamicComponent)
{
    compileInterface();
    auto data = container()->getCurrentData();

    // A Root builds widgets from the same data the script edits. They appear once the message loop
    // has run.
    dyncomp::Root root (data);
    runMessageLoopFor (50);

    ASSERT_GT (root.getNumChildBases(), 0);
    auto* panel = root.getChildBase (0);
    // A plain component without a node of its own, so the lookup has to go up through its parents
    // to the widget of "p".
    juce::Component inner;
    panel->addChildComponent (inner);

    auto ref = container()->getSubComponentReference (&inner);
    auto* r = dynamic_cast<Reference*> (ref.getObject());
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->getId(), "p");
    EXPECT_TRUE ((bool) eval ("r.isEqual (\"p\")"));

    juce::Component outside;
    // A component under no widget of this container resolves to the container itself, not to null.
    EXPECT_EQ (container()->getSubComponentReference (&outside).getObject(), container());
    panel->removeChildComponent (&inner);
}

TEST_F (DynamicContainerRig, ChildReferencesUsedWhileTheMessageThreadBuildsWidgetsConcurrency)
{
    compileInterface ("reg count = 0;");
    auto data = container()->getCurrentData();
    // The widgets exist before the script thread starts, so its edits reach live components as
    // well as nodes still waiting for theirs.
    auto root = std::make_unique<dyncomp::Root> (data);
    std::atomic<bool> done { false };

    // The script thread edits values and nodes while the message thread builds and updates the
    // components of the same data.
    std::thread scriptThread ([this, &done]
    {
        for (int i = 0; i < 100; ++i)
        {
            // The value alternates between 0 and 1 and the text differs in each round, so each
            // pass makes real changes and not repeats of what is stored.
            run ("r.getComponent (\"b\").setValue (" + juce::String (i % 2) + ");"
                 "r.getComponent (\"l\").set (\"text\", \"t" + juce::String (i) + "\");"
                 "r.getComponent (\"b\").sendRepaintMessage (true);");

            // True for i = 0, 10, ... 90, which adds ten labels with distinct ids. With "b" and
            // "l" that makes the 12 expected below.
            if (i % 10 == 0)
                run ("r.addChildComponent ({\"id\": \"x" + juce::String (i) + "\", \"type\": \"Label\"});");
        }

        done = true;
    });

    // The test thread serves the message queue until the script thread is done. Joining without
    // this could block, as edits may need the message thread.
    while (! done.load())
        runMessageLoopFor (5);

    scriptThread.join();
    runMessageLoopFor (100);

    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 12);
    // Nodes and widgets must agree in number, so no added child was lost or built twice on the
    // way.
    EXPECT_EQ (root->getChildBase (0)->getNumChildBases(), 12);
}

TEST_F (DynamicContainerRig, AGraphicsObjectKeptAfterItsReferenceIsGoneStillTakesEveryCall)
{
    // "t" is a var and not a const, because the test needs the script to drop its hold on the
    // reference later on. "keep" then holds the graphics object alone.
    compileInterface ("reg keep;\n"
                      "var t = r.getComponent (\"b\");\n"
                      "t.setPaintRoutine (function (g) { keep = g; calls.push (1); });");
    ASSERT_TRUE (waitForCalls (1));

    auto* g = dynamic_cast<ScriptingObjects::GraphicsObject*> (eval ("keep").getObject());
    ASSERT_NE (g, nullptr);
    EXPECT_NE (g->getParentObject(), nullptr);

    // A new data drops the container's references; the script lets go of its own.
    run ("C.setData (" + defaultData() + "); t = undefined;");
    // The graphics object does not keep its reference alive: with the container's and the script's
    // holds gone, its parent is gone too.
    EXPECT_EQ (g->getParentObject(), nullptr);

    // The calls run outside a paint routine and without a parent to ask for a size or an image.
    // They need not draw anything, but none may raise a script error, which run() would report.
    run ("keep.drawImage (\"x\", [0, 0, 10, 10], 0, 0); keep.addNoise (0.5); keep.addNoise ({\"alpha\": 1});"
         "keep.beginLayer (false); keep.addNoise (0.5); keep.endLayer();");
}

TEST_F (DynamicContainerRig, ReferencesDroppedWhileTheirRefreshesAndPaintJobsAreQueuedConcurrency)
{
    compileInterface ("reg painted = 0;\nvar cur;\nvar refs;");
    std::atomic<bool> done { false };

    // Every round hands out new references with callbacks and refresh messages, then a new
    // data invalidates them and the script lets go of them while their messages are pending.
    std::thread scriptThread ([this, &done]
    {
        // A round is a single run(), so the script lock is held from setData until "refs" is
        // dropped. Jobs and messages get their turn between rounds, when their references may
        // already be invalid.
        for (int i = 0; i < 40; ++i)
            run ("cur = C.setData (" + defaultData() + ");\n"
                 "refs = cur.getAllComponents (\"\");\n"
                 "for (var i = 0; i < refs.length; i++)\n"
                 "{\n"
                 "    refs[i].setControlCallback (function (v) { painted += 0; });\n"
                 "    refs[i].setPaintRoutine (function (g) { painted++; g.fillAll (0xFF00FF00); });\n"
                 "    refs[i].changed();\n"
                 "    refs[i].sendRepaintMessage (true);\n"
                 "}\n"
                 "refs = undefined;");

        done = true;
    });

    // Serves the queue in short slices, so refresh messages are handled in the middle of the
    // script thread's rounds.
    while (! done.load())
        runMessageLoopFor (2);

    scriptThread.join();

    // A recompile destroys the container while the last round's messages and jobs wait.
    run ("refs = cur.getAllComponents (\"\"); for (var i = 0; i < refs.length; i++) refs[i].sendRepaintMessage (true);");
    // The old container ends here with messages still queued; the loop that follows delivers or
    // drops what is left.
    compileInterface();
    runMessageLoopFor (200);
    // After the churn, a fresh reference must still work.
    EXPECT_TRUE (runMessageLoopUntil ([this] { return (int) eval ("r.isValid() ? 1 : 0") == 1; }, 2000));
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (DynamicContainerRig, AScriptEditWhileTheMessageThreadWaitsForTheScriptLockConcurrency)
{
    compileInterface();
    auto& scriptLock = instrument.instrument.getLockForType (LockHelpers::ScriptLock);
    // "holding" tells the test thread that the lock is taken, "finished" that the edits got
    // through.
    std::atomic<bool> holding { false }, finished { false };

    // The script thread holds the script lock for its whole job, as the thread pool does, and
    // edits values and nodes while the message thread waits for that lock (as a mouse callback
    // or a preset load does): neither may wait for the other for ever.
    std::thread scriptThread ([&]
    {
        const juce::ScopedLock sl (scriptLock);
        holding = true;
        // Gives the message thread time to start waiting for the lock before the edits begin.
        juce::Thread::sleep (50);

        // Goes to the engine directly, as this thread already holds the lock for its whole job.
        const auto r = instrument.script->getScriptEngine()->execute (
            "r.getComponent (\"b\").setValue (0);"
            "r.getComponent (\"l\").set (\"text\", \"edited\");"
            "r.addChildComponent ({\"id\": \"x\", \"type\": \"Label\"});", false, "test");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        finished = true;
    });

    // Without this wait the test thread could take the lock first, and the situation under test
    // would never arise.
    while (! holding.load())
        juce::Thread::sleep (1);

    // The message thread waits for the script lock without running its queue.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    // Polls with tryEnter up to a deadline instead of blocking, so a deadlock shows as a failed
    // check after 20 seconds and not as a test run that hangs.
    auto gotLock = false;

    while (! gotLock && juce::Time::getMillisecondCounter() < deadline)
    {
        gotLock = scriptLock.tryEnter();

        if (! gotLock)
            juce::Thread::sleep (1);
    }

    EXPECT_TRUE (gotLock);

    // The lock is given back at once. Holding it further would keep other threads from running
    // script code.
    if (gotLock)
        scriptLock.exit();

    // Serves the queue before the join, in case the script thread still waits for the message
    // thread.
    runMessageLoopUntil ([&] { return finished.load(); }, 20000);
    scriptThread.join();

    // The edits must have arrived and not been given up to break the wait: the value 0 instead of
    // the default 1, the new text, and "x" as third child.
    EXPECT_EQ (value ("b"), juce::var (0));
    EXPECT_EQ (eval ("r.getComponent (\"l\").get (\"text\")").toString(), "edited");
    EXPECT_EQ ((int) eval ("r.getNumChildComponents()"), 3);
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (DynamicContainerRig, AChildReferenceUsedOnTheAudioThreadNeverWaitsForTheMessageThreadConcurrency)
{
    compileInterface();
    auto& scriptLock = instrument.instrument.getLockForType (LockHelpers::ScriptLock);
    std::atomic<bool> finished { false };
    // Written by the worker and read after the join; it holds the duration of the script call
    // alone.
    std::atomic<juce::uint32> elapsedMs { 0 };

    // A MIDI callback runs on the audio thread: its edits may not wait for the message thread,
    // which here does not run its queue at all.
    std::thread audioThread ([&]
    {
        // Thread ids are registered with the kill state handler, so this ordinary thread is
        // treated as the audio thread. The entry must be taken out again before the thread ends,
        // since a later thread may get the same id.
        auto& handler = instrument.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();

        {
            const juce::ScopedLock sl (scriptLock);
            // The clock starts once the lock is held, so waiting for the lock does not count
            // towards the limit.
            const auto start = juce::Time::getMillisecondCounter();
            const auto r = instrument.script->getScriptEngine()->execute ("r.getComponent (\"b\").setValue (0);", false, "test");
            elapsedMs = juce::Time::getMillisecondCounter() - start;
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        handler.removeThreadIdFromAudioThreadList();
        finished = true;
    });

    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // Sleeps on purpose instead of running the message loop. A call that needed the message thread
    // could not finish here.
    while (! finished.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    EXPECT_TRUE (finished.load());
    // If the check above failed, this serves the queue so that the worker can still end and the
    // join returns.
    runMessageLoopUntil ([&] { return finished.load(); }, 20000);
    audioThread.join();

    // Well below the time a script thread would give a stuck message thread.
    EXPECT_LT (elapsedMs.load(), 900u);

    // the value set on the audio thread is written by the message thread once it runs
    EXPECT_TRUE (runMessageLoopUntil ([&] { return value ("b") == juce::var (0); }, 5000));
    EXPECT_EQ (value ("b"), juce::var (0));
}

} // namespace orvo::testing

namespace orvo::testing
{

// A MIDI callback sets a value, which waits for the message thread; before that runs, the
// script sets another on its own thread (with or without undo). The later value stays: the
// waiting one is older and must not be written over it.
TEST_F (DynamicContainerRig, AValueSetAfterOneFromAMidiCallbackIsNotOverwrittenByItConcurrency)
{
    compileInterface();
    auto& scriptLock = instrument.instrument.getLockForType (LockHelpers::ScriptLock);

    // Both rounds use one compile. The second starts with a stored 3 and queues the 7 again, so a
    // late write would show there as well.
    for (const auto* later : { "setValue (3);", "setValueWithUndo (3);" })
    {
        SCOPED_TRACE (later);

        std::thread audioThread ([&]
        {
            auto& handler = instrument.instrument.getKillStateHandler();
            handler.addThreadIdToAudioThreadList();

            {
                const juce::ScopedLock sl (scriptLock);
                const auto r = instrument.script->getScriptEngine()->execute ("r.getComponent (\"b\").setValue (7);", false, "test");
                EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
            }

            handler.removeThreadIdFromAudioThreadList();
        });

        // Joins without running the message loop, so the 7 is still waiting when the later value
        // is set.
        audioThread.join();

        {
            // This thread is not registered as an audio thread, so its value does not have to wait
            // like the 7.
            const juce::ScopedLock sl (scriptLock);
            const auto r = instrument.script->getScriptEngine()->execute (juce::String ("r.getComponent (\"b\").") + later, false, "test");
            EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
        }

        // longer than the message thread takes to write a waiting value
        runMessageLoopFor (300);
        // By now the waiting value had its chance to be written. A 7 here would mean that it won
        // over the newer one.
        EXPECT_EQ (value ("b"), juce::var (3));
    }
}

} // namespace orvo::testing

namespace orvo::testing
{

TEST_F (DynamicContainerRig, AReferenceThatOutlivesItsContainerChangesNothingAndDoesNotCrash)
{
    compileInterface();
    auto* owner = dynamic_cast<ContentOwner*> (instrument.script);
    ASSERT_NE (owner, nullptr);

    // Built in C++ and not by the script, so the test decides when it ends: letting go of "other"
    // below is meant to destroy it, whatever the script still holds.
    Container::Ptr other (new Container (owner, instrument.script->getContent(), "D", 0, 0, 300, 200));
    juce::var keptRoot = other->setData (juce::JSON::parse (defaultData()));
    auto* p = dynamic_cast<Reference*> (keptRoot.getObject());
    ASSERT_NE (p, nullptr);
    // The var keeps the reference alive; the raw pointer next to it is for calling it. Both vars
    // must stay in scope for the rest of the test.
    juce::var kept = p->getComponent ("b");
    auto* b = dynamic_cast<Reference*> (kept.getObject());
    ASSERT_NE (b, nullptr);
    // Registered while the container still exists, so a registration is also left over when the
    // container goes.
    b->addStateToUserPreset (true);
    EXPECT_TRUE (b->isValid());

    // The references live on in script values after their container is gone.
    other = nullptr;
    runMessageLoopFor (50);

    // The calls below go straight to the C++ methods, so the test takes the lock that script code
    // would run under.
    const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
    EXPECT_FALSE (b->isValid());

    // From here on the whole interface is called on a dead reference. Some results are pinned to a
    // neutral value, the rest just have to return.
    b->set ("text", "x");
    EXPECT_TRUE (b->get ("text").isUndefined());
    b->setBounds (juce::Array<juce::var> { 1, 2, 3, 4 });
    juce::ignoreUnused (b->getLocalBounds (2), b->getParent(), b->getComponent ("b"), b->getAllComponents (".*"));
    EXPECT_TRUE (b->addChildComponent (juce::JSON::parse (R"({"id": "n", "type": "Label"})")).isUndefined());
    b->removeFromParent();
    p->removeAllChildren();
    juce::ignoreUnused (b->getNumChildComponents(), b->getChildComponentIndex ("b"), b->isEqual (keptRoot));
    b->setValue (3);
    b->setValueWithUndo (4);
    b->changed();
    juce::ignoreUnused (b->getValue());
    b->setControlCallback (juce::var());
    b->setChildCallback (juce::var());
    b->setPaintRoutine (juce::var());
    b->sendRefreshMessage (dyncomp::Data::RefreshType::repaint, true);
    EXPECT_EQ (b->getGraphicsObject(), nullptr);
    // Feeds the state text of one dead reference into another, which covers both directions in one
    // line.
    b->fromBase64 (p->toBase64 (true));
    juce::ignoreUnused (b->exportState());
    b->restoreState (juce::ValueTree ("b"));
    b->resetState();
    b->addStateToUserPreset (false);

    // Lets anything these calls may have posted run as well, before the last look at both
    // references.
    runMessageLoopFor (50);
    EXPECT_FALSE (b->isValid());
    EXPECT_FALSE (p->isValid());
}

TEST_F (DynamicContainerRig, APaintRoutineDrawsThePanelAndRunsAgainOnEveryRepaint)
{
    // The colour lives in a reg, so a later statement can change it and a second run of the
    // routine can be told from the first by its pixels.
    compileInterface ("reg colour = 0xFFFF0000;\n"
                      "r.setPaintRoutine (function (g) { calls.push (this.get (\"id\")); g.fillAll (colour); });");

    // It runs once when set, with the reference as this-object.
    ASSERT_TRUE (waitForCalls (1)) << callsText();
    EXPECT_EQ (callsText(), R"(["p"])");

    auto* r = dynamic_cast<Reference*> (eval ("r").getObject());
    ASSERT_NE (r, nullptr);
    ASSERT_NE (r->getGraphicsObject(), nullptr);
    // The data keeps the graphics object under node and reference. The reference and the widget
    // side must find the same one, or the panel would show something other than what the routine
    // drew.
    EXPECT_EQ (r->getGraphicsObject(), container()->getCurrentData()->getGraphicsObject (r->getNode(), r));

    // The panel built for the node draws what the routine drew, inside its own bounds only.
    juce::Component host;
    host.setSize (300, 200);
    dyncomp::Root root (container()->getCurrentData());
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());
    // The widget is built by the message loop, so wait for it before painting.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 1; }));
    runMessageLoopFor (50);

    // Each call paints into a new, fully transparent image, so a pixel nobody drew has alpha 0 and
    // nothing remains from an earlier picture.
    const auto paint = [&host]
    {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        host.paintEntireComponent (g, true);
        return image;
    };

    auto image = paint();
    // The point lies to the right of "b", which ends at x = 5 + 40 = 45, so the button does not
    // hide the fill. The second point is outside the panel and must stay transparent.
    EXPECT_EQ (image.getPixelAt (60, 25), juce::Colour (0xFFFF0000));
    EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), 0);

    // A repaint message for any node, a child's as well, runs the routine again.
    run ("colour = 0xFF0000FF; r.getComponent (\"b\").sendRepaintMessage (false);");
    ASSERT_TRUE (waitForCalls (2)) << callsText();
    // The routine having run does not mean that the widget shows its result yet, so the picture is
    // painted again until the new colour appears.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return paint().getPixelAt (60, 25) == juce::Colour (0xFF0000FF); }));

    // Other refresh messages do not paint.
    run ("r.loseFocus (false); r.resetValueToDefault (true);");
    runMessageLoopFor (100);
    // Still the first run and the one repaint: losing focus and resetting a value are refresh
    // messages too, but must not call the routine.
    EXPECT_EQ ((int) eval ("calls.length"), 2);

    host.removeChildComponent (&root);
}

// Noise without an area of its own covers the dynamic panel, as it covers a script panel.
TEST_F (DynamicContainerRig, NoiseInAPaintRoutineCoversTheDynamicPanel)
{
    // The two accepted forms, a plain amount and an object with properties. Neither names an area.
    const char* noiseCalls[] = { "g.addNoise (1.0);", "g.addNoise ({ \"alpha\": 1.0 });" };

    for (auto* noise : noiseCalls)
    {
        SCOPED_TRACE (noise);
        // The black fill gives a dark ground on which noise shows as brighter pixels.
        compileInterface (juce::String ("r.setPaintRoutine (function (g) { calls.push (1); g.fillAll (0xFF000000); ") + noise + " });");
        ASSERT_TRUE (waitForCalls (1)) << callsText();

        juce::Component host;
        host.setSize (300, 200);
        dyncomp::Root root (container()->getCurrentData());
        host.addAndMakeVisible (root);
        root.setBounds (host.getLocalBounds());
        ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 1; }));
        runMessageLoopFor (50);

        juce::Image image (juce::Image::ARGB, 300, 200, true);
        {
            juce::Graphics g (image);
            host.paintEntireComponent (g, true);
        }

        auto* panel = root.getChildBase (0);
        ASSERT_NE (panel, nullptr);
        // The root sits at the host's origin, so the panel's bounds serve directly as image
        // coordinates.
        const auto area = panel->getBounds();
        ASSERT_FALSE (area.isEmpty());

        // Noise varies from pixel to pixel, so not every one gets visibly lighter. More than a
        // quarter has to: a panel of 128 x 50 has 6400 pixels and needs over 1600, which noise
        // confined to a small corner would miss.
        int lightened = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                lightened += image.getPixelAt (x, y).getBrightness() > 0.02f ? 1 : 0;

        EXPECT_GT (lightened, area.getWidth() * area.getHeight() / 4);
        host.removeChildComponent (&root);
    }
}

TEST_F (DynamicContainerRig, SetPaintRoutineIgnoresNonFunctionsAndInvalidReferences)
{
    // Tries a number, an object that is no function, and a proper function on a reference that the
    // second setData has made invalid. The repaint at the end would run any routine that had been
    // stored after all.
    compileInterface ("const var b = r.getComponent (\"b\");\n"
                      "b.setPaintRoutine (5);\n"
                      "b.setPaintRoutine ({\"not\": \"a function\"});\n"
                      "const var r2 = C.setData (" + defaultData() + ");\n"
                      "r.setPaintRoutine (function (g) { calls.push (\"stale\"); });\n"
                      "r2.sendRepaintMessage (true);");

    runMessageLoopFor (150);
    EXPECT_EQ (callsText(), "[]");

    auto* b = dynamic_cast<Reference*> (eval ("b").getObject());
    ASSERT_NE (b, nullptr);
    // A refused routine must not leave a graphics object behind, not even an empty one.
    EXPECT_EQ (b->getGraphicsObject(), nullptr);

    // A routine set later on a valid reference still runs: the earlier refusals left nothing behind.
    run ("r2.setPaintRoutine (function (g) { calls.push (\"fresh\"); });");
    ASSERT_TRUE (waitForCalls (1)) << callsText();
    EXPECT_EQ (callsText(), R"(["fresh"])");
}

TEST_F (DynamicContainerRig, AReferenceIsWrittenAsJSONAndInBinaryFormAsItsNode)
{
    compileInterface();

    // The expected texts hold more than the data gave: the converted node also carries its
    // parent's id, and "l" the default size 128 x 50.
    struct Case { const char* expression; const char* expectedJson; };
    const Case cases[] = {
        { "JSON.stringify (r.getComponent (\"l\"))",
          R"({"id": "l", "type": "Label", "text": "hello", "width": 128, "height": 50, "parentComponent": "p"})" },
        { "JSON.stringify ([r.getComponent (\"b\")])",
          R"([{"id": "b", "type": "Button", "defaultValue": 1, "x": 5, "y": 6, "width": 40, "height": 20, "parentComponent": "p"}])" },
    };

    for (const auto& c : cases)
    {
        const auto text = eval (c.expression).toString();
        // Both sides are parsed and written again, so spacing does not matter, while names, values
        // and their order still do.
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (text), true), juce::JSON::toString (juce::JSON::parse (c.expectedJson), true))
            << c.expression << ": " << text;
    }

    // The node with children lists them in order under "childComponents".
    const auto parsed = juce::JSON::parse (eval ("JSON.stringify (r)").toString());
    EXPECT_EQ (parsed["id"].toString(), "p");
    EXPECT_EQ (parsed["type"].toString(), "Panel");
    ASSERT_EQ (parsed["childComponents"].size(), 2);
    EXPECT_EQ (parsed["childComponents"][0]["id"].toString(), "b");
    EXPECT_EQ (parsed["childComponents"][1]["text"].toString(), "hello");
    // A node without children leaves the member out instead of writing an empty list.
    EXPECT_FALSE (parsed["childComponents"][1].hasProperty ("childComponents"));

    // The binary form is that of a plain object: it reads back as one with the same members.
    auto* r = dynamic_cast<Reference*> (eval ("r").getObject());
    ASSERT_NE (r, nullptr);
    juce::MemoryOutputStream content;
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        // Writes the content without a frame; size and marker are added by hand below.
        r->writeToStream (content);
    }

    juce::MemoryOutputStream framed;
    // The size counts the content alone, without the marker byte that follows it.
    framed.writeCompressedInt ((int) content.getDataSize());
    framed.writeByte ((char) juce::ObjectWithJSONConverter::objectMarker);
    framed << content;

    // The false means that the stream reads the memory in place, so "framed" must outlive it.
    juce::MemoryInputStream input (framed.getData(), framed.getDataSize(), false);
    const auto restored = juce::ObjectWithJSONConverter::readVarFromStream (input);
    ASSERT_NE (restored.getDynamicObject(), nullptr);
    // Both formats must describe the same object, so the JSON parsed above serves as the expected
    // result for the binary one.
    EXPECT_EQ (juce::JSON::toString (restored, true), juce::JSON::toString (parsed, true));
}

TEST_F (DynamicContainerRig, APanelBuiltBeforeItsPaintRoutineShowsItAtTheNextRepaintMessage)
{
    compileInterface();

    juce::Component host;
    host.setSize (300, 200);
    dyncomp::Root root (container()->getCurrentData());
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());
    // Waits for the panel and its two children, so the widgets are complete before any routine
    // exists.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return root.getNumChildBases() == 1 && root.getChildBase (0)->getNumChildBases() == 2; }));

    auto* panel = dynamic_cast<dyncomp::Panel*> (root.getChildBase (0));
    ASSERT_NE (panel, nullptr);
    EXPECT_FALSE (panel->isShowingScriptDrawing());

    // The point (100, 40) is clear of "b", which ends at 45 and 26.
    const auto pixel = [&host]
    {
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        host.paintEntireComponent (g, true);
        return image.getPixelAt (100, 40);
    };

    run ("r.setPaintRoutine (function (g) { calls.push (1); g.fillAll (0xFF00FF00); });");
    ASSERT_TRUE (waitForCalls (1));
    runMessageLoopFor (50);
    // The routine has already run, yet the panel was built without it and does not show it:
    // storing a drawing does not reconnect a finished widget.
    EXPECT_NE (pixel(), juce::Colour (0xFF00FF00));

    // The repaint message makes the panel pick up its graphics object.
    run ("r.sendRepaintMessage (false);");
    ASSERT_TRUE (runMessageLoopUntil ([&] { return pixel() == juce::Colour (0xFF00FF00); }));
    EXPECT_TRUE (panel->isShowingScriptDrawing());

    // The child widgets stay inside the panel that now draws the routine.
    ASSERT_EQ (panel->getNumChildBases(), 2);
    // The children hang in the inner component from getPanel(), while getChildBase still lists
    // them on the outer widget. Code walking the component tree has to allow for that extra level.
    EXPECT_EQ (panel->getChildBase (0)->getParentComponent(), &panel->getPanel());
    // The same numbers as in the data, so the inner component does not shift its children.
    EXPECT_EQ (panel->getChildBase (0)->getBounds(), juce::Rectangle<int> (5, 6, 40, 20));
    EXPECT_EQ (panel->getPanel().getProperties()["id"].toString(), "#p");

    host.removeChildComponent (&root);
}

TEST_F (DynamicContainerRig, PaintRoutinesSetWhileTheMessageThreadBuildsAndPaintsPanelsConcurrency)
{
    compileInterface ("reg painted = 0;");

    juce::Component host;
    host.setSize (300, 200);
    dyncomp::Root root (container()->getCurrentData());
    host.addAndMakeVisible (root);
    root.setBounds (host.getLocalBounds());
    std::atomic<bool> done { false };

    // The script thread registers drawing for new panels while the message thread creates,
    // reconnects and paints them.
    std::thread scriptThread ([this, &done]
    {
        // addChildComponent returns the new reference, so the routine is set in the same
        // statement. The message thread may build the panel before or after that, and both orders
        // must end with the drawing shown.
        for (int i = 0; i < 30; ++i)
            run ("r.addChildComponent ({\"id\": \"q" + juce::String (i) + "\", \"type\": \"ScriptPanel\"})"
                 ".setPaintRoutine (function (g) { painted++; g.fillAll (0xFF00FF00); });"
                 "r.sendRepaintMessage (true);");

        done = true;
    });

    // Painting takes turns with the message loop, so panels are painted in whatever stage of
    // building they have reached.
    while (! done.load())
    {
        runMessageLoopFor (3);
        juce::Image image (juce::Image::ARGB, 300, 200, true);
        juce::Graphics g (image);
        host.paintEntireComponent (g, true);
    }

    scriptThread.join();
    // A last message reconnects panels that were built before their routine was set.
    run ("r.sendRepaintMessage (true);");

    auto* panel = root.getNumChildBases() > 0 ? root.getChildBase (0) : nullptr;
    ASSERT_NE (panel, nullptr);

    // Counts the children that are panels and show a drawing. "b" and "l" fail the cast and are
    // skipped, so 30 stands for the added panels alone.
    const auto allDrawScript = [panel]
    {
        int n = 0;

        for (int i = 0; i < panel->getNumChildBases(); ++i)
            if (auto* p = dynamic_cast<dyncomp::Panel*> (panel->getChildBase (i)))
                n += p->isShowingScriptDrawing() ? 1 : 0;

        return n;
    };

    EXPECT_TRUE (runMessageLoopUntil ([&] { return allDrawScript() == 30; }, 5000)) << allDrawScript();
    // Repaints run the routines repeatedly, so the number is a lower bound: one run for each of
    // the 30 panels.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return (int) eval ("painted") >= 30; }, 5000));
    host.removeChildComponent (&root);
}

} // namespace orvo::testing

namespace orvo::testing
{

// The calls of a container's value and child callbacks each hold their container or reference.
// The processor deleted while they wait: they end with it, and nothing is touched afterwards.
TEST (DynamicContainerLifetimeConcurrency, AProcessorDeletedWhileItsContainersCallsWaitLeavesNothingBehind)
{
    // Each round needs an instrument of its own, because it ends with the script processor
    // deleted.
    for (int round = 0; round < 4; ++round)
    {
        ScriptProcessorInstrument s;
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var C = Content.addDynamicContainer (\"C\", 0, 0);\n"
            "reg calls = [];\n"
            "const var r = C.setData ({\"id\": \"p\", \"type\": \"ScriptPanel\", \"childComponents\": [{\"id\": \"b\", \"type\": \"Button\"}]});\n"
            "C.setValueCallback (function (id, v) { calls.push (id); });\n"
            "r.setChildCallback (function (id, added) { calls.push (id); });\n"
            "r.getComponent (\"b\").setControlCallback (function (v) { calls.push (v); });"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        {
            // The pool's thread waits for this lock, so the calls stay queued.
            const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
            // Leaves value, control and child calls waiting together: 20 values, one changed() and
            // one new child.
            const auto result = s.script->getScriptEngine()->execute (
                "for (var i = 0; i < 20; i++) r.getComponent (\"b\").setValueWithUndo (i);\n"
                "r.getComponent (\"b\").changed();\n"
                "r.addChildComponent ({\"id\": \"n\", \"type\": \"Button\"});", false, "test");
            ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        }

        // Odd rounds give the message loop 1 ms, so some of the work may have started. Even rounds
        // delete the processor with the queue untouched.
        if (round % 2 == 1)
            runMessageLoopFor (1);

        // s.script dangles after this and must not be used again in this round.
        s.sine->getMidiProcessorChain()->getHandler()->remove (s.script, true);
        // Time for leftovers to run: a call or message that still reached for the deleted
        // processor would do so here, while the rest of the instrument is alive.
        runMessageLoopFor (200);
    }
}

} // namespace orvo::testing

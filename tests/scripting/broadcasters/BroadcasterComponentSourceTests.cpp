/*
 * Attaches a script's broadcaster to component values, properties, visibility, mouse events, a
 * radio group and the interface size, and checks what its listener then hears. A test changes a
 * component with run(), which holds the script lock, and reads the listener's record back as one
 * string from calls(). A report may come later than the change that caused it, so the test pumps
 * the message loop until the expected text appears. Where nothing may arrive, it pumps for a fixed
 * 100 ms and expects an empty record.
 */
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_component_source_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;

/** A script with the knob K1, the buttons B1 to B3 of radio group 1, the broadcaster "b" and
    a listener that keeps what it hears in "calls".
*/
struct SourceScript
{
    // Both arguments are pasted into the script as source text. The parameters appear twice, as
    // the listener's parameter list and as the list it joins: "w, h" gives function(w, h) {
    // calls.push([w, h].join(",")); }, so the values 600 and 400 are kept as "600,400".
    SourceScript (const juce::String& defaultValues, const juce::String& parameters)
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
            "const var b1 = Content.addButton(\"B1\", 0, 50); b1.set(\"radioGroup\", 1);\n"
            "const var b2 = Content.addButton(\"B2\", 0, 100); b2.set(\"radioGroup\", 1);\n"
            "const var b3 = Content.addButton(\"B3\", 0, 150); b3.set(\"radioGroup\", 1);\n"
            "const var b = Engine.createBroadcaster(" + defaultValues + ");\n"
            "const var calls = [];\n"
            "b.addListener(\"\", \"L\", function(" + parameters + ") { calls.push([" + parameters + "].join(\",\")); });\n"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Returns the error text, which is empty on success, so a set-up can be checked with
    // isEmpty(). Tests that look for an error in the broadcaster ignore the result.
    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    // Calls are parted by "|" and the arguments within one by ",", so two calls with 1 and 2 read
    // "1,2|1,2". No calls read as an empty string.
    juce::String calls()                                { return get ("calls.join(\"|\")").toString(); }

    // Null if b is no broadcaster. The raw pointer holds no reference, so it is good only while
    // the script keeps b.
    ScriptBroadcaster* broadcaster()                    { return dynamic_cast<ScriptBroadcaster*> (get ("b").getObject()); }

    ScriptProcessorInstrument s;
};

// A name, a component object or a list may stand for components, and whatever matches none is left
// out of the result. Property ids are read in a similar way.
TEST (BroadcasterComponentSources, ComponentsAndPropertyIdsAreReadFromNamesObjectsAndArrays)
{
    SourceScript f ("[\"component\", \"value\"]", "c, v");

    struct Case { const char* value; const char* expectedIds; };

    // Of ["K1", 3, "Nope"] only K1 names a component of the script, so one entry remains. The
    // three entries of the third case come out as two, B3 before B1.
    const Case cases[] = {
        { "[\"K1\", 3, \"Nope\"]",        "K1" },
        { "\"B2\"",                        "B2" },
        { "[b3, { id: \"B1\" }, \"B1\"]",   "B3|B1" },
        { "[]",                            "" },
        { "k1",                            "K1" },
        { "7",                             "" },
    };

    for (const auto& c : cases)
    {
        juce::StringArray ids;

        for (const auto& component : ScriptBroadcaster::getComponentsFromVar (f.s.script, f.get (c.value)))
        {
            auto* sc = dynamic_cast<ScriptingApi::Content::ScriptComponent*> (component.getObject());
            ASSERT_NE (sc, nullptr) << c.value;
            ids.add (sc->getName().toString());
        }

        EXPECT_EQ (ids.joinIntoString ("|"), c.expectedIds) << c.value;
    }

    // Only the empty string is dropped: four entries become three, and the number 4 arrives as the
    // id "4".
    const auto propertyIds = ScriptBroadcaster::getPropertyIdsFromVar (f.get ("[\"text\", 4, \"\", \"visible\"]"));
    ASSERT_EQ (propertyIds.size(), 3);
    EXPECT_EQ (propertyIds[1], juce::Identifier ("4"));
    EXPECT_EQ (ScriptBroadcaster::getPropertyIdsFromVar (f.get ("\"x\"")), juce::Array<juce::Identifier> { "x" });

    const auto texts = ScriptBroadcaster::toVarArray (propertyIds);
    EXPECT_EQ (juce::JSON::toString (texts, true), "[\"text\", \"4\", \"visible\"]");
}

TEST (BroadcasterComponentSources, ValueChangesOfAttachedComponentsArriveWithTheComponent)
{
    SourceScript f ("[\"component\", \"value\"]", "c, v");
    // L would write the component as plain text, so M compares it with k1 and records "k1:" or
    // "other:" instead. The record is cleared last, so that nothing heard during the set-up
    // counts.
    ASSERT_TRUE (f.run ("b.attachToComponentValue(\"K1\", \"knobs\");"
                        "b.addListener(\"\", \"M\", function(c, v) { calls.push((c == k1 ? \"k1:\" : \"other:\") + v); });"
                        "calls.clear();").isEmpty());

    f.run ("k1.setValue(0.25);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("k1:0.25"); }, 5000)) << f.calls();

    // Removing the source stops the reports.
    EXPECT_TRUE ((bool) f.get ("b.removeSource(\"knobs\")"));
    f.run ("calls.clear(); k1.setValue(0.5);");
    testing::runMessageLoopFor (100);
    EXPECT_EQ (f.calls(), "");
}

TEST (BroadcasterComponentSources, PropertyChangesArriveWithComponentAndPropertyName)
{
    SourceScript f ("[\"component\", \"property\", \"value\"]", "c, p, v");
    ASSERT_TRUE (f.run ("b.addListener(\"\", \"M\", function(c, p, v) { calls.push((c == k1 ? \"k1:\" : \"b1:\") + p + \"=\" + v); });"
                        "k1.set(\"text\", \"first\");"
                        "b.attachToComponentProperties([\"K1\", b1], \"text\", \"props\"); calls.clear();").isEmpty());

    f.run ("k1.set(\"text\", \"second\");");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("k1:text=second"); }, 5000)) << f.calls();

    f.run ("calls.clear(); b1.set(\"text\", \"third\");");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("b1:text=third"); }, 5000)) << f.calls();
    // One initial message for each pair of component and property: two components times one
    // property make two.
    EXPECT_EQ (f.broadcaster()->getSource (0)->getNumInitialMessages(), 2);
}

TEST (BroadcasterComponentSources, APropertyIdAComponentLacksIsReported)
{
    SourceScript f ("[\"component\", \"property\", \"value\"]", "c, p, v");
    f.run ("b.attachToComponentProperties(\"K1\", [\"text\", \"noSuchProperty\"], \"props\");");

    auto* b = f.broadcaster();
    ASSERT_NE (b, nullptr);
    // The last value of errorBroadcaster is a pair of the item concerned and the message; only the
    // message is checked here.
    EXPECT_EQ (std::get<1> (b->errorBroadcaster.getLastValue()), "Illegal property id: noSuchProperty");
    EXPECT_EQ (b->getNumSources(), 1);
}

TEST (BroadcasterComponentSources, VisibilityChangesArriveWithTheComponentId)
{
    SourceScript f ("[\"id\", \"visible\"]", "i, v");
    ASSERT_TRUE (f.run ("b.attachToComponentVisibility(\"K1\", \"vis\");").isEmpty());
    // Attaching reports the current state at once: the text is there without any run of the
    // message loop. True is written as 1 and false as 0.
    EXPECT_EQ (f.calls(), "K1,1");

    f.run ("calls.clear(); k1.set(\"visible\", false);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("K1,0"); }, 5000)) << f.calls();

    // The other components' visibility is none of its business.
    f.run ("calls.clear(); b2.set(\"visible\", false);");
    // The wait gives a wrong report the time to arrive; without it the empty record would prove
    // nothing.
    testing::runMessageLoopFor (100);
    EXPECT_EQ (f.calls(), "");
}

TEST (BroadcasterComponentSources, MouseEventsRegisterTheBroadcasterAtTheNamedLevel)
{
    struct Case { const char* level; int expected; };
    // The names are matched with their case: "clicks only" is no known level and gives -1, yet the
    // listener is registered all the same, as the size check below shows.
    const Case cases[] = { { "No Callbacks", 0 }, { "Clicks Only", 2 }, { "All Callbacks", 5 }, { "clicks only", -1 } };

    for (const auto& c : cases)
    {
        SourceScript f ("[\"component\", \"event\"]", "c, e");
        f.run (juce::String ("b.attachToComponentMouseEvents([\"K1\", b1], \"") + c.level + "\", \"mouse\");");

        auto* k1 = f.s.script->getScriptingContent()->getComponentById ("K1");
        ASSERT_NE (k1, nullptr);
        ASSERT_EQ (k1->getMouseListeners().size(), 1) << c.level;
        EXPECT_EQ (k1->getMouseListeners().getFirst().callbackLevel, c.expected) << c.level;
        EXPECT_EQ (k1->getMouseListeners().getFirst().listener.get(), static_cast<ConstScriptingObject*> (f.broadcaster()));

        // From now on repeated messages are delivered too.
        f.run ("calls.clear(); b.sendSyncMessage([1, 2]); b.sendSyncMessage([1, 2]);");
        EXPECT_EQ (f.calls(), "1,2|1,2") << c.level;

        // Removing the source unregisters it.
        f.run ("b.removeAllSources();");
        EXPECT_EQ (k1->getMouseListeners().size(), 0) << c.level;
    }
}

TEST (BroadcasterComponentSources, RemovingAValueSourceLeavesALaterBroadcasterListening)
{
    SourceScript f ("[\"component\", \"value\"]", "c, v");
    // Both broadcasters watch K1 and only the earlier one lets go. Its removal must not take away
    // the registration of the later one on the same knob.
    ASSERT_TRUE (f.run ("const var later = Engine.createBroadcaster([\"component\", \"value\"]);"
                        "later.addListener(\"\", \"M\", function(c, v) { calls.push(\"later:\" + v); });"
                        "b.attachToComponentValue(\"K1\", \"first\");"
                        "later.attachToComponentValue(\"K1\", \"second\");"
                        "b.removeSource(\"first\"); calls.clear();").isEmpty());

    f.run ("k1.setValue(0.5);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("later:0.5"); }, 5000)) << f.calls();
}

TEST (BroadcasterComponentSources, AValueSourceOnABroadcasterWithoutTwoArgumentsIsReported)
{
    SourceScript f ("[\"a\", \"c\", \"d\"]", "a, c, d");
    f.run ("b.attachToComponentValue(\"K1\", \"knobs\");");

    auto* b = f.broadcaster();
    ASSERT_NE (b, nullptr);
    // The source is added although it does not fit, and the error names it: the item reported is
    // source 0 itself.
    EXPECT_EQ (b->getNumSources(), 1);

    const auto& [item, message] = b->errorBroadcaster.getLastValue();
    EXPECT_EQ (item, b->getSource (0).get());
    EXPECT_EQ (message, "If you want to attach a broadcaster to value events, it needs two parameters (component, value)");
}

// Positions count from 0 within the group: B1 is 0, B2 is 1 and B3 is 2.
TEST (BroadcasterComponentSources, ARadioGroupSendsThePositionOfTheButtonSwitchedOn)
{
    SourceScript f ("{ index: 0 }", "i");
    ASSERT_TRUE (f.run ("b.attachToRadioGroup(1, \"radio\"); calls.clear();").isEmpty());

    f.run ("b2.setValue(1);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("1"); }, 5000)) << f.calls();
    EXPECT_EQ ((int) f.get ("b.index"), 1);

    // A message switches the buttons to its first value.
    f.run ("b.sendSyncMessage(2);");
    // 2 is the position of B3, so B2, on until now, goes off and B3 comes on.
    EXPECT_FALSE ((bool) f.get ("b1.getValue()"));
    EXPECT_FALSE ((bool) f.get ("b2.getValue()"));
    EXPECT_TRUE ((bool) f.get ("b3.getValue()"));
}

TEST (BroadcasterComponentSources, TheInterfaceSizeArrivesAsWidthAndHeight)
{
    SourceScript f ("[\"w\", \"h\"]", "w, h");
    ASSERT_TRUE (f.run ("Content.makeFrontInterface(600, 400); b.attachToInterfaceSize(\"size\");").isEmpty());
    EXPECT_TRUE (f.calls().contains ("600,400")) << f.calls();

    // Only the width changes, but both values are sent: the height of 400 comes along.
    f.run ("calls.clear(); Content.setWidth(640);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.calls().contains ("640,400"); }, 5000)) << f.calls();
}

} // namespace broadcaster_component_source_tests
} // namespace orvo

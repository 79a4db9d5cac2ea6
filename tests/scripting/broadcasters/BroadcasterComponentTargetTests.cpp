/*
 * Sends messages through a broadcaster that has components as targets and checks what becomes of
 * their properties and values. ComponentScript makes three knobs and a broadcaster from the
 * default values a test passes in. The messages go out with sendSyncMessage, so the knobs can be
 * read right after run() returns, with no message loop. A target that fails leaves its message in
 * the broadcaster's last result, which lastError() reads.
 */
#include "scripting/broadcasters/BroadcasterItems.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_component_target_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;

/** A script with the knobs K1, K2 and K3 and the broadcaster "b" made from the value. */
struct ComponentScript
{
    // The text becomes part of the script: { v: 0 } makes a broadcaster of one argument, ["a",
    // "c"] one of two.
    explicit ComponentScript (const juce::String& defaultValues)
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
                                                                         "const var k2 = Content.addKnob(\"K2\", 150, 0);\n"
                                                                         "const var k3 = Content.addKnob(\"K3\", 300, 0);\n"
                                                                         "const var b = Engine.createBroadcaster(" + defaultValues + ");\n"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    juce::String run (const juce::String& statements)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statements, false);
        return r.failed() ? r.getErrorMessage() : juce::String();
    }

    juce::String lastError()
    {
        auto* b = dynamic_cast<ScriptBroadcaster*> (get ("b").getObject());
        // A missing b gives a text of its own, so that it cannot pass for success in a check for
        // an empty error.
        return b != nullptr ? b->getLastResult().getErrorMessage() : juce::String ("no broadcaster");
    }

    ScriptProcessorInstrument s;
};

TEST (BroadcasterComponentTargets, PropertiesWithoutFunctionGoToEveryComponentButTheSender)
{
    ComponentScript f ("[\"component\", \"property\", \"value\"]");
    // The empty string stands where a function would, so the message itself says what to set:
    // component, property and value. K1 is the sender of the message below and is passed over.
    ASSERT_TRUE (f.run ("b.addComponentPropertyListener([\"K1\", k2, \"K3\"], \"text\", \"p\", \"\");").isEmpty());

    f.run ("b.sendSyncMessage([k1, \"text\", \"new\"]);");
    EXPECT_NE (f.get ("k1.get(\"text\")").toString(), "new");
    EXPECT_EQ (f.get ("k2.get(\"text\")").toString(), "new");
    EXPECT_EQ (f.get ("k3.get(\"text\")").toString(), "new");
    EXPECT_TRUE (f.lastError().isEmpty()) << f.lastError();
}

TEST (BroadcasterComponentTargets, APropertyFunctionMustReturnAValue)
{
    ComponentScript f ("{ v: 0 }");
    // For v = 1 the function ends without a return and the target fails. For v = 2 it returns "t"
    // + index + v, with the index counted over the listed components: "t02" for K1 and "t12" for
    // K2.
    f.run ("b.addComponentPropertyListener([k1, k2], [\"text\"], \"p\", function(index, v) { if (v > 1) return \"t\" + index + v; });");

    f.run ("b.sendSyncMessage(1);");
    EXPECT_EQ (f.lastError(), "You need to return a value");

    f.run ("b.sendSyncMessage(2);");
    EXPECT_TRUE (f.lastError().isEmpty()) << f.lastError();
    EXPECT_EQ (f.get ("k1.get(\"text\")").toString(), "t02");
    EXPECT_EQ (f.get ("k2.get(\"text\")").toString(), "t12");
}

TEST (BroadcasterComponentTargets, AnUnknownPropertyFailsAfterTheOnesBeforeItWereSet)
{
    ComponentScript f ("{ v: 0 }");
    // Properties are set in the order listed and nothing is undone: "text" already holds "x4" when
    // the unknown name stops the target.
    f.run ("b.addComponentPropertyListener(k1, [\"text\", \"noSuchProperty\"], \"p\", function(index, v) { return \"x\" + v; });");

    f.run ("b.sendSyncMessage(4);");
    EXPECT_EQ (f.lastError(), "illegal property noSuchProperty");
    EXPECT_EQ (f.get ("k1.get(\"text\")").toString(), "x4");
}

TEST (BroadcasterComponentTargets, AValueFunctionHearsTheIndexFirstThenTheValues)
{
    ComponentScript f ("[\"a\", \"c\"]");
    // With a = 3 and c = 4, K1 at index 0 gets 0 + 30 + 4 = 34 and K2 at index 1 gets 100 + 30 + 4
    // = 134.
    f.run ("b.addComponentValueListener([k1, k2], \"v\", function(index, a, c) { return index * 100 + a * 10 + c; });");

    f.run ("b.sendSyncMessage([3, 4]);");
    EXPECT_EQ ((int) f.get ("k1.getValue()"), 34);
    EXPECT_EQ ((int) f.get ("k2.getValue()"), 134);
}

TEST (BroadcasterComponentTargets, WithoutFunctionEveryComponentTakesTheLastValue)
{
    ComponentScript f ("[\"a\", \"c\"]");
    // 0 is no function, so the last of the message's values is used: 0.75, not 3. K2 is not listed
    // and stays at 0.
    f.run ("b.addComponentValueListener([\"K1\", \"K3\"], \"v\", 0);");

    f.run ("b.sendSyncMessage([3, 0.75]);");
    EXPECT_DOUBLE_EQ ((double) f.get ("k1.getValue()"), 0.75);
    EXPECT_DOUBLE_EQ ((double) f.get ("k3.getValue()"), 0.75);
    EXPECT_DOUBLE_EQ ((double) f.get ("k2.getValue()"), 0.0);
}

TEST (BroadcasterComponentTargets, RefreshModesComeFromTheirNames)
{
    using Item = ScriptBroadcaster::ComponentRefreshItem;

    struct Case { const char* name; Item::RefreshMode mode; };
    // Names are matched with their case, so "Repaint" is unknown, as is the empty string.
    const Case cases[] = {
        { "repaint", Item::repaintMode }, { "changed", Item::changedMode },
        { "updateValueFromProcessorConnection", Item::updateFromProcessorMode }, { "loseFocus", Item::loseFocusMode },
        { "resetValueToDefault", Item::resetToDefaultMode }, { "Repaint", Item::unknownMode }, { "", Item::unknownMode },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Item::getRefreshMode (c.name), c.mode) << c.name;
}

TEST (BroadcasterComponentTargets, ARefreshTargetResetsItsComponentsAndStampsTheTime)
{
    ComponentScript f ("{ v: 0 }");
    f.run ("k1.setValue(0.5); k2.setValue(0.5);");
    f.run ("b.addComponentRefreshListener([\"K1\"], \"resetValueToDefault\", \"r\");");
    // A mode of unknown name leaves K2 alone, so its value is still 0.5 at the end.
    f.run ("b.addComponentRefreshListener([\"K2\"], \"unknown\", \"u\");");

    auto* b = dynamic_cast<ScriptBroadcaster*> (f.get ("b").getObject());
    ASSERT_NE (b, nullptr);
    auto* item = dynamic_cast<ScriptBroadcaster::ComponentRefreshItem*> (b->getTarget (0).get());
    ASSERT_NE (item, nullptr);

    // Adding ran it once with the defined default already.
    EXPECT_NE (item->timeSlots[0]->lastTime.load(), 0);
    // Set again because the reset on adding has already taken away the first 0.5; otherwise the
    // check below would pass without the message.
    f.run ("k1.setValue(0.5);");
    f.run ("b.sendSyncMessage(1);");

    EXPECT_NE ((double) f.get ("k1.getValue()"), 0.5);
    EXPECT_DOUBLE_EQ ((double) f.get ("k2.getValue()"), 0.5);
}

} // namespace broadcaster_component_target_tests
} // namespace orvo

#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "tests/support/MessageLoop.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_teardown_tests
{

using ScriptingObjects::ScriptBroadcaster;
using testing::ScriptProcessorInstrument;

/** A script that keeps the broadcaster "b" in a const variable and hands it a function that
    calls the broadcaster through that variable and has run.
*/
struct HolderCase
{
    const char* name;
    const char* code;
};

// The broadcaster holds the function, and the function's call through the const variable holds
// the broadcaster: the engine's end must break that ring, or both outlive the script.
TEST (BroadcasterTeardown, AFunctionThatCallsItsBroadcasterDoesNotKeepItAlive)
{
    const HolderCase cases[] = {
        { "menu state", "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
                        "b.attachToContextMenu(\"K1\", function(type, index) { return b.isBypassed(); }, [\"A\"], \"\", false);\n" },
        { "menu state, refreshed", "const var k1 = Content.addKnob(\"K1\", 0, 0);\n"
                                   "b.attachToContextMenu(\"K1\", function(type, index) { return b.isBypassed(); }, [\"A\"], \"\", true);\n"
                                   "b.refreshContextMenuState();\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::WeakReference<ScriptBroadcaster> weak;

        {
            ScriptProcessorInstrument s;
            const auto r = s.compile (ScriptProcessorInstrument::makeScript (
                juce::String ("const var b = Engine.createBroadcaster({ id: \"B\", args: [\"a\"] });\n") + c.code));
            ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

            weak = dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked ("b").getObject());
            ASSERT_NE (weak.get(), nullptr);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (weak.get(), nullptr);
    }
}

/** The instrument of the script with a second sine, "Other", whose parameter 0 and bypass state
    the broadcasters watch; the script counts what they hear in "heard".
*/
struct WatchedModule
{
    WatchedModule()
    {
        other = new SineSynth (&s.instrument, "Other", 8);
        other->ensureDefaultEnvelope();
        s.instrument.getMainSynthChain()->getHandler()->add (other, nullptr);
    }

    juce::String compileWatchers()
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "reg heard = 0;\n"
            "const var values = Engine.createBroadcaster({ id: \"V\", args: [\"processorId\", \"parameterId\", \"value\"] });\n"
            "values.attachToModuleParameter(\"Other\", [0], \"\");\n"
            "values.addListener(\"\", \"\", function(m, p, v) { heard += 1; });\n"
            "const var bypass = Engine.createBroadcaster({ id: \"P\", args: [\"processorId\", \"parameterId\", \"value\"] });\n"
            "bypass.attachToModuleParameter(\"Other\", \"Bypassed\", \"\");\n"
            "bypass.addListener(\"\", \"\", function(m, p, v) { heard += 100; });\n"));
        return r.r.wasOk() ? juce::String() : r.r.getErrorMessage();
    }

    ScriptBroadcaster* get (const char* name)  { return dynamic_cast<ScriptBroadcaster*> (s.evaluateLocked (name).getObject()); }
    int heard()                                 { return (int) s.evaluateLocked ("heard"); }

    ScriptProcessorInstrument s;
    SineSynth* other = nullptr;
};

// A recompile drops the broadcasters of the old script: their module registrations must go with
// them, or the module's next change reaches freed listeners (AddressSanitizer) and the new
// script's listeners hear it twice.
TEST (BroadcasterTeardown, BroadcastersDroppedByARecompileLeaveNoRegistrationOnTheirModule)
{
    WatchedModule w;
    ASSERT_EQ (w.compileWatchers(), "");

    juce::WeakReference<ScriptBroadcaster> oldValues (w.get ("values")), oldBypass (w.get ("bypass"));
    ASSERT_NE (oldValues.get(), nullptr);
    ASSERT_NE (oldBypass.get(), nullptr);

    ASSERT_EQ (w.compileWatchers(), "");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return oldValues.get() == nullptr && oldBypass.get() == nullptr; }, 5000));

    testing::runMessageLoopFor (100);
    ASSERT_TRUE (w.s.script->getScriptEngine()->execute ("heard = 0;", false).wasOk());

    w.other->setAttribute (0, 0.3f, dispatch::DispatchType::sync);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return w.heard() >= 1; }, 5000));
    w.other->setBypassed (true, dispatch::DispatchType::sync);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return w.heard() >= 101; }, 5000));

    testing::runMessageLoopFor (150);
    EXPECT_EQ (w.heard(), 101);
}

// The module goes first: the broadcasters that watched it must not reach it when they go.
TEST (BroadcasterTeardown, AModuleDeletedBeforeItsBroadcastersIsNotTouchedWhenTheyGo)
{
    WatchedModule w;
    ASSERT_EQ (w.compileWatchers(), "");

    juce::WeakReference<ScriptBroadcaster> oldValues (w.get ("values"));
    ASSERT_NE (oldValues.get(), nullptr);

    w.s.instrument.getMainSynthChain()->getHandler()->remove (w.other, true);
    w.other = nullptr;
    testing::runMessageLoopFor (100);

    ASSERT_TRUE (w.s.compile (ScriptProcessorInstrument::makeScript ("reg heard = 0;")).r.wasOk());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return oldValues.get() == nullptr; }, 5000));
}

} // namespace broadcaster_teardown_tests
} // namespace orvo

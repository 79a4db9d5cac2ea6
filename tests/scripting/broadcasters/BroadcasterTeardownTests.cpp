#include "scripting/broadcasters/ScriptBroadcaster.h"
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

} // namespace broadcaster_teardown_tests
} // namespace orvo

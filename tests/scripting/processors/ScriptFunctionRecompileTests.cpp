#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "language/interpreter/ScriptingObject.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::ScriptProcessorInstrument;

// A script object handed to a function that it holds as its callback: the function's last call
// keeps the object, the object keeps the function. The recompile must end both.
TEST (ScriptFunctionRecompile, AnObjectPassedToItsOwnCallbackIsDeletedAfterTheRecompile)
{
    const struct { const char* name; const char* code; } cases[] = {
        { "timer", "const var o = Engine.createTimerObject();\n"
                   "var callback = function(owner) { return 1; };\n"
                   "o.setTimerCallback(callback);\n"
                   "callback(o);\n" },
        { "broadcaster", "const var o = Engine.createBroadcaster({ id: \"B\", args: [\"x\"] });\n"
                         "var callback = function(owner) { return 1; };\n"
                         "o.addListener(\"\", \"\", callback);\n"
                         "callback(o);\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ScriptProcessorInstrument s;

        const auto r = s.compile (ScriptProcessorInstrument::makeScript (c.code));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        const juce::WeakReference<ConstScriptingObject> weak (dynamic_cast<ConstScriptingObject*> (s.evaluateLocked ("o").getObject()));
        ASSERT_NE (weak.get(), nullptr);

        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var x = 1;")).r.wasOk());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        EXPECT_EQ (weak.get(), nullptr);
    }
}

} // namespace orvo

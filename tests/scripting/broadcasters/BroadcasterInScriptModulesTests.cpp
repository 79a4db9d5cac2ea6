/*
 * Compiles one short script in an effect, a pitch-chain and a gain-chain module, and checks for
 * each that the script can create a broadcaster and that its listener hears a synchronous message.
 */
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace broadcaster_in_script_modules_tests
{

using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

TEST (BroadcasterInScriptModules, EveryScriptModuleTypeCreatesBroadcasters)
{
    struct Case { const char* type; Place place; };
    const Case cases[] = { { "ScriptFX", Place::effectChain }, { "ScriptEnvelopeModulator", Place::pitchChain },
                           { "ScriptVoiceStartModulator", Place::gainChain } };

    for (const auto& c : cases)
    {
        // A new instrument for each case keeps the modules and registers of one type out of the
        // next.
        ScriptModuleInstrument s;
        auto* jp = s.add<JavascriptProcessor> (c.place, c.type);
        ASSERT_NE (jp, nullptr) << c.type;

        // The listener is the only writer of "heard" after its start at 0, so 7 proves the
        // delivery; the default 1 or the initial 0 would fail the check.
        ScriptModuleInstrument::setCallback (*jp, 0, "const var b = Engine.createBroadcaster({ v: 1 });\n"
                                                     "reg heard = 0;\n"
                                                     "b.addListener(\"\", \"L\", function(v) { heard = v; });\n"
                                                     "b.sendSyncMessage(7);\n");
        const auto r = ScriptModuleInstrument::compile (*jp);
        ASSERT_TRUE (r.wasOk()) << c.type << ": " << r.getErrorMessage();

        auto* b = dynamic_cast<ScriptingObjects::ScriptBroadcaster*> (jp->getScriptEngine()->evaluate ("b").getObject());
        ASSERT_NE (b, nullptr) << c.type;
        EXPECT_EQ ((int) jp->getScriptEngine()->evaluate ("heard"), 7) << c.type;
    }
}

} // namespace broadcaster_in_script_modules_tests
} // namespace orvo

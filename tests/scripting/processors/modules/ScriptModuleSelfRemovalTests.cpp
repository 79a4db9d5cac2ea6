#include "scripting/processors/JavascriptProcessor.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptModuleInstrument;
using Place = ScriptModuleInstrument::Place;

bool chainHolds (Chain* chain, const Processor* p)
{
    auto* handler = chain->getHandler();

    for (int i = 0; i < handler->getNumProcessors(); ++i)
        if (handler->getProcessor (i) == p)
            return true;

    return false;
}
} // namespace

// Removing the module that runs the script would delete the script while its onInit (or any
// later callback) still runs. Script effects have no Synth object, so only modulators can ask.
TEST (ScriptModuleSelfRemoval, AScriptModuleCannotRemoveItselfThroughItsHandle)
{
    struct Case { Place place; const char* type; const char* removal; };

    const Case cases[] = {
        { Place::gainChain,   "ScriptVoiceStartModulator", "Synth.removeModulator (Synth.getModulator ('Script'))" },
        { Place::pitchChain,  "ScriptEnvelopeModulator",   "Synth.removeModulator (Synth.getModulator ('Script'))" },
    };

    for (const auto& c : cases)
    {
        ScriptModuleInstrument s;
        auto* chain = s.getChain (c.place);
        auto* module = s.add<JavascriptProcessor> (c.place, c.type);
        ASSERT_NE (module, nullptr) << c.type;

        ScriptModuleInstrument::setCallback (*module, 0, juce::String ("reg removed = ") + c.removal + "; reg after = 1;");
        const auto r = ScriptModuleInstrument::compile (*module);
        ASSERT_TRUE (r.wasOk()) << c.type << ": " << r.getErrorMessage();

        // A removal would have handed the module to the message thread for deletion.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        ASSERT_TRUE (chainHolds (chain, dynamic_cast<Processor*> (module))) << c.type;
        EXPECT_EQ (module->getScriptEngine()->evaluate ("removed"), juce::var (false)) << c.type;
        EXPECT_EQ (module->getScriptEngine()->evaluate ("after"), juce::var (1)) << c.type;
    }
}

} // namespace orvo

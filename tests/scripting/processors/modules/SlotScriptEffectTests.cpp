#include "engine/modules/effects/SlotFX.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
struct CompileLog  : public GlobalScriptCompileListener
{
    void onScriptCompiled (JavascriptProcessorBase* p) override    { compiled.add (p); }
    juce::Array<JavascriptProcessorBase*> compiled;
};

struct SlotScriptEffect  : public ::testing::Test,
                           public ScriptModuleInstrument
{
};
} // namespace

TEST_F (SlotScriptEffect, AScriptEffectPutIntoASlotIsCompiledThere)
{
    auto* slot = add<SlotFX> (Place::effectChain, "SlotFX", "Slot");
    ASSERT_NE (slot, nullptr);

    CompileLog log;
    instrument.addScriptCompileListener (&log);

    ASSERT_TRUE (slot->setEffect ("ScriptFX", true));
    auto* script = dynamic_cast<JavascriptProcessorBase*> (slot->getCurrentEffect());
    ASSERT_NE (script, nullptr);
    EXPECT_TRUE (slot->holdsScriptEffect());
    EXPECT_TRUE (runMessageLoopUntil ([&] { return log.compiled.contains (script); }, 3000));

    ASSERT_TRUE (slot->setEffect ("SimpleGain", true));
    EXPECT_FALSE (slot->holdsScriptEffect());

    instrument.removeScriptCompileListener (&log);
}

} // namespace orvo::testing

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

TEST_F (SlotScriptEffect, TheScriptEffectFlagMovesWithItsEffectWhenSlotsSwap)
{
    auto* scripted = add<SlotFX> (Place::effectChain, "SlotFX", "Scripted");
    auto* plain = add<SlotFX> (Place::effectChain, "SlotFX", "Plain");
    ASSERT_NE (scripted, nullptr);
    ASSERT_NE (plain, nullptr);

    ASSERT_TRUE (scripted->setEffect ("ScriptFX", true));
    ASSERT_TRUE (plain->setEffect ("SimpleGain", true));
    ASSERT_TRUE (scripted->swap (plain));

    EXPECT_NE (dynamic_cast<JavascriptProcessorBase*> (plain->getCurrentEffect()), nullptr);
    EXPECT_TRUE (plain->holdsScriptEffect());
    EXPECT_FALSE (scripted->holdsScriptEffect());
}

} // namespace orvo::testing

/*
 * Loads script effects into effect slots, and node networks into a script effect, and checks what
 * slot, handle and module then report. The first two tests drive SlotFX directly through setEffect
 * and swap. The other two put a ScriptingSlotFX handle on a JavascriptMasterEffect, where the name
 * given to setEffect is that of a DspNetwork; the outcome is read both through the handle and from
 * the module, which must agree.
 */
#include "engine/modules/effects/SlotFX.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"
#include "scripting/objects/ScriptingSlotFX.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "tests/scripting/processors/modules/ScriptModuleInstrument.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo::testing
{
namespace
{
// Records the processor of each compile notification. The pointers serve for comparison only and
// are not dereferenced.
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
    // Registered before the effect is loaded, so that a compilation finishing within setEffect is
    // recorded too.
    instrument.addScriptCompileListener (&log);

    ASSERT_TRUE (slot->setEffect ("ScriptFX", true));
    auto* script = dynamic_cast<JavascriptProcessorBase*> (slot->getCurrentEffect());
    ASSERT_NE (script, nullptr);
    EXPECT_TRUE (slot->holdsScriptEffect());
    // Waits for this very processor, since a notification from another script would prove nothing
    // about the slot. The message loop runs for up to 3000 ms meanwhile.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return log.compiled.contains (script); }, 3000));

    ASSERT_TRUE (slot->setEffect ("SimpleGain", true));
    // The flag describes the current effect, so loading one without a script has to reset it.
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

    // The cast shows that the effect itself has moved; the flags must then agree with it on both
    // sides. A flag left behind would have one slot deny its script and the other claim one.
    EXPECT_NE (dynamic_cast<JavascriptProcessorBase*> (plain->getCurrentEffect()), nullptr);
    EXPECT_TRUE (plain->holdsScriptEffect());
    EXPECT_FALSE (scripted->holdsScriptEffect());
}

// A script effect holds node networks: a slot handle on it loads a network by name instead of
// an effect, and reads and clears what it holds.
TEST_F (SlotScriptEffect, ASlotHandleOnAModuleThatHoldsNetworksLoadsAndReadsANetworkByName)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "FX");
    ASSERT_NE (fx, nullptr);

    ScriptingObjects::ScriptingSlotFX handle (fx, fx);
    EXPECT_TRUE (handle.getCurrentEffect().isUndefined());
    EXPECT_EQ (handle.getCurrentEffectId(), "");
    EXPECT_TRUE (handle.getParameterProperties().isUndefined());

    const auto first = handle.setEffect ("Net");
    auto* network = dynamic_cast<lattix::DspNetwork*> (first.getObject());
    ASSERT_NE (network, nullptr);
    EXPECT_EQ (fx->getActiveNetwork(), network);
    // Comparing object pointers tells a reused network from a new one with the same id.
    EXPECT_EQ (handle.setEffect ("Net").getObject(), network) << "the active network of that id is not rebuilt";
    EXPECT_EQ (handle.getCurrentEffect().getObject(), network);
    EXPECT_EQ (handle.getCurrentEffectId(), "Net");
    EXPECT_EQ (handle.getModuleList().size(), 0);

    // Describes a parameter directly in the network's tree. The three numbers differ from one
    // another, so a mix-up of minimum, maximum and default would show.
    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Volume", nullptr);
    p.setProperty ("MinValue", -100.0, nullptr);
    p.setProperty ("MaxValue", 0.0, nullptr);
    p.setProperty ("DefaultValue", -6.0, nullptr);
    network->getRootNode()->getValueTree().getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);

    // The properties come from the tree entry just added: ID is returned as "text", MinValue as
    // "min", MaxValue as "max" and DefaultValue as "defaultValue".
    const auto properties = handle.getParameterProperties();
    ASSERT_EQ (properties.size(), 1);
    EXPECT_EQ (properties[0]["text"].toString(), "Volume");
    EXPECT_DOUBLE_EQ ((double) properties[0]["defaultValue"], -6.0);
    EXPECT_DOUBLE_EQ ((double) properties[0]["min"], -100.0);
    EXPECT_DOUBLE_EQ ((double) properties[0]["max"], 0.0);

    // another name drops the old network and makes the new one active
    auto* other = dynamic_cast<lattix::DspNetwork*> (handle.setEffect ("Other").getObject());
    ASSERT_NE (other, nullptr);
    // A count of 1, not 2, shows that "Net" was removed and not just made inactive.
    EXPECT_EQ (fx->getNumNetworks(), 1);
    EXPECT_EQ (handle.getCurrentEffectId(), "Other");

    handle.clear();
    EXPECT_EQ (fx->getNumNetworks(), 0);
    EXPECT_TRUE (handle.getCurrentEffect().isUndefined());
}

// Loading a network, dropping it or describing its parameters allocates: on the audio thread
// the handle on a module that holds networks does none of it.
TEST_F (SlotScriptEffect, ASlotHandleOnAModuleThatHoldsNetworksRefusesToChangeOrDescribeThemOnTheAudioThread)
{
    auto* fx = add<JavascriptMasterEffect> (Place::effectChain, "ScriptFX", "FX");
    ASSERT_NE (fx, nullptr);

    ScriptingObjects::ScriptingSlotFX handle (fx, fx);
    auto* network = dynamic_cast<lattix::DspNetwork*> (handle.setEffect ("Net").getObject());
    ASSERT_NE (network, nullptr);

    juce::ValueTree p ("Parameter");
    p.setProperty ("ID", "Volume", nullptr);
    // Gives the network something to describe, so that an undefined answer below cannot be put
    // down to a lack of parameters.
    network->getRootNode()->getValueTree().getOrCreateChildWithName ("Parameters", nullptr).addChild (p, -1, nullptr);

    // A fresh juce::var is void, which is not the same as undefined, so the checks below pass only
    // if both calls really returned undefined.
    juce::var loaded, properties;

    std::thread audio ([&]
    {
        auto& handler = instrument.getKillStateHandler();
        // The call takes no thread id, so it has to run on the thread that is to count as the
        // audio thread, ahead of the calls under test.
        handler.addThreadIdToAudioThreadList();
        loaded = handle.setEffect ("Other");
        properties = handle.getParameterProperties();
        handle.clear();
        // Taken off the list before the thread ends, as the system may give its id to a later
        // thread.
        handler.removeThreadIdFromAudioThreadList();
    });

    // The results are written on the other thread, so they may be read only after the join.
    audio.join();

    EXPECT_TRUE (loaded.isUndefined());
    EXPECT_TRUE (properties.isUndefined());
    // The same pointer and a count of 1 cover both refusals: setEffect would have made "Other"
    // active, and clear would have left no network.
    EXPECT_EQ (fx->getActiveNetwork(), network);
    EXPECT_EQ (fx->getNumNetworks(), 1);
}

} // namespace orvo::testing

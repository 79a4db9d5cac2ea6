#include "app/frontend/FrontendProcessor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "scripting/processors/modules/JavascriptMasterEffect.h"
#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"

#include <gtest/gtest.h>

namespace orvo
{

namespace
{
juce::MidiBuffer makeNotes()
{
    juce::MidiBuffer midi;

    for (int i = 0; i < 16; ++i)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 301 * i);
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 6000 + 97 * i);
    }

    return midi;
}

/** The blocking locks other than the one JUCE takes in every block (its message manager
    guards the id of its thread with a mutex), as the guard's own check counts them.
*/
int countForbiddenBlockingLocks()
{
    int forbidden = 0;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
    {
        if (site.kind != "blocking lock")
            continue;

        bool allowed = false;

        for (const auto& frame : site.stack)
            allowed = allowed || frame.contains ("juce::MessageManager::isThisTheMessageThread");

        if (! allowed)
            forbidden += site.count;
    }

    return forbidden;
}

bool isClean (const testing::RealtimeCounts& c)
{
    return c.allocations == 0 && c.deallocations == 0 && c.lockWaits == 0 && countForbiddenBlockingLocks() == 0;
}

/** Renders one guard row at one block pattern; returns the watched blocks' counts. */
template <typename ScriptType>
testing::RealtimeCounts renderRow (const char* rowType, const std::vector<int>& pattern, float& outputLevel, int& scriptBlocks)
{
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::RenderThread renderThread;

    testing::getGuardedModule (rowType).build (instrument);
    instrument.prepareToPlay (44100.0, testing::HostSimulation::getLargestBlock (pattern));

    testing::HostSimulation host (instrument, renderThread, makeNotes(), pattern, 12000);
    host.renderUntil();

    outputLevel = host.getOutput().getMagnitude (0, 0, 12000);

    ProcessorIterator<ScriptType> scripts (instrument.getMainSynthChain());
    auto* script = scripts.next();
    scriptBlocks = script != nullptr ? (int) script->getScriptEngine()->evaluate ("blocks") : -1;
    return host.getCounts();
}
}

TEST (ScriptModuleRealtime, ScriptCallbacksOnTheirBuffersRunInEveryBlockWithoutAllocatingOrWaiting)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const std::vector<std::vector<int>> patterns = { { 1 }, { 64 }, { 4096 }, { 512, 13, 4096, 7, 64 } };

    for (const auto& pattern : patterns)
    {
        float level = 0.0f;
        int blocks = 0;

        testing::RealtimeWatch::forgetCallSites();
        auto counts = renderRow<JavascriptMasterEffect> ("ScriptFX", pattern, level, blocks);
        EXPECT_TRUE (isClean (counts)) << "ScriptFX " << pattern.front() << ": " << counts.toString();
        EXPECT_GT (blocks, 0) << "the effect's processBlock never ran";
        EXPECT_GT (level, 0.01f);

        testing::RealtimeWatch::forgetCallSites();
        counts = renderRow<JavascriptTimeVariantModulator> ("ScriptTimeVariantModulator", pattern, level, blocks);
        EXPECT_TRUE (isClean (counts)) << "ScriptTimeVariantModulator " << pattern.front() << ": " << counts.toString();
        EXPECT_GT (blocks, 0) << "the modulator's processBlock never ran";
        EXPECT_GT (level, 0.01f);
    }
}

} // namespace orvo

/*
 * Runs a script whose note-on callback makes nearly every kind of builder call on a render thread
 * and checks that the thread neither allocates, frees nor waits for a lock. onInit builds two
 * modules, unwatched blocks warm up the engine, then a script flag arms the callback and all
 * blocks play again under the watch. Afterwards the module tree and the script's own variables
 * show which calls took effect: the structural ones leave no trace, while the lookup of a listed
 * module and the attribute change do.
 */
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "scripting/objects/ScriptBuilder.h"
#include "scripting/processors/JavascriptProcessor.h"
#include "scripting/processors/ScriptProcessorTypes.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

TEST (ScriptBuilderRealtime, BuilderCallsInMidiCallbacksAreRefusedWithoutAllocatingOrBlocking)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The builder reaches script processors through the hooks their registration installs.
    registerScriptProcessorTypes();

    ScriptInstrument s;
    // Whatever the callback passes is made in onInit, the attributes object included, so an
    // allocation counted later comes from the calls and not from their arguments. Index 9 lies
    // beyond the three modules the builder lists, which covers bad indices as well as good ones.
    const auto r = s.compile (R"(
        const var b = Synth.createBuilder();
        const var fx = b.create ("SimpleGain", "Gain", 0, 3);
        const var child = b.create ("ScriptProcessor", "Child", 0, 0);
        const var attributes = { "Gain": -6.0 };
        reg armed = false;
        reg found = 0;
        reg handle = 0;
        reg late = 0;

        function onNoteOn()
        {
            if (! armed)
                return;

            b.create ("SimpleGain", "Late", 0, 3);
            b.create ("SimpleGain", "Late", 9, 3);
            found = b.getExisting ("Gain");
            b.getExisting ("Sine");
            b.getExisting ("Nowhere");
            b.clearChildren (0, 3);
            b.clearChildren (0, 17);
            b.clearChildren (9, 1);
            b.clear();
            b.connectToScript (child, "Other.js");
            b.flush();
            b.setAttributes (fx, attributes);
            handle = b.get (fx, "Effect");
            handle = b.get (child, "MidiProcessor");
            late = Synth.createBuilder();
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 200;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        // Note-on and note-off share i / 4, so they match: blocks 4 and 6 both give note 49. 200
        // blocks hold 50 note-ons.
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 4) % 24, 0.8f), 32);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 4) % 24), 16);

        // Reserved here so that adding events to a buffer during the watched run need not grow it.
        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RenderThread renderThread;

    // The first blocks size what the engine keeps for later ones; the builder calls start after.
    renderThread.run ([&]
    {
        for (int i = 0; i < 16; ++i)
            s.instrument.processBlock (audio, blocks[(size_t) i]);
    });

    // Set between the two runs, so the four note-ons of the warm-up returned early.
    s.evaluate ("armed = true");
    testing::RealtimeCounts counts;

    renderThread.run ([&]
    {
        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            s.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_EQ (s.script->firstError, "");

    // Only what onInit built is there, and only the listed module was found.
    auto* chain = s.instrument.getMainSynthChain();
    EXPECT_EQ (findProcessorWithId (chain, "Late"), nullptr);
    EXPECT_EQ (chain->getEffectChain()->getHandler()->getNumProcessors(), 1);
    // onInit never sets the gain; -6 is what setAttributes passed in the callback.
    EXPECT_FLOAT_EQ (findProcessorWithId (chain, "Gain")->getAttribute (0), -6.0f);

    auto* child = dynamic_cast<JavascriptProcessor*> (findProcessorWithId (chain, "Child"));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getConnectedFileReference(), "");

    auto* builder = dynamic_cast<ScriptingObjects::ScriptBuilder*> (s.evaluate ("b").getObject());
    ASSERT_NE (builder, nullptr);
    EXPECT_FALSE (builder->isFlushed());
    EXPECT_EQ (builder->getNumModules(), 3);
    const int fxIndex = (int) s.evaluate ("fx");
    EXPECT_EQ ((int) s.evaluate ("found"), fxIndex);
    // Both variables start as 0, so void also proves that the callback ran to its last line.
    EXPECT_TRUE (s.evaluate ("handle").isVoid());
    EXPECT_TRUE (s.evaluate ("late").isVoid());
}

} // namespace orvo

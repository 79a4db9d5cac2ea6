#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/api/ScriptInstrument.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptInstrument;

/** The blocking locks besides the one JUCE's message manager takes when asked whether it runs
    on the message thread, with their places.
*/
juce::String describeHandleProblems()
{
    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    return places;
}

} // namespace

TEST (ProcessorHandleRealtime, HandleCallsInMidiCallbacksNeitherAllocateNorBlockWithOrWithoutAModule)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // The handles are made in onInit; the note callbacks only use them.
    const auto r = s.compile (R"(
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
        const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
        const var child = Synth.getChildSynth ("Sine");
        const var mod = Synth.getModulator ("Lfo");
        const var missing = Synth.getEffect ("Nowhere");
        const var missingMod = Synth.getModulator ("Nowhere");
        reg sum = 0;

        function onNoteOn()
        {
            mod.setAttribute (1, Message.getVelocity());
            mod["FadeIn"] = Message.getNoteNumber();
            mod.setIntensity (0.5);
            fx.setAttribute (0, -6);
            fx.setBypassed (Message.getNoteNumber() % 2 == 0);
            child.setAttribute (0, 0.5);

            // Handles on missing modules fall back silently.
            missing.setAttribute (0, 1);
            missing.setBypassed (true);
            missingMod.setIntensity (0.5);
            sum += missing.getAttribute (0) + missing.isBypassed() + missingMod.getIntensity()
                 + missing.getNumAttributes() + missing.getCurrentLevel (false);

            sum = (sum + mod.getAttribute (1) + fx.getAttribute (0) + mod.getIntensity()
                       + fx.isBypassed() + child.isBypassed() + mod.getCurrentLevel()
                       + fx.getCurrentLevel (true) + child.getNumAttributes()
                       + mod.getAttributeIndex ("FadeIn") + fx.getNumAttributes()) % 100000;
        }

        function onNoteOff()
        {
            if (mod.getId() == "Lfo" && fx.getAttributeId (0) != "")
                sum += 1;

            fx.setBypassed (false);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 1000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 8 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 8) % 24, 0.8f), 64);
        else if (i % 8 == 4)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 8) % 24), 32);

        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 16; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);

            if (i % 8 == 0)
                warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (i % 8 == 4)
                warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            s.instrument.processBlock (audio, warmUp);
        }

        RealtimeWatch::forgetCallSites();
        const RealtimeWatch watch;

        for (auto& midi : blocks)
            s.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    const auto problems = describeHandleProblems();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_GT (s.script->numCallbackRuns, numBlocks / 8);
    EXPECT_GT ((int) s.evaluate ("sum"), 0);
}

} // namespace orvo

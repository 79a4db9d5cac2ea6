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
juce::String describeProblems()
{
    juce::String places;

    for (const auto& site : RealtimeWatch::getCallSites())
        if (site.kind != "blocking lock" || ! site.stack.joinIntoString ("\n").contains ("isThisTheMessageThread"))
            places << site.describe();

    return places;
}

} // namespace

TEST (ScriptMidiApiRealtime, MessageSynthTimerAndKeyCallsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    const auto r = s.compile (R"(
        reg id = 0;
        reg sum = 0;
        reg ticks = 0;

        Synth.startTimer (0.01);

        function onNoteOn()
        {
            sum = (sum + Message.getNoteNumber() + Message.getVelocity() + Message.getChannel()
                       + Message.getEventId() + Message.getTimestamp() + Message.getGain()
                       + Message.getCoarseDetune() + Message.getTransposeAmount()) % 100000;

            Message.setVelocity (Message.getVelocity());
            Message.setTransposeAmount (0);
            Message.setGain (0);
            Message.setCoarseDetune (0);
            Message.setStartOffset (0);
            Message.ignoreEvent (true);

            id = Synth.addNoteOn (1, Message.getNoteNumber(), 100, 0);
            Synth.addNoteOn (2, Message.getNoteNumber() + 24, 90, 16);
            Synth.playNote (Message.getNoteNumber() + 12, 80);
            Synth.addController (1, 1, 64, 0);
            Synth.addVolumeFade (id, 10, -6);
            Synth.addPitchFade (id, 10, 1, 0);

            sum += Synth.getNumPressedKeys() + Synth.isKeyDown (60) + Synth.isLegatoInterval()
                 + Synth.isArtificialEventActive (id) + Synth.isSustainPedalDown();
        }

        function onNoteOff()
        {
            Message.ignoreEvent (true);
            Synth.noteOffByEventId (id);
            Synth.addNoteOff (2, Message.getNoteNumber() + 24, 8);
            Synth.noteOff (Message.getNoteNumber() + 12);
        }

        function onController()
        {
            sum += Message.getControllerNumber() + Message.getControllerValue();
        }

        function onTimer()
        {
            ticks += 1;
            sum += Synth.isTimerRunning() + Synth.getTimerInterval();
            Synth.startTimer (0.01);
        }
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    constexpr int numBlocks = 2000;
    constexpr int blockSize = ScriptInstrument::blockSize;

    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 8 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 8) % 24, 0.8f), 64);
        else if (i % 8 == 4)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 8) % 24), 32);
        else if (i % 8 == 6)
            blocks[(size_t) i].addEvent (juce::MidiMessage::controllerEvent (1, 7, i % 128), 100);

        // Room for what the engine writes back into the host's buffer.
        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        // The first blocks size what the engine keeps for later ones.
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

    const auto problems = describeProblems();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    EXPECT_EQ (s.script->firstError, "");
    EXPECT_GT (s.script->numCallbackRuns, numBlocks / 2);
    EXPECT_GT ((int) s.evaluate ("ticks"), 100) << "the timer ran in the watched blocks";
    EXPECT_GT ((int) s.evaluate ("id"), 0);
}

} // namespace orvo

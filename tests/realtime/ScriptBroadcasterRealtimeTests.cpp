#include "scripting/broadcasters/ScriptBroadcaster.h"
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

} // namespace

// A MIDI script sends the note number through a realtime broadcaster in its note callbacks:
// the message reaches an inline-function listener and a module parameter syncer without
// allocating or blocking on the audio thread.
TEST (ScriptBroadcasterRealtime, RealtimeMessagesFromMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptInstrument s;

    // Seen by the script as "Broadcaster"; the engine holds it.
    auto* broadcaster = new ScriptingObjects::ScriptBroadcaster (s.script, &s.script->getEngine(), juce::var (0));
    s.script->getEngine().registerApiClass (broadcaster);

    const auto r = s.compile (R"(
        reg sum = 0;

        inline function onMessage (note)
        {
            sum = (sum + note) % 1000;
        }

        Broadcaster.setRealtimeMode (true);
        Broadcaster.addListener ("", "sum", onMessage);

        function onNoteOn()
        {
            Broadcaster.sendSyncMessage (Message.getNoteNumber());
        }

        function onNoteOff()
        {
            Broadcaster.sendMessage (Message.getNoteNumber() + 1, true);
        }

        function onController() {}
        function onTimer() {}
    )");

    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    ASSERT_TRUE (broadcaster->addModuleParameterSyncer ("Sine", 0, "gain"));

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, 0.8f), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60 + (i - 2) % 12), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, ScriptInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        for (int i = 0; i < 8; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);
            warmUp.addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60, 0.8f) : juce::MidiMessage::noteOff (1, 60), 0);
            s.instrument.processBlock (audio, warmUp);
        }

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

    // The messages arrived: the listener summed them and the syncer took the last one.
    EXPECT_NE ((int) s.evaluate ("sum"), 0);
    EXPECT_GT (broadcaster->getLastValues()[0].toString().getIntValue(), 0);
}

} // namespace orvo

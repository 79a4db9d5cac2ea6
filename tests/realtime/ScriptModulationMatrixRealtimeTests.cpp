#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

// The matrix reads a MIDI callback may make: whether a pair can connect, a connection's
// property (present, missing, or no property at all) and the selection of a source nobody
// listens to. None allocates or waits on the audio thread.
TEST (ScriptModulationMatrixRealtime, MatrixReadsInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ModulationMatrixInstrument s (R"(
        reg sum = 0;
        mm.connect("LFO1", "Matrix", true);
    )", "Container", R"(
        sum += mm.canConnect("LFO1", "Matrix") + mm.canConnect("LFO2", "Matrix") + mm.canConnect("Nope", "Matrix");
        sum += mm.getConnectionProperty("LFO1", "Matrix", "Intensity");
        sum += mm.getConnectionProperty("LFO1", "Matrix", "Foo") == undefined;
        sum += mm.getConnectionProperty("LFO2", "KnobTarget", "Mode") == undefined;
        mm.setCurrentlySelectedSource("LFO2");
    )");

    ASSERT_EQ (s.describeConnections(), "0:Matrix");
    s.prepare();

    constexpr int numBlocks = 400;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 48 + (i / 4) % 24, 0.8f), 64);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 48 + (i / 4) % 24), 32);

        blocks[(size_t) i].ensureSize (1024);
    }

    juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
    testing::RealtimeCounts counts;
    testing::RenderThread renderThread;

    renderThread.run ([&]
    {
        // The first blocks size what the engine keeps for later ones.
        for (int i = 0; i < 16; ++i)
        {
            juce::MidiBuffer warmUp;
            warmUp.ensureSize (1024);

            if (i % 4 == 0)
                warmUp.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            else if (i % 4 == 2)
                warmUp.addEvent (juce::MidiMessage::noteOff (1, 60), 0);

            s.instrument.processBlock (audio, warmUp);
        }

        testing::RealtimeWatch::forgetCallSites();
        const testing::RealtimeWatch watch;

        for (auto& midi : blocks)
            s.instrument.processBlock (audio, midi);

        counts = watch.getCounts();
    });

    // The engine's own look at the message thread is not the matrix's concern.
    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_GT ((double) s.evaluateLocked ("sum"), 0.0) << "the callbacks ran";
    EXPECT_EQ (std::get<0> (s.container->selectionBroadcaster.getLastValue()), 1);
}

} // namespace orvo

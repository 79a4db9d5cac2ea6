/*
 * Renders an instrument whose LFOs modulate a knob through matrix connections, and expects no
 * allocation, deallocation or lock wait on the render thread. Both tests add the connections as
 * value trees, prepare the instrument, render 16 uncounted blocks and then count over a longer
 * run. The recorded call sites are static state, so they are cleared right before each watch
 * starts. One test varies what the knob drives, the other the block length with eight sources.
 * Each case builds its own instrument.
 */
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/broadcasters/ModulationMatrixFixture.h"

#include "engine/processors/matrix/MatrixIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

// The container's LFOs send into their cables on the audio thread; the knob's cable connection
// computes its value, writes the display buffers and calls the control callback there. Rows:
// the knob drives a module attribute, or nothing but the script's onControl.
TEST (MatrixCableConnectionRealtime, CableValuesReachingASliderNeitherAllocateNorBlock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case { const char* what; const char* setup; };
    // The setup is script text handed to the instrument. The empty one leaves the knob without a
    // module attribute to drive.
    const Case cases[] = {
        { "knob on a module attribute", "knob.set(\"processorId\", \"Sine\"); knob.set(\"parameterId\", \"Gain\");" },
        { "knob on onControl only", "" },
    };

    for (const auto& k : cases)
    {
        testing::ModulationMatrixInstrument s (k.setup);

        // A scale, a bipolar and an aux-weighted connection of both sources.
        struct Row { int source; int mode; double intensity; int aux; };

        // Source 0 appears twice: alone in the first row, and in the third weighted by source 1.
        // The rows with -1 name no aux source.
        for (const auto& r : { Row { 0, 0, 0.5, -1 }, Row { 1, 2, 0.25, -1 }, Row { 0, 1, 0.5, 1 } })
        {
            juce::ValueTree c (MatrixIds::Connection);
            c.setProperty (MatrixIds::SourceIndex, r.source, nullptr);
            c.setProperty (MatrixIds::TargetId, "KnobTarget", nullptr);
            c.setProperty (MatrixIds::Mode, r.mode, nullptr);
            c.setProperty (MatrixIds::Intensity, r.intensity, nullptr);
            c.setProperty (MatrixIds::AuxIndex, r.aux, nullptr);
            c.setProperty (MatrixIds::AuxIntensity, 0.5, nullptr);
            s.connections().appendChild (c, nullptr);
        }

        s.prepare();
        // Taken before any block is rendered, as the baseline for the check that the modulation
        // arrived.
        const float before = s.sine->getAttribute (ModulatorSynth::Gain);

        // The buffer is allocated here, outside the watched job.
        juce::AudioSampleBuffer audio (2, testing::ModulationMatrixInstrument::blockSize);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            // Sixteen blocks let first-time work happen before the count begins.
            for (int i = 0; i < 16; ++i)
            {
                juce::MidiBuffer warmUp;
                s.instrument.processBlock (audio, warmUp);
            }

            testing::RealtimeWatch::forgetCallSites();
            const testing::RealtimeWatch watch;

            for (int i = 0; i < 300; ++i)
            {
                // Each block gets a fresh, empty buffer, so no events carry over. An empty
                // MidiBuffer holds no heap storage, so making it under the watch adds nothing to
                // the counts.
                juce::MidiBuffer midi;
                s.instrument.processBlock (audio, midi);
            }

            // Read while the watch is alive, as it ends with the job. The result outlives it in
            // the outer variable.
            counts = watch.getCounts();
        });

        const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        // The three counts are checked separately, so a failure shows which kind of work occurred,
        // with the call sites beside it.
        EXPECT_EQ (counts.allocations, 0) << k.what << problems;
        EXPECT_EQ (counts.deallocations, 0) << k.what << problems;
        EXPECT_EQ (counts.lockWaits, 0) << k.what << problems;
        EXPECT_EQ (problems, "") << k.what;

        // Zero counts would prove little if no value reached the knob, so the driven attribute
        // must have moved. Without a setup there is no such attribute to compare.
        if (juce::String (k.setup).isNotEmpty())
        {
            EXPECT_NE (s.sine->getAttribute (ModulatorSynth::Gain), before) << "the LFOs moved the knob's module";
        }
    }
}

// Eight sources, a connection of each, at every block length from one sample to the largest a
// host asks for: the display writes per block grow with the length and stay in the buffer.
TEST (MatrixCableConnectionRealtime, ManySourcesAtEveryBlockLengthNeitherAllocateNorBlock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // The lengths 7, 8 and 9 sit on both sides of a multiple of eight, and 333 is an odd length
    // among the powers of two.
    for (const int blockLength : { 1, 7, 8, 9, 64, 333, 512, 1024, 4096, 8192, 16384 })
    {
        testing::ModulationMatrixInstrument s ("knob.set(\"processorId\", \"Sine\"); knob.set(\"parameterId\", \"Gain\");");
        auto* sources = s.container->getGainChain();

        // Adds LFO3 to LFO8, bringing the sources to eight, so the indexes 0 to 7 used below all
        // exist. release() gives up ownership of the new module to the handler.
        for (int i = 3; i <= 8; ++i)
            sources->getHandler()->add (sources->getFactoryType()->createFromType ("LFO", "LFO" + juce::String (i)).release(), nullptr);

        // A new source list comes with a new connection.
        EXPECT_EQ (s.run ("knob.set(\"matrixTargetId\", \"\"); knob.set(\"matrixTargetId\", \"KnobTarget\");"), "");

        for (int i = 0; i < 8; ++i)
        {
            juce::ValueTree c (MatrixIds::Connection);
            c.setProperty (MatrixIds::SourceIndex, i, nullptr);
            c.setProperty (MatrixIds::TargetId, "KnobTarget", nullptr);
            // The modes cycle 0, 1, 2 over the eight connections, so each is used at least twice.
            c.setProperty (MatrixIds::Mode, i % 3, nullptr);
            c.setProperty (MatrixIds::Intensity, 0.1, nullptr);
            // Even sources take the next one as aux, from 0 with 1 up to 6 with 7, and odd ones
            // have none. Connections with and without aux weighting therefore run in the same
            // block.
            c.setProperty (MatrixIds::AuxIndex, i % 2 == 0 ? (i + 1) % 8 : -1, nullptr);
            c.setProperty (MatrixIds::AuxIntensity, 0.5, nullptr);
            s.connections().appendChild (c, nullptr);
        }

        // Prepared with the length under test, after the sources and connections are in place.
        s.instrument.prepareToPlay (testing::ModulationMatrixInstrument::sampleRate, blockLength);
        juce::AudioSampleBuffer audio (2, blockLength);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            for (int i = 0; i < 16; ++i)
            {
                juce::MidiBuffer warmUp;
                s.instrument.processBlock (audio, warmUp);
            }

            testing::RealtimeWatch::forgetCallSites();
            const testing::RealtimeWatch watch;

            // Forty blocks are between 40 samples at length 1 and 655360 at length 16384.
            for (int i = 0; i < 40; ++i)
            {
                juce::MidiBuffer midi;
                s.instrument.processBlock (audio, midi);
            }

            counts = watch.getCounts();
        });

        const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << blockLength << problems;
        EXPECT_EQ (counts.deallocations, 0) << blockLength << problems;
        EXPECT_EQ (counts.lockWaits, 0) << blockLength << problems;
        // The block length in each message tells which pass of the loop failed, and the remaining
        // lengths still run.
        EXPECT_EQ (problems, "") << blockLength;
    }
}

} // namespace orvo

/*
 * Compiles a small script per model kind, plays note-ons through it on a render thread and counts
 * allocations, deallocations and lock waits while the network runs. Each row gets a fresh
 * instrument. One warm-up block is processed before counting starts, and the expectations are
 * checked after the render thread's work has returned.
 */
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::DataObjectInstrument;
using testing::RealtimeWatch;

// A script runs its neural network on a buffer from a note callback: the frames of every model
// kind, with one and with several inputs and outputs, neither allocate nor wait there.
TEST (ScriptNeuralNetworkRealtime, ProcessingInMidiCallbacksNeitherAllocatesNorBlocks)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Row { const char* setup; const char* code; };

    // The rows cover one input and one output through a hidden layer, four inputs and two outputs
    // fed from an array and then from a 64-sample buffer, a recurrent layer with two outputs, and
    // a network that was given no model.
    const Row rows[] = {
        { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 8}, {"type": "Tanh", "name": "t", "inputs": 8, "outputs": 8, "isActivation": true},
                       {"type": "Linear", "name": "b", "inputs": 8, "outputs": 1}]);)",
          "for (i = 0; i < 64; i++) b[i] = nn.process (b[i]);" },
        { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 4, "outputs": 2}]);)",
          "nn.process (four); nn.process (b);" },
        { R"(nn.loadTensorFlowModel ({"in_shape": [1], "layers": [{"type": "gru", "shape": [2],
              "weights": [[[1, 0, 0, 1, 0, 0]], [[1,0,0,1,0,0],[0,1,0,0,1,0]], [[0,0,0,0,0,0],[0,0,0,0,0,0]]]}]});)",
          "for (i = 0; i < 64; i++) nn.process (b[i]);" },
        { "", "nn.process (0.5);" },
    };

    for (const auto& row : rows)
    {
        DataObjectInstrument t;
        // The setup sits at the top level, so the model is built during compilation; only the
        // row's code runs in the note callback.
        const auto r = t.compile (juce::String ("const var nn = Engine.createNeuralNetwork (\"rt\");\nconst var b = Buffer.create (64);\nconst var four = [0.1, 0.2, 0.3, 0.4];\n")
                                  + row.setup + "\nfunction onNoteOn()\n{\n" + row.code + "\n}");
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        juce::AudioSampleBuffer audio (2, DataObjectInstrument::blockSize);
        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            juce::MidiBuffer warmUp, notes;
            warmUp.ensureSize (1024);
            notes.ensureSize (1024);
            warmUp.addEvent (juce::MidiMessage::noteOn (1, 30, 0.8f), 0);
            t.instrument.processBlock (audio, warmUp);

            // Eight notes at samples 0, 8, up to 56 share one block, so a 64-step loop makes 512
            // process calls under the watch.
            for (int i = 0; i < 8; ++i)
                notes.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 8 * i);

            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;
            t.instrument.processBlock (audio, notes);
            // Read before the MIDI buffers go out of scope, so freeing them is not counted.
            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row.setup << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << row.setup << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row.setup << "\n" << problems;
        // A callback cut short by a script error could also count zero, so the counts need this
        // check beside them.
        EXPECT_EQ (t.script->firstError, "") << row.code;
    }
}

} // namespace orvo

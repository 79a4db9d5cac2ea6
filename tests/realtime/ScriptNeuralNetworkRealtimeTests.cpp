#include "scripting/objects/ScriptNeuralNetwork.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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

    const Row rows[] = {
        { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 8}, {"type": "Tanh", "name": "t", "inputs": 8, "outputs": 8, "isActivation": true},
                       {"type": "Linear", "name": "b", "inputs": 8, "outputs": 1}]);)",
          "for (i = 0; i < 64; i++) b[i] = nn.process (b[i]);" },
        { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 4, "outputs": 2}]);)",
          "nn.process (four); nn.process (b);" },
        { R"(nn.loadTensorFlowModel ({"in_shape": [1], "layers": [{"type": "gru", "shape": [2],
              "weights": [[[1, 0, 0, 1, 0, 0]], [[1,0,0,1,0,0],[0,1,0,0,1,0]], [[0,0,0,0,0,0],[0,0,0,0,0,0]]]}]});)",
          "for (i = 0; i < 64; i++) nn.process (b[i]);" },
        { R"(const var w = [];
             for (i = 0; i < 13802; i++) w.push (((i * 37) % 101 - 50) * 0.0004);
             nn.loadNAMModel ({"weights": w});
             if (nn.process (0.3) == 0.0) modelWasNotLoaded();)",
          "for (i = 0; i < 64; i++) b[i] = nn.process (b[i]);" },
        { "", "nn.process (0.5);" },
    };

    for (const auto& row : rows)
    {
        DataObjectInstrument t;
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

            for (int i = 0; i < 8; ++i)
                notes.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 8 * i);

            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;
            t.instrument.processBlock (audio, notes);
            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << row.setup << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << row.setup << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << row.setup << "\n" << problems;
        EXPECT_EQ (t.script->firstError, "") << row.code;
    }
}

// A global cable may be driven from the audio thread: the network's cable input runs a frame
// per value there without allocating or waiting, for one input and for several.
TEST (ScriptNeuralNetworkRealtime, ValuesOnTheCableInputNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto* setup : { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 3}]);)",
                               R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 4, "outputs": 1}]);)",
                               R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 4, "outputs": 2}]);)" })
    {
        DataObjectInstrument t;
        const auto r = t.compile (juce::String ("const var nn = Engine.createNeuralNetwork (\"cable\");\n") + setup);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto* nn = dynamic_cast<ScriptingObjects::ScriptNeuralNetwork*> (t.eval ("nn").getObject());
        ASSERT_NE (nn, nullptr);
        ScriptingObjects::ScriptNeuralNetwork::CableInputCallback input (*nn);

        testing::RealtimeCounts counts;
        testing::RenderThread renderThread;

        renderThread.run ([&]
        {
            input.sendValue (0.1);

            RealtimeWatch::forgetCallSites();
            const RealtimeWatch watch;

            for (int i = 0; i < 256; ++i)
                input.sendValue ((double) i / 256.0);

            counts = watch.getCounts();
        });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << setup << "\n" << problems;
        EXPECT_EQ (counts.deallocations, 0) << setup << "\n" << problems;
        EXPECT_EQ (counts.lockWaits, 0) << setup << "\n" << problems;
    }
}

// Another script may load weights into a network of the same id while this one's cable runs
// frames on the audio thread: the frames are skipped for that time instead of waiting for the
// loader, whose write section lasts as long as its parse.
TEST (ScriptNeuralNetworkRealtime, FramesWhileAnotherThreadLoadsWeightsAreSkippedWithoutWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // A one-in, one-out model whose weight loading holds on until the test lets it go.
    struct SlowLoadingModel  : public NeuralNetwork::ModelBase
    {
        explicit SlowLoadingModel (juce::WaitableEvent& e) : release (e) {}
        void reset() override {}
        void process (const float* in, float* out) override    { out[0] = in[0] * 2.0f; }
        int getNumInputs() const override                        { return 1; }
        int getNumOutputs() const override                       { return 1; }
        std::unique_ptr<ModelBase> clone() override              { return std::make_unique<SlowLoadingModel> (release); }

        juce::Result loadWeights (const juce::String&) override
        {
            entered = true;
            release.wait (5000);
            return juce::Result::ok();
        }

        juce::WaitableEvent& release;
        std::atomic<bool> entered { false };
    };

    for (const auto* setup : { R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 1}]);)",
                               R"(nn.build ([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 3}]);)" })
    {
        DataObjectInstrument t;
        const auto r = t.compile (juce::String ("const var nn = Engine.createNeuralNetwork (\"loading\");\n") + setup);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        auto* nn = dynamic_cast<ScriptingObjects::ScriptNeuralNetwork*> (t.eval ("nn").getObject());
        ASSERT_NE (nn, nullptr);
        ScriptingObjects::ScriptNeuralNetwork::CableInputCallback input (*nn);

        juce::WaitableEvent release;
        auto network = t.instrument.getNeuralNetworks().getOrCreate ("loading");
        auto model = std::make_unique<SlowLoadingModel> (release);
        auto* slow = model.get();
        ASSERT_TRUE (network->replaceModels (std::move (model)).wasOk());

        std::thread loader ([&] { network->loadWeights ("{}"); });

        while (! slow->entered)
            std::this_thread::yield();

        testing::RealtimeCounts counts;
        std::atomic<bool> done { false };

        std::thread audioThread ([&]
        {
            const RealtimeWatch watch;

            for (int i = 0; i < 64; ++i)
            {
                input.sendValue (0.25);
                nn->process (0.25);
            }

            counts = watch.getCounts();
            done = true;
        });

        // Before letting the loader go, give a waiting audio thread time to show it waits.
        for (int i = 0; i < 200 && ! done; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        const bool finishedWhileLoading = done;
        release.signal();
        audioThread.join();
        loader.join();

        EXPECT_TRUE (finishedWhileLoading) << setup;
        EXPECT_EQ (counts.lockWaits, 0) << setup;
        EXPECT_EQ (counts.allocations, 0) << setup;
    }
}

} // namespace orvo

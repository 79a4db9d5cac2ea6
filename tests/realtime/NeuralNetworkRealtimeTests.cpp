/*
 * Counts allocations and lock waits while NeuralNetwork::process runs on a plain std::thread. One
 * test loads each kind of model into a cloned network and feeds it 2048 single samples; the other
 * keeps one network processing while the test thread rebuilds it 200 times. In both, the thread
 * makes its own watch and copies the counts out before it ends, and the test checks them after the
 * join. The models are small descriptions built in the code, so no model file is read.
 */
#include "tests/realtime/support/RealtimeWatch.h"
#include "engine/neural/NeuralNetwork.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;

// The layer sizes must chain: one input goes to two convolution channels, through a GRU and an
// LSTM of two units each, and back to one output. With a kernel of 3 and a dilation of 4, the
// convolution reaches over 1 + 2 * 4 = 9 samples.
const char* tensorFlowDocument = R"({"in_shape": [null, 1], "layers": [
    {"type": "conv1d", "shape": [null, null, 2], "kernel_size": [3], "dilation": [4], "weights": [[[[1, 0.5]], [[0.5, 1]], [[0.25, 0.25]]], [0, 0]]},
    {"type": "gru", "shape": [null, null, 2], "weights": [[[1,0,0,1,0,0],[0,1,0,0,1,0]], [[1,0,0,1,0,0],[0,1,0,0,1,0]], [[0,0,0,0,0,0],[0,0,0,0,0,0]]]},
    {"type": "lstm", "shape": [null, null, 2], "weights": [[[1,0,0,1,0,0,1,0],[0,1,0,0,1,0,0,1]], [[1,0,0,1,0,0,1,0],[0,1,0,0,1,0,0,1]], [0,0,0,0,0,0,0,0]]},
    {"type": "dense", "shape": [null, 1], "activation": "tanh", "weights": [[[1], [1]], [0]]}]})";

juce::var namDescription()
{
    juce::Array<juce::var> weights;

    // The weights repeat every 13 entries in steps of 0.01: index 0 gives -0.06, index 6 gives 0
    // and index 12 gives 0.06.
    for (int i = 0; i < 13802; ++i)
        weights.add ((float) (i % 13 - 6) * 0.01f);

    auto* o = new juce::DynamicObject();
    o->setProperty ("weights", weights);
    // The var shares ownership of the reference-counted object, so the raw pointer needs no
    // delete.
    return juce::var (o);
}

juce::var layerDescription()
{
    return juce::JSON::parse (R"([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 16},
        {"type": "Sigmoid", "name": "b", "inputs": 16, "isActivation": true},
        {"type": "Linear", "name": "c", "inputs": 16, "outputs": 1}])");
}

// A neural node runs every sample of every channel through its clone of a network: a frame
// of each model kind must neither allocate nor wait.
TEST (NeuralNetworkRealtime, ProcessingAFrameOfEveryModelKindNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    NeuralNetwork::Registry registry;

    struct Row { const char* kind; std::function<juce::Result (NeuralNetwork&)> load; };

    const Row rows[] = {
        { "layer list", [] (NeuralNetwork& n) { return n.build (layerDescription()); } },
        { "tensorflow", [] (NeuralNetwork& n) { return n.loadTensorFlowModel (juce::JSON::parse (tensorFlowDocument)); } },
        { "wavenet",    [] (NeuralNetwork& n) { return n.loadNAMModel (namDescription()); } },
        { "empty",      [] (NeuralNetwork&) { return juce::Result::ok(); } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.kind);
        // The 2 given to clone matches the indexes 0 and 1 that process is called with below. The
        // model is loaded into the clone, not into the registry's network.
        auto network = registry.getOrCreate (row.kind)->clone (2);
        ASSERT_TRUE (row.load (*network).wasOk());
        network->reset (-1);

        testing::RealtimeCounts counts;
        RealtimeWatch::forgetCallSites();

        std::thread audioThread ([&]
        {
            // The watch covers the very first frame, so a buffer made only on first use would be
            // counted.
            const RealtimeWatch watch;

            for (int i = 0; i < 2048; ++i)
            {
                float sample = std::sin ((float) i * 0.01f);
                network->process (i % 2, &sample, &sample);
            }

            counts = watch.getCounts();
        });

        audioThread.join();
        EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

// A model replaced on another thread while the audio thread runs frames: the audio thread
// skips frames during the swap instead of waiting, and never frees the old instances.
TEST (NeuralNetworkRealtime, ReplacingTheModelWhileFramesRunNeverMakesTheAudioThreadWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("swapped");
    ASSERT_TRUE (network->build (layerDescription()).wasOk());

    std::atomic<bool> started { false }, stop { false };
    testing::RealtimeCounts counts;

    std::thread audioThread ([&]
    {
        const RealtimeWatch watch;
        // Set only once the watch exists, so that the rebuilds, which wait for this flag, all fall
        // inside the watched time.
        started = true;

        while (! stop)
        {
            float sample = 0.5f;
            network->process (0, &sample, &sample);
        }

        counts = watch.getCounts();
    });

    while (! started)
        std::this_thread::yield();

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (network->build (layerDescription()).wasOk());

    stop = true;
    // The join makes the thread's write to counts visible here, so counts itself needs no atomic.
    audioThread.join();
    EXPECT_TRUE (counts.isClean()) << counts.toString();
}

} // namespace
} // namespace orvo

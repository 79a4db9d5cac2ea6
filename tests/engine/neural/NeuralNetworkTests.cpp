#include "engine/neural/DynamicModel.h"
#include "engine/neural/NeuralNetwork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace orvo
{
namespace
{

/** A model that counts its calls and adds its tag to the one value it processes. */
struct CountingModel  : public NeuralNetwork::ModelBase
{
    // The counter is shared, not copied: clone passes it on, so one number adds up the calls of
    // all instances. Without an argument each new model starts its own counter.
    explicit CountingModel (float t, std::shared_ptr<std::atomic<int>> r = std::make_shared<std::atomic<int>> (0))
        : tag (t), resets (std::move (r)) {}

    void reset() override                                   { ++*resets; }
    // The input is read before the output is written, so both may point to the same value.
    void process (const float* in, float* out) override     { out[0] = in[0] + tag; }
    int getNumInputs() const override                       { return 1; }
    int getNumOutputs() const override                      { return 1; }
    std::unique_ptr<ModelBase> clone() override             { return std::make_unique<CountingModel> (tag, resets); }
    juce::Result loadWeights (const juce::String& t) override
    {
        // The tag is set before the result is chosen, so even a failing load of "9" leaves a trace
        // that shows which instances were reached.
        tag = t.getFloatValue();
        return t == "9" ? juce::Result::fail ("nine") : juce::Result::ok();
    }

    float tag;
    std::shared_ptr<std::atomic<int>> resets;
};

// The empty model has no inputs or outputs and leaves the value as it was. It also refuses
// weights, so a model must be set before loadWeights can succeed.
TEST (NeuralNetwork, AFreshNetworkHoldsOneEmptyModel)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");

    ASSERT_EQ (network->getNumInstances(), 1);
    EXPECT_NE (dynamic_cast<EmptyModel*> (network->getModel (0)), nullptr);
    EXPECT_EQ (network->getNumInputs(), 0);
    EXPECT_EQ (network->getNumOutputs(), 0);

    float value = 0.25f;
    network->process (0, &value, &value);
    EXPECT_EQ (value, 0.25f);
    EXPECT_EQ (network->loadWeights ("{}").getErrorMessage(), "network is not initialised");
}

TEST (NeuralNetwork, RegistryKeepsOneNetworkPerIdInCreationOrder)
{
    NeuralNetwork::Registry registry;
    auto a = registry.getOrCreate ("b");
    registry.getOrCreate ("a");
    auto again = registry.getOrCreate ("b");

    EXPECT_EQ (a.get(), again.get());
    // The order is "b", "a", which sorting would have swapped, and the second request for "b" adds
    // no entry.
    EXPECT_EQ (registry.getIdList(), juce::StringArray ({ "b", "a" }));
}

TEST (NeuralNetwork, KeyedCreatorGivesItsNetworkTheFirstModel)
{
    NeuralNetwork::Registry registry;
    // Added before the network is requested, because the creator supplies the model a network gets
    // when it is created. Ids without a creator of their own get an EmptyModel.
    registry.factory->keyedCreators.add ({ juce::Identifier ("special"), [] () -> NeuralNetwork::ModelBase* { return new CountingModel (2.0f); } });

    EXPECT_NE (dynamic_cast<CountingModel*> (registry.getOrCreate ("special")->getModel (0)), nullptr);
    EXPECT_NE (dynamic_cast<EmptyModel*> (registry.getOrCreate ("other")->getModel (0)), nullptr);
}

TEST (NeuralNetwork, RuntimeHashIsTheHashOfItsIdAndTypeIsThree)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("Amp Model");
    // The hash depends on nothing but the id text, so networks with equal ids share it.
    EXPECT_EQ (network->getRuntimeHash(), juce::String ("Amp Model").hashCode());
    EXPECT_EQ (network->getType(), 3);
    EXPECT_EQ (network->createConnection().source, network.get());
}

// One model is passed in and eight instances come out. Clearing swaps the models for empty ones
// but does not shrink the network.
TEST (NeuralNetwork, ReplacementKeepsTheInstanceCountAndClearModelEmptiesThem)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (8);
    ASSERT_EQ (network->getNumInstances(), 8);

    EXPECT_TRUE (network->replaceModels (std::make_unique<CountingModel> (1.0f)).wasOk());
    ASSERT_EQ (network->getNumInstances(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_NE (dynamic_cast<CountingModel*> (network->getModel (i)), nullptr);

    network->clearModel();
    ASSERT_EQ (network->getNumInstances(), 8);

    for (int i = 0; i < 8; ++i)
        EXPECT_NE (dynamic_cast<EmptyModel*> (network->getModel (i)), nullptr);
}

TEST (NeuralNetwork, ProcessAndResetIgnoreIndicesOutsideTheInstances)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (2);
    auto resets = std::make_shared<std::atomic<int>> (0);
    network->replaceModels (std::make_unique<CountingModel> (1.0f, resets));

    // For process -1 is just another index out of range, while for reset below it means every
    // instance.
    for (int index : { -1, 2, 100 })
    {
        float v = 5.0f;
        network->process (index, &v, &v);
        EXPECT_EQ (v, 5.0f) << index;
    }

    float v = 5.0f;
    network->process (1, &v, &v);
    EXPECT_EQ (v, 6.0f);

    network->reset (7);
    // Still 0, so neither the index out of range nor replaceModels itself has reset a model.
    EXPECT_EQ (resets->load(), 0);
    network->reset (-1);
    // -1 resets both instances, which gives 2; the single reset of instance 1 then brings the
    // count to 3.
    EXPECT_EQ (resets->load(), 2);
    network->reset (1);
    EXPECT_EQ (resets->load(), 3);
}

TEST (NeuralNetwork, SetNumInstancesRefusesZeroTheSameCountAndSingleInstanceNetworks)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (2);

    // Zero and negative counts are refused, even with force. The third pair asks for the count the
    // network already has.
    for (auto [count, force] : { std::pair (0, true), std::pair (-3, false), std::pair (2, false) })
    {
        network->setNumInstances (count, force);
        EXPECT_EQ (network->getNumInstances(), 2);
    }

    // With this set a plain request for 3 instances is ignored, and only force gets it through.
    network->useSingleInstance = 1;
    network->setNumInstances (3, false);
    EXPECT_EQ (network->getNumInstances(), 2);
    network->setNumInstances (3, true);
    EXPECT_EQ (network->getNumInstances(), 3);
}

TEST (NeuralNetwork, LoadWeightsReachesEveryInstanceAndReturnsTheLastResult)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (3);
    auto resets = std::make_shared<std::atomic<int>> (0);
    network->replaceModels (std::make_unique<CountingModel> (1.0f, resets));

    EXPECT_EQ (network->loadWeights ("9").getErrorMessage(), "nine");
    // Each of the three instances is reset once by the load, even though the load fails.
    EXPECT_EQ (resets->load(), 3);

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (static_cast<CountingModel*> (network->getModel (i))->tag, 9.0f);
}

TEST (NeuralNetwork, CloneBuildsFromInstanceZero)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    network->replaceModels (std::make_unique<CountingModel> (4.0f));
    // Set so the copy can be seen to take over this setting along with the id.
    network->useSingleInstance = 2;

    auto copy = network->clone (4);
    EXPECT_EQ (copy->getId(), network->getId());
    EXPECT_EQ (copy->useSingleInstance, 2);
    ASSERT_EQ (copy->getNumInstances(), 4);
    // The source has only instance 0, so the tag 4 in the copy's last instance must come from
    // there. The models themselves are separate objects.
    EXPECT_EQ (static_cast<CountingModel*> (copy->getModel (3))->tag, 4.0f);
    EXPECT_NE (copy->getModel (0), network->getModel (0));
}

TEST (NeuralNetwork, ProcessSilenceWithNoFramesDoesNothingAndOtherwiseRunsEachInstance)
{
    // Uses the inherited counter for frames instead of resets. clone must be overridden too, or
    // the other instances would be plain CountingModels and their frames would go uncounted.
    struct FrameCounter  : public CountingModel
    {
        using CountingModel::CountingModel;
        void process (const float* in, float* out) override { ++*resets; out[0] = in[0]; }
        std::unique_ptr<ModelBase> clone() override { return std::make_unique<FrameCounter> (tag, resets); }
    };

    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (2);
    auto frames = std::make_shared<std::atomic<int>> (0);
    network->replaceModels (std::make_unique<FrameCounter> (0.0f, frames));

    network->processSilence (-1, 0);
    EXPECT_EQ (frames->load(), 0);
    // -1 runs all instances: 5 frames on 2 instances make 10. The call for instance 1 alone adds 3
    // more.
    network->processSilence (-1, 5);
    EXPECT_EQ (frames->load(), 10);
    network->processSilence (1, 3);
    EXPECT_EQ (frames->load(), 13);
}

TEST (NeuralNetwork, ProcessSkipsTheFrameWhileAnotherThreadWritesConcurrency)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    network->replaceModels (std::make_unique<CountingModel> (1.0f));

    std::atomic<bool> stop { false };
    std::atomic<int> skipped { 0 }, run { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            // The tags are 1, 2 or 3, so a processed frame never ends at 0, and 0 means that the
            // frame was skipped.
            float v = 0.0f;
            network->process (0, &v, &v);
            (v == 0.0f ? skipped : run)++;
        }
    });

    // Each replacement swaps in a model of a new tag: the audio thread sees one or the other
    // or skips the frame, never a model being deleted.
    for (int i = 0; i < 2000; ++i)
        network->replaceModels (std::make_unique<CountingModel> (1.0f + (float) (i % 3)));

    // The audio thread may not have been scheduled yet while the replacements ran.
    for (int waits = 0; run.load() == 0 && waits < 2000; ++waits)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    // Must come before join, since the audio loop ends only when it sees this flag.
    stop = true;
    audio.join();
    EXPECT_GT (run.load(), 0);
}

// A caller sizes its buffers from the counts it read earlier while another thread swaps in
// models of other sizes: a frame only runs on a model that fits the buffers it was given.
TEST (NeuralNetwork, SizedFramesNeverRunAModelLargerThanTheirBuffersWhileModelsChangeConcurrency)
{
    // Writes as many outputs as it announces: past a too short buffer it would hit the guard.
    struct WideModel  : public NeuralNetwork::ModelBase
    {
        explicit WideModel (int n) : numOutputs (n) {}
        void reset() override {}
        void process (const float* in, float* out) override
        {
            for (int i = 0; i < numOutputs; ++i)
                out[i] = in[0];
        }
        int getNumInputs() const override                        { return 1; }
        int getNumOutputs() const override                       { return numOutputs; }
        std::unique_ptr<ModelBase> clone() override              { return std::make_unique<WideModel> (numOutputs); }
        juce::Result loadWeights (const juce::String&) override  { return juce::Result::ok(); }
        const int numOutputs;
    };

    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("sized");
    network->replaceModels (std::make_unique<WideModel> (1));

    std::atomic<bool> stop { false };
    std::atomic<int> ran { 0 }, overruns { 0 };

    std::thread audio ([&]
    {
        while (! stop)
        {
            int numInputs = 0, numOutputs = 0;

            // Fails without blocking while a writer is at work. Even when it succeeds, the counts
            // may be out of date by the time the frame runs, and this test depends on that gap.
            if (! network->tryGetNumInputsAndOutputs (numInputs, numOutputs))
                continue;

            // Room for what the counts said, then a guard value right behind it.
            float out[9] = {};
            // At most 8, so the guard at out[room] still fits in the 9 floats, and at least 1, so
            // there is room for the narrowest model.
            const int room = juce::jlimit (1, 8, numOutputs);
            // The models only ever write the input 0.5, so any write past the room would change
            // this -1.
            out[room] = -1.0f;
            const float in = 0.5f;

            // Tests the current model against the sizes passed in and returns false without
            // running it if it needs more. With room for 1 and an 8-output model swapped in
            // meanwhile, the frame is dropped.
            if (network->processWithin (0, &in, 1, out, room))
                ++ran;

            if (out[room] != -1.0f)
                ++overruns;
        }
    });

    // Alternates between 8 outputs and 1, so counts read just before a swap are wrong in one
    // direction or the other.
    for (int i = 0; i < 2000; ++i)
        network->replaceModels (std::make_unique<WideModel> (i % 2 == 0 ? 8 : 1));

    for (int waits = 0; ran.load() == 0 && waits < 2000; ++waits)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    stop = true;
    audio.join();
    EXPECT_GT (ran.load(), 0);
    EXPECT_EQ (overruns.load(), 0);
}

TEST (NeuralNetwork, SizedFramesAreSkippedForModelsWiderThanTheBuffers)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("narrow");
    ASSERT_TRUE (network->build (juce::JSON::parse (R"([{"type": "Linear", "name": "a", "inputs": 2, "outputs": 3}])")).wasOk());

    struct Case { int index, inputs, room; bool runs; };

    // The model takes 2 inputs and gives 3 outputs. Larger buffers are fine; one input or one
    // output too few is refused, and so is any index other than 0.
    const Case cases[] = { { 0, 2, 3, true }, { 0, 8, 8, true }, { 0, 1, 3, false }, { 0, 2, 2, false }, { 1, 2, 3, false }, { -1, 2, 3, false } };

    for (const auto& c : cases)
    {
        // All 8 values exist whatever count a case claims, so the largest case reads within the
        // array.
        const float in[8] = { 1.0f, 1.0f };
        float out[8] = { 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f, 7.0f };
        EXPECT_EQ (network->processWithin (c.index, in, c.inputs, out, c.room), c.runs) << c.index << " " << c.inputs << " " << c.room;

        if (! c.runs)
        {
            // A refused frame must leave the buffer as the caller filled it.
            EXPECT_EQ (out[0], 7.0f);
        }
    }

    int numInputs = 0, numOutputs = 0;
    ASSERT_TRUE (network->tryGetNumInputsAndOutputs (numInputs, numOutputs));
    EXPECT_EQ (numInputs, 2);
    EXPECT_EQ (numOutputs, 3);
}

TEST (NeuralNetwork, ProcessLeavesTheFrameAloneWhileAWriterHoldsTheLock)
{
    // Holds the writer inside loadWeights for as long as the test wants, which makes the skipped
    // frame certain instead of a matter of timing.
    struct BlockingModel  : public CountingModel
    {
        using CountingModel::CountingModel;

        juce::Result loadWeights (const juce::String&) override
        {
            inside->signal();
            // The wait is limited to 5 seconds, so a failing test ends instead of hanging.
            release->wait (5000);
            return juce::Result::ok();
        }

        std::shared_ptr<juce::WaitableEvent> inside = std::make_shared<juce::WaitableEvent>(), release = std::make_shared<juce::WaitableEvent>();
    };

    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    auto model = std::make_unique<BlockingModel> (1.0f);
    // The events are copied before the model is moved into the network, because the local pointer
    // is empty afterwards.
    auto inside = model->inside, release = model->release;
    network->replaceModels (std::move (model));

    std::thread writer ([&] { network->loadWeights ("{}"); });
    // Waits until the writer is really inside the model; processing earlier could find the network
    // free and run the frame.
    ASSERT_TRUE (inside->wait (5000));

    float v = 3.0f;
    network->process (0, &v, &v);
    EXPECT_EQ (v, 3.0f);

    release->signal();
    // After the join no writer is left, so the same call now runs and adds the tag: 3 + 1 = 4.
    writer.join();

    network->process (0, &v, &v);
    EXPECT_EQ (v, 4.0f);
}

} // namespace
} // namespace orvo

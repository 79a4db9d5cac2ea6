/*
 * Checks the neural node at three levels: the bare processing object, the node inside a network
 * bound to a controller's registry, and its editor. The processing object never runs the source
 * network itself but a copy with an instance for each channel, and for each voice in the
 * polyphonic form, followed by an optional high-pass. Most audio checks use a small model with one
 * sample of memory and compare with the same arithmetic written out by hand. In the network and
 * editor tests the model and filter are chosen through the node's property tree, so the controller
 * and its networks must exist before the node is asked for them.
 */
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/math/NeuralComp.h"
#include "lattix/nodes/math/NeuralNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace neural_node_tests
{
/** A model with memory: y[n] = x[n] + k x[n - 1]; an instance shared by two channels would mix them. */
struct MemoryModel  : public orvo::NeuralNetwork::ModelBase
{
    explicit MemoryModel (float gain = 0.5f) : k (gain) {}

    // Clears the memory only; the gain belongs to the model and survives.
    void reset() override                                   { last = 0.0f; }
    // The input is read before the output is written, so both pointers may refer to the same
    // sample. With k = 0.5 the inputs 1, 1 give 1, 1.5.
    void process (const float* in, float* out) override     { const auto x = *in; *out = x + k * last; last = x; }
    int getNumInputs() const override                       { return 1; }
    int getNumOutputs() const override                      { return 1; }
    // The copy takes over the gain but starts with empty memory, so a new instance does not
    // continue another channel's signal.
    std::unique_ptr<ModelBase> clone() override             { return std::make_unique<MemoryModel> (k); }
    juce::Result loadWeights (const juce::String&) override { return juce::Result::ok(); }

    float k;
    float last = 0.0f;
};

// The network is given the factory's address, so callers declare the factory first and it is
// destroyed last.
orvo::NeuralNetwork::Ptr makeNetwork (orvo::NeuralNetwork::ModelFactory& factory, float k, const char* id = "amp")
{
    orvo::NeuralNetwork::Ptr n (new orvo::NeuralNetwork (id, &factory));
    // An ASSERT macro needs a function that returns void, so this helper uses the EXPECT form and
    // carries on after a failure.
    EXPECT_TRUE (n->replaceModels (std::make_unique<MemoryModel> (k)).wasOk());
    return n;
}

// Each channel has its own frequency, so swapped channels or shared state show up in the output.
// The offset of 0.2 gives the high-pass a constant part to remove.
float inputSample (int channel, int i)      { return 0.3f * std::sin (0.02f * (float) i * (float) (channel + 1)) + 0.2f; }

/** The model and the high-pass written out: coefficients in double precision, stored as floats. */
std::vector<double> directChannel (int channel, int length, double k, double sampleRate, double f)
{
    // The usual prewarped Butterworth design. For 5 Hz at 44100 Hz, K is about 0.000356 and norm
    // about 0.9994964.
    const auto K = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    const auto norm = 1.0 / (1.0 + std::sqrt (2.0) * K + K * K);
    // Each coefficient is computed in double precision and rounded to float once at the end.
    // Rounding the intermediate steps as well would give slightly different poles.
    const double b[3] = { (float) norm, (float) (-2.0 * norm), (float) norm };
    const double a[2] = { (float) (2.0 * (K * K - 1.0) * norm), (float) ((1.0 - std::sqrt (2.0) * K + K * K) * norm) };

    // the state is single precision, as the node's is: near the 1 Hz poles its rounding drifts
    // by parts in a thousand from a double-precision filter within a second
    std::vector<double> out;
    float prev = 0.0f, x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    for (int i = 0; i < length; ++i)
    {
        const auto in = inputSample (channel, i);
        const auto m = in + (float) k * prev;
        prev = in;

        // Off has to skip the filter altogether: a frequency of 0 makes K zero, which puts both
        // poles on the unit circle.
        if (f <= 0.0)
        {
            out.push_back (m);
            continue;
        }

        // Direct form I, with the feedback terms subtracted. Everything is cast to float so that
        // the sum rounds in single precision.
        const auto y = (float) b[0] * m + (float) b[1] * x1 + (float) b[2] * x2 - (float) a[0] * y1 - (float) a[1] * y2;
        // The older sample is moved before the newer one is overwritten; in the other order both
        // would hold the same value.
        x2 = x1; x1 = m; y2 = y1; y1 = y;
        out.push_back (y);
    }

    return out;
}

// Feeds the test signal through the node in pieces and returns the result. A block size of 1
// selects the frame path, any other size the block path. The fixed arrays limit it to eight
// channels.
template <int NV>
juce::AudioBuffer<float> renderNeural (math::neural<NV>& node, int numChannels, int length, int blockSize)
{
    juce::AudioBuffer<float> b (numChannels, length);

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            b.setSample (c, i, inputSample (c, i));

    for (int pos = 0; pos < length; pos += blockSize)
    {
        // The last piece may be shorter: 6000 samples in blocks of 4096 leave 1904.
        const auto n = juce::jmin (blockSize, length - pos);

        if (blockSize == 1)
        {
            float frame[8];

            for (int c = 0; c < numChannels; ++c)
                frame[c] = b.getSample (c, pos);

            node.processFrame (frame, numChannels);

            for (int c = 0; c < numChannels; ++c)
                b.setSample (c, pos, frame[c]);

            continue;
        }

        float* c[8];

        // The pointers are advanced to the current position, so the node writes its output over
        // the input in the same buffer.
        for (int ch = 0; ch < numChannels; ++ch)
            c[ch] = b.getWritePointer (ch, pos);

        BlockData d { c, nullptr, n, 0, numChannels };
        node.process (d);
    }

    return b;
}
} // namespace neural_node_tests

using namespace neural_node_tests;

TEST (NeuralNode, HpfTextsSelectTheirFrequencyInAnyCase)
{
    // The unit is optional and case does not matter, but the whole text must match: a trailing
    // space or an unsupported frequency selects 0, which is off.
    const std::pair<const char*, int> cases[] = { { "5 Hz", 5 }, { "5hz", 5 }, { "5", 5 }, { "5 HZ", 5 }, { "1 Hz", 1 }, { "1HZ", 1 },
                                                  { "1", 1 }, { "Off", 0 }, { "10 Hz", 0 }, { "", 0 }, { "5 Hz ", 0 } };

    for (auto [text, mode] : cases)
        EXPECT_EQ (math::neural<1>::parseHpfMode (text), mode) << text;
}

TEST (NeuralNode, TheHighPassCoefficientsAreAButterworthAtTheFrequency)
{
    math::neural<1> node;
    node.setHpfFrequency ("5 Hz");
    node.updateCoefficients (44100.0);
    // The order is b0, b1, b2, a1, a2, with the signs under which the feedback terms are
    // subtracted.
    const auto c = node.getCoefficients();

    EXPECT_NEAR (c[0], 0.9994964, 1e-6);
    EXPECT_NEAR (c[1], -1.9989928, 1e-6);
    EXPECT_NEAR (c[2], 0.9994964, 1e-6);
    EXPECT_NEAR (c[3], -1.9989925, 1e-6);
    EXPECT_NEAR (c[4], 0.9989931, 1e-6);

    node.setHpfFrequency ("off");
    // No updateCoefficients call comes in between, so the setter has to refresh the coefficients
    // itself. These values pass the input through unchanged.
    EXPECT_EQ (node.getCoefficients(), (std::array<float, 5> { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }));
}

TEST (NeuralNode, EachChannelRunsItsOwnModelThenTheFilterAtEveryBlockSize)
{
    orvo::NeuralNetwork::ModelFactory factory;
    auto source = makeNetwork (factory, 0.5f);
    // Longer than the largest block, so even at 4096 the model and filter states must carry over a
    // block boundary.
    const auto length = 6000;

    for (auto [text, f] : { std::pair { "1 Hz", 1.0 }, { "5 Hz", 5.0 }, { "Off", 0.0 } })
    {
        for (int blockSize : { 1, 2, 3, 4, 64, 4096 })
        {
            // A new node for each block size starts with cleared model and filter states, as the
            // reference does.
            math::neural<1> node;
            node.setHpfFrequency (text);
            node.setSourceNetwork (source);
            node.prepare ({ 44100.0, 4096, 6, nullptr });
            ASSERT_NE (node.getNetwork(), nullptr);
            // One instance per prepared channel. With fewer, channels would share the memory of a
            // model.
            ASSERT_EQ (node.getNetwork()->getNumInstances(), 6);

            const auto out = renderNeural (node, 6, length, blockSize);

            for (int c = 0; c < 6; ++c)
            {
                // a six-channel block filters its first four channels only
                const auto expected = directChannel (c, length, 0.5, 44100.0, c < 4 ? f : 0.0);

                for (int i = 0; i < length; ++i)
                    ASSERT_NEAR (out.getSample (c, i), expected[(size_t) i], 1e-6) << text << " block " << blockSize << " channel " << c << " sample " << i;
            }
        }
    }

    EXPECT_EQ (source->getNumInstances(), 1) << "the source keeps its own instance";
}

TEST (NeuralNode, ThePolyphonicFormGivesEachVoiceItsChannelsModels)
{
    orvo::NeuralNetwork::ModelFactory factory;
    math::neural<256> node;
    node.setSourceNetwork (makeNetwork (factory, 0.5f));
    node.prepare ({ 44100.0, 512, 2, nullptr });

    // 256 voices times 2 channels.
    ASSERT_EQ (node.getNetwork()->getNumInstances(), 512);

    for (int v : { 0, 1, 17, 255 })
        EXPECT_EQ (node.getFirstModel (v), 2 * v);
}

TEST (NeuralNode, ANewNetworkReplacesTheCopyAndAMismatchPasses)
{
    orvo::NeuralNetwork::ModelFactory factory;
    math::neural<1> node;
    node.setHpfFrequency ("Off");
    // Prepared before a network is set, so the node has to remember the channel count and apply it
    // to networks that arrive later.
    node.prepare ({ 44100.0, 512, 2, nullptr });

    // no network: the signal passes
    auto out = renderNeural (node, 2, 100, 50);
    EXPECT_EQ (out.getSample (0, 10), inputSample (0, 10));

    node.setSourceNetwork (makeNetwork (factory, 0.5f));
    auto* first = node.getNetwork();
    node.setSourceNetwork (makeNetwork (factory, 2.0f, "other"));
    EXPECT_NE (node.getNetwork(), first);

    out = renderNeural (node, 2, 100, 50);
    // The factor 2 belongs to the second network; a node still running the first would add only
    // half of the previous sample.
    EXPECT_NEAR (out.getSample (1, 10), inputSample (1, 10) + 2.0f * inputSample (1, 9), 1e-6f);

    // a block of another width than prepared passes unchanged
    out = renderNeural (node, 3, 100, 50);
    EXPECT_EQ (out.getSample (2, 10), inputSample (2, 10));

    // specs without channels, rate or block size are ignored
    node.prepare ({ 0.0, 512, 2, nullptr });
    node.prepare ({ 44100.0, 0, 2, nullptr });
    node.prepare ({ 44100.0, 512, 0, nullptr });
    // The count from the last valid prepare remains, so an unusable spec must not resize or drop
    // the copy.
    EXPECT_EQ (node.getNetwork()->getNumInstances(), 2);
}

namespace neural_node_tests
{
/** A script processor on a controller, so that its networks reach the controller's registry. */
class NeuralControllerHolder  : public nettest::TestNetworkHolder
{
public:
    // The controller is not owned. Tests declare it before the holder, so it outlives the networks
    // that look it up.
    NeuralControllerHolder (orvo::MainController* m, bool poly) : nettest::TestNetworkHolder (poly), mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

juce::var smallLayers()
{
    // A Linear layer from 1 to 4, a Sigmoid on 4 and a Linear layer back to 1; each layer's input
    // count matches the output before it. No weights are given, so the test takes its expected
    // values from a clone of the built network.
    return juce::JSON::parse (R"([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 4},
        {"type": "Sigmoid", "name": "b", "inputs": 4, "isActivation": true},
        {"type": "Linear", "name": "c", "inputs": 4, "outputs": 1}])");
}
} // namespace neural_node_tests

TEST (NeuralNode, TheNodeBindsTheNamedNetworkOfTheControllerAndRunsItsOwnCopies)
{
    NodeLibrary::registerFactories();
    orvo::testing::TestMainController mc;
    auto source = mc.getNeuralNetworks().getOrCreate ("amp");
    // Built before any node binds to it, so the copies made below already contain the layers.
    ASSERT_TRUE (source->build (smallLayers()).wasOk());

    for (bool poly : { false, true })
    {
        NeuralControllerHolder holder (&mc, poly);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("math.neural", "n") })));
        auto* node = network->findNodeById ("n");
        ASSERT_NE (node, nullptr);
        EXPECT_EQ (node->isPolyphonic(), poly);

        // Writing the property is what binds the network; the test never calls the processing
        // object directly here.
        node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Model").setProperty (PropertyIds::Value, "amp", nullptr);
        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);

        // the reference: a copy of its own per channel, run sample by sample
        auto reference = source->clone (2);
        juce::AudioBuffer<float> b (2, 512);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                b.setSample (c, i, inputSample (c, i));

        BlockData d { const_cast<float**> (b.getArrayOfWritePointers()), nullptr, 512, 0, 2 };
        node->process (d);

        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < 512; ++i)
            {
                // Instance c of the reference sees only channel c, sample by sample and in order,
                // just as the node's own instance should.
                auto x = inputSample (c, i), y = 0.0f;
                reference->process (c, &x, &y);
                ASSERT_NEAR (b.getSample (c, i), y, 1e-6f) << (poly ? "poly" : "mono") << " channel " << c << " sample " << i;
            }
        }

        EXPECT_EQ (source->getNumInstances(), 1);

        // a bypassed node leaves the signal alone
        node->setBypassed (true);
        // A recognisable value replaces the processed sample, so an unchanged result shows that
        // neither model nor filter ran.
        b.setSample (0, 0, 0.25f);
        node->process (d);
        EXPECT_EQ (b.getSample (0, 0), 0.25f);
        node->setBypassed (false);
    }

    // a name no network has yet makes one
    NeuralControllerHolder holder (&mc, false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("math.neural", "n") })));
    network->findNodeById ("n")->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Model").setProperty (PropertyIds::Value, "not yet there", nullptr);
    EXPECT_TRUE (mc.getNeuralNetworks().getIdList().contains ("not yet there"));

    network->findNodeById ("n")->getPropertyTree().getChildWithProperty (PropertyIds::ID, "HpfFreq").setProperty (PropertyIds::Value, "5hz", nullptr);
    // The holder is monophonic, so the node is the single-voice type. The lower-case text without
    // a space must select the 5 Hz mode through the property as well.
    EXPECT_EQ (dynamic_cast<math::NeuralNode<1>*> (network->findNodeById ("n"))->getNeuralObject().getHpfMode(), 5);
}

TEST (NeuralComp, ChoosesAModelOfTheRegistryAndTheOffsetFilter)
{
    // Components need the message manager, so this comes first and is destroyed after everything
    // below.
    const juce::ScopedJuceInitialiser_GUI gui;
    NodeLibrary::registerFactories();
    orvo::testing::TestMainController mc;
    // Both networks exist before the editor is created, so its selector can list them.
    mc.getNeuralNetworks().getOrCreate ("amp");
    mc.getNeuralNetworks().getOrCreate ("cab");

    neural_node_tests::NeuralControllerHolder holder (&mc, false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", { nettest::makeNode ("math.neural", "n") })));
    auto* node = network->findNodeById ("n");

    std::unique_ptr<juce::Component> c (math::NeuralComp::create (node));
    auto* e = dynamic_cast<math::NeuralComp*> (c.get());
    ASSERT_NE (e, nullptr);
    // Two selectors of 24 pixels, each with a gap of 4 above, end at 56; the remaining 8 pixels
    // lie below.
    EXPECT_EQ (e->getBounds(), juce::Rectangle<int> (0, 0, 128, 64));
    EXPECT_EQ (e->getModelSelector().getBounds(), juce::Rectangle<int> (0, 4, 128, 24));
    EXPECT_EQ (e->getHpfSelector().getBounds(), juce::Rectangle<int> (0, 32, 128, 24));

    auto& models = e->getModelSelector();
    ASSERT_EQ (models.getNumItems(), 2);
    EXPECT_EQ (models.getItemText (0), juce::String ("amp"));
    EXPECT_EQ (models.getItemText (1), juce::String ("cab"));

    auto& hpf = e->getHpfSelector();
    ASSERT_EQ (hpf.getNumItems(), 3);
    EXPECT_EQ (hpf.getItemText (1), juce::String ("1 Hz"));

    // The synchronous notification runs the selector's handler before the call returns, so the
    // properties can be read straight away.
    models.setSelectedItemIndex (1, juce::sendNotificationSync);
    hpf.setSelectedItemIndex (2, juce::sendNotificationSync);
    EXPECT_EQ (node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Model")["Value"].toString(), juce::String ("cab"));
    EXPECT_EQ (node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "HpfFreq")["Value"].toString(), juce::String ("5 Hz"));

    // another node gets no neural editor
    EXPECT_EQ (std::unique_ptr<juce::Component> (math::NeuralComp::create (network->getRootNode())), nullptr);
}

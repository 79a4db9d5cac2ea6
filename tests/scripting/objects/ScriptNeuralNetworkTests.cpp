#include "scripting/objects/ScriptNeuralNetwork.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/objects/ScriptFile.h"
#include "tests/scripting/objects/DataObjectFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace script_neural_network_tests
{

using testing::DataObjectInstrument;
using ScriptingObjects::ScriptNeuralNetwork;

/** A layer description of n inputs, a Tanh, and m outputs, with every weight 0.5 and bias 0. */
juce::String layerScript (const char* variable, int n, int m)
{
    juce::String ones, weight, bias;

    for (int i = 0; i < n; ++i)
        ones << (i > 0 ? "," : "") << "0.5";

    for (int o = 0; o < m; ++o)
    {
        weight << (o > 0 ? "," : "") << "[" << ones << "]";
        bias << (o > 0 ? "," : "") << "0";
    }

    juce::String s;
    s << variable << ".build ([{\"type\": \"Linear\", \"name\": \"a\", \"inputs\": " << n << ", \"outputs\": " << m << "},"
      << "{\"type\": \"Tanh\", \"name\": \"b\", \"inputs\": " << m << ", \"outputs\": " << m << ", \"isActivation\": true}]);\n"
      << variable << ".loadWeights ({\"a.weight\": [" << weight << "], \"a.bias\": [" << bias << "]});\n";
    return s;
}

TEST (ScriptNeuralNetwork, AScriptLoadsASmallModelAndRunsItOnABuffer)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"amp\");\n" + layerScript ("nn", 1, 1) + R"(
        const var b = Buffer.create (64);
        for (i = 0; i < 64; i++)
            b[i] = nn.process (i / 32.0 - 1.0);
        const var single = nn.process (0.5);
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_NEAR ((double) t.eval ("single"), std::tanh (0.25), 1e-6);

    auto* b = juce::VariantBuffer::getBuffer (t.eval ("b"));
    ASSERT_NE (b, nullptr);

    for (int i = 0; i < 64; ++i)
        EXPECT_NEAR (b->buffer.getSample (0, i), std::tanh (0.5f * ((float) i / 32.0f - 1.0f)), 1e-6f) << i;

    EXPECT_EQ (t.eval ("nn.getModelJSON()[0].type").toString(), "Linear");
}

TEST (ScriptNeuralNetwork, SeveralInputsAndOutputsUseTheObjectsBuffers)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"wide\");\n" + layerScript ("nn", 4, 2) + R"(
        const var out = nn.process ([1, 2, 3, 4]);
        const var first = out[0];
        const var again = nn.process ([1, 2, 3, 4, 5]);
        const var exact = Buffer.create (4);
        const var longer = Buffer.create (5);
        for (i = 0; i < 5; i++) longer[i] = 1;
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_NEAR ((double) t.eval ("first"), std::tanh (5.0), 1e-6);
    EXPECT_TRUE ((bool) t.eval ("out == again"));

    // too many array elements: nothing is processed
    t.runInOnInit ("out[0] = 7; nn.process ([1, 2, 3, 4, 5]); const var afterTooMany = out[0];");
    EXPECT_EQ ((double) t.eval ("afterTooMany"), 7.0);

    // a buffer of exactly the input count is not processed; one more sample is
    t.runInOnInit ("nn.process (exact); const var afterExact = out[0]; nn.process (longer); const var afterLonger = out[0];");
    EXPECT_EQ ((double) t.eval ("afterExact"), 7.0);
    EXPECT_NEAR ((double) t.eval ("afterLonger"), std::tanh (2.0), 1e-6);
}

TEST (ScriptNeuralNetwork, ObjectsOfOneIdShareTheNetwork)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var a = Engine.createNeuralNetwork (\"shared\");\n"
                              "const var b = Engine.createNeuralNetwork (\"shared\");\n" + layerScript ("a", 1, 1)
                              + "const var viaB = b.process (1.0);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_NEAR ((double) t.eval ("viaB"), std::tanh (0.5), 1e-6);
    EXPECT_TRUE (t.instrument.getNeuralNetworks().getIdList().contains ("shared"));
}

TEST (ScriptNeuralNetwork, ALargerModelBuiltElsewhereIsNotRunOnTheSmallerBuffers)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var a = Engine.createNeuralNetwork (\"grow\");\n"
                              "const var b = Engine.createNeuralNetwork (\"grow\");\n" + layerScript ("a", 2, 2)
                              + layerScript ("b", 8, 8) + "a.getModelJSON();");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // a's buffers hold two values; the network now reads and writes eight
    t.runInOnInit ("const var o = a.process ([1, 1]); o[0] = 3; a.process ([1, 1]); const var untouched = o[0];");
    EXPECT_EQ ((double) t.eval ("untouched"), 3.0);
}

TEST (ScriptNeuralNetwork, AClearedNetworkProcessesNothing)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"c\");\n" + layerScript ("nn", 1, 1)
                              + "nn.clearModel(); const var cleared = nn.process (1.0); const var model = nn.getModelJSON();");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_FALSE (juce::VariantBuffer::isBuffer (t.eval ("cleared")));
    EXPECT_TRUE (t.eval ("model").isUndefined());
}

TEST (ScriptNeuralNetwork, FFTSpectrumNeedsAnFFTObjectAndALoadedModel)
{
    DataObjectInstrument t;
    const auto r = t.compile (R"(
        const var nn = Engine.createNeuralNetwork ("onnx");
        const var fft = Engine.createFFT();
        const var notFFT = nn.processFFTSpectrum (5, 10, 10);
        const var noModel = nn.processFFTSpectrum (fft, 10, 10);
        const var badBase64 = nn.loadOnnxModel ("%%%", 4);
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ (t.eval ("notFFT.length").toString(), "0");
    EXPECT_EQ (t.eval ("noModel.length").toString(), "0");
    EXPECT_FALSE ((bool) t.eval ("badBase64"));
}

// A printed PyTorch listing in a file becomes a layer description the network builds from;
// an argument that is not a file gives undefined.
TEST (ScriptNeuralNetwork, AModelListingInATextFileBecomesALayerDescription)
{
    juce::TemporaryFile listing (".txt");
    ASSERT_TRUE (listing.getFile().replaceWithText ("Model(\n  (net): Sequential(\n"
                                                    "    (0): Linear(in_features=1, out_features=8, bias=True)\n"
                                                    "    (1): Tanh()\n"
                                                    "    (2): Linear(in_features=8, out_features=1, bias=True)\n  )\n)"));

    DataObjectInstrument t;
    const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"listed\");\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* nn = dynamic_cast<ScriptNeuralNetwork*> (t.eval ("nn").getObject());
    ASSERT_NE (nn, nullptr);

    const juce::var file (new ScriptingObjects::ScriptFile (t.script, listing.getFile()));
    const auto model = nn->createModelJSONFromTextFile (file);
    ASSERT_TRUE (model.isArray());
    ASSERT_EQ (model.size(), 3);
    EXPECT_EQ (model[0]["name"].toString(), "net.0");
    EXPECT_EQ (model[1]["type"].toString(), "Tanh");
    EXPECT_EQ ((int) model[2]["inputs"], 8);
    EXPECT_TRUE (nn->createModelJSONFromTextFile ("model.txt").isUndefined());

    nn->build (model);
    EXPECT_EQ (nn->getNetwork()->getNumInputs(), 1);
    EXPECT_EQ (nn->getNetwork()->getNumOutputs(), 1);
}

ScriptNeuralNetwork* objectOf (const juce::var& v)
{
    return dynamic_cast<ScriptNeuralNetwork*> (v.getObject());
}

// The cable input runs the model as process() does: a one-input model on the value, a wider
// one on its input buffer with the value as the first input.
TEST (ScriptNeuralNetwork, AValueOnTheCableInputRunsTheModelAsProcessDoes)
{
    DataObjectInstrument t;
    const auto r = t.compile ("const var one = Engine.createNeuralNetwork (\"one\");\n" + layerScript ("one", 1, 2)
                              + "const var wide = Engine.createNeuralNetwork (\"wide\");\n" + layerScript ("wide", 3, 2)
                              + "const var viaProcess = one.process (0.5)[0];\n"
                              + "one.process (0.0);\n"
                              + "const var primed = wide.process ([0, 1, 1]);\n"
                              + "primed[0] = 9;\n");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    auto* one = objectOf (t.eval ("one"));
    auto* wide = objectOf (t.eval ("wide"));
    ASSERT_NE (one, nullptr);
    ASSERT_NE (wide, nullptr);

    ScriptNeuralNetwork::CableInputCallback oneInput (*one), wideInput (*wide);
    EXPECT_EQ (oneInput.getTargetId(), "NeuralNetwork Input");

    oneInput.sendValue (0.5);
    auto* oneOut = juce::VariantBuffer::getBuffer (one->getOutputBuffer());
    ASSERT_NE (oneOut, nullptr);
    EXPECT_NEAR (oneOut->buffer.getSample (0, 0), (float) (double) t.eval ("viaProcess"), 1e-6f);
    EXPECT_NEAR (oneOut->buffer.getSample (0, 1), std::tanh (0.25f), 1e-6f);

    // 0.5 * (2 + 1 + 1) = 2: the value replaced the first input, the others stayed
    wideInput.sendValue (2.0);
    auto* wideOut = juce::VariantBuffer::getBuffer (wide->getOutputBuffer());
    ASSERT_NE (wideOut, nullptr);
    EXPECT_NEAR (wideOut->buffer.getSample (0, 0), std::tanh (2.0f), 1e-6f);
    EXPECT_NEAR (wideOut->buffer.getSample (0, 1), std::tanh (2.0f), 1e-6f);
}

TEST (ScriptNeuralNetwork, TheCableInputOutlivingItsObjectDoesNothing)
{
    std::unique_ptr<ScriptNeuralNetwork::CableInputCallback> input;

    {
        DataObjectInstrument t;
        const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"gone\");\n" + layerScript ("nn", 1, 2));
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();
        input = std::make_unique<ScriptNeuralNetwork::CableInputCallback> (*objectOf (t.eval ("nn")));
    }

    input->sendValue (0.5);
}

} // namespace script_neural_network_tests
} // namespace orvo

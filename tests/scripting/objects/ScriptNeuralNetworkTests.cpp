/*
 * Compiles small scripts in a test instrument to check that a neural network object can be built
 * from a layer list, given weights and run. layerScript() writes the build and loadWeights calls
 * as script text, which the tests place after the creation of the object and before the calls that
 * run it. With these weights each output is tanh (0.5 * sum of the inputs), so the expected values
 * can be worked out by hand. Where a call must leave the output buffer alone, a marker is written
 * into the buffer first and read back afterwards.
 */
#include "scripting/objects/ScriptNeuralNetwork.h"

#include "engine/foundation/variant/VariantBuffer.h"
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

    // Every output gets the same row, so all outputs are equal: n = 4 and m = 2 give two rows of
    // four 0.5 and the biases 0,0.
    for (int o = 0; o < m; ++o)
    {
        weight << (o > 0 ? "," : "") << "[" << ones << "]";
        bias << (o > 0 ? "," : "") << "0";
    }

    juce::String s;
    // The weight keys are the layer's name with .weight or .bias added, so the name "a" and the
    // keys "a.weight" and "a.bias" have to change together.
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

    // One input of 0.5 times the weight 0.5 gives 0.25 before the Tanh.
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
    // The second process call passes five values to a network with four inputs. first is read
    // before it, so it holds the result of the valid call.
    const auto r = t.compile ("const var nn = Engine.createNeuralNetwork (\"wide\");\n" + layerScript ("nn", 4, 2) + R"(
        const var out = nn.process ([1, 2, 3, 4]);
        const var first = out[0];
        const var again = nn.process ([1, 2, 3, 4, 5]);
        const var exact = Buffer.create (4);
        const var longer = Buffer.create (5);
        for (i = 0; i < 5; i++) longer[i] = 1;
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // 0.5 * (1 + 2 + 3 + 4) = 5.
    EXPECT_NEAR ((double) t.eval ("first"), std::tanh (5.0), 1e-6);
    // The refused call still hands back the object's output buffer, the same one as out.
    EXPECT_TRUE ((bool) t.eval ("out == again"));

    // too many array elements: nothing is processed
    t.runInOnInit ("out[0] = 7; nn.process ([1, 2, 3, 4, 5]); const var afterTooMany = out[0];");
    // 7 lies outside the range of tanh, so no run of the network could have written it.
    EXPECT_EQ ((double) t.eval ("afterTooMany"), 7.0);

    // a buffer of exactly the input count is not processed; one more sample is
    t.runInOnInit ("nn.process (exact); const var afterExact = out[0]; nn.process (longer); const var afterLonger = out[0];");
    // The 7 is still the marker from the previous snippet, so the two snippets must run in this
    // order.
    EXPECT_EQ ((double) t.eval ("afterExact"), 7.0);
    // The first four ones give 0.5 * 4 = 2; a fifth one in the sum would give 2.5.
    EXPECT_NEAR ((double) t.eval ("afterLonger"), std::tanh (2.0), 1e-6);
}

TEST (ScriptNeuralNetwork, ObjectsOfOneIdShareTheNetwork)
{
    DataObjectInstrument t;
    // Only a is built and given weights. The result of b can come from nowhere but the network
    // behind their common id.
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
    // The order of the builds matters: a is set up for two values first, then b rebuilds the
    // shared network with eight.
    const auto r = t.compile ("const var a = Engine.createNeuralNetwork (\"grow\");\n"
                              "const var b = Engine.createNeuralNetwork (\"grow\");\n" + layerScript ("a", 2, 2)
                              + layerScript ("b", 8, 8) + "a.getModelJSON();");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // a's buffers hold two values; the network now reads and writes eight
    t.runInOnInit ("const var o = a.process ([1, 1]); o[0] = 3; a.process ([1, 1]); const var untouched = o[0];");
    // As with 7 above, tanh cannot produce 3, so the marker survives only if nothing was written.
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
    // The bad calls must return a value instead of raising a script error, because the compile
    // result is checked as well.
    const auto r = t.compile (R"(
        const var nn = Engine.createNeuralNetwork ("onnx");
        const var fft = Engine.createFFT();
        const var notFFT = nn.processFFTSpectrum (5, 10, 10);
        const var noModel = nn.processFFTSpectrum (fft, 10, 10);
        const var badBase64 = nn.loadOnnxModel ("%%%", 4);
    )");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    // Compared as text, because a missing length turned into a number would also be 0.
    EXPECT_EQ (t.eval ("notFFT.length").toString(), "0");
    EXPECT_EQ (t.eval ("noModel.length").toString(), "0");
    EXPECT_FALSE ((bool) t.eval ("badBase64"));
}

} // namespace script_neural_network_tests
} // namespace orvo

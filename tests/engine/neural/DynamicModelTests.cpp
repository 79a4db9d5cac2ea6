/*
 * Tests DynamicModel from JSON-style layer records through weight loading to single-frame results.
 * Most tests build records with layer() or smallNetwork(), construct the model, pass weights to
 * loadWeights as JSON text and read one output value. Construction problems arrive as a thrown
 * juce::Result, while weight problems come back as a returned one, so the two failure tables check
 * them differently. A model that has been built but not loaded outputs zero, and several tests
 * rely on that to show which weights were applied.
 */
#include "tests/engine/neural/NeuralTestData.h"
#include "engine/neural/DynamicModel.h"
#include "engine/neural/rtneural/RTNeuralDense.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Builds one record of a model description; the chain tests string several together in an array,
// where each layer's inputs must match the previous layer's outputs.
juce::var layer (const char* type, const char* name, int inputs, int outputs, bool isActivation)
{
    // The returned var takes a counted reference to this object, so the raw new needs no matching
    // delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("type", type);
    o->setProperty ("name", name);
    o->setProperty ("inputs", inputs);
    o->setProperty ("outputs", outputs);
    o->setProperty ("isActivation", isActivation);
    return juce::var (o);
}

// A chain of 1 to 8 to 8 to 1 values. The names matter because weight keys are formed from them,
// such as "net.0.weight" and "net.2.bias"; the Tanh record has no weights, so there are no "net.1"
// keys.
juce::var smallNetwork()
{
    return juce::Array<juce::var> { layer ("Linear", "net.0", 1, 8, false), layer ("Tanh", "net.1", 8, 8, true),
                                    layer ("Linear", "net.2", 8, 1, false) };
}

// The fixture holds the weights as parsed JSON, but loadWeights takes text, so they are dumped
// back to a string first.
juce::String weightsText()
{
    return juce::String (testing::loadNeuralFixture ("tensorflow_layers.json")["dynamic"]["weights"].dump());
}

// Runs one frame through a model with one input and at most one output, since both buffers are
// single floats.
float run (NeuralNetwork::ModelBase& m, float x)
{
    // Starting at -1 separates a model that wrote 0 from one that wrote nothing.
    float out = -1.0f;
    m.process (&x, &out);
    return out;
}

TEST (DynamicModel, MatchesTheReferenceForwardPassOnceWeightsAreLoaded)
{
    DynamicModel model (smallNetwork());
    EXPECT_EQ (model.getNumInputs(), 1);
    EXPECT_EQ (model.getNumOutputs(), 1);
    // Without weights every Linear layer multiplies by zero and adds zero, so the result is
    // exactly 0 whatever the input.
    EXPECT_EQ (run (model, 0.7f), 0.0f);

    ASSERT_TRUE (model.loadWeights (weightsText()).wasOk());

    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json")["dynamic"];

    for (size_t i = 0; i < fixture["inputs"].size(); ++i)
        EXPECT_NEAR (run (model, fixture["inputs"][i][0].get<float>()), fixture["outputs"][i][0].get<float>(), 1e-5f) << i;
}

// Checks that a clone is a snapshot: one taken before loading stays blank, and one taken after
// loading keeps its weights when the source is loaded again.
TEST (DynamicModel, CloneCarriesTheWeightsLoadedBeforeItButNotAfter)
{
    DynamicModel model (smallNetwork());
    auto blank = model.clone();
    EXPECT_EQ (run (*blank, 0.5f), 0.0f);

    model.loadWeights (weightsText());
    auto loaded = model.clone();
    const float expected = run (model, 0.5f);
    EXPECT_EQ (run (*loaded, 0.5f), expected);

    // All weights are zero except the last bias, so the network gives 0 * tanh (0) + 2 = 2 for any
    // input. The earlier clone must still give the old value.
    model.loadWeights (R"({"net.0.weight": [[0],[0],[0],[0],[0],[0],[0],[0]], "net.0.bias": [0,0,0,0,0,0,0,0], "net.2.weight": [[0,0,0,0,0,0,0,0]], "net.2.bias": [2]})");
    EXPECT_EQ (run (model, 0.5f), 2.0f);
    EXPECT_EQ (run (*loaded, 0.5f), expected);
}

TEST (DynamicModel, WeightFailuresTable)
{
    struct Case { juce::var description; const char* weights; const char* messagePart; };

    // In the first case Tanh is not marked as an activation, so the loader looks for weights it
    // has no type for. The next three name the key that is absent, wrongly shaped or not numeric.
    // 1e300 is a valid JSON number but too large for a float, whose limit is about 3.4e38.
    const Case cases[] = {
        { juce::Array<juce::var> { layer ("Linear", "a", 1, 2, false), layer ("Tanh", "b", 2, 2, false) },
          R"({"a.weight": [[1],[1]], "a.bias": [0,0]})", "Unknown type Tanh" },
        { smallNetwork(), R"({"net.0.weight": [[1],[1],[1],[1],[1],[1],[1],[1]], "net.0.bias": [0,0,0,0,0,0,0,0], "net.2.weight": [[1,1,1,1,1,1,1,1]]})", "net.2.bias" },
        { smallNetwork(), R"({"net.0.weight": [[1],[1]], "net.0.bias": [0]})", "net.0.weight" },
        { smallNetwork(), R"({"net.0.weight": [["x"],[1],[1],[1],[1],[1],[1],[1]], "net.0.bias": [0,0,0,0,0,0,0,0]})", "net.0.weight" },
        { smallNetwork(), R"({"net.0.weight": [[1e300],[1],[1],[1],[1],[1],[1],[1]], "net.0.bias": [0,0,0,0,0,0,0,0]})", "finite" },
        { smallNetwork(), "{not json", "parse" },
    };

    for (const auto& c : cases)
    {
        DynamicModel model (c.description);
        const auto result = model.loadWeights (c.weights);
        EXPECT_TRUE (result.failed()) << c.weights;
        EXPECT_TRUE (result.getErrorMessage().contains (c.messagePart)) << result.getErrorMessage();
    }
}

// Loading is not all or nothing: values read before the absent "net.2.bias" stay in place and that
// bias stays 0. With unit weights, eight equal branches add up to 8 * tanh (0.5), about 3.697.
TEST (DynamicModel, MissingLastBiasStillSetsTheEarlierLayersAndTheLastWeights)
{
    DynamicModel model (smallNetwork());
    model.loadWeights (R"({"net.0.weight": [[1],[1],[1],[1],[1],[1],[1],[1]], "net.0.bias": [0,0,0,0,0,0,0,0], "net.2.weight": [[1,1,1,1,1,1,1,1]]})");
    EXPECT_NEAR (run (model, 0.5f), 8.0f * std::tanh (0.5f), 1e-5f);
}

// The isActivation flag decides whether weights are read, not the type. The record is passed over
// without an error, so the output is 0 and not 3 * 1 + 1 = 4.
TEST (DynamicModel, LinearRecordMarkedAsActivationKeepsZeroWeights)
{
    DynamicModel model (juce::Array<juce::var> { layer ("Linear", "a", 1, 1, true) });
    EXPECT_TRUE (model.loadWeights (R"({"a.weight": [[3]], "a.bias": [1]})").wasOk());
    EXPECT_EQ (run (model, 1.0f), 0.0f);
}

TEST (DynamicModel, ConstructionFailuresTable)
{
    struct Case { juce::var description; const char* message; };

    // Each size is checked on its own before the total is. 100000 is over the size limit, while
    // 60000 by 60000 passes it but multiplies to 3.6 * 10^9, which also exceeds a 32-bit int. The
    // last case has matching inputs, yet the activation announces 9 outputs where a frame of 4
    // reaches it.
    const Case cases[] = {
        { juce::Array<juce::var> { layer ("Linear", "a", 1, 4, false), layer ("Dropout", "b", 4, 4, true) }, "Can't create layer with ID Dropout" },
        { juce::Array<juce::var> { layer ("", "a", 1, 4, false) }, "Can't create layer with ID " },
        // claims 10^9 weights: refused before any storage is taken
        { juce::Array<juce::var> { layer ("Linear", "a", 100000, 10000, false) }, "Layer a has a size outside 0 to 65536" },
        { juce::Array<juce::var> { layer ("Linear", "a", 60000, 60000, false) }, "The model needs more than 16777216 weights" },
        { juce::Array<juce::var> { layer ("Linear", "a", 1, 4, false), layer ("Linear", "b", 5, 1, false) }, "Layer b takes 5 inputs, the layer before gives 4" },
        { juce::Array<juce::var> { layer ("Linear", "a", 1, -4, false) }, "Layer a has a size outside 0 to 65536" },
        { juce::Array<juce::var> { layer ("Linear", "a", 1, 4, false), layer ("Tanh", "b", 4, 9, true) }, "The model announces 9 outputs, its last layer gives 4" },
    };

    // Activations hold a frame buffer each: a short description listing many wide ones must not
    // take gigabytes either.
    juce::Array<juce::var> wideActivations { layer ("Linear", "a", 1, 65536, false) };

    // 300 activations of 65536 values come to 19660800, over the limit of 16777216, although none
    // of them holds a weight.
    for (int i = 0; i < 300; ++i)
        wideActivations.add (layer ("Tanh", "t", 65536, 65536, true));

    std::vector<Case> all (std::begin (cases), std::end (cases));
    all.push_back ({ wideActivations, "The model needs more than 16777216 weights" });

    for (const auto& c : all)
    {
        try
        {
            // The line after this is reached only if the constructor returns, so a description
            // that is accepted counts as a failure.
            DynamicModel model (c.description);
            ADD_FAILURE() << "built: " << c.message;
        }
        catch (const juce::Result& r)
        {
            EXPECT_EQ (r.getErrorMessage(), juce::String (c.message));
        }
    }
}

// The same variable serves as input and output, so any write would change the 3. An activation may
// announce 0 outputs after a layer that gives 2; nothing is then copied out.
TEST (DynamicModel, EmptyDescriptionAndZeroOutputActivationCopyNothing)
{
    DynamicModel empty { juce::var (juce::Array<juce::var>()) };
    EXPECT_EQ (empty.getNumInputs(), 0);
    EXPECT_EQ (empty.getNumOutputs(), 0);
    float v = 3.0f;
    empty.process (&v, &v);
    EXPECT_EQ (v, 3.0f);

    DynamicModel zero (juce::Array<juce::var> { layer ("Linear", "a", 1, 2, false), layer ("ReLU", "b", 2, 0, true) });
    EXPECT_EQ (zero.getNumOutputs(), 0);
    zero.process (&v, &v);
    EXPECT_EQ (v, 3.0f);
}

// Input 0.3 becomes (0.3, -0.3), then about (0.574, 0.426) after Sigmoid. The second Linear
// negates the second value, and ReLU cuts -0.426 to exactly 0.
TEST (DynamicModel, SigmoidAndReluLayersApplyTheirFunctions)
{
    DynamicModel model (juce::Array<juce::var> { layer ("Linear", "a", 1, 2, false), layer ("Sigmoid", "s", 2, 2, true),
                                                 layer ("Linear", "b", 2, 2, false), layer ("ReLU", "r", 2, 2, true) });
    ASSERT_TRUE (model.loadWeights (R"({"a.weight": [[1],[-1]], "a.bias": [0,0], "b.weight": [[1,0],[0,-1]], "b.bias": [0,0]})").wasOk());

    float in = 0.3f, out[2] = {};
    model.process (&in, out);
    EXPECT_NEAR (out[0], 1.0f / (1.0f + std::exp (-0.3f)), 1e-6f);
    EXPECT_EQ (out[1], 0.0f);
}

} // namespace
} // namespace orvo

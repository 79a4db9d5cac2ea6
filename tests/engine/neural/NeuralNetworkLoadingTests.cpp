/*
 * Tests the loading side of NeuralNetwork: building from layer records, and loading PyTorch,
 * TensorFlow and NAM models. Networks come from a Registry, and clone gives one with several
 * instances where a test needs to see that a load reaches all of them. The kind of model that
 * results is read with dynamic_cast on getModel. The tests also cover what stays in place when a
 * load fails and which models can describe themselves as JSON.
 */
#include "tests/engine/neural/NeuralTestData.h"
#include "engine/neural/DynamicModel.h"
#include "engine/neural/NAMModel.h"
#include "engine/neural/NeuralNetwork.h"
#include "engine/neural/TensorFlowModel.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

const char* listing = "Model(\n  (net): Sequential(\n    (0): Linear(in_features=1, out_features=8, bias=True)\n"
                      "    (1): Tanh()\n    (2): Linear(in_features=8, out_features=1, bias=True)\n  )\n)";

// Layers travel as the printed listing and weights as a value keyed by layer name, together in one
// object.
juce::var pytorchModel (const juce::var& weights)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("layers", listing);
    o->setProperty ("weights", weights);
    return juce::var (o);
}

// Unlike DynamicModel::loadWeights, which takes text, loadPytorchModel takes the weights as a var,
// so the fixture's JSON is converted.
juce::var pytorchWeights()
{
    return testing::toVar (testing::loadNeuralFixture ("tensorflow_layers.json")["dynamic"]["weights"]);
}

TEST (NeuralNetworkLoading, BuildOnAClonedNetworkGivesEveryInstanceTheModel)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (4);

    // build takes records rather than a listing, so the text is parsed first.
    LayerInfoList list;
    list.parsePytorchText (listing);
    ASSERT_TRUE (network->build (list.toVar()).wasOk());
    ASSERT_EQ (network->getNumInstances(), 4);

    for (int i = 0; i < 4; ++i)
        EXPECT_NE (dynamic_cast<DynamicModel*> (network->getModel (i)), nullptr);

    EXPECT_EQ (network->getNumInputs(), 1);
    EXPECT_EQ (network->getNumOutputs(), 1);
}

TEST (NeuralNetworkLoading, FailedBuildKeepsThePreviousInstances)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    ASSERT_TRUE (network->loadPytorchModel (pytorchModel (pytorchWeights())).wasOk());
    // Kept only to compare addresses: the same pointer afterwards shows that the old model was not
    // replaced, not even by an equal one.
    auto* before = network->getModel (0);

    // The first record is valid and only the second names a kind that can't be created, so the
    // failure comes after part of the work is done. Even then the old instances must stay.
    auto bad = juce::JSON::parse (R"([{"type": "Linear", "name": "a", "inputs": 1, "outputs": 2}, {"type": "Dropout", "name": "b", "inputs": 2}])");
    EXPECT_EQ (network->build (bad).getErrorMessage(), "Can't create layer with ID Dropout");
    EXPECT_EQ (network->getModel (0), before);

    EXPECT_TRUE (network->loadTensorFlowModel (juce::JSON::parse (R"({"in_shape": [1], "layers": []})")).failed());
    EXPECT_EQ (network->getModel (0), before);
}

TEST (NeuralNetworkLoading, PytorchModelRunsLikeTheReference)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    ASSERT_TRUE (network->loadPytorchModel (pytorchModel (pytorchWeights())).wasOk());

    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json")["dynamic"];

    for (size_t i = 0; i < fixture["inputs"].size(); ++i)
    {
        float v = fixture["inputs"][i][0].get<float>();
        // Input and output share one variable, so this also covers processing in place.
        network->process (0, &v, &v);
        EXPECT_NEAR (v, fixture["outputs"][i][0].get<float>(), 1e-5f);
    }
}

TEST (NeuralNetworkLoading, PytorchWeightsThatFailReturnTheLastInstancesResult)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net")->clone (2);
    // The layers are valid and only the weights are wrong: a plain number where rows are expected.
    // The models therefore get built before the failure, and the network still has its two
    // instances afterwards.
    const auto result = network->loadPytorchModel (pytorchModel (juce::JSON::parse (R"({"net.0.weight": 1})")));
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("net.0.weight")) << result.getErrorMessage();
    EXPECT_EQ (network->getNumInstances(), 2);
}

// Moves one network through an empty, a PyTorch, a TensorFlow and a NAM model. Only the two layer
// stacks give a description; the others give undefined, so callers must check for it.
TEST (NeuralNetworkLoading, ModelJsonDescribesLayerStacksOnly)
{
    NeuralNetwork::Registry registry;
    auto network = registry.getOrCreate ("net");
    EXPECT_TRUE (network->getModelJSON().isUndefined());

    network->loadPytorchModel (pytorchModel (pytorchWeights()));
    const auto description = network->getModelJSON();
    ASSERT_EQ (description.size(), 3);
    // The description comes from the built model, which is why the name is "dense" and not
    // "net.0".
    EXPECT_EQ (description[0]["name"].toString(), "dense");

    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json");
    ASSERT_TRUE (network->loadTensorFlowModel (testing::toVar (fixture["cases"][0]["model"])).wasOk());
    EXPECT_NE (dynamic_cast<TensorFlowModel*> (network->getModel (0)), nullptr);
    EXPECT_EQ (network->getModelJSON().size(), 3);

    auto* weights = new juce::DynamicObject();
    // Two values are far fewer than the NAM model needs, yet the call returns ok and a NAMModel is
    // in place. Its result therefore does not tell whether the weights were accepted.
    weights->setProperty ("weights", juce::Array<juce::var> { 1, 2 });
    EXPECT_TRUE (network->loadNAMModel (juce::var (weights)).wasOk());
    EXPECT_NE (dynamic_cast<NAMModel*> (network->getModel (0)), nullptr);
    EXPECT_TRUE (network->getModelJSON().isUndefined());
}

// No model is built on this path, so the names are those of the listing, such as "net.2".
TEST (NeuralNetworkLoading, ModelJsonFromATextFileReadsTheListing)
{
    juce::TemporaryFile file (".txt");
    file.getFile().replaceWithText (listing);
    const auto description = NeuralNetwork::createModelJSONFromTextFile (file.getFile());
    ASSERT_EQ (description.size(), 3);
    EXPECT_EQ (description[2]["name"].toString(), "net.2");
}

TEST (NeuralNetworkLoading, ModelJsonFromATextFileThatIsNotUtf8StillReadsTheListing)
{
    juce::TemporaryFile file (".txt");
    // strlen leaves out the terminating zero, as does the - 1 below, so no zero byte ends up in
    // the middle of the file.
    juce::MemoryBlock bytes (listing, strlen (listing));
    // The bytes ff and fe never occur in valid UTF-8. One pair forms the layer's name and another
    // byte breaks the out_features key, while in_features stays readable.
    const char latin1[] = "\n(\xff\xfe): Linear(in_features=1, out_f\xff=2)\n";
    bytes.append (latin1, sizeof (latin1) - 1);
    file.getFile().replaceWithData (bytes.getData(), bytes.getSize());

    const auto description = NeuralNetwork::createModelJSONFromTextFile (file.getFile());
    // The three layers of the listing plus the appended line, whose inputs are still read as 1.
    ASSERT_EQ (description.size(), 4);
    EXPECT_EQ (description[2]["name"].toString(), "net.2");
    EXPECT_EQ ((int) description[3]["inputs"], 1);
}

} // namespace
} // namespace orvo

/*
 * Builds models from JSON documents, runs them on recorded input frames and compares the results
 * with stored reference outputs. One fixture file drives the forward pass, reset and clone tests,
 * while small inline documents cover the shape rules and the refusals. Construction does all the
 * parsing and checking and reports a bad document by throwing a juce::Result, so a model that
 * exists is ready to process.
 */
#include "tests/engine/neural/NeuralTestData.h"
#include "engine/neural/LayerInfo.h"
#include "engine/neural/TensorFlowModel.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// Gives the message of the juce::Result that construction throws, or an empty string if the
// document is accepted. An exception of another type passes through and fails the calling test.
juce::String failureOf (const nlohmann::json& document)
{
    try
    {
        TensorFlowModel model (document);
        return {};
    }
    catch (const juce::Result& r)
    {
        return r.getErrorMessage();
    }
}

TEST (TensorFlowModel, EveryLayerKindMatchesItsReferenceForwardPass)
{
    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json");
    // Guards against an empty or shortened fixture, with which the loop below would pass while
    // checking little or nothing.
    ASSERT_GE (fixture["cases"].size(), 14u);

    for (const auto& c : fixture["cases"])
    {
        const auto name = c["name"].get<std::string>();
        SCOPED_TRACE (name);

        // Scripts hand the document over as a value.
        TensorFlowModel model (testing::toVar (c["model"]));
        // The counts have to match before process is called, since it receives bare pointers and
        // cannot tell how long the two arrays are.
        ASSERT_EQ (model.getNumInputs(), (int) c["inputs"][0].size());
        ASSERT_EQ (model.getNumOutputs(), (int) c["outputs"][0].size());

        // One model takes the frames in order without a reset, so layers that remember earlier
        // frames are checked on their carried state too.
        for (size_t frame = 0; frame < c["inputs"].size(); ++frame)
        {
            const auto in = c["inputs"][frame].get<std::vector<float>>();
            const auto expected = c["outputs"][frame].get<std::vector<float>>();
            // The fill value makes an output that process leaves unwritten stand out as a
            // mismatch.
            std::vector<float> out (expected.size(), -100.0f);
            model.process (in.data(), out.data());

            for (size_t i = 0; i < out.size(); ++i)
                EXPECT_NEAR (out[i], expected[i], 2e-5f) << "frame " << frame << " value " << i;
        }
    }
}

TEST (TensorFlowModel, ResetClearsRecurrentStateAndCloneRepeatsTheModel)
{
    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json");

    for (const auto& c : fixture["cases"])
    {
        const auto name = c["name"].get<std::string>();

        // Only these cases are picked, as their output can depend on frames that came before.
        if (name != "gru" && name != "lstm" && name != "conv1d")
            continue;

        SCOPED_TRACE (name);
        TensorFlowModel model (c["model"]);
        const auto first = c["inputs"][0].get<std::vector<float>>();
        const auto second = c["inputs"][1].get<std::vector<float>>();
        std::vector<float> out ((size_t) model.getNumOutputs());

        // Two frames build up state. After the reset the first frame has to give the reference for
        // frame 0 again, which left-over state would disturb.
        model.process (first.data(), out.data());
        model.process (second.data(), out.data());
        model.reset();
        model.process (first.data(), out.data());
        EXPECT_NEAR (out[0], c["outputs"][0][0].get<float>(), 2e-5f);

        // The model has just processed a frame, so the clone matches frame 0 only if it starts
        // with cleared state as well as the same weights.
        auto copy = model.clone();
        copy->process (first.data(), out.data());
        EXPECT_NEAR (out[0], c["outputs"][0][0].get<float>(), 2e-5f);
    }
}

TEST (TensorFlowModel, InputCountComesFromInShape)
{
    // The null entries give no size. The 1 in in_shape is the input count and the 8 in shape the
    // output count, which fits a kernel of one row of 8 and a bias of 8.
    const auto doc = nlohmann::json::parse (R"({"in_shape": [null, 1], "layers": [{"type": "dense", "shape": [null, 8],
        "weights": [[[1,2,3,4,5,6,7,8]], [0,0,0,0,0,0,0,0]]}]})");
    TensorFlowModel model (doc);
    EXPECT_EQ (model.getNumInputs(), 1);
    EXPECT_EQ (model.getNumOutputs(), 8);
    // Weights are part of the document here, so even an empty weights text is refused.
    EXPECT_EQ (model.loadWeights ("{}").getErrorMessage(), "Tensor Flow models will initialise their weights with the model JSON");
}

TEST (TensorFlowModel, RejectedDocumentsTable)
{
    struct Case { const char* document; const char* messagePart; };

    // An unknown layer type ends like an empty list. Without in_shape the complaint is about
    // in_shape even though the layers are empty too, so that check comes first. 1e39 fits a double
    // but exceeds the largest float, about 3.4e38. Two groups cannot divide 3 inputs. A feature
    // kernel of 5 over 4 features with valid padding leaves 4 - 5 + 1 = 0 outputs. With an epsilon
    // of 0 nothing lifts the -1 above zero.
    const Case cases[] = {
        { R"({"in_shape": [1], "layers": []})", "no layers" },
        { R"({"in_shape": [1], "layers": [{"type": "unknown", "shape": [3]}]})", "no layers" },
        { R"({"layers": []})", "in_shape" },
        { R"([1, 2])", "not an object" },
        // 10^9 weights claimed by the shapes: refused before any storage is taken
        { R"({"in_shape": [50000], "layers": [{"type": "dense", "shape": [20000], "weights": []}]})", "parameters" },
        { R"({"in_shape": [1], "layers": [{"type": "dense", "shape": [1000000000], "weights": []}]})", "outside 1 to 65536" },
        { R"({"in_shape": [1], "layers": [{"type": "lstm", "shape": [4000], "weights": []}]})", "parameters" },
        { R"({"in_shape": [2], "layers": [{"type": "conv1d", "shape": [2], "kernel_size": 65536, "dilation": 65536, "weights": []}]})", "parameters" },
        { R"({"in_shape": [1], "layers": [{"type": "dense", "shape": [2], "weights": [[[1, 2]], [0]]}]})", "dense bias has 1 elements, expected 2" },
        { R"({"in_shape": [1], "layers": [{"type": "dense", "shape": [2], "weights": [[[1, "x"]], [0, 0]]}]})", "not a number" },
        { R"({"in_shape": [1], "layers": [{"type": "dense", "shape": [1], "weights": [[[1e39]], [0]]}]})", "finite" },
        { R"({"in_shape": [3], "layers": [{"type": "conv1d", "shape": [2], "kernel_size": 1, "groups": 2, "weights": []}]})", "groups" },
        { R"({"in_shape": [4], "layers": [{"type": "conv2d", "kernel_size_time": 1, "kernel_size_feature": 5, "num_filters_in": 1,
              "num_features_in": 4, "num_filters_out": 1, "padding": "valid", "weights": []}]})", "no valid output size" },
        { R"({"in_shape": [2], "layers": [{"type": "batchnorm", "shape": [2], "epsilon": 0, "weights": [[0, 0], [-1, 1]]}]})", "positive" },
    };

    for (const auto& c : cases)
    {
        // An accepted document gives an empty message, which contains none of the parts and so
        // fails the check.
        const auto message = failureOf (nlohmann::json::parse (c.document));
        EXPECT_TRUE (message.contains (c.messagePart)) << c.document << "\n -> " << message;
    }
}

TEST (TensorFlowModel, DescribedLayersOfOtherKindsHaveNoType)
{
    const auto fixture = testing::loadNeuralFixture ("tensorflow_layers.json");
    // Takes the first case by its position, so reordering the fixture changes which model is
    // described here.
    TensorFlowModel model (fixture["cases"][0]["model"]);
    const auto description = LayerInfoList::describeModel (model.getLayerStack());

    // Stops the test on a wrong count, before the entries are read by index.
    ASSERT_EQ (description.size(), 3);
    EXPECT_EQ (description[0]["type"].toString(), "Linear");
    EXPECT_EQ (description[1]["type"].toString(), "Tanh");
    EXPECT_EQ (description[2]["type"].toString(), "Linear");
}

} // namespace
} // namespace orvo

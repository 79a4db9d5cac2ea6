/*
 * Builds a runnable layer stack from a JSON document and keeps that document so that copies can be
 * built from it. Both constructors end in buildFromDocument, which reports failure by throwing a
 * juce::Result, so a constructed object has a model with at least one layer.
 */
#include "engine/neural/TensorFlowModel.h"

#include "engine/neural/rtneural/RTNeuralJsonParser.h"

namespace orvo
{

TensorFlowModel::TensorFlowModel (const juce::var& modelValue)
{
    try
    {
        // The var is written out as text and parsed again because the layer reader takes an
        // nlohmann document.
        const auto text = juce::JSON::toString (modelValue, false, 15);
        modelJson = nlohmann::json::parse (text.toStdString(), nullptr, true, false);
    }
    catch (const std::exception& e)
    {
        throw juce::Result::fail (e.what());
    }

    buildFromDocument();
}

TensorFlowModel::TensorFlowModel (const nlohmann::json& modelDocument)
    : modelJson (modelDocument)
{
    buildFromDocument();
}

void TensorFlowModel::buildFromDocument()
{
    try
    {
        model = RTNeural::json_parser::parseJson (modelJson, false);
    }
    catch (const std::exception& e)
    {
        throw juce::Result::fail (e.what());
    }

    if (model == nullptr || model->layers.empty())
        throw juce::Result::fail ("The model document holds no layers");

    // The outer sizes come from the first and last layers; process copies exactly numOutputs
    // values.
    numInputs = model->layers.front()->in_size;
    numOutputs = model->layers.back()->out_size;
    model->reset();
}

void TensorFlowModel::reset()
{
    model->reset();
}

void TensorFlowModel::process (const float* input, float* output)
{
    model->forward (input);
    std::copy (model->getOutputs(), model->getOutputs() + numOutputs, output);
}

std::unique_ptr<NeuralNetwork::ModelBase> TensorFlowModel::clone()
{
    // Parses the stored document again, so the copy shares no layer state with this instance.
    return std::make_unique<TensorFlowModel> (modelJson);
}

juce::Result TensorFlowModel::loadWeights (const juce::String&)
{
    return juce::Result::fail ("Tensor Flow models will initialise their weights with the model JSON");
}

} // namespace orvo

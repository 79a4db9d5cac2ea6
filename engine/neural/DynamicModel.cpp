/*
 * Runs a network built from a layer description and keeps that description and the last weights
 * document, from which clone builds an independent copy. The constructor must finish building the
 * stack before weights can be applied to it.
 */
#include "engine/neural/DynamicModel.h"

namespace orvo
{

DynamicModel::DynamicModel (const juce::var& d)
    : layers (d), description (d)
{
    numInputs = layers.getNumInputs();
    numOutputs = layers.getNumOutputs();
    model = layers.createModel();
}

void DynamicModel::reset()
{
    model->reset();
}

void DynamicModel::process (const float* input, float* output)
{
    model->forward (input);

    // The last record may announce fewer outputs than the stack gives; only the announced ones are
    // copied.
    if (numOutputs > 0)
        std::copy (model->getOutputs(), model->getOutputs() + numOutputs, output);
}

std::unique_ptr<NeuralNetwork::ModelBase> DynamicModel::clone()
{
    auto copy = std::make_unique<DynamicModel> (description);
    copy->setWeightsJson (weightsJson);
    return copy;
}

juce::Result DynamicModel::loadWeights (const juce::String& jsonText)
{
    nlohmann::json parsed;

    try
    {
        // Exceptions are enabled so that a syntax error arrives as a message for the result.
        parsed = nlohmann::json::parse (jsonText.toStdString(), nullptr, true, false);
    }
    catch (const std::exception& e)
    {
        return juce::Result::fail (e.what());
    }

    return setWeightsJson (parsed);
}

juce::Result DynamicModel::setWeightsJson (const nlohmann::json& newWeights)
{
    // Stored before applying, because clone passes this document on.
    weightsJson = newWeights;
    return layers.applyWeights (*model, weightsJson);
}

} // namespace orvo

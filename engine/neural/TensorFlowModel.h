#pragma once

#include "engine/neural/NeuralNetwork.h"
#include "engine/neural/rtneural/RTNeuralModel.h"

#include <nlohmann/json.hpp>

namespace orvo
{

/** A model built from one complete TensorFlow-format model document (layers and weights
    together); its weights come only with the document.
*/
class TensorFlowModel  : public NeuralNetwork::ModelBase
{
public:
    /** Both throw a failed juce::Result carrying the reader's message for a rejected document. */
    explicit TensorFlowModel (const juce::var& modelValue);
    explicit TensorFlowModel (const nlohmann::json& modelDocument);

    void reset() override;
    void process (const float* input, float* output) override;
    int getNumInputs() const override   { return numInputs; }
    int getNumOutputs() const override  { return numOutputs; }
    std::unique_ptr<ModelBase> clone() override;
    juce::Result loadWeights (const juce::String&) override;

    const RTNeural::Model<float>& getLayerStack() const noexcept    { return *model; }

private:
    void buildFromDocument();

    int numInputs = 0;
    int numOutputs = 0;
    std::unique_ptr<RTNeural::Model<float>> model;
    nlohmann::json modelJson;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TensorFlowModel)
};

} // namespace orvo

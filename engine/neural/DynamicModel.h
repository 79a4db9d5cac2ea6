#pragma once

#include "engine/neural/LayerInfo.h"
#include "engine/neural/NeuralNetwork.h"

namespace orvo
{

/** A layer-list model: dense layers and the Tanh, ReLU and Sigmoid activations built from a
    description value, with PyTorch-style weights that can be loaded again at any time.
*/
class DynamicModel  : public NeuralNetwork::ModelBase
{
public:
    /** Throws a failed juce::Result when the description can't be built. */
    explicit DynamicModel (const juce::var& description);

    void reset() override;
    void process (const float* input, float* output) override;
    int getNumInputs() const override   { return numInputs; }
    int getNumOutputs() const override  { return numOutputs; }
    std::unique_ptr<ModelBase> clone() override;
    juce::Result loadWeights (const juce::String& jsonText) override;

    /** Stores the weights document and applies it. */
    juce::Result setWeightsJson (const nlohmann::json& newWeights);

    const RTNeural::Model<float>& getLayerStack() const noexcept    { return *model; }

private:
    nlohmann::json weightsJson;
    LayerInfoList layers;
    std::unique_ptr<RTNeural::Model<float>> model;
    int numInputs = 0;
    int numOutputs = 0;
    juce::var description;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DynamicModel)
};

} // namespace orvo

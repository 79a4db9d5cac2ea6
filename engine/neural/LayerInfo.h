#pragma once

#include "engine/neural/rtneural/RTNeuralModel.h"

#include <juce_core/juce_core.h>
#include <nlohmann/json.hpp>

namespace orvo
{

/** One layer of a layer-list model: its kind ("Linear", "Tanh", "ReLU", "Sigmoid"), its name
    (the key prefix of its weights), its sizes and whether it has no weights.
*/
struct LayerInfo
{
    juce::Identifier type;
    juce::String name;
    int inputs = 0;
    int outputs = 0;
    bool isActivation = false;
};

//==============================================================================
/** The layer records that describe a layer-list model, in network order. It is read from a
    description value or a printed PyTorch module listing, written back as a description value,
    and builds the layer stack of a dynamic model and applies its weights.
*/
class LayerInfoList  : public juce::Array<LayerInfo>
{
public:
    LayerInfoList() = default;

    /** Reads an array of objects with "type", "name", "inputs", "outputs" and "isActivation";
        anything that is not an array gives an empty list.
    */
    explicit LayerInfoList (const juce::var& description);

    /** Appends the records of a printed PyTorch module listing. */
    void parsePytorchText (const juce::String& text);

    /** The description value: one object of the five properties per record. */
    juce::var toVar() const;

    /** The description value of a built layer stack, named as its layers name themselves. */
    static juce::var describeModel (const RTNeural::Model<float>& model);

    /** Builds the layer stack: one layer per record. Throws a failed juce::Result for a kind
        outside the four ids, for sizes that don't chain from one layer to the next and for
        sizes beyond the kit's limits, before anything large is allocated.
    */
    std::unique_ptr<RTNeural::Model<float>> createModel() const;

    /** Applies a PyTorch-style weights document to a stack built from this list; records
        before a failing one keep their new weights.
    */
    juce::Result applyWeights (RTNeural::Model<float>& model, const nlohmann::json& weights) const;

    /** The first record's inputs and the last record's outputs (0 for an empty list). */
    int getNumInputs() const noexcept       { return isEmpty() ? 0 : getReference (0).inputs; }
    int getNumOutputs() const noexcept      { return isEmpty() ? 0 : getReference (size() - 1).outputs; }
};

} // namespace orvo

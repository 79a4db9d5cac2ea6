// The loaders of NeuralNetwork: building a model of each kind from a description and putting it
// in place of the current instances, and the layer descriptions a network gives back.
#include "engine/neural/NeuralNetwork.h"

#include "engine/neural/DynamicModel.h"
#include "engine/neural/LayerInfo.h"
#include "engine/neural/NAMModel.h"
#include "engine/neural/TensorFlowModel.h"

namespace orvo
{

template <typename Function>
juce::Result NeuralNetwork::buildGuarded (Function&& createFirstInstance)
{
    try
    {
        return replaceModels (createFirstInstance());
    }
    catch (const juce::Result& failure)
    {
        return failure;
    }
    catch (const std::exception& e)
    {
        // An allocation or a reader failing in another way leaves the old instances too.
        return juce::Result::fail (e.what());
    }
}

juce::Result NeuralNetwork::build (const juce::var& description)
{
    return buildGuarded ([&] { return std::make_unique<DynamicModel> (description); });
}

juce::Result NeuralNetwork::loadTensorFlowModel (const juce::var& modelDocument)
{
    return buildGuarded ([&] { return std::make_unique<TensorFlowModel> (modelDocument); });
}

juce::Result NeuralNetwork::loadNAMModel (const juce::var& description)
{
    return buildGuarded ([&] { return std::make_unique<NAMModel> (description); });
}

juce::Result NeuralNetwork::loadPytorchModel (const juce::var& model)
{
    static const juce::Identifier layersId ("layers"), weightsId ("weights");

    const auto layersText = model[layersId].toString();
    const auto weightsText = juce::JSON::toString (model[weightsId], false, 15);

    LayerInfoList list;
    list.parsePytorchText (layersText);

    auto result = build (list.toVar());

    if (result.failed())
        return result;

    {
        SpinReadWriteLock::ScopedWriteLock sl (lock);

        for (auto* m : models)
            result = m->loadWeights (weightsText);
    }

    reset (-1);
    return result;
}

juce::var NeuralNetwork::getModelJSON() const
{
    auto* first = models.getFirst();

    if (auto* dynamicModel = dynamic_cast<DynamicModel*> (first))
        return LayerInfoList::describeModel (dynamicModel->getLayerStack());

    if (auto* tensorFlowModel = dynamic_cast<TensorFlowModel*> (first))
        return LayerInfoList::describeModel (tensorFlowModel->getLayerStack());

    return juce::var::undefined();
}

juce::var NeuralNetwork::createModelJSONFromTextFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto* data = static_cast<const char*> (bytes.getData());
    const auto numBytes = (int) bytes.getSize();
    juce::String text;

    // A listing is plain text; bytes that are not UTF-8 are read as one character each, so the
    // parser never walks a malformed string.
    if (juce::CharPointer_UTF8::isValidString (data, numBytes))
    {
        text = juce::String::fromUTF8 (data, numBytes);
    }
    else
    {
        text.preallocateBytes ((size_t) numBytes * 2);

        for (int i = 0; i < numBytes; ++i)
            text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) data[i]);
    }

    LayerInfoList list;
    list.parsePytorchText (text);
    return list.toVar();
}

} // namespace orvo

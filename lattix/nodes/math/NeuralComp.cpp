/*
 * Builds the two-box editor of the neural node. The model names are looked up through the node's
 * network on each fill, while the boxes reach the node's properties through the shared source
 * member.
 */
#include "lattix/nodes/math/NeuralComp.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/base/Processor.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/nodes/math/NeuralNode.h"
#include "engine/neural/NeuralNetwork.h"

namespace lattix::math
{

namespace
{
juce::StringArray getModelNames (NodeBase* n)
{
    // A break at any link of this chain yields an empty list, including a node already deleted
    // behind the weak reference.
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    auto* owner = network != nullptr ? network->getScriptProcessor() : nullptr;
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    return mc != nullptr ? mc->getNeuralNetworks().getIdList() : juce::StringArray();
}
} // namespace

NeuralComp::NeuralComp (NodeBase* node)
{
    // Must precede initModes: until the node is set, the source hands out an invalid tree and no
    // undo manager.
    source.n = node;

    if (node != nullptr)
    {
        modelSelector.initModes (getModelNames (node), &source);
        hpfSelector.initModes ({ "Off", "1 Hz", "5 Hz" }, &source);
    }

    addAndMakeVisible (modelSelector);
    addAndMakeVisible (hpfSelector);
    setSize (defaultWidth, defaultHeight);
}

void NeuralComp::refreshModelList()
{
    // Clearing drops the shown text, so it is saved first and put back without notifying
    // listeners.
    const auto current = modelSelector.getText();
    modelSelector.clear (juce::dontSendNotification);
    modelSelector.addItemList (getModelNames (source.n.get()), 1);
    modelSelector.setText (current, juce::dontSendNotification);
}

void NeuralComp::resized()
{
    // both boxes span the full width, 4 px apart and 4 px below the top
    auto b = getLocalBounds();
    // At the default height of 64 the rows take 4 + 24 + 4 + 24 = 56; at 20 the model box gets 16
    // and the filter box 0.
    b.removeFromTop (juce::jmin (4, b.getHeight()));
    modelSelector.setBounds (b.removeFromTop (juce::jmin (24, b.getHeight())));
    b.removeFromTop (juce::jmin (4, b.getHeight()));
    hpfSelector.setBounds (b.removeFromTop (juce::jmin (24, b.getHeight())));
}

juce::Component* NeuralComp::create (NodeBase* node)
{
    // The two voice forms are unrelated types, so each needs its own cast; a null node fails both.
    if (dynamic_cast<NeuralNode<1>*> (node) != nullptr || dynamic_cast<NeuralNode<256>*> (node) != nullptr)
        return new NeuralComp (node);

    return nullptr;
}

} // namespace lattix::math

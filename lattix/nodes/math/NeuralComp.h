#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

namespace lattix::math
{

/** The neural node's editor: a choice of the network it runs ("Model", every network of the
    main controller's registry) and of its offset filter ("HpfFreq"). The neural node is a
    node of its own rather than a wrapped object, so the editor gets the node. Message thread.
*/
class NeuralComp  : public LattixExtraComponentBase
{
public:
    static constexpr int defaultWidth = 128, defaultHeight = 64;

    explicit NeuralComp (NodeBase* node);

    /** Refills the model list from the registry (the names of its networks). */
    void refreshModelList();

    void resized() override;

    ComboBoxWithModeProperty& getModelSelector() noexcept   { return modelSelector; }
    ComboBoxWithModeProperty& getHpfSelector() noexcept     { return hpfSelector; }

    /** The editor of a neural node; null for any other node. */
    static juce::Component* create (NodeBase* node);

private:
    /** The node's tree and undo manager, as the mode boxes bind to them. */
    struct NodeTreeSource  : public ObjectWithValueTree
    {
        juce::ValueTree getValueTree() const override       { return n != nullptr ? n->getValueTree() : juce::ValueTree(); }
        juce::UndoManager* getUndoManager() const override  { return n != nullptr ? n->getUndoManager() : nullptr; }

        juce::WeakReference<NodeBase> n;
    };

    NodeTreeSource source;
    ComboBoxWithModeProperty modelSelector { "", "Model" };
    ComboBoxWithModeProperty hpfSelector { "Off", "HpfFreq" };
};

} // namespace lattix::math

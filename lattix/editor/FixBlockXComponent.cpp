/*
 * Keeps a combo box and a node's BlockSize property in step in both directions. A choice in the
 * box is written to the node, and a tree listener calls updateText() to select the matching item
 * when the property changes.
 */
#include "lattix/editor/FixBlockXComponent.h"

namespace lattix
{

namespace
{
const juce::Identifier blockSizeId ("BlockSize");
} // namespace

FixBlockXComponent::FixBlockXComponent (NodeBase* containerNode)
    : node (containerNode)
{
    sizeSelector.addItemList ({ "8", "16", "32", "64", "128", "256" }, 1);
    sizeSelector.setTextWhenNothingSelected ("64");
    addAndMakeVisible (sizeSelector);

    if (containerNode != nullptr)
    {
        // the node's "Properties" list holds the property; listening to the list also sees it
        // appear. A script changes it on its own thread: joined and left under the tree lock.
        treeLock = containerNode->getTreeLock();
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
        propertyTree = containerNode->getValueTree().getChildWithName ("Properties");

        if (! propertyTree.isValid())
            propertyTree = containerNode->getValueTree();

        propertyTree.addListener (this);
    }

    updateText();

    sizeSelector.onChange = [this]
    {
        if (auto* n = node.get())
        {
            const auto text = sizeSelector.getText();

            // Writing only a different value avoids a needless property change when the node
            // already agrees with the box.
            if (text.isNotEmpty() && n->getNodePropertyValue (blockSizeId).toString() != text)
                n->setNodePropertyValue (blockSizeId, text);
        }
    };

    setSize (148, 32);
}

FixBlockXComponent::~FixBlockXComponent()
{
    // The shared pointer keeps the lock alive even if the node has gone, so the listener can still
    // be removed under it.
    const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (treeLock.get());
    propertyTree.removeListener (this);
    propertyTree = {};
}

void FixBlockXComponent::resized()
{
    sizeSelector.setBounds (getLocalBounds().withSizeKeepingCentre (128, 32));
}

void FixBlockXComponent::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    if (id.toString() == "Value" && t["ID"].toString() == blockSizeId.toString())
        updateText();
}

void FixBlockXComponent::updateText()
{
    auto* n = node.get();
    const auto text = n != nullptr ? n->getNodePropertyValue (blockSizeId).toString() : juce::String();

    for (int i = 0; i < sizeSelector.getNumItems(); ++i)
    {
        if (sizeSelector.getItemText (i) == text)
        {
            // Selecting without a notification keeps onChange from writing the value back to the
            // node.
            sizeSelector.setSelectedItemIndex (i, juce::dontSendNotification);
            return;
        }
    }

    // Id 0 means no selection in JUCE, which is why the item ids start at 1. A value outside the
    // list, such as 100, ends here and the box shows its placeholder text.
    sizeSelector.setSelectedId (0, juce::dontSendNotification);
}

} // namespace lattix

#pragma once

#include "lattix/core/NodeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The tool column of the container with a selectable block size: a box with the sizes from
    8 to 256 that edits the node property "BlockSize" through the node's undo manager and
    follows it.
*/
class FixBlockXComponent  : public juce::Component,
                            private juce::ValueTree::Listener
{
public:
    explicit FixBlockXComponent (NodeBase* containerNode);
    ~FixBlockXComponent() override;

    void resized() override;

    juce::ComboBox& getComboBox() noexcept      { return sizeSelector; }

private:
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;
    void updateText();

    juce::WeakReference<NodeBase> node;
    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;
    juce::ValueTree propertyTree;
    juce::ComboBox sizeSelector;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FixBlockXComponent)
};

} // namespace lattix

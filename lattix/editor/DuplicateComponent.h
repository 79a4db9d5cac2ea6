#pragma once

#include "lattix/core/NodeBase.h"

namespace lattix
{

/** Stands for the clones of a clone container that are not shown: a stack of ghost boxes with
    the number of hidden clones. A click asks for the range of clones to show ("1-3,5,8") and
    stores it as "DisplayedClones" through the node's undo manager. Message thread.
*/
class DuplicateComponent  : public juce::Component,
                            public juce::SettableTooltipClient
{
public:
    DuplicateComponent (NodeBase* cloneContainer, int numHiddenClones);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int getNumHiddenClones() const noexcept     { return numHiddenClones; }

    /** The icon's area: 32 x 32 in the centre. */
    juce::Rectangle<float> getIconArea() const;

private:
    juce::WeakReference<NodeBase> node;
    const int numHiddenClones;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DuplicateComponent)
};

} // namespace lattix

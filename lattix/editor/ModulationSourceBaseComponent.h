#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/NodeBase.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

/** The drag handle of a node with a modulation output, inside its node component. The graph
    draws the output's cables from its pin (moved by "circleOffsetX" and "circleOffsetY").
    Node editors that show a modulation display derive from it.
*/
class ModulationSourceBaseComponent  : public juce::Component,
                                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    explicit ModulationSourceBaseComponent (orvo::PooledUIUpdater* updater = nullptr);
    ~ModulationSourceBaseComponent() override;

    /** The modulation source: the node of the nearest node component (for a container, its
        child whose path names a locked modulation output). Found once, then kept.
    */
    NodeBase* getSourceNodeFromParent() const;

    /** The outlined handle with its icons and, when it fits, the text. */
    void drawDragArea (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c, juce::String text);

    void timerCallback() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    juce::Path dragIcon, rangeIcon;
    mutable juce::WeakReference<NodeBase> sourceNode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationSourceBaseComponent)
};

} // namespace lattix

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/NodeBase.h"
#include "ui/data_editors/ComplexUiLaf.h"
#include "ui/data_editors/ModPlotter.h"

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

    /** What a drag from the handle carries: the source's "ID", and "Automated" to mark a
        connection from a modulation output.
    */
    static juce::var createDragDescription (const NodeBase& source);

    /** The container that runs the drag: the graph while it shows a sub-root, else its root
        node component; null when that is no drag container.
    */
    juce::DragAndDropContainer* findDragContainer() const;

    void timerCallback() override {}
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A right click lists the output's targets in the viewport's modal window. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

protected:
    juce::Path dragIcon, rangeIcon;
    mutable juce::WeakReference<NodeBase> sourceNode;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationSourceBaseComponent)
};

/** A modulation handle that plots the source's output, tinted with its node's header colour. */
class ModulationSourcePlotter  : public ModulationSourceBaseComponent
{
public:
    explicit ModulationSourcePlotter (orvo::PooledUIUpdater* updater);
    ~ModulationSourcePlotter() override;

    /** Takes the header colour of the enclosing node component once, then stops. */
    void timerCallback() override;
    void resized() override;

    orvo::ModPlotter& getPlotter() noexcept     { return plotter; }

private:
    complex_ui_laf laf;
    orvo::ModPlotter plotter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulationSourcePlotter)
};

} // namespace lattix

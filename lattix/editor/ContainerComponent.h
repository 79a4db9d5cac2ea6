#pragma once

#include "lattix/core/HelpManager.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/NodeDropTarget.h"

namespace lattix
{

class DuplicateComponent;

/** A node component that shows a container's children; `SerialNodeComponent` and
    `ParallelNodeComponent` give it a layout and insert positions. It marks where a dragged
    node would go and moves it there through the network's undo manager.
*/
class ContainerComponent  : public NodeComponent,
                            public NodeDropTarget,
                            public juce::DragAndDropContainer,
                            public HelpManager::Listener,
                            public juce::LassoSource<juce::WeakReference<NodeBase>>
{
public:
    class ParameterComponent;
    class MacroToolbar;

    explicit ContainerComponent (NodeBase* containerNode);
    ~ContainerComponent() override;

    /** Child index at which a node dropped at the point would be inserted. */
    virtual int getInsertPosition (juce::Point<int> p) const = 0;

    /** The thin bar that marks an insert position. */
    virtual juce::Rectangle<float> getInsertRuler (int position) const  { juce::ignoreUnused (position); return {}; }

    /** The full width of this container's signal lines. */
    virtual float getLineWidth() const = 0;

    /** The width of a signal line while the network displays its signal flow: the line width
        scaled by the level metered at a child's input (side 0) or output (side 1), or at the
        container's own for childIndex -1. 0 while the display is off or for a missing child.
    */
    float getSignalLineWidth (int childIndex, int channel, int side) const;

    //==============================================================================
    /** A lasso drawn over the container selects into its network's selection: the child
        nodes whose boxes the area (in this component's coordinates) touches.
    */
    void findLassoItemsInArea (juce::Array<juce::WeakReference<NodeBase>>& items, const juce::Rectangle<int>& area) override;
    juce::SelectedItemSet<juce::WeakReference<NodeBase>>& getLassoSelection() override;

    /** Recreates the child components from the container's child nodes. */
    void rebuildChildComponents();

    /** A child's comment changed its size or was opened: the graph lays its nodes out again. */
    void helpChanged (float newWidth, float newHeight) override;
    void repaintHelp() override                         { repaint(); }

    /** Draws the comments of the children beside them (to the right, or below in a
        horizontally laid-out serial container).
    */
    void drawHelpAreas (juce::Graphics& g);

    /** The strip with the container's own parameters (shown while "ShowParameters" is on). */
    ParameterComponent* getParameterComponent() const noexcept  { return parameters.get(); }

    /** The top-left point from which the children are laid out: below the parameter area
        when it is shown.
    */
    juce::Point<int> getStartPosition() const;

    /** The rectangle of a child node at a start point, as the canvas computes it (folded: 24 high). */
    static juce::Rectangle<int> getChildBounds (const NodeBase& child, juce::Point<int> topLeft);

    int getNumChildComponents() const noexcept          { return childNodeComponents.size(); }
    NodeComponent* getChildComponent (int index) const  { return childNodeComponents[index]; }

    /** The stand-in for the clones that a clone container does not show, or null. */
    DuplicateComponent* getDuplicateDisplay() const noexcept    { return duplicateDisplay.get(); }
    int getCurrentInsertPosition() const noexcept       { return insertPosition; }
    int getAddPosition() const noexcept                 { return addPosition; }

    //==============================================================================
    void setDropTarget (juce::Point<int> position) override;
    void removeDraggedNode (NodeComponent* dragged) override;
    void insertDraggedNode (NodeComponent* dragged, bool copyNode) override;
    void clearDropTarget() override;

    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override    { mouseMove (e); }
    void mouseExit (const juce::MouseEvent& e) override;

    /** Horizontal offset of one channel's signal line from the middle line: channels are 24
        pixels apart and centred.
    */
    float getCableXOffset (int channelIndex, int factor = 1) const;

    /** The colour of the signal lines: the node colour darkened, or light grey without one. */
    juce::Colour getCableColour() const;

protected:
    /** Paints the hover and drop marks of the container (dropAlpha: opacity of the drop ruler). */
    void paintInsertMarks (juce::Graphics& g, float dropAlpha);

    juce::OwnedArray<NodeComponent> childNodeComponents;
    std::unique_ptr<ParameterComponent> parameters;
    std::unique_ptr<DuplicateComponent> duplicateDisplay;
    int insertPosition = -1;
    int addPosition = -1;

private:
    NodeContainer* getContainer() const                 { return dynamic_cast<NodeContainer*> (getNode()); }

    /** What a lasso selects into once the node has left its network. */
    juce::SelectedItemSet<juce::WeakReference<NodeBase>> noNetworkSelection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContainerComponent)
};

/** Stacks its children from top to bottom. */
class SerialNodeComponent  : public ContainerComponent
{
public:
    using ContainerComponent::ContainerComponent;

    int getInsertPosition (juce::Point<int> p) const override;
    juce::Rectangle<float> getInsertRuler (int position) const override;
    float getLineWidth() const override                 { return 4.0f; }
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void paintSignalLine (juce::Graphics& g, int channel);
};

/** Places its children side by side (splits, branches, multi-channel containers and chains
    whose "IsVertical" is false).
*/
class ParallelNodeComponent  : public ContainerComponent
{
public:
    using ContainerComponent::ContainerComponent;

    int getInsertPosition (juce::Point<int> p) const override;
    juce::Rectangle<float> getInsertRuler (int position) const override;
    float getLineWidth() const override                 { return 6.0f; }
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void addSignalLines (juce::Path& p, int channel) const;
};

/** The component that shows a node in the graph: the layout a container needs, a plain node
    component for the others.
*/
std::unique_ptr<NodeComponent> createComponentForNode (NodeBase* node);

} // namespace lattix

#pragma once

#include "lattix/core/HelpManager.h"
#include "lattix/core/NodeContainer.h"
#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "lattix/editor/NodeComponent.h"
#include "lattix/editor/NodeComponentFactory.h"
#include "lattix/editor/NodeDropTarget.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix
{

class DuplicateComponent;

/** A node component that shows a container's children; `SerialNodeComponent` and
    `ParallelNodeComponent` give it a layout and insert positions. It marks where a dragged
    node would go and moves it there through the network's undo manager, opens the node browser
    where it is clicked, selects by a Shift-lasso and shows itself as the graph's root through
    its workspace button (or F3). While the network displays its signal it repaints on every
    tick of the interface updater, so that the marks on its signal lines move.
*/
class ContainerComponent  : public NodeComponent,
                            public NodeDropTarget,
                            public juce::DragAndDropContainer,
                            public HelpManager::Listener,
                            private juce::Value::Listener,
                            public orvo::PooledUIUpdater::SimpleTimer,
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

    /** The full size of the moving marks on this container's signal lines. */
    virtual float getCableArrowSize() const = 0;

    /** The size of the moving marks of a signal line while the network displays its signal
        flow: the mark size scaled by the level metered at a child's input or output, or at the
        container's own for childIndex -1. 0 while the display is off or for a missing child.
    */
    float getSignalIntensity (int childIndex, int channel, bool output) const;

    /** Adds the moving marks of a line segment from a to b (intensity s) to the path: triangles
        that travel from a toward b at 20 pixels per second.
    */
    void addMovingMarks (juce::Path& p, juce::Point<float> a, juce::Point<float> b, float s) const;

    /** Every tick of the interface updater: repaint, so that the signal marks move. */
    void timerCallback() override                       { repaint(); }

    /** Starts the repaint ticks while the network displays its signal, stops them otherwise. */
    void updateSignalTimer();

    /** Shows this container as the graph's root (undoably, animated), a message-loop turn
        later: the switch deletes this component.
    */
    void showAsRoot();

    juce::Button& getWorkspaceButton() noexcept         { return workspaceButton; }

    //==============================================================================
    /** A lasso drawn in the graph selects into its network's selection: the nodes below this
        container (at any depth) whose boxes the area (in graph coordinates) touches, except the
        shown root; a node inside a container already taken is not added again.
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
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** With Shift a lasso (keeping the selection only with Ctrl too); without, the node browser
        at the insert position under the mouse.
    */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** F2 renames the container, F3 shows it as root. */
    bool keyPressed (const juce::KeyPress& k) override;

    juce::LassoComponent<juce::WeakReference<NodeBase>>& getLasso() noexcept  { return lasso; }

    /** The component a drag started from inside this container (its drag image floats in
        this container), from the drag's start to its end; null otherwise.
    */
    juce::Component* getCurrentDragSource() const noexcept  { return currentDragSource.getComponent(); }
    void dragOperationStarted (const juce::DragAndDropTarget::SourceDetails& details) override;
    void dragOperationEnded (const juce::DragAndDropTarget::SourceDetails& details) override;

    /** Horizontal offset of one channel's signal line from the middle line: channels are 24
        pixels apart and centred.
    */
    float getCableXOffset (int channelIndex, int factor = 1) const;

    /** The colour of the signal lines: the node colour darkened, or light grey without one. */
    juce::Colour getCableColour() const;

    /** The header and outline colour of the serial and parallel layouts: the container node's
        own colour when it has one, else the node component's.
    */
    juce::Colour getContainerOutlineColour() const;

    //==============================================================================
    /** Gathers the changes of the container's subtree into one update per tick of the
        interface updater (or, for a network without one, per message-loop turn): "Bypassed"
        anywhere below repaints the container, "Folded" and "ShowParameters" recreate its
        children.
    */
    class Updater  : public orvo::SafeChangeBroadcaster,
                     public orvo::SafeChangeListener,
                     private juce::ValueTree::Listener
    {
    public:
        enum PendingUpdate { nothing = 0, repaintOnly = 1, rebuild = 2 };

        Updater (ContainerComponent& owner, orvo::PooledUIUpdater* updater);
        ~Updater() override;

        int getPendingUpdate() const noexcept           { return pendingUpdate; }

        /** Runs the waiting update (the updater's tick, or the message loop, calls it). */
        void changeListenerCallback (orvo::SafeChangeBroadcaster*) override;

    private:
        void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;

        ContainerComponent& parent;
        juce::ValueTree tree;
        int pendingUpdate = nothing;

        JUCE_DECLARE_NON_COPYABLE (Updater)
    };

    Updater& getUpdater() noexcept                      { return *updater; }

protected:
    /** Paints the hover and drop marks of the container (dropAlpha: opacity of the drop ruler). */
    void paintInsertMarks (juce::Graphics& g, float dropAlpha);

    juce::OwnedArray<NodeComponent> childNodeComponents;
    std::unique_ptr<ParameterComponent> parameters;
    std::unique_ptr<DuplicateComponent> duplicateDisplay;
    int insertPosition = -1;
    int addPosition = -1;

    /** Seconds of the system clock at the last paint: the phase of the moving signal marks. */
    float lastPaintTime = 0.0f;

private:
    NodeContainer* getContainer() const                 { return dynamic_cast<NodeContainer*> (getNode()); }

    /** What a lasso selects into once the node has left its network. */
    juce::SelectedItemSet<juce::WeakReference<NodeBase>> noNetworkSelection;

    /** The orientation of a serial container changed: the graph shows the container again,
        in the other layout, a message-loop turn later (the rebuild deletes this component).
    */
    void valueChanged (juce::Value& v) override;

    NodeComponentFactory nodeComponentFactory;
    juce::Value isVerticalValue;
    orvo::OrvoShapeButton workspaceButton { "workspace", nullptr, nodeComponentFactory };
    std::unique_ptr<Updater> updater;
    juce::LassoComponent<juce::WeakReference<NodeBase>> lasso;
    juce::Component::SafePointer<juce::Component> currentDragSource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContainerComponent)
};

/** Stacks its children from top to bottom. */
class SerialNodeComponent  : public ContainerComponent
{
public:
    using ContainerComponent::ContainerComponent;

    int getInsertPosition (juce::Point<int> p) const override;
    juce::Rectangle<float> getInsertRuler (int position) const override;
    float getCableArrowSize() const override            { return 4.0f; }
    juce::Colour getOutlineColour() const override      { return getContainerOutlineColour(); }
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
    float getCableArrowSize() const override            { return 6.0f; }
    juce::Colour getOutlineColour() const override      { return getContainerOutlineColour(); }
    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void addSignalLines (juce::Path& p, int channel) const;
};

/** The component that shows a node in the graph: the layout a container needs, a plain node
    component for the others.
*/
std::unique_ptr<NodeComponent> createComponentForNode (NodeBase* node);

//==============================================================================
/** The header colour of the node component at or above c, when it is not transparent; else
    the fallback (also when no node component encloses c). The graph colours the cables of
    parameters with it.
*/
juce::Colour getNodeColourFor (juce::Component* c, juce::Colour fallback);

} // namespace lattix

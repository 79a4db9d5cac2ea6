#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeShowingComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

class DspNetworkGraph;

/** The box that shows one node in the network graph: a 24-pixel header with the node's name and
    a body that subclasses fill. Clicking the header selects the node; dragging it beyond 25
    pixels moves the node to another container. The editors inside it read the node's values
    and ranges through it. Message thread only.
*/
class NodeComponent  : public juce::Component,
                       public ParameterSourceObject,
                       public NodeShowingComponent,
                       private juce::ChangeListener,
                       private juce::ValueTree::Listener
{
public:
    static constexpr int headerHeight = 24;
    static constexpr int dragThreshold = 25;
    static constexpr juce::uint32 selectionColour = 0xff90ffb1;

    explicit NodeComponent (NodeBase* nodeToShow);
    ~NodeComponent() override;

    NodeBase* getNode() const noexcept override         { return node.get(); }

    //==============================================================================
    /** The shown node's tree, undo manager, specs, parameter values and ranges (0 and the
        default range beyond its parameters, or once the node is gone).
    */
    juce::ValueTree getValueTree() const override;
    juce::UndoManager* getUndoManager() const override;
    NodeSpecs getCurrentSpecs() const override;
    double getParameterValue (int index) const override;
    ParameterRange getParameterRange (int index) const override;

    /** The colour of the header background and the outline. */
    virtual juce::Colour getOutlineColour() const;

    bool isSelected() const;
    bool isFolded() const                               { return (bool) dataReference.getProperty ("Folded", false); }

    /** Whether the enclosing graph shows this node as root (or, without graph, the network root). */
    bool isRoot() const;

    DspNetworkGraph* findGraph() const;

    //==============================================================================
    /** The header: the node's title; the mouse on it selects and drags the node. A modulation
        source dropped onto its bypass button switches the node's bypass.
    */
    class Header  : public juce::Component,
                    public juce::DragAndDropTarget
    {
    public:
        explicit Header (NodeComponent& owner);

        /** Shows or hides the in-place editor that renames the node (Return, Escape or losing
            the focus commit it).
        */
        void setShowRenameEditor (bool shouldShow);
        juce::TextEditor* getRenameEditor() const noexcept  { return renameEditor.get(); }

        bool keyPressed (const juce::KeyPress& k) override  { return parent.keyPressed (k); }

        /** Reads the node's bypass and parameter-list state into the buttons. */
        void updateFromNode();

        void paint (juce::Graphics& g) override;
        void resized() override;
        void mouseDown (const juce::MouseEvent& e) override;
        void mouseDrag (const juce::MouseEvent& e) override;
        void mouseUp (const juce::MouseEvent& e) override;
        void mouseDoubleClick (const juce::MouseEvent& e) override;

        //==============================================================================
        bool isInterestedInDragSource (const SourceDetails& details) override;
        void itemDragEnter (const SourceDetails& details) override     { updateDragHighlight (details.localPosition); }
        void itemDragMove (const SourceDetails& details) override      { updateDragHighlight (details.localPosition); }
        void itemDragExit (const SourceDetails& details) override;
        void itemDropped (const SourceDetails& details) override;

        /** Whether a drag hovers over the bypass button. */
        bool isBypassDropHighlighted() const noexcept       { return bypassDropHighlighted; }

        bool isDragging = false;

        /** Bypass switch (on while the node runs), parameter-list toggle and delete button. */
        juce::ShapeButton powerButton { "on", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
        juce::ShapeButton parameterButton { "parameter", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
        juce::ShapeButton deleteButton { "close", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };

    private:
        void commitRename();
        void updateDragHighlight (juce::Point<int> position);

        NodeComponent& parent;
        bool bypassDropHighlighted = false;
        juce::ComponentDragger dragger;
        std::unique_ptr<juce::TextEditor> renameEditor;
        JUCE_DECLARE_WEAK_REFERENCEABLE (Header)
    };

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    /** F2 opens the rename editor. */
    bool keyPressed (const juce::KeyPress& k) override;

    Header header { *this };

protected:
    juce::ValueTree dataReference;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id) override;

    /** The header's button actions: bypass and delete go through the node's undo manager. */
    void setBypassedFromButton (bool shouldBeOn);
    void deleteFromButton();

    NodeBase::Ptr node;
    bool selected = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NodeComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NodeComponent)
};

/** The placeholder a container keeps in the place of a node that is being dragged. */
class DeactivatedComponent  : public NodeComponent
{
public:
    explicit DeactivatedComponent (NodeBase* n);

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics&) override   {}
    void resized() override                             {}
};

} // namespace lattix

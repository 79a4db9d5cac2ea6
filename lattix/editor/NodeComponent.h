#pragma once

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeShowingComponent.h"
#include "lattix/editor/NodeComponentFactory.h"
#include "lattix/editor/TreeReadRetry.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/markdown/ComponentWithDocumentation.h"
#include "engine/markdown/MarkdownRenderer.h"
#include "ui/data_editors/OrvoShapeButton.h"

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
                       private DspNetwork::SelectionListener,
                       public orvo::ComponentWithDocumentation,
                       public ParameterSourceObject,
                       public NodeShowingComponent
{
public:
    static constexpr int headerHeight = 24;
    static constexpr int dragThreshold = 25;
    static constexpr juce::uint32 selectionColour = 0xff90ffb1;

    /** The colour id under which the component publishes its node's colour, so that the
        editors inside it find it with findColour (..., true).
    */
    static constexpr int nodeColourId = 0x8b3e4b;

    /** The overlay drawn over a node with an error. */
    static constexpr juce::uint32 errorOverlayColour = 0xaa683333;

    explicit NodeComponent (NodeBase* nodeToShow);
    ~NodeComponent() override;

    NodeBase* getNode() const noexcept override         { return node.get(); }

    //==============================================================================
    /** The shown node's tree, undo manager, specs, parameter values and ranges (0 and the
        default range beyond its parameters, or once the node is gone).
    */
    juce::ValueTree getValueTree() const override;
    juce::UndoManager* getUndoManager() const override;
    PrepareSpecs getCurrentSpecs() const override;
    double getParameterValue (int index) const override;
    ParameterRange getParameterRange (int index) const override;

    //==============================================================================
    /** The node menu's items (export, properties, wrap and surround). */
    virtual void fillContextMenu (juce::PopupMenu& m);

    /** A result of the node menu; does nothing here. */
    virtual void handlePopupMenuResult (int result)     { juce::ignoreUnused (result); }

    /** The colour of the header background and the outline: the owning processor's colour for
        the network root, red while the node has an error, else the node colour (grey when it
        has none).
    */
    virtual juce::Colour getOutlineColour() const;

    /** The node type's documentation page: "lattix/list/" and the factory path with "/" for
        "." and a closing "/"; the invalid link while the component has no parent.
    */
    orvo::MarkdownLink getLink() const override;

    /** The parsed error text the overlay draws; null until an error has been painted. */
    const orvo::MarkdownRenderer* getErrorRenderer() const noexcept    { return errorRenderer.get(); }

    /** The error text the network holds for the node; empty when it has none. */
    juce::String getErrorMessage() const;

    /** Whether the dragged node would be copied (Alt held during the last drag step). */
    bool isCopyDragShown() const noexcept               { return header.isDragging && header.copyShown; }

    /** The icon drawn over a node that an Alt-drag copies. */
    static juce::Path createCopyIcon();

    /** The icon the header draws for a node that processes MIDI events. */
    static juce::Path createMidiIcon();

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
                    public juce::Button::Listener,
                    public juce::SettableTooltipClient,
                    public juce::DragAndDropTarget
    {
    public:
        explicit Header (NodeComponent& owner);

        /** Leaves the node's trees while every listener is whole: a script may be telling them
            of a change on its own thread until then.
        */
        ~Header() override;

        /** The node's "Name", ", ID: " and its "ID" when they differ, ", Type: " and its
            "FactoryPath".
        */
        juce::String createTooltip() const;

        /** Built from the tree whenever it is asked for, so that a rename, an undo or an edit
            in the property panel never leaves it behind.
        */
        juce::String getTooltip() override                  { return createTooltip(); }

        /** The node colour, as its "NodeColour" property gives it. */
        juce::Colour headerColour;

        /** Re-reads the node's bypass connection: the power button shows only while nothing
            drives the bypass (and the node is not the root).
        */
        void updatePowerButton();

        /** The title: the node's name, " [poly]" for a polyphonic node and, while the network
            profiles, the share of its last timed block that the node took (" - 12.5%").
        */
        juce::String getTitle() const;

        /** Whether the node receives events: a MIDI chain above it or a polyphonic network,
            and no no-MIDI container above it.
        */
        static bool receivesMidi (const NodeBase& n);

        /** The width of the delete button's square and the clone and MIDI icons at the right. */
        int getRightIconsWidth() const;

        /** Where the title goes: the header less the wider of the left buttons and the right
            icons on both sides.
        */
        juce::Rectangle<int> getTitleArea() const;

        /** Shows or hides the in-place editor that renames the node (Return, Escape or losing
            the focus commit it).
        */
        void setShowRenameEditor (bool shouldShow);
        juce::TextEditor* getRenameEditor() const noexcept  { return renameEditor.get(); }

        bool keyPressed (const juce::KeyPress& k) override  { return parent.keyPressed (k); }

        /** Reads the node's bypass and parameter-list state into the buttons and starts
            listening to the node's tree.
        */
        void updateFromNode();

        /** Power: sets "Bypassed" undoably; parameter: "ShowParameters" without undo;
            delete: takes the node out of the selection and its tree out of its parent.
        */
        void buttonClicked (juce::Button* b) override;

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
        bool isHoverOverPowerButton() const noexcept        { return hoverOverPowerButton; }

        bool isDragging = false;

        /** Fixes the node's error; shown only while the node has an error with a fix. */
        juce::TextButton fixButton { "Auto Fix" };

        /** The Alt state the header shows while the node is dragged. */
        bool copyShown = false;

        /** The icons of the buttons below; declared before them, which are built from it. */
        NodeComponentFactory factory;

        /** Bypass switch (on while the node runs), parameter-list toggle and delete button. */
        orvo::OrvoShapeButton powerButton { "on", this, factory };
        orvo::OrvoShapeButton parameterButton { "parameter", this, factory };
        orvo::OrvoShapeButton deleteButton { "close", this, factory };

    private:
        void commitRename();
        void updateDragHighlight (juce::Point<int> position);

        NodeComponent& parent;
        orvo::valuetree::RecursiveTypedChildListener networkChildListener;
        orvo::valuetree::PropertyListener bypassListener, parameterListener, colourListener;

        /** The title and the node's width follow "Name" however it changes (an undone rename,
            the property panel, a script), not only through the rename editor.
        */
        orvo::valuetree::PropertyListener nameListener;

        /** The name the graph last laid the node out for. */
        juce::String laidOutName;

        bool hoverOverPowerButton = false;
        TreeReadRetry powerButtonRetry;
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
    /** The lock that script stores into the network's trees take (null outside a network):
        editors join and leave the node's tree under its write side.
    */
    const std::shared_ptr<orvo::SpinReadWriteLock>& getTreeLock() const noexcept    { return treeLock; }

    std::shared_ptr<orvo::SpinReadWriteLock> treeLock;

    juce::ValueTree dataReference;

private:
    /** Repaints when the node joins or leaves the network's selection. */
    void selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes) override;

    /** The header's button actions: bypass and delete go through the node's undo manager. */
    void setBypassedFromButton (bool shouldBeOn);
    void deleteFromButton();

    /** The error listener: shows "Auto Fix" while the node's own error has a fix. */
    void errorChanged();

    /** Publishes the node colour to the header and under nodeColourId. */
    void updateNodeColour (const juce::var& colour);

    NodeBase::Ptr node;
    bool selected = false;

    // The error overlay's text, parsed once per message rather than on every paint (the
    // signal display repaints about 33 times a second).
    std::unique_ptr<orvo::MarkdownRenderer> errorRenderer;
    juce::String errorRendererText;

    /** "ID" and "NodeColour" of the node's tree, delivered on a later message: the component
        repaints, and the graph too for a colour (the cables take the node colour).
    */
    orvo::valuetree::PropertyListener propertyListener;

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

/*
 * Shows one node of a network as a box with a header, and turns clicks, drags and renames on it
 * into changes of the node's ValueTree. The buttons and the title follow the tree through
 * asynchronous listeners, so a change from a script or an undo reaches them the same way as a
 * click. Selection and errors come from the root network, where the component registers on
 * construction and unregisters on destruction. Moving a node hands the component from its
 * container to the graph, and the drop ends in a rebuild that deletes it.
 */
#include "lattix/editor/NodeComponent.h"

#include "engine/markdown/MarkdownRenderer.h"
#include "engine/processors/base/Processor.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/SelectionUpdater.h"
#include "lattix/core/containers/MidiChainNode.h"
#include "lattix/core/containers/NoMidiChainNode.h"
#include "lattix/core/containers/SoftBypassNode.h"
#include "lattix/editor/DynamicCableEditor.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/TreeReadAttempt.h"
#include "script_editor/ZoomableViewport.h"
#include "ui/data_editors/GlobalOrvoLookAndFeel.h"
#include "ui/data_editors/LatoFonts.h"

#include <optional>

namespace lattix
{

// nodeToShow is dereferenced at once and must not be null. The tree lock and the tree are kept
// beside the weak node reference, so both stay usable when the node is gone.
NodeComponent::NodeComponent (NodeBase* nodeToShow)
    : treeLock (nodeToShow->getTreeLock()),
      dataReference (nodeToShow->getValueTree()),
      node (nodeToShow)
{
    setName (dataReference["ID"].toString());
    header.updateFromNode();   // the header is built before the node members it reads
    addAndMakeVisible (header);
    setOpaque (false);

    // The lock has to be in place before the callback is set, because setting it joins the tree.
    propertyListener.setTreeLock (getTreeLock());
    propertyListener.setCallback (dataReference, { juce::Identifier ("ID"), juce::Identifier ("NodeColour") },
                                  orvo::valuetree::AsyncMode::Asynchronously,
                                  [this] (const juce::Identifier& id, const juce::var&)
    {
        if (id.toString() == "NodeColour")
            if (auto* g = findGraph())
                g->repaint();

        repaint();
    });

    if (auto* n = node->getRootNetwork())
    {
        // The cached flag is set right after registering, so selectionChanged can tell a real
        // change from a repeated message.
        n->getSelectionUpdater().addSelectionListener (this);
        selected = isSelected();

        n->getErrorHandler().addCustomErrorListener<NodeComponent> (this, [] (NodeComponent& c, NodeBase*, Error)
        {
            c.errorChanged();
        }, true);
    }
}

// The callbacks use this component, so they are taken off first. When the node has already been
// deleted, the network can no longer be reached through it and there is nothing to unregister
// from.
NodeComponent::~NodeComponent()
{
    propertyListener.reset();

    if (node != nullptr)
    {
        if (auto* n = node->getRootNetwork())
        {
            n->getSelectionUpdater().removeSelectionListener (this);
            n->getErrorHandler().removeCustomErrorListener (this);
        }
    }

    node = nullptr;
}

// Runs once from updateFromNode and then for each change the colour listener reports. A
// transparent colour counts as none, here and in getOutlineColour, which falls back to grey.
void NodeComponent::updateNodeColour (const juce::var& colour)
{
    header.headerColour = PropertyHelpers::getColourFromVar (colour);

    // without a colour the editors inside keep their own fallback
    if (header.headerColour.isTransparent())
        removeColour (nodeColourId);
    else
        setColour (nodeColourId, header.headerColour);

    header.repaint();
}

orvo::MarkdownLink NodeComponent::getLink() const
{
    // A component that is not on screen in a parent gives an empty link. Otherwise a FactoryPath
    // of "a.b" becomes "lattix/list/a/b/".
    if (getParentComponent() == nullptr)
        return {};

    return orvo::MarkdownLink::createWithoutRoot ("lattix/list/" + dataReference["FactoryPath"].toString().replace (".", "/") + "/");
}

juce::String NodeComponent::getErrorMessage() const
{
    // Painting asks for this message repeatedly, so the lookup per node is skipped while the
    // network has no errors at all.
    if (node != nullptr)
        if (auto* n = node->getRootNetwork())
            if (n->getErrorHandler().getNumEntries() > 0)
                return n->getErrorHandler().getErrorMessageForNode (node.get());

    return {};
}

void NodeComponent::errorChanged()
{
    // The node's own entry decides, not the last change: another node's error (or its
    // removal) must not hide this node's fix.
    bool fixable = false;

    if (node != nullptr)
        if (auto* n = node->getRootNetwork())
            fixable = NetworkErrorHandler::canBeFixed (n->getErrorHandler().getErrorForNode (node.get()));

    // The fix button takes space at the left and shifts the other buttons, so the header is laid
    // out again, but just when its visibility changes.
    if (fixable != header.fixButton.isVisible())
    {
        header.fixButton.setVisible (fixable);
        header.resized();
    }

    repaint();
}

void NodeComponent::fillContextMenu (juce::PopupMenu& m)
{
    // The ids are fixed numbers shared with the code that handles the result: Header::mouseDown
    // passes 6 directly to open the properties.
    m.addItem (3, "Export as snippet");
    m.addItem (4, "Export as template");
    m.addItem (6, "Edit Properties");
    m.addSectionHeader ("Wrap into container");
    m.addItem (9, "Chain");
    m.addItem (10, "Split");
    m.addItem (11, "Multi");
    m.addItem (12, "Frame");
    m.addItem (18, "Oversample(4x)");
    m.addSectionHeader ("Surround with nodes");
    m.addItem (19, "send / receive");
    m.addItem (20, "ms_encode / ms_decode");
}

DspNetworkGraph* NodeComponent::findGraph() const
{
    return findParentComponentOfClass<DspNetworkGraph>();
}

juce::Colour NodeComponent::getOutlineColour() const
{
    auto* n = node->getRootNetwork();

    // The order sets the priority. The network's root takes the script processor's colour even
    // when it has an error; for other nodes an error's red beats the node's own colour, and grey
    // is left for nodes without one, half transparent during a drag.
    if (n != nullptr && n->getRootNode() == node.get())
        if (auto* p = dynamic_cast<orvo::Processor*> (n->getScriptProcessor()))
            return p->getColour();

    if (getErrorMessage().isNotEmpty())
        return juce::Colour (0xffff0000);

    if (header.headerColour.isTransparent())
        return juce::Colour (header.isDragging ? 0x88444444 : 0xff555555);

    return header.headerColour;
}

bool NodeComponent::isSelected() const
{
    // Asks the network instead of the cached flag, so painting shows the current selection even
    // before selectionChanged has arrived.
    if (auto* n = node->getRootNetwork())
        return n->getSelection().isSelected (juce::WeakReference<NodeBase> (node.get()));

    return false;
}

bool NodeComponent::isRoot() const
{
    // Inside a graph the root is the node currently shown as root, which can be a sub-container.
    // Outside a graph the network's root node is used.
    if (auto* g = findGraph())
        return g->getCurrentRootNode() == node.get();

    auto* n = node->getRootNetwork();
    return n != nullptr && n->getRootNode() == node.get();
}

void NodeComponent::selectionChanged (const juce::Array<juce::WeakReference<NodeBase>>& selectedNodes)
{
    // The list holds the whole selection of the network, so most messages may leave this node as
    // it was; it repaints when its own state flips.
    const auto now = selectedNodes.contains (juce::WeakReference<NodeBase> (node.get()));

    if (now != selected)
    {
        selected = now;
        repaint();
    }
}

void NodeComponent::setBypassedFromButton (bool shouldBeOn)
{
    // The button shows "on" while the property stores "bypassed", hence the negation. The button's
    // icon then follows through the bypass listener.
    dataReference.setProperty ("Bypassed", ! shouldBeOn, node->getUndoManager());
}

void NodeComponent::deleteFromButton()
{
    // The node leaves the selection while it is still part of the network, before its tree is
    // removed.
    if (auto* n = node->getRootNetwork())
        n->deselect (node.get());

    // Removing the tree makes the graph rebuild later, which deletes this component.
    auto parentTree = dataReference.getParent();
    // The parent is fetched first because the removal goes through it. A tree without a parent
    // gives an invalid one, on which removeChild does nothing.
    parentTree.removeChild (dataReference, node->getUndoManager());
}

//==============================================================================
void NodeComponent::resized()
{
    header.setBounds (getLocalBounds().removeFromTop (headerHeight));
    header.resized();   // whether it is the root may have changed without a size change
}

void NodeComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff353535));

    auto body = getLocalBounds().withTrimmedTop (header.getHeight());
    // The shadow never exceeds the body: a body of 10 pixels gets a shadow of 10, and a folded
    // node with nothing below its header gets none.
    auto shadowHeight = juce::jmin (15, body.getHeight());

    if (shadowHeight > 0)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.15f), 0.0f, (float) body.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, (float) (body.getY() + shadowHeight), false));
        g.fillRect (body.withHeight (shadowHeight));
    }

    g.setColour (getOutlineColour());
    // The header is a child and paints itself over the top of this frame, in the same outline
    // colour.
    g.drawRect (getLocalBounds().toFloat(), 1.0f);

    g.setColour (juce::Colour (0x69181818));
    g.drawRect (body.withTrimmedLeft (2).withTrimmedRight (2).withTrimmedBottom (2).withTrimmedTop (1).toFloat(), 1.0f);
}

void NodeComponent::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so that an editor filling the body cannot hide the frame.
    if (isSelected())
    {
        g.setColour (juce::Colour (selectionColour));
        g.drawRect (getLocalBounds(), 1);
    }

    if (isCopyDragShown())
    {
        auto icon = createCopyIcon();
        icon.scaleToFit (0.0f, 0.0f, 32.0f, 32.0f, true);
        // Scaling comes first and the shift second, because the shift is measured between the
        // centre of the component and that of the icon already scaled.
        icon.applyTransform (juce::AffineTransform::translation (getLocalBounds().toFloat().getCentre() - icon.getBounds().getCentre()));
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        g.fillPath (icon);
    }

    const auto message = getErrorMessage();

    // Everything below belongs to the error overlay; a decoration meant for all nodes has to be
    // drawn above this return.
    if (message.isEmpty())
        return;

    const auto b = getLocalBounds();
    const auto body = b.withTrimmedTop (header.getHeight());

    g.setColour (juce::Colour (errorOverlayColour));
    // The overlay stays one pixel inside the frame. The lower limits keep the sizes from going
    // negative on a box narrower or lower than two pixels.
    g.drawRect (b.getX() + 1, b.getY() + 1, juce::jmax (0, b.getWidth() - 2), juce::jmax (0, b.getHeight() - 2), 1);
    g.fillRect (b.getX() + 1, body.getY() + 1, juce::jmax (0, b.getWidth() - 2), juce::jmax (0, body.getHeight() - 2));

    // Parsing the markdown is done once per message and not per repaint, so the text last parsed
    // is kept beside the renderer.
    if (errorRenderer == nullptr || errorRendererText != message)
    {
        errorRenderer = std::make_unique<orvo::MarkdownRenderer> (message);
        errorRenderer->setDefaultTextSize (13.0f);
        errorRenderer->parse();
        errorRendererText = message;
    }

    // measured again only when the width changed
    errorRenderer->getHeightForWidth ((float) (getWidth() - 20));
    errorRenderer->draw (g, body.reduced (20).toFloat());
}

juce::Path NodeComponent::createCopyIcon()
{
    // two overlapping sheets
    juce::Path p;
    p.addRoundedRectangle (0.0f, 0.0f, 20.0f, 24.0f, 2.0f);
    p.addRoundedRectangle (3.0f, 3.0f, 14.0f, 18.0f, 1.0f);
    p.addRoundedRectangle (8.0f, 6.0f, 20.0f, 24.0f, 2.0f);
    p.addRoundedRectangle (11.0f, 9.0f, 14.0f, 18.0f, 1.0f);
    // With even-odd filling the inner rectangle of a sheet cuts a hole and leaves a frame 3 units
    // wide. Non-zero winding would fill both sheets solid.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::Path NodeComponent::createMidiIcon()
{
    // a MIDI socket: a ring with five pins
    juce::Path p;
    p.addEllipse (0.0f, 0.0f, 20.0f, 20.0f);
    p.addEllipse (2.0f, 2.0f, 16.0f, 16.0f);

    // The pins sit on a half circle of radius 5.5 around (10, 11). As y points down, negative
    // angles lie above the centre: -1.57 gives about (10, 5.5) and 0 gives (15.5, 11).
    for (auto angle : { -1.57f, -0.79f, 0.0f, -2.36f, -3.14f })
    {
        const auto x = 10.0f + 5.5f * std::cos (angle + 0.0f);
        const auto y = 11.0f + 5.5f * std::sin (angle);
        p.addEllipse (x - 1.3f, y - 1.3f, 2.6f, 2.6f);
    }

    // Even-odd filling leaves a ring 2 units thick between the two circles and fills the pins
    // again, since they lie inside both.
    p.setUsingNonZeroWinding (false);
    return p;
}

juce::ValueTree NodeComponent::getValueTree() const
{
    // This and the next four accessors may be called after the node was deleted. They then return
    // an invalid tree, null, default specs, 0 or a default range.
    auto* n = node.get();
    return n != nullptr ? n->getValueTree() : juce::ValueTree();
}

juce::UndoManager* NodeComponent::getUndoManager() const
{
    auto* n = node.get();
    return n != nullptr ? n->getUndoManager() : nullptr;
}

PrepareSpecs NodeComponent::getCurrentSpecs() const
{
    auto* n = node.get();
    return n != nullptr ? n->getCurrentSpecs() : PrepareSpecs();
}

double NodeComponent::getParameterValue (int index) const
{
    auto* n = node.get();
    return n != nullptr ? n->getParameterValue (index) : 0.0;
}

ParameterRange NodeComponent::getParameterRange (int index) const
{
    auto* n = node.get();
    return n != nullptr ? n->getParameterRange (index) : ParameterRange();
}

bool NodeComponent::keyPressed (const juce::KeyPress& k)
{
    // Returning true consumes the key; for other keys false lets the parent components try.
    if (k.getKeyCode() == juce::KeyPress::F2Key)
    {
        header.setShowRenameEditor (true);
        return true;
    }

    return false;
}

//==============================================================================
void NodeComponent::Header::setShowRenameEditor (bool shouldShow)
{
    // The existence of the editor is the state itself, so asking for the state already present
    // changes nothing.
    if (shouldShow == (renameEditor != nullptr))
        return;

    if (! shouldShow)
    {
        renameEditor = nullptr;
        repaint();
        return;
    }

    auto tree = parent.dataReference;
    // A node without a name starts from its ID, so the editor does not open empty.
    auto name = tree["Name"].toString().isNotEmpty() ? tree["Name"].toString() : tree["ID"].toString();

    renameEditor = std::make_unique<juce::TextEditor>();
    addAndMakeVisible (*renameEditor);
    renameEditor->setBounds (getLocalBounds());
    renameEditor->setJustification (juce::Justification::centred);
    renameEditor->setFont (orvo::LatoFonts::getBold (14.0f));
    renameEditor->setText (name, juce::dontSendNotification);
    orvo::GlobalOrvoLookAndFeel::setTextEditorColours (*renameEditor);

    // The commit deletes the editor, so it runs after the editor's own callback returned.
    auto post = [safeThis = juce::WeakReference<Header> (this)]
    {
        // The header can be deleted before the message is delivered, so the call holds a weak
        // reference and then does nothing.
        juce::MessageManager::callAsync ([safeThis]
        {
            if (auto* h = safeThis.get())
                h->commitRename();
        });
    };

    renameEditor->onReturnKey = post;
    renameEditor->onEscapeKey = post;
    renameEditor->onFocusLost = post;
    renameEditor->grabKeyboardFocus();
    repaint();
}

void NodeComponent::Header::commitRename()
{
    // One rename can post several commits, such as Return followed by the loss of focus. The first
    // one removes the editor and the later ones stop here.
    if (renameEditor == nullptr)
        return;

    // The text is read before the next line deletes the editor. The change can be undone.
    parent.dataReference.setProperty ("Name", renameEditor->getText(), parent.getNode()->getUndoManager());
    setShowRenameEditor (false);

    // The box is as wide as its title needs, so the new name calls for a new layout.
    if (auto* g = parent.findGraph())
        g->resizeNodes();
}

//==============================================================================
NodeComponent::Header::Header (NodeComponent& owner)
    : parent (owner)
{
    setWantsKeyboardFocus (true);
    powerButton.setToggleModeWithColourChange (true);
    parameterButton.setToggleModeWithColourChange (true);

    addAndMakeVisible (powerButton);
    addAndMakeVisible (deleteButton);
    // These two start hidden: updateFromNode shows the parameter button for containers that need
    // it, and errorChanged shows the fix button.
    addChildComponent (parameterButton);
    addChildComponent (fixButton);

    fixButton.onClick = [this]
    {
        // Both the node and its network are looked up at the time of the click, as either may be
        // missing by then.
        if (auto* n = parent.getNode())
            if (auto* network = n->getRootNetwork())
                network->getErrorHandler().fixAllErrorsOfNode (n);
    };

    setRepaintsOnMouseActivity (true);
}

void NodeComponent::Header::buttonClicked (juce::Button* b)
{
    // The header is the listener of its buttons. Bypassing and deleting go through the undo
    // manager, while showing the parameters is stored without an undo step.
    if (b == &powerButton)
        parent.setBypassedFromButton (powerButton.getToggleState());
    else if (b == &parameterButton)
        parent.dataReference.setProperty ("ShowParameters", parameterButton.getToggleState(), nullptr);
    else if (b == &deleteButton)
        parent.deleteFromButton();
}

juce::String NodeComponent::Header::createTooltip() const
{
    auto tree = parent.dataReference;
    auto tip = tree["Name"].toString();

    // The ID is added when it differs from the name: name "Gain", ID "gain1" and path "a.b" give
    // "Gain, ID: gain1, Type: a.b".
    if (tree["ID"].toString() != tree["Name"].toString())
        tip << ", ID: " << tree["ID"].toString();

    tip << ", Type: " << tree["FactoryPath"].toString();
    return tip;
}

juce::String NodeComponent::Header::getTitle() const
{
    auto tree = parent.dataReference;
    auto name = tree["Name"].toString();
    auto* n = parent.getNode();

    if (n != nullptr && n->isPolyphonic())
        name << " [poly]";

    if (auto* network = n != nullptr ? n->getRootNetwork() : nullptr; network != nullptr && network->isCpuProfilingEnabled())
    {
        // Half a millisecond spent on a block of 512 samples at 48000 Hz, which lasts about 10.67
        // ms, shows as "4.7%". Without a rate or a block size the share is left out, which also
        // avoids a division by zero.
        const auto t = n->getProcessingTime();

        // the share of the block's duration that the node took
        if (t.sampleRate > 0.0 && t.blockSize > 0)
            name << " - " << juce::String (t.milliseconds * 0.001 / ((double) t.blockSize / t.sampleRate) * 100.0, 1) << "%";
    }

    return name;
}

bool NodeComponent::Header::receivesMidi (const NodeBase& n)
{
    auto* network = n.getRootNetwork();
    // A polyphonic network counts as a source of MIDI for all its nodes, unless a container on the
    // way up blocks it.
    bool found = network != nullptr && network->isPolyphonic();

    // Walks up to the outermost container without stopping at a MidiChainNode, because a
    // NoMidiChainNode further out still cuts off everything inside it.
    for (auto* p = n.getParentNode(); p != nullptr; p = p->getParentNode())
    {
        if (dynamic_cast<const NoMidiChainNode*> (p) != nullptr)
            return false;

        if (dynamic_cast<const MidiChainNode*> (p) != nullptr)
            found = true;
    }

    return found;
}

void NodeComponent::Header::updatePowerButton()
{
    auto* n = parent.getNode();
    bool driven = false;

    if (n != nullptr)
    {
        // The search walks the network's connection lists, which a script changes on its
        // thread. Through a long edit the button stays as it is and the search comes back.
        const TreeReadAttempt rl (parent.getTreeLock().get());

        if (! rl.canRead())
        {
            powerButtonRetry.later ([this] { updatePowerButton(); });
            return;
        }

        driven = n->getDynamicBypassSource (true).isNotEmpty();
    }

    // A connection that drives the bypass takes the place of the button, and the shown root has no
    // button either. As the root can change, resized() calls this too.
    powerButton.setVisible (! driven && ! parent.isRoot());
}

NodeComponent::Header::~Header()
{
    // The callbacks capture this header, so all five are stopped before its members are destroyed.
    for (auto* l : std::initializer_list<orvo::valuetree::Base*> { &bypassListener, &nameListener, &colourListener,
                                                                   &parameterListener, &networkChildListener })
        l->reset();
}

void NodeComponent::Header::updateFromNode()
{
    auto tree = parent.dataReference;

    // A script stores into the node's tree on its own thread: the listeners join it under the
    // network's tree lock, and what is read here now is read under its read side.
    const auto treeLock = parent.getTreeLock();

    // Must come before the setCallback calls below, which join the tree.
    for (auto* l : std::initializer_list<orvo::valuetree::Base*> { &bypassListener, &nameListener, &colourListener,
                                                                   &parameterListener, &networkChildListener })
        l->setTreeLock (treeLock);

    bool bypassed, showParameters;
    juce::var colour;

    {
        // The optional lets the same block run without a lock when the node has none. The scope
        // ends before the listeners are set, so the read lock is not held while they register.
        std::optional<orvo::SpinReadWriteLock::ScopedReadLock> sl;

        if (treeLock != nullptr)
            sl.emplace (*treeLock);

        // Missing properties count as not bypassed, parameters hidden and no colour.
        bypassed = (bool) tree.getProperty ("Bypassed", false);
        showParameters = (bool) tree.getProperty ("ShowParameters", false);
        colour = tree.getProperty ("NodeColour", 0);
        // Kept as the name the current layout was made for; the name listener compares against it.
        laidOutName = tree["Name"].toString();
    }

    // The buttons show the node's state from the start, so that a click before the first
    // delivery of the listeners below toggles the right way.
    powerButton.setToggleStateAndUpdateIcon (! bypassed, true);
    parameterButton.setToggleStateAndUpdateIcon (showParameters, true);

    bypassListener.setCallback (tree, { juce::Identifier ("Bypassed") }, orvo::valuetree::AsyncMode::Asynchronously,
                                [this] (const juce::Identifier&, const juce::var& v)
    {
        powerButton.setToggleStateAndUpdateIcon (! (bool) v);
        repaint();
    });

    // The registration's own delivery repeats the name the graph laid out already: only a
    // new name costs a layout.
    nameListener.setCallback (tree, { juce::Identifier ("Name") }, orvo::valuetree::AsyncMode::Asynchronously,
                              [this] (const juce::Identifier&, const juce::var& v)
    {
        repaint();

        // The repaint above is cheap and runs anyway. Returning here also skips the layout for a
        // name that was changed and changed back before the delivery.
        if (v.toString() == laidOutName)
            return;

        // the node's box is as wide as its title needs
        laidOutName = v.toString();

        if (auto* g = parent.findGraph())
            g->resizeNodes();
    });

    // The colour is there from the start; later ones arrive on the message thread, where the
    // header paints, whichever thread stored them.
    parent.updateNodeColour (colour);
    colourListener.setCallback (tree, { juce::Identifier ("NodeColour") }, orvo::valuetree::AsyncMode::Asynchronously,
                                [this] (const juce::Identifier&, const juce::var& v) { parent.updateNodeColour (v); });

    // Only containers with a parameter list of their own can show or hide it.
    if (auto* container = dynamic_cast<NodeContainer*> (parent.getNode()); container != nullptr && ! container->hasFixedParameters())
    {
        // For other nodes the button stays hidden, and getTitleArea then gives its space to the
        // title.
        parameterButton.setVisible (true);
        parameterListener.setCallback (tree, { juce::Identifier ("ShowParameters") }, orvo::valuetree::AsyncMode::Asynchronously,
                                       [this] (const juce::Identifier&, const juce::var& v)
        {
            parameterButton.setToggleStateAndUpdateIcon ((bool) v);
        });
    }

    // A connection that drives the bypass hides the power button; the network's connection
    // lists change anywhere in its tree, and many changes of one turn are read once.
    if (auto* n = parent.getNode())
    {
        if (auto* network = n->getRootNetwork())
        {
            // These are the lists in which a connection can appear or vanish, so other children of
            // the network's tree do not trigger the search.
            networkChildListener.setTypesToWatch ({ "Nodes", "Connections", "ModulationTargets", "Connection" });
            networkChildListener.setCallback (network->getValueTree(), orvo::valuetree::AsyncMode::Coalesced,
                                              [this] (juce::ValueTree&, bool)
            {
                updatePowerButton();

                // The whole graph is repainted, since a changed connection concerns more than this
                // one box.
                if (auto* g = parent.findGraph())
                    g->repaint();
            });
        }
    }
}

void NodeComponent::Header::resized()
{
    auto b = getLocalBounds();
    const auto h = getHeight();

    // Space is cut off from the left in this order, so a visible fix button pushes the next two to
    // the right by 70 pixels.
    if (fixButton.isVisible())
        fixButton.setBounds (b.removeFromLeft (70).reduced (3));

    // The squares are taken whether or not their buttons are visible, so a button that appears
    // later already has its place. At a height of 24 a button measures 18 by 18.
    powerButton.setBounds (b.removeFromLeft (h).reduced (3));
    parameterButton.setBounds (b.removeFromLeft (h).reduced (3));
    deleteButton.setBounds (b.removeFromRight (h).reduced (3));

    deleteButton.setVisible (! parent.isRoot());
    updatePowerButton();
}

void NodeComponent::Header::paint (juce::Graphics& g)
{
    g.fillAll (parent.getOutlineColour());
    g.setColour (juce::Colour (0x2b000000));
    // The dark tint leaves one pixel free at the left, right and top, where the plain outline
    // colour continues the frame of the box.
    g.fillRect (getLocalBounds().withTrimmedLeft (1).withTrimmedRight (1).withTrimmedTop (1));

    auto tree = parent.dataReference;
    const auto bypassed = (bool) tree.getProperty ("Bypassed", false);
    const auto h = getHeight();
    const auto w = getWidth();
    // Grows by one square per icon drawn, from right to left. getRightIconsWidth repeats the same
    // conditions for the title, so an icon added here has to be added there.
    int right = h;   // the delete button's square

    if (auto* n = parent.getNode())
    {
        if (n->isInsideClone())
        {
            auto icon = factory.createPath ("clone");
            // With a width of 200 and a height of 24 the clone icon's square starts at 200 - 24 -
            // 24 = 152, and an event icon after it starts at 128.
            const auto area = juce::Rectangle<int> (w - right - h, 0, h, h).reduced (5).toFloat();
            icon.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
            g.setColour (juce::Colours::white.withAlpha (bypassed ? 0.05f : 0.2f));
            g.fillPath (icon);
            right += h;
        }

        if (n->isProcessingOrvoEvent())
        {
            auto icon = createMidiIcon();
            const auto area = juce::Rectangle<int> (w - right - h, 0, h, h).reduced (4).toFloat();
            icon.scaleToFit (area.getX(), area.getY(), area.getWidth(), area.getHeight(), true);
            // A node that handles events but gets none where it sits shows a faint icon instead of
            // a bright one.
            g.setColour (juce::Colours::white.withAlpha (receivesMidi (*n) ? 0.5f : 0.1f));
            g.fillPath (icon);
            right += h;
        }
    }

    // This frame shows during a drag that a drop now would connect to the bypass.
    if (hoverOverPowerButton)
    {
        g.setColour (juce::Colour (selectionColour));
        g.drawRect (powerButton.getBounds().expanded (3), 1);
    }

    // The rename editor covers the header, so no title is drawn beneath it.
    if (renameEditor != nullptr)
        return;

    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.setColour (juce::Colours::white.withAlpha (bypassed ? 0.5f : 1.0f));
    g.drawText (getTitle(), getTitleArea(), juce::Justification::centred, true);
}

int NodeComponent::Header::getRightIconsWidth() const
{
    const auto h = getHeight();
    int right = h;

    if (auto* n = parent.getNode())
    {
        if (n->isInsideClone())          right += h;
        if (n->isProcessingOrvoEvent())  right += h;
    }

    return right;
}

juce::Rectangle<int> NodeComponent::Header::getTitleArea() const
{
    const auto h = getHeight();
    const auto left = parameterButton.isVisible() ? 2 * h : h;
    // The wider side sets the margin on both sides, which keeps the title centred in the box. At
    // 200 by 24 with a parameter button (48) and both icons (72) the margin is 72 and the title
    // gets 56 pixels.
    const auto margin = juce::jmax (left, getRightIconsWidth());
    return { margin, 0, juce::jmax (0, getWidth() - 2 * margin), h };
}

void NodeComponent::Header::mouseDown (const juce::MouseEvent& e)
{
    // A right click opens the properties directly, with the id of "Edit Properties" in
    // fillContextMenu.
    if (e.mods.isPopupMenu())
        parent.handlePopupMenuResult (6);
}

void NodeComponent::Header::mouseDrag (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, false);
    auto* graph = parent.findGraph();

    if (! isDragging)
    {
        // Small movements below the threshold still count as a click, so mouseUp can select the
        // node. The shown root cannot be dragged.
        if (graph == nullptr || parent.isRoot() || e.getDistanceFromDragStart() <= dragThreshold)
            return;

        // The component can be lifted just out of a parent that knows how to release it.
        auto* target = dynamic_cast<NodeDropTarget*> (parent.getParentComponent());

        if (target == nullptr)
            return;

        isDragging = true;
        // Converted while the component still sits in its old parent; after the move to the graph
        // the old bounds could no longer be translated. They are applied once the graph is the
        // parent, so the box does not jump.
        auto boundsInGraph = graph->getLocalArea (parent.getParentComponent(), parent.getBounds());
        parent.setAlwaysOnTop (true);

        // a dragged container is painted see-through: what lies below must be drawn first
        parent.setOpaque (false);

        // The container hands the component to the graph, which owns it while it moves.
        target->removeDraggedNode (&parent);
        graph->addAndMakeVisible (parent);
        parent.setBounds (boundsInGraph);
        dragger.startDraggingComponent (&parent, e.getEventRelativeTo (&parent));
        // This first call just lifts the component; following the mouse starts with the next one.
        return;
    }

    // The mouse position in the graph is taken before the component follows it.
    auto positionInGraph = e.getEventRelativeTo (graph).getPosition();
    dragger.dragComponent (&parent, e.getEventRelativeTo (&parent), nullptr);

    if (auto* p = parent.getParentComponent())
        p->repaint();

    // Alt can be pressed or released during the drag, so the copy icon is repainted when the key's
    // state differs from what is shown.
    if (copyShown != e.mods.isAltDown())
    {
        copyShown = e.mods.isAltDown();
        repaint();
        parent.repaint();
    }

    // The graph keeps the drop target found for this position, which mouseUp then asks for.
    graph->updateDragPosition (positionInGraph, e.mods.isAltDown());
}

void NodeComponent::Header::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);

    if (e.mods.isPopupMenu())
        return;

    auto* graph = parent.findGraph();

    if (isDragging)
    {
        // The drag state is cleared first, because the rebuild below ends the life of this header.
        isDragging = false;
        copyShown = false;

        if (graph != nullptr)
        {
            // Alt at the time of release decides between a copy and a move. Without a drop target
            // nothing is inserted, and the rebuild alone restores the view.
            if (auto* target = graph->getCurrentDropTarget())
                target->insertDraggedNode (&parent, e.mods.isAltDown());

            // The rebuild deletes this very component: nothing may touch it afterwards.
            juce::Component::SafePointer<DspNetworkGraph> safeGraph (graph);
            graph->rebuildNodes();

            if (safeGraph != nullptr)
                safeGraph->clearDraggedComponent();
        }

        // The end of a drag does not touch the selection.
        return;
    }

    if (auto* n = parent.getNode()->getRootNetwork())
    {
        // The flags are combined bit by bit, so Shift and Alt held together pass both to the
        // network.
        int modifierFlags = 0;

        if (e.mods.isShiftDown())    modifierFlags |= DspNetwork::shiftModifier;
        if (e.mods.isCommandDown())  modifierFlags |= DspNetwork::commandModifier;
        if (e.mods.isAltDown())      modifierFlags |= DspNetwork::altModifier;

        n->addToSelection (parent.getNode(), modifierFlags);
    }
}

void NodeComponent::Header::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto* n = parent.getNode();

    if (n == nullptr)
        return;

    // a double click on the power button removes what drives the bypass
    if (powerButton.getBounds().expanded (2).contains (e.getPosition()))
    {
        // An empty description disconnects. A driven bypass hides the button, so clicks on its
        // place reach the header and land here.
        n->connectToBypass (juce::var());

        if (auto* g = parent.findGraph())
            g->repaint();

        return;
    }

    auto tree = parent.dataReference;
    // A missing "Folded" counts as unfolded, so the first double click folds the node. The step
    // can be undone.
    tree.setProperty ("Folded", ! (bool) tree.getProperty ("Folded", false), n->getUndoManager());

    if (auto* p = parent.getParentComponent())
        p->repaint();
}

//==============================================================================
bool NodeComponent::Header::isInterestedInDragSource (const SourceDetails& details)
{
    // a cable editor's drag connects sends and receives, never a bypass
    if (dynamic_cast<cable::dynamic::editor*> (details.sourceComponent.get()) != nullptr)
        return false;

    // Other node types refuse the drag, so their headers never show the highlight or receive a
    // drop.
    return dynamic_cast<SoftBypassNode*> (parent.getNode()) != nullptr;
}

void NodeComponent::Header::updateDragHighlight (juce::Point<int> position)
{
    // The flag does more than draw the frame: itemDropped reads it to decide whether the drop
    // counts.
    hoverOverPowerButton = powerButton.getBounds().contains (position);
    repaint();
}

void NodeComponent::Header::itemDragExit (const SourceDetails&)
{
    hoverOverPowerButton = false;
    repaint();
}

void NodeComponent::Header::itemDropped (const SourceDetails& details)
{
    // A drop elsewhere on the header is ignored.
    if (hoverOverPowerButton)
        if (auto* n = parent.getNode())
            n->connectToBypass (details.description);

    // Cleared after its use above, so that the frame does not stay once the drag is over.
    hoverOverPowerButton = false;
    repaint();
}

//==============================================================================
DeactivatedComponent::DeactivatedComponent (NodeBase* n)
    : NodeComponent (n)
{
    // Disabling the header also disables its buttons, as a JUCE component counts as disabled while
    // its parent is.
    header.setEnabled (false);
    // The base class makes itself see-through; this one can be opaque because paint fills its
    // whole area.
    setOpaque (true);
}

void DeactivatedComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff555555));
    g.setColour (juce::Colour (0xff888888));
    g.drawRect (getLocalBounds(), 1);
}

} // namespace lattix

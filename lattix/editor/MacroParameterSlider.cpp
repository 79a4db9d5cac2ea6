/*
 * Shows one node parameter as a knob with a drag handle below it, a delete button, a range warning
 * and, on the network's root node, a sticker for external modulation. Tree changes drive it: range
 * and connection changes lead to checkRange() or checkAllTargets(), which set the warning, while
 * changed modulation properties reach the sticker, which calls back into
 * updateExternalModulation(). That method passes the slot on to the knob. Tree callbacks may come
 * from other threads, so work on components is deferred to the message thread. Edits to the
 * parameter go through the node's undo manager.
 */
#include "lattix/editor/MacroParameterSlider.h"

#include "engine/processors/base/Processor.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/ParameterRange.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/Parameter.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix
{

namespace
{
/** The main display's scale; 1 without a display (headless). */
double getMainDisplayScale()
{
    auto* d = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    return d != nullptr ? d->scale : 1.0;
}
} // namespace

namespace
{
constexpr juce::uint32 editColour = 0xff90ffb1;
} // namespace

//==============================================================================
MacroParameterSlider::Dragger::Dragger (MacroParameterSlider& owner)
    : parent (owner)
{
    icon = parent.createPath ("drag");
    setTooltip ("Drag to control other sliders");
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

juce::var MacroParameterSlider::Dragger::createDragDescription() const
{
    // The var made at the end takes shared ownership of this object, so nothing has to delete it
    // by hand.
    auto* d = new juce::DynamicObject();
    d->setProperty ("Automated", false);

    // Without a node the description carries no "ID" at all.
    if (auto* n = parent.slider.getNode())
        d->setProperty ("ID", n->getValueTree()["ID"]);

    d->setProperty ("ParameterId", parent.parameterTree["ID"]);
    return juce::var (d);
}

void MacroParameterSlider::Dragger::mouseDrag (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, false);
    parent.repaintGraph();

    // mouseDrag() arrives many times in one gesture, but the drag may start only once. The flag is
    // set after the container was found, so a missing container does not block a later attempt.
    if (dragging)
        return;

    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (this);

    if (container == nullptr)
        return;

    dragging = true;
    const auto n = juce::roundToInt (28.0 * getMainDisplayScale());
    // The image is cleared to transparent, so nothing covers the graph under the mouse. At a scale
    // of 1.5 it is 42 pixels wide; the lower limit of 1 keeps it a valid image.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, n), juce::jmax (1, n), true);
    container->startDragging (createDragDescription(), this, juce::ScaledImage (image, 1.0), false, nullptr, &e.source);
}

void MacroParameterSlider::Dragger::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);
    dragging = false;
    parent.repaintGraph();
}

void MacroParameterSlider::Dragger::paint (juce::Graphics& g)
{
    const auto down = isMouseButtonDown();
    auto alpha = (isMouseOver() || dragging) ? 0.5f : 0.3f;

    // Opacity is 0.3 at rest, 0.5 under the mouse and 1.0 when pressed there.
    if (down)
        alpha += 0.5f;

    g.setColour ((down ? juce::Colour (editColour) : juce::Colours::white).withAlpha (juce::jmin (1.0f, alpha)));
    g.fillPath (icon);
}

void MacroParameterSlider::Dragger::resized()
{
    const auto side = juce::jmin (getHeight(), 16);
    orvo::PathFactory::scalePath (icon, getLocalBounds().withSizeKeepingCentre (side, side).withY (0).toFloat());
}

//==============================================================================
MacroParameterSlider::MacroParameterSlider (NodeBase* node, int parameterIndex)
    : slider (node, parameterIndex),
      parameterTree (slider.getParameterTree())
{
    warningButton.setTooltip ("Range mismatch. Click to resolve");
    deleteButton.setTooltip ("Remove this parameter");

    addAndMakeVisible (slider);
    addAndMakeVisible (dragger);
    addChildComponent (deleteButton);
    addChildComponent (warningButton);
    setWantsKeyboardFocus (true);

    deleteButton.onClick = [this] { removeParameterAsync(); };
    warningButton.onClick = [this]
    {
        copyFirstTargetRange();
        warningButton.setTooltip ("Source / Target range mismatch. Click to copy the first target range");
    };

    if (auto* network = node != nullptr ? node->getRootNetwork() : nullptr)
    {
        // JUCE registers a listener with one ValueTree object, not with the data it refers to. The
        // tree is therefore kept as a member, and the destructor removes the listener from that
        // same object.
        networkTree = network->getValueTree();
        networkTree.addListener (this);

        // only the network's own macros are reachable from outside
        if (node == network->getRootNode())
            sticker = std::make_unique<ExternalModulationSticker> (network, parameterIndex, *this);
    }

    updateExternalModulation();
    checkAllTargets();
    setSize (100, 92);
}

MacroParameterSlider::~MacroParameterSlider()
{
    networkTree.removeListener (this);
}

// Switches between playing and editing the knob: in edit mode the slider is disabled, so that a
// click does not change its value, and the delete button appears.
void MacroParameterSlider::setEditEnabled (bool shouldBeEnabled)
{
    slider.setEnabled (! shouldBeEnabled);
    editEnabled = shouldBeEnabled;
    deleteButton.setVisible (shouldBeEnabled);

    // in edit mode a click on the knob reaches this component, which ignores it
    if (shouldBeEnabled)
        slider.addMouseListener (this, true);
    else
        slider.removeMouseListener (this);

    slider.setMouseCursor (shouldBeEnabled ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

void MacroParameterSlider::removeParameterAsync()
{
    juce::WeakReference<MacroParameterSlider> safeThis (this);
    auto tree = parameterTree;
    juce::UndoManager* um = slider.getNode() != nullptr ? slider.getNode()->getUndoManager() : nullptr;

    // Removing the tree can delete this component, so it must wait until the click or key handler
    // that asked for it has returned. The lambda holds the tree itself, which shares its data and
    // stays valid without the component.
    juce::MessageManager::callAsync ([tree, um]() mutable
    {
        auto parent = tree.getParent();

        // The parameter may have lost its parent before the message arrives; then nothing is left
        // to do.
        if (parent.isValid())
            parent.removeChild (tree, um);
    });
}

void MacroParameterSlider::copyFirstTargetRange()
{
    auto* n = slider.getNode();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    // getChild() gives an invalid tree when there are no connections, which the check below
    // catches.
    const auto first = getConnections().getChild (0);

    if (network == nullptr || ! first.isValid())
        return;

    auto* targetNode = network->findNodeById (first["NodeId"].toString());
    auto* target = targetNode != nullptr ? targetNode->getParameterFromName (first["ParameterId"].toString()) : nullptr;

    if (target == nullptr)
        return;

    auto targetTree = target->getTreeData();
    const auto targetRange = ParameterRange::fromValueTree (targetTree);

    juce::String message;
    message << "Do you want to copy the range of the first target to this parameter?  \n> ";
    message << "Parameter Range: `" << ParameterRange::toDisplayString (ParameterRange::fromValueTree (parameterTree)) << "`  ";
    message << "First target Range: `" << ParameterRange::toDisplayString (targetRange) << "`  ";

    if (! orvo::MessageWithIcon::showYesNoWindow ("Range mismatch", message, orvo::MessageWithIcon::Question))
        return;

    ParameterRange::storeToValueTree (parameterTree, targetRange, n->getUndoManager());
    // The text converter goes along with the range, so the macro displays its values in the
    // target's format.
    parameterTree.setProperty ("TextToValueConverter", targetTree["TextToValueConverter"], n->getUndoManager());
}

// Compares this macro's range with that of one parameter, after finding out whether a connection
// leads to it.
void MacroParameterSlider::checkRange (const juce::ValueTree& targetTree)
{
    const auto macroRange = ParameterRange::fromValueTree (parameterTree);
    bool matched = false;
    bool differs = false;

    for (auto c : getConnections())
    {
        // A connection stores the node id and the parameter id of its target. The parameter's node
        // is two levels up, since a list lies between them.
        if (c["ParameterId"].toString() == targetTree["ID"].toString()
            && c["NodeId"].toString() == targetTree.getParent().getParent()["ID"].toString())
        {
            matched = true;
            differs = differs || ! (ParameterRange::fromValueTree (targetTree) == macroRange);
        }
    }

    // A parameter that this macro does not control leaves the button as it is. This matters
    // because the listener hears range changes of every parameter in the network.
    if (matched)
        warningButton.setVisible (differs);
}

void MacroParameterSlider::checkAllTargets()
{
    if (getConnections().getNumChildren() == 0)
    {
        warningButton.setVisible (false);
        return;
    }

    // The search starts below the node that owns this parameter and covers nested containers as
    // well.
    const auto nodes = parameterTree.getParent().getParent().getChildWithName ("Nodes");

    std::function<void (const juce::ValueTree&)> walk = [&] (const juce::ValueTree& t)
    {
        if (t.getType().toString() == "Parameter")
            checkRange (t);

        for (auto c : t)
            walk (c);
    };

    walk (nodes);
}

// Returns true when the caller must stop because the work was posted instead. Repeated triggers
// before the message is handled collapse into one update.
bool MacroParameterSlider::deferToMessageThread()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        return false;

    triggerAsyncUpdate();
    return true;
}

void MacroParameterSlider::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& id)
{
    if (! ParameterRange::isRangeId (id))
        return;

    // The kind of tree is tested first, so that a range change on some other kind of tree does not
    // post an update.
    if ((tree == parameterTree || tree.getType().toString() == "Parameter") && deferToMessageThread())
        return;

    if (tree == parameterTree)
        checkAllTargets();
    else if (tree.getType().toString() == "Parameter")
        checkRange (tree);
}

void MacroParameterSlider::connectionsChanged (const juce::ValueTree& parentTree)
{
    if (parentTree == getConnections() && ! deferToMessageThread())
        checkAllTargets();
}

juce::Path MacroParameterSlider::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "warning")
    {
        p.addTriangle (8.0f, 0.0f, 16.0f, 14.0f, 0.0f, 14.0f);
        p.addRectangle (7.0f, 4.0f, 2.0f, 6.0f);
        p.addRectangle (7.0f, 11.0f, 2.0f, 2.0f);
        // With even-odd filling the bar and the dot become holes in the triangle and form an
        // exclamation mark.
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "drag")
    {
        p.addEllipse (0.0f, 0.0f, 6.0f, 6.0f);
        p.addEllipse (2.0f, 2.0f, 2.0f, 2.0f);
        p.addRectangle (2.5f, 6.0f, 1.0f, 6.0f);
        p.setUsingNonZeroWinding (false);
    }
    else if (name == "delete")
    {
        juce::Path c;
        c.startNewSubPath (0.0f, 0.0f);
        c.lineTo (10.0f, 10.0f);
        c.startNewSubPath (10.0f, 0.0f);
        c.lineTo (0.0f, 10.0f);
        // The cross consists of open lines without an area, so it is turned into an outline that
        // fillPath() can draw.
        juce::PathStrokeType (1.5f).createStrokedPath (p, c);
    }

    return p;
}

void MacroParameterSlider::resized()
{
    getProperties().set ("circleOffsetY", 12);

    auto b = getLocalBounds();
    // At 100 by 92 the handle takes the lowest 20 and the knob the 72 above. The two buttons, 18
    // by 18 each, then lie over the knob's upper corners; they were added after it and so are
    // drawn on top.
    dragger.setBounds (b.removeFromBottom (juce::jmin (b.getHeight(), 20)));
    slider.setBounds (b);

    auto right = b.removeFromRight (juce::jmin (b.getWidth(), 18));
    warningButton.setBounds (right.removeFromTop (juce::jmin (right.getHeight(), 18)));

    auto left = b.removeFromLeft (juce::jmin (b.getWidth(), 18));
    deleteButton.setBounds (left.removeFromTop (juce::jmin (left.getHeight(), 18)));
}

void MacroParameterSlider::paintOverChildren (juce::Graphics& g)
{
    if (sticker != nullptr && sticker->getMode() != 0)
    {
        const auto x = 0, y = 0, w = getWidth(), h = getHeight();
        // The sticker keeps a margin of 7 and is at most 10 high. At 100 by 92, c is 78 and d is
        // 10, so the icon starts at y = 7 + 78 - 10 = 75 and ends 7 above the lower edge. The
        // limits to 0 keep the sizes from going negative in a small component.
        const auto c = juce::jmax (h - 14, 0);
        const auto d = juce::jmin (c, 10);
        const auto e = juce::jmax (w - 14, 0);
        const auto f = juce::jmin (e, 10);

        auto icon = sticker->getIcon();
        orvo::PathFactory::scalePath (icon, juce::Rectangle<int> (x + 7, y + 7 + c - d, f, d).toFloat());
        g.setColour (sticker->getColour());
        g.fillPath (icon);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        // Slots count from 0 but are shown from 1.
        g.drawText (juce::String (sticker->getSlot() + 1), juce::Rectangle<int> (x + 7 + f, y + 7 + c - d, juce::jmin (e - f, 20), d),
                    juce::Justification::left, true);
    }

    if (! editEnabled)
        return;

    auto b = getLocalBounds().toFloat();
    b = b.withSizeKeepingCentre (juce::jmax (0.0f, b.getWidth() - 4.0f), juce::jmax (0.0f, b.getHeight() - 4.0f));
    g.setColour (juce::Colour (editColour).withAlpha (0.05f));
    g.fillRoundedRectangle (b, 3.0f);

    // Passing true counts focus on a child too, so the frame stays after a click on one of the
    // buttons.
    if (hasKeyboardFocus (true))
    {
        g.setColour (juce::Colour (editColour));
        g.drawRoundedRectangle (b, 3.0f, 1.0f);
    }
}

bool MacroParameterSlider::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::F11Key)
    {
        if (auto* network = slider.getNode() != nullptr ? slider.getNode()->getRootNetwork() : nullptr)
        {
            // The old selection is cleared first, so only this macro's targets end up selected.
            // Connections whose node cannot be found are skipped.
            network->getSelection().deselectAll();

            for (auto c : getConnections())
                if (auto* target = network->findNodeById (c["NodeId"].toString()))
                    network->addToSelection (target, DspNetwork::commandModifier);
        }

        // Returning true marks the key as used and keeps it from travelling on to the parent
        // components.
        return true;
    }

    if (key == juce::KeyPress::deleteKey || key == juce::KeyPress::backspaceKey)
    {
        removeParameterAsync();
        return true;
    }

    return false;
}

void MacroParameterSlider::repaintGraph()
{
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void MacroParameterSlider::mouseEnter (const juce::MouseEvent&)
{
    if (sticker != nullptr && sticker->getMode() != 0)
        sticker->updateSticker();

    repaintGraph();
}

// Brings the knob in line with the sticker: without a sticker or a slot the index is -1 and the
// modulation query is cleared, so no query from an earlier slot remains.
void MacroParameterSlider::updateExternalModulation()
{
    const auto slot = sticker != nullptr ? sticker->updateSticker() : -1;
    slider.setModulationIndex (slot);

    // the processor that runs the network shows (and drags) the slot's modulation
    orvo::Processor* processor = nullptr;

    if (slot != -1)
        if (auto* n = slider.getNode())
            if (auto* network = n->getRootNetwork())
                processor = dynamic_cast<orvo::Processor*> (network->getScriptProcessor());

    if (processor != nullptr)
        slider.setModulationQuery (processor->getModulationQueryFunction (parameterTree.getParent().indexOf (parameterTree)), processor);
    else
        slider.setModulationQuery (nullptr, nullptr);

    slider.updateConnectionState();
    repaint();
}

//==============================================================================
MacroParameterSlider::ExternalModulationSticker::ExternalModulationSticker (DspNetwork* n, int parameterIndex, MacroParameterSlider& owner)
    : parent (owner), index (parameterIndex), network (n)
{
    if (n == nullptr || n->getRootNode() == nullptr)
        return;

    // Showing a knob never edits the tree: a missing parameter simply has no sticker.
    parametersTree = n->getRootNode()->getValueTree().getChildWithName ("Parameters");
    // An index beyond the list gives an invalid tree, not an error.
    parameterTree = parametersTree.getChild (index);

    // slots go to the network's macros in order, so another macro's mode moves this one's slot
    parametersTree.addListener (this);
}

MacroParameterSlider::ExternalModulationSticker::~ExternalModulationSticker()
{
    parametersTree.removeListener (this);
}

void MacroParameterSlider::ExternalModulationSticker::valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& id)
{
    // Only direct children of the parameter list count, and only the two properties the sticker
    // depends on. The update is posted, so several changes in a row are handled once, on the
    // message thread.
    if (t.getParent() == parametersTree && (id.toString() == "ExternalModulation" || id.toString() == "ModColour"))
        triggerAsyncUpdate();
}

void MacroParameterSlider::ExternalModulationSticker::handleAsyncUpdate()
{
    parent.updateExternalModulation();
}

// Works out mode, slot, colour and icon from scratch and returns the slot, or -1 when there is
// none. The colour is settled in stages: the one from the properties, then that of a consuming
// node, then the warning colour, with each stage overriding the one before.
int MacroParameterSlider::ExternalModulationSticker::updateSticker()
{
    mode = 0;
    slot = -1;
    colour = {};
    iconName = {};
    icon = {};

    auto* n = network.get();

    if (n == nullptr)
        return slot;

    const auto& properties = n->getExternalModulation();
    mode = properties.getMode (index);
    slot = mode != 0 ? properties.getSlot (index) : -1;

    // A mode without a slot is treated as no modulation. Setting mode back to 0 matters, since the
    // painting code looks at the mode alone.
    if (mode == 0 || slot < 0)
    {
        mode = 0;
        slot = -1;
        parent.repaint();
        return slot;
    }

    iconName = modulation::ParameterProperties::getModulationModeNames()[mode];
    colour = properties.getColour (index);

    // Colours may be stored as text or as numbers. "0xff0000ff" and "4278190335" give the same
    // colour, and so does the number -16776961, because the cast to 32 bits keeps the bit pattern
    // of a negative value.
    const auto readColour = [] (const juce::var& v)
    {
        if (v.isString())
        {
            const auto text = v.toString();
            return juce::Colour ((juce::uint32) (text.startsWith ("0x") ? text.getHexValue64() : text.getLargeIntValue()));
        }

        return juce::Colour ((juce::uint32) (juce::int64) v);
    };

    // a node that reads the slot inside the network lends it its colour
    bool found = false;

    std::function<void (const juce::ValueTree&)> search = [&] (const juce::ValueTree& t)
    {
        for (auto c : t)
        {
            // Once a match is found, this check ends the loops on all outer levels of the
            // recursion.
            if (found)
                return;

            if (c.hasType ("Node") && c["FactoryPath"].toString() == "core.extra_mod")
            {
                const auto p = c.getChildWithName ("Parameters").getChildWithProperty ("ID", "Index");

                // The index is stored as a parameter value, so it is rounded to a whole number
                // before the comparison.
                if (p.isValid() && juce::roundToInt ((double) p["Value"]) == slot)
                {
                    found = true;

                    if (c.hasProperty ("NodeColour") && ! readColour (c["NodeColour"]).isTransparent())
                        colour = readColour (c["NodeColour"]);

                    return;
                }
            }

            search (c);
        }
    };

    search (n->getValueTree());

    const auto active = properties.isSlotConnected (slot);

    // Without a reading node the colour comes from the node behind the knob's first connection;
    // further connections have no influence. A transparent colour counts as not set.
    if (! found && active)
    {
        const auto first = parameterTree.getChildWithName ("Connections").getChild (0);

        if (auto* target = first.isValid() ? n->findNodeById (first["NodeId"].toString()) : nullptr)
        {
            const auto t = target->getValueTree();

            if (t.hasProperty ("NodeColour") && ! readColour (t["NodeColour"]).isTransparent())
                colour = readColour (t["NodeColour"]);
        }
    }

    // exactly one consumer is sound: the knob's connections or a node that reads the slot
    if (found == active)
    {
        iconName = "warning";
        colour = juce::Colour (0xffbb3434);
    }

    icon = createPath (iconName);
    parent.repaint();
    return slot;
}

// The shapes are drawn in a square from 0 to 1 and scaled to the sticker's area when painted. A
// name without a case here gives an empty path, so only the slot number is visible.
juce::Path MacroParameterSlider::ExternalModulationSticker::createPath (const juce::String& name)
{
    juce::Path p;

    if (name == "warning")
    {
        p.addTriangle (0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f);
    }
    else if (name == "Gain")
    {
        p.addTriangle (0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
    }
    else if (name == "Combined" || name == "Offset")
    {
        // An offset is the combined mode's additive half: both show the same mark.
        p.addRectangle (0.0f, 0.4f, 1.0f, 0.2f);
        p.addRectangle (0.4f, 0.0f, 0.2f, 1.0f);
    }
    else if (name == "Pan")
    {
        p.addTriangle (0.0f, 0.5f, 0.4f, 0.2f, 0.4f, 0.8f);
        p.addTriangle (1.0f, 0.5f, 0.6f, 0.2f, 0.6f, 0.8f);
    }

    return p;
}

} // namespace lattix

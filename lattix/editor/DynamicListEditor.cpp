/*
 * Draws a row of drag handles for a node's output list, with buttons that change the number of
 * outputs or open popups of connection rows. Adding, removing and deleting only edit the node's
 * value trees through its undo manager, and the view follows. Handles catch up when the timer sees
 * a different output count, rows when a tree listener triggers an asynchronous rebuild. A drag
 * carries the node id and output index to the drag and drop container that belongs to the
 * network's root node.
 */
#include "lattix/editor/DynamicListEditor.h"

#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/LocalCableConversion.h"
#include "lattix/editor/ContainerComponent.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/ParameterSlider.h"
#include "script_editor/ZoomableViewport.h"

namespace lattix::parameter::ui
{

// Coordinates lie in a 10 by 10 square. An id that is not handled here gives an empty path.
juce::Path Factory::createPath (const juce::String& id)
{
    juce::Path p;

    if (id == "add")
    {
        p.addRectangle (4.0f, 0.0f, 2.0f, 10.0f);
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (id == "delete")
    {
        p.addRectangle (0.0f, 4.0f, 10.0f, 2.0f);
    }
    else if (id == "edit")
    {
        for (int i = 0; i < 3; ++i)
            p.addRectangle (0.0f, 4.0f * (float) i, 10.0f, 2.0f);
    }
    else if (id == "local")
    {
        p.addEllipse (0.0f, 3.0f, 4.0f, 4.0f);
        p.addEllipse (6.0f, 3.0f, 4.0f, 4.0f);
        p.addRectangle (2.0f, 4.5f, 6.0f, 1.0f);
    }
    else if (id == "drag")
    {
        p.addEllipse (0.0f, 0.0f, 10.0f, 10.0f);
        // Even-odd filling turns the inner circle into a hole, so the icon is a ring; non-zero
        // winding would fill it solid.
        p.setUsingNonZeroWinding (false);
        p.addEllipse (3.0f, 3.0f, 4.0f, 4.0f);
    }

    return p;
}

namespace
{
juce::UndoManager* undoManagerOf (NodeBase* n)
{
    return n != nullptr ? n->getUndoManager() : nullptr;
}

juce::ValueTree getOutputTree (dynamic_list* list, int index)
{
    if (list == nullptr)
        return {};

    if (auto* slot = list->getOutput (index))
        return slot->switchTarget;

    return {};
}
} // namespace

//==============================================================================
dynamic_list_editor::dynamic_list_editor (dynamic_list* list, orvo::PooledUIUpdater* updater)
    : LattixExtraComponent (list, updater),
      addButton ("add", this, factory),
      deleteButton ("delete", this, factory),
      editButton ("edit", this, factory)
{
    // The class declares factory before the buttons, so it is already constructed when their
    // initialisers use it. Keep that order.
    addButton.setTooltip ("Add a connection output");
    deleteButton.setTooltip ("Remove the last connection output");

    addAndMakeVisible (addButton);
    addAndMakeVisible (deleteButton);
    addAndMakeVisible (editButton);
}

dynamic_list_editor::~dynamic_list_editor() = default;

juce::Button& dynamic_list_editor::getButton (const juce::String& name)
{
    if (name == "add")
        return addButton;

    if (name == "delete")
        return deleteButton;

    return editButton;
}

// Handles are rebuilt as a whole when the list's output count differs from theirs, which is how a
// change by button or undo reaches the view. A change that keeps the count leaves them in place,
// since they look up their output by index when they need it.
void dynamic_list_editor::timerCallback()
{
    auto* list = getObject();

    if (list == nullptr)
        return;

    if (list->getNumOutputs() != dragComponents.size())
    {
        dragComponents.clear();

        for (int i = 0; i < list->getNumOutputs(); ++i)
            addAndMakeVisible (dragComponents.add (new DragComponent (list, i)));

        // New children do not change the editor's own size, so JUCE would not call resized() by
        // itself.
        resized();
    }

    // Assigned on every tick, because rebuilt handles start without a function and the public
    // array may be filled after the handles exist.
    for (int j = 0; j < dragComponents.size(); ++j)
        if (j < outputTextFunctions.size() && outputTextFunctions[j])
            dragComponents[j]->textFunction = outputTextFunctions[j];
}

void dynamic_list_editor::resized()
{
    auto b = getLocalBounds();
    b.removeFromTop (5);

    // With the buttons hidden the handles get the full height below the top margin. Otherwise a
    // height of 100 leaves 100 - 5 - 22 - 5 - 10 = 58 for them.
    if (addButton.isVisible())
    {
        auto row = b.removeFromTop (22);
        b.removeFromTop (5);
        b.removeFromBottom (10);

        for (auto* button : { (juce::Component*) &addButton, (juce::Component*) &deleteButton, (juce::Component*) &editButton })
            button->setBounds (row.removeFromLeft (22).reduced (2));
    }

    if (dragComponents.isEmpty())
        return;

    const auto w = b.getWidth() / dragComponents.size();

    for (auto* d : dragComponents)
        d->setBounds (b.removeFromLeft (w));
}

// Writes only the node's NumParameters property, as an undoable change, and does not limit the
// count. The handles are left alone: timerCallback() rebuilds them once the list reports the new
// number. Without a NumParameters entry no count is written.
void dynamic_list_editor::setNumOutputs (int newCount)
{
    auto* list = getObject();
    auto* node = list != nullptr ? list->getNode() : nullptr;

    if (node == nullptr)
        return;

    auto* um = undoManagerOf (node);
    auto properties = node->getValueTree().getOrCreateChildWithName ("Properties", um);

    for (auto p : properties)
    {
        if (p["ID"].toString() == "NumParameters")
        {
            p.setProperty ("Value", newCount, um);
            return;
        }
    }
}

void dynamic_list_editor::buttonClicked (juce::Button* b)
{
    auto* list = getObject();

    if (list == nullptr)
        return;

    // The limits are applied here: with 8 outputs "add" asks for min (9, 8) = 8, and with none
    // "delete" asks for max (-1, 0) = 0.
    if (b == &editButton)
        showModalPopup (this, new MultiConnectionEditor (list));
    else if (b == &addButton)
        setNumOutputs (juce::jmin (list->getNumOutputs() + 1, maxNumOutputs));
    else if (b == &deleteButton)
        setNumOutputs (juce::jmax (list->getNumOutputs() - 1, 0));
}

void dynamic_list_editor::showModalPopup (juce::Component* source, juce::Component* popup)
{
    // Owns the popup from the start, so that the early returns delete it. Only the last line gives
    // it up, to the viewport.
    std::unique_ptr<juce::Component> owned (popup);

    if (source == nullptr || popup == nullptr)
        return;

    auto* vp = source->findParentComponentOfClass<orvo::ZoomableViewport>();

    if (vp == nullptr || vp->getContentComponent() == nullptr)
        return;

    const auto target = vp->getContentComponent()->getLocalArea (source, source->getLocalBounds());
    vp->setCurrentModalWindow (owned.release(), target);
}

//==============================================================================
dynamic_list_editor::DragComponent::DragComponent (dynamic_list* l, int outputIndex)
    : node (l != nullptr ? dynamic_cast<WrapperNode*> (l->getNode()) : nullptr),
      index (outputIndex),
      list (l)
{
    Factory f;
    icon = f.createPath ("drag");
    setRepaintsOnMouseActivity (true);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

int dynamic_list_editor::DragComponent::getNumOutputs() const
{
    return list != nullptr ? list->getNumOutputs() : 0;
}

bool dynamic_list_editor::DragComponent::isConnectedTo (ParameterSlider* slider) const
{
    if (list == nullptr || slider == nullptr)
        return false;

    auto* slot = list->getOutput (index);
    return slot != nullptr && slot->isConnectedTo (slider->getParameter());
}

juce::ValueTree dynamic_list_editor::DragComponent::getOutputTree() const
{
    return ui::getOutputTree (list.get(), index);
}

// The content is as wide as the handle less 20, but at least 20. A handle of 100 by 40 gives s =
// 80, x = 10 and y0 = 10, so the icon lies at (10, 10) and the label at x = 10 + 20 + 10 = 40 with
// a width of 50.
void dynamic_list_editor::DragComponent::resized()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto s = juce::jmax (w - 20.0f, 20.0f);
    const auto x = (w - s) / 2.0f;
    const auto y0 = (h - 20.0f) / 2.0f;
    const auto iconWidth = juce::jmin (20.0f, s);

    iconArea = { x, y0, iconWidth, 20.0f };
    orvo::PathFactory::scalePath (icon, iconArea);

    // A handle taller than wide puts the label under the icon: at 30 by 100, s = 20, x = 5 and y0
    // = 40, so the label starts at y = 66.
    if (w < h)
    {
        labelArea = { x, y0 + 26.0f, 20.0f, 20.0f };
    }
    else
    {
        const auto gap = juce::jmin (10.0f, s - 20.0f);
        labelArea = { x + 20.0f + gap, y0, s - 20.0f - gap, 20.0f };
    }

    // Offsets of the icon's centre from a point 3 pixels below the middle of the handle's bottom
    // edge. For 100 by 40 they are 10 + 10 - 50 = -30 and 10 + 10 - 40 - 3 = -23.
    getProperties().set ("circleOffsetX", (double) (x + iconWidth / 2.0f - w / 2.0f));
    getProperties().set ("circleOffsetY", (double) (y0 + 10.0f - h - 3.0f));
}

void dynamic_list_editor::DragComponent::paint (juce::Graphics& g)
{
    auto b = getLocalBounds().toFloat().reduced (1.0f);
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.fillRoundedRectangle (b, juce::jmin (b.getWidth(), b.getHeight()) / 2.0f);

    const auto alpha = (isMouseOver() ? 0.6f : 0.5f) + (isMouseButtonDown() ? 0.2f : 0.0f);
    g.setColour (DspNetworkGraph::getOutputColour (index, getNumOutputs()).withAlpha (alpha));
    g.fillPath (icon);

    if (textFunction)
    {
        g.setFont (orvo::LatoFonts::getBold (14.0f));
        g.setColour (juce::Colours::white);
        g.drawText (textFunction (index), labelArea,
                    getWidth() < getHeight() ? juce::Justification::centredTop : juce::Justification::centredLeft, true);
    }
}

void dynamic_list_editor::DragComponent::mouseDown (const juce::MouseEvent& e)
{
    // The right button only opens the list; mouseDrag() ignores it, so this click cannot start a
    // cable.
    if (! e.mods.isRightButtonDown())
        return;

    auto output = getOutputTree();

    if (output.isValid())
        showModalPopup (this, new MultiConnectionEditor::WrappedOutputEditor (node.get(), output));
}

void dynamic_list_editor::DragComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;

    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (network == nullptr)
        return;

    // The drag has to start from the container of the network's root node, so the search climbs
    // past nested containers until it meets that node.
    ContainerComponent* root = nullptr;

    for (auto* c = findParentComponentOfClass<ContainerComponent>(); c != nullptr;
         c = c->findParentComponentOfClass<ContainerComponent>())
    {
        if (c->getNode() == network->getRootNode())
        {
            root = c;
            break;
        }
    }

    auto* container = dynamic_cast<juce::DragAndDropContainer*> (root);

    if (container == nullptr)
        return;

    auto* obj = new juce::DynamicObject();
    obj->setProperty ("ID", node->getId());
    obj->setProperty ("ParameterId", index);
    obj->setProperty ("SwitchTarget", true);

    // mouseDrag() runs again for further mouse movements, so a drag is started only while none is
    // active.
    if (! container->isDragAndDropActive())
    {
        // The graph draws the cable; the image itself stays invisible.
        const auto n = juce::roundToInt (28.0 * juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->scale);
        juce::Image image (juce::Image::ARGB, juce::jmax (1, n), juce::jmax (1, n), true);
        container->startDragging (juce::var (obj), this, juce::ScaledImage (image, 1.0), false, nullptr, nullptr);
    }

    orvo::ZoomableViewport::checkDragScroll (e, false);

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

void dynamic_list_editor::DragComponent::mouseUp (const juce::MouseEvent& e)
{
    orvo::ZoomableViewport::checkDragScroll (e, true);

    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->repaint();
}

//==============================================================================
dynamic_list_editor::ConnectionEditor::ConnectionEditor (NodeBase* n, juce::ValueTree c, int index, int num)
    : node (n),
      connection (c),
      outputIndex (index),
      numOutputs (num)
{
    deleteButton = std::make_unique<orvo::OrvoShapeButton> ("delete", this, factory);
    localButton = std::make_unique<orvo::OrvoShapeButton> ("local", this, factory);
    deleteButton->setTooltip ("Remove connection");
    localButton->setTooltip ("Replace connection with local cable node");
    addAndMakeVisible (*deleteButton);
    addAndMakeVisible (*localButton);

    // A connection into a cable node is a local cable already.
    if (auto* network = n != nullptr ? n->getRootNetwork() : nullptr)
        if (auto* target = network->findNodeById (connection["NodeId"].toString()))
            if (target->getPath().contains ("local_cable"))
                localButton->setVisible (false);

    setSize (400, 24);
}

void dynamic_list_editor::ConnectionEditor::resized()
{
    auto row = getLocalBounds().removeFromTop (24);
    row.removeFromLeft (juce::jmin (24, row.getWidth()));
    deleteButton->setBounds (row.removeFromRight (24).reduced (2));
    localButton->setBounds (row.removeFromLeft (24).reduced (2));
}

void dynamic_list_editor::ConnectionEditor::paint (juce::Graphics& g)
{
    auto row = getLocalBounds().removeFromTop (24);
    auto mark = row.removeFromLeft (juce::jmin (24, row.getWidth()));

    g.setColour (DspNetworkGraph::getOutputColour (outputIndex, numOutputs));
    g.fillRoundedRectangle (mark.toFloat().reduced (1.0f), 2.0f);

    g.setColour (juce::Colours::white);
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.drawText (connection["NodeId"].toString() + "." + connection["ParameterId"].toString(), row,
                juce::Justification::centred, true);
}

void dynamic_list_editor::ConnectionEditor::buttonClicked (juce::Button* b)
{
    if (b == deleteButton.get())
    {
        // The enclosing OutputEditor hears the removal and rebuilds later through its
        // AsyncUpdater. The delay matters, as the rebuild deletes this row together with the
        // button whose click is still being handled.
        connection.getParent().removeChild (connection, undoManagerOf (node.get()));
    }
    else if (b == localButton.get())
    {
        // Asking for the name runs a modal loop, so the conversion waits until the click is over.
        juce::WeakReference<NodeBase> safe (node.get());
        // The row may be gone before the callback runs, so the lambda does not capture this. The
        // ValueTree copy keeps the connection's data alive, and the weak reference tells whether
        // the node still exists.
        auto c = connection;

        juce::MessageManager::callAsync ([safe, c]
        {
            auto* network = safe != nullptr ? safe->getRootNetwork() : nullptr;

            // An invalid parent means that the connection was removed in the meantime.
            if (network == nullptr || ! c.getParent().isValid())
                return;

            LocalCableConversion::convertConnectionToLocalCable (*network, c, [] (const juce::String&)
            {
                return orvo::MessageWithIcon::getCustomName ("Local Cable", LocalCableConversion::namePrompt);
            });
        });
    }
}

//==============================================================================
dynamic_list_editor::OutputEditor::OutputEditor (NodeBase* n, juce::ValueTree o, int index, int num)
    : node (n),
      output (o),
      outputIndex (index),
      numOutputs (num)
{
    // Reads the tree as it is; an absent Connections child simply gives no rows. The child is then
    // fetched or created before listening starts, because the listener callbacks compare the
    // changed parent with it.
    rebuild();
    connections = output.getOrCreateChildWithName ("Connections", undoManagerOf (node.get()));
    // A listener on the output tree also hears changes in its subtrees, which is where connections
    // come and go. It must be removed through this same ValueTree object, as JUCE keeps listeners
    // per object.
    output.addListener (this);
}

dynamic_list_editor::OutputEditor::~OutputEditor()
{
    output.removeListener (this);
}

// Replaces all rows and fits the height to them: three connections give rows at y = 0, 24 and 48
// and a height of 72. It must not run inside a row's own callback, because clear() deletes the
// rows.
void dynamic_list_editor::OutputEditor::rebuild()
{
    rows.clear();
    int y = 0;

    for (auto c : output.getChildWithName ("Connections"))
    {
        auto* row = rows.add (new ConnectionEditor (node.get(), c, outputIndex, numOutputs));
        row->setTopLeftPosition (0, y);
        addAndMakeVisible (row);
        y += row->getHeight();
    }

    setSize (400, y);
}

//==============================================================================
dynamic_list_editor::MultiConnectionEditor::WrappedOutputEditor::WrappedOutputEditor (NodeBase* node, juce::ValueTree output)
{
    outputIndex = output.getParent().indexOf (output);
    setName ("Output " + juce::String (outputIndex + 1));

    auto* editor = new OutputEditor (node, output, outputIndex, output.getParent().getNumChildren());
    hasConnections = editor->getNumRows() > 0;
    // Passing true makes the viewport the owner of the editor.
    viewport.setViewedComponent (editor, true);
    addAndMakeVisible (viewport);
    // The width is 16 more than the 400 of the rows. Taller content scrolls: 25 rows need 600, but
    // the view stops at 500.
    setSize (416, juce::jmin (editor->getHeight(), 500));
}

dynamic_list_editor::MultiConnectionEditor::MultiConnectionEditor (dynamic_list* list)
{
    setName ("Edit Connections");
    int maxHeight = 0;

    for (int i = 0; list != nullptr && i < list->getNumOutputs(); ++i)
    {
        auto output = ui::getOutputTree (list, i);

        if (! output.isValid())
            continue;

        // The row count is known only once the editor is built. The unique_ptr deletes an editor
        // that is skipped, and release() hands a kept one to the owned array.
        auto editor = std::make_unique<WrappedOutputEditor> (list->getNode(), output);

        if (! editor->hasConnections)
            continue;

        maxHeight = juce::jmax (maxHeight, editor->getHeight());
        addAndMakeVisible (*editor);
        editors.add (editor.release());
    }

    // Two kept outputs with 3 and 5 connections give 832 by max (72, 120) = 120.
    setSize (editors.size() * 416, juce::jmin (maxHeight, 500));
}

void dynamic_list_editor::MultiConnectionEditor::resized()
{
    auto b = getLocalBounds();

    for (auto* e : editors)
        e->setBounds (b.removeFromLeft (416));
}

} // namespace lattix::parameter::ui

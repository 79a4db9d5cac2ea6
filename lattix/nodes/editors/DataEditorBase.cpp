#include "lattix/nodes/editors/DataEditorBase.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/Error.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeShowingComponent.h"
#include "lattix/core/PropertyHelpers.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/editors/RingBufferPropertyEditor.h"
#include "engine/foundation/graphics/LatoFonts.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace lattix::data::ui::pimpl
{

editor_base::editor_base (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater)
    : LattixExtraComponent (slot, updater)
{
}

void editor_base::joinSourceWatcher (orvo::ComplexDataUIBase* shownData)
{
    if (auto* slot = getObject())
        slot->getSourceWatcher().addSourceListener (this, shownData);
}

editor_base::~editor_base()
{
    leaveSourceWatcher();
}

void editor_base::leaveSourceWatcher()
{
    // The slot may have gone first: then there is nothing to unregister from.
    if (auto* slot = getObject())
        slot->getSourceWatcher().removeSourceListener (this);
}

juce::var editor_base::createPropertyObject (orvo::SimpleRingBuffer::PropertyObject& properties)
{
    auto obj = new juce::DynamicObject();

    for (auto& id : properties.getPropertyList())
        obj->setProperty (id, properties.getProperty (id));

    return juce::var (obj);
}

void editor_base::applyProperties (orvo::SimpleRingBuffer::PropertyObject& properties, const juce::var& edited)
{
    auto* obj = edited.getDynamicObject();

    if (obj == nullptr || edited.isArray())
        return;

    for (auto& nv : obj->getProperties())
        properties.setProperty (nv.name, nv.value);
}

void editor_base::applyProperties (lattix::data::pimpl::dynamic_base& slot, const juce::var& edited)
{
    auto* obj = edited.getDynamicObject();
    auto* node = slot.getParentNode();
    auto tree = slot.getDataTree();

    if (obj == nullptr || edited.isArray() || node == nullptr || ! tree.isValid())
        return;

    auto* buffer = slot.getDisplayBuffer (0);
    orvo::SimpleRingBuffer::PropertyObject::Ptr properties = buffer != nullptr ? buffer->getPropertyObject() : nullptr;

    auto* um = node->getUndoManager();

    if (um != nullptr)
        um->beginNewTransaction();

    for (auto& nv : obj->getProperties())
    {
        // the slot's own keys are no buffer settings: the index is chosen through the slot menu
        // under the network's lock, the embedded data by the data's own edits
        if (nv.name == PropertyIds::Index || nv.name == PropertyIds::EmbeddedData)
            continue;

        tree.setProperty (nv.name, nv.value, um);

        // the slot hands the buffer only the names the buffer listed when the slot was bound:
        // one added in the popup would reach the tree alone
        if (properties != nullptr && properties->getProperty (nv.name) != nv.value)
            properties->setProperty (nv.name, nv.value);
    }
}

void editor_base::showProperties (lattix::data::pimpl::dynamic_base* slot, juce::Component* anchor)
{
    auto* buffer = slot != nullptr ? slot->getDisplayBuffer (0) : nullptr;

    if (buffer == nullptr || anchor == nullptr)
        return;

    orvo::SimpleRingBuffer::PropertyObject::Ptr properties = buffer->getPropertyObject();

    if (properties == nullptr)
        return;

    auto* tile = anchor->findParentComponentOfClass<orvo::FloatingTile>();

    if (tile == nullptr)
        return;

    auto editor = std::make_unique<orvo::JSONEditor> (createPropertyObject (*properties));
    editor->setSize (500, 400);
    editor->setEditable (true);

    // the popup may outlive the node
    juce::WeakReference<lattix::data::pimpl::dynamic_base> weakSlot (slot);
    editor->setCallback ([weakSlot] (const juce::var& v)
    {
        if (auto* s = weakSlot.get())
            applyProperties (*s, v);
    }, false);

    tile->showComponentInPopup (editor.release(), anchor, {});
}

//==============================================================================
int editor_base::getSlotIndex (const lattix::data::pimpl::dynamic_base* slot)
{
    // read as the slot reads it: a stored number that is no index (NaN, below -1) means the
    // embedded data, one past the integers the last of them
    if (slot != nullptr)
        return juce::jmax (-1, PropertyHelpers::toIntClamped (slot->getDataTree().getProperty (PropertyIds::Index, -1), -1));

    return -1;
}

juce::PopupMenu editor_base::createSlotMenu (lattix::data::pimpl::dynamic_base* s)
{
    juce::PopupMenu m;

    if (s == nullptr)
        return m;

    const auto type = s->getDataType();
    const auto typeName = kurn::ExternalData::getDataTypeName (type, false);
    juce::StringArray items { "Embedded" };

    auto* node = s->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;

    if (auto* holder = network != nullptr ? network->getExternalDataHolder() : nullptr)
    {
        const auto n = holder->getNumDataObjects (type);

        for (int i = 1; i <= n; ++i)
            items.add ("External " + typeName + " Slot #" + juce::String (i));

        items.add ("Add new external " + typeName);
    }

    const auto index = getSlotIndex (s);

    for (int k = 1; k <= items.size(); ++k)
        m.addItem (k, items[k - 1], true, k - 2 == index);

    if (type == DataType::FilterCoefficients)
    {
        m.addSeparator();
        m.addItem (bigPopupItem, "Show in big popup");
    }
    else if (type == DataType::DisplayBuffer)
    {
        m.addSeparator();
        m.addItem (editPropertiesItem, "Edit Properties");
        m.addItem (bigPopupItem, "Show in big popup");
    }

    return m;
}

void editor_base::handleSlotMenuResult (int result)
{
    auto* s = getObject();

    if (s == nullptr || result <= 0 || result == bigPopupItem)
        return;

    if (result == editPropertiesItem)
    {
        if (orvo::SimpleRingBuffer::fromComplexData (s->getCurrentlyUsedData()) == nullptr)
            return;

        auto& anchor = getSlotButton();

        // the network editor's popup in its tile; outside one, a call-out of the properties
        if (anchor.findParentComponentOfClass<orvo::FloatingTile>() != nullptr)
            showProperties (s, &anchor);
        else if (isShowing())
            juce::CallOutBox::launchAsynchronously (std::make_unique<RingBufferPropertyEditor> (s),
                                                    anchor.getScreenBounds(), nullptr);

        return;
    }

    writeSlotIndex (s, result - 2);

    // an index without a processor object to switch to still lights the button
    getSlotButton().setToggleStateAndUpdateIcon (getSlotIndex (s) != -1);

    // the node view that holds the editor shows the slot's errors; it may sit further up
    // than the parent (a wrapper in between)
    if (auto* view = dynamic_cast<juce::Component*> (findParentComponentOfClass<lattix::NodeShowingComponent>()))
        view->repaint();
}

void editor_base::writeSlotIndex (lattix::data::pimpl::dynamic_base* s, int index)
{
    if (s == nullptr || ! s->getDataTree().isValid())
        return;

    auto* node = s->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* netHolder = network != nullptr ? network->getParentHolder() : nullptr;

    // the audio thread reads the slot's object under the read side of this lock
    std::unique_ptr<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (netHolder != nullptr)
        sl = std::make_unique<orvo::SpinReadWriteLock::ScopedWriteLock> (netHolder->getConnectionLock());

    // the slot may now stop sharing its buffer: the choice decides again
    if (network != nullptr && node != nullptr)
        network->getErrorHandler().removeError (node, Error::DeprecatedNode);

    try
    {
        s->getDataTree().setProperty (PropertyIds::Index, juce::jmax (-1, index), node != nullptr ? node->getUndoManager() : nullptr);
    }
    catch (Error& e)
    {
        if (network != nullptr)
            network->getErrorHandler().addError (node, e);
    }
}

float editor_base::getZoomFactor() const
{
    auto factor = 1.0f;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        factor *= c->getTransform().getScaleFactor();

    return factor;
}

juce::Path editor_base::createDashedOutline (juce::Rectangle<int> area)
{
    juce::Path frame, dashed;
    frame.addRectangle (area.toFloat());
    const float dashes[] = { 3.0f, 2.0f };
    juce::PathStrokeType (1.0f).createDashedStroke (dashed, frame, dashes, 2);
    return dashed;
}

void editor_base::paintSlotMarking (juce::Graphics& g, const lattix::data::pimpl::dynamic_base* slot,
                                    const juce::Component* drawingComponent, const juce::Path& dashedOutline,
                                    juce::Justification corner)
{
    const auto index = getSlotIndex (slot);

    if (slot == nullptr || index == -1 || drawingComponent == nullptr)
        return;

    g.setColour (juce::Colour (0xE5FFFFFF));
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.fillPath (dashedOutline);

    auto area = drawingComponent->getBounds();
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 10), juce::jmax (0, area.getHeight() - 10));
    g.drawText ("#" + juce::String ((juce::int64) index + 1), area, corner, true);
}

} // namespace lattix::data::ui::pimpl

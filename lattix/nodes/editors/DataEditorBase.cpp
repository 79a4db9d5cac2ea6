#include "lattix/editor/DataEditorBase.h"

#include "lattix/core/NodeBase.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

namespace lattix::data::ui::pimpl
{

editor_base::editor_base (lattix::data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater)
    : LattixExtraComponent (slot, updater)
{
    if (slot != nullptr)
        slot->getSourceWatcher().addSourceListener (this);
}

editor_base::~editor_base()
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

    auto* um = node->getUndoManager();

    if (um != nullptr)
        um->beginNewTransaction();

    for (auto& nv : obj->getProperties())
        tree.setProperty (nv.name, nv.value, um);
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

} // namespace lattix::data::ui::pimpl

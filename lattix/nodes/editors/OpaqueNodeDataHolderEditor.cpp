/*
 * Builds one editor for each data slot that has a supported type and adds up the space they need,
 * so that the total size is set once, at the end of the constructor. Pairs and the drag handle get
 * their bounds while they are created. A column gets its positions in resized(), which the final
 * setSize() triggers.
 */
#include "lattix/nodes/editors/OpaqueNodeDataHolderEditor.h"

#include "lattix/nodes/editors/DataSlotEditor.h"

namespace lattix
{

OpaqueNodeDataHolder::Editor::Editor (OpaqueNodeDataHolder* holder, orvo::PooledUIUpdater* updater, bool withDragHandle)
    : orvo::PooledUIUpdater::SimpleTimer (updater, true)
{
    const auto numSlots = holder != nullptr ? holder->getNumSlots() : 0;
    // Three slots 100, 50 and 80 high make a column of 230, as wide as the widest editor. Two
    // slots 100 and 50 high share one row, 440 wide and 100 high.
    const auto stacked = numSlots % 2 != 0;

    for (int i = 0; i < numSlots; ++i)
    {
        auto* slot = holder->getSlot (i);

        // the slot editor knows the five data types; anything else gets none
        if (slot == nullptr || (int) slot->getDataType() >= kurn::ExternalData::numDataTypes)
            continue;

        // an audio file's editor drags the node's output from its own handle
        const auto withSlotHandle = slot->getDataType() == kurn::ExternalData::DataType::AudioFile;
        auto* e = editors.add (data::ui::pimpl::createSlotEditor (slot, updater, withSlotHandle));
        addAndMakeVisible (e);

        if (stacked)
        {
            height += e->getHeight();
            width = juce::jmax (width, e->getWidth());
        }
        else if (editors.size() % 2 == 0)
        {
            // The second editor of a pair was just added, so its partner is the entry before it.
            auto* first = editors[editors.size() - 2];
            first->setBounds (0, height, pairedWidth, first->getHeight());
            e->setBounds (pairedWidth, height, pairedWidth, e->getHeight());
            height += juce::jmax (first->getHeight(), e->getHeight());
            width = 2 * pairedWidth;
        }
    }

    if (withDragHandle)
    {
        dragHandle.reset (createModulationHandle (updater));

        if (dragHandle != nullptr)
        {
            addAndMakeVisible (*dragHandle);
            // The handle comes after the slots because it needs their final width and height:
            // below a column of 230 it starts at 240 and the total becomes 268.
            height += handleGap;
            dragHandle->setBounds (0, height, width, handleHeight);
            height += handleHeight;
        }
    }

    setSize (width, height);
}

OpaqueNodeDataHolder::Editor::~Editor()
{
    dragHandle.reset();
    editors.clear();
}

void OpaqueNodeDataHolder::Editor::resized()
{
    // Pairs keep the bounds from the constructor.
    if (! isStacked())
        return;

    auto y = 0;

    for (auto* e : editors)
    {
        e->setBounds (0, y, getWidth(), e->getHeight());
        y += e->getHeight();
    }
}

} // namespace lattix

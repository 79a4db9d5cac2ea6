#include "lattix/nodes/editors/DataSlotEditor.h"

#include "lattix/core/NodeBase.h"
#include "lattix/core/PropertyIds.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"

namespace lattix::data::ui
{

namespace
{
juce::String getIconName (data::DataType t)
{
    using T = data::DataType;

    switch (t)
    {
        case T::Table:          return "table";
        case T::SliderPack:     return "sliderpack";
        case T::AudioFile:      return "audiofile";
        case T::FilterCoefficients: return "filter";
        case T::DisplayBuffer:  return "displaybuffer";
        default:                return {};
    }
}
} // namespace

DataSlotEditor::DataSlotEditor (data::pimpl::dynamic_base* s, orvo::PooledUIUpdater* u, bool withDragHandle)
    : orvo::PooledUIUpdater::SimpleTimer (u, true),
      slot (s),
      updater (u)
{
    if (s != nullptr)
    {
        kurn::ExternalDataIconFactory icons;
        externalButton.setShape (icons.createPath (getIconName (s->getDataType())), false, true, false);
    }

    externalButton.setClickingTogglesState (false);
    addAndMakeVisible (externalButton);

    slotSelector.addItem ("Embedded", 1);

    for (int i = 0; i < numIndexChoices; ++i)
        slotSelector.addItem ("#" + juce::String (i + 1), i + 2);

    slotSelector.onChange = [this] { setSlotIndex (slotSelector.getSelectedId() - 2); };
    addAndMakeVisible (slotSelector);

    if (withDragHandle)
    {
        dragHandle.reset (createModulationHandle (u));
        addAndMakeVisible (*dragHandle);
    }

    rebuildEditor();
    updateSize();
}

DataSlotEditor::~DataSlotEditor()
{
    dragHandle.reset();
    dataEditor.reset();
}

int DataSlotEditor::getStoredIndex() const
{
    if (auto* s = slot.get())
        return (int) s->getDataTree().getProperty (PropertyIds::Index, -1);

    return -1;
}

void DataSlotEditor::setSlotIndex (int index)
{
    auto* s = slot.get();

    if (s == nullptr || ! s->getDataTree().isValid())
        return;

    auto* node = s->getParentNode();
    s->getDataTree().setProperty (PropertyIds::Index, juce::jmax (-1, index), node != nullptr ? node->getUndoManager() : nullptr);
    rebuildEditor();
}

void DataSlotEditor::rebuildEditor()
{
    auto* s = slot.get();
    auto* data = s != nullptr ? s->getCurrentlyUsedData() : nullptr;

    const auto index = getStoredIndex();
    externalButton.setToggleState (index != -1, juce::dontSendNotification);
    slotSelector.setSelectedId (index + 2, juce::dontSendNotification);

    if (data == shownData.get() && (data == nullptr) == (dataEditor == nullptr))
        return;

    dataEditor.reset();
    shownData = data;

    if (data != nullptr)
    {
        if (updater != nullptr)
            data->setGlobalUIUpdater (updater);

        dataEditor.reset (kurn::ExternalDataEditorFactory::createEditor (data));

        if (dataEditor != nullptr)
            addAndMakeVisible (*dataEditor);
    }

    updateSize();
}

void DataSlotEditor::updateSize()
{
    const auto handle = dragHandle != nullptr ? handleHeight : 0;

    if (dataEditor != nullptr && ! dataEditor->getBounds().isEmpty())
        setSize (juce::jmax (dataEditor->getWidth(), 2 * rowHeight), rowHeight + dataEditor->getHeight() + handle);
    else
        setSize (defaultWidth, defaultHeight);

    resized();
}

void DataSlotEditor::timerCallback()
{
    rebuildEditor();
}

void DataSlotEditor::resized()
{
    auto b = getLocalBounds();
    auto row = b.removeFromTop (rowHeight);
    externalButton.setBounds (row.removeFromLeft (rowHeight).reduced (4));
    slotSelector.setBounds (row.removeFromLeft (juce::jmin (100, row.getWidth())));

    if (dragHandle != nullptr)
        dragHandle->setBounds (b.removeFromBottom (handleHeight));

    if (dataEditor != nullptr)
        dataEditor->setBounds (b);
}

} // namespace lattix::data::ui

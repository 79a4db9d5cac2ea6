#include "lattix/nodes/editors/DataSlotEditor.h"

#include "lattix/core/NodeBase.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/Error.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/editors/RingBufferPropertyEditor.h"
#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/graphics/LatoFonts.h"
#include "engine/foundation/ui/ComponentWithDefinedSize.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"
#include "ui/data_editors/ModPlotter.h"
#include "ui/data_editors/TableEditor.h"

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
        externalButton.setName (kurn::ExternalData::getDataTypeName (s->getDataType(), false));
    }

    externalButton.setClickingTogglesState (false);
    externalButton.addListener (this);
    addAndMakeVisible (externalButton);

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
    externalButton.removeListener (this);
    dragHandle.reset();
    dataEditor.reset();
}

int DataSlotEditor::getStoredIndex() const
{
    if (auto* s = slot.get())
        return (int) s->getDataTree().getProperty (PropertyIds::Index, -1);

    return -1;
}

//==============================================================================
juce::PopupMenu DataSlotEditor::createSlotMenu() const
{
    return createSlotMenuFor (slot.get());
}

juce::PopupMenu DataSlotEditor::createSlotMenuFor (data::pimpl::dynamic_base* s)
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

    const auto index = (int) s->getDataTree().getProperty (PropertyIds::Index, -1);

    for (int k = 1; k <= items.size(); ++k)
        m.addItem (k, items[k - 1], true, k - 2 == index);

    if (type == data::DataType::FilterCoefficients)
    {
        m.addSeparator();
        m.addItem (bigPopupItem, "Show in big popup");
    }
    else if (type == data::DataType::DisplayBuffer)
    {
        m.addSeparator();
        m.addItem (editPropertiesItem, "Edit Properties");
        m.addItem (bigPopupItem, "Show in big popup");
    }

    return m;
}

void DataSlotEditor::handleSlotMenuResult (int result)
{
    if (result == 0 || result == bigPopupItem)
        return;

    if (result == editPropertiesItem)
    {
        if (auto* s = slot.get())
        {
            if (orvo::SimpleRingBuffer::fromComplexData (s->getCurrentlyUsedData()) != nullptr)
            {
                // the network editor's popup, anchored at the slot button; without the editor
                // a call-out of the buffer's properties
                if (! openRingBufferProperties (s, &externalButton) && isShowing())
                    juce::CallOutBox::launchAsynchronously (std::make_unique<pimpl::RingBufferPropertyEditor> (s),
                                                            externalButton.getScreenBounds(), nullptr);
            }
        }

        return;
    }

    setSlotIndex (result - 2);
}

void DataSlotEditor::buttonClicked (juce::Button*)
{
    juce::WeakReference<DataSlotEditor> safeThis (this);

    createSlotMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&externalButton),
                                    [safeThis] (int result)
                                    {
                                        if (auto* e = safeThis.get())
                                            e->handleSlotMenuResult (result);
                                    });
}

void DataSlotEditor::setSlotIndex (int index)
{
    writeSlotIndex (slot.get(), index);
    rebuildEditor();

    if (auto* p = getParentComponent())
        p->repaint();
}

void DataSlotEditor::writeSlotIndex (data::pimpl::dynamic_base* s, int index)
{
    if (s == nullptr || ! s->getDataTree().isValid())
        return;

    auto* node = s->getParentNode();
    auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
    auto* netHolder = network != nullptr ? network->getParentHolder() : nullptr;

    {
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
}

//==============================================================================
void DataSlotEditor::rebuildEditor()
{
    auto* s = slot.get();
    auto* data = s != nullptr ? s->getCurrentlyUsedData() : nullptr;

    const auto index = getStoredIndex();
    externalButton.setToggleState (index != -1, juce::dontSendNotification);

    if (data == shownData.get() && (data == nullptr) == (dataEditor == nullptr))
    {
        repaint();
        return;
    }

    dataEditor.reset();
    shownData = data;

    if (data != nullptr)
    {
        if (updater != nullptr)
            data->setGlobalUIUpdater (updater);

        dataEditor.reset (kurn::ExternalDataEditorFactory::createEditor (data));

        // a modulation output's buffer with the plain properties is drawn as a modulation plot
        if (dataEditor == nullptr)
            if (auto* rb = orvo::SimpleRingBuffer::fromComplexData (data))
                if (auto properties = rb->getPropertyObject(); properties != nullptr && properties->getClassIndex() == 0)
                {
                    auto* plotter = new orvo::ModPlotter();
                    plotter->setComplexDataUIBase (rb);
                    dataEditor.reset (plotter);
                }

        // the wheel edits a table's curves only with Shift+Ctrl; otherwise it scrolls the graph
        if (auto* table = dynamic_cast<orvo::TableEditor*> (dataEditor.get()))
            table->setCurveModifiers (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::ctrlModifier);

        if (dataEditor != nullptr)
            addAndMakeVisible (*dataEditor);
    }

    if (! getLocalBounds().isEmpty())
    {
        resized();
        repaint();
    }
}

void DataSlotEditor::updateSize()
{
    if (auto* sized = dynamic_cast<orvo::ComponentWithDefinedSize*> (dataEditor.get()))
    {
        const auto b = sized->getFixedBounds();

        if (! b.isEmpty())
        {
            // the display keeps the size it asks for; the handle's row goes below it
            const auto handleRow = dragHandle != nullptr ? handleHeight + handleGap : 0;
            setSize (b.getWidth(), b.getHeight() + handleRow);
            return;
        }
    }

    setSize (defaultWidth, defaultHeight);
}

float DataSlotEditor::getZoomFactor() const
{
    auto factor = 1.0f;

    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        factor *= c->getTransform().getScaleFactor();

    return factor;
}

void DataSlotEditor::timerCallback()
{
    rebuildEditor();

    // the data editor and the handle follow the colour of the node that shows them
    if (const auto nodeColour = findNodeColour (juce::Colours::transparentBlack); ! nodeColour.isTransparent())
    {
        if (dataEditor != nullptr)
            dataEditor->setColour (dataEditorColourId, nodeColour);

        if (dragHandle != nullptr)
            dragHandle->setColour (1, nodeColour);
    }

    const auto zoom = getZoomFactor();

    if (zoom != lastScaleFactor)
    {
        lastScaleFactor = zoom;

        if (dataEditor != nullptr)
            dataEditor->resized();
    }
}

void DataSlotEditor::resized()
{
    auto b = getLocalBounds();

    if (dragHandle != nullptr && dragHandle->isVisible())
    {
        auto row = b.removeFromBottom (juce::jmin (handleHeight, b.getHeight()));
        externalButton.setBounds (row.removeFromRight (juce::jmin (buttonColumn, row.getWidth())).reduced (3));
        row.removeFromLeft (juce::jmin (buttonColumn, row.getWidth()));
        dragHandle->setBounds (row.reduced (2));
        b.removeFromBottom (juce::jmin (handleGap, b.getHeight()));
    }
    else
    {
        b.removeFromLeft (juce::jmin (buttonColumn, b.getWidth()));
        auto column = b.removeFromRight (juce::jmin (buttonColumn, b.getWidth()));
        externalButton.setBounds (column.removeFromBottom (juce::jmin (buttonColumn, column.getHeight())).reduced (3));
    }

    b.removeFromTop (juce::jmin (topGap, b.getHeight()));
    dashedOutline.clear();

    if (dataEditor != nullptr)
    {
        dataEditor->setBounds (b);

        juce::Path frame;
        frame.addRectangle (dataEditor->getBounds().toFloat());
        const float dashes[] = { 3.0f, 2.0f };
        juce::PathStrokeType (1.0f).createDashedStroke (dashedOutline, frame, dashes, 2);
    }
}

void DataSlotEditor::paintOverChildren (juce::Graphics& g)
{
    const auto index = getStoredIndex();

    if (slot.get() == nullptr || index == -1 || dataEditor == nullptr)
        return;

    g.setColour (juce::Colour (0xE5FFFFFF));
    g.setFont (orvo::LatoFonts::getBold (14.0f));
    g.fillPath (dashedOutline);

    auto area = dataEditor->getBounds();
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 10), juce::jmax (0, area.getHeight() - 10));
    g.drawText ("#" + juce::String (index + 1), area, juce::Justification::topLeft, true);
}

} // namespace lattix::data::ui

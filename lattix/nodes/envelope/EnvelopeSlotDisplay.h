#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/foundation/graphics/LatoFonts.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "ui/data_editors/ExternalDataEditorFactory.h"

namespace lattix::envelope::dynamic
{

/** An envelope graph with the column of its display-buffer slot: the graph on the left, a
    28 px column at the right whose bottom square holds the slot button (lit while the slot
    uses the processor's buffer; its menu picks the slot). A slot on the processor's buffer
    frames the graph with a dashed line and prints its number ("#" and the index plus 1) in
    the corner the owner names. The slot is held weakly. Message thread.
*/
template <typename GraphType>
class envelope_slot_display  : public juce::Component,
                               private juce::Button::Listener
{
public:
    static constexpr int slotColumn = 28;

    envelope_slot_display (data::pimpl::dynamic_base* s, juce::Justification numberCorner)
        : slot (s),
          corner (numberCorner)
    {
        if (s != nullptr)
        {
            kurn::ExternalDataIconFactory icons;
            slotButton.setShape (icons.createPath ("displaybuffer"), false, true, false);
        }

        slotButton.setName (kurn::ExternalData::getDataTypeName (kurn::ExternalData::DataType::DisplayBuffer, false));
        slotButton.setClickingTogglesState (false);
        slotButton.addListener (this);
        addAndMakeVisible (graph);
        addAndMakeVisible (slotButton);
        updateButton();
    }

    ~envelope_slot_display() override
    {
        slotButton.removeListener (this);
    }

    void resized() override
    {
        auto b = getLocalBounds();
        auto column = b.removeFromRight (juce::jmin (slotColumn, b.getWidth()));
        slotButton.setBounds (column.removeFromBottom (juce::jmin (slotColumn, column.getHeight())).reduced (3));
        graph.setBounds (b);

        juce::Path frame;
        frame.addRectangle (graph.getBounds().toFloat());
        const float dashes[] = { 3.0f, 2.0f };
        dashedOutline.clear();
        juce::PathStrokeType (1.0f).createDashedStroke (dashedOutline, frame, dashes, 2);
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        updateButton();
        const auto index = getSlotIndex();

        if (slot.get() == nullptr || index == -1)
            return;

        g.setColour (juce::Colour (0xE5FFFFFF));
        g.setFont (orvo::LatoFonts::getBold (14.0f));
        g.fillPath (dashedOutline);

        auto area = graph.getBounds();
        area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 10), juce::jmax (0, area.getHeight() - 10));
        g.drawText ("#" + juce::String (index + 1), area, corner, true);
    }

    /** The slot's index: -1 while it embeds its buffer (or is gone). */
    int getSlotIndex() const
    {
        if (auto* s = slot.get())
            return (int) s->getDataTree().getProperty (PropertyIds::Index, -1);

        return -1;
    }

    /** The slot menu as the button opens it. */
    juce::PopupMenu createSlotMenu() const          { return data::ui::pimpl::editor_base::createSlotMenu (slot.get()); }

    /** Acts on the item chosen from the slot menu (0: dismissed; "Edit Properties" opens the
        buffer's properties at the slot button, "Show in big popup" does nothing).
    */
    void handleSlotMenuResult (int result)
    {
        if (result == data::ui::pimpl::editor_base::editPropertiesItem)
        {
            if (auto* s = slot.get())
                if (orvo::SimpleRingBuffer::fromComplexData (s->getCurrentlyUsedData()) != nullptr)
                    LattixExtraComponentBase::openRingBufferProperties (s, &slotButton);

            return;
        }

        if (result <= 0 || result >= data::ui::pimpl::editor_base::editPropertiesItem)
            return;

        data::ui::pimpl::editor_base::writeSlotIndex (slot.get(), result - 2);
        updateButton();
        repaint();
    }

    GraphType& getGraph() noexcept                  { return graph; }
    juce::ShapeButton& getSlotButton() noexcept     { return slotButton; }

private:
    void updateButton()
    {
        slotButton.setToggleState (getSlotIndex() != -1, juce::dontSendNotification);
    }

    void buttonClicked (juce::Button*) override
    {
        juce::Component::SafePointer<envelope_slot_display> safeThis (this);

        createSlotMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&slotButton),
                                        [safeThis] (int result)
                                        {
                                            if (auto* d = safeThis.getComponent())
                                                d->handleSlotMenuResult (result);
                                        });
    }

    juce::WeakReference<data::pimpl::dynamic_base> slot;
    const juce::Justification corner;
    GraphType graph;
    juce::ShapeButton slotButton { "slot", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
    juce::Path dashedOutline;

    JUCE_DECLARE_NON_COPYABLE (envelope_slot_display)
};

} // namespace lattix::envelope::dynamic

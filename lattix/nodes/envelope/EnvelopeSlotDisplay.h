#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/DataSlotEditor.h"

namespace lattix::envelope::dynamic
{

/** An envelope graph as the editor of the envelope's display-buffer slot: the graph on the
    left, a 28 px column at the right whose bottom square holds the slot button. A slot on the
    processor's buffer frames the graph with a dashed line and prints its number ("#" and the
    index plus 1) in the corner the owner names. The slot behaviour (menu, source changes, zoom)
    is the slot editor's. Message thread.
*/
template <typename GraphType>
class envelope_slot_display  : public data::ui::pimpl::editorT<data::dynamic::displaybuffer, orvo::SimpleRingBuffer, GraphType, false>
{
    using Base = data::ui::pimpl::editorT<data::dynamic::displaybuffer, orvo::SimpleRingBuffer, GraphType, false>;

public:
    static constexpr int slotColumn = 28;

    envelope_slot_display (data::pimpl::dynamic_base* s, orvo::PooledUIUpdater* updater, juce::Justification numberCorner)
        : Base (s, updater),
          corner (numberCorner)
    {
    }

    ~envelope_slot_display() override
    {
        // before this part goes: another thread's source change may be calling in
        this->leaveSourceWatcher();
    }

    void resized() override
    {
        auto b = this->getLocalBounds();
        auto column = b.removeFromRight (juce::jmin (slotColumn, b.getWidth()));
        this->slotButton.setBounds (column.removeFromBottom (juce::jmin (slotColumn, column.getHeight())).reduced (3));
        this->layOutDrawingComponent (b);
    }

    void paintOverChildren (juce::Graphics& g) override
    {
        data::ui::pimpl::editor_base::paintSlotMarking (g, this->getObject(), this->editor.get(), this->dashedOutline, corner);
    }

    /** The graph of the buffer in use, or null without one. */
    GraphType* getGraph() const noexcept            { return dynamic_cast<GraphType*> (this->editor.get()); }

private:
    const juce::Justification corner;

    JUCE_DECLARE_NON_COPYABLE (envelope_slot_display)
};

} // namespace lattix::envelope::dynamic

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::data::ui
{

/** The editor of a node's data slot: a button with the data type's icon, lit while the slot
    uses the processor's data ("Index" is not -1), a choice of that index, the editor of the
    data object the slot uses (made by the interface's data editor factory) and, for nodes
    with a modulation output, its drag handle. The slot is held weakly. Message thread.
*/
class DataSlotEditor  : public LattixExtraComponentBase,
                        public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 512, defaultHeight = 130;
    static constexpr int rowHeight = 24, handleHeight = 28;

    /** How many processor objects the index choice offers. */
    static constexpr int numIndexChoices = 16;

    DataSlotEditor (data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater, bool withDragHandle);
    ~DataSlotEditor() override;

    /** Makes the data editor again when the slot now uses another object. */
    void timerCallback() override;

    void resized() override;

    /** Writes the index into the slot's tree (-1: the embedded object), undoably. */
    void setSlotIndex (int index);

    juce::ShapeButton& getExternalButton() noexcept     { return externalButton; }
    juce::ComboBox& getSlotSelector() noexcept          { return slotSelector; }
    juce::Component* getDataEditor() const noexcept     { return dataEditor.get(); }
    juce::Component* getDragHandle() const noexcept     { return dragHandle.get(); }

private:
    void rebuildEditor();
    void updateSize();
    int getStoredIndex() const;

    juce::WeakReference<data::pimpl::dynamic_base> slot;
    juce::WeakReference<orvo::ComplexDataUIBase> shownData;
    orvo::PooledUIUpdater* updater = nullptr;

    juce::ShapeButton externalButton { "external", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
    juce::ComboBox slotSelector;
    std::unique_ptr<juce::Component> dataEditor;
    std::unique_ptr<juce::Component> dragHandle;

    JUCE_DECLARE_NON_COPYABLE (DataSlotEditor)
};

} // namespace lattix::data::ui

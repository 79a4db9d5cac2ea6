#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::data::ui
{

/** The editor of a node's data slot: a button with the data type's icon, lit while the slot
    uses the processor's data ("Index" is not -1), whose menu chooses that index, the editor
    of the data object the slot uses (made by the interface's data editor factory) and, for
    nodes with a modulation output, its drag handle. A slot on the processor's data is framed
    by a dashed line and labelled with its slot number. The slot is held weakly. Message thread.
*/
class DataSlotEditor  : public LattixExtraComponentBase,
                        public orvo::PooledUIUpdater::SimpleTimer,
                        private juce::Button::Listener
{
public:
    static constexpr int defaultWidth = 512, defaultHeight = 130;
    static constexpr int buttonColumn = 28, handleHeight = 28, handleGap = 10, topGap = 3;

    /** The menu's extra items of the filter and display-buffer slots. */
    static constexpr int editPropertiesItem = 9000, bigPopupItem = 9001;

    /** The colour id of the data editor that takes the node's colour. */
    static constexpr int dataEditorColourId = 0xff123532;

    DataSlotEditor (data::pimpl::dynamic_base* slot, orvo::PooledUIUpdater* updater, bool withDragHandle);
    ~DataSlotEditor() override;

    /** Makes the data editor again when the slot now uses another object, and lays the data
        editor out again when the graph's zoom changed.
    */
    void timerCallback() override;

    void resized() override;

    /** The slot marking: the dashed frame and "#" + slot number over the data editor. */
    void paintOverChildren (juce::Graphics& g) override;

    /** Writes the index into the slot's tree (-1: the embedded object), undoably, under the
        network's connection lock; a node error raised by the slot is recorded for the node.
    */
    void setSlotIndex (int index);

    /** The slot menu: "Embedded", one item per processor object of the slot's type and one
        that adds a new one (item k stands for index k - 2, the current one ticked), plus the
        extra items of filter and display-buffer slots.
    */
    juce::PopupMenu createSlotMenu() const;

    /** The slot menu of any slot (empty without one), for the editors that lay out their slot
        button differently.
    */
    static juce::PopupMenu createSlotMenuFor (data::pimpl::dynamic_base* slot);

    /** Writes a slot's index undoably under the network's connection lock, recording a node
        error the slot raises.
    */
    static void writeSlotIndex (data::pimpl::dynamic_base* slot, int index);

    /** Acts on the item chosen from the slot menu (0: dismissed). */
    void handleSlotMenuResult (int result);

    /** The product of the scale factors of this editor and its ancestors. */
    float getZoomFactor() const;

    juce::ShapeButton& getExternalButton() noexcept     { return externalButton; }
    juce::Component* getDataEditor() const noexcept     { return dataEditor.get(); }
    juce::Component* getDragHandle() const noexcept     { return dragHandle.get(); }

private:
    void buttonClicked (juce::Button*) override;
    void rebuildEditor();
    void updateSize();
    int getStoredIndex() const;

    juce::WeakReference<data::pimpl::dynamic_base> slot;
    juce::WeakReference<orvo::ComplexDataUIBase> shownData;
    orvo::PooledUIUpdater* updater = nullptr;

    juce::ShapeButton externalButton { "external", juce::Colours::white.withAlpha (0.4f), juce::Colours::white.withAlpha (0.7f), juce::Colours::white };
    juce::Path dashedOutline;
    float lastScaleFactor = 1.0f;
    std::unique_ptr<juce::Component> dataEditor;
    std::unique_ptr<juce::Component> dragHandle;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DataSlotEditor)
    JUCE_DECLARE_NON_COPYABLE (DataSlotEditor)
};

} // namespace lattix::data::ui

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/MotherNode.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "lattix/nodes/editors/DataSlotEditor.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::file_analysers
{

/** The file analyser's editor: its "Mode" choice ("Peak", "Pitch", "Length") above the
    editor of its audio file slot, which carries the drag handle of the node's output. The
    mode box binds to the node's "Mode" property once the editor sits inside a node's view;
    the analyser itself is reached only through that property. The node is held weakly.
    Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 500, defaultHeight = 128;
    static constexpr int comboHeight = 28;

    editor (mothernode* node, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Binds the mode box (the timer stays stopped: the binding happens when the editor
        enters a node's view).
    */
    void timerCallback() override;

    void resized() override;

    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }
    data::ui::DataSlotEditor& getSlotEditor() noexcept      { return *slotEditor; }
    juce::Component* getDragHandle() const noexcept         { return slotEditor->getDragHandle(); }

private:
    void parentHierarchyChanged() override;

    juce::WeakReference<mothernode> node;
    ComboBoxWithModeProperty modeSelector { "Peak", "Mode" };
    std::unique_ptr<data::ui::DataSlotEditor> slotEditor;

    JUCE_DECLARE_NON_COPYABLE (editor)
};

} // namespace lattix::file_analysers

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/FileAnalyser.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::file_analysers
{

/** The file analyser's editor: its "Mode" choice ("Peak", "Pitch", "Length") above the drag
    handle of its output. The mode box binds to the node's "Mode" property once the editor
    sits inside a node's view; the analyser itself is reached only through that property.
    Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 58;
    static constexpr int comboHeight = 24, gap = 10;

    explicit editor (orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Binds the mode box once inside a node's view. */
    void timerCallback() override;

    void resized() override;

    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }
    juce::Component* getDragHandle() const noexcept         { return dragHandle.get(); }

private:
    ComboBoxWithModeProperty modeSelector { "Peak", "Mode" };
    std::unique_ptr<juce::Component> dragHandle;

    JUCE_DECLARE_NON_COPYABLE (editor)
};

} // namespace lattix::file_analysers

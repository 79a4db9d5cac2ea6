#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::duplilogic
{

/** The clone cable's editor: its "Mode" choice, the drag handle of its output and one mark
    per clone at the value the clone receives. Reads the node through a weak reference at
    every tick of the pooled interface timer. Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    using CloneCable = control::clone_cable<parameter::clone_holder, dynamic>;

    static constexpr int defaultWidth = 256, defaultHeight = 128;
    static constexpr int comboHeight = 24, handleHeight = 28;

    editor (CloneCable* node, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Binds the mode box at the first tick inside a node's view, then repaints. */
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The marks' area: between the mode box and the handle, 5 px in on each side. */
    juce::Rectangle<float> getGraphArea() const;

    /** The mark of clone i of n for the node's current state (empty without a node). */
    juce::Rectangle<float> getMarkBounds (int cloneIndex) const;

    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }

private:
    CloneCable* getNode() const;

    juce::WeakReference<wrap::clone_manager::Listener> node;
    ComboBoxWithModeProperty modeSelector { "Spread", "Mode" };
    std::unique_ptr<juce::Component> dragHandle;
};

} // namespace lattix::duplilogic

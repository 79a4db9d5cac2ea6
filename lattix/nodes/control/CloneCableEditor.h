#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/CloneNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::duplilogic
{

/** The clone cable's editor: its "Mode" choice, the drag handle of its output and a graph of
    the value each clone receives (a line per clone, the band they span and, for more than
    one clone, a point per clone joined by a path). Reads the node through a weak reference
    at every tick of the pooled interface timer. Message thread.
*/
class dynamic::editor  : public LattixExtraComponentBase,
                         public orvo::PooledUIUpdater::SimpleTimer
{
public:
    using CloneCable = control::clone_cable<parameter::clone_holder, dynamic>;

    static constexpr int defaultWidth = 150, defaultHeight = 236;
    static constexpr int comboHeight = 28, handleHeight = 28, gap = 10;

    editor (CloneCable* node, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Binds the mode box at the first tick inside a node's view, then repaints. */
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The graph's area: between the mode box and the handle, with a gap on each side. */
    juce::Rectangle<float> getGraphArea() const;

    /** The height of clone i's line for the node's current state (0 without a node). */
    float getCloneLineY (int cloneIndex) const;

    /** The 4 x 4 point of clone i; empty without a node or with a single clone. */
    juce::Rectangle<float> getMarkBounds (int cloneIndex) const;

    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }

private:
    CloneCable* getNode() const;

    juce::WeakReference<wrap::clone_manager::Listener> node;
    ComboBoxWithModeProperty modeSelector { "Spread", "Mode" };
    std::unique_ptr<juce::Component> dragHandle;
};

} // namespace lattix::duplilogic

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/Smoothers.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/properties/ComboBoxWithModeProperty.h"

#include <memory>

namespace lattix::smoothers
{

/** The dynamic smoother's editor: its "Mode" choice, the drag handle of its output and a dot
    that lights while the smoother's value moves. Polls the smoother's changed mark at every
    tick of the pooled interface timer. Message thread.
*/
class dynamic_base::editor  : public LattixExtraComponentBase,
                              public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 58;
    static constexpr int comboHeight = 24, gap = 10;
    static constexpr juce::uint32 activeColour = 0xff90ffb1, idleColour = 0xff808080;

    editor (dynamic_base* smoother, orvo::PooledUIUpdater* updater);
    ~editor() override;

    /** Takes the activity colour from the changed mark (clearing it), binds the mode box once
        inside a node's view, then repaints.
    */
    void timerCallback() override;

    void resized() override;
    void paint (juce::Graphics& g) override;

    /** The activity dot: the square at the right edge below the mode box, 5 px in. */
    juce::Rectangle<float> getActivityArea() const;

    juce::Colour getActivityColour() const noexcept         { return activity; }
    ComboBoxWithModeProperty& getModeSelector() noexcept    { return modeSelector; }
    juce::Component* getDragHandle() const noexcept         { return dragHandle.get(); }

private:
    juce::WeakReference<dynamic_base> smoother;
    ComboBoxWithModeProperty modeSelector { "Linear Ramp", "Mode" };
    std::unique_ptr<juce::Component> dragHandle;
    juce::Colour activity { idleColour };

    JUCE_DECLARE_NON_COPYABLE (editor)
};

} // namespace lattix::smoothers

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/InputToggle.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The input toggle's editor: two bars, the lit one naming the input the node sends, below a
    drag handle for its output. Message thread.
*/
class input_toggle_editor  : public LattixExtraComponentBase,
                             public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 300, defaultHeight = 59;

    input_toggle_editor (input_toggle_base* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override       { repaint(); }
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The bar of the first input (index 0) or of the second (1). */
    juce::Rectangle<float> getBarArea (int index) const;

    /** The colour the bars are drawn in: the node colour, 0xffadadad while transparent. */
    juce::Colour getBarColour() const;

    juce::Component& getDragHandle() noexcept       { return *dragger; }

private:
    juce::WeakReference<input_toggle_base> object;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control

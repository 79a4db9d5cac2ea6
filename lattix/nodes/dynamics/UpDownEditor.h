#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/data/dynamic_base.h"
#include "lattix/nodes/editors/SimpleVisualiser.h"

#include <memory>

namespace lattix::dynamics
{

/** The up/down compressor's editor: its transfer curve, a gain-reduction meter beside it read
    from the slot's display buffer, and the drag handle of the node's modulation output below.
    Message thread.
*/
class updown_editor  : public LattixExtraComponentBase,
                       public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 358, defaultHeight = 330;

    /** The meter reads this many samples of the display buffer. */
    static constexpr int numMeterSamples = 1323;

    /** The transfer curve of the node's thresholds, ratios and knee. */
    struct viz  : public simple_visualiser
    {
        explicit viz (orvo::PooledUIUpdater* updater) : simple_visualiser (updater) {}
        void rebuildPath (juce::Path& curve) override;
    };

    updown_editor (data::pimpl::dynamic_base* displaySlot, orvo::PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The meter column right of the curve view. */
    juce::Rectangle<float> getMeterArea() const;

    float getPeak() const noexcept                  { return peak; }
    viz& getCurveView() noexcept                    { return curveView; }
    juce::Component& getDragHandle() noexcept       { return *dragger; }

private:
    juce::WeakReference<data::pimpl::dynamic_base> slot;
    float peak = 0.0f;
    viz curveView;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::dynamics

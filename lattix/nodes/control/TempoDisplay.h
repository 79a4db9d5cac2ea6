#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The display of "tempo_sync": the note length it sends, in milliseconds, and a circle that
    flashes at that period. The whole display drags the node's modulation output. It reads the node through a weak reference at each tick of the
    pooled interface timer and repaints only when the length or the flash changed.
*/
class TempoDisplay  : public LattixExtraComponentBase,
                      public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 200, defaultHeight = 40;

    TempoDisplay (tempo_sync_base* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override               { update (juce::Time::getMillisecondCounter()); }

    /** Takes the node's length and flips the flash once a period has passed since the last
        flip, at the given time of the system millisecond clock.
    */
    void update (juce::uint32 nowMs);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The drag handle of the node's modulation output: the whole display. */
    juce::Component& getDragHandle() noexcept       { return *dragger; }

    juce::String getText() const                { return juce::String ((int) lastMs) + " ms"; }
    bool isFlashOn() const noexcept             { return flashOn; }

    /** The parts of the paint: the box, the icon square, the text area and the flash circle. */
    struct Layout
    {
        juce::Rectangle<float> box, icon, text, circle;
    };

    Layout getLayout() const;

private:
    static juce::Path createIcon();

    juce::WeakReference<tempo_sync_base> node;
    // the period shown; the first tick takes the node's
    double lastMs = 0.0;
    juce::uint32 lastFlashMs = 0;
    bool flashOn = false;
    juce::Path icon;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control

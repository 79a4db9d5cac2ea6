#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The display of "ppq" and "transport": the MIDI player's start icon while the instrument's
    master clock plays, its stop icon while it is stopped, beside the drag handle of the node's
    output. At each tick of the pooled interface timer it reads the clock of the main controller
    of the node shown by the enclosing node component, and repaints when the state changed.
    Outside a node component, or once the node is gone, it keeps its last icon.
*/
class TransportDisplay  : public LattixExtraComponentBase,
                          public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 128, defaultHeight = 32;

    explicit TransportDisplay (orvo::PooledUIUpdater* updater);

    void timerCallback() override               { update(); }

    /** Takes the clock state; the clock is read without a lock, as a stale value only
        delays the icon by a tick.
    */
    void update();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component& getDragHandle() noexcept   { return *dragger; }

    bool isShowingPlay() const noexcept         { return playing; }

    /** The square the icon fills: the left square of the editor, reduced by 4. */
    juce::Rectangle<float> getIconArea() const  { return iconArea; }

private:
    bool playing = false;
    juce::Rectangle<float> iconArea;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control

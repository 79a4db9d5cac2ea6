#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The display of "ppq" and "transport": the MIDI player's start icon while the host's
    transport plays, its stop icon while it is stopped, beside the drag handle of the node's
    output. It reads the transport state from the tempo syncer the node
    listens to (the network's relay of the instrument's clock), at each tick of the pooled
    interface timer, and repaints when the state changed.
*/
class TransportDisplay  : public LattixExtraComponentBase,
                          public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 128, defaultHeight = 32;

    TransportDisplay (clock_base* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override               { update(); }

    /** Takes the transport state; a node not yet prepared in a host counts as stopped. */
    void update();

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component& getDragHandle() noexcept   { return *dragger; }

    bool isShowingPlay() const noexcept         { return playing; }

    /** The square the icon fills: the left square of the editor, reduced by 4. */
    juce::Rectangle<float> getIconArea() const  { return iconArea; }

private:
    juce::WeakReference<mothernode> node;
    bool playing = false;
    juce::Rectangle<float> iconArea;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control

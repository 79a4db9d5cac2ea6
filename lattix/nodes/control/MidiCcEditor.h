#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/core/parameter/dynamic_base_holder.h"
#include "lattix/nodes/control/MidiNodes.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"

#include <memory>

namespace lattix::control
{

/** The midi_cc node's editor: a bar of the value it sends, above the drag handle of its output, that lights up when the value
    changes and fades to half brightness. Once it sits inside a node's view it checks, once,
    that the node stands in a MIDI context, and records or clears the node's error: the node
    checks nothing itself. Message thread.
*/
class midi_cc_editor  : public LattixExtraComponentBase,
                        public orvo::PooledUIUpdater::SimpleTimer
{
public:
    using MidiCc = midi_cc<parameter::dynamic_base_holder>;

    static constexpr int defaultWidth = 256, defaultHeight = 32;

    midi_cc_editor (MidiCc* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Runs the context check when not done yet and a node view holds the editor. */
    void checkContextOnce();

    bool hasCheckedContext() const noexcept     { return contextChecked; }
    float getBrightness() const noexcept        { return brightness; }
    double getShownValue() const noexcept       { return lastValue; }

    /** The meter's outline: the bounds above the drag handle. */
    juce::Rectangle<float> getMeterArea() const;

    juce::Component& getDragHandle() noexcept   { return *dragger; }

    /** The filled bar for a value inside the outline's area. */
    static juce::Rectangle<float> getBarBounds (juce::Rectangle<float> area, double value);

private:
    juce::WeakReference<mothernode> object;
    bool contextChecked = false;
    double lastValue = 0.0;
    float brightness = 0.5f;
    std::unique_ptr<juce::Component> dragger;
};

} // namespace lattix::control

#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/processors/synths/VoiceResetter.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/envelope/VoiceManagerBase.h"

namespace lattix::envelope
{

/** The editor of "voice_manager" and "silent_killer": how many voices the owning sound
    generator's voice resetter counts, or a hint when there is none, and a "panic" button that
    ends them all. It reads the node through a weak reference at each tick of the pooled
    interface timer and repaints when the count or the resetter's presence changed.
*/
struct voice_manager_base::editor  : public LattixExtraComponentBase,
                                     public orvo::PooledUIUpdater::SimpleTimer
{
    static constexpr int defaultWidth = 256, defaultHeight = 42;

    editor (voice_manager_base* node, orvo::PooledUIUpdater* updater);

    void timerCallback() override               { update(); }

    /** Takes the resetter's voice count; repaints on a change. */
    void update();

    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override  { repaint(); }
    void mouseExit (const juce::MouseEvent&) override   { repaint(); }

    /** Asks the resetter to end every voice; nothing without one. */
    void panic();

    juce::String getText() const;

    /** The opacity of the white background for the hover and press states. */
    float getBackgroundAlpha (bool over, bool down) const noexcept;

    juce::ShapeButton panicButton { "panic", juce::Colours::white.withAlpha (0.5f), juce::Colours::white.withAlpha (0.8f), juce::Colours::white };

private:
    kurn::Types::VoiceResetter* findResetter() const;

    juce::WeakReference<voice_manager_base> node;
    int lastVoiceCount = 0;
    bool resetterConnected = false;
};

} // namespace lattix::envelope

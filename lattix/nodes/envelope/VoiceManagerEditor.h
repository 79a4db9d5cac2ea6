#pragma once

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/envelope/VoiceManagerBase.h"
#include "ui/data_editors/OrvoShapeButton.h"

namespace lattix::envelope
{

/** The editor of the voice manager and the silence killer: the number of voices the sound
    generator's voice resetter counts, polled at each interface tick, and a "panic" button that
    ends every active voice.
    The request is handed to the node, which passes it to the voice resetter from its next
    audio callback, so that the resetter is only ever called from inside the network's
    processing. A click while the resetter counts no active voice asks nothing.
*/
class voice_manager_editor  : public LattixExtraComponentBase,
                              public orvo::PooledUIUpdater::SimpleTimer
{
public:
    static constexpr int defaultWidth = 256;
    static constexpr int defaultHeight = 42;

    explicit voice_manager_editor (voice_manager_base* node, orvo::PooledUIUpdater* updater = nullptr);

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override      { repaint(); }
    void mouseExit (const juce::MouseEvent&) override       { repaint(); }
    void mouseDown (const juce::MouseEvent&) override       { repaint(); }
    void mouseUp (const juce::MouseEvent&) override         { repaint(); }

    /** The voice count, or the hint to add the envelope the count needs. */
    juce::String getText() const;

    /** The text's alpha for the mouse state and the voice count. */
    float getTextAlpha (bool mouseOver, bool mouseDown) const noexcept;

    bool hasResetter() const noexcept               { return hasVoiceKiller; }
    int getNumActiveVoices() const noexcept         { return numActiveVoices; }

    juce::Button& getPanicButton() noexcept         { return panicButton; }

    /** The editor's only icon, "panic". */
    struct Icons  : public orvo::PathFactory
    {
        juce::Path createPath (const juce::String& name) override;
    };

private:
    juce::WeakReference<voice_manager_base> node;
    Icons icons;
    orvo::OrvoShapeButton panicButton { "panic", nullptr, icons };
    int numActiveVoices = 0;
    bool hasVoiceKiller = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (voice_manager_editor)
};

} // namespace lattix::envelope

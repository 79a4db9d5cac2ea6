#pragma once

#include "lattix/nodes/editors/LattixExtraComponentBase.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"

namespace lattix::envelope
{

/** The voice manager's editor: a "panic" button that ends every active voice. The request is
    handed to the node, which passes it to the voice resetter from its next audio callback, so
    that the resetter is only ever called from inside the network's processing.
*/
class voice_manager_editor  : public LattixExtraComponentBase
{
public:
    static constexpr int defaultWidth = 256;
    static constexpr int defaultHeight = 42;

    explicit voice_manager_editor (voice_manager* node);

    void resized() override;
    void paint (juce::Graphics& g) override;

    juce::TextButton& getPanicButton() noexcept     { return panicButton; }

private:
    juce::WeakReference<voice_manager_base> node;
    juce::TextButton panicButton { "panic" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (voice_manager_editor)
};

} // namespace lattix::envelope

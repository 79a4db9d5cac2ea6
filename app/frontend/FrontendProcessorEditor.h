#pragma once

#include "engine/foundation/ui/TopLevelWindowWithOptionalOpenGL.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

class FrontendProcessor;

/** The instrument's window, created by the host or the standalone window.

    It only observes the engine: while it lives it counts as an open editor of its processor
    (so the interface updates run), it is the window in which quasi-modal dialogs appear, and
    it draws through OpenGL when the global setting asks for it. Its size is the default area
    of the device type.
*/
class FrontendProcessorEditor  : public juce::AudioProcessorEditor,
                                 public ModalBaseWindow,
                                 public TopLevelWindowWithOptionalOpenGL
{
public:
    explicit FrontendProcessorEditor (FrontendProcessor& processorToEdit);
    ~FrontendProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    FrontendProcessor& frontendProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrontendProcessorEditor)
};

} // namespace orvo

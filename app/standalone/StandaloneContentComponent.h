#pragma once

#include "app/standalone/StandaloneProcessor.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The main window's content: it owns the audio holder and shows the instrument's editor,
    enlarged by the global scale factor; it follows changes of that factor.
*/
class StandaloneContentComponent  : public juce::Component,
                                    public GlobalSettingManager::ScaleFactorListener
{
public:
    StandaloneContentComponent();

    /** Deletes the editor before the holder takes the instrument down. */
    ~StandaloneContentComponent() override;

    StandaloneProcessor& getHolder() noexcept                     { return *holder; }
    juce::AudioProcessorEditor* getEditor() const noexcept        { return editor.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Enlarges the editor by the new factor and resizes to fit it. */
    void scaleFactorChanged (float newScaleFactor) override;

private:
    std::unique_ptr<StandaloneProcessor> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContentComponent)
};

} // namespace orvo

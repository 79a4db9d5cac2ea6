#pragma once

#include "app/standalone/StandaloneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The main window's content: it owns the audio holder and shows the instrument's editor,
    enlarged by the holder's scale factor.
*/
class StandaloneContentComponent  : public juce::Component
{
public:
    explicit StandaloneContentComponent (const juce::ValueTree& modulePreset);

    /** Deletes the editor before the holder takes the instrument down. */
    ~StandaloneContentComponent() override;

    StandaloneProcessor& getHolder() noexcept                     { return *holder; }
    juce::AudioProcessorEditor* getEditor() const noexcept        { return editor.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::unique_ptr<StandaloneProcessor> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContentComponent)
};

} // namespace orvo

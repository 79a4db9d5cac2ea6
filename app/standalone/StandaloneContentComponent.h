#pragma once

#include "app/standalone/StandaloneProcessor.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

/** The main window's content: it owns the audio holder and shows the instrument's editor,
    enlarged by the global scale factor; it follows changes of that factor.

    At the right of the editor's status strip it adds what only the application needs: an
    "Audio Settings" button that opens the audio and MIDI device dialog, and a notice while no
    audio device is open (the keys then light up, but nothing sounds).
*/
class StandaloneContentComponent  : public juce::Component,
                                    public GlobalSettingManager::ScaleFactorListener,
                                    private juce::ChangeListener
{
public:
    StandaloneContentComponent();

    /** Deletes the editor before the holder takes the instrument down. */
    ~StandaloneContentComponent() override;

    StandaloneProcessor& getHolder() noexcept                     { return *holder; }
    juce::AudioProcessorEditor* getEditor() const noexcept        { return editor.get(); }

    static constexpr const char* settingsButtonText = "Audio Settings";
    static constexpr const char* noDeviceText = "No audio device is open: choose one in the Audio Settings";

    juce::TextButton& getSettingsButton() noexcept                { return settingsButton; }
    juce::Label& getDeviceNotice() noexcept                       { return deviceNotice; }

    /** Opens the device dialog in a window of its own; its buttons close it. */
    void showAudioSettings();

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Enlarges the editor by the new factor and resizes to fit it. */
    void scaleFactorChanged (float newScaleFactor) override;

private:
    /** The device manager changed its device: the notice follows. */
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void refreshDeviceNotice();

    std::unique_ptr<StandaloneProcessor> holder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;

    juce::TextButton settingsButton { settingsButtonText };
    juce::Label deviceNotice;
    juce::Component::SafePointer<juce::DialogWindow> settingsWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneContentComponent)
};

} // namespace orvo

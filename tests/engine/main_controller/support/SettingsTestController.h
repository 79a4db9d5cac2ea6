#pragma once

#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/support/TestInstrumentProcessor.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo::testing
{

/** An instrument with a global setting store whose device hooks act on a device manager of
    test devices and on a MIDI input list of plain names, as the standalone driver would.
    With useDevices false it behaves like the plug-in (no device manager).
*/
class SettingsTestController  : public TestInstrumentProcessor,
                                public GlobalSettingManager
{
public:
    explicit SettingsTestController (bool useDevices = true, SettingsTestAudioDevice::Spec spec = {})
    {
        if (useDevices)
        {
            deviceManager = std::make_unique<juce::AudioDeviceManager>();
            deviceManager->addAudioDeviceType (std::make_unique<SettingsTestAudioDeviceType> (std::move (spec)));
            deviceManager->initialiseWithDefaultDevices (0, 2);
        }
    }

    ~SettingsTestController() override
    {
        deviceManager = nullptr;
    }

    /** Creates the settings model, as the instrument does once its chain exists. */
    OrvoSettings::Data& createData()
    {
        initData (this);
        return *getSettingsObject();
    }

    juce::AudioDeviceManager* getDeviceManager() const override   { return deviceManager.get(); }
    juce::StringArray getMidiInputNames() const override          { return midiInputNames; }
    juce::BigInteger getMidiInputState() const override           { return enabledMidiInputs; }

    void toggleMidiInput (const juce::String& name, bool shouldBeEnabled) override
    {
        const auto index = midiInputNames.indexOf (name);

        if (index >= 0)
            enabledMidiInputs.setBit (index, shouldBeEnabled);
    }

    void resetToDefaultDevices() override
    {
        ++numResets;

        if (deviceManager != nullptr)
            deviceManager->initialiseWithDefaultDevices (0, 2);
    }

    double getCurrentSampleRate() const override
    {
        auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
        return device != nullptr ? device->getCurrentSampleRate() : 0.0;
    }

    int getCurrentBlockSize() const override
    {
        auto* device = deviceManager != nullptr ? deviceManager->getCurrentAudioDevice() : nullptr;
        return device != nullptr ? device->getCurrentBufferSizeSamples() : 0;
    }

    juce::StringArray midiInputNames;
    juce::BigInteger enabledMidiInputs;
    int numResets = 0;

private:
    std::unique_ptr<juce::AudioDeviceManager> deviceManager;
};

/** Answers every message window of a test and records what was asked. */
struct ScopedMessageAnswers
{
    explicit ScopedMessageAnswers (bool answerYes = true)
    {
        MessageWithIcon::setAnswerProvider ([this, answerYes] (MessageWithIcon::WindowKind kind, const juce::String& title,
                                                               const juce::String& message) -> juce::var
        {
            titles.add (title);
            messages.add (message);

            if (kind == MessageWithIcon::WindowKind::yesNo)
                return answerYes;

            return {};
        });
    }

    ~ScopedMessageAnswers()     { MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray titles, messages;
};

} // namespace orvo::testing

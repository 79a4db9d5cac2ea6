#include "app/standalone/StandaloneProcessor.h"

#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/threading/KillStateHandler.h"

namespace orvo
{

namespace
{
    /** Clears the member before its object goes, so nothing reaches it half-destroyed. */
    template <typename ObjectType>
    void clearThenDelete (std::unique_ptr<ObjectType>& member)
    {
        auto owned = std::move (member);
        owned.reset();
    }
}

StandaloneProcessor::StandaloneProcessor()
    : deviceManager (std::make_unique<juce::AudioDeviceManager>()),
      player (std::make_unique<juce::AudioProcessorPlayer>())
{
    // The same road as the plug-in's: pools, factory presets, sample check and preload.
    instrument = createFrontendProcessor (deviceManager.get(), player.get());

    const auto storedSettings = AudioProcessorDriver::getSettings();
    instrument->initialiseAudioDriver (storedSettings.get());
}

StandaloneProcessor::~StandaloneProcessor()
{
    shutdown();
}

void StandaloneProcessor::shutdown()
{
    if (deviceManager != nullptr && player != nullptr)
    {
        deviceManager->removeAudioCallback (player.get());
        deviceManager->removeMidiInputDeviceCallback ({}, player.get());
    }

    if (deviceManager != nullptr)
        deviceManager->closeAudioDevice();

    // The instrument goes before the player and the device manager: its destructor stores the
    // device settings through the manager and detaches itself from the player.
    clearThenDelete (instrument);
    clearThenDelete (player);
    clearThenDelete (deviceManager);
}

float StandaloneProcessor::getScaleFactor() const noexcept
{
    return instrument != nullptr ? instrument->getGlobalScaleFactor() : 1.0f;
}

std::unique_ptr<juce::AudioProcessorEditor> StandaloneProcessor::createEditor()
{
    if (instrument == nullptr)
        return {};

    return std::unique_ptr<juce::AudioProcessorEditor> (instrument->createEditorIfNeeded());
}

void StandaloneProcessor::requestQuit()
{
    if (instrument != nullptr)
        instrument->getKillStateHandler().requestQuit();
    else if (auto* mm = juce::MessageManager::getInstanceWithoutCreating())
        mm->stopDispatchLoop();
}

} // namespace orvo

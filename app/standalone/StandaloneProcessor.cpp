#include "app/standalone/StandaloneProcessor.h"

#include "app/embedded/FrontendProcessorFactory.h"
#include "app/frontend/FrontendProcessor.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/main_controller/services/HostStateIds.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FrontendHandler.h"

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

    restoreState();

    const auto storedSettings = AudioProcessorDriver::getSettings();
    instrument->initialiseAudioDriver (storedSettings.get());
}

juce::File StandaloneProcessor::getStateFile()
{
    return FrontendHandler::getAppDataDirectory().getChildFile ("StandaloneState.dat");
}

juce::File StandaloneProcessor::getUnreadableStateFile()
{
    return getStateFile().getSiblingFile (getStateFile().getFileName() + ".unreadable");
}

void StandaloneProcessor::restoreState()
{
    // Far above any state the instrument writes; a file that large is not one of them.
    constexpr juce::int64 maxStateFileSize = 64 * 1024 * 1024;

    const auto file = getStateFile();

    if (instrument == nullptr || ! file.existsAsFile())
        return;

    juce::MemoryBlock stored;

    // The same reader as a host's project chunk; the file is outside data like that one.
    if (file.getSize() <= maxStateFileSize && file.loadFileAsData (stored) && stored.getSize() > 0
        && ValueTreeReader::readFromData (stored.getData(), stored.getSize()).hasType (HostStateIds::ControlData))
    {
        instrument->setStateInformation (stored.getData(), (int) stored.getSize());
        return;
    }

    // A cut-short or damaged file would otherwise be replaced by Init's state at the end of
    // this run, and the user's sound be gone with no trace: the bytes are kept aside.
    // A copy kept from an earlier run stays: it may be the one the user still needs.
    auto keptAside = getUnreadableStateFile();

    if (keptAside.exists())
        keptAside = keptAside.getNonexistentSibling (true);

    if (file.moveFileTo (keptAside))
        stateRestoreProblem = "The stored state `" + file.getFullPathName() + "` could not be read, so the instrument "
                              "starts with its default sound. The file was kept as `" + keptAside.getFullPathName() + "`.";
    else
        stateRestoreProblem = "The stored state `" + file.getFullPathName() + "` could not be read, so the instrument "
                              "starts with its default sound.";

    juce::Logger::writeToLog (stateRestoreProblem);
}

void StandaloneProcessor::saveState()
{
    if (instrument == nullptr)
        return;

    juce::MemoryBlock state;
    instrument->getStateInformation (state);

    if (state.getSize() == 0)
        return;

    const auto file = getStateFile();

    if (! file.getParentDirectory().createDirectory()
        || AtomicFileWriter::writeData (file, state).failed())
        DBG ("The standalone state could not be written to " << file.getFullPathName());
}

StandaloneProcessor::~StandaloneProcessor()
{
    shutdown();
}

void StandaloneProcessor::stopAudio()
{
    if (deviceManager != nullptr && player != nullptr)
    {
        deviceManager->removeAudioCallback (player.get());
        deviceManager->removeMidiInputDeviceCallback ({}, player.get());
    }

    if (deviceManager != nullptr)
        deviceManager->closeAudioDevice();
}

void StandaloneProcessor::stopAudioAndStoreState()
{
    stopAudio();

    // With the audio stopped, so that the state is the one the user left.
    saveState();
}

void StandaloneProcessor::shutdown()
{
    stopAudioAndStoreState();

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

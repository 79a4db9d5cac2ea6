/*
 * Keeps the global settings in memory and mirrors them in an XML file in the app data directory.
 * The constructor takes two values from the device settings file; restoreGlobalSettings later
 * overwrites them, and the rest, from the general file if that can be parsed. Setters change a
 * field and then write the whole file again, at once or, for a tempo, deferred if the caller asks.
 * The manager and the MainController are two sides of one object, so the code crosses between them
 * with dynamic_cast and does nothing on the other side when the cast fails.
 */
#include "engine/main_controller/settings/GlobalSettingManager.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace orvo
{

namespace
{
constexpr int xmlLineWrapLength = 60;
}

//==============================================================================
GlobalSettingManager::GlobalSettingManager()
{
    if (auto xml = readDeviceSettingsFile())
    {
        // The stored number is narrowed to float, the precision the listeners receive, so 1.1 is
        // held as about 1.10000002. Without a readable file both members keep their initial
        // values.
        scaleFactor = (double) (float) xml->getDoubleAttribute (scaleFactorAttribute, 1.0);
        useOpenGL = xml->getBoolAttribute (openGLAttribute, false);
    }
}

GlobalSettingManager::~GlobalSettingManager()
{
    // The waiting save is dropped first because the write below already stores the latest values,
    // including a tempo whose save was still deferred.
    deferredSave.cancelPendingUpdate();
    const auto result = saveSettingsAsXml();

    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage());

    // From here on, scale factor messages still in the message queue find a null weak reference
    // and do nothing.
    masterReference.clear();
    scaleFactorListeners.clear();
    dataObject = nullptr;
}

//==============================================================================
juce::File GlobalSettingManager::getGlobalSettingsFile()
{
    return getSettingDirectory().getChildFile (OrvoSettings::Data::generalSettingsFileName);
}

juce::String GlobalSettingManager::getFrameworkVersion()
{
    return ProjectInfo::getFrameworkVersion();
}

juce::File GlobalSettingManager::getSettingDirectory()
{
    return FrontendHandler::getAppDataDirectory();
}

std::unique_ptr<juce::XmlElement> GlobalSettingManager::readDeviceSettingsFile()
{
    return XmlReader::parse (getSettingDirectory().getChildFile (OrvoSettings::Data::deviceSettingsFileName));
}

juce::Result GlobalSettingManager::writeXmlSafely (const juce::XmlElement& xml, const juce::File& target)
{
    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = xmlLineWrapLength;

    const auto written = AtomicFileWriter::writeXml (target, xml, format);

    if (written.wasOk())
        return written;

    // The target's path is put in front of the writer's own error, since callers only log or keep
    // the message and it must name the file by itself.
    return juce::Result::fail ("Could not write the settings file " + target.getFullPathName() + ": " + written.getErrorMessage());
}

juce::Result GlobalSettingManager::saveSettingsAsXml() const
{
    juce::XmlElement xml (rootTag);

    xml.setAttribute (diskModeAttribute, diskMode);
    xml.setAttribute (scaleFactorAttribute, scaleFactor);
    xml.setAttribute (voiceAmountAttribute, voiceAmountMultiplier);
    xml.setAttribute (globalBpmAttribute, globalBPM);
    xml.setAttribute (midiChannelsAttribute, channelData);
    xml.setAttribute (samplesFoundAttribute, allSamplesFound ? 1 : 0);
    xml.setAttribute (openGLAttribute, useOpenGL ? 1 : 0);

    return writeXmlSafely (xml, getGlobalSettingsFile());
}

// Fills the fields directly instead of through the setters, so loading does not write the file it
// has just read. An object that is no GlobalSettingManager, or a file that can't be parsed, leaves
// everything as it was.
void GlobalSettingManager::restoreGlobalSettings (MainController* mc, bool checkReferences)
{
    auto* manager = dynamic_cast<GlobalSettingManager*> (mc);

    if (manager == nullptr)
        return;

    auto xml = XmlReader::parse (getGlobalSettingsFile());

    if (xml == nullptr)
        return;

    manager->diskMode = xml->getIntAttribute (diskModeAttribute, 0);
    manager->scaleFactor = xml->getDoubleAttribute (scaleFactorAttribute, 1.0);
    // Written as a double, so read as one: an integer read would drop 120.5 to 120. A tempo
    // the clock can't run at (a file damaged or written before tempos were checked) is unset.
    const auto storedBPM = xml->getDoubleAttribute (globalBpmAttribute, unsetBPM);
    manager->globalBPM = isValidBPM (storedBPM) ? storedBPM : unsetBPM;
    manager->channelData = xml->getIntAttribute (midiChannelsAttribute, defaultChannelData);
    manager->voiceAmountMultiplier = xml->getIntAttribute (voiceAmountAttribute, defaultVoiceAmountMultiplier);
    manager->useOpenGL = xml->getBoolAttribute (openGLAttribute, false);

    mc->getSampleManager().setDiskMode (manager->diskMode);

    // The stored channel data goes to the main chain only when the filter is kept in these
    // settings; the field is filled either way, so the next save retains it.
    if (manager->channelFilterKeptInSettings)
        if (auto* chain = mc->getMainSynthChain())
            chain->getActiveChannelData().restoreFromData (manager->channelData);

    if (! checkReferences)
        return;

    // A stored true skips the search for the samples. Otherwise the handler checks the references,
    // and an empty list of missing samples sets the flag. A critical custom error already on
    // display is not replaced by the missing samples message.
    if (xml->getBoolAttribute (samplesFoundAttribute, false))
    {
        manager->allSamplesFound = true;
        return;
    }

    if (auto* handler = dynamic_cast<FrontendHandler*> (&mc->getSampleManager().getFileHandler()))
    {
        const auto missing = handler->checkSampleReferences (true);
        manager->allSamplesFound = missing.isEmpty();

        if (! missing.isEmpty() && mc->getCurrentOverlayState() != OverlayMessageBroadcaster::CriticalCustomErrorMessage)
            mc->setOverlayMessage (OverlayMessageBroadcaster::SamplesNotFound, handler->getSampleProblemMessage());
    }
}

//==============================================================================
void GlobalSettingManager::initData (MainController* mc)
{
    // The old object is destroyed before the new one is built; a plain assignment would construct
    // the second while the first still lived.
    dataObject = nullptr;
    dataObject = std::make_unique<OrvoSettings::Data> (mc);
    dataObject->applyStoredSettings();
}

//==============================================================================
void GlobalSettingManager::setGlobalScaleFactor (double newScaleFactor, juce::NotificationType notification)
{
    // An unchanged factor causes neither a write nor a notification. A new one is saved before any
    // listener hears of it, even with dontSendNotification.
    if (newScaleFactor == scaleFactor)
        return;

    scaleFactor = newScaleFactor;
    saveAfterChange();

    if (notification == juce::dontSendNotification)
        return;

    if (notification == juce::sendNotificationSync)
    {
        sendScaleFactorChange ((float) newScaleFactor);
        return;
    }

    // The message may run after the manager is gone, hence the weak reference. The value is
    // captured per call: changes to 1.25 and then 1.5 tell the listeners both, in that order.
    juce::WeakReference<GlobalSettingManager> safeThis (this);
    const auto value = (float) newScaleFactor;

    juce::MessageManager::callAsync ([safeThis, value]
    {
        if (safeThis != nullptr)
            safeThis->sendScaleFactorChange (value);
    });
}

void GlobalSettingManager::sendScaleFactorChange (float newScaleFactor)
{
    // Listeners may remove themselves while they are told, so the size is read every time.
    for (int i = 0; i < scaleFactorListeners.size(); ++i)
        if (auto* l = scaleFactorListeners.getReference (i).get())
            l->scaleFactorChanged (newScaleFactor);
}

void GlobalSettingManager::addScaleFactorListener (ScaleFactorListener* listener)
{
    for (auto& l : scaleFactorListeners)
        if (l.get() == listener)
            return;

    scaleFactorListeners.add (listener);
}

void GlobalSettingManager::removeScaleFactorListener (ScaleFactorListener* listener)
{
    // Runs backwards so that a removal shifts only entries already visited.
    for (int i = scaleFactorListeners.size(); --i >= 0;)
        if (scaleFactorListeners.getReference (i).get() == listener)
            scaleFactorListeners.remove (i);

    scaleFactorListeners.minimiseStorageOverheads();
}

//==============================================================================
void GlobalSettingManager::setDiskMode (int newDiskMode)
{
    storeAndSave (diskMode, newDiskMode);

    // The cast finds the controller only while the complete object exists; during this class's own
    // constructor or destructor it gives null and only the setting is stored.
    if (auto* mc = dynamic_cast<MainController*> (this))
        mc->getSampleManager().setDiskMode (newDiskMode);
}

void GlobalSettingManager::setAllSamplesFound (bool areFound)            { storeAndSave (allSamplesFound, areFound); }
void GlobalSettingManager::setVoiceAmountMultiplier (int newMultiplier)  { storeAndSave (voiceAmountMultiplier, newMultiplier); }
void GlobalSettingManager::setChannelData (int newChannelData)           { storeAndSave (channelData, newChannelData); }
void GlobalSettingManager::setUseOpenGLRenderer (bool shouldUseOpenGL)   { storeAndSave (useOpenGL, shouldUseOpenGL); }

// A tempo the clock can't run at is ignored and the previous one stays. With a deferred save the
// new tempo is readable at once and only the write waits, so going from 120 through 121 to 122
// before it happens needs one write, with 122.
void GlobalSettingManager::setGlobalBPM (double newBpm, SaveTiming timing)
{
    if (! isValidBPM (newBpm))
        return;

    if (timing == SaveTiming::now)
    {
        storeAndSave (globalBPM, newBpm);
        return;
    }

    if (globalBPM == newBpm)
        return;

    globalBPM = newBpm;
    deferredSave.triggerAsyncUpdate();
}

void GlobalSettingManager::saveAfterChange()
{
    // This write covers any deferred one still waiting.
    deferredSave.cancelPendingUpdate();
    // A failed write does not undo the change in memory; the result is kept and logged, and the
    // next save tries again with all the values.
    lastSaveResult = saveSettingsAsXml();

    if (lastSaveResult.failed())
        juce::Logger::writeToLog (lastSaveResult.getErrorMessage());
}

//==============================================================================
juce::StringArray GlobalSettingManager::getMidiInputNames() const
{
    juce::StringArray names;

    // The devices are queried on every call, so the names follow what is connected now, and two
    // devices of the same name give two entries.
    for (const auto& info : juce::MidiInput::getAvailableDevices())
        names.add (info.name);

    return names;
}

void GlobalSettingManager::toggleMidiInput (const juce::String&, bool)
{
}

void GlobalSettingManager::resetToDefaultDevices()
{
}

juce::Result GlobalSettingManager::saveDeviceSettingsAsXml()
{
    return juce::Result::ok();
}

//==============================================================================
juce::File getDefaultSampleLocation()
{
    auto folder = juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory)
                      .getChildFile (ProjectInfo::getCompanyName())
                      .getChildFile (ProjectInfo::getProductName())
                      .getChildFile ("Samples");

    // Asking for the location also creates it, parent folders included. The path is returned
    // whether or not that succeeded.
    if (! folder.isDirectory())
        folder.createDirectory();

    return folder;
}

} // namespace orvo

// What an edited setting may be and what it does to the running system.

#include "engine/main_controller/settings/OrvoSettingsData.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/foundation/helpers/RegexHelpers.h"
#include "engine/foundation/ui/VersionComparer.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/FileHandlerBase.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo::OrvoSettings
{

using namespace KeyIds;

namespace
{
// The bounds 1 and 30 are written into the text by hand, so a change of minAutosaveInterval or
// maxAutosaveInterval must be repeated here.
const juce::String autosaveMessage ("The autosave interval must be between 1 and 30 minutes");
const juce::String codeMessage ("The code doesn't match the required formula. Use something like 'Abcd'\n"
                                "This is required for exported AU plugins to pass the AU validation.");
const juce::String formatMessageEnd (" doesn't match the required format.");
// Holds no slash or dot, so a name that passes the check stays a single folder name when the
// expansion link path is built from it.
const juce::String legalNameCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890 _-");

const juce::String driverErrorTitle ("Error initialising driver");
const juce::String driverErrorMessage ("The audio driver could not be opened. The default settings will be loaded.");
} // namespace

//==============================================================================
juce::Result Data::validateValue (const juce::Identifier& key, const juce::var& value)
{
    const auto text = value.toString();

    if (key == AutosaveInterval)
    {
        if (! isNumberInRange (value, minAutosaveInterval, maxAutosaveInterval))
            return juce::Result::fail (autosaveMessage);
    }
    else if (key == Version)
    {
        if (! VersionComparer::parseVersion (text).valid)
            return juce::Result::fail ("The version number is not a valid semantic version number. Use something like 1.0.0.\n"
                                       " This is required for the user presets to detect whether it should ask for updating "
                                       "the presets after a version bump.");
    }
    else if (key == BundleIdentifier)
    {
        // Each part after com takes only letters, digits and underscores, and the end anchor
        // allows nothing after the third part: com.mycompany.product passes,
        // com.my-company.product fails.
        if (! RegexHelpers::search (R"(com\.[\w_]+\.[\w_]+$)", text))
            return juce::Result::fail (key.toString() + formatMessageEnd);
    }
    else if (key == AppGroupID)
    {
        if (! RegexHelpers::search (R"(group\.[\w_]+\.[\w_]+$)", text))
            return juce::Result::fail (key.toString() + formatMessageEnd);
    }
    else if (key == PluginCode || key == CompanyCode)
    {
        // The length test adds what the pattern can't check, as it has no anchors: Abcde contains
        // a match but has five characters and fails. ABcd has the right length but no match.
        if (text.length() != 4 || ! RegexHelpers::search ("[A-Z][a-z][a-z][a-z]", text))
            return juce::Result::fail (codeMessage);
    }
    else if (key == Name || key == Company)
    {
        if (! text.containsOnly (legalNameCharacters))
            return juce::Result::fail ("Illegal Project name\nThe Project name must not contain exotic characters");

        // Needed as a check of its own, because containsOnly() is true for an empty text.
        if (text.isEmpty())
            return juce::Result::fail ("The project name / company name must not be empty");
    }
    else if (key == OrvoPath)
    {
        // A File must not be built from a relative path, so such text becomes an empty File, which
        // fails the directory test below.
        const juce::File folder (juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File());

        if (! folder.isDirectory())
            return juce::Result::fail ("The ORVO path is not a valid directory");

        if (! folder.getChildFile ("ov_core").isDirectory())
            return juce::Result::fail ("The ORVO path does not contain the ORVO source code");
    }
    else if (key == GlobalScriptPath)
    {
        if (! juce::File::isAbsolutePath (text) || ! juce::File (text).isDirectory())
            return juce::Result::fail ("The global script folder is not a valid directory");
    }

    return juce::Result::ok();
}

//==============================================================================
juce::Result Data::applyChange (const juce::Identifier& key, const juce::var& newValue)
{
    const auto text = newValue.toString();

    // The new value is not passed on here, nor for the autosave and optimization keys below, so it
    // reaches those systems only if it was stored before this call.
    if (key == EnableCallstack)
    {
        mc->applyCallStackSetting();
    }
    else if (key == CodeFontSize)
    {
        mc->getFontSizeChangeBroadcaster().sendMessage (juce::sendNotificationSync, (float) (double) newValue);
    }
    else if (key == UseOpenGL)
    {
        MessageWithIcon::showMessageWindow ("Reopen ORVO window",
                                            "Restart ORVO (or reopen this window) in order to apply the new Graphics setting",
                                            MessageWithIcon::Info);
    }
    else if (key == AudioThreadGuardEnabled)
    {
        mc->getKillStateHandler().setReportingEnabled (isSettingOn (newValue));
    }
    else if (key == GlobalOrvoScaleFactor)
    {
        // getIntValue() reads the leading digits, so "125%" gives 125 and a factor of 1.25. Text
        // without a number gives 0, which is out of range and leaves the scale as it is, as does
        // 200%.
        const auto factor = (double) text.getIntValue() / 100.0;

        if (factor >= minScaleFactor && factor <= maxScaleFactor)
            juce::Desktop::getInstance().setGlobalScaleFactor ((float) factor);
    }
    else if (key == EnableAutosave || key == AutosaveInterval)
    {
        mc->getAutoSaver().updateAutosaving();
    }
    else if (key == EnableOptimizations)
    {
        mc->compileAllScripts();
    }
    else if (key == EnableDebugMode)
    {
        if (isSettingOn (newValue))
            mc->getDebugLogger().startLogging();
        else
            mc->getDebugLogger().stopLogging();
    }
    else if (key == Samplerate || key == BufferSize || key == Driver || key == Device || key == Output)
    {
        applyDeviceChange (key, text);
    }
    else if (key == MidiInput)
    {
        if (auto* manager = getGlobalSettingManager())
        {
            // Bit i stands for the device at index i of the name list: a mask of 5 turns on
            // devices 0 and 2 and turns off the others.
            const auto mask = (juce::int64) newValue;
            const auto names = manager->getMidiInputNames();

            // An empty name is skipped but still uses up its bit. Devices from index 64 on are
            // turned off, since shifting a 64-bit value that far is undefined.
            for (int i = 0; i < names.size(); ++i)
                if (names[i].isNotEmpty())
                    manager->toggleMidiInput (names[i], i < 64 && ((mask >> i) & 1) != 0);
        }
    }
    else if (key == MidiChannels)
    {
        const auto index = getMidiChannelNames().indexOf (text);

        // An unknown text leaves the filter as it is: an empty mask would silence all MIDI.
        if (index < 0)
        {
            const auto message = "Unknown MIDI channel setting: " + text.quoted();
            mc->getCodeHandler().postConsoleMessage (message, consoleErrorLevel, nullptr);
            return juce::Result::fail (message);
        }

        // The list index serves as the bit number: "All channels" gives 1 << 0 = 1 and "Channel 3"
        // gives 1 << 3 = 8.
        if (auto* chain = mc->getMainSynthChain())
            chain->getActiveChannelData().restoreFromData (1 << index);
    }
    else if (key == ExpansionType)
    {
        // The expansion handler reads the kind from the product's record when it scans.
        auto info = ProjectInfo::get();
        info.expansionType = text;
        ProjectInfo::set (info);
    }
    else if (key == LinkExpansionsToProject)
    {
        const auto folder = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                                .getChildFile (getSetting (Company).toString())
                                .getChildFile (getSetting (Name).toString())
                                .getChildFile ("Expansions");

        const auto target = isSettingOn (newValue) ? mc->getExpansionHandler().getExpansionFolder() : juce::File();

        // Without a target the link is removed, which createLinkFile also answers with false.
        if (! FileHandlerBase::createLinkFile (folder, target) && target.isDirectory())
        {
            // Reached only when the link was switched on and the expansion folder exists;
            // switching it off does not count as a failure.
            const auto message = "The expansion folder link in " + folder.getFullPathName() + " was not written";
            mc->getCodeHandler().postConsoleMessage (message, consoleErrorLevel, nullptr);
            return juce::Result::fail (message);
        }
    }

    return juce::Result::ok();
}

// Rate, buffer size and output pair change one part of the running setup and return early. A new
// driver or device can change the other audio values too, so these two go on to the fallback check
// and the refresh at the end.
void Data::applyDeviceChange (const juce::Identifier& key, const juce::String& text)
{
    auto* dm = getDeviceManager();

    if (dm == nullptr)
        return;

    if (key == Samplerate || key == BufferSize)
    {
        // Starting from the current setup keeps the device names and channels; only one field is
        // replaced. Text without a number gives 0, which JUCE takes as a request for a default.
        auto setup = dm->getAudioDeviceSetup();

        if (key == Samplerate)
            setup.sampleRate = text.getDoubleValue();
        else
            setup.bufferSize = text.getIntValue();

        dm->setAudioDeviceSetup (setup, true);
        return;
    }

    // An empty output device name would mean no output device to JUCE, so empty text is ignored
    // for the three remaining keys.
    if (text.isEmpty())
        return;

    if (key == Output)
    {
        const auto index = getOutputChannelPairs (dm->getCurrentAudioDevice()).indexOf (text);

        // indexOf() gives -1 for a pair the current device lacks, which would lead to negative bit
        // numbers below.
        if (index < 0)
            return;

        auto setup = dm->getAudioDeviceSetup();
        // Clearing first leaves exactly one pair active: index 1 sets bits 2 and 3, the third and
        // fourth output channel.
        setup.outputChannels.clear();
        setup.outputChannels.setBit (2 * index);
        setup.outputChannels.setBit (2 * index + 1);
        // JUCE ignores the channel bits while the default-channel flag is on.
        setup.useDefaultOutputChannels = false;
        dm->setAudioDeviceSetup (setup, true);
        return;
    }

    if (key == Driver)
    {
        dm->setCurrentAudioDeviceType (text, true);
    }
    else
    {
        auto setup = dm->getAudioDeviceSetup();
        setup.outputDeviceName = text;
        dm->setAudioDeviceSetup (setup, true);
    }

    // Must come before the refresh, so that the values copied into the tree belong to the device
    // that is open after the reset.
    if (dm->getCurrentAudioDevice() == nullptr)
        resetDevicesAfterFailure();

    refreshDeviceSettings (true);
    triggerAsyncChangeMessage();
}

void Data::resetDevicesAfterFailure()
{
    MessageWithIcon::showMessageWindow (driverErrorTitle, driverErrorMessage, MessageWithIcon::Error);

    // Without a manager the message is shown but no device is reset.
    if (auto* manager = getGlobalSettingManager())
        manager->resetToDefaultDevices();
}

} // namespace orvo::OrvoSettings

/*
 * Registers the script functions through which an instrument's settings page reads and changes
 * audio device, MIDI, scale and streaming settings. The constructor hands over captureless
 * lambdas; those that need the object get it back as an ApiClass and turn it into a Settings
 * through settingsOf(). From there the getters form a chain: script owner, MainController,
 * GlobalSettingManager, device manager, current device. Any link can be null, so queries answer a
 * neutral value and changes do nothing. Changes to the device name, rate, buffer size and outputs
 * share changeSetup(), which edits a copy of the current setup and applies it as a whole.
 */
#include "scripting/api/Settings.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/project/files/FrontendHandler.h"
#include "scripting/api/Engine.h"
#include "scripting/objects/ScriptFile.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/OrvoSettingsData.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{
namespace ScriptingApi
{
namespace
{
    using V = juce::var;

    // The cast is unchecked: it holds because these helpers are called from lambdas that the
    // Settings constructor registers on its own object.
    Settings& settingsOf (ApiClass* c)      { return *static_cast<Settings*> (c); }

    /** A rate as the default number format writes it: six significant digits, so 44100 Hz
        has no decimal point.
    */
    juce::String getRateText (double rate)
    {
        // snprintf cuts the text at the buffer's end and terminates it. Past six digits %g turns
        // to exponents: 192000 gives "192000", but 1000000 gives "1e+06".
        char text[32];
        std::snprintf (text, sizeof (text), "%g", rate);
        return text;
    }

    /** The channel filter flag an index addresses; refuses indexes outside 0..16. */
    void checkMidiChannelIndex (int index)
    {
        // 17 indexes are valid, so 16 passes and 17 throws. The callers run this before they look
        // for the channel data, so a bad index throws even when there is no controller.
        if (index < 0 || index >= Settings::numMidiChannelIndexes)
            throw juce::String ("MIDI channel index must be between 0 and 16");
    }

    // Null when the object has no controller or the controller has no main synth chain. The
    // pointer refers to the chain's own filter data, so writes through it take effect there
    // directly.
    MidiChannelFilterData* getChannelData (ApiClass* c)
    {
        auto* mc = settingsOf (c).getMainController();
        auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;
        return chain != nullptr ? &chain->getActiveChannelData() : nullptr;
    }

    // Scripts know MIDI inputs by name, while the device manager is asked by identifier. When two
    // devices share a name, the first in the list answers for both.
    juce::String getMidiInputIdentifier (const juce::String& name)
    {
        for (const auto& d : juce::MidiInput::getAvailableDevices())
            if (d.name == name)
                return d.identifier;

        // An empty identifier stands for "no such device"; the caller tests for it before it asks
        // the device manager.
        return {};
    }

    /** Changes one part of the current setup and applies it as the user's chosen device. */
    template <typename Change>
    void changeSetup (ApiClass* c, Change&& change)
    {
        if (auto* dm = settingsOf (c).getDeviceManager())
        {
            // The whole setup is read first so that the fields the change does not touch keep
            // their current values when it is applied again.
            auto setup = dm->getAudioDeviceSetup();
            change (setup);
            dm->setAudioDeviceSetup (setup, true);
        }
    }

    // A StringArray has no direct form as a script value, so the items are copied one by one into
    // an array of vars; an empty list gives an empty array.
    juce::Array<V> toVarArray (const juce::StringArray& items)
    {
        juce::Array<V> a;

        for (const auto& s : items)
            a.add (s);

        return a;
    }
}

Settings::Settings (ScriptEngineOwner* owner, ErrorTarget target)
    : ConstScriptingObject (owner, 0),
      errorTarget (std::move (target))
{
    //==============================================================================
    // Device queries.
    addFunction0 ("getAvailableDeviceTypes", [] (ApiClass* c) -> V
    {
        // Without a device manager the array stays empty, so a script can loop over the answer
        // without testing it first.
        juce::Array<V> names;

        if (auto* dm = settingsOf (c).getDeviceManager())
            for (auto* type : dm->getAvailableDeviceTypes())
                names.add (type->getTypeName());

        return names;
    });

    addFunction0 ("getAvailableDeviceNames", [] (ApiClass* c) -> V
    {
        // The names belong to the current device type only; a script that wants those of another
        // type has to switch with setAudioDeviceType() first.
        if (auto* dm = settingsOf (c).getDeviceManager())
            if (auto* type = dm->getCurrentDeviceTypeObject())
                return toVarArray (type->getDeviceNames());

        return juce::Array<V>();
    });

    addFunction0 ("getCurrentAudioDeviceType", [] (ApiClass* c) -> V
    {
        // No open device gives an empty string, not undefined, here and in
        // getCurrentAudioDevice().
        auto* d = settingsOf (c).getCurrentDevice();
        return d != nullptr ? d->getTypeName() : juce::String();
    });

    addFunction0 ("getCurrentAudioDevice", [] (ApiClass* c) -> V
    {
        auto* d = settingsOf (c).getCurrentDevice();
        return d != nullptr ? d->getName() : juce::String();
    });

    addFunction0 ("getAvailableSampleRates", [] (ApiClass* c) -> V
    {
        juce::Array<V> rates;

        // The rates are added as text, while getCurrentSampleRate() answers a number: a list entry
        // is "44100" where the current rate is 44100.0.
        if (auto* d = settingsOf (c).getCurrentDevice())
            for (auto r : OrvoSettings::Data::getSampleRates (d))
                rates.add (getRateText (r));

        return rates;
    });

    addFunction0 ("getCurrentSampleRate", [] (ApiClass* c) -> V
    {
        // -1 tells "no device" apart from a real rate.
        auto* d = settingsOf (c).getCurrentDevice();
        return d != nullptr ? d->getCurrentSampleRate() : -1.0;
    });

    addFunction0 ("getAvailableBufferSizes", [] (ApiClass* c) -> V
    {
        juce::Array<V> sizes;

        if (auto* d = settingsOf (c).getCurrentDevice())
            for (auto s : OrvoSettings::Data::getBufferSizes (d))
                sizes.add (s);

        return sizes;
    });

    addFunction0 ("getCurrentBufferSize", [] (ApiClass* c) -> V
    {
        // The size comes from the settings manager, not from the device. The extra test for a
        // device manager makes the answer 0 where there is none.
        auto* gsm = settingsOf (c).getGlobalSettingManager();
        return gsm != nullptr && gsm->getDeviceManager() != nullptr ? gsm->getCurrentBlockSize() : 0;
    });

    addFunction0 ("getAvailableOutputChannels", [] (ApiClass* c) -> V
    {
        if (auto* d = settingsOf (c).getCurrentDevice())
            return toVarArray (OrvoSettings::Data::getOutputChannelPairs (d));

        return juce::Array<V>();
    });

    addFunction0 ("getCurrentOutputChannel", [] (ApiClass* c) -> V
    {
        // Turns the highest active channel bit into the index of its stereo pair: bits 2 and 3
        // give (3 - 1) / 2 = 1. It is the reverse of setOutputChannel(). With no active channel
        // the highest bit is -1 and the answer is -1; with several pairs active the last one is
        // reported.
        if (auto* d = settingsOf (c).getCurrentDevice())
            return (d->getActiveOutputChannels().getHighestBit() - 1) / 2;

        return 0;
    });

    addFunction0 ("getCurrentVoiceMultiplier", [] (ApiClass* c) -> V
    {
        // Falls back to the default multiplier, so that a script gets a usable number without a
        // settings manager too.
        auto* gsm = settingsOf (c).getGlobalSettingManager();
        return gsm != nullptr ? gsm->getVoiceAmountSetting() : GlobalSettingManager::defaultVoiceAmountMultiplier;
    });

    addFunction0 ("getDiskMode", [] (ApiClass* c) -> V
    {
        auto* gsm = settingsOf (c).getGlobalSettingManager();
        return gsm != nullptr ? gsm->getDiskMode() : 0;
    });

    addFunction0 ("getMidiInputDevices", [] (ApiClass*) -> V
    {
        // These are the names that isMidiInputEnabled() looks up again, so they can be passed back
        // to it unchanged.
        juce::Array<V> names;

        for (const auto& d : juce::MidiInput::getAvailableDevices())
            names.add (d.name);

        return names;
    });

    addFunction0 ("getUserDesktopSize", [] (ApiClass*) -> V
    {
        // The desktop needs the message manager; a tool without one has no display.
        if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
            return juce::Array<V> { 0, 0 };

        // The user area leaves out what the system keeps for itself, such as a task bar, so it can
        // be smaller than the screen.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            return juce::Array<V> { display->userArea.getWidth(), display->userArea.getHeight() };

        return juce::Array<V> { 0, 0 };
    });

    //==============================================================================
    // Settings model values.
    addFunction0 ("getZoomLevel", [] (ApiClass* c) -> V
    {
        auto* gsm = settingsOf (c).getGlobalSettingManager();
        return gsm != nullptr ? (double) gsm->getGlobalScaleFactor() : 1.0;
    });

    addFunction1 ("setZoomLevel", [] (ApiClass* c, V level) -> V
    {
        // The level is limited to 0.25..2.0 before it is stored: 3 becomes 2.0 and 0.1 becomes
        // 0.25. The notification is asynchronous, so listeners have not yet been told when the
        // call returns.
        if (auto* gsm = settingsOf (c).getGlobalSettingManager())
            gsm->setGlobalScaleFactor (juce::jlimit (0.25, 2.0, (double) level), juce::sendNotificationAsync);

        return V::undefined();
    });

    // Takes its argument and ignores it: the answer is false for any input.
    addFunction1 ("isIppEnabled", [] (ApiClass*, V) -> V { return false; });

    addFunction0 ("isOpenGLEnabled", [] (ApiClass* c) -> V
    {
        auto* gsm = settingsOf (c).getGlobalSettingManager();
        return gsm != nullptr && gsm->useOpenGLRenderer();
    });

    addFunction1 ("setEnableOpenGL", [] (ApiClass* c, V enabled) -> V
    {
        if (auto* gsm = settingsOf (c).getGlobalSettingManager())
            gsm->setUseOpenGLRenderer ((bool) enabled);

        return V::undefined();
    });

    addFunction1 ("setDiskMode", [] (ApiClass* c, V mode) -> V
    {
        // The mode goes to two places. The settings manager keeps the value getDiskMode() answers,
        // and the sample manager below gets the same value; setting only one would leave the two
        // apart.
        if (auto* gsm = settingsOf (c).getGlobalSettingManager())
            gsm->setDiskMode ((int) mode);

        if (auto* mc = settingsOf (c).getMainController())
            mc->getSampleManager().setDiskMode ((int) mode);

        return V::undefined();
    });

    addFunction1 ("setVoiceMultiplier", [] (ApiClass* c, V amount) -> V
    {
        if (auto* gsm = settingsOf (c).getGlobalSettingManager())
            gsm->setVoiceAmountMultiplier ((int) amount);

        return V::undefined();
    });

    addFunction1 ("setEnableDebugMode", [] (ApiClass* c, V enabled) -> V
    {
        if (auto* mc = settingsOf (c).getMainController())
        {
            // The value is converted to a bool, so numbers work as well: 0 stops the logging and
            // other numbers start it.
            if ((bool) enabled)
                mc->getDebugLogger().startLogging();
            else
                mc->getDebugLogger().stopLogging();
        }

        return V::undefined();
    });

    addFunction0 ("clearMidiLearn", [] (ApiClass* c) -> V
    {
        if (auto* mc = settingsOf (c).getMainController())
            mc->getMacroManager().getMidiControlAutomationHandler()->clearAssignments (juce::sendNotification);

        return V::undefined();
    });

    addFunction0 ("crashAndBurn", [] (ApiClass* c) -> V
    {
        // Ending the process from a script loses the user's unsaved work: report it instead.
        settingsOf (c).reportError ("Settings.crashAndBurn() does not end the instrument");
        return V::undefined();
    });

    // Both tracing calls are accepted and do nothing, so a script that contains them runs on.
    addFunction0 ("startPerfettoTracing", [] (ApiClass*) -> V { return V::undefined(); });
    addFunction1 ("stopPerfettoTracing", [] (ApiClass*, V) -> V { return V::undefined(); });

    //==============================================================================
    // MIDI channels and inputs.
    addFunction1 ("isMidiChannelEnabled", [] (ApiClass* c, V index) -> V
    {
        const auto i = (int) index;
        checkMidiChannelIndex (i);

        // The script counts channels from 1 and the filter data from 0: index 10 asks for channel
        // 9 there. Index 0 asks for the all-channels flag instead.
        if (auto* data = getChannelData (c))
            return i == 0 ? data->areAllChannelsEnabled() : data->isChannelEnabled (i - 1);

        return false;
    });

    addFunction2 ("toggleMidiChannel", [] (ApiClass* c, V index, V value) -> V
    {
        const auto i = (int) index;
        checkMidiChannelIndex (i);

        if (auto* data = getChannelData (c))
        {
            // The all-channels flag is separate from the 16 channel flags, so index 0 goes through
            // its own setter and the others are shifted down by one.
            if (i == 0)
                data->setEnableAllChannels ((bool) value);
            else
                data->setEnableMidiChannel (i - 1, (bool) value);
        }

        return V::undefined();
    });

    addFunction1 ("isMidiInputEnabled", [] (ApiClass* c, V name) -> V
    {
        // Answers false without a device manager and for a name no device has; the empty
        // identifier never reaches the device manager.
        auto* dm = settingsOf (c).getDeviceManager();
        const auto id = getMidiInputIdentifier (name.toString());
        return dm != nullptr && id.isNotEmpty() && dm->isMidiInputDeviceEnabled (id);
    });

    addFunction2 ("toggleMidiInput", [] (ApiClass* c, V name, V enable) -> V
    {
        // Unlike isMidiInputEnabled(), this passes on the name itself, without looking up the
        // identifier. An empty name or a missing device manager makes the call do nothing.
        if (auto* gsm = settingsOf (c).getGlobalSettingManager(); gsm != nullptr && name.toString().isNotEmpty()
                                                              && gsm->getDeviceManager() != nullptr)
            gsm->toggleMidiInput (name.toString(), (bool) enable);

        return V::undefined();
    });

    //==============================================================================
    // Device changes: nothing happens without a device manager.
    addFunction1 ("setAudioDevice", [] (ApiClass* c, V name) -> V
    {
        // Changes the output device only; the input device name in the setup stays as it was.
        changeSetup (c, [&] (auto& setup) { setup.outputDeviceName = name.toString(); });
        return V::undefined();
    });

    addFunction1 ("setAudioDeviceType", [] (ApiClass* c, V typeName) -> V
    {
        if (auto* dm = settingsOf (c).getDeviceManager())
            dm->setCurrentAudioDeviceType (typeName.toString(), true);

        return V::undefined();
    });

    addFunction1 ("setBufferSize", [] (ApiClass* c, V size) -> V
    {
        changeSetup (c, [&] (auto& setup) { setup.bufferSize = (int) size; });
        return V::undefined();
    });

    addFunction1 ("setSampleRate", [] (ApiClass* c, V rate) -> V
    {
        changeSetup (c, [&] (auto& setup) { setup.sampleRate = (double) rate; });
        return V::undefined();
    });

    addFunction1 ("setOutputChannel", [] (ApiClass* c, V index) -> V
    {
        // The index counts stereo pairs, not channels. Values outside 0..63 are ignored without an
        // error, which keeps the bits set below within 0..127.
        const auto i = (int) index;

        if (i < 0 || i > 63)
            return V::undefined();

        changeSetup (c, [&] (auto& setup)
        {
            // The old channels are cleared first so that the chosen pair is the only one active.
            // Pair 5 sets bits 10 and 11.
            setup.outputChannels.clear();
            setup.outputChannels.setBit (2 * i);
            setup.outputChannels.setBit (2 * i + 1);
            // While this flag is true JUCE picks the default outputs and ignores the bits set
            // above.
            setup.useDefaultOutputChannels = false;
        });

        return V::undefined();
    });

    //==============================================================================
    // The sample folder.
    addFunction1 ("setSampleFolder", [] (ApiClass* c, V folder) -> V
    {
        // The folder is looked at, the link file written and the samples reloaded: not from
        // a MIDI callback.
        using Handler = MainController::KillStateHandler;
        // Without a controller the thread counts as unknown; the test that follows returns in that
        // case as well as on the two audio threads.
        auto* mc = settingsOf (c).getMainController();
        const auto thread = mc != nullptr ? mc->getKillStateHandler().getCurrentThread() : Handler::UnknownThread;

        if (mc == nullptr || thread == Handler::AudioThread || thread == Handler::AudioExportThread)
            return V::undefined();

        // The folder has to be a File object: a path given as text holds no object, so the cast
        // gives null and the call ends here.
        auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (folder.getObject());

        if (file == nullptr || ! file->getFile().isDirectory())
            return V::undefined();

        // The samples are reloaded only when the new location was accepted; otherwise the loaded
        // ones stay as they are.
        if (FrontendHandler::setSampleLocation (file->getFile()))
            Engine::reloadAllSamples (mc);

        return V::undefined();
    });
}

juce::Identifier Settings::getObjectName() const
{
    // Static, so the name is looked up in JUCE's string pool once and not on every call.
    static const juce::Identifier id ("Settings");
    return id;
}

MainController* Settings::getMainController() const
{
    // Null when the object has no script owner; the getters below pass that null on.
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

GlobalSettingManager* Settings::getGlobalSettingManager() const
{
    // A cast across the controller's base classes. It gives null for a null controller as well as
    // for one that is no GlobalSettingManager, so callers have a single case to test.
    return dynamic_cast<GlobalSettingManager*> (getMainController());
}

juce::AudioDeviceManager* Settings::getDeviceManager() const
{
    auto* gsm = getGlobalSettingManager();
    return gsm != nullptr ? gsm->getDeviceManager() : nullptr;
}

juce::AudioIODevice* Settings::getCurrentDevice() const
{
    auto* dm = getDeviceManager();
    return dm != nullptr ? dm->getCurrentAudioDevice() : nullptr;
}

void Settings::reportError (const juce::String& message) const
{
    // An empty std::function tests as false, so an object made without a target logs the message
    // instead of calling nothing.
    if (errorTarget)
        errorTarget (message);
    else
        juce::Logger::writeToLog (message);
}

} // namespace ScriptingApi
} // namespace orvo

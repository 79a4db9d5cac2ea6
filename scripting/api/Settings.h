#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <functional>

namespace juce { class AudioDeviceManager; class AudioIODevice; }

namespace orvo
{
class GlobalSettingManager;

namespace ScriptingApi
{

/** The script's "Settings" object: what an instrument's own settings page reads and changes,
    the audio device, MIDI inputs and channels, the interface scale, streaming mode, voice
    multiplier and OpenGL.

    In the plug-in there is no device manager: the device queries then answer what they answer
    with no device open, and the device changes do nothing.
*/
class Settings  : public ConstScriptingObject
{
public:
    using ErrorTarget = std::function<void (const juce::String&)>;

    /** Errors the object reports go to the target; without one to JUCE's logger. */
    explicit Settings (ScriptEngineOwner* owner, ErrorTarget errorTarget = {});

    juce::Identifier getObjectName() const override;

    MainController* getMainController() const;
    GlobalSettingManager* getGlobalSettingManager() const;
    juce::AudioDeviceManager* getDeviceManager() const;
    juce::AudioIODevice* getCurrentDevice() const;

    /** The MIDI channel flags: 0 is the all-channels flag, 1..16 the channels. */
    static constexpr int numMidiChannelIndexes = 17;

    void reportError (const juce::String& message) const;

private:
    ErrorTarget errorTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Settings)
};

} // namespace ScriptingApi
} // namespace orvo

#pragma once

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "language/interpreter/ScriptingObject.h"

#include <atomic>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "Sample": one sound of a sampler, handed out by the Sampler object's
    selections. It holds the sound weakly, so that a sound the sampler has since removed makes
    every method fail silently ("Sound does not exist") instead of keeping it alive.

    Property indexes are those of the Sampler object's constants (getSampleProperties()).
    From a MIDI callback on the audio thread every method returns its fall-back without effect:
    the sound's tree, which get() and set() read and write, is edited on the message and script
    threads without a lock, and the other methods build arrays, objects or sounds, or read files.

    The message thread may remove the sampler while a method runs: a method holds the sampler
    (claimed in the controller's job registry, which the removal waits for) only while it
    looks up the sound or hands work to the sampler, and a sampler whose removal has begun
    lends no sound.
*/
class ScriptingSamplerSound  : public ConstScriptingObject
{
public:
    ScriptingSamplerSound (ScriptEngineOwner* owner, ModulatorSampler* sampler, ModulatorSamplerSound* sound);
    ~ScriptingSamplerSound() override;

    juce::Identifier getObjectName() const override;
    juce::String getDebugName() const override          { return "Sample"; }
    bool objectExists() const override                  { return sound != nullptr; }
    bool objectDeleted() const override                 { return sound == nullptr; }

    /** The sample properties, then the custom-property object when there is one. */
    int getNumChildElements() const override;
    juce::ReferenceCountedObjectPtr<DebugInformationBase> getChildElement (int index) override;

    /** The identifiers that property indexes name, in the order of the Sampler's constants. */
    static const juce::Array<juce::Identifier>& getSampleProperties();

    /** The identifier at the index, the empty identifier outside the list. */
    static juce::Identifier getPropertyId (int index);

    ModulatorSamplerSound* getSound() const noexcept        { return sound.get(); }

    /** The sound as a reference of the caller's own, taken while the loading thread is not
        changing the sounds; null if it is gone (and always on the audio thread). */
    ModulatorSamplerSound::Ptr getSoundReference() const;
    /** The sampler as a plain pointer, null once its removal has begun. */
    ModulatorSampler* getSampler() const noexcept           { return dynamic_cast<ModulatorSampler*> (sampler.get()); }

    //==============================================================================
    /** The value of the property: an integer, or the stored value for the others (file name,
        envelope texts). Undefined for a deleted sound or an index outside the list.
    */
    juce::var get (int propertyIndex) const;

    /** [min, max] that the property may take for this sound. */
    juce::var getRange (int propertyIndex) const;

    /** The rate of the first microphone position's file (its header read when not yet known). */
    juce::var getSampleRate() const;

    /** Sets the property; the sound clamps it and moves the properties that depend on it. */
    void set (int propertyIndex, const juce::var& newValue);

    /** Sets the property named by each key of the object, in the object's order. */
    void setFromJSON (const juce::var& object);

    /** The same object on every call, created empty on the first. */
    juce::var getCustomProperties();

    bool refersToSameSample (const juce::var& otherSample) const;

    /** Copies the sound's tree into the sample map as a new sound and answers a handle on it
        once the loading thread has built it (a handle on no sound when it could not).
    */
    juce::var duplicateSample();

    /** The audio of the playback range (sample start to end), one buffer per channel, the
        channels of every microphone position in turn.
    */
    juce::var loadIntoBufferArray() const;

    /** Writes the buffers (one per channel, as loadIntoBufferArray() gives them) over the
        files of the microphone positions while the voices are killed. False when the buffers
        do not match the sound's channels or have differing lengths, or a write failed.
    */
    bool replaceAudioFile (const juce::var& audioData);

    //==============================================================================
    /** The text of the last silent report, empty when none was made. */
    juce::String getLastReport() const;

    /** How long duplicateSample() waits, in steps, for the loading thread to build the copy. */
    static constexpr int duplicateWaitStepMs = 100;
    static constexpr int maxDuplicateWaitSteps = 50;

private:
    /** The sound, held for the call, or none after the silent report; none on the audio
        thread.
    */
    ModulatorSamplerSound::Ptr getSoundOrReport() const;
    bool isCalledFromAudioThread() const noexcept;
    void report (const char* text) const noexcept           { lastReport.store (text); }

    // The processor's own reference, which the removal clears before it waits for the claims.
    juce::WeakReference<Processor> sampler;
    MainController* const controller;
    juce::WeakReference<ModulatorSamplerSound> sound;
    juce::var customProperties;
    mutable std::atomic<const char*> lastReport { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingSamplerSound)
};

} // namespace ScriptingObjects
} // namespace orvo

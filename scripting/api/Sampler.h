#pragma once

#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/sampler/streaming/StreamingHelpers.h"
#include "language/interpreter/ScriptingObject.h"

#include <array>
#include <atomic>

namespace orvo
{

class MainController;
class ModulatorSampler;
class Processor;
class ModulatorSynth;

namespace ScriptingApi
{

/** The script's "Sampler" object: the sampler that owns the script processor. It holds a weak
    reference to it, empty when the owner is no sampler; the calls then do nothing.

    The message thread may remove the sampler while a call runs on the script thread: a call
    holds the sampler (see HeldSampler) only while it touches it, so that the removal waits
    for that part, and never across script code, file reads or compression, which work on
    copies and look the sampler up again afterwards.
*/
class Sampler  : public ConstScriptingObject
{
public:
    /** The engine (optional) runs the filter functions of createSelectionWithFilter(). */
    Sampler (ScriptEngineOwner* owner, ModulatorSynth* ownerSynth, OrvoJavascriptEngine* engine = nullptr);
    ~Sampler() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override;

    /** The sampler as a plain pointer, for the audio thread, where the removal's audio lock
        keeps it; other threads hold it with holdSampler().
    */
    ModulatorSampler* getSampler() const;

    //==============================================================================
    /** The sampler held for the scope: off the audio thread it is claimed in the controller's
        job registry, so that its deletion waits until the scope ends; a sampler whose removal
        has begun is not held (null). On the audio thread the plain pointer, without a claim
        (which may allocate). Keep the object, not the pointer it converts to.
    */
    class HeldSampler  : public ProcessorJobRegistry::HeldProcessor<ModulatorSampler>
    {
    public:
        /** With a text, reports it when there is no sampler. */
        explicit HeldSampler (const Sampler& api, const char* noSamplerText = nullptr);

        operator ModulatorSampler*() const noexcept             { return get(); }
        ModulatorSampler* operator->() const noexcept           { return get(); }
    };

    HeldSampler holdSampler() const                             { return HeldSampler (*this); }

    /** holdSampler(), reporting the text when there is no sampler. */
    HeldSampler holdSamplerOrReport (const char* noSamplerText) const  { return HeldSampler (*this, noSamplerText); }

    /** Fades the voices out and clears the map on the sample-loading thread; answers at once
        whether there is a sampler to clear.
    */
    bool clearSampleMap();

    /** Loads the project's sample map of that reference once the voices are killed; reports
        an empty or unknown reference.
    */
    void loadSampleMap (const juce::String& fileName);

    /** Sample maps are not written in this system: makes the target's folder inside the
        project's sample-map folder and answers false.
    */
    bool saveCurrentSampleMap (const juce::String& relativePathWithoutXml);

    /** The sample map a script stored as Base64 of its zstd-compressed tree; an invalid tree
        when the text does not decode or expand. Reads outside bytes: any text is safe.
    */
    static juce::ValueTree sampleMapFromBase64 (const juce::String& b64);

    /** Imports the SFZ file (a script file object or an absolute path) and loads it once the
        voices are killed: empty on success, "Line <n>: <message>" when it does not parse, "No
        sample content" when it gives no tree, "Unknown error" without a sampler or file. The
        time the parse takes is added to the script's deadline.
    */
    juce::var loadSfzFile (const juce::var& sfzFile);

    /** The key and velocity range, root note and loop points a WAV or AIFF file carries, as an
        object with sample-map property names and "FileName" set to the file's sample reference;
        undefined without a sampler, for a file no audio format reads, or in a MIDI callback on
        the audio thread. Takes a script file object or an absolute path. The time the read
        takes is added to the script's deadline.
    */
    juce::var parseSampleFile (const juce::var& sampleFile);

    /** Purges (or loads) the samples of the microphone position with that name. */
    void purgeMicPosition (const juce::String& micName, bool shouldBePurged);

    //==============================================================================
    // The script's sound selection. The object's constants name the sample properties by
    // their index in getSampleProperties().
    //
    // The calls that load, import, save, select by pattern, copy the selection or build new
    // options allocate (or read files): from a MIDI callback on the audio thread they return
    // at once without effect. Reading and setting one sound's property stays allowed there.

    /** The identifiers the property constants index, in constant order. */
    static const juce::Array<juce::Identifier>& getSampleProperties();

    /** Replaces, extends ("add:") or reduces ("sub:") the selection by file-name pattern. */
    void selectSounds (const juce::String& pattern);

    /** The property (by constant) of the sound at the index of the selection. */
    juce::var getSoundProperty (int propertyIndex, int soundIndex);
    void setSoundProperty (int soundIndex, int propertyIndex, const juce::var& newValue);

    /** Sets the property on the selected sounds (a copy taken now), or on every sound. */
    void setSoundPropertyForSelection (int propertyIndex, const juce::var& newValue);
    void setSoundPropertyForAllSamples (int propertyIndex, const juce::var& newValue);

    int getNumSelectedSounds() const noexcept            { return selectedSounds.size(); }

    /** Release-start options from their JSON form: a missing "UseAscendingZeroCrossing" reads
        as true, the fade time is clamped to 0..44100 samples, the gamma to 0..2, a number that
        is not finite reads as the default, and an unknown gain-matching text keeps the default
        mode.
    */
    static StreamingHelpers::ReleaseStartOptions::Ptr releaseStartOptionsFromJSON (const juce::var& json);

    /** The JSON form, the gamma shown clamped to 0.125..4. */
    static juce::var releaseStartOptionsToJSON (const StreamingHelpers::ReleaseStartOptions& options);

    //==============================================================================
    // Group selection. Called from MIDI callbacks on the audio thread: no allocation, no lock,
    // reports included.

    /** The current round-robin group (1-based) for all notes, or (eventId not -1) for one
        note-on, which only works on the audio thread.
    */
    void setActiveGroup (int activeGroupIndex, int eventId = -1);

    /** Enables or disables groups for the current state (eventId -1) or one note-on: one index,
        an array of indexes or a MidiList whose set slots name the groups.
    */
    void setMultiGroupIndex (int eventId, const juce::var& groupIndex, bool enabled);

    /** The gain of a group (-1: the current one) from whole decibels; -100 and below silence. */
    void setRRGroupVolume (int groupIndex, int gainInDecibels);

    //==============================================================================
    // "Sample" objects for the sounds. All of them build arrays and objects: from a MIDI
    // callback on the audio thread they return their fall-back at once.

    /** Sample objects for the sounds whose file name matches the expression (the pattern
        syntax of selectSounds(), without changing the script's selection).
    */
    juce::var createSelection (const juce::String& regex);

    /** Sample objects for the sounds at the indexes (one index or an array; -1 for all). */
    juce::var createSelectionFromIndexes (const juce::var& indexData);

    /** Sample objects for the sounds for which the function (called with the sample as this
        and as its argument) returns true.
    */
    juce::var createSelectionWithFilter (const juce::var& filterFunction);

    /** Sample objects for the sounds of the script's selection (selectSounds()). */
    juce::var createListFromScriptSelection();

    /** The audio of the selection's sound at the index, one buffer per channel. */
    juce::var loadSampleForAnalysis (int indexInSelection);

    /** Purges exactly the given sounds (an array of Sample objects) and loads all others,
        once the voices are killed; a bad array changes nothing.
    */
    void purgeSampleSelection (const juce::var& selection);

    /** A sample map ("CustomJSON") from an array of sample objects, each key a sample
        property; missing keys and velocities default to the whole range, the root to 64 and the
        group to 1. An invalid tree for anything but an array.
    */
    static juce::ValueTree sampleMapFromJSON (const juce::var& jsonSampleMap);

    /** The current sample map's tree, zstd-compressed (level 19) and Base64-encoded. */
    juce::String getSampleMapAsBase64();

    /** A one-sample map made from an audio waveform's stored state ("data", the file
        reference, and the sample range "rangeStart" to "rangeEnd"), compressed and encoded as
        getSampleMapAsBase64() does; empty for an object without a file reference.
    */
    static juce::String getAudioWaveformContentAsBase64 (const juce::var& presetObj);

    /** The release-start options in their JSON form; undefined without a sampler. */
    juce::var getReleaseStartOptions();

    //==============================================================================
    /** A refused call's report: the text is kept and the call goes on with its fall-back
        result; nothing is thrown. Audio-safe: fixed texts are kept by pointer, the texts with
        a number are written into a fixed buffer.
    */
    void reportScriptError (const char* text) const noexcept    { lastErrorReport.store (text); }

    /** The text of the last report, empty when none was made. */
    juce::String getLastErrorReport() const;

    /** Whether the sampler's engine takes the calling thread for an audio thread. */
    bool isCalledFromAudioThread() const noexcept;

    /** False, after the report, while the sampler advances its groups by itself. */
    bool checkRoundRobinOff (ModulatorSampler& s) const noexcept;

private:
    /** Reports "<index> is not a valid group index." without allocating. */
    void reportInvalidGroupIndex (int index) const noexcept;

    /** Reports "no sound with index <index>" without allocating. */
    void reportMissingSound (int soundIndex) const noexcept;

    juce::WeakReference<Processor> ownerSampler;
    MainController* const controller;    // outlives every module, so it is read without the sampler
    mutable std::atomic<const char*> lastErrorReport { nullptr };
    mutable std::array<char, 64> numberedReport {};
    juce::String lastComposedReport;     // the reports that name a file or index (never on the audio thread)

    /** A new Sample object for each sound, made while the sampler is held. */
    juce::var createSampleList (ModulatorSampler& s, const juce::Array<ModulatorSamplerSound::Ptr>& sounds);

    juce::WeakReference<OrvoJavascriptEngine> scriptEngine;
    ModulatorSamplerSound::SelectedSounds soundSelection;
    juce::Array<ModulatorSamplerSound::Ptr> selectedSounds;   // what selection indexes refer to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Sampler)
};

} // namespace ScriptingApi
} // namespace orvo

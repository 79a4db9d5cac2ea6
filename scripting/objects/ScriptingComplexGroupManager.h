#pragma once

#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/modules/sampler/ComplexGroupManager.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace orvo
{
namespace ScriptingObjects
{

/** The script's "ComplexGroupManager" (Sampler.getComplexGroupManager()): a handle on the
    layered group logic of one sampler. Scripts read and write layer properties, pick the
    active group of a layer, record which keys a layer maps, shape the next voices of a group
    (delay, start offset, fade-in, fixed length), fade out playing groups, read the tracked
    peak of a group's voice and register a function that hears every group a custom layer
    starts.

    Scripts count the groups of a layer from 0, the manager from 1; 255 ("IgnoreFlag") is the
    ignore value on both sides. The sampler is held weakly and its group manager looked up at
    every call, so a sample map that drops or replaces the manager leaves a handle whose calls
    do nothing.

    Threads: the voice-shaping calls (setActiveGroup, the group events, fades, setGroupVolume,
    getNumGroupsInLayer, getLayerIndex, isNoteNumberMapped, getCurrentPeak) run from MIDI
    callbacks on the audio thread without allocating or locking, their reports included. On
    any other thread they hold the audio lock while the sampler renders, since they touch
    what the audio thread reads without a lock. The calls that read the sounds' or layers'
    trees, build values or callbacks, or rebuild sample data (getLayerProperty,
    setLayerProperty, createNoteMap, setEnableGainTracking, registerGroupStartCallback)
    return their neutral value at once on the audio thread.

    The message thread may remove the sampler while a call runs on another thread: such a
    call holds the sampler (claimed in the controller's job registry, which the removal waits
    for) while it touches it, and finds no manager once the removal has begun. Calls on the
    audio thread read the plain pointer, which the removal's audio lock keeps there.
*/
class ScriptingComplexGroupManager  : public ConstScriptingObject
{
public:
    /** The group value of sounds that ignore a layer; also "no active group". */
    static constexpr int ignoreFlag = ComplexGroupManager::ignoreValue;

    /** The engine (optional) runs the group start callbacks. */
    ScriptingComplexGroupManager (ScriptEngineOwner* owner, ModulatorSampler* sampler, OrvoJavascriptEngine* engine = nullptr);
    ~ScriptingComplexGroupManager() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return sampler.get() != nullptr; }

    //==============================================================================
    /** The manager's value for a script's group index: index + 1 in 8 bits, while an index
        whose low 8 bits are 255 (255 itself, or -1) stays the ignore value.
    */
    static std::uint8_t toGroupValue (int groupIndex) noexcept;

    /** The script's group index for a manager value: value - 1, 255 stays 255. */
    static int toGroupIndex (std::uint8_t groupValue) noexcept;

    //==============================================================================
    /** The layer a string id or a number names, -1 when none: an unknown id is -1 quietly; a
        number outside the layers, any other value or a missing manager is reported as an
        illegal layer index.
    */
    int getLayerIndex (const juce::var& layerIdOrIndex) const;

    /** The layer's property as scripts read it, undefined for an unknown layer or property. */
    juce::var getLayerProperty (const juce::var& layerIdOrIndex, const juce::String& propertyId) const;

    /** Stores the value in the layer's tree without undo; arrays for "matrixString" and
        "tokens" become their texts first. A layout the manager refuses is reported.
    */
    void setLayerProperty (const juce::var& layerIdOrIndex, const juce::String& propertyId, const juce::var& value);

    int getNumGroupsInLayer (int layerIndex) const;

    /** Selects the group for the layer's next notes; the ignore value is refused. */
    void setActiveGroup (int layerIndex, int groupIndex);

    /** Records the keys that samples of a real group (1..254) of the layer cover. */
    void createNoteMap (const juce::var& layerIdOrIndex);

    /** Whether a sample of the layer maps the key, as the layer's last note map saw it. */
    bool isNoteNumberMapped (int layerIndex, int noteNumber) const;

    /** Switches the peak tracking of the group's samples. The samples rebuild their data once
        the sampler's voices are silent, on the sample-loading thread while audio runs.
    */
    void setEnableGainTracking (const juce::var& layerIdOrIndex, int groupIndex, bool shouldBeActive);

    /** The tracked peak of the group's sample that the event's voice plays, 0 when none. */
    float getCurrentPeak (int layerIndex, int groupIndex, int eventId) const;

    /** Calls the function (a realtime-safe one) with the group index of every group that the
        layer starts, synchronously on the audio thread.
    */
    void registerGroupStartCallback (const juce::var& layerIdOrIndex, const juce::var& callback);

    //==============================================================================
    // The next voice of the layer's group: read by the manager at that voice's start.

    void delayGroupEvent (int layerIndex, int groupIndex, double delayInSamples);
    void addGroupEventStartOffset (int layerIndex, int groupIndex, double startOffsetSamples);

    /** Fades in over the time to the gain; -100 dB and below fade in to silence. */
    void fadeInGroupEvent (int layerIndex, int groupIndex, double fadeInTimeMs, double targetGainDb);
    void setFixedGroupEventLength (int layerIndex, int groupIndex, double numSamplesToPlayBeforeFadeout);

    /** Fades out every playing voice of the group (at once for a time of 0). */
    void fadeOutGroupEvent (int layerIndex, int groupIndex, double fadeOutTimeMs);

    /** The volume factor of a group of a custom layer; other layers ignore it. */
    void setGroupVolume (int layerIndex, int groupIndex, double gainFactor);

    //==============================================================================
    /** The text of the last report, empty when none was made. Reports never stop the script:
        only debugging tools and tests read them.
    */
    juce::String getLastReport() const;

    static constexpr int maxReportLength = 256;

    //==============================================================================
    /** What the manager calls for every group a layer starts: the script function with the
        script's group index, on the thread that starts the voice. The argument value is
        reused, so that a call allocates nothing.
    */
    class GroupCallback  : public ComplexGroupManager::VoiceStartCallback
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<GroupCallback>;

        GroupCallback (ScriptingComplexGroupManager& owner, OrvoJavascriptEngine* engine, const juce::var& function);

        /** Audio thread. */
        void onVoiceStart (std::uint8_t groupValue) override;

    private:
        WeakCallbackHolder holder;
        juce::var argument;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GroupCallback)
    };

private:
    bool isCalledFromAudioThread() const noexcept;
    MainController* getMainController() const noexcept      { return controller; }

    /** The sampler for one call. Off the audio thread it is claimed, so that its removal
        waits until the object goes, and is null once its removal has begun; on the audio
        thread the plain pointer (a claim may allocate). Never kept across script code.
    */
    struct HeldSampler  : public ProcessorJobRegistry::HeldProcessor<ModulatorSampler>
    {
        explicit HeldSampler (const ScriptingComplexGroupManager& o);

        /** The sampler's group manager, or none. */
        ComplexGroupManager* getGroupManager() const noexcept;
    };

    /** getLayerIndex() with the manager of a call that holds the sampler. */
    int findLayer (ComplexGroupManager* gm, const juce::var& layerIdOrIndex) const;

    /** The layer of a plain index argument (no id lookup), or -1 outside the layers. */
    static int toLayer (ComplexGroupManager* gm, int layerIndex) noexcept;

    /** Keeps the manager's audio-side state to this call: the audio lock, taken while the
        sampler renders and the caller is no audio thread.
    */
    struct AudioSide
    {
        AudioSide (const ScriptingComplexGroupManager& o, const HeldSampler& s);

        LockHelpers::ScopedTypeLock lock;
    };

    /** Stores the text (and the value's text) as the last report. Audio-safe: the text is
        composed into a fixed buffer, and dropped when another thread writes a report then.
    */
    void report (const char* text, const juce::var* value = nullptr) const noexcept;

    static constexpr int numLayerSlots = 256;
    static constexpr int numNoteWords = 2;

    /** The keys (bit n: key n) a layer's samples map, written by createNoteMap(). */
    struct NoteMap
    {
        std::array<std::atomic<std::uint64_t>, numNoteWords> keys {};
        std::atomic<bool> created { false };
        std::atomic<bool> empty { true };
    };

    /** Whether setEnableGainTracking() was called for the layer and group value. */
    bool hasGainTracking (int layerIndex, std::uint8_t groupValue) const noexcept;

    juce::WeakReference<OrvoJavascriptEngine> engine;
    juce::ReferenceCountedArray<GroupCallback> groupCallbacks;

    // The (layer, group value) pairs of setEnableGainTracking(), one bit each: set once, never
    // cleared, and read by getCurrentPeak() on the audio thread.
    std::array<std::atomic<std::uint64_t>, numLayerSlots * 256 / 64> gainTrackingPairs {};

    std::array<NoteMap, numLayerSlots> noteMaps;
    // The processor's own reference, which the removal clears before it waits for the claims.
    juce::WeakReference<Processor> sampler;
    MainController* const controller;     // outlives every module, so it is read without the sampler

    mutable juce::SpinLock reportLock;
    mutable std::array<char, maxReportLength> lastReport {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingComplexGroupManager)
};

} // namespace ScriptingObjects
} // namespace orvo

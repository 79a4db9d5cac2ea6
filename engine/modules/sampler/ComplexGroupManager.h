#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/valuetree/ChildListener.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace orvo
{

class ModulatorSampler;

//==============================================================================
/** The sampler's optional sound-selection engine.

    Every sound carries a 64-bit group bitmask in which several independent layers (round
    robin, keyswitches, crossfades, legato intervals, release triggers, choke groups, custom
    groups) each own a bit field. Each layer has an active value; a note-on collects the sounds
    of its key whose bitmask matches the active value of every layer. The layers are described
    by a "Layers" value tree that the sample map carries.

    The audio thread reads the group cache under each entry's spin lock and never allocates;
    the layer list and the layout change only on the thread that edits the "Layers" tree,
    while no sounds are collected.
*/
class ComplexGroupManager  : public ModulatorSynth::SoundCollectorBase,
                             public SampleMap::Listener
{
public:
    /** The layer type numbers: their order is the order of getLayerTypeNames(). */
    enum class LayerType
    {
        Ignore = 0,
        Custom,
        RR,
        Keyswitch,
        TableFade,
        XFade,
        Legato,
        Release,
        Choke,
        numLayerTypes
    };

    /** The flag bits of a layer. */
    enum Flags
    {
        FlagIgnorable = 0x01,
        FlagCached = 0x02,
        FlagXFade = 0x04,
        FlagPurgable = 0x08,
        FlagProcessEvents = 0x10,
        FlagProcessPostSounds = 0x20,
        FlagProcessModulation = 0x40
    };

    static constexpr std::uint8_t ignoreValue = 255;
    static constexpr int maxLayerListSize = 7;
    static constexpr int maxIgnorableFilters = 3;
    static constexpr int maxCallbackSlots = 32;
    static constexpr int maxVoices = 256;
    static constexpr int maxGroupEvents = 255;
    static constexpr int maxBits = 64;
    static constexpr int maxGroupsPerLayer = 255;
    static constexpr int controlRateDivider = 8;

    /** A test of a sound's bitmask: mask, ignore bits and value. */
    struct GroupFilter
    {
        /** Passes when (m & mask) == value, or when any ignore bit is set in m. */
        bool matches (std::uint64_t m) const noexcept
        {
            return (m & mask) == value || (ignore != 0 && (m & ignore) != 0);
        }

        void clear() noexcept      { mask = 0; ignore = 0; value = 0; }

        std::uint64_t mask = 0;
        std::uint64_t ignore = 0;
        std::uint64_t value = 0;
    };

    /** The kinds of start value a group can give the voices it starts. */
    enum GroupEventKind
    {
        EventDelay = 0,
        EventStartOffset,
        EventFadeTime,
        EventFixedLength,
        EventFadeGain,
        numGroupEventKinds
    };

    /** The start values of one group of one layer. The fade gain has its own set flag, so
        that a fade from silence (gain 0) is told apart from an unset gain (unity).
    */
    struct GroupEventValues
    {
        bool isEmpty() const noexcept;

        std::uint8_t layerIndex = 0;
        std::uint8_t groupValue = 0;
        std::array<double, numGroupEventKinds> values {};
        bool gainSet = false;
    };

    /** A function called (on the audio thread) with each group value that a note of a custom
        layer starts. The manager holds weak references only.
    */
    class VoiceStartCallback  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<VoiceStartCallback>;

        ~VoiceStartCallback() override = default;
        virtual void onVoiceStart (std::uint8_t groupValue) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (VoiceStartCallback)
    };

    class Layer;
    class RRLayer;
    class KeyswitchLayer;
    class TableFadeLayer;
    class XFadeLayer;
    class LegatoLayer;
    class ReleaseTriggerLayer;
    class ChokeLayer;
    class CustomLayer;

    /** Holds back layout rebuilds for its lifetime; its end rebuilds once. */
    class ScopedUpdateDelayer
    {
    public:
        explicit ScopedUpdateDelayer (ComplexGroupManager& m);
        ~ScopedUpdateDelayer();

    private:
        ComplexGroupManager& manager;
        bool previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedUpdateDelayer)
    };

    /** Holds back the post-collect calls of the layers for its lifetime. */
    class ScopedPostCollectSuspender
    {
    public:
        explicit ScopedPostCollectSuspender (ComplexGroupManager& m);
        ~ScopedPostCollectSuspender();

    private:
        ComplexGroupManager& manager;
        bool previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedPostCollectSuspender)
    };

    /** Records the layer values of every sound by layer id before the layers change, and
        writes them back against the new layers when it ends.
    */
    class LayerValueBackup
    {
    public:
        LayerValueBackup (ComplexGroupManager& m, ModulatorSamplerSound* sound);
        ~LayerValueBackup();

    private:
        ComplexGroupManager& manager;
        ModulatorSamplerSound::Ptr sound;
        juce::Array<std::pair<juce::Identifier, std::uint8_t>> values;
        JUCE_DECLARE_NON_COPYABLE (LayerValueBackup)
    };

    //==============================================================================
    ComplexGroupManager();
    ~ComplexGroupManager() override;

    /** Remembers the sampler, prepares with its specs when it has them and listens to its map. */
    void initialise (ModulatorSampler* sampler);

    /** Sizes the gain buffer and prepares every layer at one eighth of the rate. The given
        channel count becomes 1 and the rate and block size are divided by 8 in place.
    */
    void prepare (juce::dsp::ProcessSpec& spec);

    //==============================================================================
    // SoundCollectorBase (audio thread)

    ModulatorSynth::VoiceStartData getVoiceStartData (const OrvoEvent& e, juce::SynthesiserSound* sound) override;

    /** Resets every layer on an all-notes-off, then gives the event to the event layers. */
    void handleEvent (OrvoEvent& e) override;

    int getStartOffsetCorrection (ModulatorSynthVoice* voice) override;

    /** The sounds of the event's key that match every layer (at most 255); then the
        post-collect layers see them.
    */
    void collectSounds (const OrvoEvent& e, ModulatorSynth::SoundList& soundsToStart) override;

    //==============================================================================
    // SampleMap::Listener

    void sampleMapLoaded (PooledFileReference) override        { rebuildGroupCache(); }
    void samplePropertyChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& newValue) override;
    void sampleCountChanged() override                          { rebuildGroupCache(); }
    void sampleMapCleared() override                            { rebuildGroupCache(); }

    //==============================================================================
    // Layers

    /** The "Layers" tree: adding a child creates its layer (a failed juce::Result is thrown
        out of the code that adds it when the layer is refused).
    */
    juce::ValueTree getLayerData() const                        { return data; }

    int getNumLayers() const noexcept                           { return layers.size(); }
    Layer* getLayer (int index) const noexcept                  { return layers.getObjectPointer (index); }
    int getLayerIndex (const juce::Identifier& id) const;
    juce::Identifier getLayerId (std::uint8_t index) const;
    int getNumGroups (std::uint8_t index) const noexcept;

    static juce::StringArray getLayerTypeNames();
    static int getFixedLayerFlag (int type, int flag);
    static juce::String getLayerNounForType (int type);
    static bool isLayerProperty (const juce::Identifier& id);

    /** The type name, followed by the number of layers whose id starts with it when any does. */
    juce::Identifier createUniqueLayerId (LayerType type) const;

    /** Sets the active value of a layer (255: its ignore value). Notification 0 sends nothing,
        3 asynchronously, anything else at once. Audio thread (with 0 or 3).
    */
    void setLayerValue (std::uint8_t index, std::uint8_t value, int notification);

    /** Selects a token by name ("all": the ignore value of an ignorable layer); throws a failed
        juce::Result for an unknown token.
    */
    void setActiveToken (const juce::Identifier& layerId, const juce::String& token, int notification);

    std::uint8_t getLayerValue (std::uint64_t bitmask, std::uint8_t index) const noexcept;
    juce::String getToken (std::uint8_t index, std::uint8_t value) const;
    juce::String getTokenForSound (const SynthSoundWithBitmask* sound, std::uint8_t index) const;

    /** 0..1 over the groups of the layer; 1 for a sound without a value, a bad index or a
        layer of one group.
    */
    double getNormalisedGroupValue (std::uint8_t index, const SynthSoundWithBitmask* sound) const;

    bool hasActiveValue (std::uint8_t index) const noexcept;
    std::uint8_t getTableFadeValue (std::uint64_t bitmask) const noexcept;

    /** The value word of the combined filter. */
    std::uint64_t getCurrentFilterValue() const noexcept        { return combinedFilter.value; }

    int getNumCacheEntries() const noexcept                     { return cache.size(); }

    /** Rebuilds the cache entries from the cached layer, then refreshes them. */
    void rebuildGroupCache();

    /** Rebuilds each entry's note maps from the sounds, empties the group-event table and
        resets the layers.
    */
    void refreshGroupCache();

    /** Deletes and recreates every layer from the tree, then lays them out; a refused child is
        skipped and the first refusal is thrown once the others are made.
    */
    void rebuildAllLayers();

    /** Gives every layer its bit field, rebuilds the layer lists and the cache. */
    void rebuildLayout();

    //==============================================================================
    // Voice services

    /** Stores a start value of the group for the voices it starts. Audio thread. */
    void setGroupEventValue (int kind, std::uint8_t layerIndex, std::uint8_t groupValue, double value);

    void delayGroupEvent (std::uint8_t layerIndex, std::uint8_t groupValue, double delay);
    void addGroupEventStartOffset (std::uint8_t layerIndex, std::uint8_t groupValue, double offset);
    void setFixedGroupEventLength (std::uint8_t layerIndex, std::uint8_t groupValue, double length);

    /** A fade-in of the time (seconds) from the gain; a gain of 1 clears the gain. */
    void fadeInGroupEvent (std::uint8_t layerIndex, std::uint8_t groupValue, double fadeTime, double gain);

    int getNumGroupEvents() const noexcept                      { return numGroupEvents; }
    const GroupEventValues& getGroupEvent (int i) const noexcept  { return groupEvents[(size_t) i]; }
    void clearGroupEvents() noexcept                            { numGroupEvents = 0; }

    /** The audio-rate gain of the voice's group, or null when it is constant (then
        getLastGroupGain() holds it). Audio thread.
    */
    const float* computeGroupGain (const OrvoEvent& e, int voiceIndex, int startSample, int numSamples,
                                   std::uint64_t bitmask, bool reset);
    float getLastGroupGain() const noexcept                     { return lastConstantGroupGain; }
    bool hasGainLayers() const noexcept                         { return gainLayers.size() > 0; }

    void setGroupVolume (std::uint8_t index, std::uint8_t value, float gain);
    float getGroupVolume (std::uint8_t index, std::uint8_t value) const;

    void registerGroupStartCallback (std::uint8_t index, VoiceStartCallback* callback);
    VoiceStartCallback* getGroupStartCallback (std::uint8_t index) const noexcept;

    void setLayerBypassed (std::uint8_t index, bool bypassed, std::uint8_t value);
    void resetLayers();

    /** Adds a layer to the post-collect calls (and the start-offset corrections) or takes it
        out. The next layout rebuild fills the list from the layers' flags again; a layer the
        tree did not create must be taken out before it is deleted.
    */
    void setPostCollectLayer (Layer* l, bool shouldBePostCollect);

    LambdaBroadcaster<std::uint8_t, bool>& getBypassBroadcaster() noexcept    { return bypassBroadcaster; }

    //==============================================================================
    // Sound and group data

    juce::Array<GroupFilter> getGroupFilters (std::uint8_t index) const;
    GroupFilter createFilter (const juce::Array<std::pair<juce::Identifier, std::uint8_t>>& values) const;
    juce::Array<juce::WeakReference<SynthSoundWithBitmask>> getSoundsForGroup (std::uint8_t index, std::uint8_t value, bool includeIgnored) const;
    int getNumSoundsInGroup (std::uint8_t index, std::uint8_t value, bool includeIgnored) const;
    juce::Array<juce::WeakReference<SynthSoundWithBitmask>> getUnassignedSounds (std::uint8_t index) const;
    std::pair<int, int> getUnassignedCount (std::uint8_t index) const;

    void setSoundLayerValues (SynthSoundWithBitmask* sound, const juce::Array<std::pair<juce::Identifier, std::uint8_t>>& values, bool useUndo);
    void clearSoundLayerValues (SynthSoundWithBitmask* sound, const juce::Array<juce::Identifier>& layerIds, bool useUndo);
    std::uint64_t createBitmaskFromTokens (const juce::String& text, int firstPartIndex) const;

    /** Purges or restores the sounds of a token of a purgable layer; throws a failed juce::Result. */
    void setGroupPurged (const juce::Identifier& layerId, const juce::String& token, bool purged);

    //==============================================================================
    ModulatorSampler* getSampler() const noexcept;

    /** The sampler's active voices (empty without a sampler). Audio thread. */
    ModulatorSynth::VoiceList* getActiveVoices() const noexcept;

    /** Whether the sound passes every layer's filter and its velocity test. Audio thread. */
    bool soundMatches (const OrvoEvent& e, SynthSoundWithBitmask* sound) const noexcept;

    /** A "tokens" text as groups: split at commas, duplicates removed, empty entries
        removed, then trimmed.
    */
    static juce::StringArray parseTokens (const juce::String& text);

    /** A layer property as scripts read it: "matrixString" as an array of numbers (255 for
        "X"), "tokens" as an array of the group names; any other property as it is stored.
    */
    static juce::var convertLayerPropertyForScript (const juce::Identifier& propertyId, const juce::var& storedValue);

private:
    friend class Layer;
    friend class CustomLayer;

    struct CacheEntry
    {
        CacheEntry()                                { lock.setEnabled (true); }

        GroupFilter filter;
        SpinReadWriteLock lock;
        // Weak: a sound the sampler deletes must not outlive it here until the next rebuild.
        std::array<std::vector<juce::WeakReference<SynthSoundWithBitmask>>, 128> noteMap;
    };

    struct IgnorableFilter
    {
        std::uint8_t layerIndex = 0;
        GroupFilter filter;
    };

    /** A fixed list of at most seven layers, each held once.

        Editors and scripts add and remove layers while the audio thread walks the list, so
        the slots and the count are atomic and a walk skips a slot that is being emptied.
    */
    struct LayerList
    {
        void add (Layer* l) noexcept;
        void remove (Layer* l) noexcept;
        bool contains (const Layer* l) const noexcept;
        void clear() noexcept;
        int size() const noexcept                   { return num.load (std::memory_order_acquire); }

        /** Calls f for every layer in the list. Audio thread. */
        template <typename Function>
        void forEach (Function&& f) const
        {
            const auto n = size();

            for (int i = 0; i < n; ++i)
                if (auto* l = items[(size_t) i].load (std::memory_order_acquire))
                    f (*l);
        }

        std::array<std::atomic<Layer*>, maxLayerListSize> items {};
        std::atomic<int> num { 0 };
    };

    void layerAddedOrRemoved (const juce::ValueTree& child, bool wasAdded);
    void createLayer (const juce::ValueTree& child);
    juce::StringArray getLayerTokens (const juce::ValueTree& child) const;
    int getBitWidth (int numTokens, bool ignorable) const noexcept;
    void buildNoteMap (CacheEntry& entry, const juce::ReferenceCountedArray<ModulatorSamplerSound>& sounds);
    void buildNoteMaps (juce::OwnedArray<CacheEntry>& entries);
    void resetAfterRefresh();

    /** Makes or frees the sounds' release data as the release layers' matches ask, and frees
        it when no release layer is left. Loading thread, with the voices silent.
    */
    void applyReleaseDataOfLayers();

    /** The fields of the release layers that match the gain, copied from the layers where
        they are edited: the loading thread reads this copy, as the layers may be made anew
        or freed meanwhile.
    */
    struct ReleaseMatches
    {
        struct Field
        {
            std::uint64_t valueMask = 0, ignoreMask = 0;
            std::uint8_t bitOffset = 0;
        };

        /** Whether a sound keeps its release data: it is the attack (value 1) of any of the
            fields. A position has one flag for all release layers, so they answer together,
            or one would undo what another asked for.
        */
        bool keeps (std::uint64_t bitmask) const noexcept;

        std::array<Field, maxBits> fields {};
        int numFields = 0;
    };

    /** Copies the release layers' fields for the release data changes still to run. */
    void updateReleaseMatches();

    /** The copy as the last edit of the layers left it. */
    ReleaseMatches getReleaseMatches();
    juce::ReferenceCountedArray<ModulatorSamplerSound> getAllSounds() const;
    void clearFilters() noexcept;
    void setGainLayer (Layer* l, bool shouldBeGainLayer);

    /** The fade gain of a group; unity clears it, any other value (0 too) is kept as set. */
    void setGroupEventGain (std::uint8_t layerIndex, std::uint8_t groupValue, double gain);

    //==============================================================================
    juce::dsp::ProcessSpec lastSpec { 0.0, 0, 0 };
    LambdaBroadcaster<std::uint8_t, bool> bypassBroadcaster;
    std::array<juce::WeakReference<VoiceStartCallback>, maxCallbackSlots> callbacks;

    struct Updater  : public juce::AsyncUpdater
    {
        explicit Updater (ComplexGroupManager& m)  : manager (m) {}
        void handleAsyncUpdate() override;
        ComplexGroupManager& manager;
    };

    Updater updater { *this };
    std::array<float, maxVoices> lastVoiceGains {};
    juce::HeapBlock<float> gainBuffer;
    int gainBufferSize = 0;
    float lastConstantGroupGain = 1.0f;

    juce::WeakReference<ModulatorSampler> sampler;
    bool layoutSuspended = false;
    bool postCollectSuspended = false;

    LayerList eventLayers, postCollectLayers, gainLayers;

    juce::ValueTree data { "Layers" };
    valuetree::ChildListener childListener;
    valuetree::RecursivePropertyListener propertyListener;

    std::uint8_t tableFadeIndex = 255;
    std::uint64_t cacheSelector = 0;
    GroupFilter combinedFilter;
    std::array<IgnorableFilter, 4> ignorableFilters;
    int numIgnorableFilters = 0;

    juce::ReferenceCountedArray<Layer> layers;

    juce::SpinLock releaseMatchesLock;
    ReleaseMatches releaseMatches;

    // Guards the entry list itself: a rebuild on another thread swaps it in one step.
    SpinReadWriteLock cacheLock;
    juce::OwnedArray<CacheEntry> cache;

    std::array<GroupEventValues, maxGroupEvents + 1> groupEvents;
    int numGroupEvents = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComplexGroupManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComplexGroupManager)
};

} // namespace orvo

/*
 * Runs a sample-playing synthesiser: it keeps the playback settings, builds voices to match them,
 * preloads, purges or deletes the sounds and counts their memory. Work that touches voices or
 * buffers is passed as a function to killAllVoicesAndCall(), which runs it directly when the
 * caller may do so and otherwise hands it to the kill-state handler for the loading thread. A
 * setting change typically flows from the setter to such a function, then to
 * reapplyPreloadSizes(), preloadEverySound() and updateMemoryFigure(). The sound list is shared
 * under soundLock, which SoundIterator reads and the load, add and delete methods write.
 * restoreState() replays a stored tree through the same setters, and its order matters because
 * some setters reset what others fill.
 */
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/modules/sampler/ComplexGroupManager.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include "engine/modules/sampler/SampleMap.h"
#include "engine/modules/sampler/SamplePreviewer.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/sampler/sampler/EnvelopeTable.h"
#include "engine/sampler/streaming/StreamingSamplerVoice.h"

#include "engine/modules/sampler/ModulatorSamplerVoice.h"

#include <cmath>
#include <limits>

namespace orvo
{

/** The stored keys of the sampler, defined once (the folder's sources share one unit). */
struct ModulatorSamplerIds
{
    // These strings are the keys of saved states. Renaming one makes restoreState() miss the
    // property in states already stored and use its fallback value without any message.
    static inline const juce::Identifier preloadSize { "PreloadSize" };
    static inline const juce::Identifier bufferSize { "BufferSize" };
    static inline const juce::Identifier voiceAmount { "VoiceAmount" };
    static inline const juce::Identifier rrGroupAmount { "RRGroupAmount" };
    static inline const juce::Identifier samplerRepeatMode { "SamplerRepeatMode" };
    static inline const juce::Identifier pitchTracking { "PitchTracking" };
    static inline const juce::Identifier oneShot { "OneShot" };
    static inline const juce::Identifier crossfadeGroups { "CrossfadeGroups" };
    static inline const juce::Identifier purged { "Purged" };
    static inline const juce::Identifier reversed { "Reversed" };
    static inline const juce::Identifier useStaticMatrix { "UseStaticMatrix" };
    static inline const juce::Identifier lowPassEnvelopeOrder { "LowPassEnvelopeOrder" };
    static inline const juce::Identifier timestretching { "Timestretching" };
    static inline const juce::Identifier numChannels { "NumChannels" };
    static inline const juce::Identifier channels { "channels" };
    static inline const juce::Identifier channelData { "channelData" };
    static inline const juce::Identifier enabled { "enabled" };
    static inline const juce::Identifier level { "level" };
    static inline const juce::Identifier suffix { "suffix" };
    static inline const juce::Identifier sampleMapId { "SampleMapID" };
    static inline const juce::Identifier sampleMap { "samplemap" };
    static inline const juce::Identifier layers { "Layers" };

    /** The attribute ids after the base's four, in index order. */
    static const juce::Identifier* getAttributeId (int index) noexcept
    {
        // Position in this array is the attribute index minus PreloadSize, so the order must
        // follow the enum: PreloadSize + 3 has to find rrGroupAmount. The constructor dereferences
        // the result for every index up to numModulatorSamplerParameters, so a new attribute
        // without an entry here would make it read through a null pointer.
        static const juce::Identifier* const ids[] = { &preloadSize, &bufferSize, &voiceAmount, &rrGroupAmount,
                                                       &samplerRepeatMode, &pitchTracking, &oneShot, &crossfadeGroups,
                                                       &purged, &reversed, &useStaticMatrix, &lowPassEnvelopeOrder,
                                                       &timestretching };

        // An index of the base class gives a negative position, which the range test turns into
        // nullptr just like an index beyond the last entry.
        const auto i = index - ModulatorSampler::PreloadSize;
        return juce::isPositiveAndBelow (i, (int) std::size (ids)) ? ids[i] : nullptr;
    }

    static juce::Identifier getTableId (int index)
    {
        // Index 2 gives "Group2Table". Export and restore both build the key here, which keeps the
        // two in step.
        return juce::Identifier ("Group" + juce::String (index) + "Table");
    }
};

namespace
{
    // Doubles as the lowest stored level and as the mark for silence: a gain of 0 is written as
    // -100 and read back as exactly 0.
    constexpr float silenceDecibels = -100.0f;

    float gainToStoredDecibels (float gain) noexcept
    {
        // The logarithm has no finite value at zero and none at all below it, so these gains take
        // the floor directly.
        if (gain <= 0.0f)
            return silenceDecibels;

        // A gain of 1 gives 0 dB and 0.5 gives about -6.02 dB. A tiny gain such as 0.000001 would
        // be -120 dB and is raised to the floor of -100, so it comes back as silence.
        return juce::jmax (silenceDecibels, 20.0f * std::log10 (gain));
    }

    float storedDecibelsToGain (float decibels) noexcept
    {
        // Inverse of gainToStoredDecibels(): -6.02 gives about 0.5. The strict comparison sends
        // the floor itself to zero instead of to 0.00001.
        return decibels > silenceDecibels ? std::pow (10.0f, 0.05f * decibels) : 0.0f;
    }

    using KSH = MainController::KillStateHandler;

    /** Waits while the loading thread still runs a read that one of the voice's loaders asked
        for. The voice must have been reset: its waiting reads then end without touching the
        buffers, only one already in hand still writes into them.
    */
    void waitUntilNoStreamingReadIsInHand (ModulatorSamplerVoice& v)
    {
        auto wait = [] (StreamingSamplerVoice& sv)
        {
            auto& loader = sv.getLoader();

            for (;;)
            {
                // The wait spins and yields without a time limit, so it ends only if the loading
                // thread can make progress. A caller must not hold a lock that the read in hand
                // needs.
                while (loader.isInHand())
                    juce::Thread::yield();

                // A reset that met the voice's latency skip running is made only after the skip,
                // which may have asked for the next read meanwhile: made now, that read ends
                // without writing (one already in hand is waited for again).
                if (sv.getLoadedSound() == nullptr)
                    return;

                sv.resetVoice();
            }
        };

        // A multi-microphone voice has one streaming voice per position, each with its own loader,
        // so every one of them has to be waited for.
        if (auto* multi = dynamic_cast<MultiMicModulatorSamplerVoice*> (&v))
        {
            for (int i = 0; i < multi->getNumMicPositions(); ++i)
                wait (multi->getStreamingVoice (i));

            return;
        }

        wait (v.getStreamingVoice());
    }
}

//==============================================================================
juce::ValueTree ModulatorSampler::ChannelData::exportState() const
{
    juce::ValueTree v (ModulatorSamplerIds::channelData);
    v.setProperty (ModulatorSamplerIds::enabled, enabled.load(), nullptr);
    v.setProperty (ModulatorSamplerIds::level, gainToStoredDecibels (level), nullptr);
    v.setProperty (ModulatorSamplerIds::suffix, suffix, nullptr);
    return v;
}

// A missing property reads as a void value: the position is then disabled, its level is 0 dB,
// which is a gain of 1, and its suffix is empty.
void ModulatorSampler::ChannelData::restoreState (const juce::ValueTree& v)
{
    enabled = (bool) v.getProperty (ModulatorSamplerIds::enabled);
    level = storedDecibelsToGain ((float) v.getProperty (ModulatorSamplerIds::level));
    suffix = v.getProperty (ModulatorSamplerIds::suffix).toString();
}

//==============================================================================
void ModulatorSampler::GroupState::setBit (int group, bool shouldBeSet) noexcept
{
    // Shifting a 64-bit value by a negative amount or by 64 and more is undefined, so a group
    // outside the range is ignored here and reported as not set by isBitSet().
    if (! juce::isPositiveAndBelow (group, maxGroups))
        return;

    // The cast comes before the shift because a plain int could not hold the higher groups. Group
    // 5 gives the mask 32.
    const auto bit = (std::uint64_t) 1 << group;
    mask = shouldBeSet ? (mask | bit) : (mask & ~bit);
}

bool ModulatorSampler::GroupState::isBitSet (int group) const noexcept
{
    return juce::isPositiveAndBelow (group, maxGroups) && (mask & ((std::uint64_t) 1 << group)) != 0;
}

//==============================================================================
ModulatorSampler::UpdateDeferral::UpdateDeferral (ModulatorSampler* s)
    : sampler (s)
{
    if (s != nullptr)
    {
        // The earlier value is kept so that deferrals can nest: an inner one finds true, puts true
        // back and sends nothing, and the outermost one does the update for all of them.
        previousValue = s->delayUpdates;
        s->delayUpdates = true;
    }
}

// The sampler may have gone while the deferral was alive, hence the null test before its flag is
// touched. The flag is put back before the memory figure is updated.
ModulatorSampler::UpdateDeferral::~UpdateDeferral()
{
    auto* s = sampler.get();

    if (s == nullptr)
        return;

    s->delayUpdates = previousValue;

    if (! previousValue)
    {
        s->updateMemoryFigure();
        s->notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
        s->getSampleMap()->getNotifier().sendMapChanged (dispatch::DispatchType::async);
    }
}

//==============================================================================
ModulatorSampler::SoundIterator::SoundIterator (const ModulatorSampler* s)
{
    if (s == nullptr)
        return;

    auto& lock = s->getSoundLock();
    // Whether a read count was taken is remembered apart from whether iterating is allowed,
    // because the writer's own thread may iterate without a count and must then not release one.
    heldReadCount = lock.enterRead();

    // enterRead() answers false without a count on a disabled lock and for the writer itself;
    // otherwise a failed attempt means another thread is changing the sounds.
    if (heldReadCount || ! lock.isEnabled() || lock.isWriteLockedByCurrentThread())
        sampler = s;
}

ModulatorSampler::SoundIterator::~SoundIterator()
{
    // The sampler pointer is valid here, since the constructor sets it whenever a count was taken.
    if (heldReadCount)
        sampler->getSoundLock().exitRead();
}

// Skips empty slots and returns nullptr at the end, so callers loop until null. An iterator
// without a sampler, or one that could not enter the lock, returns nullptr at once, and the
// caller's loop runs zero times.
ModulatorSamplerSound* ModulatorSampler::SoundIterator::getNextSound() noexcept
{
    if (sampler == nullptr)
        return nullptr;

    while (index < sampler->getNumSounds())
        if (auto* s = sampler->getSamplerSound (index++))
            return s;

    return nullptr;
}

//==============================================================================
ModulatorSampler::Documentation::Documentation()
{
    setName ("Sampler");

    for (const auto* line : { "A Sampler is a synthesiser which allows playback of samples.",
                              "Features:",
                              "- Disk Streaming with fast MemoryMappedFile reading",
                              "- Looping with crossfades & sample start modulation",
                              "- Round - Robin groups",
                              "- Application - wide sample pool with reference counting to ensure minimal memory usage.",
                              "- Different playback modes(pitch tracking / one shot, etc.)" })
        addLine (line);

    const Row attributeRows[] =
    {
        { PreloadSize, "PreloadSize", "Preload Size", "The preload size in samples for all samples that are loaded into the sampler. If the preload size is `-1`, then the whole sample will be loaded into memory." },
        { BufferSize, "BufferSize", "Buffer Size", "The buffer size of the streaming buffers (2 per voice) in samples.  The sampler uses two buffers which are swapped (one is used for reading from disk and one is used to supply the sampler with the audio data)" },
        { VoiceAmount, "VoiceAmount", "Soft Limit", "The amount of voices that the sampler can play. " },
        { RRGroupAmount, "RRGroupAmount", "RR Groups", "The number of groups that are cycled in a round robin manier. This is effectively just another dimension for mapping samples and can be used for many different purposes (handling round robins is just the default)." },
        { SamplerRepeatMode, "SamplerRepeatMode", "Retrigger", "Determines how the sampler treats repeated notes.  " },
        { PitchTracking, "PitchTracking", "PitchTracking", "Enables pitch ratio modification for different notes than the root note. Disable this for drum samples." },
        { OneShot, "OneShot", "OneShot", "Plays the whole sample (ignores the note off) if set to enabled." },
        { CrossfadeGroups, "CrossfadeGroups", "Group XF", "If enabled, the groups are played simultanously and can be crossfaded with the Group-Fade Modulation Chain." },
        { Purged, "Purged", "Purged", "If *Enabled*, it will unload all preload buffers and deactivate the sample playback to save memory. The **Lazy load** option unloads all preload buffers and delays the preloading of a sample until it is triggered for the first time." },
        { Reversed, "Reversed", "Reversed", "If this is true, the samples will be fully loaded into preload buffer and reversed" },
        { UseStaticMatrix, "UseStaticMatrix", "UseStaticMatrix", "If this is true, then the routing matrix will not be resized when you load a sample map with another mic position amount." }
    };

    const Row chainRows[] =
    {
        { SampleStartModulation, "SampleStartModulation", "Sample Start", "Allows modification of the sample start if the sound allows this. The modulation range is depending on the *SampleStartMod* value of each sample." },
        { CrossFadeModulation, "CrossFadeModulation", "Group Fade", "Fades between the RR groups. This can be used for crossfading dynamics samples." }
    };

    for (const auto& r : attributeRows)
        addParameter (createEntry (r));

    for (const auto& r : chainRows)
        addChain (createEntry (r));
}

ProcessorDocumentation* ModulatorSampler::createDocumentation() const
{
    return new Documentation();
}

//==============================================================================
ModulatorSampler::ModulatorSampler (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      LookupTableProcessor (mc, numCrossfadeTables)
{
    // This is the limit as the user sets it. The base class receives it multiplied by a group
    // factor in refreshVoiceLimit(), so the two values are kept apart.
    voiceLimitSetting = juce::jmax (minVoiceLimit, numVoices);
    for (auto& g : groupGains)
        g.store (1.0f);
    // Starts in floating-point format with no samples. updateMemoryFigure() gives it its size once
    // a block size is known and replaces it when the map's save mode asks for the other format.
    temporaryVoiceBuffer = std::make_unique<pemra::PemraSampleBuffer> (true, 2, 0);

    sampleMap = std::make_unique<SampleMap> (this);

    auto& slots = getChainSlots();
    // These two chains must land in slots 2 and 3, because getSampleStartChain() and
    // getCrossFadeChain() fetch them by those numbers. Swapping the two lines or adding a chain
    // before them would make the getters return the wrong chain.
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Sample Start", ModulatorChain::VoiceStartChain, Modulation::GainMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Group Fade", ModulatorChain::NormalChain, Modulation::GainMode));

    completeChainSetup();

    getSampleStartChain()->linkToParent (this);
    getCrossFadeChain()->linkToParent (this);
    getSampleStartChain()->setColour (juce::Colour (0xff5e8127));
    getCrossFadeChain()->setColour (juce::Colour (0xff884b29));

    for (int i = PreloadSize; i < numModulatorSamplerParameters; ++i)
        parameterNames.add (*ModulatorSamplerIds::getAttributeId (i));

    getDispatcher().setNumAttributes ((juce::uint16) numModulatorSamplerParameters);

    for (auto* s : { "SampleStartChainShown", "SettingsShown", "WaveformShown", "MapPanelShown", "TableShown",
                     "MidiSelectActive", "CrossfadeTableShown", "BigSampleMap", "ChannelShown" })
        editorStateIdentifiers.add (juce::Identifier (s));

    setEditorState (juce::Identifier ("MapPanelShown"), true);
    setEditorState (juce::Identifier ("BigSampleMap"), true);

    applyVoiceCount (numVoices);

    addValueConverter ([] (float v)
    {
        // A gain of 1 shows as "0.0 dB", 0.5 as "-6.0 dB" and 0 as "-100.0 dB".
        return juce::String (gainToStoredDecibels (v), 1) + " dB";
    }, this);

    getMatrix().setAllowResizing (true);
}

ModulatorSampler::~ModulatorSampler()
{
    // A voice's purge job reads the sampler on the loading thread: it is taken out of the
    // pool, and a run in hand ends, before anything of the sampler goes.
    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            if (auto* purger = sv->getPlayFromPurger())
                purger->detachFromPool();

    // Likewise a latency skip on the loading thread reads the voice's sound: it ends before
    // the sounds go.
    for (auto* v : voices)
    {
        // A multi-microphone voice passes this cast as well as the next one: the streaming voice
        // of its base class is detached here, those of its positions below.
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->getStreamingVoice().getLoader().detachFromPool();

        if (auto* mv = dynamic_cast<MultiMicModulatorSamplerVoice*> (v))
            for (int i = 0; i < mv->getNumMicPositions(); ++i)
                mv->getStreamingVoice (i).getLoader().detachFromPool();
    }

    // A grouped collector holds counted references to the sounds and refers back to this sampler,
    // so it is let go before the sounds are deleted.
    setSoundCollector (nullptr);
    busy.store (true);

    // No memory figure or voice-buffer change for a sampler that goes: that work would be
    // queued under a weak reference to it, made after the controller cleared its references.
    delayUpdates = true;
    // Runs while the map still exists, because the pool that drops its dead entries is reached
    // through it. With the map gone first, that step would be skipped.
    deleteAllSounds();

    sampleMap = nullptr;

    // Weak references to the sampler read null from here on, so code that holds one no longer
    // reaches the sampler while its voices are being deleted.
    masterReference.clear();
    deleteAllVoices();
}

//==============================================================================
Processor* ModulatorSampler::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const ModulatorSampler*> (this)->getChildProcessor (index));
}

const Processor* ModulatorSampler::getChildProcessor (int index) const
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    if (index == SampleStartModulation)
        return getSampleStartChain();

    if (index == CrossFadeModulation)
        return getCrossFadeChain();

    return nullptr;
}

ModulatorChain* ModulatorSampler::getSampleStartChain() const noexcept
{
    return const_cast<ModulatorSampler*> (this)->getChainSlots()[2].getChain();
}

ModulatorChain* ModulatorSampler::getCrossFadeChain() const noexcept
{
    return const_cast<ModulatorSampler*> (this)->getChainSlots()[3].getChain();
}

//==============================================================================
float ModulatorSampler::getAttribute (int index) const
{
    // The voice limit is answered from the user's setting, not from the base, which holds the
    // multiplied value. With a setting of 32 and four crossfaded groups the base has 128;
    // returning that would multiply the limit again each time a stored state is restored.
    if (index < numModulatorSynthParameters)
        return index == VoiceLimit ? (float) voiceLimitSetting : ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case PreloadSize:           return (float) preloadSize.load();
        case BufferSize:            return (float) bufferSize.load();
        case VoiceAmount:           return (float) voiceAmount;
        case RRGroupAmount:         return (float) rrGroupAmount.load();
        case SamplerRepeatMode:     return (float) repeatMode.load();
        case PitchTracking:         return pitchTracking.load() ? 1.0f : 0.0f;
        case OneShot:               return oneShot.load() ? 1.0f : 0.0f;
        case CrossfadeGroups:       return crossfadeGroups.load() ? 1.0f : 0.0f;
        // Two flags are folded into one number: 0 is loaded, 1 is purged, 2 is lazy loading. Lazy
        // loading is tested first and wins over the purged flag.
        case Purged:                return lazyLoad.load() ? 2.0f : (purged.load() ? 1.0f : 0.0f);
        case Reversed:              return reversed.load() ? 1.0f : 0.0f;
        case UseStaticMatrix:       return useStaticMatrix ? 1.0f : 0.0f;
        // Stored as a count of steps of 6, so a stored 4 reads as 24. A value that is not a
        // multiple of 6 does not come back as set: 20 is stored as 3 and reads as 18.
        case LowPassEnvelopeOrder:  return (float) (lowPassEnvelopeOrder.load() * 6);
        // The time-stretch settings are a set of options that go through setTimestretchOptions(),
        // so there is no single number to answer here.
        case Timestretching:        return -1.0f;
        default:                    return -1.0f;
    }
}

// These defaults are separate from the fallbacks in restoreState(): pitch tracking defaults to on
// here, while a state without that property restores it as off.
float ModulatorSampler::getDefaultValue (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case PreloadSize:           return (float) defaultPreloadSize;
        case BufferSize:            return (float) defaultBufferSize;
        case VoiceAmount:           return 64.0f;
        case RRGroupAmount:         return 1.0f;
        case SamplerRepeatMode:     return (float) RepeatMode::KillSecondOldestNote;
        case PitchTracking:         return 1.0f;
        case Timestretching:        return -1.0f;
        default:                    return 0.0f;
    }
}

void ModulatorSampler::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    // A whole-number attribute has no value for these (and converting them is undefined).
    const auto isWholeNumber = index == PreloadSize || index == BufferSize || index == VoiceAmount || index == RRGroupAmount
                            || index == SamplerRepeatMode || index == Purged || index == LowPassEnvelopeOrder;

    if (isWholeNumber && ! std::isfinite (newValue))
        return;

    switch (index)
    {
        case PreloadSize:       setPreloadSize ((int) newValue); break;

        case BufferSize:
        {
            // The value is stored at once and the function reads it when it runs, so after two
            // quick changes both runs size the buffers for the later one. The false below lets the
            // scripting thread run the function directly as well.
            bufferSize.store ((int) newValue);

            killAllVoicesAndCall ([] (Processor* p)
            {
                static_cast<ModulatorSampler*> (p)->resizeStreamingBuffers();
                return SafeFunctionCall::OK;
            }, false);

            break;
        }

        case VoiceAmount:       applyVoiceCount ((int) newValue); break;
        case RRGroupAmount:     setRRGroupAmount ((int) newValue); break;
        case SamplerRepeatMode: repeatMode.store ((int) newValue); break;
        case PitchTracking:     pitchTracking.store (newValue > 0.5f); break;
        case OneShot:           oneShot.store (newValue > 0.5f); break;

        case CrossfadeGroups:
            // The group amount stays as set: groups beyond the crossfade tables are silent
            // while crossfade groups are on and play again in round robin once they are off.
            crossfadeGroups.store (newValue > 0.5f);
            // The limit's factor is the whole group amount while groups are crossfaded and the
            // number of active groups otherwise, so the switch changes the product even though the
            // setting stays.
            refreshVoiceLimit();
            break;

        case Purged:
        {
            // Rounded so that a value from a continuous control still picks a mode: 1.6 gives 2. A
            // result other than 1 or 2 counts as not purged.
            const auto mode = juce::roundToInt (newValue);

            if (mode == 2)
            {
                // The sounds are unpurged first and without a preload of their own, because the
                // lazy-load change that follows preloads them with size 0. setPurged() also
                // records the request, which makes a purge still waiting in the queue drop out.
                setPurged (false, false);
                setLazyLoad (true, true);
                break;
            }

            // Leaving lazy loading presets the flag to the opposite of the target, so that the
            // purge or unpurge that follows always runs.
            if (lazyLoad.load())
            {
                lazyLoad.store (false);
                purged.store (mode != 1);
                requestedPurged.store (mode != 1);

                // The voices give up their loading jobs with the flag; the purge or unpurge
                // below preloads and counts the memory.
                killAllVoicesAndCall ([] (Processor* p)
                {
                    static_cast<ModulatorSampler*> (p)->resizeStreamingBuffers();
                    return SafeFunctionCall::OK;
                });
            }

            // Example: going from mode 2 to mode 0, the block above has set both purge flags to
            // true. This call with false therefore passes the equality test in setPurged() and
            // queues the full preload that lazy loading had left out.
            setPurged (mode == 1, true);
            break;
        }

        case Reversed:          setReversed (newValue > 0.5f); break;
        case UseStaticMatrix:   useStaticMatrix = newValue > 0.5f; break;
        case LowPassEnvelopeOrder:
        {
            // Kept where order x 6 still fits an int, so a huge value keeps its sign.
            constexpr auto maxOrder = (float) (std::numeric_limits<int>::max() / 6 - 64);
            // The limit keeps a margin of 64 because a float near 358 million moves in steps of
            // 32, so its rounding cannot push the limit past max / 6. The stored order is not yet
            // a usable stage count; getNumEnvelopeFilterStages() brings it into range.
            lowPassEnvelopeOrder = juce::roundToInt (juce::jlimit (-maxOrder, maxOrder, newValue / 6.0f));

            if (envelopeFilter != nullptr)
                envelopeFilter->setNumActiveStages (getNumEnvelopeFilterStages());

            break;
        }
        default:                break;
    }
}

//==============================================================================
void ModulatorSampler::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // The voices may be rebuilt on the loading thread right now (a new sampler's constructor
    // asks for them): preparing them meanwhile would race it, so the preparation follows the
    // sampler's queued changes there. The audio stays suspended until they have all run.
    const auto onLoadingThread = getMainController()->getKillStateHandler().getCurrentThread()
                                     == MainController::KillStateHandler::SampleLoadingThread;

    if (! onLoadingThread && getMainController()->getSampleManager().hasPendingFunction (this))
    {
        // The queued function calls this method again, now on the loading thread, where the test
        // above is false. The second call thus does the work instead of queueing itself once more.
        runBehindQueuedJobs ([newSampleRate, newBlockSize] (Processor* p)
        {
            p->prepareToPlay (newSampleRate, newBlockSize);
            return SafeFunctionCall::OK;
        });

        return;
    }

    // These three values are read before the base class takes over the new rate and block size;
    // afterwards there would be nothing left to compare with.
    const auto blockSizeChanged = newBlockSize > 0 && newBlockSize != getBlockSize();
    const auto previousSampleRate = getSampleRate();
    const auto previousPreload = getEffectivePreloadSize();

    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    // The block size is the lower bound of the effective preload size, so a new block size can
    // change it. With a preload of 256 and a factor of 1, going from blocks of 512 to 1024 raises
    // it from 512 to 1024, and the sounds must be preloaded again.
    if (getEffectivePreloadSize() != previousPreload)
        reapplyPreloadSizes();

    if (blockSizeChanged)
    {
        // The voices read the scratch buffers and the filter bank that this replaces.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        updateMemoryFigure();

        if (envelopeFilter != nullptr)
            createEnvelopeFilter();
    }
    else if (envelopeFilter != nullptr && getSampleRate() > 0.0 && getSampleRate() != previousSampleRate)
    {
        // The filter's coefficients belong to the rate: a new rate alone needs a new bank too.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        createEnvelopeFilter();
    }

    if (auto* gm = getGroupManager(); gm != nullptr && newBlockSize > 0 && newSampleRate > 0.0)
    {
        juce::dsp::ProcessSpec spec { newSampleRate, (juce::uint32) newBlockSize, (juce::uint32) getMatrix().getNumSourceChannels() };
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        gm->prepare (spec);
    }
}

void ModulatorSampler::onSuspendStateChanged (bool isSuspended)
{
    // While no editor shows the map, its listeners hear nothing; heavy changes wait for the resume.
    if (sampleMap != nullptr)
        sampleMap->suspendNotifications (isSuspended);
}

void ModulatorSampler::nonRealtimeModeChanged (bool isNonRealtime)
{
    // a host's switch beside the loading thread's rebuild of the voices
    forEachVoiceBesideRebuilds ([isNonRealtime] (juce::SynthesiserVoice* v)
    {
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sv->setNonRealtime (isNonRealtime);
    });
}

//==============================================================================
juce::ValueTree ModulatorSampler::exportState() const
{
    auto v = ModulatorSynth::exportState();

    // The stored order puts the repeat mode before the group amount.
    for (auto i : { PreloadSize, BufferSize, VoiceAmount, SamplerRepeatMode, RRGroupAmount,
                    PitchTracking, OneShot, CrossfadeGroups, Purged, Reversed })
        v.setProperty (*ModulatorSamplerIds::getAttributeId (i), (double) getAttribute (i), nullptr);

    v.setProperty (ModulatorSamplerIds::numChannels, numMicPositions.load(), nullptr);
    v.setProperty (ModulatorSamplerIds::useStaticMatrix, (double) getAttribute (UseStaticMatrix), nullptr);

    juce::ValueTree channels (ModulatorSamplerIds::channels);

    // Records beyond the current position count are not stored, so the number of children matches
    // the numChannels property written above.
    for (int i = 0; i < numMicPositions.load(); ++i)
        channels.addChild (channelData[(size_t) i].exportState(), -1, nullptr);

    v.addChild (channels, -1, nullptr);

    if (timestretchOptions.isEnabled())
        v.addChild (timestretchOptions.exportState(), -1, nullptr);

    for (int i = 0; i < numCrossfadeTables; ++i)
        v.setProperty (ModulatorSamplerIds::getTableId (i), getTableUnchecked (i)->exportData(), nullptr);

    // Layers that the map did not bring (a script made them) are kept with the sampler.
    if (auto* gm = getGroupManager(); gm != nullptr && ! sampleMap->isTreeSet())
        v.addChild (gm->getLayerData().createCopy(), -1, nullptr);

    sampleMap->exportToSamplerState (v);

    return v;
}

void ModulatorSampler::restoreState (const juce::ValueTree& v)
{
    using Ids = ModulatorSamplerIds;
    constexpr auto quiet = dispatch::DispatchType::ignore;

    auto& sampleManager = getMainController()->getSampleManager();
    sampleManager.setCurrentPreloadMessage ("Loading " + getId());

    // A missing or zero preload size leaves the current one in place. setPreloadSize() treats 0 as
    // no change too.
    if (const auto p = (int) v.getProperty (Ids::preloadSize, 0); p != 0)
        setAttribute (PreloadSize, (float) p, quiet);

    // Comes before the position count, because setMicPositionCount() asks this flag whether it may
    // resize the routing matrix and replace its connections.
    setAttribute (UseStaticMatrix, (float) v.getProperty (Ids::useStaticMatrix, false), quiet);
    applyAttribute (BufferSize, (float) v.getProperty (Ids::bufferSize, defaultBufferSize));
    setAttribute (PitchTracking, (float) v.getProperty (Ids::pitchTracking, false), quiet);
    setAttribute (OneShot, (float) v.getProperty (Ids::oneShot, false), quiet);

    // The count has to be set before the channel records are read back: setMicPositionCount()
    // resets level and suffix of every record and would wipe restored values if it ran later.
    if (const auto n = (int) v.getProperty (Ids::numChannels, 1); n != numMicPositions.load())
        setMicPositionCount (n);

    if (const auto channels = v.getChildWithName (Ids::channels); channels.isValid())
        for (int i = 0; i < juce::jmin (numMicPositions.load(), channels.getNumChildren()); ++i)
            channelData[(size_t) i].restoreState (channels.getChild (i));

    // Follows the position count because applyVoiceCount() takes that count along for its rebuild.
    // Without the property the present amount is passed, which changes nothing unless a group
    // dictates another amount.
    applyVoiceCount ((int) v.getProperty (Ids::voiceAmount, voiceAmount));

    setAttribute (Reversed, (float) v.getProperty (Ids::reversed, false), quiet);
    setAttribute (SamplerRepeatMode, (float) v.getProperty (Ids::samplerRepeatMode, 0), quiet);
    setAttribute (Purged, (float) v.getProperty (Ids::purged, false), quiet);

    sampleMap->restoreFromSamplerState (v);

    setAttribute (CrossfadeGroups, (float) v.getProperty (Ids::crossfadeGroups, false), quiet);
    setAttribute (RRGroupAmount, (float) v.getProperty (Ids::rrGroupAmount, 0), quiet);

    if (const auto layers = v.getChildWithName (SampleMap::Ids::Layers); layers.isValid())
    {
        // exportState() writes the layers with the sampler only while this flag is off, so
        // clearing it keeps layers that came from a sampler state in the next export.
        sampleMap->clearTreeSetFlag();
        enableGroupManager (true);

        ComplexGroupManager::ScopedUpdateDelayer sud (*getGroupManager());
        auto target = getGroupManager()->getLayerData();

        // A stored layer the manager refuses is reported and left out; the rest of the state
        // is restored all the same.
        for (const auto& child : layers)
        {
            // A tree node can have only one parent, so the layer is copied before it joins the
            // manager's data, and the state being restored stays unchanged.
            auto copy = child.createCopy();

            try
            {
                target.appendChild (copy, nullptr);
            }
            catch (const juce::Result& r)
            {
                // The tree inserts a child before it tells its listeners. A refusal thrown from a
                // listener therefore finds the layer already in place, and it has to be taken out
                // again.
                target.removeChild (copy, nullptr);
                getMainController()->getCodeHandler().postConsoleMessage (r.getErrorMessage(), 1, this);
            }
        }
    }

    TimestretchOptions options;
    options.restoreState (v.getChildWithName (TimestretchOptions::treeType));
    setTimestretchOptions (options);

    for (int i = 0; i < numCrossfadeTables; ++i)
        getTableUnchecked (i)->restoreData (v.getProperty (Ids::getTableId (i)).toString());

    ModulatorSynth::restoreState (v);
}

//==============================================================================
bool ModulatorSampler::killAllVoicesAndCall (const SafeFunctionCall::Function& f, bool restrictToSampleLoadingThread)
{
    auto* mc = getMainController();
    auto& handler = mc->getKillStateHandler();
    const auto thread = handler.getCurrentThread();

    const auto isLoadingThread = thread == KSH::SampleLoadingThread
                              || (! restrictToSampleLoadingThread && thread == KSH::ScriptingThread);

    // This is what lets these calls nest: a function already running on the loading thread under
    // the sample lock can call reapplyPreloadSizes(), and the preload is done before the next
    // statement, so a memory count after it sees the new buffers.
    if (isLoadingThread && (LockHelpers::isLockedBySameThread (mc, LockHelpers::SampleLock) || ! isLive()))
    {
        f (this);
        return true;
    }

    return handler.killVoicesAndCall (this, f, KSH::SampleLoadingThread);
}

// Returns true if the function has already run and false if it was queued. Queueing behind pending
// work keeps the order, so the function sees the result of changes requested before it.
bool ModulatorSampler::runBehindQueuedJobs (const SafeFunctionCall::Function& f)
{
    if (getMainController()->getSampleManager().hasPendingFunction (this))
    {
        getMainController()->getSampleManager().addDeferredFunction (this, f);
        return false;
    }

    f (this);
    return true;
}

//==============================================================================
void ModulatorSampler::loadSampleMap (const PooledFileReference& reference)
{
    // Loading the map that is already there does nothing, which is why reloadSampleMap() clears
    // the sampler before it calls this.
    if (sampleMap->getReference() == reference)
        return;

    // The earlier value is kept and put back at the end, so a load inside a longer busy phase does
    // not end that phase early.
    const auto wasBusy = busy.exchange (true);

    {
        SpinReadWriteLock::ScopedWriteLock sl (soundLock);
        sampleMap->loadFromPool (reference);
    }

    busy.store (wasBusy);
}

void ModulatorSampler::reloadSampleMap()
{
    // Copied before anything is cleared and captured by value, because the function clears the map
    // first and then needs to know what to load.
    const auto reference = sampleMap->getReference();

    if (! reference.isValid())
        return;

    killAllVoicesAndCall ([reference] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);
        s->clearSampleMap (dispatch::DispatchType::ignore);
        s->loadSampleMap (reference);
        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::loadSampleMapFromValueTree (const juce::ValueTree& tree)
{
    // Copies of a tree handle share their data. The deep copy lets the caller change or drop its
    // tree while the function is still waiting in the queue.
    const auto copy = tree.createCopy();

    killAllVoicesAndCall ([copy] (Processor* p)
    {
        static_cast<ModulatorSampler*> (p)->getSampleMap()->loadFromTree (copy);
        return SafeFunctionCall::OK;
    }, false);
}

void ModulatorSampler::clearSampleMap (dispatch::DispatchType notification)
{
    const auto wasBusy = busy.exchange (true);

    {
        // deleteAllSounds() takes this lock again on the same thread, so the code relies on the
        // lock accepting a nested write from its holder. The outer scope makes the deletion and
        // the clearing of the map one step for readers.
        SpinReadWriteLock::ScopedWriteLock sl (soundLock);
        deleteAllSounds();

        sampleMap->clear (notification);
    }

    busy.store (wasBusy);
}

void ModulatorSampler::deleteAllSounds()
{
    if (getNumSounds() == 0)
        return;

    // The voices are reset before the sounds are removed, so that none of them goes on playing
    // from a sound that is about to go.
    for (auto* v : voices)
        static_cast<ModulatorSynthVoice*> (v)->resetVoice();

    {
        // Iterations on other threads (memory counts of lazy-load starts) see all or none.
        SpinReadWriteLock::ScopedWriteLock writeLock (soundLock);
        // Deleting all sounds, deleting one and adding one take the locks in the same order,
        // soundLock first and the sample lock second. Reversing it in one place could make two
        // threads wait for each other.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::SampleLock);

        // Marked before the list is cleared, because a sound can outlive it: a collector holds
        // counted references until it sorts again.
        for (int i = 0; i < getNumSounds(); ++i)
            if (auto* s = getSamplerSound (i))
                s->setDeletePending();

        clearSounds();

        // Has to follow clearSounds(), as an entry counts as dead only after the sampler has given
        // up its reference. The map is already null if this runs late in the sampler's life.
        if (auto* pool = sampleMap != nullptr ? sampleMap->getSoundPool() : nullptr)
            pool->dropDeadEntries();

        // The filter bank belongs to sounds with a low-pass envelope. The next such sound brings a
        // new one through addSamplerSound().
        envelopeFilter = nullptr;
    }

    if (! delayUpdates)
    {
        updateMemoryFigure();
        notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
    }
}

void ModulatorSampler::deleteSound (int index)
{
    auto* sound = getSound (index).get();

    if (sound == nullptr)
        return;

    // Only voices playing this very sound are stopped; notes on other sounds are left alone.
    for (auto* v : voices)
        if (v->getCurrentlyPlayingSound().get() == sound)
            static_cast<ModulatorSynthVoice*> (v)->resetVoice();

    {
        SpinReadWriteLock::ScopedWriteLock writeLock (soundLock);
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::SampleLock);

        // A collector may still list it until it sorts again.
        static_cast<ModulatorSamplerSound*> (sound)->setDeletePending();
        // Later sounds move down by one index, so code that deletes several by index should go
        // from the highest to the lowest.
        removeSound (index);
    }

    if (! delayUpdates)
    {
        updateMemoryFigure();
        notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
    }
}

void ModulatorSampler::addSamplerSound (ModulatorSamplerSound* sound)
{
    // A position switched off before the sound came stays off for it: the map's preload that
    // follows leaves those samples unloaded, and the voices skip them.
    if (sound != nullptr && sound->getNumMicPositions() > 1)
        for (int i = 0; i < juce::jmin (sound->getNumMicPositions(), maxMicPositions); ++i)
            if (! channelData[(size_t) i].enabled.load())
                sound->setMicPurged (i, true);

    SpinReadWriteLock::ScopedWriteLock writeLock (soundLock);
    LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::SampleLock);
    addSound (sound);

    if (sound != nullptr)
        createEnvelopeFilterIfNeeded (*sound);
}

void ModulatorSampler::createEnvelopeFilterIfNeeded (const ModulatorSamplerSound& sound)
{
    // The first sound with a low-pass envelope brings the voices' filter bank.
    if (envelopeFilter != nullptr || ! sound.hasEnvelope (ModulatorSamplerSound::EnvelopeTable::LowPass))
        return;

    LockHelpers::ScopedTypeLock al (getMainController(), LockHelpers::AudioLock, isLive());

    // Tested again under the lock, because another thread may have made the filter while this one
    // was waiting for it.
    if (envelopeFilter == nullptr)
        createEnvelopeFilter();
}

ModulatorSamplerSound* ModulatorSampler::getSamplerSound (int index) const noexcept
{
    // The sounds change only while the voices are killed, so the audio thread reads the
    // array without the synthesiser's lock.
    if (! juce::isPositiveAndBelow (index, sounds.size()))
        return nullptr;

    return static_cast<ModulatorSamplerSound*> (sounds.getObjectPointerUnchecked (index));
}

//==============================================================================
void ModulatorSampler::applyVoiceCount (int newVoiceAmount)
{
    // Inside a group, the group's voice count replaces the requested one, whatever was asked for.
    if (auto* g = getGroup())
        newVoiceAmount = g->getVoiceCount();

    newVoiceAmount = juce::jlimit (1, maxVoiceAmount, newVoiceAmount);

    // An unchanged amount causes no rebuild. setMicPositionCount() needs one even then, so it
    // requests rebuildVoices() itself.
    if (newVoiceAmount == voiceAmount)
        return;

    voiceAmount = newVoiceAmount;

    // The limit follows the amount down but not up again: going from 64 voices to 16 lowers a
    // limit of 32 to 16, and returning to 64 voices leaves it at 16.
    if (voiceLimitSetting > voiceAmount)
        setAttribute (VoiceLimit, (float) voiceAmount, dispatch::DispatchType::async);

    const auto numPositions = numMicPositions.load();

    killAllVoicesAndCall ([newVoiceAmount, numPositions] (Processor* p)
    {
        static_cast<ModulatorSampler*> (p)->rebuildVoices (newVoiceAmount, numPositions);
        return SafeFunctionCall::OK;
    }, false);
}

// Replaces every voice, so it must run where no voice is playing, as through
// killAllVoicesAndCall(). One position gets the plain voice class and more positions get the
// multi-microphone class, which is why a change of the position count needs new voices and not
// just new settings.
void ModulatorSampler::rebuildVoices (int amount, int numPositions)
{
    deleteAllVoices();

    for (int i = 0; i < amount; ++i)
    {
        ModulatorSynthVoice* v = nullptr;

        if (numPositions == 1)
            v = new ModulatorSamplerVoice (this);
        else
            v = new MultiMicModulatorSamplerVoice (this, numPositions);

        addVoice (v);

        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
        {
            sv->setStreamingSampleFormat (temporaryBufferIsFloat);

            // Before the host has given a sample rate the voices stay unprepared; prepareToPlay()
            // of the sampler prepares them later.
            if (getSampleRate() > 0.0)
                sv->prepareToPlay (getSampleRate(), getBlockSize());

            sv->setTimestretchOptions (appliedTimestretchOptions);
        }
    }

    // The settings another thread may change meanwhile are read now, under the lock their
    // setters walk the voices with: a value stored again here would undo a newer one.
    applyKillFadeFactorToVoices();
    applyReleaseStartSettingToVoices();

    // The host's offline rendering reached the deleted voices only: the new ones take the mode
    // requested last, which the audio thread's next switch gives every voice as well.
    nonRealtimeModeChanged (getMainController()->getSampleManager().isNonRealtime());
    updateMemoryFigure();
    // Comes last because the new voices get their streaming buffer size, their need for buffers
    // and their lazy-load mode here.
    resizeStreamingBuffers();
}

void ModulatorSampler::setVoiceLimit (int newVoiceLimit)
{
    voiceLimitSetting = juce::jmax (minVoiceLimit, newVoiceLimit);
    refreshVoiceLimit();
}

void ModulatorSampler::refreshVoiceLimit()
{
    // With crossfaded groups a note can sound in all groups together, so the limit is scaled by
    // the full group amount. Otherwise it is scaled by the active groups, counted as at least one
    // so that the limit cannot become zero.
    const auto factor = crossfadeGroups.load() ? rrGroupAmount.load()
                                               : juce::jmax (1, (int) currentGroupState.numActiveGroups);

    // A setting of 32 with four crossfaded groups gives the base class a limit of 128, which
    // leaves room for 32 notes.
    ModulatorSynth::setVoiceLimit (voiceLimitSetting * factor);
}

void ModulatorSampler::setMicPositionCount (int numPositions)
{
    // The count is clamped and swapped in one step. The earlier count is needed at the end, to
    // tell added positions from those that were there before.
    const auto previousCount = numMicPositions.exchange (juce::jlimit (1, maxMicPositions, numPositions));

    if (! useStaticMatrix)
    {
        auto& matrix = getMatrix();
        // Each position is a stereo pair. A static matrix skips this block, so routing made by
        // hand survives a map with another number of positions.
        matrix.setNumSourceChannels (2 * numMicPositions.load(), juce::sendNotification);
        matrix.clearAllConnections();

        const auto numDestinations = matrix.getNumDestinationChannels();

        // With two destinations the pairs are summed: for three positions, sources 0 to 5 go to 0,
        // 1, 0, 1, 0, 1. With another number of destinations, each source goes to the one with its
        // own number.
        for (int i = 0; i < 2 * numMicPositions.load(); ++i)
            matrix.addConnection (i, numDestinations == 2 ? i % 2 : i);
    }

    // The voice class follows the position count: rebuild even at the same amount.
    const auto amount = voiceAmount;
    const auto positions = numMicPositions.load();

    killAllVoicesAndCall ([amount, positions] (Processor* p)
    {
        static_cast<ModulatorSampler*> (p)->rebuildVoices (amount, positions);
        return SafeFunctionCall::OK;
    }, false);

    refreshVoiceLimit();

    for (int i = 0; i < maxMicPositions; ++i)
    {
        // A position the count adds starts on: the records beyond a smaller count were
        // switched off, and would otherwise keep the new position silent.
        auto& c = channelData[(size_t) i];
        // Going from two to four positions switches records 2 and 3 on and leaves the on or off
        // state of 0 and 1. Going back to two switches 2 and 3 off.
        const auto isAdded = i >= previousCount;
        c.enabled = (c.enabled.load() || isAdded) && i < numMicPositions.load();
        c.level = c.enabled.load() ? 1.0f : 0.0f;
        c.suffix = {};
    }
}

void ModulatorSampler::setMicPositionNames (const juce::StringArray& names)
{
    if (names.isEmpty())
        return;

    setMicPositionCount (names.size());

    // The names are written after the count is set, because setMicPositionCount() empties every
    // suffix.
    for (int i = 0; i < juce::jmin (names.size(), maxMicPositions); ++i)
        channelData[(size_t) i].suffix = names[i];

    notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
}

const ModulatorSampler::ChannelData& ModulatorSampler::getChannelData (int index) const noexcept
{
    // An index out of range gets the record of the first position, so the returned reference is
    // valid for any index.
    return channelData[(size_t) (juce::isPositiveAndBelow (index, numMicPositions.load()) ? index : 0)];
}

void ModulatorSampler::setMicEnabled (int index, bool shouldBeEnabled)
{
    if (! juce::isPositiveAndBelow (index, maxMicPositions))
        return;

    if (channelData[(size_t) index].enabled.load() == shouldBeEnabled)
        return;

    channelData[(size_t) index].enabled = shouldBeEnabled;
    // The flag changes at once, but the samples follow in an asynchronous update. Several switches
    // in a row are merged into one pass, which reads the final flags.
    asyncPurger.triggerAsyncUpdate();
}

void ModulatorSampler::AsyncPurger::handleAsyncUpdate()
{
    // Purging samples that a loader is creating would race it: look again a little later.
    if (auto* pool = sampler.getSampleMap() != nullptr ? sampler.getSampleMap()->getSoundPool() : nullptr;
        pool != nullptr && pool->isBusyLoading())
    {
        startTimer (busyPoolRetryMs);
        return;
    }

    sampler.applyMicPurges();
}

void ModulatorSampler::AsyncPurger::timerCallback()
{
    // A timer repeats until it is stopped. Stopping it makes this a single retry, and
    // handleAsyncUpdate() starts it again if the pool is still loading.
    stopTimer();
    triggerAsyncUpdate();
}

void ModulatorSampler::applyMicPurges()
{
    {
        // The inner scope ends the iterator, and with it the read count on the sounds, before the
        // preload is requested. Held any longer, it would keep writers of the sound list waiting.
        SoundIterator it (this);

        while (auto* sound = it.getNextSound())
        {
            if (sound->isPurged())
                continue;

            for (int i = 0; i < juce::jmin (sound->getNumMicPositions(), maxMicPositions); ++i)
                sound->setMicPurged (i, ! channelData[(size_t) i].enabled.load());
        }
    }

    reapplyPreloadSizes();
}

//==============================================================================
void ModulatorSampler::setPreloadMultiplier (int newFactor)
{
    newFactor = juce::jmax (1, newFactor);

    // Stores the new factor and compares it with the old in one step, so an unchanged factor does
    // not kill the voices. Values below 1 have been raised to 1 before.
    if (preloadScaleFactor.exchange (newFactor) == newFactor)
        return;

    killAllVoicesAndCall ([] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);

        if (s->getNumSounds() > 0)
            s->reapplyPreloadSizes();

        s->resizeStreamingBuffers();
        s->updateMemoryFigure();
        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setPurged (bool shouldBePurged, bool deferred)
{
    // Compared with the last request, not the flag: a deferred change has not set the flag
    // yet, and a request back to the old value must still queue its own change.
    if (requestedPurged.exchange (shouldBePurged) == shouldBePurged)
        return;

    auto apply = [shouldBePurged] (ModulatorSampler& s)
    {
        // The message is built from strings and the logger locks: not on the audio thread,
        // where a learned controller requests the change (and an unpurge of mode 2 is made).
        auto* mc = s.getMainController();

        if (mc->getKillStateHandler().getCurrentThread() != MainController::KillStateHandler::AudioThread)
            mc->getDebugLogger().logMessage ((shouldBePurged ? "**Purging samples** from " : "**Unpurging samples** from ") + s.getId());

        s.purged.store (shouldBePurged);
        SoundIterator it (&s);

        while (auto* sound = it.getNextSound())
            sound->setSoundPurged (shouldBePurged);
    };

    // The direct form sets the flags and leaves the preload buffers as they are; the caller is
    // responsible for a preload afterwards.
    if (! deferred)
    {
        apply (*this);
        return;
    }

    killAllVoicesAndCall ([apply, shouldBePurged] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);

        // A later request has taken over (lazy loading unpurges at once): this one is stale.
        if (s->requestedPurged.load() != shouldBePurged)
            return SafeFunctionCall::OK;

        // Example: a purge is requested and taken back before it ran. The first function finds the
        // request at false and leaves, and the second one applies the unpurge. The flags are set
        // before the preload because a position without an active state is then preloaded with
        // size 0, which frees its buffer.
        apply (*s);
        s->reapplyPreloadSizes();
        s->updateMemoryFigure();
        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setLazyLoad (bool shouldLoadLazily, bool deferred)
{
    if (lazyLoad.load() == shouldLoadLazily)
        return;

    // The flag is set at once, and the function below brings sounds and voices in line with it:
    // preloadEverySound() uses size 0 while it is on, and resizeStreamingBuffers() passes it to
    // the voices.
    lazyLoad.store (shouldLoadLazily);

    if (! deferred)
        return;

    killAllVoicesAndCall ([] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);

        if (s->getNumSounds() > 0)
            s->reapplyPreloadSizes();

        s->resizeStreamingBuffers();
        s->updateMemoryFigure();
        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setReversed (bool shouldBeReversed)
{
    // As in setPurged(), the new value is compared with the last request, because the flag itself
    // changes later, inside the queued function.
    if (requestedReversed.exchange (shouldBeReversed) == shouldBeReversed)
        return;

    killAllVoicesAndCall ([shouldBeReversed] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);
        s->reversed.store (shouldBeReversed);

        SoundIterator it (s);

        while (auto* sound = it.getNextSound())
            sound->setPlayReversed (shouldBeReversed);

        s->updateMemoryFigure();
        return SafeFunctionCall::OK;
    });
}

void ModulatorSampler::setPreloadSize (int newPreloadSize)
{
    killAllVoicesAndCall ([newPreloadSize] (Processor* p)
    {
        auto* s = static_cast<ModulatorSampler*> (p);

        // The comparison is made inside the function, against the size in force when it runs, so
        // several queued requests are judged in their order. Zero means no change.
        if (newPreloadSize != 0 && newPreloadSize != s->preloadSize.load())
        {
            s->preloadSize.store (newPreloadSize);
            s->reapplyPreloadSizes();
        }

        s->updateMemoryFigure();
        return SafeFunctionCall::OK;
    });
}

// The value -1 stands for the whole sample and is passed on unscaled. Other sizes are multiplied
// and raised to at least one block: 2048 with a factor of 2 gives 4096, while 128 with a factor of
// 1 and blocks of 512 gives 512.
int ModulatorSampler::getEffectivePreloadSize() const noexcept
{
    const auto size = preloadSize.load();

    if (size == -1)
        return -1;

    return juce::jmax (size * preloadScaleFactor.load(), getBlockSize());
}

void ModulatorSampler::reapplyPreloadSizes()
{
    if (getNumSounds() == 0)
        return;

    // While a preload of everything is still to come, the request is just noted and
    // runPendingPreload() carries it out later. This avoids loading the same samples twice.
    if (getMainController()->getSampleManager().isPreloadEverythingPending())
    {
        preloadPending.store (true);
        return;
    }

    killAllVoicesAndCall ([] (Processor* p)
    {
        return static_cast<ModulatorSampler*> (p)->preloadEverySound() ? SafeFunctionCall::OK
                                                                         : SafeFunctionCall::Aborted;
    });
}

void ModulatorSampler::runPendingPreload()
{
    if (! preloadPending.load())
        return;

    killAllVoicesAndCall ([] (Processor* p)
    {
        return static_cast<ModulatorSampler*> (p)->preloadEverySound() ? SafeFunctionCall::OK
                                                                         : SafeFunctionCall::Aborted;
    });
}

// Loads the start of every sample anew with the size now in force and returns false if the thread
// should exit or a sample fails to load. It stops at that point: sounds already done keep their
// new buffers and the rest keep their old ones.
bool ModulatorSampler::preloadEverySound()
{
    const auto size = lazyLoad.load() ? 0 : getEffectivePreloadSize();

    getMainController()->getDebugLogger().logMessage ("Changing preload size to " + juce::String (size) + " samples");

    // The voices read from the preload buffers, so they are reset before those are replaced.
    for (auto* v : voices)
        static_cast<ModulatorSynthVoice*> (v)->resetVoice();

    const auto shouldBeReversed = reversed.load();
    auto& progress = getMainController()->getSampleManager().getPreloadProgressValue();
    // At least 1, so that the progress is never divided by zero. Ten sounds with two positions
    // give 20 steps, and the third one reports 2 / 20 = 0.1.
    const auto numSamples = juce::jmax (1, getNumSounds() * numMicPositions.load());
    int numDone = 0;

    auto preload = [this, size] (StreamingSamplerSound& mic)
    {
        try
        {
            mic.setPreloadSize (mic.hasActiveState() ? size : 0, true);
            mic.closeFileHandle();
            return true;
        }
        catch (const StreamingSamplerSound::LoadingError& e)
        {
            const auto message = "Error at preloading sample " + mic.getFileName (true) + ": " + e.errorDescription;
            getMainController()->getDebugLogger().logMessage (message);
            getMainController()->setOverlayMessage (OverlayMessageBroadcaster::CustomErrorMessage, message);
            return false;
        }
    };

    SoundIterator it (this);

    while (auto* sound = it.getNextSound())
    {
        if (auto* thread = juce::Thread::getCurrentThread(); thread != nullptr && thread->threadShouldExit())
            return false;

        sound->recheckFiles();

        for (int i = 0; i < sound->getNumMicPositions(); ++i)
        {
            // Counted before the null test, so that a missing position also moves the progress on.
            progress.store ((double) numDone++ / (double) numSamples);

            auto* mic = sound->getMicPosition (i);

            if (mic == nullptr)
                continue;

            // A disabled position is purged, and the preload below then frees its buffer.
            if (sound->getNumMicPositions() > 1 && ! channelData[(size_t) juce::jmin (i, maxMicPositions - 1)].enabled.load())
                mic->setPurged (true);

            if (! preload (*mic))
                return false;
        }

        sound->setPlayReversed (shouldBeReversed);
    }

    updateReleaseStartAvailability();
    updateMemoryFigure();
    // Cleared only after a complete pass. After an abort the flag stays as it was, so a noted
    // request can still be carried out by runPendingPreload().
    preloadPending.store (false);
    notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
    return true;
}

bool ModulatorSampler::anySoundStreams() const
{
    // Lazily loaded sounds have a preload size of 0, so a note depends on streaming whatever the
    // buffers held before.
    if (lazyLoad.load())
        return true;

    SoundIterator it (this);

    // One active position that is not entirely in memory is enough, and the search ends there.
    // Purged positions do not count, as they are not played.
    while (auto* sound = it.getNextSound())
        for (int i = 0; i < sound->getNumMicPositions(); ++i)
            if (auto* mic = sound->getMicPosition (i); mic != nullptr && mic->hasActiveState() && ! mic->isEntireSampleLoaded())
                return true;

    return false;
}

void ModulatorSampler::resizeStreamingBuffers()
{
    // Stored before the loop, which hands it to the voices. updateMemoryFigure() compares against
    // it later and calls for this method again when the answer has changed.
    voicesHaveStreamingBuffers.store (anySoundStreams());

    for (auto* v : voices)
    {
        {
            // A latency skip finishing on the loading thread resets the same voice's chain slots
            // under this lock (the synth's voice-reset hook), while no audio runs to hold it.
            LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
            static_cast<ModulatorSynthVoice*> (v)->resetVoice();
        }

        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
        {
            // Here off the loading thread (a host restoring its state stops the audio, not the
            // reads its notes asked for), a read in hand would write into a resized buffer.
            waitUntilNoStreamingReadIsInHand (*sv);
            sv->setStreamBufferSize (preloadScaleFactor.load() * bufferSize.load());
            // When every active sample is entirely in memory, the voices are told that they need
            // no streaming buffers.
            sv->setStreamingBuffersNeeded (voicesHaveStreamingBuffers.load());
            sv->setPlayFromPurgeEnabled (lazyLoad.load());
        }
    }
}

juce::AudioBuffer<float>& ModulatorSampler::getSharedConversionBuffer (int blockSize)
{
    const auto needed = StreamingSamplerVoice::getConversionBufferSize (blockSize);

    // The buffer only grows, so a request for a smaller block does not allocate. All callers share
    // it, and growing it does not keep its contents.
    if (needed > sharedConversionBuffer.getNumSamples())
        sharedConversionBuffer.setSize (2, needed);

    return sharedConversionBuffer;
}

juce::AudioBuffer<float>& ModulatorSampler::getSharedVoiceBuffer (int blockSize)
{
    if (blockSize > sharedVoiceBuffer.getNumSamples())
    {
        sharedVoiceBuffer.setSize (2, blockSize);
        sharedVoiceBuffer.clear();

        // Growing the buffer can move its memory, so voices that already use it are pointed at the
        // new place. Without this they would go on writing to the old one.
        for (auto* v : voices)
            if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v); sv != nullptr && sv->isUsingSharedVoiceBuffer())
                sv->useSharedVoiceBuffer (sharedVoiceBuffer);
    }

    return sharedVoiceBuffer;
}

// Counts the memory of samples and voices. The full form also fits the shared buffers to the block
// size and the map's format, and may ask for the voices to be stopped. The fast form leaves
// buffers and voices alone and just counts and notifies.
void ModulatorSampler::updateMemoryFigure (bool fast)
{
    const auto blockSize = getBlockSize();

    // Does nothing until the map exists and a block size is known, as during construction;
    // prepareToPlay() calls again when the block size changes.
    if (sampleMap == nullptr || blockSize < 1)
        return;

    const auto isMonolith = sampleMap->getSaveMode() == 2;

    if (! fast)
    {
        // The voices take the new buffer with its kind.
        if (temporaryVoiceBuffer->isFloatingPoint() == isMonolith)
        {
            temporaryVoiceBuffer = std::make_unique<pemra::PemraSampleBuffer> (! isMonolith, 2, 0);
            temporaryBufferIsFloat = ! isMonolith;

            for (auto* v : voices)
                if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
                    sv->setStreamingSampleFormat (temporaryBufferIsFloat);
        }

        StreamingSamplerVoice::ensureBufferSize (*temporaryVoiceBuffer, blockSize, 8.0);
        // The last argument keeps memory that is already large enough, so a return to a smaller
        // block size does not allocate.
        stretchBuffer.setSize (2, 8 * blockSize, false, false, true);

        // The voices take streaming buffers only while a sound streams.
        if (anySoundStreams() != voicesHaveStreamingBuffers.load())
        {
            // This does not go round in circles: resizeStreamingBuffers() stores the new answer,
            // so the next count finds both sides equal.
            killAllVoicesAndCall ([] (Processor* p)
            {
                static_cast<ModulatorSampler*> (p)->resizeStreamingBuffers();
                return SafeFunctionCall::OK;
            });
        }
    }

    std::int64_t sampleMemory = 0;
    double largestPitchRatio = 8.0;

    {
        SoundIterator it (this);

        while (auto* sound = it.getNextSound())
        {
            for (int i = 0; i < sound->getNumMicPositions(); ++i)
                if (auto* mic = sound->getMicPosition (i))
                    sampleMemory += (std::int64_t) mic->getActualPreloadSize();

            largestPitchRatio = juce::jmax (largestPitchRatio, sound->getHighestPitchRatio());
        }
    }

    // The buffer already covers a pitch ratio of 8, three octaves up. A sound that can go higher
    // gets its own ratio plus a fifth: a ratio of 10 asks for 12.
    if (! fast && largestPitchRatio > 8.0)
        StreamingSamplerVoice::ensureBufferSize (*temporaryVoiceBuffer, blockSize, 1.2 * largestPitchRatio);

    const std::int64_t bytesPerVoice = (isMonolith ? 8 : 16) * (std::int64_t) numMicPositions.load() * bufferSize.load();
    // With 64 voices, one position, a buffer size of 4096 and no monolith, the voices count 64 x
    // 16 x 4096 = 4194304 bytes, which getMemoryUsageText() shows as "4.00MB" before any samples
    // are added. The sum is in 64 bits because large libraries exceed an int.
    memoryUsage.store ((std::int64_t) voices.size() * bytesPerVoice + sampleMemory);

    notifyOtherChange (soundsChanged, dispatch::DispatchType::async);

    if (auto* pool = sampleMap->getSoundPool())
        pool->triggerAsyncChangeMessage();
}

double ModulatorSampler::readDiskLoad()
{
    // The loading thread deletes and adds voices under this lock; the audio thread never takes it.
    const juce::ScopedLock sl (lock);
    double sum = 0.0;

    for (auto* v : voices)
        if (auto* sv = dynamic_cast<ModulatorSamplerVoice*> (v))
            sum += sv->readDiskLoad();

    // The voices report fractions and the result is a percentage: loads of 0.05 and 0.1 give 15.
    return 100.0 * sum;
}

juce::String ModulatorSampler::getMemoryUsageText() const
{
    return juce::String ((double) memoryUsage.load() / (1024.0 * 1024.0), 2) + "MB";
}

//==============================================================================
juce::String ModulatorSampler::getSampleMapReferenceString() const
{
    return sampleMap->getReference().getReferenceString();
}

//==============================================================================
void ModulatorSampler::createEnvelopeFilter()
{
    // The new bank is made ready in a local variable and then moved into place, so voices do not
    // meet a half-prepared one. Callers hold the audio lock where voices may be running, because
    // the move destroys the old bank. Without a sample rate it stays unprepared until
    // prepareToPlay() brings a rate and a new bank.
    auto newFilter = std::make_unique<EnvelopeFilterBank>();

    // A channel of state for every channel that a multi-microphone voice renders.
    if (getSampleRate() > 0.0)
        newFilter->prepare (getSampleRate(), juce::jmax (1, getBlockSize()), 2 * maxMicPositions);

    newFilter->setNumActiveStages (getNumEnvelopeFilterStages());
    envelopeFilter = std::move (newFilter);
}

int ModulatorSampler::getNumEnvelopeFilterStages() const noexcept
{
    // The stored order can be zero, negative or huge, as the attribute keeps what was set; the
    // filter gets at least one stage and at most numStages.
    return juce::jlimit (1, EnvelopeFilterBank::numStages, lowPassEnvelopeOrder.load());
}

//==============================================================================
void ModulatorSampler::setPreviewSound (ModulatorSamplerSound* sound, int micIndex, int startOffset)
{
    // The same sound again changes nothing, even with another position or start offset. To play it
    // anew, the preview has to be set to null first.
    if (sound == previewSound.get())
        return;

    previewSound = sound;

    if (sound == nullptr)
    {
        getMainController()->stopBufferToPlay();
        return;
    }

    // Limited by both the sampler's and the sound's positions: with three in the sampler and one
    // in the sound, index 2 becomes 0.
    const auto mic = juce::jlimit (0, juce::jmax (0, juce::jmin (numMicPositions.load(), sound->getNumMicPositions()) - 1), micIndex);
    // The counted pointer travels with the queued function and keeps the sound alive until it has
    // run, even if the sampler deletes it meanwhile.
    const ModulatorSamplerSound::Ptr soundToPlay (sound);

    killAllVoicesAndCall ([soundToPlay, mic, startOffset] (Processor* p)
    {
        SamplePreviewer::playSoundBuffer (*static_cast<ModulatorSampler*> (p), *soundToPlay, mic, startOffset);
        return SafeFunctionCall::OK;
    });
}

//==============================================================================
std::uint8_t ModulatorSampler::getHeldKeyVelocity (int noteNumber) const noexcept
{
    return juce::isPositiveAndBelow (noteNumber, 128) ? heldKeyVelocities[(size_t) noteNumber].load() : 0;
}

void ModulatorSampler::updateHeldKeyDisplay (const OrvoEvent& e)
{
    // Keys are shown at the transposed pitch, so a note-off must carry the same transposition as
    // its note-on to clear the same key. Results outside 0 to 127 are dropped.
    const auto note = e.getNoteNumber() + e.getTransposeAmount();

    if (juce::isPositiveAndBelow (note, 128))
        heldKeyVelocities[(size_t) note].store ((std::uint8_t) (e.isNoteOn() ? e.getVelocity() : 0));
}

void ModulatorSampler::clearDisplayForVoice (int noteNumberWithTranspose)
{
    // Unlike updateHeldKeyDisplay(), a note outside the range is clamped and not dropped: 130
    // clears key 127.
    heldKeyVelocities[(size_t) juce::jlimit (0, 127, noteNumberWithTranspose)].store (0);
    playbackPosition.store (-1.0);
    lastStartedSound.store (nullptr);
    notifyOtherChange (soundsChanged, dispatch::DispatchType::async);
}

int ModulatorSampler::getDisplaySelection (const juce::Identifier& id) const noexcept
{
    if (id == SampleIds::RRGroup)
        return groupDisplaySelection;

    // Both ends of the velocity range share one selection, so toggling through either of them
    // affects both.
    if (id == SampleIds::LoVel || id == SampleIds::HiVel)
        return velocityDisplaySelection;

    return 0;
}

void ModulatorSampler::toggleDisplaySelection (const juce::Identifier& id, int value) noexcept
{
    // The value -1 means that nothing is selected. From there a call with 3 selects 3, and the
    // next call returns to -1 whatever value it brings.
    auto toggle = [value] (int& selection) { selection = selection == -1 ? value : -1; };

    if (id == SampleIds::RRGroup)
        toggle (groupDisplaySelection);
    else if (id == SampleIds::LoVel || id == SampleIds::HiVel)
        toggle (velocityDisplaySelection);
}

//==============================================================================
int ModulatorSampler::getNumActiveVoices() const
{
    if (purged.load())
        return 0;

    int numEnabled = 0;

    for (int i = 0; i < numMicPositions.load(); ++i)
        if (channelData[(size_t) i].enabled.load())
            ++numEnabled;

    // Each voice plays every enabled position, so ten voices with two enabled positions count as
    // 20.
    return ModulatorSynth::getNumActiveVoices() * numEnabled;
}

ORVO_AUDIO_HOT_PATH void ModulatorSampler::renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents)
{
    // A purged sampler returns before the base class sees the block, so the events in it start and
    // stop no voices.
    if (purged.load())
        return;

    if (appliedTimestretchOptions.getMode() == TimestretchOptions::Mode::TimeVariant)
    {
        // The ratio is read once and given to all active voices before the block is rendered, so
        // they stretch by the same amount throughout it. The cast holds because rebuildVoices()
        // creates only sampler voices.
        const auto ratio = getCurrentTimestretchRatio();
        auto& active = getActiveVoices();

        for (int i = 0; i < active.size(); ++i)
            static_cast<ModulatorSamplerVoice*> (active[i])->setTimestretchRatio (ratio);
    }

    {
        // The reads the voices ask for during the block wake the loading thread once, after it.
        const SampleThreadPool::ScopedWakeUpHold wakeUpHold (getMainController()->getSampleManager().getGlobalSampleThreadPool());
        ModulatorSynth::renderSynthBlock (outputBuffer, inputEvents);
    }

    // Comes after the base class has handled the block's events; a purged sampler does not get
    // here.
    consumeEventGroupTable();
}

} // namespace orvo

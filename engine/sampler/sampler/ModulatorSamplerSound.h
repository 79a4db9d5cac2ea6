#pragma once

#include "engine/foundation/helpers/PrefetchQueue.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/sampler/sampler/SynthSoundWithBitmask.h"
#include "engine/sampler/streaming/StreamingSamplerSound.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvo
{

class EnvelopeDisplay;

class PooledUIUpdater;

/** The keys of a "sample" tree. */
namespace SampleIds
{
#define ORVO_DECLARE_SAMPLE_ID(name) static const juce::Identifier name (#name);
    ORVO_DECLARE_SAMPLE_ID (ID)
    ORVO_DECLARE_SAMPLE_ID (FileName)
    ORVO_DECLARE_SAMPLE_ID (Root)
    ORVO_DECLARE_SAMPLE_ID (HiKey)
    ORVO_DECLARE_SAMPLE_ID (LoKey)
    ORVO_DECLARE_SAMPLE_ID (HiVel)
    ORVO_DECLARE_SAMPLE_ID (LoVel)
    ORVO_DECLARE_SAMPLE_ID (LowerVelocityXFade)
    ORVO_DECLARE_SAMPLE_ID (UpperVelocityXFade)
    ORVO_DECLARE_SAMPLE_ID (RRGroup)
    ORVO_DECLARE_SAMPLE_ID (Volume)
    ORVO_DECLARE_SAMPLE_ID (Pan)
    ORVO_DECLARE_SAMPLE_ID (Pitch)
    ORVO_DECLARE_SAMPLE_ID (Normalized)
    ORVO_DECLARE_SAMPLE_ID (NormalizedPeak)
    ORVO_DECLARE_SAMPLE_ID (SampleStart)
    ORVO_DECLARE_SAMPLE_ID (SampleEnd)
    ORVO_DECLARE_SAMPLE_ID (SampleStartMod)
    ORVO_DECLARE_SAMPLE_ID (LoopEnabled)
    ORVO_DECLARE_SAMPLE_ID (LoopStart)
    ORVO_DECLARE_SAMPLE_ID (LoopEnd)
    ORVO_DECLARE_SAMPLE_ID (LoopXFade)
    ORVO_DECLARE_SAMPLE_ID (ReleaseStart)
    ORVO_DECLARE_SAMPLE_ID (SampleState)
    ORVO_DECLARE_SAMPLE_ID (Reversed)
    ORVO_DECLARE_SAMPLE_ID (NumQuarters)
    ORVO_DECLARE_SAMPLE_ID (GainTable)
    ORVO_DECLARE_SAMPLE_ID (PitchTable)
    ORVO_DECLARE_SAMPLE_ID (LowPassTable)
    ORVO_DECLARE_SAMPLE_ID (Duplicate)
#undef ORVO_DECLARE_SAMPLE_ID
}

/** One mapped sample: a "sample" tree and one streamed sound per microphone position.

    The tree is the stored truth. Writes go through setSampleProperty(), which keeps the
    properties consistent with each other; whoever listens to the tree hands each change back
    through applyPropertyValue() (or, for the streaming properties, setStreamingProperty() on
    the loading thread once the voices are silent). Voices read only the cached values, which
    are plain members or atomics, so their queries never lock or allocate.
*/
class ModulatorSamplerSound  : public SynthSoundWithBitmask
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModulatorSamplerSound>;
    using MicSounds = juce::ReferenceCountedArray<StreamingSamplerSound>;

    class EnvelopeTable;

    /** Takes the loaded microphone positions (in the order of the tree's children) and
        restores every stored property onto them, building each preload buffer once at the
        end. The undo manager may be null.
    */
    ModulatorSamplerSound (const juce::ValueTree& sampleTree, juce::UndoManager* undoManager,
                           const MicSounds& micPositions, float crossfadeGamma = 1.0f);
    ~ModulatorSamplerSound() override;

    //==============================================================================
    bool appliesToNote (int midiNoteNumber) override;
    bool appliesToChannel (int) override                        { return true; }
    bool matchesVelocity (int velocity) override                { return velocityBits[velocity]; }
    void setGroupValue (juce::int64 newGroup, bool useUndo) override;
    juce::Range<int> getKeyLimits() const override;
    void setSoundPurged (bool shouldBePurged) override;

    //==============================================================================
    juce::var getSampleProperty (const juce::Identifier& id) const;
    int getPropertyAsInt (const juce::Identifier& id) const;
    juce::var getDefaultPropertyValue (const juce::Identifier& id) const;

    /** Clamps the value against the other properties, moving those that depend on it first,
        and writes it into the tree as an integer.
    */
    void setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo);
    void restoreProperties (const juce::ValueTree& source);

    juce::Range<int> getAllowedRange (const juce::Identifier& id) const;
    juce::String getPropertyText (const juce::Identifier& id) const;

    /** Toggles "Normalized" or "LoopEnabled"; other properties are left alone. */
    void flipBooleanProperty (const juce::Identifier& id);

    /** Updates the cached state after the tree changed. */
    void applyPropertyValue (const juce::Identifier& id, const juce::var& newValue);

    /** Passes a streaming property (or "Reversed") on to every microphone position. May block. */
    void setStreamingProperty (const juce::Identifier& id, int newValue);

    static bool isStreamingProperty (const juce::Identifier& id);

    //==============================================================================
    /** The value of the envelope of this kind (EnvelopeTable::Kind: 0 gain factor, 1 pitch
        factor, 2 low-pass frequency) at a voice's playback position, counted in samples from
        the sample start.

        This is what a voice calls once per block. Without such an envelope, and while one is
        being added, removed or rebuilt, it answers the kind's neutral value (1, 1, 20000 Hz).
        Audio thread: never waits, never allocates.
    */
    float getEnvelopeValue (int kind, double positionFromSampleStart) const noexcept;

    /** True when the sound has an envelope of this kind. Audio thread: never waits (false
        while one is being added or removed).
    */
    bool hasEnvelope (int kind) const noexcept;

    /** The table of this kind for editors, or null. Message thread. */
    EnvelopeTable* getEnvelope (int kind) const noexcept;

    /** Shows the gain and low-pass envelopes on the display: clears its hooks, links each of
        these tables that exists to it with a hook that applies the table to the display's
        buffers, and gives it a reader of the first microphone position's whole file. The
        pitch envelope is never shown. Message thread.
    */
    void attachEnvelopesToDisplay (EnvelopeDisplay& display);

    /** The updater that delivers the envelope curves' change events to their tables and
        editors; given to the tables that exist and those created later.
    */
    void setGlobalUIUpdater (PooledUIUpdater* updater);

    //==============================================================================
    juce::Range<int> getVelocityLimits() const;

    /** The key and velocity ranges as the voices play them: the cached sets, not the tree.
        For the loading thread, which must not read the tree while the message thread edits it.
    */
    juce::Range<int> getPlayedKeyRange() const noexcept         { return keyBits.getRange(); }
    juce::Range<int> getPlayedVelocityRange() const noexcept    { return velocityBits.getRange(); }

    float getGainFactor() const noexcept                        { return gain.load (std::memory_order_relaxed); }
    double getPitchFactor() const noexcept                      { return pitchFactor.load (std::memory_order_relaxed); }
    float getBalanceGain (bool rightChannel) const noexcept     { return (rightChannel ? rightGain : leftGain).load (std::memory_order_relaxed); }

    /** The gain of a velocity inside the sound's crossfade zones; 1 elsewhere. */
    float getVelocityCrossfadeGain (int velocity) const noexcept;
    float getNormalizationGain() const noexcept;
    int getRootNote() const noexcept                            { return rootNote.load (std::memory_order_relaxed); }
    double getNumQuarters() const noexcept                      { return numQuarters; }
    bool isNormalized() const noexcept                          { return normalized; }
    bool isReversed() const noexcept                            { return reversed; }

    int getNumMicPositions() const noexcept                     { return micSounds.size(); }
    StreamingSamplerSound* getMicPosition (int mic) const       { return micSounds.getObjectPointer (mic); }

    /** Asks the cache for the members a voice's block reads: the envelope tables' lock and
        the values after it. Audio thread.
    */
    void prefetchForPlayback (PrefetchQueue& queue) const noexcept     { queue.between (&envelopeLock, this + 1); }

    /** Asks the cache for the list of microphone positions (a block reads the first). Audio thread. */
    void prefetchMicPositions (PrefetchQueue& queue) const noexcept    { queue.range (micSounds.begin(), sizeof (void*)); }
    double getHighestPitchRatio() const;

    /** Above a pitch ratio of 8 a sound can't stream: it is held in memory whole. */
    bool exceedsStreamingPitchLimit() const                     { return getHighestPitchRatio() > 8.0; }

    bool hasLoadedActiveMic() const;
    bool hasUnloadedActiveMic() const;
    /** Any thread: voices ask this as they start while the message thread changes it. */
    bool isMicPurged (int mic) const noexcept
    {
        return juce::isPositiveAndBelow (mic, maxPurgeableMics) && (purgedMics.load (std::memory_order_acquire) & (std::uint64_t (1) << mic)) != 0;
    }
    bool areAllFilesFound() const noexcept                      { return filesFound; }
    const juce::ValueTree& getSampleTree() const noexcept       { return sampleTree; }

    /** Makes the sound follow another tree than the one it was read from (a map's own tree in
        place of the copy that another thread built it from). Only before the sound is shared.
    */
    void setSampleTree (const juce::ValueTree& newTree)         { sampleTree = newTree; }

    /** Set by a sampler that is about to remove all its sounds. */
    void setDeletePending() noexcept                            { deletePending = true; }
    bool isDeletePending() const noexcept                       { return deletePending; }

    //==============================================================================
    void setMicPurged (int mic, bool shouldBePurged);
    void setPlayReversed (bool shouldBeReversed);
    void setFadeLength (int length, bool lower);
    void computeNormalizationGain();
    void clearNormalization (juce::UndoManager* um);
    void recheckFiles();
    void openMicFiles();
    void closeMicFiles();

    //==============================================================================
    using SelectedSounds = juce::SelectedItemSet<Ptr>;

    /** Selects the sounds whose file path matches a regular expression (ECMAScript,
        case-sensitive, found anywhere in the path). "sub:" removes the matches from the
        selection, "add:" adds them, no prefix replaces the selection; "&" joins patterns that
        must all match. An invalid expression selects nothing more.

        The search has no step limit, so a pattern that could take very long is refused
        before the selection changes, with the reason: one longer than maxPatternLength, or
        one that repeats a group which itself holds a repetition or alternatives (such as
        "(a+)+"), whose ways of matching grow exponentially with the name's length.
    */
    static juce::Result selectSoundsByPattern (const juce::String& pattern, const juce::Array<Ptr>& sounds, SelectedSounds& selection);

    /** Whether a selection expression (without prefix or "&") can be searched safely. */
    static juce::Result checkSelectionExpression (const juce::String& expression);

    static constexpr int maxPatternLength = 256;

    //==============================================================================
    /** A new "sample" tree with the mapping in this order. */
    static juce::ValueTree createSampleTree (int root, int lowKey, int highKey, int lowVelocity, int highVelocity, int group);

    /** Copies the playback properties that the sound's tree holds (the loop only when on). */
    static void copyPlaybackProperties (const ModulatorSamplerSound& source, juce::ValueTree& target);

    static juce::Identifier getEnvelopeTableId (int kind);
    static int getEnvelopeKind (const juce::Identifier& id);

    static juce::Array<juce::Identifier> getMappingProperties();
    static bool isMappingProperty (const juce::Identifier& id);
    static juce::Array<juce::Identifier> getAudioProperties();
    static bool isAudioProperty (const juce::Identifier& id);
    static juce::Array<juce::Identifier> getAllSampleProperties();

private:
    void adjustDependentRangeProperties (const juce::Identifier& id, int newValue, bool useUndo);
    void applyEnvelopeText (int kind, const juce::String& text);
    void releaseRetiredEnvelopes();

    /** True when envelopeKinds says the kind's slot holds a table (the lock still guards it). */
    bool hasEnvelopeBit (int kind) const noexcept      { return (envelopeKinds.load (std::memory_order_relaxed) & (1u << kind)) != 0; }
    int getFileLength() const;
    StreamingSamplerSound* getFirstMic() const                  { return firstMicSound.get(); }

    juce::ValueTree sampleTree;
    juce::UndoManager* undoManager;

    // Slots by kind (3 to 5 stay empty). Voices read them under the read side of envelopeLock;
    // a table leaves its slot under the write side. A table removed from within its own change
    // callback waits in retiredEnvelopes until that callback has returned.
    static constexpr int numEnvelopeSlots = 6;
    std::array<std::unique_ptr<EnvelopeTable>, numEnvelopeSlots> envelopes;
    std::vector<std::unique_ptr<EnvelopeTable>> retiredEnvelopes;
    mutable SpinReadWriteLock envelopeLock;

    /** One bit per kind whose slot holds a table, changed under the write side of envelopeLock:
        voices of a sound without tables read this instead of taking the lock.
    */
    std::atomic<uint8_t> envelopeKinds { 0 };
    PooledUIUpdater* uiUpdater = nullptr;

    // Read by starting voices while the message thread changes them.
    std::atomic<float> normalizationGain { -1.0f };
    std::atomic<bool> normalized { false };
    bool reversed = false;
    double numQuarters = 0.0;
    std::atomic<int> upperFadeLength { 0 }, lowerFadeLength { 0 };     // read by starting voices
    std::atomic<int> rootNote { 0 };                // read by starting voices while the tree changes

    /** One bit per note or velocity. The audio thread tests them while the message thread
        sets a new range: each half is stored whole, so a note never finds the set cleared
        half-way through a change.
    */
    class RangeBits
    {
    public:
        bool operator[] (int bit) const noexcept
        {
            return juce::isPositiveAndBelow (bit, 128)
                && ((words[(size_t) (bit >> 6)].load (std::memory_order_relaxed) >> (bit & 63)) & 1u) != 0;
        }

        int findNextSetBit (int start) const noexcept
        {
            for (int i = juce::jmax (0, start); i < 128; ++i)
                if ((*this)[i])
                    return i;

            return -1;
        }

        int getHighestBit() const noexcept
        {
            for (int i = 127; i >= 0; --i)
                if ((*this)[i])
                    return i;

            return -1;
        }

        /** The set as a range (its end not held); empty when no bit is set. */
        juce::Range<int> getRange() const noexcept
        {
            const auto lo = findNextSetBit (0);
            return lo < 0 ? juce::Range<int>() : juce::Range<int> (lo, getHighestBit() + 1);
        }

        /** Replaces the set by start ... end (both held, limited to 0 ... 127). */
        void setRange (int start, int end) noexcept
        {
            std::uint64_t w[2] = {};

            for (int i = juce::jmax (0, start); i <= juce::jmin (127, end); ++i)
                w[i >> 6] |= std::uint64_t (1) << (i & 63);

            words[0].store (w[0], std::memory_order_relaxed);
            words[1].store (w[1], std::memory_order_relaxed);
        }

    private:
        std::array<std::atomic<std::uint64_t>, 2> words {};
    };

    RangeBits velocityBits, keyBits;
    std::atomic<float> gain { 1.0f };
    std::atomic<double> pitchFactor { 1.0 };
    std::atomic<float> leftGain { 1.0f }, rightGain { 1.0f };     // voices read them while the tree changes
    // One bit per microphone position, read by starting voices on the audio thread.
    static constexpr int maxPurgeableMics = 64;
    std::atomic<std::uint64_t> purgedMics { 0 };
    bool filesFound = true;
    bool hasMicChildren = false;
    bool deletePending = false;
    MicSounds micSounds;
    juce::WeakReference<StreamingSamplerSound> firstMicSound;
    bool asyncChangesAllowed = true;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModulatorSamplerSound)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulatorSamplerSound)
};

} // namespace orvo

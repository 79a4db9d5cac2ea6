/*
 * Keeps what a sample's voices play in step with its stored property tree. A write through
 * setSampleProperty first moves the properties that depend on it, clamps the number with
 * getAllowedRange and stores it in the tree. applyPropertyValue then turns the stored value into
 * key and velocity bits, gains, a pitch factor or an envelope table, or passes it on to the
 * microphone positions. The constructor sends the whole tree down that second half once. Group and
 * normalization changes also update the cached value directly. Envelope tables sit in slots shared
 * with the audio thread, behind a lock that voices only try.
 */
#include "engine/sampler/sampler/ModulatorSamplerSound.h"
#include "engine/foundation/helpers/AudioHotPath.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/sampler/sampler/EnvelopeTable.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace orvo
{

namespace
{
// Stored properties may hold any double, NaN and infinity included; converting one outside
// int's range to int is undefined, so those become 0 and the rest are clamped.
int toInt (const juce::var& value)
{
    // Other types go through var's own conversion; an absent (void) value gives 0 here.
    if (! value.isDouble())
        return (int) value;

    const auto d = (double) value;

    if (! std::isfinite (d))
        return 0;

    // Both int limits are exact as doubles, so the cast after clamping is always defined: 1e12
    // gives 2147483647, and -3.7 is cut to -3.
    return (int) juce::jlimit ((double) INT_MIN, (double) INT_MAX, d);
}

// Volume, pan and pitch keep their fractions (imported instruments give tenths of decibels
// and cents); a value that isn't a finite number counts 0.
double toFiniteDouble (const juce::var& value)
{
    const auto d = (double) value;
    return std::isfinite (d) ? d : 0.0;
}

bool isMappingInteger (const juce::Identifier& id)
{
    // RRGroup is left out although it belongs to the mapping: a group is a 64-bit number and isn't
    // bound to 0..127.
    return id == SampleIds::Root || id == SampleIds::HiKey || id == SampleIds::LoKey
        || id == SampleIds::HiVel || id == SampleIds::LoVel
        || id == SampleIds::LowerVelocityXFade || id == SampleIds::UpperVelocityXFade;
}

bool isTableId (const juce::Identifier& id)
{
    // These properties hold text, not numbers, so setSampleProperty must write them before any
    // integer conversion touches them.
    return id == SampleIds::GainTable || id == SampleIds::PitchTable || id == SampleIds::LowPassTable;
}

// Both limits serve twice: getAllowedRange applies them to writes, and applyPropertyValue applies
// them again to values that reached the tree without passing through there.
constexpr int maxVolumeDecibels = 18;
constexpr int maxPitchCents = 100;

/** Sets the bits from start to end (both inclusive), ignoring those outside 0..127. */
juce::Range<int> makeRange (int start, int end)
{
    // An end below the start collapses to an empty range at start, never an inverted one. When two
    // limits contradict each other, clamping in setSampleProperty therefore lands on start.
    return { start, juce::jmax (start, end) };
}
} // namespace

//==============================================================================
ModulatorSamplerSound::ModulatorSamplerSound (const juce::ValueTree& tree, juce::UndoManager* um,
                                              const MicSounds& micPositions, float crossfadeGamma)
    : sampleTree (tree),
      undoManager (um),
      hasMicChildren (tree.getNumChildren() > 0),
      micSounds (micPositions),
      firstMicSound (micPositions.getFirst().get())
{
    for (auto* mic : micSounds)
    {
        mic->setDelayPreloadInitialisation (true);
        mic->setCrossfadeGamma (crossfadeGamma);

        // One missing position is enough: appliesToNote then refuses every note of the sound.
        if (mic->isMissing())
            filesFound = false;
    }

    // Every stored value lands on the delayed positions first, so each builds its preload
    // buffer once, with the final range and loop.
    asyncChangesAllowed = false;

    // The count is read again on each pass because the loop can add to the tree: a sample that is
    // Normalized without a stored NormalizedPeak gets one from computeNormalizationGain.
    for (int i = 0; i < sampleTree.getNumProperties(); ++i)
    {
        const auto id = sampleTree.getPropertyName (i);
        applyPropertyValue (id, sampleTree.getProperty (id));
    }

    for (auto* mic : micSounds)
        mic->setDelayPreloadInitialisation (false);

    asyncChangesAllowed = true;
}

ModulatorSamplerSound::~ModulatorSamplerSound()
{
    // The tables refer to this sound: they go first.
    {
        // Taking the write side waits for a voice that is still reading a table, so no table is
        // freed under it.
        const SpinReadWriteLock::ScopedWriteLock sl (envelopeLock);

        envelopeKinds = 0;

        for (auto& e : envelopes)
            e.reset();
    }

    retiredEnvelopes.clear();
    // Ends the weak references to this sound before its members go; the tables, which refer to it,
    // are already destroyed by then.
    masterReference.clear();
}

//==============================================================================
bool ModulatorSamplerSound::appliesToNote (int midiNoteNumber)
{
    // Three cached values and no tree access, since the audio thread asks this for a note. A note
    // number outside 0..127 finds no bit and answers false.
    return ! isPurged() && filesFound && keyBits[midiNoteNumber];
}

void ModulatorSamplerSound::setGroupValue (juce::int64 newGroup, bool useUndo)
{
    // The cache is set before the tree, because getSampleProperty answers RRGroup from the cache:
    // anyone told of the tree change already reads the new group.
    group.store (newGroup, std::memory_order_relaxed);
    setSampleProperty (SampleIds::RRGroup, newGroup, useUndo);
}

juce::Range<int> ModulatorSamplerSound::getKeyLimits() const
{
    const int lo = getSampleProperty (SampleIds::LoKey);
    const int hi = getSampleProperty (SampleIds::HiKey);
    // HiKey is held by the sound but a Range excludes its end, hence the + 1: LoKey 60 and HiKey
    // 72 give 60..73, thirteen keys.
    return makeRange (lo, hi + 1);
}

juce::Range<int> ModulatorSamplerSound::getVelocityLimits() const
{
    const int lo = getSampleProperty (SampleIds::LoVel);
    const int hi = getSampleProperty (SampleIds::HiVel);
    return makeRange (lo, hi + 1);
}

void ModulatorSamplerSound::setSoundPurged (bool shouldBePurged)
{
    if (shouldBePurged == isPurged())
        return;

    purged = shouldBePurged;

    // Reaches every position, whereas setMicPurged changes one and records it in purgedMics.
    for (StreamingSamplerSound::Ptr mic : micSounds)
        mic->setPurged (shouldBePurged);
}

//==============================================================================
juce::var ModulatorSamplerSound::getDefaultPropertyValue (const juce::Identifier& id) const
{
    if (id == SampleIds::HiVel || id == SampleIds::HiKey)
        return 127;

    if (id == SampleIds::Normalized || id == SampleIds::LoopEnabled || id == SampleIds::SampleState)
        return false;

    if (id == SampleIds::SampleEnd || id == SampleIds::LoopEnd)
    {
        // A position that answers INT_MAX for its end has no usable one, so the file's length
        // takes its place. LoopEnd shares this default: a loop without a stored end reaches as far
        // as the sample does.
        if (auto* first = getFirstMic())
            return first->getSampleEnd() != INT_MAX ? first->getSampleEnd() : getFileLength();

        return 0;
    }

    // For the remaining numbers 0 is the neutral setting: 0 dB, centred, no detune, no fade.
    return 0;
}

juce::var ModulatorSamplerSound::getSampleProperty (const juce::Identifier& id) const
{
    // The ID isn't stored: it is the tree's present index in its parent, so it shifts when samples
    // before it are added or removed, and is -1 for a tree without a parent.
    if (id == SampleIds::ID)
        return sampleTree.getParent().indexOf (sampleTree);

    if (id == SampleIds::FileName)
    {
        // With several positions the file names sit on the child trees, and the first child's name
        // stands for the sample.
        if (hasMicChildren)
            return sampleTree.getChild (0).getProperty (SampleIds::FileName, "");

        return sampleTree.getProperty (SampleIds::FileName, "");
    }

    // Answered from the atomic, which setGroupValue updates ahead of the tree.
    if (id == SampleIds::RRGroup)
        return group.load (std::memory_order_relaxed);

    // Clamped on reading as well as on writing, because a loaded tree may hold anything: a stored
    // HiKey of 500 reads as 127.
    if (isMappingInteger (id))
        return juce::jlimit (0, 127, toInt (sampleTree.getProperty (id, getDefaultPropertyValue (id))));

    return sampleTree.getProperty (id, getDefaultPropertyValue (id));
}

int ModulatorSamplerSound::getPropertyAsInt (const juce::Identifier& id) const
{
    // Read as the positions take them (toInt): a plain cast of a huge double is undefined.
    if (micSounds.isEmpty())
        return toInt (sampleTree.getProperty (id, 0));

    if (id == SampleIds::SampleEnd)
        return toInt (sampleTree.getProperty (id, getFileLength()));

    // An absent LoopEnd follows SampleEnd, which in turn follows the file's length. With neither
    // stored and a file of 48000 samples, both read 48000.
    if (id == SampleIds::LoopEnd)
        return toInt (sampleTree.getProperty (id, getPropertyAsInt (SampleIds::SampleEnd)));

    return toInt (sampleTree.getProperty (id, 0));
}

int ModulatorSamplerSound::getFileLength() const
{
    // Not through the reader: the loading thread closes it whenever a voice ends.
    if (auto* first = getFirstMic())
        return (int) juce::jlimit ((juce::int64) 0, (juce::int64) INT_MAX, first->getFileLength());

    return 0;
}

juce::Range<int> ModulatorSamplerSound::getAllowedRange (const juce::Identifier& id) const
{
    // Without a position there is no file length to measure the sample and loop points against.
    if (micSounds.isEmpty())
        return {};

    // Two ways of reading: mapping gives values limited to 0..127 with their defaults, value gives
    // sample positions with the fallbacks of getPropertyAsInt. Both ends of the ranges below are
    // allowed values, unlike in getKeyLimits.
    auto mapping = [this] (const juce::Identifier& i) { return (int) getSampleProperty (i); };
    auto value = [this] (const juce::Identifier& i) { return getPropertyAsInt (i); };

    if (id == SampleIds::ID)                    return makeRange (0, INT_MAX);
    if (id == SampleIds::Root)                  return makeRange (0, 127);
    if (id == SampleIds::HiKey)                 return makeRange (mapping (SampleIds::LoKey), 127);
    if (id == SampleIds::LoKey)                 return makeRange (0, mapping (SampleIds::HiKey));

    const int loVel = mapping (SampleIds::LoVel), hiVel = mapping (SampleIds::HiVel);
    const int lowerFade = mapping (SampleIds::LowerVelocityXFade), upperFade = mapping (SampleIds::UpperVelocityXFade);

    // Both fades have to fit side by side inside the velocity range: with LoVel 20, a lower fade
    // of 10 and an upper fade of 15, HiVel can't go below 45.
    if (id == SampleIds::HiVel)                 return makeRange (loVel + lowerFade + upperFade, 127);
    if (id == SampleIds::LoVel)                 return makeRange (0, hiVel - lowerFade - upperFade);
    if (id == SampleIds::LowerVelocityXFade)    return makeRange (0, hiVel - upperFadeLength - loVel);
    if (id == SampleIds::UpperVelocityXFade)    return makeRange (0, hiVel - lowerFadeLength - loVel);
    if (id == SampleIds::RRGroup)               return makeRange (1, 255);
    if (id == SampleIds::Volume)                return makeRange (-100, maxVolumeDecibels);
    if (id == SampleIds::Pan)                   return makeRange (-100, 100);
    if (id == SampleIds::Pitch)                 return makeRange (-maxPitchCents, maxPitchCents);
    if (id == SampleIds::Normalized)            return makeRange (0, 1);
    if (id == SampleIds::LoopEnabled)           return makeRange (0, 1);
    if (id == SampleIds::SampleState)           return makeRange (0, 2);
    if (id == SampleIds::NumQuarters)           return makeRange (0, 128);

    const int sampleStart = value (SampleIds::SampleStart), sampleEnd = value (SampleIds::SampleEnd);
    const int loopStart = value (SampleIds::LoopStart), loopEnd = value (SampleIds::LoopEnd);
    const int loopFade = value (SampleIds::LoopXFade);

    if (id == SampleIds::SampleStart)           return makeRange (0, sampleEnd);
    if (id == SampleIds::SampleEnd)             return makeRange (sampleStart, getFileLength());
    if (id == SampleIds::SampleStartMod)        return makeRange (0, sampleEnd - sampleStart);
    // The crossfade needs its length both in front of the loop start and inside the loop, so a
    // longer fade narrows the room for LoopStart from both sides.
    if (id == SampleIds::LoopStart)             return makeRange (sampleStart + loopFade, loopEnd - loopFade);
    if (id == SampleIds::LoopEnd)               return makeRange (loopStart + loopFade, sampleEnd);
    // The tighter of the two spaces decides: SampleStart 1000, LoopStart 5000 and LoopEnd 8000
    // leave 4000 before the loop and 3000 in it, so the fade may be 3000 at most.
    if (id == SampleIds::LoopXFade)             return makeRange (0, juce::jmin (loopStart - sampleStart, loopEnd - loopStart));
    if (id == SampleIds::ReleaseStart)          return makeRange (sampleStart, sampleEnd);

    return {};
}

//==============================================================================
void ModulatorSamplerSound::setSampleProperty (const juce::Identifier& id, const juce::var& newValue, bool useUndo)
{
    // A null undo manager makes ValueTree write without recording; the dependent properties moved
    // below follow the same choice.
    auto* um = useUndo ? undoManager : nullptr;

    if (isTableId (id))
    {
        sampleTree.setProperty (id, newValue.toString(), um);
        return;
    }

    if (id == SampleIds::RRGroup)
    {
        const auto newGroup = (juce::int64) newValue;

        if (sampleTree.hasProperty (id) || (juce::int64) sampleTree.getProperty (id) != newGroup)
            sampleTree.setProperty (id, newGroup, um);

        return;
    }

    const int v = toInt (newValue);
    // The dependents move first, while this property still has its old value in the tree, so their
    // own ranges are worked out against that old value.
    adjustDependentRangeProperties (id, v, useUndo);

    const auto range = getAllowedRange (id);
    // The range's end is itself allowed, so this is a clamp with both ends included: Pan 250
    // becomes 100.
    const int clamped = v < range.getStart() ? range.getStart() : juce::jmin (v, range.getEnd());

    // An unchanged value isn't written, which spares the listeners and the undo history. An absent
    // property reads as 0, so its presence is tested separately; otherwise a first write of 0
    // would never be stored.
    if (! sampleTree.hasProperty (id) || toInt (sampleTree.getProperty (id)) != clamped)
        sampleTree.setProperty (id, clamped, um);
}

// Calls setSampleProperty for each property it moves, and that calls back here. The recursion ends
// after one level, because only SampleStart and SampleEnd have dependents and neither is moved by
// the other.
void ModulatorSamplerSound::adjustDependentRangeProperties (const juce::Identifier& id, int newValue, bool useUndo)
{
    const int loopStart = getPropertyAsInt (SampleIds::LoopStart);
    const int loopEnd = getPropertyAsInt (SampleIds::LoopEnd);
    const int loopFade = getPropertyAsInt (SampleIds::LoopXFade);
    const int releaseStart = getPropertyAsInt (SampleIds::ReleaseStart);

    if (id == SampleIds::SampleStart)
    {
        const int s = newValue;
        const int sampleEnd = getPropertyAsInt (SampleIds::SampleEnd);
        const int startMod = getPropertyAsInt (SampleIds::SampleStartMod);

        // The fade shrinks before LoopStart moves, since LoopStart may go no further than LoopEnd
        // minus the fade. For a SampleStart going from 0 to 6000 with LoopStart 5000, LoopEnd 9000
        // and a fade of 1000, the fade drops to 0 and LoopStart then moves to 6000.
        if (loopStart - loopFade < s)
            setSampleProperty (SampleIds::LoopXFade, juce::jmax (0, loopStart - s), useUndo);

        if (loopStart < s)
            setSampleProperty (SampleIds::LoopStart, s, useUndo);

        // The modulation can't reach past the end: with SampleEnd 10000 and a new start of 6000, a
        // SampleStartMod of 5000 is cut to 4000.
        if (sampleEnd - s < startMod)
            setSampleProperty (SampleIds::SampleStartMod, sampleEnd - s, useUndo);

        if (loopEnd - loopFade < s)
            setSampleProperty (SampleIds::LoopXFade, juce::jmax (0, loopEnd - s), useUndo);

        if (loopEnd < s)
            setSampleProperty (SampleIds::LoopEnd, s, useUndo);

        // A ReleaseStart of 0 is left alone and not dragged along with the sample start.
        if (releaseStart != 0 && releaseStart < s)
            setSampleProperty (SampleIds::ReleaseStart, s, useUndo);
    }
    else if (id == SampleIds::SampleEnd)
    {
        const int e = newValue;

        if (e < loopEnd)
            setSampleProperty (SampleIds::LoopEnd, e, useUndo);

        if (e < loopStart)
            setSampleProperty (SampleIds::LoopStart, e, useUndo);

        if (e < releaseStart)
            setSampleProperty (SampleIds::ReleaseStart, e, useUndo);
    }
}

void ModulatorSamplerSound::restoreProperties (const juce::ValueTree& source)
{
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto id = source.getPropertyName (i);
        setSampleProperty (id, source.getProperty (id), true);
    }
}

//==============================================================================
void ModulatorSamplerSound::applyPropertyValue (const juce::Identifier& id, const juce::var& newValue)
{
    // Reversed goes to the positions too but isn't listed by isStreamingProperty, so it has to be
    // named here.
    if (isStreamingProperty (id) || id == SampleIds::Reversed)
    {
        setStreamingProperty (id, toInt (newValue));
        return;
    }

    const int v = toInt (newValue);

    if (id == SampleIds::Root)
    {
        // As the property reads: a stored root far outside the keys gave voices an infinite pitch.
        rootNote = juce::jlimit (0, 127, v);
    }
    else if (id == SampleIds::HiVel || id == SampleIds::HiKey)
    {
        // The bits are the only record of the cached range, so the low edge is recovered from
        // them. LoKey 60 followed by HiKey 72 gives 60..60, then 60..72. If HiKey comes first the
        // set is still empty, the low edge reads -1 and the range becomes 0..72, which LoKey then
        // trims. Either property order ends the same.
        auto& bits = id == SampleIds::HiVel ? velocityBits : keyBits;
        const int lo = bits.findNextSetBit (0);

        int start = juce::jmin (v, lo);

        if (start >= 128)
            start = 127;

        bits.setRange (start, v);
    }
    else if (id == SampleIds::LoVel || id == SampleIds::LoKey)
    {
        auto& bits = id == SampleIds::LoVel ? velocityBits : keyBits;
        const int hi = bits.getHighestBit();
        // A low edge above the present top moves the top along and leaves one bit: with 60..72
        // set, a new low of 80 gives 80..80 until the high edge follows. The set is never empty
        // for a value within 0..127.
        bits.setRange (v, juce::jmax (0, juce::jmax (v, hi)));
    }
    else if (id == SampleIds::NumQuarters)
    {
        numQuarters = juce::jlimit (0.0, 128.0, (double) newValue);
    }
    else if (id == SampleIds::Normalized)
    {
        normalized = v != 0;

        if (! normalized)
        {
            normalizationGain = 1.0f;
        }
        else if (sampleTree.hasProperty (SampleIds::NormalizedPeak))
        {
            // The property holds the gain to apply, not the peak: computeNormalizationGain writes
            // it. Looking it up in the tree means it doesn't matter which of the two properties
            // the constructor comes to first.
            auto peak = (float) sampleTree.getProperty (SampleIds::NormalizedPeak);
            FloatSanitizers::sanitizeFloatNumber (peak);
            normalizationGain = peak;
        }
        else
        {
            computeNormalizationGain();
        }
    }
    else if (id == SampleIds::RRGroup)
    {
        group.store ((juce::int64) newValue, std::memory_order_relaxed);
    }
    else if (id == SampleIds::Volume)
    {
        // A stored value comes from a file and may lie far outside the range that writes
        // keep to: far above it the gain would be infinite.
        const auto db = juce::jmin (toFiniteDouble (newValue), (double) maxVolumeDecibels);
        // From -100 dB down the gain is exactly 0, so the bottom of the range is true silence.
        // Elsewhere it is the usual 20 dB per factor of ten: -6 gives about 0.501.
        gain.store (db > -100.0 ? (float) std::pow (10.0, db / 20.0) : 0.0f, std::memory_order_relaxed);
    }
    else if (id == SampleIds::Pan)
    {
        const auto pan = toFiniteDouble (newValue);

        // The centre is stored as exactly 1, which the rounded sine and cosine below need not
        // give.
        if (pan == 0.0)
        {
            leftGain.store (1.0f, std::memory_order_relaxed);
            rightGain.store (1.0f, std::memory_order_relaxed);
        }
        else
        {
            // Maps -100..100 to an angle of 0..pi/2, so the squares of the two gains always add up
            // to 2 and the loudness stays even. A pan of 50 gives 3 pi / 8: left about 0.541,
            // right about 1.307. Fully right is 0 and 1.414.
            const auto x = (juce::jlimit (-1.0f, 1.0f, (float) (pan / 100.0)) + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            leftGain.store (juce::MathConstants<float>::sqrt2 * std::cos (x), std::memory_order_relaxed);
            rightGain.store (juce::MathConstants<float>::sqrt2 * std::sin (x), std::memory_order_relaxed);
        }
    }
    else if (id == SampleIds::Pitch)
    {
        const auto cents = juce::jlimit ((double) -maxPitchCents, (double) maxPitchCents, toFiniteDouble (newValue));
        // 1200 cents make an octave, so the limit of 100 cents gives a factor of about 1.0595, one
        // semitone.
        pitchFactor.store (std::pow (2.0, cents / 1200.0), std::memory_order_relaxed);
    }
    else if (id == SampleIds::LowerVelocityXFade || id == SampleIds::UpperVelocityXFade)
    {
        setFadeLength (v, id == SampleIds::LowerVelocityXFade);
    }
    else if (isTableId (id))
    {
        applyEnvelopeText (getEnvelopeKind (id), newValue.toString());
    }
}

//==============================================================================
void ModulatorSamplerSound::applyEnvelopeText (int kind, const juce::String& text)
{
    // Tables retired by an earlier change are freed here once their callback has returned, so they
    // don't pile up.
    releaseRetiredEnvelopes();

    auto& slot = envelopes[(size_t) kind];

    if (text.isNotEmpty())
    {
        // An existing table wrote this text itself.
        if (slot == nullptr)
        {
            // Built before the lock is taken: voices are shut out only for the pointer move, not
            // for the reading of the text.
            auto table = std::make_unique<EnvelopeTable> (*this, (EnvelopeTable::Kind) kind, text, uiUpdater);

            const SpinReadWriteLock::ScopedWriteLock sl (envelopeLock);
            slot = std::move (table);
            envelopeKinds.fetch_or ((uint8_t) (1u << kind));
        }

        return;
    }

    if (slot == nullptr)
        return;

    // Declared outside the locked block so that a table which isn't retired is destroyed at the
    // end of the method, after the lock has been given back.
    std::unique_ptr<EnvelopeTable> removed;

    {
        // Once the write side is held no voice reads the table any more.
        const SpinReadWriteLock::ScopedWriteLock sl (envelopeLock);
        // The bit changes together with the slot, under the same lock, so the two agree whenever
        // the lock can be read.
        envelopeKinds.fetch_and ((uint8_t) ~(1u << kind));
        removed = std::move (slot);
    }

    // A table whose curve went back to the default removes itself from within its own change
    // callback; it must outlive that callback, and frees itself on its timer afterwards.
    if (removed->isInsideChangeCallback())
    {
        removed->retired = true;
        retiredEnvelopes.push_back (std::move (removed));
    }
}

void ModulatorSamplerSound::releaseRetiredEnvelopes()
{
    retiredEnvelopes.erase (std::remove_if (retiredEnvelopes.begin(), retiredEnvelopes.end(),
                                            [] (const std::unique_ptr<EnvelopeTable>& t) { return ! t->isInsideChangeCallback(); }),
                            retiredEnvelopes.end());
}

ORVO_AUDIO_HOT_PATH float ModulatorSamplerSound::getEnvelopeValue (int kind, double positionFromSampleStart) const noexcept
{
    if (! juce::isPositiveAndBelow (kind, (int) EnvelopeTable::numKinds))
        return 1.0f;

    const auto k = (EnvelopeTable::Kind) kind;

    // The cheap test comes first: a sound without tables costs its voices one atomic read and no
    // lock.
    if (! hasEnvelopeBit (kind))
        return EnvelopeTable::getNeutralValue (k);

    // Only tries the lock. If the message thread is just swapping a table, this block gets the
    // neutral value instead of making the audio thread wait.
    const EnvelopeTable::TryReadLock sl (envelopeLock);

    if (sl.canRead())
        if (auto* table = envelopes[(size_t) kind].get())
            return table->getValueAtPosition (positionFromSampleStart);

    return EnvelopeTable::getNeutralValue (k);
}

ORVO_AUDIO_HOT_PATH bool ModulatorSamplerSound::hasEnvelope (int kind) const noexcept
{
    if (! juce::isPositiveAndBelow (kind, numEnvelopeSlots) || ! hasEnvelopeBit (kind))
        return false;

    const EnvelopeTable::TryReadLock sl (envelopeLock);
    // The slot is looked at again under the lock, because the table may have gone since the bit
    // was read.
    return sl.canRead() && envelopes[(size_t) kind] != nullptr;
}

ModulatorSamplerSound::EnvelopeTable* ModulatorSamplerSound::getEnvelope (int kind) const noexcept
{
    return juce::isPositiveAndBelow (kind, numEnvelopeSlots) ? envelopes[(size_t) kind].get() : nullptr;
}

void ModulatorSamplerSound::setGlobalUIUpdater (PooledUIUpdater* updater)
{
    // Kept for tables created later: those restored by the constructor were built before any
    // updater was known, and are given it by the loop below.
    uiUpdater = updater;

    for (auto& e : envelopes)
        if (e != nullptr)
            e->getCurve().setGlobalUIUpdater (updater);
}

void ModulatorSamplerSound::setStreamingProperty (const juce::Identifier& id, int v)
{
    if (id == SampleIds::SampleState)
    {
        // Only the state 1 purges; the range allows 0 to 2, and both other values leave the sound
        // in use.
        setSoundPurged (v == 1);
        return;
    }

    if (id == SampleIds::Reversed)
    {
        setPlayReversed (v == 1);
        return;
    }

    for (StreamingSamplerSound::Ptr mic : micSounds)
    {
        if (id == SampleIds::SampleStart)           mic->setSampleStart (v);
        else if (id == SampleIds::SampleEnd)        mic->setSampleEnd (v);
        else if (id == SampleIds::SampleStartMod)   mic->setSampleStartModulation (v);
        else if (id == SampleIds::LoopStart)        mic->setLoopStart (v);
        else if (id == SampleIds::LoopEnd)          mic->setLoopEnd (v);
        else if (id == SampleIds::LoopXFade)        mic->setLoopCrossfade (v);
        else if (id == SampleIds::LoopEnabled)      mic->setLoopEnabled (v == 1);
        else if (id == SampleIds::ReleaseStart)     mic->setReleaseStart (v);
    }

    // Voices count their position from the sample start, and the tables add it back.
    if (id == SampleIds::SampleStart || id == SampleIds::SampleEnd)
    {
        // The read side is enough, since the slots themselves don't change; voices can go on
        // reading meanwhile.
        const SpinReadWriteLock::ScopedReadLock sl (envelopeLock);

        for (auto& e : envelopes)
            if (e != nullptr)
                e->updatePlayedRange();
    }
}

bool ModulatorSamplerSound::isStreamingProperty (const juce::Identifier& id)
{
    // Changes to these reach the positions' streaming state, which voices read while they play, so
    // they must wait until the voices are silent. A property added here also needs its own branch
    // in setStreamingProperty.
    return id == SampleIds::SampleStart || id == SampleIds::SampleEnd || id == SampleIds::LoopStart
        || id == SampleIds::LoopEnabled || id == SampleIds::SampleStartMod || id == SampleIds::LoopEnd
        || id == SampleIds::LoopXFade || id == SampleIds::SampleState || id == SampleIds::ReleaseStart;
}

//==============================================================================
juce::String ModulatorSamplerSound::getPropertyText (const juce::Identifier& id) const
{
    // The first position speaks for all of them; a sound without positions has no text at all.
    auto* first = getFirstMic();

    if (first == nullptr)
        return {};

    if (id == SampleIds::FileName)
        return first->getFileName (true);

    // The octave argument of 3 makes note 60 read as C3.
    if (id == SampleIds::Root || id == SampleIds::HiKey || id == SampleIds::LoKey)
        return juce::MidiMessage::getMidiNoteName ((int) getSampleProperty (id), true, true, 3);

    if (id == SampleIds::Volume)
    {
        const auto g = getGainFactor();
        // Worked back from the cached gain, so it shows what is played. A gain of 0 has no
        // logarithm and is shown as the bottom of the range, -100 dB.
        const auto db = g > 0.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (g)) : -100.0f;
        return juce::String (db, 1) + " dB";
    }

    if (id == SampleIds::Pan)
    {
        // Reading into an int drops the fraction, so a pan of 0.4 is shown as C.
        const int pan = getSampleProperty (id);

        if (pan == 0)
            return "C";

        return juce::String (std::abs (pan)) + (pan < 0 ? " L" : " R");
    }

    if (id == SampleIds::Pitch)
        return getSampleProperty (id).toString() + " ct";

    if (id == SampleIds::Normalized)
        return (bool) getSampleProperty (id) ? "Enabled" : "Disabled";

    // What the sound plays: a switch waiting in the tree for the voices has not reached it.
    if (id == SampleIds::LoopEnabled)
        return first->isLoopEnabled() ? "Enabled" : "Disabled";

    if (id == SampleIds::SampleState)
        return first->getSampleStateAsString();

    return getSampleProperty (id).toString();
}

void ModulatorSamplerSound::flipBooleanProperty (const juce::Identifier& id)
{
    if (id == SampleIds::Normalized)
    {
        // Switching off needs no change to the gain, because getNormalizationGain ignores it while
        // the flag is clear. Switching on measures the peak afresh and replaces any stored gain.
        normalized = ! normalized;
        sampleTree.setProperty (SampleIds::Normalized, normalized.load(), undoManager);

        if (normalized)
            computeNormalizationGain();
    }
    else if (id == SampleIds::LoopEnabled)
    {
        if (getFirstMic() == nullptr)
            return;

        // Whoever listens to the tree hands the change to the positions, where voices can't be
        // reading them (a sample map on the loading thread once the voices are silent). The
        // tree holds the value to flip: a change still waiting there is not flipped twice. It
        // is read as the positions take it (only 1 loops).
        const bool enable = toInt (sampleTree.getProperty (SampleIds::LoopEnabled)) != 1;
        sampleTree.setProperty (SampleIds::LoopEnabled, enable, undoManager);
    }
}

//==============================================================================
float ModulatorSamplerSound::getVelocityCrossfadeGain (int velocity) const noexcept
{
    // One reading of each length, which the message thread may change meanwhile.
    const int upperFade = upperFadeLength.load (std::memory_order_relaxed);
    const int lowerFade = lowerFadeLength.load (std::memory_order_relaxed);

    if (upperFade == 0 && lowerFade == 0)
        return 1.0f;

    const int hi = velocityBits.getHighestBit();
    const int lo = velocityBits.findNextSetBit (0);

    // Each zone holds the range's edge velocity itself. A zone of n velocities steps by
    // 1 / (n + 1), so neither edge is silent and a neighbouring range that fades over the
    // same velocities the other way adds up to 1 at each of them.
    if (upperFade > 0 && velocity <= hi && velocity > hi - upperFade)
        return (float) (hi - velocity + 1) / (float) (upperFade + 1);

    if (lowerFade > 0 && velocity >= lo && velocity < lo + lowerFade)
        return (float) (velocity - lo + 1) / (float) (lowerFade + 1);

    return 1.0f;
}

ORVO_AUDIO_HOT_PATH float ModulatorSamplerSound::getNormalizationGain() const noexcept
{
    const auto g = normalizationGain.load (std::memory_order_relaxed);
    // The gain starts at -1, which means not worked out yet; the sample then plays unchanged
    // instead of inverted. A NaN fails the comparison as well and gives 1.
    return normalized.load (std::memory_order_relaxed) && g >= 0.0f ? g : 1.0f;
}

double ModulatorSamplerSound::getHighestPitchRatio() const
{
    if (micSounds.isEmpty())
        return 1.0;

    // From the cached key range, not the tree: the loading thread asks this (for the memory
    // figure) while the message thread edits the tree.
    const int hiKey = keyBits.getHighestBit();
    // Twelve semitones double the speed: a top key of 96 over a root of 60 gives 2^3 = 8, exactly
    // the limit that exceedsStreamingPitchLimit still accepts.
    return std::pow (2.0, (hiKey - rootNote) / 12.0);
}

// Not the opposite of hasUnloadedActiveMic: with one position loaded and another still waiting
// both are true, and with every position purged both are false.
bool ModulatorSamplerSound::hasLoadedActiveMic() const
{
    for (int i = 0; i < micSounds.size(); ++i)
        if (! isMicPurged (i) && micSounds[i]->hasPreloadData())
            return true;

    return false;
}

bool ModulatorSamplerSound::hasUnloadedActiveMic() const
{
    for (int i = 0; i < micSounds.size(); ++i)
        if (! isMicPurged (i) && ! micSounds[i]->hasPreloadData())
            return true;

    return false;
}

//==============================================================================
void ModulatorSamplerSound::setMicPurged (int mic, bool shouldBePurged)
{
    // While the whole sound is purged, single positions can't be switched. Indices from 64 up have
    // no bit, so isMicPurged always reports them as in use.
    if (isPurged() || ! juce::isPositiveAndBelow (mic, maxPurgeableMics))
        return;

    const auto bit = std::uint64_t (1) << mic;

    // Changes one bit atomically, so the other positions' bits stay intact for voices that test
    // them with isMicPurged as they start.
    if (shouldBePurged)
        purgedMics.fetch_or (bit, std::memory_order_acq_rel);
    else
        purgedMics.fetch_and (~bit, std::memory_order_acq_rel);

    // The array answers null for an index beyond its end, so a bit may be set for a position that
    // doesn't exist.
    if (auto s = micSounds[mic])
        s->setPurged (shouldBePurged);
}

void ModulatorSamplerSound::setPlayReversed (bool shouldBeReversed)
{
    // A repeated value stops here, so the positions are told only of real changes.
    if (shouldBeReversed == reversed)
        return;

    reversed = shouldBeReversed;

    for (StreamingSamplerSound::Ptr mic : micSounds)
        mic->setReversed (shouldBeReversed);
}

void ModulatorSamplerSound::setFadeLength (int length, bool lower)
{
    // No fade is longer than the velocity range; a longer one overflows the zone arithmetic.
    (lower ? lowerFadeLength : upperFadeLength) = juce::jlimit (0, 127, length);
}

void ModulatorSamplerSound::computeNormalizationGain()
{
    float peak = 0.0f;

    // The loudest position sets one gain for all, which keeps the balance between the microphones.
    for (StreamingSamplerSound::Ptr mic : micSounds)
        peak = juce::jmax (peak, mic->calculatePeakValue());

    // No peak (a silent file, or one that can't be read now) leaves the gain alone and stores
    // nothing: a stored zero would keep the sample silent in every later session.
    if (peak <= 0.0f || ! std::isfinite (peak))
    {
        normalizationGain = 1.0f;
        return;
    }

    // Never below 1, so normalizing can only raise the level: a peak of 0.25 gives 4, while a peak
    // of 2 gives 1, not 0.5. The upper limit keeps a nearly silent file from being amplified
    // without bound.
    normalizationGain = juce::jlimit (1.0f, 1024.0f, 1.0f / peak);
    // Written without the undo manager: the value follows from the files and is no edit of its own
    // to step back through.
    sampleTree.setProperty (SampleIds::NormalizedPeak, normalizationGain.load(), nullptr);
}

void ModulatorSamplerSound::clearNormalization (juce::UndoManager* um)
{
    // Only the tree changes here; the cached flag and gain follow when the change comes back
    // through applyPropertyValue. With the stored gain gone too, switching Normalized on again has
    // to measure the peak anew.
    sampleTree.setProperty (SampleIds::Normalized, 0, um);
    sampleTree.removeProperty (SampleIds::NormalizedPeak, um);
}

void ModulatorSamplerSound::recheckFiles()
{
    // Starts from true and lets any missing position clear it, so a sound whose files have turned
    // up again answers notes once more.
    filesFound = true;

    for (StreamingSamplerSound::Ptr mic : micSounds)
    {
        mic->checkFileReference();

        if (mic->isMissing())
            filesFound = false;
    }
}

void ModulatorSamplerSound::openMicFiles()
{
    for (StreamingSamplerSound::Ptr mic : micSounds)
        mic->openFileHandle();
}

void ModulatorSamplerSound::closeMicFiles()
{
    for (StreamingSamplerSound::Ptr mic : micSounds)
        mic->closeFileHandle();
}

//==============================================================================
juce::ValueTree ModulatorSamplerSound::createSampleTree (int root, int lowKey, int highKey, int lowVelocity, int highVelocity, int groupValue)
{
    // The numbers are stored as given. Keys and velocities outside 0..127 are limited later, when
    // the property is read or turned into bits.
    juce::ValueTree v ("sample");
    v.setProperty (SampleIds::Root, root, nullptr);
    v.setProperty (SampleIds::LoKey, lowKey, nullptr);
    v.setProperty (SampleIds::HiKey, highKey, nullptr);
    v.setProperty (SampleIds::LoVel, lowVelocity, nullptr);
    v.setProperty (SampleIds::HiVel, highVelocity, nullptr);
    v.setProperty (SampleIds::RRGroup, groupValue, nullptr);
    return v;
}

void ModulatorSamplerSound::copyPlaybackProperties (const ModulatorSamplerSound& source, juce::ValueTree& target)
{
    const auto& from = source.getSampleTree();

    auto copy = [&] (std::initializer_list<juce::Identifier> ids)
    {
        // Only properties the source really stores are copied; for the others the target keeps
        // what it has, and no default is written into it.
        for (const auto& id : ids)
            if (from.hasProperty (id))
                target.setProperty (id, from.getProperty (id), nullptr);
    };

    copy ({ SampleIds::Volume, SampleIds::Pan, SampleIds::Pitch, SampleIds::SampleStart, SampleIds::SampleEnd, SampleIds::SampleStartMod });

    // With the loop off its points are left behind as well, so the target doesn't inherit a range
    // nobody hears.
    if ((bool) source.getSampleProperty (SampleIds::LoopEnabled))
        copy ({ SampleIds::LoopEnabled, SampleIds::LoopStart, SampleIds::LoopEnd, SampleIds::LoopXFade });
}

juce::Identifier ModulatorSamplerSound::getEnvelopeTableId (int kind)
{
    // The numbers are the slot indices in envelopes and must match getEnvelopeKind. Any other kind
    // answers a null Identifier.
    switch (kind)
    {
        case 0:  return SampleIds::GainTable;
        case 1:  return SampleIds::PitchTable;
        case 2:  return SampleIds::LowPassTable;
        default: return {};
    }
}

int ModulatorSamplerSound::getEnvelopeKind (const juce::Identifier& id)
{
    if (id == SampleIds::GainTable)     return 0;
    if (id == SampleIds::PitchTable)    return 1;
    if (id == SampleIds::LowPassTable)  return 2;
    // Equal to numEnvelopeSlots, one past the last slot, so hasEnvelope and getEnvelope turn it
    // down. applyPropertyValue checks isTableId first and never indexes with it.
    return 6;
}

juce::Array<juce::Identifier> ModulatorSamplerSound::getMappingProperties()
{
    return { SampleIds::Root, SampleIds::HiKey, SampleIds::LoKey, SampleIds::HiVel, SampleIds::LoVel,
             SampleIds::RRGroup, SampleIds::LowerVelocityXFade, SampleIds::UpperVelocityXFade };
}

bool ModulatorSamplerSound::isMappingProperty (const juce::Identifier& id)
{
    // Builds the whole array for each question, which allocates: not for the audio thread.
    return getMappingProperties().contains (id);
}

juce::Array<juce::Identifier> ModulatorSamplerSound::getAudioProperties()
{
    // The same set as isStreamingProperty without SampleState, which concerns loading and not a
    // position in the audio.
    return { SampleIds::SampleStart, SampleIds::SampleEnd, SampleIds::SampleStartMod, SampleIds::LoopEnabled,
             SampleIds::LoopStart, SampleIds::LoopEnd, SampleIds::LoopXFade, SampleIds::ReleaseStart };
}

bool ModulatorSamplerSound::isAudioProperty (const juce::Identifier& id)
{
    return getAudioProperties().contains (id);
}

juce::Array<juce::Identifier> ModulatorSamplerSound::getAllSampleProperties()
{
    // The envelope texts and NormalizedPeak are not in this list, so code that walks it must
    // handle them separately.
    return { SampleIds::ID, SampleIds::FileName, SampleIds::Root, SampleIds::HiKey, SampleIds::LoKey,
             SampleIds::LoVel, SampleIds::HiVel, SampleIds::RRGroup, SampleIds::Volume, SampleIds::Pan,
             SampleIds::Normalized, SampleIds::Pitch, SampleIds::SampleStart, SampleIds::SampleEnd,
             SampleIds::SampleStartMod, SampleIds::LoopStart, SampleIds::LoopEnd, SampleIds::LoopXFade,
             SampleIds::LoopEnabled, SampleIds::ReleaseStart, SampleIds::LowerVelocityXFade,
             SampleIds::UpperVelocityXFade, SampleIds::SampleState, SampleIds::Reversed, SampleIds::NumQuarters };
}

} // namespace orvo

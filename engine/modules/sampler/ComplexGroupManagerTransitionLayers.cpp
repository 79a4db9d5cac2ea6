/*
 * Implements two layers for note transitions: one plays an interval sample between connected
 * notes, the other starts a release sample when a note ends. In both, handleEvent() picks the
 * layer's group with setLayerValue(); processCollectedSounds() then fades the old voices and
 * writes start values per group, which the manager hands to the new voices. Remembered events and
 * the release id link the two steps, so an event has to be handled before its sounds. rebuild()
 * prepares what the sounds supply: zero crossings, swapped in under a lock, or release data,
 * changed once the voices are silent.
 */
#include "engine/modules/sampler/ComplexGroupManagerLayers.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/ModulatorSamplerVoice.h"

namespace orvo
{

namespace
{
    // Gives null for a null sound or one that is not a ModulatorSamplerSound, so callers can pass
    // a voice's current sound and test one result.
    StreamingSamplerSound* getFirstMic (const juce::SynthesiserSound* s) noexcept
    {
        if (auto* ms = dynamic_cast<const ModulatorSamplerSound*> (s))
            return ms->getMicPosition (0);

        return nullptr;
    }

    /** The voice's position in its sample, folded into the loop once it has passed the loop end. */
    double getFoldedPosition (ModulatorSynthVoice& v) noexcept
    {
        auto* sv = dynamic_cast<ModulatorSamplerVoice*> (&v);
        auto* mic = getFirstMic (v.getCurrentlyPlayingSound().get());

        if (sv == nullptr || mic == nullptr)
            return 0.0;

        auto position = sv->getVoiceUptime();
        const auto loopEnd = (double) (mic->getLoopEnd() - mic->getSampleStart());
        const auto loopLength = (double) (mic->getLoopEnd() - mic->getLoopStart());

        // With the sample start at 0, a loop from 1000 to 5000 has a length of 4000, so an uptime
        // of 9500 becomes 1000 + fmod (4500, 4000) = 1500. The length test keeps fmod from
        // dividing by zero and returning NaN.
        if (mic->isLoopEnabled() && loopLength > 0.0 && position > loopEnd)
            position = loopEnd - loopLength + std::fmod (position - loopEnd, loopLength);

        return position;
    }
}

//==============================================================================
ComplexGroupManager::LegatoLayer::LegatoLayer (ComplexGroupManager& owner, const juce::ValueTree& d, const juce::StringArray& keys, int layerFlags)
    : Layer (owner, d, {}, LayerType::Legato, layerFlags)
{
    // One group per key from the lowest to the highest covered key, named by its note.
    if (! keys.isEmpty())
    {
        // The range comes from the first and last entries alone, and keys missing between them are
        // filled in: a list of 60, 64 and 72 gives 13 groups.
        const auto lo = keys[0].getIntValue();
        const auto hi = keys[keys.size() - 1].getIntValue();

        for (int k = lo; k <= hi; ++k)
        {
            tokens.add (juce::MidiMessage::getMidiNoteName (k, true, true, 3));

            // The size is read after the add, so values start at 1 and a 0 in keyTable means that
            // the key is not covered. With a lowest key of 60, key 62 gets value 3.
            if (juce::isPositiveAndBelow (k, 128))
                keyTable[(size_t) k] = (std::uint8_t) tokens.size();
        }

        keyRangeEmpty = false;
    }

    numTokens = (std::uint8_t) tokens.size();
}

// Rounds to a multiple of 8 with ties going down: 12 becomes 8 and 13 becomes 16. Negative input
// gives 0.
int ComplexGroupManager::LegatoLayer::quantise (double t) noexcept
{
    const auto v = (int) std::round (juce::jmax (0.0, t));
    const auto rem = v % 8;
    return rem > 4 ? v - rem + 8 : v - rem;
}

void ComplexGroupManager::LegatoLayer::handleEvent (ComplexGroupManager& m, OrvoEvent& e)
{
    if (keyRangeEmpty)
        return;

    const auto key = e.getNoteNumber() + e.getTransposeAmount();

    // Uncovered keys leave lastNoteOn alone, so they neither start a phrase nor break one.
    if (! juce::isPositiveAndBelow (key, 128) || keyTable[(size_t) key] == 0)
        return;

    if (e.isNoteOn())
    {
        const auto p = lastNoteOn.getNoteNumber() + lastNoteOn.getTransposeAmount();
        // The group is that of the key being left: with a range from 60, playing 65 while 62 is
        // held selects value 3. After a release or a reset lastNoteOn is empty, and ignoreValue
        // asks for no interval.
        const auto value = juce::isPositiveAndBelow (p, 128) && keyTable[(size_t) p] != 0 && ! lastNoteOn.isEmpty()
                               ? keyTable[(size_t) p] : ignoreValue;

        m.setLayerValue (layerIndex, value, 3);
        // Shifted before it is overwritten: processCollectedSounds() finds the voices to fade by
        // the event id of previousNoteOn.
        previousNoteOn = lastNoteOn;
        lastNoteOn = e;
    }
    else if (e.isNoteOff() && e.getEventId() == lastNoteOn.getEventId() && ! lastNoteOn.isEmpty())
    {
        // The release of the newest note ends the phrase. Letting go of an older one changes
        // nothing, since its id no longer matches.
        lastNoteOn = {};
        previousNoteOn = {};
        m.setLayerValue (layerIndex, ignoreValue, 3);
    }
}

void ComplexGroupManager::LegatoLayer::processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds)
{
    // Does not wait for rebuild(): while that swaps the table, this returns without writing start
    // values.
    SpinReadWriteLock::ScopedTryReadLock sl (crossingLock);

    if (! sl.isHeld())
        return;

    // b is the crossing in the interval sample where the new note takes over, d is how far the old
    // voice is past its last crossing, and e is the start offset made from d. A 0 means that no
    // crossing was found.
    int e = 0, d = 0, b = 0;
    auto foundInterval = false;

    auto crossingsOf = [this] (const juce::SynthesiserSound* s) -> const juce::Array<int>*
    {
        const auto it = zeroCrossings.find (s);
        return it != zeroCrossings.end() ? &it->second : nullptr;
    };

    for (int i = 0; i < sounds.size(); ++i)
    {
        const auto bitmask = static_cast<SynthSoundWithBitmask*> (sounds[i])->getBitmask();

        // A sound that ignores this layer is the new note's own sample, which the last loop
        // handles; the others are interval samples.
        if (isSoundIgnored (bitmask) || getValue (bitmask) == ignoreValue)
            continue;

        foundInterval = true;

        if (auto* zc = crossingsOf (sounds[i]); zc != nullptr && ! zc->isEmpty())
        {
            auto* mic = getFirstMic (sounds[i]);
            const auto sr = mic != nullptr ? mic->getSampleRate() : 44100.0;
            const auto last = zc->getLast();
            // The hand-over is the first crossing within two fade lengths of the last one. With a
            // last crossing at 44100, a fade of 0.02 s and a rate of 44100 Hz, the limit is 44100
            // - 1764 = 42336.
            const auto limit = (double) last - 2.0 * fadeTime * sr;

            for (auto c : *zc)
            {
                if ((double) c >= limit)
                {
                    b = c;
                    break;
                }
            }
        }
    }

    if (! foundInterval)
    {
        // Clears what an earlier interval left for the ignored group; otherwise a plain note would
        // still start with that delay and from silence.
        for (int k = 0; k < numGroupEventKinds; ++k)
            m.setGroupEventValue (k, layerIndex, ignoreValue, 0.0);

        return;
    }

    if (auto* voices = m.getActiveVoices())
    {
        for (int i = 0; i < voices->size() && d == 0; ++i)
        {
            auto* v = (*voices)[i];

            if (v->getCurrentOrvoEvent().getEventId() != previousNoteOn.getEventId())
                continue;

            // The crossings are positions in the sample, so a looping voice has to be folded
            // before it can be compared with them.
            const auto h = getFoldedPosition (*v);

            if (auto* zc = crossingsOf (v->getCurrentlyPlayingSound().get()))
            {
                int before = -1;
                auto hasAfter = false;

                for (auto c : *zc)
                {
                    if ((double) c <= h)
                        before = c;
                    else
                    {
                        hasAfter = true;
                        break;
                    }
                }

                // Both neighbours are needed: with crossings at 1000 and 1100 and the voice at
                // 1040, the offset is 40. Outside the known crossings e and d stay 0.
                if (hasAfter && before >= 0)
                    e = d = (int) (h - (double) before);
            }

            // Also runs for a voice without a usable crossing, so its fade does not depend on the
            // alignment.
            v->setVolumeFade (fadeTime, 0.0f);
        }
    }

    auto* s = m.getSampler();
    const auto samplerRate = s != nullptr && s->getSampleRate() > 0.0 ? s->getSampleRate() : 44100.0;
    const auto lastKey = lastNoteOn.getNoteNumber() + lastNoteOn.getTransposeAmount();

    // Both the interval and the new note's sample fade in from silence, so that they cross the
    // fading old note instead of doubling it.
    for (int i = 0; i < sounds.size(); ++i)
    {
        auto* sound = static_cast<ModulatorSamplerSound*> (sounds[i]);
        const auto bitmask = sound->getBitmask();
        const auto l = isSoundIgnored (bitmask) ? ignoreValue : getValue (bitmask);
        auto* mic = sound->getMicPosition (0);
        const auto sr = mic != nullptr ? mic->getSampleRate() : samplerRate;
        // Sample frames read per output sample: at equal sample rates, a key one octave above the
        // root gives 2.
        const auto ratio = (sr / samplerRate) * std::pow (2.0, (double) (lastKey - sound->getRootNote()) / 12.0);
        // Turns b into output samples and takes off the part skipped at the interval's start. With
        // b = 44100 and a ratio of 2 this is 22050 - e.
        const auto len = (int) std::round ((double) b / ratio) - e;
        const auto E = quantise ((double) (b - d));
        const auto I = quantise ((double) len);

        if (l == ignoreValue)
        {
            // The delay goes up to the next multiple of 8, and the start offset makes up for the
            // extra wait. A len of 100 gives I = 96 and rem = 4, so delay 104 and offset 4; a len
            // of 103 gives 104 and 1. A negative len gives no delay and its amount as the offset.
            const auto rem = len - I;
            m.setGroupEventValue (EventDelay, layerIndex, ignoreValue, rem < 1 ? (double) I : (double) (I + 8));
            m.setGroupEventValue (EventStartOffset, layerIndex, ignoreValue, rem < 1 ? (double) -rem : (double) (8 - rem));
            m.setGroupEventValue (EventFadeTime, layerIndex, ignoreValue, fadeTime);
            // Needs setGroupEventGain(): setGroupEventValue() takes a gain of 0 as unset, and the
            // voice would start at unity.
            m.setGroupEventGain (layerIndex, ignoreValue, 0.0);
        }
        else
        {
            m.setGroupEventValue (EventDelay, layerIndex, l, 0.0);
            m.setGroupEventValue (EventStartOffset, layerIndex, l, (double) e);
            m.setGroupEventValue (EventFadeTime, layerIndex, l, fadeTime);
            m.setGroupEventGain (layerIndex, l, 0.0);
            // Adding e back brings the stop to b, apart from the rounding: with b = 42336 and d =
            // e = 40, E is 42296 and the interval stops at 42336.
            m.setGroupEventValue (EventFixedLength, layerIndex, l, (double) (E + e));
        }
    }
}

// With both events empty, the next covered note counts as the first of a phrase.
void ComplexGroupManager::LegatoLayer::resetState (ComplexGroupManager&)
{
    lastNoteOn = {};
    previousNoteOn = {};
}

void ComplexGroupManager::LegatoLayer::rebuild (ComplexGroupManager& m)
{
    // Filled without the lock, so copying the crossings holds up no reader. A sound without a
    // first mic position gets no entry and is later treated as having no crossings.
    std::map<const juce::SynthesiserSound*, juce::Array<int>> newCrossings;

    if (auto* s = m.getSampler())
    {
        ModulatorSampler::SoundIterator it (s);

        while (auto* sound = it.getNextSound())
            if (auto* mic = sound->getMicPosition (0))
                newCrossings[sound] = mic->getZeroCrossings();
    }

    // Held for the swap alone. The lock object is destroyed before newCrossings, so the old table
    // is freed after the lock is released.
    SpinReadWriteLock::ScopedWriteLock sl (crossingLock);
    std::swap (zeroCrossings, newCrossings);
}

//==============================================================================
ComplexGroupManager::ReleaseTriggerLayer::ReleaseTriggerLayer (ComplexGroupManager& owner, const juce::ValueTree& d,
                                                               const juce::StringArray& t, int layerFlags)
    : Layer (owner, d, t, LayerType::Release, layerFlags)
{
    listenToProperties ({ GroupLayerIds::matchGain, GroupLayerIds::fadeTime, GroupLayerIds::accuracy });
}

void ComplexGroupManager::ReleaseTriggerLayer::propertyChanged (const juce::Identifier& pid, const juce::var& v)
{
    // Infinite, NaN and subnormal values become 0, and the rest is limited to 0..1.
    auto clean = [] (double x) { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL ? juce::jlimit (0.0, 1.0, x) : 0.0; };

    if (pid == GroupLayerIds::matchGain)
    {
        // Stored first, because rebuild() reads it back, both directly and through
        // updateReleaseMatches().
        matchGain = (bool) v;

        // The first call comes from the constructor, before the layer has its bits: its view
        // of the sounds would be wrong and cut the notes for nothing. The layout that follows
        // the new layer rebuilds it.
        if (manager.layers.contains (this))
            rebuild (manager);
    }
    else if (pid == GroupLayerIds::fadeTime)
    {
        // Arrives in milliseconds and is kept in seconds: 250 gives 0.25, and finite values from
        // 1000 up give 1.
        fadeTime = clean ((double) v / 1000.0);
    }
    else if (pid == GroupLayerIds::accuracy)
    {
        accuracy = clean ((double) v);
    }
}

void ComplexGroupManager::ReleaseTriggerLayer::handleEvent (ComplexGroupManager& m, OrvoEvent& e)
{
    if (e.isNoteOn())
    {
        // The artificial note-on sent below must not put the layer back to the attack group 1
        // while its release is being started.
        if (! insideRelease)
            m.setLayerValue (layerIndex, 1, 3);

        return;
    }

    if (! e.isNoteOff())
        return;

    auto* s = m.getSampler();
    auto* voices = m.getActiveVoices();

    if (s == nullptr || voices == nullptr)
        return;

    auto held = false;

    // A release needs a voice of this note that is still active. If they have all ended, the
    // note-off passes through unchanged.
    for (int i = 0; i < voices->size() && ! held; ++i)
        held = (*voices)[i]->getCurrentOrvoEvent().getEventId() == e.getEventId();

    if (! held)
        return;

    // The attack voices end by this layer's fade, not by the note-off.
    e.ignoreEvent (true);

    // The earlier state is put back at the end instead of a plain false, so a nested call does not
    // end the outer one's release.
    const auto wasInside = insideRelease;
    insideRelease = true;
    // Set before the note-on is handled, because processCollectedSounds() finds the attack voices
    // by this id.
    releaseEventId = e.getEventId();

    // Group 2 holds the release samples and has to be active when the note-on collects its sounds.
    // This method leaves it active until the next note-on from outside.
    m.setLayerValue (layerIndex, 2, 3);

    OrvoEvent noteOn (OrvoEvent::Type::NoteOn, e.getNoteNumber(), e.getVelocity(), e.getChannel());
    noteOn.setTimeStamp (e.getTimeStamp());
    noteOn.setArtificial();
    s->getMainController()->getEventIdHandler().pushArtificialNoteOn (noteOn);
    s->handleOrvoEvent (noteOn);

    insideRelease = wasInside;
}

void ComplexGroupManager::ReleaseTriggerLayer::processCollectedSounds (ComplexGroupManager& m, ModulatorSynth::SoundList& sounds)
{
    auto* voices = m.getActiveVoices();

    if (voices == nullptr)
        return;

    // Fades the voices of the released note and, with matchGain on, sets gain from the peak
    // tracked for their sounds. If several voices match, the last one decides.
    auto fadeAttackVoices = [&] (double& gain)
    {
        for (int i = 0; i < voices->size(); ++i)
        {
            auto* v = (*voices)[i];

            if ((int) v->getCurrentOrvoEvent().getEventId() != releaseEventId)
                continue;

            v->setVolumeFade (fadeTime.load(), 0.0f);

            if (matchGain.load())
            {
                auto* mic = getFirstMic (v->getCurrentlyPlayingSound().get());
                auto* rsd = mic != nullptr ? mic->getReleaseStartData() : nullptr;
                const auto g = rsd != nullptr ? (double) rsd->trackedPeak : 0.0;
                const auto a = accuracy.load();
                // Blends between unity and the tracked peak: an accuracy of 0.5 and a peak of 0.4
                // give 0.2 + 0.5 = 0.7. An accuracy of 0 gives 1 whatever the peak, and missing
                // release data counts as a peak of 0.
                gain = a * g + (1.0 - a);
            }
        }
    };

    // There is no sample to play, but handleEvent() has set the note-off to be ignored, so the
    // attack voices still need their fade to end.
    if (sounds.size() == 0)
    {
        double unused = 1.0;
        fadeAttackVoices (unused);
        return;
    }

    for (int i = 0; i < sounds.size(); ++i)
    {
        const auto bitmask = static_cast<SynthSoundWithBitmask*> (sounds[i])->getBitmask();

        if (isSoundIgnored (bitmask) || getValue (bitmask) != 2)
            continue;

        // Stays 1 when matchGain is off, and setGroupEventGain() then unsets a gain left by an
        // earlier note.
        auto gain = 1.0;
        fadeAttackVoices (gain);

        // A matched gain is the release's level for its whole length: as a fade-in's start it
        // would rise back to the release's own level within the fade time, whatever the note's age.
        m.setGroupEventValue (EventFadeTime, layerIndex, 2, matchGain.load() ? 0.0 : fadeTime.load());
        m.setGroupEventGain (layerIndex, 2, gain);
    }
}

void ComplexGroupManager::ReleaseTriggerLayer::resetState (ComplexGroupManager& m)
{
    m.setLayerValue (layerIndex, 1, 3);
}

void ComplexGroupManager::ReleaseTriggerLayer::rebuild (ComplexGroupManager& m)
{
    auto* s = m.getSampler();

    if (s == nullptr)
        return;

    // Comes first: the comparison below and the queued call both work from these matches.
    m.updateReleaseMatches();

    // The attack voices write their level into the release data on the audio thread, and the
    // release reads it there: it is made or freed once the voices are silent. Nothing is
    // queued (no note is cut) when the sounds already have what the match asks.
    if (numPendingReleaseDataChanges->load() > 0 || releaseDataNeedsChange (m.getReleaseMatches(), *s))
    {
        // Counts a queued change from here until the last copy of its callback is gone, whether it
        // ran or was dropped. The counter is shared, so it can outlive the layer.
        struct PendingChange
        {
            explicit PendingChange (std::shared_ptr<std::atomic<int>> c) : count (std::move (c))   { count->fetch_add (1); }
            ~PendingChange()                                                                    { count->fetch_sub (1); }
            std::shared_ptr<std::atomic<int>> count;
        };

        // Held by a shared pointer, so copies of the callback still count as one change.
        auto pending = std::make_shared<PendingChange> (numPendingReleaseDataChanges);

        // Does not capture the layer, which may be gone when this runs; the manager is looked up
        // again from the processor.
        s->killAllVoicesAndCall ([pending] (Processor* p)
        {
            if (auto* gm = static_cast<ModulatorSampler*> (p)->getGroupManager())
                gm->applyReleaseDataOfLayers();

            return SafeFunctionCall::OK;
        });
    }

    ModulatorSampler::SoundIterator it (s);

    while (auto* sound = it.getNextSound())
    {
        const auto bitmask = sound->getBitmask();
        const auto v = isSoundIgnored (bitmask) ? ignoreValue : getValue (bitmask);

        // The matched gain scales the release sample's own level, so the sounds of group 2 are
        // normalised first. Turning matchGain off does not undo this.
        if (v == 2 && matchGain && ! sound->isNormalized())
            sound->setSampleProperty (SampleIds::Normalized, true, false);
    }
}

bool ComplexGroupManager::ReleaseTriggerLayer::releaseDataNeedsChange (const ReleaseMatches& matches, ModulatorSampler& s)
{
    ModulatorSampler::SoundIterator it (&s);

    while (auto* sound = it.getNextSound())
    {
        const bool keep = matches.keeps (sound->getBitmask());

        for (int i = 0; i < sound->getNumMicPositions(); ++i)
            if (auto* mic = sound->getMicPosition (i); mic != nullptr && mic->isReleaseStartAtZero() != keep)
                return true;
    }

    return false;
}

void ComplexGroupManager::ReleaseTriggerLayer::applyReleaseData (const ReleaseMatches& matches, ModulatorSampler& s)
{
    ModulatorSampler::SoundIterator it (&s);

    while (auto* sound = it.getNextSound())
    {
        const bool keep = matches.keeps (sound->getBitmask());

        for (int i = 0; i < sound->getNumMicPositions(); ++i)
        {
            auto* mic = sound->getMicPosition (i);

            if (mic == nullptr)
                continue;

            // Matching sounds are set even if they already have the state, while the others are
            // touched only when there is something to give back.
            if (keep)
                mic->setReleaseStartAtZero (true);
            else if (mic->isReleaseStartAtZero())
                mic->setReleaseStartAtZero (false);
        }
    }
}

// True if the sound is in attack group 1 of a layer that matches gain. With a valueMask of 0b1100
// and a bitOffset of 2, a bitmask of 0b0100 gives 1 and is kept, while 0b1000 gives 2 and is not.
// A sound that ignores the layer does not count for it.
bool ComplexGroupManager::ReleaseMatches::keeps (std::uint64_t bitmask) const noexcept
{
    for (int i = 0; i < numFields; ++i)
    {
        const auto& f = fields[(size_t) i];

        if ((f.ignoreMask == 0 || (bitmask & f.ignoreMask) == 0) && ((bitmask & f.valueMask) >> f.bitOffset) == 1)
            return true;
    }

    return false;
}

void ComplexGroupManager::updateReleaseMatches()
{
    // Holds plain copies of the masks, so readers need no access to the layers. The maxBits test
    // keeps the fields within their array.
    ReleaseMatches newMatches;

    for (auto* l : layers)
        if (auto* r = dynamic_cast<const ReleaseTriggerLayer*> (l); r != nullptr && r->matchGain.load() && newMatches.numFields < maxBits)
            newMatches.fields[(size_t) newMatches.numFields++] = { r->valueMask, r->ignoreMask, r->bitOffset };

    // Guards the copy alone; the walk over the layers is already done.
    const juce::SpinLock::ScopedLockType sl (releaseMatchesLock);
    releaseMatches = newMatches;
}

ComplexGroupManager::ReleaseMatches ComplexGroupManager::getReleaseMatches()
{
    const juce::SpinLock::ScopedLockType sl (releaseMatchesLock);
    return releaseMatches;
}

void ComplexGroupManager::applyReleaseDataOfLayers()
{
    auto* s = getSampler();

    if (s == nullptr)
        return;

    // The fields as the last edit left them: the layers themselves belong to the thread
    // that edits them. Every layer asks the same of the sounds, and with none left they give
    // it back.
    ReleaseTriggerLayer::applyReleaseData (getReleaseMatches(), *s);
}

} // namespace orvo

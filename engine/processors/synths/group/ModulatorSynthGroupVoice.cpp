/*
 * Plays one note of the group through voices that belong to its children. startNote() takes over
 * the FM state and the unison amount, then files each started child voice in a slot chosen by its
 * unison key; stopping, rendering and resetting walk the same keys to find those voices again.
 * computeBlock() clears the buffer, adds the child voices to it, either directly or with a
 * modulator bending the carrier's pitch, and then applies the group's gain modulation and voice
 * effects. The slots hold borrowed pointers, so a child's voices must leave them before the child
 * is deleted.
 */
#include "engine/processors/synths/group/ModulatorSynthGroupVoice.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/BalanceHelpers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include <cmath>

namespace orvo
{

namespace
{
    /** The largest random start offset (samples) of a unison voice. */
    constexpr int maxUnisonStartOffset = 440;

    /** The limits of the carrier's pitch factor under FM. */
    constexpr float minFmPitchFactor = 1.0e-8f;
    constexpr float maxFmPitchFactor = 1000.0f;

    /** The child's pitch values of the current voice pass, writable: the scratch buffer when
        they were copied there, else the pitch slot's per-sample values; null when the pitch
        is constant for the range.
    */
    float* getWritablePitchValues (ModulatorSynth& child) noexcept
    {
        const auto* values = child.getPitchValues();

        if (values == nullptr)
            return nullptr;

        auto& pitchSlot = child.getChainSlots()[1];
        // The scratch buffer is recognised by comparing addresses, because getPitchValues() hands
        // out a read-only pointer that may refer to either store. Callers index the result with
        // the absolute sample position in the block, not from the start of their range.
        return values == pitchSlot.getScratchBuffer() ? pitchSlot.getScratchBuffer() : pitchSlot.getModulationValues (0);
    }

    /** Stops the voice in the child's gain or pitch chain when that chain reacts to notes. */
    void stopVoiceInChain (ModulatorChain* chain, int voiceIndex)
    {
        if (chain != nullptr && ! chain->isBypassed()
             && (chain->hasActiveVoiceStartMods() || chain->hasActiveEnvelopes() || chain->hasActiveMonoEnvelopes()))
            chain->stopVoice (voiceIndex);
    }
}

//==============================================================================
bool ModulatorSynthGroupVoice::ChildVoiceSlot::add (ModulatorSynthVoice* v) noexcept
{
    // A full slot refuses the voice and leaves the count alone. startChildVoice() checks isFull()
    // before it starts a voice, so that it never has a sounding voice it cannot file.
    if (isFull())
        return false;

    voices[(size_t) num++] = v;
    return true;
}

void ModulatorSynthGroupVoice::ChildVoiceSlot::remove (ModulatorSynthVoice* v) noexcept
{
    for (int i = 0; i < num; ++i)
    {
        if (voices[(size_t) i] != v)
            continue;

        // Closing the gap keeps the voices packed in 0 to num - 1, which every loop over a slot
        // relies on. The order of the remaining voices stays the same, and a voice that is not in
        // the slot changes nothing.
        for (int j = i; j < num - 1; ++j)
            voices[(size_t) j] = voices[(size_t) (j + 1)];

        voices[(size_t) --num] = nullptr;
        return;
    }
}

ModulatorSynthVoice* ModulatorSynthGroupVoice::ChildVoiceSlot::get (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, num) ? voices[(size_t) index] : nullptr;
}

//==============================================================================
ModulatorSynthGroupVoice::ChildSynthIterator::ChildSynthIterator (const ModulatorSynthGroupVoice& v) noexcept
    : voice (v)
{
}

ModulatorSynth* ModulatorSynthGroupVoice::ChildSynthIterator::next() noexcept
{
    // While FM is active the enabled flags are not consulted: the walk gives the carrier once and
    // then null. The modulator is left out here, so the callers handle it separately under the
    // group voice's own index.
    if (voice.fmActive)
    {
        if (carrierDone)
            return nullptr;

        carrierDone = true;
        return voice.group->getFMCarrier();
    }

    while (index < voice.childSynths.size())
    {
        const auto& record = voice.childSynths.getReference (index++);

        if (record.enabled)
            return record.synth;
    }

    return nullptr;
}

//==============================================================================
ModulatorSynthGroupVoice::ModulatorSynthGroupVoice (ModulatorSynthGroup* ownerGroup)
    : ModulatorSynthVoice (ownerGroup),
      group (ownerGroup)
{
    random.setSeedRandomly();
}

ModulatorSynthGroupVoice::~ModulatorSynthGroupVoice() = default;

void ModulatorSynthGroupVoice::prepareToPlay (double sampleRate, int blockSize)
{
    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);

    // Sized for the largest processing block (oversampled chunks included), never shrunk.
    if (blockSize > (int) fmBuffer.size())
    {
        // Both buffers grow together, so the size of fmBuffer alone tells renderWithFm() how long
        // a piece may be. A pitch factor of 1 is the neutral start value.
        fmBuffer.assign ((size_t) blockSize, 0.0f);
        carrierPitch.assign ((size_t) blockSize, 1.0f);
    }
}

//==============================================================================
void ModulatorSynthGroupVoice::addChildSynth (ModulatorSynth* child)
{
    LockHelpers::ScopedTypeLock sl (group->getMainController(), LockHelpers::AudioLock);
    childSynths.add (ChildSynthRecord { child, false });
}

void ModulatorSynthGroupVoice::removeChildSynth (ModulatorSynth* child)
{
    auto* mc = group->getMainController();
    LockHelpers::ScopedTypeLock il (mc, LockHelpers::IteratorLock, group->isLive());
    LockHelpers::ScopedTypeLock al (mc, LockHelpers::AudioLock, group->isLive());

    // The slots are emptied before the record goes, so none of them keeps a pointer to a voice of
    // the child. The loop passes the slot numbers directly as keys, since it has to reach all
    // slots whatever unison amount the note uses.
    for (int k = 0; k < numUnisonSlots; ++k)
        resetChildVoices (child, k);

    for (int i = childSynths.size(); --i >= 0;)
    {
        if (childSynths.getReference (i).synth == child)
        {
            childSynths.remove (i);
            break;
        }
    }
}

int ModulatorSynthGroupVoice::getChildVoiceAmount() const noexcept
{
    int n = 0;

    // Modulator voices count as well, because they sit in the same slots as the others.
    for (const auto& slot : unisonSlots)
        n += slot.size();

    return n;
}

void ModulatorSynthGroupVoice::updateEnabledChildren()
{
    auto* carrier = group->getFMCarrier();
    auto* modulator = group->getFMModulator();

    // Naming a carrier is enough to solo it, even when FM does not work: with three children and a
    // carrier index of 2, only the second child is enabled. Without a carrier, each child that is
    // not bypassed is enabled.
    for (auto& record : childSynths)
    {
        if (fmActive)
            record.enabled = (record.synth == modulator && group->isFMWorking()) || record.synth == carrier;
        else if (carrier != nullptr)
            record.enabled = record.synth == carrier;       // the carrier is soloed
        else
            record.enabled = ! record.synth->isBypassed();
    }
}

void ModulatorSynthGroupVoice::setStarted (const ModulatorSynthVoice* childVoice, bool isStarted) noexcept
{
    const auto index = childVoice->getVoiceIndex();

    // Indexes outside the set are ignored, so such a voice is not tracked here.
    if (juce::isPositiveAndBelow (index, maxUnisonKeys))
        startedChildVoices.set ((size_t) index, isStarted);
}

//==============================================================================
void ModulatorSynthGroupVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* sound, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, sound, pitchWheel);
    uptimeDelta = 1.0;

    // The FM state is read before the enabled flags are updated, because updateEnabledChildren()
    // and the child iterator both depend on it.
    fmActive = group->isFMWorking();
    updateEnabledChildren();

    // The amount is copied for the length of the note. If the attribute changes while the note
    // sounds, stopping, rendering and resetting still cover exactly the keys that were used at the
    // start.
    unisonoVoiceAmount = juce::jmax (1, (int) group->getAttribute (ModulatorSynthGroup::UnisonoVoiceAmount));
    startedChildVoices.reset();

    auto* modulator = group->isFMWorking() ? group->getFMModulator() : nullptr;

    // The modulator plays once per note, without unison.
    if (modulator != nullptr)
        startChildVoice (modulator, getVoiceIndex());

    // isActive is tested again in both loops because startChildVoice() may reset the whole group,
    // this voice included; going on would start child voices for a note that has already been
    // dropped.
    for (int u = 0; u < unisonoVoiceAmount && isActive; ++u)
    {
        const auto key = getUnisonKey (u);

        if (key >= maxUnisonKeys)
            break;

        ChildSynthIterator it (*this);

        while (auto* child = it.next())
            if (child != modulator && isActive)
                startChildVoice (child, key);
    }
}

// Returns null when each voice is busy or cannot play the sound. Nothing is stolen here; the
// caller decides what happens then.
ModulatorSynthVoice* ModulatorSynthGroupVoice::findFreeChildVoice (ModulatorSynth* child, juce::SynthesiserSound* sound) const
{
    // The synthesiser's own search without stealing.
    for (int i = 0; i < child->getNumVoices(); ++i)
    {
        auto* v = child->getVoiceOnAudioThread (i);

        if (v != nullptr && ! v->isVoiceActive() && v->canPlaySound (sound))
            return v;
    }

    return nullptr;
}

void ModulatorSynthGroupVoice::startChildVoice (ModulatorSynth* child, int key)
{
    if (key >= maxUnisonKeys)
        return;

    const auto e = getCurrentOrvoEvent();
    const bool isModulator = child == group->getFMModulator();
    // The same modulo is used wherever a key is turned into a slot, so a voice filed here is found
    // again later. With 16 slots, key 18 leads to slot 2. One slot can hold voices of several
    // children, and several voices of one child when more than one sound matches.
    auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];
    // These are the sounds gathered for the current note-on; a child without a match has an empty
    // list and starts nothing.
    auto& sounds = child->getSoundsToStart();

    for (int i = 0; i < sounds.size(); ++i)
    {
        // A reset of the whole group (below) has dropped this note as well.
        if (! isActive)
            return;

        auto* sound = sounds[i];
        auto* cv = findFreeChildVoice (child, sound);

        if (cv == nullptr)
        {
            // With no free voice left, the whole group is reset instead of leaving a note partly
            // started. That reset also ends this voice, so the isActive test at the top of the
            // loop leaves on the next pass.
            group->resetAllVoices();
            continue;
        }

        // A voice that no slot holds would never be rendered or reset again.
        if (slot.isFull())
            return;

        // The modulator is kept out of the started set. Rendering ends the group voice once that
        // set is empty, and a modulator that still runs must not keep a note alive whose audible
        // voices have ended.
        if (! isModulator)
            setStarted (cv, true);

        cv->setStartUptime (group->getMainController()->getUptime());
        cv->setStartEvent (e);

        // Each unison copy begins 0 to 440 samples late or early in its material, drawn anew per
        // voice, so the copies do not all run in step. A single voice gets no offset and starts
        // exactly.
        if (unisonoVoiceAmount != 1)
            cv->addToStartOffset (random.nextInt (maxUnisonStartOffset + 1));

        child->prepareVoiceStart (cv, e);
        child->startVoice (cv, sound, e);
        slot.add (cv);
    }
}

//==============================================================================
void ModulatorSynthGroupVoice::stopNote (float velocity, bool allowTailOff)
{
    // Only the note-dependent gain and pitch chains of the children are told about the release.
    // The child voices stay in their slots and go on rendering, so that envelopes can fade them
    // out, until they end or the group voice is reset.
    if (auto* modulator = group->isFMWorking() ? group->getFMModulator() : nullptr)
        stopChildVoices (modulator, getVoiceIndex());

    for (int u = 0; u < unisonoVoiceAmount; ++u)
    {
        ChildSynthIterator it (*this);

        while (auto* child = it.next())
            stopChildVoices (child, getUnisonKey (u));
    }

    ModulatorSynthVoice::stopNote (velocity, allowTailOff);
}

void ModulatorSynthGroupVoice::stopChildVoices (ModulatorSynth* child, int key)
{
    if (key >= maxUnisonKeys)
        return;

    // Each child voice is stopped at its own index, where its chains started it.
    const auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];

    for (int i = 0; i < slot.size(); ++i)
    {
        auto* cv = slot.get (i);

        // Other children may share this slot, and their chains are stopped when the iterator
        // reaches them.
        if (cv->getOwnerSynth() != child)
            continue;

        stopVoiceInChain (child->getGainChain(), cv->getVoiceIndex());
        stopVoiceInChain (child->getPitchChain(), cv->getVoiceIndex());
    }
}

void ModulatorSynthGroupVoice::checkRelease()
{
    if (isInactive())
        return;

    // A killed voice goes as soon as its fade has reached silence. Otherwise it ends here only if
    // the group's gain chain has envelopes and they have finished; without envelopes, the end
    // comes from rendering, when no started child voice is left.
    if (isBeingKilled() && FloatSanitizers::isSilence (getKillFadeLevel()))
    {
        resetVoice();
        return;
    }

    auto* gainChain = group->getGainChain();

    if (! gainChain->isBypassed() && gainChain->hasActiveEnvelopes() && ! gainChain->isPlaying (getVoiceIndex()))
        resetVoice();
}

void ModulatorSynthGroupVoice::resetVoice()
{
    ModulatorSynthVoice::resetVoice();

    if (auto* modulator = group->isFMWorking() ? group->getFMModulator() : nullptr)
        resetChildVoices (modulator, getVoiceIndex());

    for (int u = 0; u < unisonoVoiceAmount; ++u)
    {
        ChildSynthIterator it (*this);

        while (auto* child = it.next())
            resetChildVoices (child, getUnisonKey (u));
    }

    startedChildVoices.reset();
}

void ModulatorSynthGroupVoice::resetChildVoices (ModulatorSynth* child, int key)
{
    if (key >= maxUnisonKeys)
        return;

    auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];

    // The slot is emptied whole, whichever child owns the voices in it. No voice is removed singly
    // inside the loop, so the indexes stay valid until clear().
    for (int i = 0; i < slot.size(); ++i)
    {
        auto* cv = slot.get (i);
        setStarted (cv, false);
        child->setOutputPeaks (0.0f, 0.0f);
        cv->resetVoice();
    }

    slot.clear();
}

//==============================================================================
void ModulatorSynthGroupVoice::computeBlock (int startSample, int numSamples)
{
    const juce::ScopedLock sl (group->getMainController()->getLock());

    // The child voices are added to this buffer, so it must be silent first. It also means that a
    // render path which returns early yields silence and not the previous block.
    voiceBuffer.clear (startSample, numSamples);

    // Both chains are read once, at the start of the range, so detune and spread stay constant for
    // each unison voice within one block.
    detuneModValue = group->getDetuneModValue (startSample);
    spreadModValue = group->getSpreadModValue (startSample);

    const auto* groupPitch = group->getPitchValues();

    if (fmActive)
        renderWithFm (startSample, numSamples, groupPitch);
    else
        renderWithoutFm (startSample, numSamples, groupPitch);

    // Group gain and voice effects come after the mix, so they act on the sum of all children and
    // unison copies.
    applyGainModulationToVoice (startSample, numSamples, false);
    group->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void ModulatorSynthGroupVoice::renderWithoutFm (int startSample, int numSamples, const float* groupPitch)
{
    for (int u = 0; u < unisonoVoiceAmount; ++u)
    {
        ChildSynthIterator it (*this);

        while (auto* child = it.next())
            renderChildVoices (child, getUnisonKey (u), startSample, numSamples, groupPitch);
    }

    if (! startedChildVoices.any())
        resetVoice();
}

ModulatorSynthVoice* ModulatorSynthGroupVoice::findChildVoiceInSlot (ModulatorSynth* child, int key) const noexcept
{
    const auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];

    for (int i = 0; i < slot.size(); ++i)
        if (auto* cv = slot.get (i); cv->getOwnerSynth() == child)
            return cv;

    return nullptr;
}

void ModulatorSynthGroupVoice::renderWithFm (int startSample, int numSamples, const float* groupPitch)
{
    auto* modulator = group->getFMModulator();

    if (! group->isFMWorking() || modulator == nullptr || modulator->isBypassed())
        return;

    // The modulator voice that this voice started: the one in the slot of its own key.
    auto* m = findChildVoiceInSlot (modulator, getVoiceIndex());

    if (m == nullptr || m->isInactive() || fmBuffer.empty())
        return;

    // Ranges longer than the prepared block are rendered in pieces that fit the buffers.
    const auto maxRange = (int) fmBuffer.size();

    // The group's pitch and the voice buffers are addressed by absolute position, while fmBuffer
    // is refilled from index 0 for each piece. With 700 samples and a buffer of 512, the pieces
    // are 512 and 188 samples long.
    for (int offset = 0; offset < numSamples; offset += maxRange)
        renderFmRange (modulator, m, startSample + offset, juce::jmin (maxRange, numSamples - offset), groupPitch);

    if (! startedChildVoices.any())
        resetVoice();
}

void ModulatorSynthGroupVoice::renderFmRange (ModulatorSynth* modulator, ModulatorSynthVoice* m, int startSample,
                                              int numSamples, const float* groupPitch)
{
    const auto g = modulator->getAttribute (ModulatorSynth::Gain);

    // The modulator is rendered before the carriers because they read its output from fmBuffer in
    // the same piece. It follows the group's pitch but not the unison detune, since one modulator
    // voice serves all copies.
    calculateChildModulation (modulator, m, startSample, numSamples, groupPitch, false);
    m->computeBlock (startSample, numSamples);

    if (m->isBeingKilled())
        m->applyKillFade (startSample, numSamples);

    auto* fm = fmBuffer.data();
    juce::FloatVectorOperations::multiply (fm, m->getVoiceBuffer().getReadPointer (0, startSample), g, numSamples);

    // The level is taken before 1 is added below, so the display shows the modulation itself and
    // not the offset.
    const auto peak = juce::FloatVectorOperations::findMaximum (fm, numSamples);
    modulator->setOutputPeaks (peak, peak);

    juce::FloatVectorOperations::add (fm, 1.0f, numSamples);
    modulator->removePendingVoices();

    for (int u = 0; u < unisonoVoiceAmount; ++u)
        renderFMCarrier (getUnisonKey (u), startSample, numSamples, groupPitch);
}

void ModulatorSynthGroupVoice::renderFMCarrier (int key, int startSample, int numSamples, const float* groupPitch)
{
    if (key >= maxUnisonKeys)
        return;

    auto* carrier = group->getFMCarrier();
    auto* modulator = group->getFMModulator();

    if (carrier == nullptr)
        return;

    // This must come before getMixGains(), which reads the unison and spread gains that are set
    // here for the key.
    calculateDetuneAndSpread (key);
    const auto gains = getMixGains (*carrier);

    auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];

    for (int i = 0; i < slot.size(); ++i)
    {
        auto* cv = slot.get (i);

        // The modulator's voice is filed under the group voice's index and can fall into the same
        // slot as a carrier voice; it must not be mixed into the output.
        if (cv->getOwnerSynth() == modulator)
            continue;

        if (carrier->isSynthBypassed())
            return;

        if (cv->isInactive() || cv->getOwnerSynth() != carrier)
            continue;

        // The pitch values are calculated afresh for each carrier voice, before the FM factor goes
        // on top, so the factors of two voices do not multiply.
        calculateChildModulation (carrier, cv, startSample, numSamples, groupPitch, true);

        // The carrier's pitch follows 1 + gain x modulator output, sample by sample.
        const auto* p = getWritablePitchValues (*carrier);
        auto* pitch = carrierPitch.data();

        for (int s = 0; s < numSamples; ++s)
        {
            const auto base = p != nullptr ? p[startSample + s] : 1.0f;
            // A modulator sample of 0.5 with gain 2 gives a factor of 2, an octave up. A sample of
            // -1 with the same gain gives -1, which the lower limit turns into a tiny positive
            // pitch, so the carrier nearly stands still and does not run backwards.
            pitch[s] = juce::jlimit (minFmPitchFactor, maxFmPitchFactor, base * fmBuffer[(size_t) s]);
        }

        carrier->copyPitchValues (pitch, startSample, numSamples);

        cv->computeBlock (startSample, numSamples);

        if (cv->isBeingKilled())
            cv->applyKillFade (startSample, numSamples);

        mixChildVoice (cv, startSample, numSamples, gains.left, gains.right, gains.mono);
        dropChildVoiceIfEnded (slot, i, cv);
    }

    carrier->removePendingVoices();
}

ModulatorSynthGroupVoice::MixGains ModulatorSynthGroupVoice::getMixGains (const ModulatorSynth& child) const
{
    const auto childGain = child.getGain();

    // With four unison voices unisonGain is 0.5, so a centred child with a gain of 0.8 and a
    // balance gain of 1 is mixed at 0.4 per side.
    return { leftGain * unisonGain * childGain * child.getBalanceGain (0),
             rightGain * unisonGain * childGain * child.getBalanceGain (1),
             group->getAttribute (ModulatorSynthGroup::ForceMono) > 0.5f };
}

void ModulatorSynthGroupVoice::renderChildVoices (ModulatorSynth* child, int key, int startSample, int numSamples,
                                                  const float* groupPitch)
{
    if (child->isSynthBypassed() || key >= maxUnisonKeys)
        return;

    calculateDetuneAndSpread (key);
    const auto gains = getMixGains (*child);

    auto& slot = unisonSlots[(size_t) (key % numUnisonSlots)];

    for (int i = 0; i < slot.size(); ++i)
    {
        auto* cv = slot.get (i);

        if (cv->isInactive() || cv->getOwnerSynth() != child)
            continue;

        calculateChildModulation (child, cv, startSample, numSamples, groupPitch, true);
        cv->computeBlock (startSample, numSamples);

        if (cv->isBeingKilled())
            cv->applyKillFade (startSample, numSamples);

        mixChildVoice (cv, startSample, numSamples, gains.left, gains.right, gains.mono);
        dropChildVoiceIfEnded (slot, i, cv);
    }

    child->removePendingVoices();
    // The child's meter is set from its gain and not from the rendered signal.
    child->setOutputPeaks (child->getGain(), child->getGain());
}

void ModulatorSynthGroupVoice::mixChildVoice (ModulatorSynthVoice* cv, int startSample, int numSamples,
                                              float gainLeft, float gainRight, bool mono)
{
    const auto& source = cv->getVoiceBuffer();
    const auto* left = source.getReadPointer (0, startSample);
    // A voice buffer with one channel feeds both sides, because the index is limited to the last
    // channel present.
    const auto* right = source.getReadPointer (juce::jmin (1, source.getNumChannels() - 1), startSample);
    auto* outLeft = voiceBuffer.getWritePointer (0, startSample);
    auto* outRight = voiceBuffer.getWritePointer (1, startSample);

    if (mono)
    {
        for (int s = 0; s < numSamples; ++s)
        {
            // Forced mono averages the two sides before the gains are applied: 0.4 and 0.2 become
            // 0.3 on both. Unison spread and balance therefore still place the result in the
            // stereo field.
            const auto m = (left[s] + right[s]) * 0.5f;

            if (gainLeft != 0.0f)
                outLeft[s] += m * gainLeft;

            if (gainRight != 0.0f)
                outRight[s] += m * gainRight;
        }

        return;
    }

    if (gainLeft != 0.0f)
        juce::FloatVectorOperations::addWithMultiply (outLeft, left, gainLeft, numSamples);

    if (gainRight != 0.0f)
        juce::FloatVectorOperations::addWithMultiply (outRight, right, gainRight, numSamples);
}

void ModulatorSynthGroupVoice::dropChildVoiceIfEnded (ChildVoiceSlot& slot, int& slotIndex, ModulatorSynthVoice* cv) noexcept
{
    // A child voice that reset itself during the block has no sound any more.
    if (cv->getCurrentlyPlayingSound() != nullptr)
        return;

    setStarted (cv, false);
    slot.remove (cv);
    // Removing the voice moves the next one into its place, so the caller's loop index steps back.
    // If the second of three voices ends at index 1, the index becomes 0, and the loop's increment
    // returns to 1, where the third voice now is.
    --slotIndex;
}

//==============================================================================
void ModulatorSynthGroupVoice::calculateChildModulation (ModulatorSynth* child, ModulatorSynthVoice* cv, int startSample,
                                                         int numSamples, const float* groupPitch, bool applyDetune)
{
    if (! isActive)
        return;

    child->calculateModulationValuesForVoice (cv, startSample, numSamples);

    // The group's pitch multiplies the child's own values when there are any. When the child's
    // pitch is constant there is nothing to multiply, so the group's values are copied in as the
    // child's.
    if (groupPitch != nullptr)
    {
        if (auto* childPitch = getWritablePitchValues (*child))
            juce::FloatVectorOperations::multiply (childPitch + startSample, groupPitch + startSample, numSamples);
        else
            child->copyPitchValues (groupPitch + startSample, startSample, numSamples);
    }

    cv->multiplyUptimeDelta (uptimeDelta * (applyDetune ? (double) detuneFactor : 1.0));
}

void ModulatorSynthGroupVoice::calculateDetuneAndSpread (int key)
{
    const auto d = unisonoVoiceAmount;

    // A single voice is neutral in pitch, level and position. It also has to leave here because
    // the position below divides by d - 1.
    if (d == 1)
    {
        detuneFactor = unisonGain = leftGain = rightGain = 1.0f;
        detuneModValue = spreadModValue = 1.0f;
        return;
    }

    // Dividing by the root of the amount keeps the summed power of unrelated copies about the
    // same: 4 voices get 0.5 each, 16 get 0.25.
    unisonGain = 1.0f / std::sqrt ((float) d);

    // The unison voices spread evenly from -1 to +1.
    const auto pos = (float) (key % d) / (float) (d - 1) * 2.0f - 1.0f;
    const auto detune = group->getAttribute (ModulatorSynthGroup::UnisonoDetune);
    const auto spread = group->getAttribute (ModulatorSynthGroup::UnisonoSpread);

    // The detune is in semitones to each side. For three voices the positions are -1, 0 and 1;
    // with a detune of 0.12 and full modulation, the outer voices play at about 0.993 and 1.007
    // times the pitch and the middle one is unchanged.
    detuneFactor = std::pow (2.0f, pos * detune * detuneModValue / 12.0f);

    // The balance runs from -100 to 100 at full spread; a spread of 0.5 puts the outer voices at
    // -50 and 50.
    const auto balance = pos * 100.0f * spread * spreadModValue;
    leftGain = getBalanceGainFactor (balance, true);
    rightGain = getBalanceGainFactor (balance, false);
}

float ModulatorSynthGroupVoice::getGainFactor (int channel) const noexcept
{
    // The result belongs to the unison key that calculateDetuneAndSpread() handled last. Any
    // channel other than 1 gets the left gain.
    return (channel == 1 ? rightGain : leftGain) * unisonGain;
}

} // namespace orvo

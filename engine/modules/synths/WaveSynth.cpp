/*
 * Renders voices of two band-limited oscillators, which share the voice's stereo buffer, one per
 * channel, until they are mixed and panned. Attribute changes reach the voices through atomics:
 * waveform and pulse width are picked up at the next block, the pitch ratio at the next note. Two
 * modulator chains are added behind the base's gain and pitch chains, one for the mix and one for
 * the pitch of the second oscillator, and the voices read both through their slots. The synth also
 * owns the scratch buffer that its voices use in turn for mixing, so it must be prepared for the
 * block size before they render.
 */
#include "engine/modules/synths/WaveSynth.h"

#include "engine/main_controller/BalanceHelpers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/modules/modulators/LfoModulator.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
    /** The attribute ids in index order, from OctaveTranspose1 on. */
    const juce::Identifier waveSynthParameterIds[] =
    {
        "OctaveTranspose1", "WaveForm1", "Detune1", "Pan1",
        "OctaveTranspose2", "WaveForm2", "Detune2", "Pan2",
        "Mix", "EnableSecondOscillator", "PulseWidth1", "PulseWidth2",
        "HardSync", "SemiTones1", "SemiTones2"
    };

    /** The order in which the state stores the attributes. */
    const int waveSynthStateOrder[] =
    {
        WaveSynth::OctaveTranspose1, WaveSynth::SemiTones1, WaveSynth::OctaveTranspose2, WaveSynth::SemiTones2,
        WaveSynth::Detune1, WaveSynth::Detune2, WaveSynth::WaveForm1, WaveSynth::WaveForm2,
        WaveSynth::Pan1, WaveSynth::Pan2, WaveSynth::Mix, WaveSynth::EnableSecondOscillator,
        WaveSynth::PulseWidth1, WaveSynth::PulseWidth2, WaveSynth::HardSync
    };

    // There is no range check: the index must be one of this synth's own attributes, from
    // OctaveTranspose1 on, and not one of the base's.
    const juce::Identifier& getWaveSynthParameterId (int index)
    {
        return waveSynthParameterIds[index - WaveSynth::OctaveTranspose1];
    }

    constexpr juce::uint32 waveSynthMixChainColour = 0xff4d54b3;

    /** Where the two extra chains sit among the base's chain slots (gain, pitch, then these). */
    constexpr size_t waveSynthMixSlotIndex = 2;
    // Both positions hold only as long as the constructor appends the mix chain first and the
    // pitch chain second.
    constexpr size_t waveSynthOsc2PitchSlotIndex = 3;

    // getWaveformTableValues() hands out a pointer to an LFO table together with displayTableSize
    // as its length, so a larger display size would make the reader run past the table's end.
    static_assert (WaveSynth::displayTableSize == LfoModulator::tableSize, "the display shows the LFO's tables");

    /** The rate the oscillators are built for, until the voice is prepared. */
    constexpr double waveSynthInitialOscillatorRate = 44100.0;

    /** The highest pitch ratio: far above hearing, and low enough that a phase in double
        precision still counts the cycles it runs.
    */
    constexpr double waveSynthMaximumPitchRatio = 4294967296.0;

    /** An attribute value as a whole number; beyond the int range it stays at its end
        (converting it directly would be undefined). Only for finite values.
    */
    int waveSynthToWholeNumber (float value) noexcept
    {
        // Compared as doubles, which hold both int limits exactly, unlike a float. The fraction is
        // dropped toward zero: -1.7 becomes -1.
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), (double) value);
    }

    /** The phase an oscillator reaches after the samples at its frequency per sample. */
    double getOscillatorPhaseAfter (double numSamples, double cyclesPerSample) noexcept
    {
        // Only the fraction of the cycles run counts as phase: 100 samples at 0.0123 cycles each
        // make 1.23 cycles, a phase of 0.23.
        const auto x = numSamples * cyclesPerSample;
        return x - std::floor (x);
    }
}

//==============================================================================
WaveSynthVoice::WaveSynthVoice (ModulatorSynth* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      osc1 (waveSynthInitialOscillatorRate, mf::PolyBLEP::sine, 440.0),
      osc2 (waveSynthInitialOscillatorRate, mf::PolyBLEP::sine, 440.0),
      pendingWaveform1 (mf::PolyBLEP::sawtooth),
      pendingWaveform2 (mf::PolyBLEP::sawtooth)
{
    osc1.setWaveform (mf::PolyBLEP::sawtooth);
    osc2.setWaveform (mf::PolyBLEP::sawtooth);

    // Noise of its own for each oscillator of each voice (the voice is about to be added as
    // the synth's next one), the same for every instance of the synth.
    const auto seed = (std::uint32_t) (2 * ownerSynth->getNumVoices());
    // The voice count is that of the voices already added, so the first voice gets the seeds 0 and
    // 1 and the fourth 6 and 7. No two oscillators share a seed as long as each voice is added
    // before the next is constructed.
    osc1.setNoiseSeed (seed);
    osc2.setNoiseSeed (seed + 1);
}

// Relaxed order is enough for this and the other setters, because each value stands alone and no
// reader infers from one that another has arrived. The factor is picked up by startNote(), so a
// sounding note keeps its pitch.
void WaveSynthVoice::setOctaveTransposeFactor (double newFactor, bool firstOscillator) noexcept
{
    (firstOscillator ? octaveTransposeFactor1 : octaveTransposeFactor2).store (newFactor, std::memory_order_relaxed);
}

double WaveSynthVoice::getOctaveTransposeFactor (bool firstOscillator) const noexcept
{
    return (firstOscillator ? octaveTransposeFactor1 : octaveTransposeFactor2).load (std::memory_order_relaxed);
}

// Expects a PolyBLEP waveform, not the attribute's value; refreshWaveForm() translates it and
// holds back values without a match.
void WaveSynthVoice::setWaveform (int newWaveform, bool firstOscillator) noexcept
{
    (firstOscillator ? pendingWaveform1 : pendingWaveform2).store (newWaveform, std::memory_order_relaxed);
}

void WaveSynthVoice::setPulseWidth (double newPulseWidth, bool firstOscillator) noexcept
{
    (firstOscillator ? pendingPulseWidth1 : pendingPulseWidth2).store (juce::jlimit (0.0, 1.0, newPulseWidth), std::memory_order_relaxed);
}

// Called by the rendering code at a note's start and before each block, so the oscillators are
// changed only between samples they render and a waveform holds for a whole computeBlock() call.
// If a setting is changed several times between two blocks, only the last value is heard.
void WaveSynthVoice::applyPendingSettings() noexcept
{
    osc1.setWaveform (pendingWaveform1.load (std::memory_order_relaxed));
    osc2.setWaveform (pendingWaveform2.load (std::memory_order_relaxed));
    osc1.setPulseWidth (pendingPulseWidth1.load (std::memory_order_relaxed));
    osc2.setPulseWidth (pendingPulseWidth2.load (std::memory_order_relaxed));
}

//==============================================================================
void WaveSynthVoice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);

    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    // Latched for the whole note. The second oscillator gets its frequency and phase below only if
    // it is on now, so switching it on in mid-note would let it run with values left from an
    // earlier note.
    secondOscillatorEnabled = synth->isSecondOscillatorEnabled();
    applyPendingSettings();

    const auto hz = juce::MidiMessage::getMidiNoteInHertz (midiNoteNumber + getTransposeAmount())
                      * synth->getMainController()->getGlobalPitchFactor();

    const auto startOffset = (double) getCurrentOrvoEvent().getStartOffset();

    auto start = [hz, startOffset] (mf::PolyBLEP& osc, double factor)
    {
        // Oscillator frequencies are kept in cycles per sample: 440 Hz at 44100 Hz is about
        // 0.00998. The base frequency stays fixed for the note, while the current one is derived
        // from it again and again by the pitch modulation.
        const auto cyclesPerSample = hz * factor / osc.getSampleRate();
        osc.setBaseFrequency (cyclesPerSample);
        osc.setCurrentFrequency (cyclesPerSample);

        // Where the oscillator would be had it started at the event's time.
        osc.setPhase (getOscillatorPhaseAfter (startOffset, cyclesPerSample));
    };

    start (osc1, octaveTransposeFactor1.load (std::memory_order_relaxed));
    // The pitch is already in the base frequencies, so this is a neutral factor that
    // computeBlock() multiplies in.
    uptimeDelta = 1.0;

    if (secondOscillatorEnabled)
        start (osc2, octaveTransposeFactor2.load (std::memory_order_relaxed));
}

void WaveSynthVoice::prepareToPlay (double sampleRate, int blockSize)
{
    for (auto* osc : { &osc1, &osc2 })
    {
        if (sampleRate > 0.0 && osc->getSampleRate() > 0.0)
        {
            // As the frequencies are per sample, a new rate would shift the pitch of a sounding
            // note without this: going from 44100 to 88200 halves 0.01 to 0.005. The ratio needs
            // the old rate and is therefore taken before the new one is set.
            const auto ratio = osc->getSampleRate() / sampleRate;
            osc->setBaseFrequency (osc->getBaseFrequency() * ratio);
            osc->setCurrentFrequency (osc->getCurrentFrequency() * ratio);
            osc->setSampleRate (sampleRate);
        }
    }

    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
}

//==============================================================================
void WaveSynthVoice::renderBothOscillators (float& l, float& r, bool hardSync) noexcept
{
    // Both values are taken before either phase moves, so a sync restart shows from the
    // next sample on.
    l = (float) osc1.getValue();
    r = (float) osc2.getValue();

    // The second oscillator moves before the sync test. Moved afterwards, it would already be one
    // step past 0 at the first sample after a restart.
    osc2.advancePhase();

    // The advance has to stand left of the &&: on the right it would be skipped whenever hard sync
    // is off, and the first oscillator would stand still.
    if (osc1.advancePhase() && hardSync)
        osc2.setPhase (0.0);
}

void WaveSynthVoice::computeBlock (int startSample, int numSamples)
{
    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    applyPendingSettings();

    auto* l = voiceBuffer.getWritePointer (0, startSample);
    auto* r = voiceBuffer.getWritePointer (1, startSample);

    const auto* pitchValues = synth->getPitchValues();
    auto& osc2Slot = synth->getOsc2PitchSlot();
    // These values already begin at startSample, unlike the main pitch values, which are moved
    // there further down. A null pointer means that there is only the constant value for the
    // block.
    const auto* osc2PitchValues = osc2Slot.getModulationValues (startSample);
    const auto osc2Constant = osc2Slot.getConstantValue();
    const auto hardSync = synth->isHardSyncEnabled();
    const auto delta = (float) uptimeDelta;
    const auto base1 = osc1.getBaseFrequency();
    const auto base2 = osc2.getBaseFrequency();

    // Without per-sample values in either chain the frequencies are set once for the whole block;
    // otherwise they are set anew for each sample.
    if (pitchValues == nullptr && osc2PitchValues == nullptr)
    {
        osc1.setCurrentFrequency (delta * base1);

        if (! secondOscillatorEnabled)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto s = (float) osc1.getValue();
                osc1.advancePhase();
                // A single oscillator fills both channels alike. It skips mixAndPan() later, so
                // neither the mix nor its pan affects it.
                l[i] = r[i] = s;
            }
        }
        else
        {
            osc2.setCurrentFrequency (delta * osc2Constant * base2);

            for (int i = 0; i < numSamples; ++i)
                renderBothOscillators (l[i], r[i], hardSync);
        }
    }
    else
    {
        // Either chain alone can lead here, so the main pitch values may still be null; the loops
        // then use the plain delta in their place.
        if (pitchValues != nullptr)
            pitchValues += startSample;

        if (secondOscillatorEnabled)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto f = pitchValues != nullptr ? delta * pitchValues[i] : delta;
                // Always derived from the base frequency, so the factors of successive samples do
                // not pile up. The main chain moves both oscillators and the second chain is
                // multiplied on top: with 2 and 1.5 the first runs at twice its base frequency,
                // the second at three times.
                osc1.setCurrentFrequency (f * base1);

                // Without per-sample values the second pitch chain still has its constant
                // (voice-start) value, which the main chain's values must not drop.
                const auto f2 = f * (osc2PitchValues != nullptr ? osc2PitchValues[i] : osc2Constant);
                osc2.setCurrentFrequency (f2 * base2);

                renderBothOscillators (l[i], r[i], hardSync);
            }
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto f = pitchValues != nullptr ? delta * pitchValues[i] : delta;
                osc1.setCurrentFrequency (f * base1);

                const auto s = (float) osc1.getValue();
                osc1.advancePhase();
                l[i] = r[i] = s;
            }
        }
    }

    applyGainModulationToVoice (startSample, numSamples, false);

    // Up to here the left channel is the first oscillator and the right channel the second. They
    // must become a real stereo signal before the effects see them.
    if (secondOscillatorEnabled)
        mixAndPan (startSample, numSamples);

    synth->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void WaveSynthVoice::mixAndPan (int startSample, int numSamples)
{
    using FVO = juce::FloatVectorOperations;

    auto* synth = static_cast<WaveSynth*> (getOwnerSynth());
    auto& scratch = synth->getScratchBuffer();

    // On a missing or short scratch buffer the voice buffer stays as it is, with one oscillator
    // per channel, rather than being mixed beyond the end of the scratch memory.
    if (scratch.getNumChannels() < 2 || startSample + numSamples > scratch.getNumSamples())
    {
        jassertfalse;   // rendered without being prepared for the block
        return;
    }

    // Each output channel needs both oscillators, so they are copied aside first: writing the left
    // output directly would destroy the first oscillator before the right output is computed. The
    // scratch is shared by the synth's voices, so its contents mean nothing after this call.
    auto* s0 = scratch.getWritePointer (0, startSample);
    auto* s1 = scratch.getWritePointer (1, startSample);
    FVO::copy (s0, voiceBuffer.getReadPointer (0, startSample), numSamples);
    FVO::copy (s1, voiceBuffer.getReadPointer (1, startSample), numSamples);

    auto& mixSlot = synth->getMixSlot();

    if (auto* m = mixSlot.getModulationValues (startSample))
    {
        // The slot works on a copy of the chain's values, so they may turn into 1 - m here.
        FVO::multiply (s1, m, numSamples);
        // The second oscillator has to be scaled before this, while m is still the mix itself.
        // With m = 0.25 it gets 0.25, then m becomes 0.75 and scales the first oscillator. The two
        // weights add up to 1 at each sample.
        FVO::negate (m, m, numSamples);
        FVO::add (m, 1.0f, numSamples);
        FVO::multiply (s0, m, numSamples);
    }
    else
    {
        // An active chain supplies the mix through its constant value, otherwise the attribute is
        // used directly. A mix of 0 leaves only the first oscillator, 1 only the second.
        const auto constantMix = synth->getMixChain()->isActive() ? mixSlot.getConstantValue() : synth->getMix();
        FVO::multiply (s1, constantMix, numSamples);
        FVO::multiply (s0, 1.0f - constantMix, numSamples);
    }

    auto* l = voiceBuffer.getWritePointer (0, startSample);
    auto* r = voiceBuffer.getWritePointer (1, startSample);

    // The first call for a channel overwrites it and the second adds to it, so the order within
    // each pair matters. Each output is the first oscillator times its pan gain for that side plus
    // the second times its own.
    FVO::copyWithMultiply (l, s0, synth->getPanGain (true, 0), numSamples);
    FVO::addWithMultiply (l, s1, synth->getPanGain (false, 0), numSamples);
    FVO::copyWithMultiply (r, s0, synth->getPanGain (true, 1), numSamples);
    FVO::addWithMultiply (r, s1, synth->getPanGain (false, 1), numSamples);
}

//==============================================================================
WaveSynth::WaveSynth (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices)
{
    LfoModulator::getSharedTables();
    // Maps 0..1 to -1..1, so that 0.5 lands on the neutral 0.
    setScaleFunction ([] (float v) { return 2.0f * v - 1.0f; });

    auto& slots = getChainSlots();
    // The order of these two calls fixes the slot indexes that getMixSlot() and getOsc2PitchSlot()
    // use, also in the lines that follow.
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Mix Modulation", ModulatorChain::NormalChain, Modulation::CombinedMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Osc2 Pitch Modulation", ModulatorChain::NormalChain, Modulation::PitchMode));

    // The voices read both chains with the monophonic values applied, each on a copy of
    // them: they expand the values in place, and the mix turns into 1 - m in place.
    for (auto* slot : { &getMixSlot(), &getOsc2PitchSlot() })
    {
        slot->setIncludeMonophonicValues (true);
        slot->setCopyMonophonicValues (true);
    }

    getMixChain()->linkToParent (this);
    getOsc2PitchChain()->linkToParent (this);
    getMixChain()->setColour (juce::Colour (waveSynthMixChainColour));

    // Appended in index order, as the names are found by position.
    for (const auto& p : waveSynthParameterIds)
        parameterNames.add (p);

    getDispatcher().setNumAttributes ((juce::uint16) numWaveSynthParameters);
    editorStateIdentifiers.add ("MixChainShown");

    for (int i = 0; i < numVoices; ++i)
        addVoice (new WaveSynthVoice (this));

    addSound (new WaveSound());
    completeChainSetup();

    // Gives the chain the same starting mix as the attribute; applyAttribute() keeps the two in
    // step from then on.
    getMixChain()->setConstantModulationValue (mix.load());
}

WaveSynth::~WaveSynth()
{
    // Stopped while this class still exists: in a base destructor its waveform members and its
    // override of getWaveformTableValues() would be gone.
    stopWaveformUpdater();
}

//==============================================================================
ModulatorChain* WaveSynth::getMixChain() const noexcept
{
    // The cast is needed only because the slot getter is not const; nothing is modified here.
    return const_cast<WaveSynth*> (this)->getMixSlot().getChain();
}

ModulatorChain* WaveSynth::getOsc2PitchChain() const noexcept
{
    return const_cast<WaveSynth*> (this)->getOsc2PitchSlot().getChain();
}

ModulatorChain::ChainSlot& WaveSynth::getMixSlot() noexcept
{
    // Valid only once the constructor has appended the two slots; there is no bounds check of its
    // own.
    return getChainSlots()[waveSynthMixSlotIndex];
}

ModulatorChain::ChainSlot& WaveSynth::getOsc2PitchSlot() noexcept
{
    return getChainSlots()[waveSynthOsc2PitchSlotIndex];
}

Processor* WaveSynth::getChildProcessor (int index)
{
    // Shares the const version's switch. Casting the result back is sound because this object is
    // itself not const.
    return const_cast<Processor*> (static_cast<const WaveSynth*> (this)->getChildProcessor (index));
}

const Processor* WaveSynth::getChildProcessor (int index) const
{
    switch (index)
    {
        case MixModulation:         return getMixChain();
        case Osc2PitchModulation:   return getOsc2PitchChain();
        default:                    return ModulatorSynth::getChildProcessor (index);
    }
}

ModulationDisplayValue::QueryFunction::Ptr WaveSynth::getModulationQueryFunction (int attributeIndex) const
{
    // Of this synth's attributes only the mix has a chain whose output can be shown at its
    // control; the others get a null pointer.
    if (attributeIndex == Mix)
        return new ModulatorChain::GetModulationOutput<MixModulation>();

    return nullptr;
}

//==============================================================================
float WaveSynth::getAttribute (int index) const
{
    // The base's attributes come first in the index range and are passed on; an unknown index
    // above them ends in the default case with -1.
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case OctaveTranspose1:          return (float) octaveTranspose1;
        case WaveForm1:                 return (float) waveForm1.load();
        case Detune1:                   return detune1;
        case Pan1:                      return pan1.load();
        case OctaveTranspose2:          return (float) octaveTranspose2;
        case WaveForm2:                 return (float) waveForm2.load();
        case Detune2:                   return detune2;
        case Pan2:                      return pan2.load();
        case Mix:                       return mix.load();
        case EnableSecondOscillator:    return enableSecondOscillator.load() ? 1.0f : 0.0f;
        case PulseWidth1:               return (float) pulseWidth1;
        case PulseWidth2:               return (float) pulseWidth2;
        case HardSync:                  return hardSync.load() ? 1.0f : 0.0f;
        case SemiTones1:                return (float) semiTones1;
        case SemiTones2:                return (float) semiTones2;
        default:                        return -1.0f;
    }
}

float WaveSynth::getDefaultValue (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case WaveForm1:
        case WaveForm2:                 return (float) Saw;
        case Mix:
        case PulseWidth1:
        case PulseWidth2:               return 0.5f;
        case EnableSecondOscillator:    return 1.0f;
        case OctaveTranspose1:
        case Detune1:
        case Pan1:
        case OctaveTranspose2:
        case Detune2:
        case Pan2:
        case HardSync:
        case SemiTones1:
        case SemiTones2:                return 0.0f;
        default:                        return -1.0f;
    }
}

void WaveSynth::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    // No attribute has a meaning for a value that is not a number, and only the pans and the
    // pulse widths, which are clamped, have one for an infinite value: the others would reach
    // the output as infinities or as a phase that is not a number.
    const auto clampedOnUse = index == Pan1 || index == Pan2 || index == PulseWidth1 || index == PulseWidth2;

    if (std::isnan (newValue) || (std::isinf (newValue) && ! clampedOnUse))
        return;

    switch (index)
    {
        // Each attribute is stored before its refresh, because the refresh functions take no value
        // and read the members again. Octaves, semitones and detune all lead to the same ratio, so
        // a change of one recomputes it from all three.
        case OctaveTranspose1:  octaveTranspose1 = waveSynthToWholeNumber (newValue);  refreshPitchValues (true); break;
        case SemiTones1:        semiTones1 = waveSynthToWholeNumber (newValue);        refreshPitchValues (true); break;
        case Detune1:           detune1 = newValue;                                    refreshPitchValues (true); break;
        case OctaveTranspose2:  octaveTranspose2 = waveSynthToWholeNumber (newValue);  refreshPitchValues (false); break;
        case SemiTones2:        semiTones2 = waveSynthToWholeNumber (newValue);        refreshPitchValues (false); break;
        case Detune2:           detune2 = newValue;                                    refreshPitchValues (false); break;
        case WaveForm1:         waveForm1 = waveSynthToWholeNumber (newValue);         refreshWaveForm (true); break;
        case WaveForm2:         waveForm2 = waveSynthToWholeNumber (newValue);         refreshWaveForm (false); break;
        case Pan1:              pan1.store (newValue); break;
        case Pan2:              pan2.store (newValue); break;
        case Mix:
            mix.store (newValue);
            // mixAndPan() reads the chain when it is active and the attribute when it is not, so
            // both must carry the new value.
            getMixChain()->setConstantModulationValue (newValue);
            break;
        case EnableSecondOscillator:    enableSecondOscillator.store (newValue > 0.5f); break;
        // Limited before it is stored, so getAttribute() reports the width in use: 1.4 reads back
        // as 1, as does positive infinity.
        case PulseWidth1:       pulseWidth1 = juce::jlimit (0.0, 1.0, (double) newValue);  refreshPulseWidth (true); break;
        case PulseWidth2:       pulseWidth2 = juce::jlimit (0.0, 1.0, (double) newValue);  refreshPulseWidth (false); break;
        case HardSync:          hardSync.store (newValue > 0.5f); break;
        default:                break;
    }
}

//==============================================================================
double WaveSynth::getPitchRatio (bool firstOscillator) const noexcept
{
    const auto octave = (double) (firstOscillator ? octaveTranspose1 : octaveTranspose2);
    const auto semitones = (double) (firstOscillator ? semiTones1 : semiTones2);
    const auto cents = (double) (firstOscillator ? detune1 : detune2);

    // An octave of -1, 7 semitones and 50 cents give 0.5 * 1.4983 * 1.0293, about 0.771. Three
    // separate powers can clash at the extremes: 2000 octaves overflow to infinity, -20000
    // semitones underflow to 0, and their product is NaN, which the next test turns into 1.
    const auto ratio = std::pow (2.0, octave) * std::pow (2.0, semitones / 12.0) * std::pow (2.0, cents / 1200.0);

    // Whole numbers and detunes far beyond any pitch multiply up to infinity (or, against
    // each other, to infinity times 0).
    if (std::isnan (ratio))
        return 1.0;

    // Only an upper limit is needed, since a power of two cannot be negative. Infinity ends at the
    // maximum too.
    return juce::jmin (ratio, waveSynthMaximumPitchRatio);
}

float WaveSynth::getPanGain (bool firstOscillator, int channel) const noexcept
{
    // Channel 0 is the left side, any other channel the right one.
    return getBalanceGainFactor ((firstOscillator ? pan1 : pan2).load(), channel == 0);
}

// Translates the attribute's numbering into the oscillator's. The result -1 stands for a value
// without a waveform, which refreshWaveForm() must test for before it reaches a voice.
int WaveSynth::getOscillatorWaveform (int waveFormValue) noexcept
{
    switch (waveFormValue)
    {
        case Sine:          return mf::PolyBLEP::sine;
        case Triangle:      return mf::PolyBLEP::triangle;
        case Saw:           return mf::PolyBLEP::sawtooth;
        case Square:        return mf::PolyBLEP::rectangle;
        case Noise:         return mf::PolyBLEP::whiteNoise;
        case Triangle2:     return mf::PolyBLEP::triangularPulse;
        case Square2:       return mf::PolyBLEP::modifiedSquare;
        case Trapezoid1:    return mf::PolyBLEP::trapezoidFixed;
        case Trapezoid2:    return mf::PolyBLEP::trapezoidVariable;
        default:            return -1;
    }
}

void WaveSynth::refreshPitchValues (bool firstOscillator)
{
    const auto ratio = getPitchRatio (firstOscillator);

    // A learned controller calls this on the audio thread: the voices take the factor
    // through an atomic, without the audio lock or the synthesiser's lock.
    for (int i = 0; i < getNumVoices(); ++i)
        static_cast<WaveSynthVoice*> (getVoiceOnAudioThread (i))->setOctaveTransposeFactor (ratio, firstOscillator);
}

void WaveSynth::refreshWaveForm (bool firstOscillator)
{
    const auto waveform = getOscillatorWaveform (firstOscillator ? waveForm1.load() : waveForm2.load());

    // With an unknown value the voices keep the waveform they have, although the attribute keeps
    // the new number. The display is still updated and then gets an empty table.
    if (waveform != -1)
        for (int i = 0; i < getNumVoices(); ++i)
            static_cast<WaveSynthVoice*> (getVoiceOnAudioThread (i))->setWaveform (waveform, firstOscillator);

    triggerWaveformUpdate();
}

void WaveSynth::refreshPulseWidth (bool firstOscillator)
{
    // Already limited to 0..1 by applyAttribute(), and every voice gets the same value.
    const auto width = firstOscillator ? pulseWidth1 : pulseWidth2;

    for (int i = 0; i < getNumVoices(); ++i)
        static_cast<WaveSynthVoice*> (getVoiceOnAudioThread (i))->setPulseWidth (width, firstOscillator);
}

//==============================================================================
void WaveSynth::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // Like the voice buffers it only grows: the voices never render more than either holds.
    if (newSampleRate != -1.0 && newBlockSize > scratchBuffer.getNumSamples())
    {
        // The voices read and write this buffer while they render, so it may only be replaced
        // under the audio lock. That happens before the base is prepared for the larger block.
        LockHelpers::ScopedTypeLock sl (getMainController(), LockHelpers::AudioLock, isLive());
        scratchBuffer.setSize (2, newBlockSize, false, false, true);
    }

    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);
}

juce::ValueTree WaveSynth::exportState() const
{
    auto v = ModulatorSynth::exportState();

    // The ids are looked up by attribute index, so this order decides only the sequence of the
    // properties, not which value belongs to which id.
    for (auto index : waveSynthStateOrder)
        v.setProperty (getWaveSynthParameterId (index), getAttribute (index), nullptr);

    return v;
}

void WaveSynth::restoreState (const juce::ValueTree& previouslyExportedState)
{
    // The base's part of the state comes first; this synth's attributes are then set one by one
    // through setAttribute() instead of being written to the members.
    ModulatorSynth::restoreState (previouslyExportedState);

    for (auto index : waveSynthStateOrder)
        setAttribute (index, (float) previouslyExportedState.getProperty (getWaveSynthParameterId (index), 0.0f),
                      dispatch::DispatchType::ignore);
}

void WaveSynth::getWaveformTableValues (int displayIndex, float const** tableValues, int& numValues, float& normalizeValue)
{
    const auto& tables = LfoModulator::getSharedTables();
    const LfoModulator::WaveformTable* table = nullptr;

    // Display 1 shows the second oscillator, any other index the first. The LFO has fewer shapes
    // than the oscillators, so related ones share a picture: both trapezoids are drawn as the
    // ramp, for example. The tables are shared and must not be changed by the caller.
    switch (displayIndex == 1 ? waveForm2.load() : waveForm1.load())
    {
        case Sine:          table = &tables.sine; break;
        case Triangle:
        case Triangle2:     table = &tables.triangle; break;
        case Saw:
        case Trapezoid1:
        case Trapezoid2:    table = &tables.ramp; break;
        case Square:
        case Square2:       table = &tables.square; break;
        case Noise:         table = &tables.noise; break;
        default:            break;
    }

    *tableValues = table != nullptr ? table->data() : nullptr;
    // An unknown waveform gives a null pointer and a length of 0, so the caller has to check
    // before it reads.
    numValues = table != nullptr ? displayTableSize : 0;
    normalizeValue = 1.0f;
}

} // namespace orvo

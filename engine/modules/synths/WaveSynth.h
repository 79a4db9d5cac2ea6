#pragma once

#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/modules/dsp/PolyBLEP.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

namespace orvo
{

/** The sound of the waveform generator: applies to every note. */
class WaveSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override       { return true; }
    bool appliesToChannel (int) override    { return true; }
};

//==============================================================================
/** A voice of two band-limited oscillators: the first always plays, the second (when the synth
    enables it at the note start) can follow its own pitch chain and restart with every cycle
    of the first. The two are crossfaded by the mix chain and panned each on its own.
*/
class WaveSynthVoice  : public ModulatorSynthVoice
{
public:
    explicit WaveSynthVoice (ModulatorSynth* ownerSynth);

    /** Takes the second oscillator's switch from the synth, sets both frequencies from the
        note and both phases from the event's start offset.
    */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Audio thread: no allocation, no locks. */
    void computeBlock (int startSample, int numSamples) override;

    /** Rescales the oscillators' frequencies per sample to the new rate. */
    void prepareToPlay (double sampleRate, int blockSize) override;

    //==============================================================================
    // The setters take a flag: true for oscillator 1, false for oscillator 2.

    /** The frequency factor of the oscillator's octave, semitones and detune; takes effect at
        the next note.
    */
    void setOctaveTransposeFactor (double newFactor, bool firstOscillator) noexcept;
    double getOctaveTransposeFactor (bool firstOscillator) const noexcept;

    /** An oscillator waveform number; the audio thread takes it at its next block. */
    void setWaveform (int newWaveform, bool firstOscillator) noexcept;

    /** Clamped to 0 ... 1; the audio thread takes it at its next block. */
    void setPulseWidth (double newPulseWidth, bool firstOscillator) noexcept;

    /** The oscillator as the audio thread last left it. */
    const mf::PolyBLEP& getOscillator (bool firstOscillator) const noexcept    { return firstOscillator ? osc1 : osc2; }

    bool isSecondOscillatorEnabled() const noexcept     { return secondOscillatorEnabled; }

private:
    /** Hands the pending waveforms and pulse widths to the oscillators. Audio thread. */
    void applyPendingSettings() noexcept;

    /** One sample of both oscillators into l and r, then their steps (hard sync included). */
    void renderBothOscillators (float& l, float& r, bool hardSync) noexcept;

    void mixAndPan (int startSample, int numSamples);

    mf::PolyBLEP osc1, osc2;
    std::atomic<double> octaveTransposeFactor1 { 1.0 };
    std::atomic<double> octaveTransposeFactor2 { 1.0 };
    bool secondOscillatorEnabled = true;

    std::atomic<int> pendingWaveform1, pendingWaveform2;
    std::atomic<double> pendingPulseWidth1 { 0.5 }, pendingPulseWidth2 { 0.5 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveSynthVoice)
};

//==============================================================================
/** A two-oscillator virtual-analogue generator: per oscillator a waveform, octave, semitones,
    detune, pulse width and pan; the second can be switched off, hard-synced to the first and
    has its own pitch chain; a mix chain crossfades the two. Its waveform display shows either
    oscillator's shape.
*/
class WaveSynth  : public ModulatorSynth,
                   public WaveformComponent::Broadcaster
{
public:
    /** The attribute indexes after the base's. */
    enum SpecialParameters
    {
        OctaveTranspose1 = ModulatorSynth::numModulatorSynthParameters,
        WaveForm1,
        Detune1,
        Pan1,
        OctaveTranspose2,
        WaveForm2,
        Detune2,
        Pan2,
        Mix,
        EnableSecondOscillator,
        PulseWidth1,
        PulseWidth2,
        HardSync,
        SemiTones1,
        SemiTones2,
        numWaveSynthParameters
    };

    /** The child indexes of the two chains after the base's four. */
    enum AdditionalChains
    {
        MixModulation = ModulatorSynth::numInternalChains,
        Osc2PitchModulation,
        numWaveSynthChains
    };

    /** The values of the WaveForm attributes; any other value leaves the oscillator as it is. */
    enum WaveformType
    {
        Sine = 1,
        Triangle,
        Saw,
        Square,
        Noise,
        Triangle2,
        Square2,
        Trapezoid1,
        Trapezoid2,
        numWaveformTypes
    };

    /** The number of values of each display table. */
    static constexpr int displayTableSize = 512;

    WaveSynth (MainController* mc, const juce::String& id, int numVoices);
    ~WaveSynth() override;

    juce::Identifier getType() const override       { return "WaveSynth"; }
    juce::String getName() const override           { return "Waveform Generator"; }
    juce::String getDescription() const override    { return "A waveform generator based on BLIP synthesis of common synthesiser waveforms."; }

    //==============================================================================
    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override          { return numWaveSynthChains; }
    int getNumOwnChains() const override                { return numWaveSynthChains; }

    /** The Mix attribute's display reads the mix chain; none for any other attribute. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunction (int attributeIndex) const override;

    /** Sizes the voices' scratch buffer, then prepares the base. */
    void prepareToPlay (double newSampleRate, int newBlockSize) override;

    /** The base state, then the fifteen attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then the fifteen attributes; a missing key gives 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    //==============================================================================
    /** Display 1 shows oscillator 2, every other display oscillator 1: one of the LFO's shared
        tables, 512 values normalised to 1 (null and 0 values for an unknown waveform).
    */
    void getWaveformTableValues (int displayIndex, float const** tableValues, int& numValues, float& normalizeValue) override;
    int getNumWaveformDisplays() const override         { return 2; }

    //==============================================================================
    /** The oscillator's frequency factor: 2^octave * 2^(semitones / 12) * 2^(cents / 1200),
        at most 2^32 (1 when the terms cancel as infinity times 0).
    */
    double getPitchRatio (bool firstOscillator) const noexcept;

    /** The gain of the oscillator's pan for the output channel (0 left, 1 right). Audio thread. */
    float getPanGain (bool firstOscillator, int channel) const noexcept;

    /** The oscillator waveform number of a WaveForm attribute value; -1 for an unknown one. */
    static int getOscillatorWaveform (int waveFormValue) noexcept;

    //==============================================================================
    // What the voices read on the audio thread.
    ModulatorChain* getMixChain() const noexcept;
    ModulatorChain* getOsc2PitchChain() const noexcept;
    ModulatorChain::ChainSlot& getMixSlot() noexcept;
    ModulatorChain::ChainSlot& getOsc2PitchSlot() noexcept;
    juce::AudioBuffer<float>& getScratchBuffer() noexcept   { return scratchBuffer; }
    bool isHardSyncEnabled() const noexcept                 { return hardSync.load(); }
    bool isSecondOscillatorEnabled() const noexcept         { return enableSecondOscillator.load(); }
    float getMix() const noexcept                           { return mix.load(); }

private:
    /** Each applies to every voice; true for oscillator 1. */
    void refreshPitchValues (bool firstOscillator);
    void refreshWaveForm (bool firstOscillator);
    void refreshPulseWidth (bool firstOscillator);

    juce::AudioBuffer<float> scratchBuffer;

    std::atomic<bool> enableSecondOscillator { true };
    int octaveTranspose1 = 0, octaveTranspose2 = 0;
    int semiTones1 = 0, semiTones2 = 0;
    std::atomic<float> mix { 0.5f };
    std::atomic<float> pan1 { 0.0f }, pan2 { 0.0f };
    float detune1 = 0.0f, detune2 = 0.0f;
    double pulseWidth1 = 0.5, pulseWidth2 = 0.5;
    std::atomic<bool> hardSync { false };
    std::atomic<int> waveForm1 { Saw }, waveForm2 { Saw };   // the display reads them on the message thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveSynth)
};

} // namespace orvo

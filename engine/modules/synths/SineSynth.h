#pragma once

#include <atomic>

#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthVoice.h"

#include <juce_audio_basics/juce_audio_basics.h>


namespace orvo
{

/** The sound of the sine generator: applies to every note. */
class SineWaveSound  : public juce::SynthesiserSound
{
public:
    bool appliesToNote (int) override       { return true; }
    bool appliesToChannel (int) override    { return true; }
};

//==============================================================================
/** A voice that reads one cycle of a shared 2048-point sine table with linear interpolation,
    shapes it with the synth's wave shaper and hands the result to the per-voice effects.
*/
class SineSynthVoice  : public ModulatorSynthVoice
{
public:
    /** The number of points of the shared table (one full cycle); a power of two for masking. */
    static constexpr int tableSize = 2048;

    explicit SineSynthVoice (ModulatorSynth* ownerSynth);
    ~SineSynthVoice() override;

    /** Sets the phase from the start offset and the step from the note and pitch factors. */
    void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int pitchWheel) override;

    /** Audio thread: no allocation, no locks. */
    void computeBlock (int startSample, int numSamples) override;

    /** Takes effect at the next note; a playing voice keeps its step. Any thread: the
        attribute setters call it from the audio thread too.
    */
    void setOctaveTransposeFactor (double newFactor) noexcept  { octaveTransposeFactor.store (newFactor, std::memory_order_relaxed); }
    double getOctaveTransposeFactor() const noexcept            { return octaveTransposeFactor.load (std::memory_order_relaxed); }

    double getVoiceUptime() const noexcept      { return uptime; }
    double getUptimeDelta() const noexcept      { return uptimeDelta; }

private:
    const float* sineTable = nullptr;
    std::atomic<double> octaveTransposeFactor { 1.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineSynthVoice)
};

//==============================================================================
/** A sine generator: one sine per voice, pitched musically or as a ratio to the note, with
    a built-in wave shaper. Used as an FM carrier or modulator, a partial of an additive
    stack or a thin layer under another sound.
*/
class SineSynth  : public ModulatorSynth,
                   public WaveformComponent::Broadcaster
{
public:
    /** The attribute indexes after the base's. */
    enum SpecialParameters
    {
        OctaveTranspose = ModulatorSynth::numModulatorSynthParameters,
        SemiTones,
        UseFreqRatio,
        CoarseFreqRatio,
        FineFreqRatio,
        SaturationAmount,
        numSineSynthParameters
    };

    /** The number of values of the waveform display table. */
    static constexpr int displayTableSize = 128;

    /** The reference text of the sine generator. */
    class Documentation  : public ProcessorDocumentation
    {
    public:
        Documentation();
    };

    SineSynth (MainController* mc, const juce::String& id, int numVoices);
    ~SineSynth() override;

    juce::Identifier getType() const override       { return "SineSynth"; }
    juce::String getName() const override           { return "Sine Wave Generator"; }
    juce::String getDescription() const override    { return "A sine wave generator"; }

    ProcessorDocumentation* createDocumentation() const override;
    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    float getAttribute (int index) const override;
    float getDefaultValue (int index) const override;
    void applyAttribute (int index, float newValue) override;

    /** The base state, then the six sine attributes under their ids. */
    juce::ValueTree exportState() const override;

    /** The base state, then the six sine attributes; a missing key gives 0. */
    void restoreState (const juce::ValueTree& previouslyExportedState) override;

    /** Fills the display table (whatever index is asked for): 128 values, normalised to 1. */
    void getWaveformTableValues (int displayIndex, float const** tableValues, int& numValues, float& normalizeValue) override;

    /** The raw shaper amount the voices read. */
    float getSaturationAmount() const noexcept      { return saturationAmount; }

    float getDisplaySaturation() const noexcept     { return displaySaturation; }
    float getDisplayShapeFactor() const noexcept    { return displayShapeFactor; }

    /** The frequency factor the pitch attributes give. */
    double getPitchFactor() const noexcept;

    /** The largest factor the voices take: far above hearing, and low enough that the table
        position still counts the cycles it runs.
    */
    static constexpr double maxPitchFactor = 4294967296.0;

    /** The factor the voices get: getPitchFactor() limited to +/- maxPitchFactor, 1 for NaN. */
    double getLimitedPitchFactor() const noexcept;

private:
    void updatePitchFactorOfVoices();

    int octaveTranspose = 0;
    int semiTones = 0;
    bool useFreqRatio = false;
    float coarseFreqRatio = 1.0f;
    float fineFreqRatio = 0.0f;
    float saturationAmount = 0.0f;
    float displaySaturation = 0.0f;
    float displayShapeFactor = 0.0f;
    float displayTable[displayTableSize] = {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SineSynth)
};

} // namespace orvo

#pragma once

#include "engine/foundation/dsp/Smoother.h"
#include "engine/foundation/ui/WaveformComponent.h"
#include "engine/main_controller/tempo/TempoListener.h"
#include "engine/processors/base/DeferredAttribute.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "engine/processors/modulators/TimeVariantModulator.h"

#include <array>
#include <atomic>
#include <memory>

namespace orvo
{

class ModulatorChain;
class SampleLookupTable;
class SliderPackData;

/** The low-frequency oscillator: a monophonic modulator that reads one of its waveform tables
    at a free or tempo-synced frequency, fades in after each note-on and restarts its phase
    there.

    Two internal voice-start chains scale it at each note-on: chain 0 its depth, chain 1 its
    speed. Its table 0 is the custom waveform, its slider pack 0 the values of the step
    waveform.
*/
class LfoModulator  : public TimeVariantModulator,
                      public TempoListener,
                      public ProcessorWithStaticExternalData,
                      public WaveformComponent::Broadcaster
{
public:
    enum Parameters
    {
        Frequency = 0,
        FadeIn,
        WaveFormType,
        Legato,
        TempoSync,
        SmoothingTime,
        NumSteps,
        LoopEnabled,
        PhaseOffset,
        SyncToMasterClock,
        IgnoreNoteOn,
        numParameters
    };

    enum Waveform
    {
        Sine = 1,
        Triangle,
        Saw,
        Square,
        Random,
        Custom,
        Steps
    };

    enum InternalChains
    {
        IntensityChain = 0,
        FrequencyChain,
        numInternalChains
    };

    /** The length of every waveform table; a phase of one cycle runs through it once. */
    static constexpr int tableSize = 512;

    /** The most steps the step waveform holds: a larger "NumSteps" is taken as this. */
    static constexpr int maxNumSteps = 128;

    /** The share of the fade-in's full depth by which its curve overshoots, so that it
        arrives at full depth with a slope instead of creeping towards it.
    */
    static constexpr float defaultFadeInRatio = 0.3f;

    using WaveformTable = std::array<float, tableSize>;

    /** The fixed tables, filled once for the whole process: raised cosine, triangle, ramp,
        square, and a noise display (random values of 0 ... 1, each held for noiseHoldLength
        entries) that only the waveform generator's display shows.
    */
    struct SharedTables
    {
        WaveformTable sine, triangle, ramp, square;
        WaveformTable noise;
    };

    /** The entries each value of the noise display table is held for. */
    static constexpr int noiseHoldLength = 32;

    static const SharedTables& getSharedTables();

    //==============================================================================
    LfoModulator (MainController* mc, const juce::String& id, int modulationMode);
    ~LfoModulator() override;

    static juce::Identifier getClassType()                 { return "LFO"; }
    juce::Identifier getType() const override              { return getClassType(); }
    juce::String getName() const override                  { return "LFO Modulator"; }
    juce::String getDescription() const override           { return "A LFO Modulator modulates the signal with a low frequency"; }

    ProcessorEditorBody* createEditorBody (ProcessorEditor*) override  { return nullptr; }

    /** 0 the intensity chain, 1 the frequency chain, null otherwise. */
    Processor* getChildProcessor (int index) override;
    const Processor* getChildProcessor (int index) const override;
    int getNumChildProcessors() const override             { return numInternalChains; }
    int getNumOwnChains() const override                   { return numInternalChains; }

    float getAttribute (int parameterIndex) const override;
    float getDefaultValue (int parameterIndex) const override;

    /** Restarts the phase and the fade-in at a note-on (unless told to ignore note-ons, or
        legato while other keys are held) and passes every event to the chains. Audio thread.
    */
    void handleEvent (const OrvoEvent& e) override;

    /** Audio thread: no allocation, no locks. */
    void calculateBlock (int startSample, int numSamples) override;

    void prepareToPlay (double newSampleRate, int samplesPerBlock) override;

    juce::ValueTree exportState() const override;
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    void onTempoChange (double bpm) override;

    /** A starting transport resynchronises the phase; a stopping one leaves it alone. */
    void onTransportChange (bool isPlaying, double ppqPosition) override;

    /** With tempo sync and master-clock sync on, moves the phase to where the position falls
        in the current note length.
    */
    void onResync (double ppqPosition) override;

    //==============================================================================
    /** Stores the time and recomputes the fade-in curve for the control rate. */
    void setFadeInTime (float milliseconds);

    /** Points the oscillator at the table of the current "WaveFormType" and flags the change
        for the audio thread.
    */
    void updateWaveformTable();

    /** Takes the replaced custom waveform table (which shows its x values as MIDI values again)
        or step values.
    */
    void onDataObjectChanged (kurn::ExternalData::DataType t, int index) override;

    /** The waveform display (one, whatever index is asked for): the table the oscillator
        reads with its 512 values from 0 to 1 (drawn from -1 to 1); for the step waveform the
        steps spread over 512 values; null and 0 values for the random waveform. The
        normalisation is 1. Message thread.
    */
    void getWaveformTableValues (int displayIndex, float const** values, int& numValues, float& normalizeValue) override;

    /** The table the oscillator reads, null for the random waveform. */
    const float* getCurrentWaveform() const noexcept       { return pendingWaveform.load(); }

    int getPhaseIndex() const noexcept                     { return juce::roundToInt (phase); }
    float getFadeInCoefficient() const noexcept            { return fadeInCoefficient; }
    float getFadeInBase() const noexcept                   { return fadeInBase; }

protected:
    void applyAttribute (int parameterIndex, float newValue) override;

private:
    void updatePhaseIncrement();
    void restart();
    float getNeutralRawValue() const noexcept;

    std::unique_ptr<ModulatorChain> intensityChain, frequencyChain;
    SampleLookupTable* customTable = nullptr;
    SliderPackData* stepData = nullptr;

    // The steps as the display shows them; filled on the message thread when asked for.
    WaveformTable stepDisplay {};

    float values[numParameters] = {};

    double currentBpm = 120.0;
    double phase = 0.0;
    double phaseIncrement = 0.0;
    double speedFactor = 1.0;
    float depthFactor = 1.0f;
    bool finishedCycle = false;

    float fadeInTime = 0.0f;
    float fadeInRatio = defaultFadeInRatio;
    float fadeInCoefficient = 0.0f;
    float fadeInBase = (1.0f - 0.0f) * (1.0f + defaultFadeInRatio);
    float fadeValue = 1.0f;

    std::atomic<const float*> pendingWaveform { nullptr };
    std::atomic<const Table*> pendingCustomTable { nullptr };  // read through a ReadScope per block
    std::atomic<bool> waveformChanged { false };
    std::atomic<bool> readsSteps { false };
    std::atomic<bool> smoothsJumps { false };
    const float* currentWaveform = nullptr;
    const Table* currentCustomTable = nullptr;

    // Takes the edges off the square, step and random waveforms at the control rate: the
    // "SmoothingTime" attribute in ms.
    Smoother smoother;
    bool smootherNeedsReset = true;

    juce::Random random;
    float randomValue = 0.5f;
    int numHeldKeys = 0;

    DeferredAttribute numStepsSetting;          // the step count last set, perhaps still waiting

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LfoModulator)
};

} // namespace orvo

#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

namespace orvo
{

class Processor;

/** What a modulation does to its target: its mode, its intensity with a smoothing ramp, its
    bipolar flag, an auxiliary value, broadcasters for mode and intensity changes, and an
    optional link to a display that plots its values.

    Every modulator and every modulator chain holds exactly one Modulation part (TimeModulation
    and VoiceModulation derive from it virtually). Values of modulators are normalised to 0..1;
    the mode and the intensity decide how a value reaches its target.
*/
class Modulation
{
public:
    enum Mode
    {
        GainMode = 0,
        PitchMode,
        PanMode,
        CopyMode,
        OffsetMode,
        CombinedMode,
        numModes
    };

    /** Stateless conversions between semitones, octaves and frequency ratios. */
    struct PitchHelpers
    {
        static double getOctaveFromSemitones (double semitones) noexcept        { return semitones / 12.0; }
        static double getFrequencyRatioFromOctave (double octaves) noexcept     { return std::pow (2.0, octaves); }
        static double getFrequencyRatioFromSemitones (double semitones) noexcept { return std::pow (2.0, semitones / 12.0); }

        /** Turns a block of octave values into frequency ratios in place. Audio-thread safe. */
        static void octavesToFrequencyRatios (float* data, int numValues) noexcept;

        /** Scales a block of octave values by 1/6 in place, optionally adding 0.5, so that
            -3..+3 octaves map to 0..1 for display. Audio-thread safe.
        */
        static void scaleOctavesForDisplay (float* data, int numValues, bool addOffset) noexcept;
    };

    /** What a modulation needs of the display component that plots its values; the
        modulation plotter implements it and calls the deletion callback when it goes away.
    */
    class PlotterInterface
    {
    public:
        using DeletionCallback = std::function<void (PlotterInterface&)>;
        using ValueToTextFunction = std::function<juce::String (float)>;

        /** Calls the deletion callback, so that the modulation drops its link. */
        virtual ~PlotterInterface();

        virtual void setMode (int newMode) = 0;
        virtual void setValueToTextFunction (const ValueToTextFunction& f) = 0;

        /** Appends the range [start, start + num) of the data to the display. */
        virtual void addValues (const float* data, int startSample, int numSamples) = 0;

        void setDeletionCallback (const DeletionCallback& f)   { deletionCallback = f; }

    private:
        DeletionCallback deletionCallback;

        JUCE_DECLARE_WEAK_REFERENCEABLE (PlotterInterface)
    };

    //==============================================================================
    /** Sets the mode with the initial intensity and bipolar flag of that mode. */
    explicit Modulation (int mode);
    virtual ~Modulation();

    /** The processor that contains this modulation. */
    virtual Processor* getProcessor() = 0;

    /** Whether plotted values should be passed to the display now. */
    virtual bool shouldUpdateDisplay() const    { return true; }

    /** Stores the mode and sends it through the mode broadcaster. */
    virtual void setMode (int newMode, juce::NotificationType n);

    virtual void setAuxiliaryValue (float newValue);

    //==============================================================================
    int getMode() const noexcept                { return mode; }

    /** The stored intensity (not the smoothed one). */
    float getIntensity() const noexcept         { return intensity; }

    /** Stores the intensity, starts the smoothing ramp and notifies the intensity listeners. */
    void setIntensity (float newIntensity);

    /** Sets the intensity from a slider value (semitones in pitch mode, percent in pan mode). */
    void setIntensityFromSlider (float sliderValue);

    /** The intensity as a slider shows it (the inverse of setIntensityFromSlider()). */
    float getDisplayIntensity() const noexcept;

    bool isBipolar() const noexcept             { return bipolar; }
    void setIsBipolar (bool shouldBeBipolar) noexcept   { bipolar = shouldBeBipolar; }

    float getAuxiliaryValue() const noexcept    { return auxiliaryValue; }

    /** 0 in pan and offset mode, 1 otherwise. */
    float getNeutralValue() const noexcept;

    /** The intensity applied to one value according to the mode. */
    float calcIntensityValue (float value) const noexcept;

    /** Pan mode adds the value to the target, every other mode multiplies; returns the result. */
    static float applyModulationValue (int mode, float& target, float value) noexcept;
    static float applyGainValue (float& target, float value) noexcept;

    //==============================================================================
    /** Sets the ramp length of the intensity smoother to floor (rate * seconds) steps. */
    void prepareIntensitySmoothing (double rate, double seconds);

    /** Lets the smoother jump to its target and removes its ramp. */
    void resetIntensitySmoothing();

    //==============================================================================
    /** Links a display (or none); see PlotterInterface. */
    void setPlotter (PlotterInterface* newPlotter);
    bool hasPlotter() const noexcept            { return plotter != nullptr; }

    /** Passes the values to the linked display while shouldUpdateDisplay() holds. */
    void pushPlotterValues (const float* data, int startSample, int numSamples);

    //==============================================================================
    LambdaBroadcaster<int> modeBroadcaster;
    LambdaBroadcaster<float> intensityBroadcaster;

protected:
    int mode;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedIntensity;
    float auxiliaryValue = 0.0f;
    juce::WeakReference<PlotterInterface> plotter;
    float intensity;
    bool bipolar;

private:
    int rampSteps = 0;

    JUCE_DECLARE_NON_COPYABLE (Modulation)
};

//==============================================================================
/** A modulation that produces a block of control-rate values (one per 8 audio samples) into a
    one-channel value buffer and folds that block into a chain's target buffer.
*/
class TimeModulation  : public virtual Modulation
{
public:
    explicit TimeModulation (int m) : Modulation (m) {}
    ~TimeModulation() override = default;

    /** Fills the value buffer for the range, in control-rate samples. Audio thread. */
    virtual void calculateBlock (int startSample, int numSamples) = 0;

    /** The write pointer of the value buffer's only channel. */
    virtual float* getValueBuffer()             { return valueBuffer.getWritePointer (0); }

    /** Sets the control rate (sample rate / 8) and prepares the 50 ms intensity ramp. */
    virtual void prepareToPlay (double sampleRate, int blockSize);

    /** True once the owning processor was prepared. */
    virtual bool isInitialised() const;

    double getControlRate() const noexcept      { return controlRate; }

    /** Makes the value buffer refer to caller-owned memory. Audio thread; allocates nothing
        once the buffer refers to outside memory.
    */
    void setValueBufferToRefer (float* data, int numSamples);

    /** Folds the value buffer's range [start, start + num) into the target at the same
        indices, according to the mode. Audio thread: no allocation, no locks.
    */
    void applyTimeModulation (float* target, int startSample, int numSamples);

    /** Folds one value into a target that holds one value, as applyTimeModulation() folds a
        range that holds them, with the same operations in the same order. False (the target
        untouched) where the mode or a ramping intensity needs the range. Audio thread.
    */
    bool applyTimeModulationToConstant (float& target, float value) const noexcept;

    /** The largest range applyTimeModulation() handles with a ramping intensity in one go. */
    static constexpr int maxRampChunkSize = 256;

protected:
    juce::AudioBuffer<float> valueBuffer;
    double controlRate = 0.0;

private:
    void applyRange (float* target, float* values, int numSamples, const float* intensities);

    JUCE_DECLARE_NON_COPYABLE (TimeModulation)
};

//==============================================================================
/** The per-voice bookkeeping of a polyphonic modulation and its voice start and stop hooks. */
class VoiceModulation  : public virtual Modulation
{
public:
    VoiceModulation (int voiceAmount, int m) : Modulation (m), numVoices (voiceAmount) {}
    ~VoiceModulation() override = default;

    /** Starts the voice and returns its start value. Audio thread. */
    virtual float startVoice (int voiceIndex) = 0;
    virtual void stopVoice (int voiceIndex) = 0;

    /** Stops every voice. */
    virtual void allNotesOff();

    int getNumVoices() const noexcept               { return numVoices; }
    int getCurrentVoice() const noexcept            { return currentVoice; }
    void setCurrentVoice (int v) noexcept           { currentVoice = v; }
    void clearCurrentVoice() noexcept               { currentVoice = -1; }
    int getLastStartedVoice() const noexcept        { return lastStartedVoice; }
    void setLastStartedVoice (int v) noexcept       { lastStartedVoice = v; }

protected:
    int lastStartedVoice = 0;
    int currentVoice = -1;
    int numVoices;

private:
    JUCE_DECLARE_NON_COPYABLE (VoiceModulation)
};

//==============================================================================
/** Texts of normalised modulation values, installed as value-to-text converters of tables
    and chains.
*/
juce::String velocityText (float normalisedValue);
juce::String pitchWheelText (float normalisedValue);
juce::String keyText (float normalisedValue);
juce::String decibelText (float normalisedValue);
juce::String semitoneText (float normalisedValue);

} // namespace orvo

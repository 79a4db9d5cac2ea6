#pragma once

#include "engine/modules/dsp/DelayLine.h"
#include "scripting/dsp/DspBaseObject.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace orvo
{

/** The twelve small modules of the core DSP factory. Each processes a block in place on one
    or two channels and allocates nothing while it does; the DSP instance that owns one
    serialises every call into it.
*/
namespace ScriptingDsp
{

//==============================================================================
/** A value that ramps linearly to a new target over a fixed number of steps. */
template <typename FloatType>
struct LinearSmoother
{
    /** Sets the ramp length to floor (seconds * rate) steps and jumps to the target. */
    void reset (double rate, double seconds) noexcept
    {
        stepsPerRamp = juce::jmax (0, (int) std::floor (seconds * rate));
        current = target;
        remaining = 0;
    }

    /** A target different from the current one starts a ramp (or jumps without steps). */
    void setTarget (FloatType newTarget) noexcept
    {
        if (newTarget == target)
            return;

        target = newTarget;

        if (stepsPerRamp <= 0)
        {
            current = target;
            remaining = 0;
            return;
        }

        remaining = stepsPerRamp;
        step = (target - current) / (FloatType) stepsPerRamp;
    }

    void setCurrentAndTarget (FloatType value) noexcept     { current = target = value; remaining = 0; }

    FloatType getNextValue() noexcept
    {
        if (remaining <= 0)
            return target;

        current += step;

        if (--remaining == 0)
            current = target;

        return current;
    }

    FloatType current = 0, target = 0, step = 0;
    int remaining = 0;
    int stepsPerRamp = 0;
};

//==============================================================================
/** A one-pole lowpass for control and audio signals: y = a0 * x + b * y1 with
    b = exp (-2 pi * 1000 / (time in ms * sample rate)). A time of 0, or no sample rate yet,
    passes the input unchanged.
*/
class OnePoleSmoother
{
public:
    void prepareToPlay (double newSampleRate) noexcept      { sampleRate = newSampleRate; updateCoefficients(); }
    void setSmoothingTime (float newTimeMs) noexcept        { smoothingTimeMs = newTimeMs; updateCoefficients(); }

    bool isActive() const noexcept                          { return active; }
    double getSampleRate() const noexcept                   { return sampleRate; }
    float getFeedback() const noexcept                      { return b; }

    float smooth (float input) noexcept
    {
        if (! active)
            return input;

        lastValue = a0 * input + b * lastValue;
        return lastValue;
    }

    /** Smooths the samples in place, carrying on from the value the last call left. */
    void smoothBuffer (float* samples, int numSamples) noexcept
    {
        if (! active)
            return;

        for (int i = 0; i < numSamples; ++i)
            samples[i] = lastValue = a0 * samples[i] + b * lastValue;
    }

    void setLastValue (float v) noexcept                    { lastValue = v; }
    float getLastValue() const noexcept                     { return lastValue; }

private:
    void updateCoefficients() noexcept
    {
        active = smoothingTimeMs != 0.0f && sampleRate > 0.0;

        if (active)
        {
            b = (float) std::exp (-juce::MathConstants<double>::twoPi * 1000.0 / ((double) smoothingTimeMs * sampleRate));
            a0 = 1.0f - b;
        }
    }

    double sampleRate = -1.0;
    float smoothingTimeMs = 0.0f;
    float a0 = 1.0f, b = 0.0f;
    float lastValue = 0.0f;
    bool active = false;
};

//==============================================================================
/** A module whose parameters have names: constant i is named after parameter i and holds i. */
template <int NumNames>
class NamedModule  : public DspBaseObject
{
public:
    explicit NamedModule (std::array<const char*, NumNames> parameterNames) : names (parameterNames) {}

    int getNumConstants() const override                      { return NumNames; }
    const char* getConstantName (int index) const override    { return juce::isPositiveAndBelow (index, NumNames) ? names[(size_t) index] : nullptr; }

    bool getConstant (int index, int& value) const override
    {
        if (! juce::isPositiveAndBelow (index, NumNames))
            return false;

        value = index;
        return true;
    }

    using DspBaseObject::getConstant;

private:
    std::array<const char*, NumNames> names;
};

static inline bool isSwitchOn (float v) noexcept    { return v > 0.5f; }

//==============================================================================
class Delay  : public DspBaseObject
{
public:
    Delay();

    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return delayTime; }
    void setParameter (int, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float delayTime = 0.0f;
    DelayLine<65536> left, right;
};

class SignalSmoother  : public DspBaseObject
{
public:
    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return smoothingTime; }
    void setParameter (int, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float smoothingTime = 0.0f;
    OnePoleSmoother left, right;
};

class SmoothedGainer  : public NamedModule<4>
{
public:
    enum Parameters { Gain, SmoothingTime, FastMode, TargetValue, numParameters };

    SmoothedGainer();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float gain = 1.0f, smoothingTime = 200.0f, fastGain = 0.0f;
    bool fastMode = true;
    OnePoleSmoother smoother;
    mutable juce::SpinLock smootherLock;
};

class Allpass  : public NamedModule<3>
{
public:
    enum Parameters { DelayLeft, DelayRight, SmoothingTime, numParameters };

    static constexpr float maxCoefficient = 0.999f;

    Allpass();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    static void processChannel (float* samples, int numSamples, float a, float& state) noexcept;

    float delayLeft = 0.0f, delayRight = 0.0f;
    LinearSmoother<float> leftCoefficient, rightCoefficient;
    OnePoleSmoother unusedLeft, unusedRight;
    float stateLeft = 0.0f, stateRight = 0.0f;
};

class MidSideEncoder  : public NamedModule<1>
{
public:
    MidSideEncoder();

    int getNumParameters() const override           { return 1; }
    float getParameter (int index) const override   { return index == 0 ? width : 0.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float width = 1.0f;
};

class StereoWidener  : public NamedModule<2>
{
public:
    enum Parameters { Width, PseudoStereoAmount, numParameters };

    StereoWidener();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    float width = 0.5f, pseudoStereoAmount = 0.0f;
    std::array<float, 6> baseValues {};
    float modulationDepth = 0.0f;
    double sampleRate = 44100.0, elapsedTime = 0.0;
    Allpass allpasses[3];
    MidSideEncoder encoder;
};

class SineGenerator  : public NamedModule<5>
{
public:
    enum Parameters { ResetPhase, Frequency, Phase, Amplitude, GlideTime, numParameters };

    SineGenerator();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int) const override         { return -1.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    double sampleRate = 0.0, frequency = 220.0, glideTime = 0.0;
    double phaseOffset = 0.0, accumulator = 0.0;
    LinearSmoother<float> amplitude;
    LinearSmoother<double> increment;
};

class NoiseGenerator  : public NamedModule<1>
{
public:
    NoiseGenerator();

    int getNumParameters() const override           { return 1; }
    float getParameter (int) const override         { return gain.target; }
    void setParameter (int, float newValue) override { gain.setTarget (newValue); }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    LinearSmoother<float> gain;
    juce::Random random;
};

class PeakMeter  : public NamedModule<9>
{
public:
    enum Parameters { EnablePeak, EnableRMS, StereoMode, PeakDecayFactor, RMSDecayFactor,
                      PeakLevelLeft, PeakLevelRight, RMSLevelLeft, RMSLevelRight, numParameters };

    PeakMeter();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    void updateCoefficients() noexcept;
    static void updateLevel (float& level, float blockValue, float coefficient) noexcept;

    bool peakEnabled = true, rmsEnabled = false, stereoMode = true;
    float peakDecayFactor = 0.3f, rmsDecayFactor = 0.5f;
    float peakCoefficient = 0.3f, rmsCoefficient = 0.5f;
    float peakLeft = 0.0f, peakRight = 0.0f, rmsLeft = 0.0f, rmsRight = 0.0f;
    double blockDuration = 0.0;
};

class AdditiveSynthesiser  : public DspBaseObject
{
public:
    static constexpr int numHarmonics = 6;

    int getNumParameters() const override           { return numHarmonics; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    std::array<float, numHarmonics> targets {}, gains {};
    float phase = 0.0f;
    static constexpr float phaseStep = 0.03f;
};

class GlitchCreator  : public NamedModule<2>
{
public:
    GlitchCreator();

    int getNumParameters() const override           { return 2; }
    float getParameter (int) const override         { return -1.0f; }
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double, int) override       {}
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    bool enabled = true;
    juce::Random random;
    juce::HeapBlock<float> table;
    static constexpr int tableSize = 8192;
};

class Biquad  : public NamedModule<4>
{
public:
    enum Parameters { Frequency, Q, Gain, Mode, numParameters };
    enum Modes { LowPass, HighPass, LowShelf, HighShelf, Peak, numModes };

    Biquad();

    int getNumParameters() const override           { return numParameters; }
    float getParameter (int index) const override;
    void setParameter (int index, float newValue) override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void processBlock (float** data, int numChannels, int numSamples) override;

private:
    double sampleRate = 44100.0;
    float frequency = 20000.0f, q = 1.0f, gain = 0.0f;
    int mode = LowPass;
    juce::IIRFilter left, right;
};

} // namespace ScriptingDsp
} // namespace orvo

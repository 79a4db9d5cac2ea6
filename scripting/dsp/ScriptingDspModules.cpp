/*
 * Implements small audio effects, generators and a level meter that share one calling pattern.
 * Float parameters are written by index, prepareToPlay() passes the sample rate and block size to
 * the modules that need them, and processBlock() then works in place on one sample pointer per
 * channel. Delay lines, filter memories, phases and levels live in the module and carry over from
 * block to block, which keeps the sound continuous. MidSideEncoder and StereoWidener act only on
 * exactly two channels. StereoWidener is built from Allpass stages followed by a MidSideEncoder
 * and drives both through their own setParameter().
 */
#include "scripting/dsp/ScriptingDspModules.h"

#include "engine/foundation/variant/VariantBuffer.h"

#include <limits>

namespace orvo::ScriptingDsp
{

//==============================================================================
Delay::Delay()
{
    // Gives both lines a rate to work with until prepareToPlay() brings the real one.
    left.setSampleRate (44100.0);
    right.setSampleRate (44100.0);
}

// The index is ignored, as the delay has a single parameter, counted in samples. The value is
// stored as sent, while the lines get it limited to their capacity and cut to a whole number:
// 100.7 becomes 100 and -5 becomes 0.
void Delay::setParameter (int, float newValue)
{
    delayTime = newValue;
    const auto samples = (int) juce::jlimit (0.0f, (float) DelayLine<65536>::maxDelayInSamples, newValue);
    left.setDelayTimeSamples (samples);
    right.setDelayTimeSamples (samples);
}

void Delay::prepareToPlay (double sampleRate, int)
{
    left.setSampleRate (sampleRate);
    right.setSampleRate (sampleRate);
}

void Delay::processBlock (float** data, int numChannels, int numSamples)
{
    // One line per channel, delaying in place: the caller hears the delayed signal.
    left.processBlock (data[0], numSamples);

    if (numChannels > 1)
        right.processBlock (data[1], numSamples);
}

//==============================================================================
void SignalSmoother::setParameter (int, float newValue)
{
    // Both channels share one time, so left and right are smoothed alike; the index plays no part.
    smoothingTime = newValue;
    left.setSmoothingTime (newValue);
    right.setSmoothingTime (newValue);
}

void SignalSmoother::prepareToPlay (double sampleRate, int)
{
    left.prepareToPlay (sampleRate);
    right.prepareToPlay (sampleRate);
}

void SignalSmoother::processBlock (float** data, int numChannels, int numSamples)
{
    left.smoothBuffer (data[0], numSamples);

    if (numChannels > 1)
        right.smoothBuffer (data[1], numSamples);
}

//==============================================================================
SmoothedGainer::SmoothedGainer()
    : NamedModule ({ "Gain", "SmoothingTime", "FastMode", "TargetValue" })
{
    // The smoother keeps its own copy of the time, so the member's starting value has to be passed
    // on here. Its last value of 1 makes the first block start from unity gain instead of fading
    // in.
    smoother.setSmoothingTime (smoothingTime);
    smoother.setLastValue (1.0f);
}

float SmoothedGainer::getParameter (int index) const
{
    switch (index)
    {
        case Gain:          return gain;
        case SmoothingTime: return smoothingTime;
        case FastMode:
        {
            const juce::SpinLock::ScopedLockType sl (smootherLock);
            return smoother.getLastValue();
        }
        default:            return -1.0f;
    }
}

void SmoothedGainer::setParameter (int index, float newValue)
{
    // Held for the whole switch, because processBlock() steps the same smoother and must not meet
    // a half-changed one.
    const juce::SpinLock::ScopedLockType sl (smootherLock);

    switch (index)
    {
        case Gain:          gain = newValue; break;
        case SmoothingTime: smoothingTime = newValue; smoother.setSmoothingTime (newValue); break;
        case FastMode:      fastMode = isSwitchOn (newValue); break;
        // Moves the point the ramp continues from, not its goal: processBlock() still heads for
        // the gain parameter.
        case TargetValue:   smoother.setLastValue (newValue); break;
        default:            break;
    }
}

void SmoothedGainer::prepareToPlay (double sampleRate, int)
{
    const juce::SpinLock::ScopedLockType sl (smootherLock);
    smoother.prepareToPlay (sampleRate);
}

void SmoothedGainer::processBlock (float** data, int numChannels, int numSamples)
{
    auto* r = numChannels > 1 ? data[1] : nullptr;

    // Fast mode has its own state, fastGain, and leaves the smoother alone, so this path returns
    // before the lock is taken.
    if (fastMode)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            // One-pole smoothing that closes 1% of the remaining gap per sample: from 0 towards 1
            // it gives 0.01, then 0.0199, and about 0.63 after 100 samples. The speed depends on
            // neither SmoothingTime nor the sample rate.
            fastGain = 0.99f * fastGain + 0.01f * gain;
            data[0][i] *= fastGain;

            if (r != nullptr)
                r[i] *= fastGain;
        }

        return;
    }

    // Kept until the block is done, so a parameter change waits for the end of the block and
    // applies from the next one.
    const juce::SpinLock::ScopedLockType sl (smootherLock);

    for (int i = 0; i < numSamples; ++i)
    {
        // Taken once per frame and used for both channels, which keeps the stereo balance and the
        // ramp length independent of the channel count. An inactive smoother is bypassed and the
        // gain applies at once.
        const auto g = smoother.isActive() ? smoother.smooth (gain) : gain;
        data[0][i] *= g;

        if (r != nullptr)
            r[i] *= g;
    }
}

//==============================================================================
Allpass::Allpass()
    : NamedModule ({ "DelayLeft", "DelayRight", "SmoothingTime" })
{
}

float Allpass::getParameter (int index) const
{
    switch (index)
    {
        case DelayLeft:  return delayLeft;
        case DelayRight: return delayRight;
        default:         return -1.0f;
    }
}

void Allpass::setParameter (int index, float newValue)
{
    switch (index)
    {
        // Despite the name, the value ends up as the filter coefficient in processChannel(), not
        // as a time. The plain copy serves getParameter() and mono processing, the ramp serves
        // stereo.
        case DelayLeft:     delayLeft = newValue; leftCoefficient.setTarget (newValue); break;
        case DelayRight:    delayRight = newValue; rightCoefficient.setTarget (newValue); break;
        case SmoothingTime: unusedLeft.setSmoothingTime (newValue); unusedRight.setSmoothingTime (newValue); break;
        default:            break;
    }
}

void Allpass::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // The coefficients move once per block, so the ramp is counted in blocks.
    const auto blockRate = samplesPerBlock > 0 ? sampleRate / (double) samplesPerBlock : 0.0;
    // With 512 samples at 44.1 kHz the block rate is about 86, so 0.3 seconds span about 26
    // blocks. A block size of zero gives a rate of 0 instead of a division by zero.
    leftCoefficient.reset (blockRate, 0.3);
    rightCoefficient.reset (blockRate, 0.3);
    unusedLeft.prepareToPlay (sampleRate);
    unusedRight.prepareToPlay (sampleRate);
}

void Allpass::processChannel (float* samples, int numSamples, float a, float& state) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto x = samples[i];
        const auto y = state - a * x;
        state = a * y + x;
        samples[i] = y;
    }
}

void Allpass::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels < 2)
    {
        // Mono takes the coefficient directly, without a ramp, and does not advance the left one.
        processChannel (data[0], numSamples, juce::jmin (maxCoefficient, delayLeft), stateLeft);
        return;
    }

    // Each ramp is stepped exactly once per block, which is what the block rate in prepareToPlay()
    // counts on.
    processChannel (data[0], numSamples, juce::jmin (maxCoefficient, leftCoefficient.getNextValue()), stateLeft);
    processChannel (data[1], numSamples, juce::jmin (maxCoefficient, rightCoefficient.getNextValue()), stateRight);
}

//==============================================================================
MidSideEncoder::MidSideEncoder() : NamedModule ({ "Width" }) {}

void MidSideEncoder::setParameter (int index, float newValue)
{
    if (index == 0)
        width = newValue;
}

void MidSideEncoder::processBlock (float** data, int numChannels, int numSamples)
{
    // Mid and side need a pair, so any other layout passes through unchanged.
    if (numChannels != 2)
        return;

    auto* l = data[0];
    auto* r = data[1];

    for (int i = 0; i < numSamples; ++i)
    {
        // Halving first makes a width of 1 return the input exactly in theory: m - s is the left
        // sample and m + s the right one. Width 0 puts the mid in both channels. With left 1,
        // right 0 and width 2, m is 0.5 and s is -1, giving 1.5 and -0.5.
        const auto hl = l[i] * 0.5f;
        const auto hr = r[i] * 0.5f;
        const auto m = hl + hr;
        const auto s = (hr - hl) * width;
        l[i] = m - s;
        r[i] = m + s;
    }
}

//==============================================================================
StereoWidener::StereoWidener()
    : NamedModule ({ "Width", "PseudoStereoAmount" })
{
    for (auto& a : allpasses)
    {
        // At zero the stages shift no frequency against another; each only delays by one sample.
        a.setParameter (Allpass::DelayLeft, 0.0f);
        a.setParameter (Allpass::DelayRight, 0.0f);
        a.setParameter (Allpass::SmoothingTime, 20.0f);
    }

    // A width of 1 leaves the stereo image as it is.
    encoder.setParameter (0, 1.0f);
}

float StereoWidener::getParameter (int index) const
{
    switch (index)
    {
        case Width:              return width;
        case PseudoStereoAmount: return pseudoStereoAmount;
        default:                 return 0.0f;
    }
}

void StereoWidener::setParameter (int index, float newValue)
{
    if (index == Width)
    {
        width = newValue;
        encoder.setParameter (0, newValue);
    }
    else if (index == PseudoStereoAmount)
    {
        // The amount scales the allpass coefficients, so it is kept within 0 to 1; width has no
        // such limit.
        const auto c = juce::jlimit (0.0f, 1.0f, newValue);
        pseudoStereoAmount = c;
        // The values are ordered as left and right for stage 0, then stage 1, then stage 2. An
        // amount of 0.5 gives 0.2 and 0.435 for the first stage. They reach the allpasses in the
        // next processBlock().
        baseValues = { c * 0.4f, c * 0.87f, c * 0.93f, c * 0.83f, c * 0.23f, c * 0.7f };
        modulationDepth = c * 0.013f;
    }
}

void StereoWidener::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate;

    for (auto& a : allpasses)
        a.prepareToPlay (newSampleRate, samplesPerBlock);
}

void StereoWidener::processBlock (float** data, int numChannels, int numSamples)
{
    if (numChannels != 2)
        return;

    // Must come before the allpasses: their state feeds back into itself, so a single NaN would
    // stay there for good.
    juce::VariantBuffer::clearChannelsHoldingNaN (data[0], data[1], numSamples);

    // Time advances by the length of the block, so the modulation keeps its speed at any block
    // size: 512 samples at 44.1 kHz add about 11.6 ms.
    elapsedTime += (double) numSamples / sampleRate;

    static constexpr double speeds[6] = { 0.84, 0.53, 0.74, 0.33, 0.24, 0.07 };

    for (int i = 0; i < 6; ++i)
    {
        // The speeds are in radians per second, so the fastest sweep takes about 7.5 seconds and
        // the slowest about 90. At full amount a coefficient strays at most 0.013 from its base,
        // so the highest one peaks at 0.943.
        const auto v = (float) std::sin (speeds[i] * elapsedTime) * modulationDepth + baseValues[(size_t) i];
        // Even entries go to the left and odd ones to the right; i / 2 picks the stage, so i = 3
        // is the right side of stage 1.
        allpasses[i / 2].setParameter (i % 2 == 0 ? Allpass::DelayLeft : Allpass::DelayRight, v);
    }

    for (auto& a : allpasses)
        a.processBlock (data, numChannels, numSamples);

    encoder.processBlock (data, numChannels, numSamples);
}

//==============================================================================
SineGenerator::SineGenerator()
    : NamedModule ({ "ResetPhase", "Frequency", "Phase", "Amplitude", "GlideTime" })
{
    // Starts at full level without a fade-in.
    amplitude.setCurrentAndTarget (1.0f);
}

void SineGenerator::setParameter (int index, float newValue)
{
    switch (index)
    {
        case ResetPhase: accumulator = 0.0; break;
        case Frequency:
            frequency = newValue;

            // Before the rate is known the frequency is only stored, and prepareToPlay() derives
            // the step from it. At 44.1 kHz, 441 Hz is 0.0628 radians per sample, or 100 samples
            // per cycle.
            if (sampleRate > 0.0)
                increment.setTarget (juce::MathConstants<double>::twoPi * frequency / sampleRate);

            break;
        case Phase:      phaseOffset = newValue; break;
        case Amplitude:  amplitude.setTarget (newValue); break;
        case GlideTime:
            glideTime = newValue;
            increment.reset (sampleRate, glideTime);
            break;
        default: break;
    }
}

void SineGenerator::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    amplitude.reset (sampleRate, 0.02);
    increment.reset (sampleRate, glideTime);
    // Follows the reset so that playback begins right at the stored frequency instead of gliding
    // up to it.
    increment.setCurrentAndTarget (juce::MathConstants<double>::twoPi * frequency / sampleRate);
}

void SineGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    auto* l = data[0];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto a = amplitude.getNextValue();
        // The offset is added only when reading, in radians, so changing Phase or resetting the
        // accumulator leaves the other alone.
        l[i] += (float) std::sin (accumulator + phaseOffset) * a;
        accumulator += increment.getNextValue();
    }

    // The right channel becomes a copy of the finished left one, so its own input is replaced.
    if (numChannels > 1)
        juce::FloatVectorOperations::copy (data[1], l, numSamples);
}

//==============================================================================
NoiseGenerator::NoiseGenerator() : NamedModule ({ "Gain" })
{
    gain.stepsPerRamp = 881;
    gain.setTarget (1.0f);
}

void NoiseGenerator::prepareToPlay (double sampleRate, int)
{
    gain.reset (sampleRate, 0.2);
}

void NoiseGenerator::processBlock (float** data, int numChannels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        // Stretches the random 0 to 1 range to -1 to 1. One draw serves both channels, so the
        // noise is identical on each side and the gain ramp moves once per frame.
        const auto n = (random.nextFloat() * 2.0f - 1.0f) * gain.getNextValue();

        if (numChannels > 1)
        {
            data[0][i] += n;
            data[1][i] += n;
        }
        else
        {
            data[0][i] = n;
        }
    }
}

//==============================================================================
PeakMeter::PeakMeter()
    : NamedModule ({ "EnablePeak", "EnableRMS", "StereoMode", "PeakDecayFactor", "RMSDecayFactor",
                     "PeakLevelLeft", "PeakLevelRight", "RMSLevelLeft", "RMSLevelRight" })
{
}

float PeakMeter::getParameter (int index) const
{
    switch (index)
    {
        case EnablePeak:      return peakEnabled ? 1.0f : 0.0f;
        case EnableRMS:       return rmsEnabled ? 1.0f : 0.0f;
        case StereoMode:      return stereoMode ? 1.0f : 0.0f;
        case PeakDecayFactor: return peakDecayFactor;
        case RMSDecayFactor:  return rmsDecayFactor;
        case PeakLevelLeft:   return peakLeft;
        case PeakLevelRight:  return peakRight;
        case RMSLevelLeft:    return rmsLeft;
        case RMSLevelRight:   return rmsRight;
        default:              return 0.0f;
    }
}

void PeakMeter::setParameter (int index, float newValue)
{
    switch (index)
    {
        // Switching in either direction clears the levels, so no stale reading is left behind
        // while the peak is off.
        case EnablePeak:      peakEnabled = isSwitchOn (newValue); peakLeft = peakRight = 0.0f; break;
        case EnableRMS:       rmsEnabled = isSwitchOn (newValue); rmsLeft = rmsRight = 0.0f; break;
        case StereoMode:      stereoMode = isSwitchOn (newValue); break;
        case PeakDecayFactor: peakDecayFactor = newValue; updateCoefficients(); break;
        case RMSDecayFactor:  rmsDecayFactor = newValue; updateCoefficients(); break;
        default:              break;
    }
}

void PeakMeter::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    blockDuration = sampleRate > 0.0 ? (double) samplesPerBlock / sampleRate : 0.0;
    updateCoefficients();
}

void PeakMeter::updateCoefficients() noexcept
{
    // Without a block duration there is no exponent, so the coefficients stay as they are until
    // prepareToPlay() calls this again.
    if (blockDuration <= 0.0)
        return;

    // The factors are given per 512 samples at 44.1 kHz.
    const auto e = blockDuration / (512.0 / 44100.0);
    // Raising the factor to the relative block length keeps the fall per second equal for any
    // block size: a factor of 0.9 becomes 0.81 for 1024 samples at 44.1 kHz and about 0.95 for
    // 256.
    peakCoefficient = (float) std::pow ((double) peakDecayFactor, e);
    rmsCoefficient = (float) std::pow ((double) rmsDecayFactor, e);
}

// Rises at once and falls by the coefficient per block, never below the current block's value.
// With level 1, block value 0.2 and coefficient 0.81 the readings are 0.81, then about 0.66.
void PeakMeter::updateLevel (float& level, float blockValue, float coefficient) noexcept
{
    level = blockValue > level ? blockValue : juce::jmax (blockValue, level * coefficient);
}

static float peakOf (const float* d, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (d, numSamples);
    // The lowest sample may be the loudest: a range of -0.8 to 0.5 has a peak of 0.8.
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}

void PeakMeter::processBlock (float** data, int numChannels, int numSamples)
{
    // Without the right channel its levels are not updated and keep their last value.
    const auto withRight = stereoMode && numChannels == 2;

    auto rms = [numSamples] (const float* d)
    {
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) d[i] * d[i];

        // An empty block counts as silence, which avoids dividing by zero.
        return numSamples > 0 ? (float) std::sqrt (sum / numSamples) : 0.0f;
    };

    if (peakEnabled)
    {
        updateLevel (peakLeft, peakOf (data[0], numSamples), peakCoefficient);

        if (withRight)
            updateLevel (peakRight, peakOf (data[1], numSamples), peakCoefficient);
    }

    if (rmsEnabled)
    {
        updateLevel (rmsLeft, rms (data[0]), rmsCoefficient);

        if (withRight)
            updateLevel (rmsRight, rms (data[1]), rmsCoefficient);
    }
}

//==============================================================================
float AdditiveSynthesiser::getParameter (int index) const
{
    return juce::isPositiveAndBelow (index, numHarmonics) ? targets[(size_t) index] : 0.0f;
}

void AdditiveSynthesiser::setParameter (int index, float newValue)
{
    // Each index is one harmonic, starting with the fundamental at 0; an index out of range is
    // ignored.
    if (juce::isPositiveAndBelow (index, numHarmonics))
        targets[(size_t) index] = newValue;
}

void AdditiveSynthesiser::processBlock (float** data, int numChannels, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        float sum = 0.0f;

        for (size_t k = 0; k < (size_t) numHarmonics; ++k)
        {
            // Each gain closes 0.1% of its gap per sample, about 63% after 1000 samples, so a new
            // target does not click.
            gains[k] = 0.999f * gains[k] + 0.001f * targets[k];
            // Harmonic k runs at k + 1 times the fundamental's phase, so one phase keeps them all
            // in step.
            sum += gains[k] * std::sin ((float) (k + 1) * phase);
        }

        data[0][i] = sum;
        phase += phaseStep;
    }

    if (numChannels > 1)
        juce::FloatVectorOperations::copy (data[1], data[0], numSamples);
}

//==============================================================================
GlitchCreator::GlitchCreator() : NamedModule ({ "EnableGlitches", "SlowParameter" })
{
    // The memory has to be zeroed, because the slow parameter reads each entry before writing it.
    table.calloc ((size_t) tableSize);
}

void GlitchCreator::setParameter (int index, float newValue)
{
    if (index == 0)
    {
        enabled = isSwitchOn (newValue);
        return;
    }

    if (index == 1)
    {
        // Deliberately slow: it shows what a costly parameter change does to the audio.
        for (int pass = 0; pass < 100; ++pass)
            for (int i = 0; i < tableSize; ++i)
                table[i] = random.nextFloat() * std::sin (2.0f + table[i]);
    }
}

void GlitchCreator::processBlock (float** data, int numChannels, int numSamples)
{
    // The single-sample glitches write d[0], so an empty block has to leave here.
    if (! enabled || numSamples <= 0)
        return;

    // Spans nearly the whole finite float range in both signs.
    auto randomSample = [this] { return (random.nextFloat() * 2.0f - 1.0f) * std::numeric_limits<float>::max(); };

    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
    {
        random.setSeedRandomly();
        // All four numbers are drawn up front and tested in order, so at most one glitch hits a
        // channel per block. Each test passes in about 0.8% of cases, which makes about 3% for any
        // glitch.
        const float draws[4] = { random.nextFloat(), random.nextFloat(), random.nextFloat(), random.nextFloat() };
        auto* d = data[c];

        if (draws[0] > 0.992f)
        {
            for (int i = 0; i < numSamples; ++i)
                d[i] = randomSample();
        }
        else if (draws[1] > 0.992f)
            d[0] = randomSample();
        else if (draws[2] > 0.992f)
            d[0] = std::numeric_limits<float>::infinity();
        else if (draws[3] > 0.992f)
            d[0] = std::numeric_limits<float>::quiet_NaN();
    }
}

//==============================================================================
Biquad::Biquad() : NamedModule ({ "Frequency", "Q", "Gain", "Mode" }) {}

float Biquad::getParameter (int index) const
{
    switch (index)
    {
        case Frequency: return frequency;
        case Q:         return q;
        case Gain:      return gain;
        case Mode:      return (float) mode;
        default:        return -1.0f;
    }
}

void Biquad::setParameter (int index, float newValue)
{
    switch (index)
    {
        case Frequency: frequency = newValue; break;
        case Q:         q = newValue; break;
        case Gain:      gain = newValue; break;
        // The fraction is cut off, so 2.9 selects mode 2.
        case Mode:      mode = (int) newValue; break;
        // An unknown index changes nothing, while any known one recomputes the coefficients from
        // all four values.
        default:        return;
    }

    // Limits keep the coefficient formulas finite for any value a script sends.
    const auto f = juce::jlimit (1.0, sampleRate * 0.499, (double) frequency);
    // Only the local copies are limited; the members keep what was sent, so getParameter() returns
    // it unchanged. At 44.1 kHz the frequency above ends at about 22006 Hz, just below half the
    // rate.
    const auto safeQ = juce::jmax (0.01, (double) q);
    const auto safeGain = (float) juce::jmax (1.0e-6, (double) gain);

    juce::IIRCoefficients c;

    switch (mode)
    {
        // Low pass and high pass use neither Q nor gain; the shelves and the peak use both.
        case LowPass:   c = juce::IIRCoefficients::makeLowPass (sampleRate, f); break;
        case HighPass:  c = juce::IIRCoefficients::makeHighPass (sampleRate, f); break;
        case LowShelf:  c = juce::IIRCoefficients::makeLowShelf (sampleRate, f, safeQ, safeGain); break;
        case HighShelf: c = juce::IIRCoefficients::makeHighShelf (sampleRate, f, safeQ, safeGain); break;
        case Peak:      c = juce::IIRCoefficients::makePeakFilter (sampleRate, f, safeQ, safeGain); break;
        // An unknown mode is stored, but the filters keep their previous coefficients.
        default:        return;
    }

    // Both sides get the same curve but keep separate memories, as each channel has its own
    // history.
    left.setCoefficients (c);
    right.setCoefficients (c);
}

void Biquad::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // Clears the filter memory so that earlier audio does not ring into the new run.
    left.reset();
    right.reset();
}

void Biquad::processBlock (float** data, int numChannels, int numSamples)
{
    left.processSamples (data[0], numSamples);

    if (numChannels > 1)
        right.processSamples (data[1], numSamples);
}

} // namespace orvo::ScriptingDsp

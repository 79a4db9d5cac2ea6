/*
 * Measures each block and feeds the result to levels that rise at once and fall by a coefficient
 * per block. The script reads the levels through getParameter; prepareToPlay and the decay setters
 * convert the decay factors to the current block length.
 */
#include "language/dsp/modules/PeakMeter.h"

namespace orvo::ScriptingDsp
{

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
        // Any write clears the levels, even one that leaves the switch as it was, so a meter that
        // is off reads 0.
        case EnablePeak:      peakEnabled = isSwitchOn (newValue); peakLeft = peakRight = 0.0f; break;
        case EnableRMS:       rmsEnabled = isSwitchOn (newValue); rmsLeft = rmsRight = 0.0f; break;
        // Switching to mono leaves the right levels at their last values, as processBlock then no
        // longer updates them.
        case StereoMode:      stereoMode = isSwitchOn (newValue); break;
        case PeakDecayFactor: peakDecayFactor = newValue; updateCoefficients(); break;
        case RMSDecayFactor:  rmsDecayFactor = newValue; updateCoefficients(); break;
        // The level parameters end up here: they can be read but not set.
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
    // Without a known block length the coefficients stay as they are; prepareToPlay calls again
    // once it has one.
    if (blockDuration <= 0.0)
        return;

    // The factors are given per 512 samples at 44.1 kHz. Limited to 0 ... 1: above 1 the
    // level would grow to infinity and stay there; below 0 a fractional power is NaN.
    const auto e = blockDuration / (512.0 / 44100.0);
    // Blocks of 1024 samples at 44.1 kHz give e = 2, so a factor of 0.3 becomes 0.09 per block:
    // the same fall per second as with blocks of 512.
    peakCoefficient = (float) std::pow (juce::jlimit (0.0, 1.0, (double) peakDecayFactor), e);
    rmsCoefficient = (float) std::pow (juce::jlimit (0.0, 1.0, (double) rmsDecayFactor), e);
}

void PeakMeter::updateLevel (float& level, float blockValue, float coefficient) noexcept
{
    // The block's own value is the floor of the decay: level 1 with coefficient 0.3 and blocks of
    // 0.2 goes to 0.3, then to 0.2 rather than 0.09.
    level = blockValue > level ? blockValue : juce::jmax (blockValue, level * coefficient);
}

static float peakOf (const float* d, int numSamples) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (d, numSamples);
    // The peak may lie on either side of zero: a range of -0.8 to 0.5 gives 0.8.
    return juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
}

void PeakMeter::processBlock (float** data, int numChannels, int numSamples)
{
    const auto withRight = stereoMode && numChannels == 2;

    auto rms = [numSamples] (const float* d)
    {
        // Summed in double so that small squares are not lost in a long block.
        double sum = 0.0;

        for (int i = 0; i < numSamples; ++i)
            sum += (double) d[i] * d[i];

        // An empty block counts as silence instead of dividing by zero.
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

} // namespace orvo::ScriptingDsp

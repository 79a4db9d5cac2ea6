/*
 * Declares a meter that keeps decaying levels between blocks and exposes them as parameters next
 * to its settings. Decay factors are stored as set, apart from the per-block coefficients derived
 * from them.
 */
#pragma once

#include "language/dsp/modules/NamedModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo::ScriptingDsp
{

/** "peak_meter": peak and RMS levels per block with decays given per 512 samples at
    44.1 kHz; changes no samples.
*/
class PeakMeter  : public NamedModule<9>
{
public:
    // The order must match the names passed to NamedModule in the constructor, as each name's
    // constant holds its position.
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
    // Equal to the default factors, so they are right for the reference block length until
    // prepareToPlay converts them.
    float peakCoefficient = 0.3f, rmsCoefficient = 0.5f;
    float peakLeft = 0.0f, peakRight = 0.0f, rmsLeft = 0.0f, rmsRight = 0.0f;
    // In seconds; 0 means not known yet.
    double blockDuration = 0.0;
};

} // namespace orvo::ScriptingDsp

#pragma once

#include "engine/foundation/complex_data/SimpleRingBuffer.h"
#include "engine/modules/dsp/LinearSmoothedFloat.h"
#include "engine/processors/base/ExternalDataHolder.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <vector>

namespace lattix::dynamics
{

/** The up-down compressor node: a downward compressor above a high threshold and an upward
    compressor (or expander) below a low threshold, with a shared soft knee, after a peak or
    RMS detector and an attack/release follower. The gain is applied to every channel of a
    frame, reported (limited to 0..1) as the modulation output and written to the display
    buffer once per block. Levels and thresholds are linear factors.

    Processing and the setters are audio-thread code; only prepare allocates (the RMS ring).
*/
class updown_comp
{
public:
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr int numDisplayBuffers = 1;

    enum Parameters { LowThreshold = 0, LowRatio, HighThreshold, HighRatio, Knee, Attack, Release, RMS, numParameters };

    static juce::Identifier getStaticId()       { return "updown_comp"; }
    static juce::String getDescription()        { return "A compressor with adjustable knee, RMS detection and upwards compression"; }

    updown_comp();
    ~updown_comp();

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept;
    void processStereoFrame (float& l, float& r) noexcept;
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept {}

    /** The gain applied last, once after each new value. */
    bool handleModulation (double& value) noexcept;

    void createParameters (parameter::data::List& list);

    //==============================================================================
    void setLowThreshold (double dB) noexcept;
    void setLowRatio (double v) noexcept        { ramps[1].setTargetValue ((float) juce::jlimit (0.2, 100.0, v)); }
    void setHighThreshold (double dB) noexcept  { ramps[2].setTargetValue (toFactor (dB)); }
    void setHighRatio (double v) noexcept       { ramps[3].setTargetValue ((float) juce::jlimit (0.2, 100.0, v)); }
    void setKnee (double v) noexcept            { ramps[4].setTargetValue ((float) juce::jlimit (0.0, 0.5, v)); }
    void setAttack (double ms) noexcept         { follower.attack = ms; follower.refresh(); }
    void setRelease (double ms) noexcept        { follower.release = ms; follower.refresh(); }
    void setRMS (double v) noexcept             { rmsEnabled = v > 0.5; }

    /** The transfer curve for one level, advancing each ramp by one step. */
    float applyCurve (float level) noexcept;
    void applyCurveToBlock (float* levels, int numValues) noexcept;

    /** Binds the display buffer slot. */
    void setExternalData (kurn::ExternalData::DataType t, orvo::ComplexDataUIBase* d, int index);

    //==============================================================================
    struct Follower
    {
        void refresh() noexcept;
        double attack = 0.0, release = 0.0, sampleRate = 0.0;
        double attackCoefficient = 0.0, releaseCoefficient = 0.0;
        double lowThreshold = 0.0;
        double state = 0.0;
    };

    Follower follower;
    orvo::LinearSmoothedFloat ramps[5];
    bool rmsEnabled = false;
    int rmsLength = 0;

private:
    static float toFactor (double dB) noexcept  { return dB > -100.0 ? std::pow (10.0f, (float) dB * 0.05f) : 0.0f; }

    /** Detects, follows and applies the gain to one frame. */
    void processFrame (float* frame, int numChannels) noexcept;

    PrepareSpecs specs;
    orvo::SimpleRingBuffer::Ptr displayBuffer;
    int pending = 0;
    float lastGain = 0.0f;

    std::vector<double> rmsRing;
    int rmsWritePosition = 0;
    double rmsSum = 0.0;
    double rmsReciprocal = 0.0;
};

} // namespace lattix::dynamics

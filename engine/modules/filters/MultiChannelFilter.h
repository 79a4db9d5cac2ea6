#pragma once

#include "engine/modules/filters/FilterRenderData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <limits>

namespace orvo
{

//==============================================================================
/** The engine's filter of up to 16 channels around one filter subtype (the subtype holds
    the coefficients and the channel state). The wrapper owns frequency, Q and gain with
    their smoothing, the sample rate and the channel count, and asks the subtype for new
    coefficients only when a value changed.

    Parameter changes jump while the filter is fresh or reset, and ramp linearly over
    floor(sampleRate / 64 * smoothingTime) updates once it has processed audio. An update
    runs once per processed block (but for a range that continues a step, see
    FilterRenderData::advancesSmoothing), or once every 64 processed frames.

    The frequency, Q and gain setters may run on any thread while the audio thread processes:
    they only store the target, and the smoothers take it at the next update on the audio
    thread. Processing runs on the audio thread and never allocates.
*/
template <class SubType>
class MultiChannelFilter
{
public:
    static constexpr int maxChannels = 16;
    static constexpr int framesPerUpdate = 64;

    static constexpr double minFrequency = 20.0, maxFrequency = 20000.0;
    static constexpr double minQ = 0.3, maxQ = 9.999;
    static constexpr double minGain = -18.0, maxGain = 18.0;

    /** The highest frequency handed to the subtype, as a share of the sample rate. */
    static constexpr double maxFrequencyRatio = 0.49;

    MultiChannelFilter()
    {
        frequencySmoother.setCurrentAndTargetValue (targetFrequency);
        qSmoother.setCurrentAndTargetValue (targetQ);
        gainSmoother.setCurrentAndTargetValue (targetGain);
    }

    //==============================================================================
    static juce::Identifier getStaticId()          { return SubType::getStaticId(); }
    static juce::StringArray getModeNames()        { return SubType::getModes(); }
    static constexpr int getFilterTypeIndex()      { return SubType::getFilterTypeIndex(); }

    //==============================================================================
    /** Limited to 0 ... 16; clears the channel state. */
    void setNumChannels (int newNumChannels) noexcept
    {
        numChannels = juce::jlimit (0, maxChannels, newNumChannels);
        reset();
        dirty = true;
    }

    /** In seconds; takes effect at once when the sample rate is known (and resets). */
    void setSmoothingTime (double newSmoothingTime) noexcept
    {
        smoothingTime = newSmoothingTime;

        if (sampleRate > 0.0)
            setSampleRate (sampleRate);
    }

    /** Recomputes the ramp length, lets every parameter jump to its target and resets. */
    void setSampleRate (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        // a stored smoothing time may be NaN or huge: the step count is taken inside int first
        const auto exactSteps = std::floor (newSampleRate * (1.0 / (double) framesPerUpdate) * smoothingTime);
        const auto steps = std::isfinite (exactSteps) ? (int) juce::jlimit (0.0, (double) std::numeric_limits<int>::max(), exactSteps) : 0;

        for (auto* s : { &frequencySmoother, &qSmoother, &gainSmoother })
            s->reset (steps);

        frequencySmoother.setCurrentAndTargetValue (targetFrequency);
        qSmoother.setCurrentAndTargetValue (targetQ);
        gainSmoother.setCurrentAndTargetValue (targetGain);

        reset();
        dirty = true;
    }

    /** Limited to 20 ... 20000 Hz. */
    void setFrequency (double newFrequency) noexcept
    {
        applyValue (juce::jlimit (minFrequency, maxFrequency, newFrequency), targetFrequency);
    }

    /** Limited to 0.3 ... 9.999. */
    void setQ (double newQ) noexcept
    {
        applyValue (juce::jlimit (minQ, maxQ, newQ), targetQ);
    }

    /** A linear factor, limited to -18 ... 18. */
    void setGain (double newGain) noexcept
    {
        applyValue (juce::jlimit (minGain, maxGain, newGain), targetGain);
    }

    /** The subtype's mode; an unchanged mode changes nothing. */
    void setType (int newMode) noexcept
    {
        if (newMode == mode)
            return;

        mode = newMode;
        subType.setMode (newMode);
        dirty = true;
    }

    /** Every parameter jumps to its target and the channel state is cleared. */
    void reset() noexcept
    {
        frequencySmoother.setCurrentAndTargetValue (targetFrequency);
        qSmoother.setCurrentAndTargetValue (targetQ);
        gainSmoother.setCurrentAndTargetValue (targetGain);
        processed = false;
        subType.reset (numChannels);
    }

    //==============================================================================
    /** Filters the block's range in place: one smoothing step, then new coefficients when a
        value changed. Audio thread.
    */
    void process (FilterRenderData& r) noexcept
    {
        updateForBlock (r);

        // Compared with the limited count: a buffer of more than 16 channels would
        // otherwise reset the filter at every block.
        const auto bufferChannels = juce::jmin (maxChannels, r.buffer.getNumChannels());

        if (bufferChannels != numChannels)
            setNumChannels (bufferChannels);

        processed = true;
        subType.processSamples (r.buffer, r.startSample, r.numSamples);
    }

    /** Filters one sample of each channel in place; the parameters follow every 64 frames.
        Audio thread.
    */
    void processFrame (float* frame, int numFrameChannels) noexcept
    {
        // The update comes first, so that values set since the reset still jump.
        if (--frameCounter <= 0)
        {
            frameCounter = framesPerUpdate;
            updateForFrame();
        }

        processed = true;
        subType.processFrame (frame, numFrameChannels);
    }

    // a frame container's frames have at most this many channels
    static constexpr int maxFrameChannels = 8;

    /** The frames of a block in turn, as processFrame would filter them one by one: the runs
        between two parameter updates go to the subtype whole. Audio thread.
    */
    void processFrames (float* const* channels, int numFrameChannels, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples;)
        {
            if (--frameCounter <= 0)
            {
                frameCounter = framesPerUpdate;
                updateForFrame();
            }

            // this frame and the next frameCounter - 1 ones pass no update
            const auto run = juce::jmin (numSamples - i, frameCounter);
            frameCounter -= run - 1;
            processed = true;

            if constexpr (requires { subType.processFrames (channels, numFrameChannels, i, run); })
            {
                subType.processFrames (channels, numFrameChannels, i, run);
            }
            else
            {
                float frame[maxFrameChannels];
                const auto n = juce::jmin (numFrameChannels, maxFrameChannels);

                for (int k = i; k < i + run; ++k)
                {
                    for (int c = 0; c < n; ++c)
                        frame[c] = channels[c][k];

                    subType.processFrame (frame, n);

                    for (int c = 0; c < n; ++c)
                        channels[c][k] = frame[c];
                }
            }

            i += run;
        }
    }

    //==============================================================================
    /** The values last set (not the smoothed ones), for displays. */
    double getFrequency() const noexcept       { return targetFrequency; }
    double getQ() const noexcept               { return targetQ; }
    double getGain() const noexcept            { return targetGain; }
    double getSampleRate() const noexcept      { return sampleRate; }
    double getSmoothingTime() const noexcept   { return smoothingTime; }
    int getType() const noexcept               { return mode; }
    int getNumChannels() const noexcept        { return numChannels; }
    bool isDirty() const noexcept              { return dirty; }

    /** The number of updates a parameter change ramps over. */
    int getSmoothingSteps() const noexcept     { return smoothingSteps(); }

    SubType& getSubType() noexcept             { return subType; }
    const SubType& getSubType() const noexcept { return subType; }

private:
    using Smoother = juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>;

    int smoothingSteps() const noexcept
    {
        return sampleRate > 0.0 ? juce::jmax (0, (int) std::floor (sampleRate * (1.0 / (double) framesPerUpdate) * smoothingTime)) : 0;
    }

    static void applyValue (double value, std::atomic<double>& target) noexcept
    {
        // A NaN would reach the coefficients and stay in the channel state for good.
        if (! std::isnan (value))
            target.store (value);
    }

    /** Audio thread: hands the targets set since the last update to the smoothers; a filter
        that has not processed since its reset jumps to them.
    */
    void takeTargets() noexcept
    {
        const auto take = [this] (const std::atomic<double>& target, Smoother& smoother)
        {
            const auto value = target.load();

            if (value == smoother.getTargetValue())
                return;

            if (! processed)
                smoother.setCurrentAndTargetValue (value);
            else
                smoother.setTargetValue (value);
        };

        take (targetFrequency, frequencySmoother);
        take (targetQ, qSmoother);
        take (targetGain, gainSmoother);
    }

    void updateForBlock (const FilterRenderData& r) noexcept
    {
        takeTargets();

        const auto next = [&r] (Smoother& s) { return r.advancesSmoothing ? s.getNextValue() : s.getCurrentValue(); };

        auto f = next (frequencySmoother);
        f = ((f - minFrequency) * 0.00005005005005005005 + r.frequencyOffset) * r.frequencyModulation * 19980.0 + minFrequency;
        f = juce::jlimit (minFrequency, maxFrequency, f);

        const auto g = next (gainSmoother) * r.gainModulation;
        const auto newQ = juce::jlimit (minQ, maxQ, next (qSmoother) * r.qModulation);

        updateCoefficientsIfChanged (f, newQ, g);
    }

    void updateForFrame() noexcept
    {
        takeTargets();
        const auto f = juce::jlimit (minFrequency, maxFrequency, frequencySmoother.getNextValue());
        const auto g = gainSmoother.getNextValue();
        const auto newQ = juce::jlimit (minQ, maxQ, qSmoother.getNextValue());

        updateCoefficientsIfChanged (f, newQ, g);
    }

    void updateCoefficientsIfChanged (double f, double newQ, double g) noexcept
    {
        // NaN compares unequal, so it counts as a change.
        const bool changed = ! (f == frequency) || ! (g == gain) || ! (newQ == q);

        frequency = f;
        gain = g;
        q = newQ;

        if (dirty || changed)
        {
            // At low sample rates 20 kHz lies above the Nyquist frequency, where the
            // bilinear designs turn unstable: the subtype never sees more than this.
            subType.updateCoefficients (sampleRate, juce::jmin (f, sampleRate * maxFrequencyRatio), newQ, g);
            dirty = false;
        }
    }

    SubType subType;

    bool dirty = false;
    bool processed = false;
    double smoothingTime = 0.03;
    double sampleRate = 44100.0;

    Smoother frequencySmoother, qSmoother, gainSmoother;

    double frequency = 1000.0, gain = 1.0, q = 1.0;
    std::atomic<double> targetFrequency { 1000.0 }, targetQ { 1.0 }, targetGain { 1.0 };

    int frameCounter = 0;
    int mode = -1;
    int numChannels = 2;
};

} // namespace orvo

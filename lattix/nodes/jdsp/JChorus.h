#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <vector>

namespace lattix::jdsp
{

/** JUCE's chorus as a node: centre delay, depth, feedback, rate and mix.

    It is juce::dsp::Chorus taken apart into the JUCE pieces it is made of (a sine LFO, linear
    ramps of 50 ms, a linearly interpolated delay line and a linear dry/wet mix) and run one
    frame at a time with the same arithmetic, so that a network that processes frames gets the
    samples of JUCE's chorus without paying for a block set-up on every sample. The delay line
    is JUCE's arithmetic written inline: JUCE's own is compiled out of line and wraps its
    positions with a division, which cost more than the rest of a frame. Audio thread, but for
    prepare.
*/
struct jchorus
{
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = false;

    static juce::Identifier getStaticId()       { return "jchorus"; }
    static juce::String getDescription()        { return {}; }

    void prepare (PrepareSpecs specs);
    void reset() noexcept;
    void process (BlockData& d) noexcept;
    void processMonoFrame (float& s) noexcept;
    void processStereoFrame (float& l, float& r) noexcept;
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    void createParameters (parameter::data::List& list);

    /** At most 99.9 ms (JUCE takes delays and rates below 100 only). A non-finite value (a NaN
        passes every limit) is ignored: the setting keeps its last value.
    */
    void setCentreDelay (double ms) noexcept    { if (std::isfinite (ms)) centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, (float) juce::jlimit (0.0, 99.9, ms)); }
    void setDepth (double v) noexcept           { if (std::isfinite (v)) { depth = (float) juce::jlimit (0.0, 1.0, v); update(); } }
    void setFeedback (double v) noexcept        { if (std::isfinite (v)) { feedback = (float) juce::jlimit (-1.0, 1.0, v); update(); } }
    void setRate (double hz) noexcept           { if (std::isfinite (hz)) { rate = (float) juce::jlimit (0.0, 99.9, hz); update(); } }
    void setMix (double v) noexcept             { if (std::isfinite (v)) { mix = (float) juce::jlimit (0.0, 1.0, v); update(); } }

    int numChannels = 0;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Sends the settings to the ramps, as the chorus does after every change. */
    void update() noexcept;

    /** One frame of n channels, in place. */
    void processFrame (float* const* samples, int n) noexcept;

    /** Writes one sample into a channel's line and reads it delayed by delayInt + delayFrac,
        as juce::dsp::DelayLine<float, Linear> does with a push and a pop.
    */
    float pushAndPop (int channel, float sample, int delayInt, float delayFrac) noexcept;

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;

    // JUCE's delay line: it writes at its position and reads delayInt samples further on, both
    // positions stepping down one sample per frame (its read and write positions stay equal)
    std::vector<float> lines;
    std::array<int, BlockData::maxChannels> linePosition {};
    int lineSize = 4;
    juce::dsp::Phase<float> phase;
    Ramp frequency { 440.0f }, oscVolume, dryVolume, wetVolume;
    std::array<Ramp, BlockData::maxChannels> feedbackVolume;
    std::array<float, BlockData::maxChannels> lastOutput {};
    float oscSampleRate = 48000.0f, radiansPerHz = juce::MathConstants<float>::twoPi / 48000.0f;
    double sampleRate = 44100.0;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
};

} // namespace lattix::jdsp

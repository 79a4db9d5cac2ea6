#include "lattix/nodes/jdsp/JChorus.h"

namespace lattix::jdsp
{

void jchorus::prepare (PrepareSpecs specs)
{
    numChannels = juce::jlimit (0, (int) BlockData::maxChannels, specs.numChannels);

    if (numChannels <= 0 || specs.sampleRate <= 0.0)
    {
        numChannels = 0;
        return;
    }

    sampleRate = specs.sampleRate;
    oscSampleRate = (float) specs.sampleRate;
    radiansPerHz = juce::MathConstants<float>::twoPi / oscSampleRate;

    // the longest sweep at full depth around the longest centre delay
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    lineSize = juce::jmax (4, (int) maxPossibleDelay + 1);
    lines.assign ((size_t) (numChannels * lineSize), 0.0f);

    update();
    reset();
}

void jchorus::reset() noexcept
{
    if (numChannels == 0)
        return;

    lastOutput.fill (0.0f);
    linePosition.fill (0);
    std::fill (lines.begin(), lines.end(), 0.0f);
    phase.reset();
    frequency.reset (oscSampleRate, 0.05);
    dryVolume.reset (sampleRate, 0.05);
    wetVolume.reset (sampleRate, 0.05);
    oscVolume.reset (sampleRate, 0.05);

    for (auto& v : feedbackVolume)
        v.reset (sampleRate, 0.05);
}

void jchorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);

    for (auto& v : feedbackVolume)
        v.setTargetValue (feedback);
}

inline float jchorus::pushAndPop (int channel, float sample, int delayInt, float delayFrac) noexcept
{
    auto* line = lines.data() + (size_t) (channel * lineSize);
    auto& pos = linePosition[(size_t) channel];
    line[pos] = sample;

    // both indices stay below twice the size, so one subtraction wraps them as JUCE's modulo does
    auto index1 = pos + delayInt;
    auto index2 = index1 + 1;

    if (index2 >= lineSize)
    {
        if (index1 >= lineSize)
            index1 -= lineSize;

        index2 -= lineSize;
    }

    pos = (pos == 0 ? lineSize : pos) - 1;

    const auto value1 = line[index1];
    const auto value2 = line[index2];
    return value1 + delayFrac * (value2 - value1);
}

void jchorus::processFrame (float* const* samples, int n) noexcept
{
    // the LFO, in the order JUCE's chorus computes it: a sine over a phase in -pi ... pi, scaled
    // by the depth ramp, then the delay in samples
    const auto increment = radiansPerHz * frequency.getNextValue();
    auto lfo = 0.0f;
    lfo += std::sin (phase.advance (increment) - juce::MathConstants<float>::pi);
    lfo *= oscVolume.getNextValue();
    const auto delayMs = juce::jmax (1.0f, maximumDelayModulation * lfo + centreDelay);
    const auto delaySamples = (float) (delayMs * sampleRate / 1000.0);

    // the line's setDelay, once for all channels; the delay is never negative (the jmax above
    // also turns a NaN into 1 ms), so truncation is its floor
    const auto delay = juce::jlimit (0.0f, (float) (lineSize - 1), delaySamples);
    const auto delayInt = (int) delay;
    const auto delayFrac = delay - (float) delayInt;

    // kept in locals until the end: a store through a sample pointer could be a store into
    // this node, and would make the compiler reload it
    float dry[BlockData::maxChannels], wet[BlockData::maxChannels];

    for (int c = 0; c < n; ++c)
    {
        dry[c] = *samples[c];
        wet[c] = pushAndPop (c, dry[c] - lastOutput[(size_t) c], delayInt, delayFrac);
        lastOutput[(size_t) c] = wet[c] * feedbackVolume[(size_t) c].getNextValue();
    }

    // JUCE's mixer: the wet samples scaled, then the scaled dry ones added
    const auto wetGain = wetVolume.getNextValue();
    const auto dryGain = dryVolume.getNextValue();

    for (int c = 0; c < n; ++c)
    {
        const auto scaled = wet[c] * wetGain;
        *samples[c] = scaled + dry[c] * dryGain;
    }
}

void jchorus::process (BlockData& d) noexcept
{
    const auto n = juce::jmin (numChannels, d.numChannels);

    if (n == 0 || d.numSamples == 0)
        return;

    float* frame[BlockData::maxChannels];

    for (int i = 0; i < d.numSamples; ++i)
    {
        for (int c = 0; c < n; ++c)
            frame[c] = d.channels[c] + i;

        processFrame (frame, n);
    }
}

void jchorus::processMonoFrame (float& s) noexcept
{
    if (numChannels != 1)
        return;

    float* ch[1] = { &s };
    processFrame (ch, 1);
}

void jchorus::processStereoFrame (float& l, float& r) noexcept
{
    if (numChannels != 2)
        return;

    float* ch[2] = { &l, &r };
    processFrame (ch, 2);
}

void jchorus::createParameters (parameter::data::List& list)
{
    using Self = jchorus;

    const auto add = [&] (const char* name, ParameterRange r, double defaultValue, const char* converter, parameter::ParameterCallback cb)
    {
        parameter::data d (name, r, defaultValue);
        d.callback = cb;
        d.converter = converter;
        list.add (d);
    };

    add ("CentreDelay", ParameterRange (0.0, 100.0), 7.0, "Time", parameter::ParameterCallback::forMember<Self, &Self::setCentreDelay> (this));
    add ("Depth", ParameterRange (0.0, 1.0), 0.25, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setDepth> (this));
    add ("Feedback", ParameterRange (-1.0, 1.0), 0.0, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setFeedback> (this));
    add ("Rate", ParameterRange (0.0, 100.0, 0.0, (double) (float) (std::log (0.5) / std::log (0.1))), 1.0, "Frequency",
         parameter::ParameterCallback::forMember<Self, &Self::setRate> (this));
    add ("Mix", ParameterRange (0.0, 1.0), 0.5, "NormalizedPercentage", parameter::ParameterCallback::forMember<Self, &Self::setMix> (this));
}

} // namespace lattix::jdsp

/*
 * Runs a stereo block in place through three allpasses in series and then through the width stage.
 * setParameter() turns the pseudo stereo amount into six base values and one depth, and
 * processBlock() moves the allpass parameters around them with slow sines before it processes the
 * audio.
 */
#include "language/dsp/modules/StereoWidener.h"

#include "engine/foundation/variant/VariantBuffer.h"

namespace orvo::ScriptingDsp
{

StereoWidener::StereoWidener()
    : NamedModule ({ "Width", "PseudoStereoAmount" })
{
    for (auto& a : allpasses)
    {
        a.setParameter (Allpass::DelayLeft, 0.0f);
        a.setParameter (Allpass::DelayRight, 0.0f);
        a.setParameter (Allpass::SmoothingTime, 20.0f);
    }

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
        const auto c = juce::jlimit (0.0f, 1.0f, newValue);
        pseudoStereoAmount = c;
        // An amount of 0.5 gives the first allpass 0.2 on the left and 0.435 on the right, with a
        // depth of 0.0065; an amount of 0 makes all of them 0.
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

    juce::VariantBuffer::clearChannelsHoldingNaN (data[0], data[1], numSamples);

    // Time moves on by whole blocks, so the sines step once per block. The speeds are radians per
    // second: 0.84 repeats after about 7.5 seconds.
    elapsedTime += (double) numSamples / sampleRate;

    static constexpr double speeds[6] = { 0.84, 0.53, 0.74, 0.33, 0.24, 0.07 };

    for (int i = 0; i < 6; ++i)
    {
        const auto v = (float) std::sin (speeds[i] * elapsedTime) * modulationDepth + baseValues[(size_t) i];
        // Even entries go left and odd ones right: entry 3 sets the right side of the second
        // allpass.
        allpasses[i / 2].setParameter (i % 2 == 0 ? Allpass::DelayLeft : Allpass::DelayRight, v);
    }

    for (auto& a : allpasses)
        a.processBlock (data, numChannels, numSamples);

    encoder.processBlock (data, numChannels, numSamples);
}

} // namespace orvo::ScriptingDsp

/*
 * Runs a voice's audio through a chain of one-pole low-passes whose cutoff can change once per
 * block. The bank hands the same frequency to its active stages in turn, and the stages filter the
 * buffer in place, so a stage's output is the next one's input. Filter memory and coefficients are
 * kept per voice, so voices do not disturb one another. Preparing must come before processing,
 * because it allocates the memory and fixes how many channels are filtered.
 */
#include "engine/sampler/sampler/EnvelopeFilterBank.h"

#include <cmath>

namespace orvo
{

void PolyOnePoleLowPass::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    numPreparedChannels = juce::jmax (0, numChannels);
    // The memories lie voice by voice: with 2 channels, voice 3 owns entries 6 and 7. The minimum
    // of 1 keeps the block allocated when there are no channels.
    states.calloc ((size_t) juce::jmax (1, numVoices * numPreparedChannels));

    for (auto& v : voices)
    {
        v.targetCoefficient = v.coefficient = getCoefficient (maxFrequency);
        v.gliding = false;
        v.justReset = true;
    }
}

void PolyOnePoleLowPass::reset() noexcept
{
    for (int v = 0; v < numVoices; ++v)
        reset (v);
}

void PolyOnePoleLowPass::reset (int voiceIndex) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices))
        return;

    if (numPreparedChannels > 0)
        juce::FloatVectorOperations::clear (states + voiceIndex * numPreparedChannels, numPreparedChannels);

    auto& v = voices[(size_t) voiceIndex];
    // The pending target becomes the current coefficient, so a new note does not glide from the
    // cutoff of the voice's last note.
    v.coefficient = v.targetCoefficient;
    v.gliding = false;
    v.justReset = true;
}

float PolyOnePoleLowPass::getCoefficient (float frequency) const noexcept
{
    // A table can hold a NaN: the filter then stays open rather than poisoning the voice's state.
    const auto f = std::isnan (frequency) ? maxFrequency : juce::jlimit (minFrequency, maxFrequency, frequency);
    // At 44100 Hz a cutoff of 1 kHz gives about 0.133 and 20 kHz about 0.942; the nearer to 1, the
    // more closely the output follows the input.
    return 1.0f - std::exp (-juce::MathConstants<float>::twoPi * f / (float) sampleRate);
}

void PolyOnePoleLowPass::setFrequency (int voiceIndex, float frequency) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices))
        return;

    auto& v = voices[(size_t) voiceIndex];
    v.targetCoefficient = getCoefficient (frequency);

    // A voice that starts a note has no previous cutoff to glide from.
    if (v.justReset)
        v.coefficient = v.targetCoefficient;

    v.gliding = v.targetCoefficient != v.coefficient;
}

void PolyOnePoleLowPass::process (int voiceIndex, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! juce::isPositiveAndBelow (voiceIndex, numVoices) || numSamples <= 0)
        return;

    auto& v = voices[(size_t) voiceIndex];
    const auto startCoefficient = v.coefficient;
    // The coefficient moves linearly and lands on the target with the block's last sample: from
    // 0.1 to 0.5 over 4 samples the step is 0.1, and the samples use 0.2, 0.3, 0.4 and 0.5.
    const auto delta = v.gliding ? (v.targetCoefficient - startCoefficient) / (float) numSamples : 0.0f;
    auto* voiceStates = states + voiceIndex * numPreparedChannels;

    for (int c = 0; c < juce::jmin (numChannels, numPreparedChannels); ++c)
    {
        auto* data = channels[c];

        if (data == nullptr)
            continue;

        auto y = voiceStates[c];
        // The channels share one ramp, so each starts again from the block's first coefficient.
        auto a = startCoefficient;

        for (int i = 0; i < numSamples; ++i)
        {
            a += delta;
            y += a * (data[i] - y);
            data[i] = y;
        }

        // Keep denormals out of the state of a voice that fades to silence.
        voiceStates[c] = std::abs (y) < 1.0e-15f ? 0.0f : y;
    }

    // Storing the target itself, not the summed ramp, keeps rounding errors from building up over
    // the blocks.
    v.coefficient = v.targetCoefficient;
    v.gliding = false;
    v.justReset = false;
}

//==============================================================================
EnvelopeFilterBank::EnvelopeFilterBank (juce::uint8 argumentToUse)
    : argument (argumentToUse)
{
    for (auto& s : stages)
    {
        s.setEnabled (true);
        s.reset();

        // The reset just before lets this frequency take effect at once, without a glide.
        for (int v = 0; v < PolyOnePoleLowPass::numVoices; ++v)
            s.setFrequency (v, PolyOnePoleLowPass::maxFrequency);
    }
}

void EnvelopeFilterBank::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    juce::ignoreUnused (maximumBlockSize);
    numPreparedChannels = juce::jmax (0, numChannels);

    for (auto& s : stages)
        s.prepare (sampleRate, numPreparedChannels);

    reset();
}

void EnvelopeFilterBank::reset() noexcept
{
    for (auto& s : stages)
        s.reset();
}

void EnvelopeFilterBank::reset (int voiceIndex) noexcept
{
    for (auto& s : stages)
        s.reset (voiceIndex);
}

void EnvelopeFilterBank::setNumActiveStages (int newNumStages) noexcept
{
    numActiveStages = juce::jlimit (1, numStages, newNumStages);
}

void EnvelopeFilterBank::process (int voiceIndex, float frequency, juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    startSample = juce::jlimit (0, buffer.getNumSamples(), startSample);

    if (numSamples <= 0)
        numSamples = buffer.getNumSamples() - startSample;

    // A range that runs past the end is shortened: 100 samples from 450 in a buffer of 512 become
    // 62.
    numSamples = juce::jmin (numSamples, buffer.getNumSamples() - startSample);

    if (numSamples <= 0)
        return;

    // The stages filter the prepared channels only, so a fixed array of pointers does: no
    // allocation on the audio thread, whatever the buffer's channel count.
    constexpr int maxChannels = 32;
    float* channels[maxChannels] = {};
    const int numChannels = juce::jmin (buffer.getNumChannels(), numPreparedChannels, maxChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = buffer.getWritePointer (c, startSample);

    for (int i = 0; i < numActiveStages; ++i)
    {
        auto& s = stages[(size_t) i];
        // A disabled stage receives the frequency too, so its target is current when it is enabled
        // again.
        s.setFrequency (voiceIndex, frequency);

        if (s.isEnabled())
            s.process (voiceIndex, channels, numChannels, numSamples);
    }
}

} // namespace orvo

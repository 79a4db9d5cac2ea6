/*
 * Adds channels of one buffer into others in place, as the routing matrix directs. While an editor
 * is shown, the peaks are measured once before and once after the sends, so the matrix receives
 * both levels.
 */
#include "engine/modules/effects/RouteEffect.h"

namespace orvo
{

RouteEffect::RouteEffect (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id)
{
    getMatrix().setOptionFlag (false);
    completeChainSetup();
}

RouteEffect::~RouteEffect() = default;

juce::String RouteEffect::getDescription() const
{
    return "A signal chain tool that allows to duplicate and send the signal to other channels to build AUX signal paths.";
}

void RouteEffect::processWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    auto& matrix = getMatrix();
    const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);
    const auto numSamples = buffer.getNumSamples();
    const bool metering = matrix.anyEditorShown();

    if (metering)
        reportPeaks (buffer, true);

    for (int i = 0; i < numChannels; ++i)
    {
        // With sends from 0 to 1 and from 1 to 2, channel 2 also receives channel 0, because
        // channel 1 already holds the sum when its turn comes.
        const auto d = matrix.getSendForSourceChannel (i);

        // A destination the buffer does not have is skipped rather than written past.
        if (d == -1 || d >= numChannels)
            continue;

        // Raw pointers: a channel may send to itself, which doubles it.
        juce::FloatVectorOperations::add (buffer.getWritePointer (d), buffer.getReadPointer (i), numSamples);
        // reportPeaks shows 0 for a buffer still marked as cleared, so the mark has to be gone
        // before the second measurement.
        buffer.setNotClear();
    }

    if (metering)
        reportPeaks (buffer, false);
}

void RouteEffect::reportPeaks (const juce::AudioSampleBuffer& buffer, bool isSource) noexcept
{
    auto& matrix = getMatrix();
    // All entries start at 0 and the whole array is handed over, so channels beyond the buffer
    // read as silent.
    float peaks[RoutableProcessor::MatrixData::maxChannels] = {};
    const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);

    for (int i = 0; i < numChannels; ++i)
        if (matrix.isEditorShown (i) && ! buffer.hasBeenCleared())
            peaks[i] = buffer.getMagnitude (i, 0, buffer.getNumSamples());

    matrix.setGainValues (peaks, isSource);
}

} // namespace orvo

/*
 * Copies the tables of one wavetable sound into a new buffer that the caller owns, or returns an
 * empty one.
 */
#include "scripting/objects/WavetableExport.h"

#include "engine/modules/synths/wavetable/WavetableSound.h"
#include "engine/modules/synths/wavetable/WavetableSynth.h"

namespace orvo
{

juce::AudioSampleBuffer WavetableExport::getWavetableAsBuffer (WavetableSynth* synth, int soundIndex)
{
    if (synth == nullptr)
        return {};

    // Counted and taken under the display lock: a load on another thread may replace the sounds.
    const auto sound = synth->getWavetableSoundForDisplay (soundIndex);
    // The local sound stays in scope until the copy is done, as ws and tables refer into it.
    auto* ws = sound.get();

    if (ws == nullptr || ! ws->isValid())
        return {};

    const auto numChannels = ws->isStereo() ? 2 : 1;
    // For example, 64 tables of 2048 samples give 131072 samples per channel.
    const auto numSamples = ws->getTableAmount() * ws->getTableSize();
    const auto& tables = ws->getTables();

    // copyFrom merely asserts its ranges, so a smaller source is turned away first.
    if (tables.getNumChannels() < numChannels || tables.getNumSamples() < numSamples)
        return {};

    juce::AudioSampleBuffer b (numChannels, numSamples);

    for (int c = 0; c < numChannels; ++c)
        b.copyFrom (c, 0, tables, c, 0, numSamples);

    return b;
}

} // namespace orvo

/*
 * Works out the ratio at which a sampler's timestretched voices play, either a fixed one or one
 * that follows the host tempo. applyMode() connects the tempo syncer, startVoice() writes the
 * tempo of a voice's sample into it, and getCurrentRatio() divides the host tempo by that entry. A
 * voice whose entry has no tempo falls back to the fixed ratio.
 */
#include "engine/modules/sampler/SamplerTimestretch.h"

#include "engine/sampler/sampler/ModulatorSamplerSound.h"

#include <cmath>

namespace orvo
{

SamplerTimestretch::~SamplerTimestretch()
{
    syncer.setTempoSource (nullptr);
}

void SamplerTimestretch::applyMode (const TimestretchOptions& options, MainController* mc)
{
    const auto synced = options.getMode() == TimestretchOptions::Mode::TempoSynced;
    tempoSyncActive = synced;
    syncer.setVoiceIndex (-1);
    syncer.setTempoSource (synced ? mc : nullptr);

    // A tempo the host reported before the syncer listened.
    if (synced && mc != nullptr)
        syncer.onTempoChange (mc->getBpm());
}

double SamplerTimestretch::setFixedRatio (double newRatio) noexcept
{
    const auto r = juce::jlimit (minRatio, maxRatio, newRatio);
    fixedRatio.store (r);
    return r;
}

double SamplerTimestretch::getCurrentRatio (const TimestretchOptions& options, int voiceIndex) const noexcept
{
    if (! options.isEnabled())
        return 1.0;

    if (tempoSyncActive.load())
    {
        // An index outside 0 to 255, such as -1, reads the entry of voice 0. At a host tempo of
        // 120 a sample of tempo 100 plays at 1.2.
        const auto& entry = syncer.getVoiceState (juce::isPositiveAndBelow (voiceIndex, 256) ? voiceIndex : 0);

        if (entry.sampleTempo != 0.0)
            return juce::jmin (maxTempoSyncedRatio, syncer.getTempo() / entry.sampleTempo);
    }

    return fixedRatio.load();
}

SamplerTimestretch::TempoSyncer::voice_state SamplerTimestretch::computeTempoEntry (double length, double sampleRate,
                                                                                    double numQuarters, double hostTempo) noexcept
{
    TempoSyncer::voice_state entry;

    if (length <= 0.0 || sampleRate <= 0.0 || hostTempo <= 0.0)
        return entry;

    const auto seconds = length / sampleRate;
    auto q = numQuarters;

    // At a tempo of 120 a quarter lasts 0.5 seconds, so 2.2 seconds are 4.4 quarters; log2 gives
    // 2.14, rounded 2, hence 4 quarters and a sample tempo of 60 / 0.55, about 109.
    if (q <= 0.0)
        q = std::pow (2.0, std::round (std::log2 (seconds / (60.0 / hostTempo))));

    entry.sampleTempo = 60.0 / (seconds / q);
    entry.sampleLength = length;
    entry.numQuarters = q;
    return entry;
}

void SamplerTimestretch::startVoice (int voiceIndex, const ModulatorSamplerSound& sound, const TimestretchOptions& options) noexcept
{
    auto* first = sound.getMicPosition (0);

    if (first == nullptr || ! juce::isPositiveAndBelow (voiceIndex, 256))
        return;

    const auto quarters = sound.getNumQuarters() != 0.0 ? sound.getNumQuarters() : options.numQuarters;
    const auto entry = computeTempoEntry ((double) first->getSampleLength(), first->getSampleRate(), quarters, syncer.getTempo());

    // Only an entry with a length replaces the voice's old one, so a sample without usable length
    // or rate does not overwrite it.
    if (entry.sampleLength > 0.0)
    {
        auto& state = syncer.getVoiceState (voiceIndex);
        state.sampleTempo = entry.sampleTempo;
        state.sampleLength = entry.sampleLength;
        state.numQuarters = entry.numQuarters;

        // A jump asked for the previous note's sample is not this note's.
        state.resync = 0;
    }
}

} // namespace orvo

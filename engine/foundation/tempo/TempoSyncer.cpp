/*
 * Turns a table index into a length in quarter notes, then scales it by the seconds per quarter
 * note to get samples, milliseconds or hertz. The conversions pass the tempo through sanitiseBpm()
 * before dividing, so a bpm of zero can't divide by zero. The reverse lookups scan the same
 * constant table, and nothing is stored between calls.
 */
#include "engine/foundation/tempo/TempoSyncer.h"

namespace orvo
{

namespace
{
    struct TempoEntry
    {
        const char* name;
        float factor;
    };

    // Positions are the public indexes: quarterIndex relies on "1/4" staying at 5. Dotted entries
    // are 1.5 times the plain length and triplets two thirds, so lengths don't fall steadily: 1/2T
    // is 1.33, and 1/4D after it is 1.5.
    constexpr TempoEntry tempoTable[TempoSyncer::numTempos] = {
        { "1/1",   4.0f },
        { "1/2D",  3.0f },
        { "1/2",   2.0f },
        { "1/2T",  4.0f / 3.0f },
        { "1/4D",  1.5f },
        { "1/4",   1.0f },
        { "1/4T",  2.0f / 3.0f },
        { "1/8D",  0.75f },
        { "1/8",   0.5f },
        { "1/8T",  1.0f / 3.0f },
        { "1/16D", 0.375f },
        { "1/16",  0.25f },
        { "1/16T", 1.0f / 6.0f },
        { "1/32D", 0.1875f },
        { "1/32",  0.125f },
        { "1/32T", 1.0f / 12.0f },
        { "1/64D", 0.09375f },
        { "1/64",  0.0625f },
        { "1/64T", 1.0f / 24.0f },
    };

    constexpr bool isInTable (int index) noexcept
    {
        return index >= 0 && index < TempoSyncer::numTempos;
    }

    constexpr float noMatchDistance = 200000.0f;
}

float TempoSyncer::getTempoFactor (int index) noexcept
{
    return tempoTable[isInTable (index) ? index : quarterIndex].factor;
}

double TempoSyncer::getTempoInSamples (double bpm, double sampleRate, int index) noexcept
{
    // The float factor selects the multiplier overload, so this doesn't call itself.
    return getTempoInSamples (bpm, sampleRate, getTempoFactor (index));
}

double TempoSyncer::getTempoInSamples (double bpm, double sampleRate, float multiplier) noexcept
{
    return 60.0 / sanitiseBpm (bpm) * static_cast<double> (multiplier) * sampleRate;
}

float TempoSyncer::getTempoInMilliseconds (double bpm, int index) noexcept
{
    const auto secondsPerQuarter = 60.0f / static_cast<float> (sanitiseBpm (bpm));
    return secondsPerQuarter * getTempoFactor (index) * 1000.0f;
}

float TempoSyncer::getTempoInHertz (double bpm, int index) noexcept
{
    const auto secondsPerQuarter = 60.0f / static_cast<float> (sanitiseBpm (bpm));
    // At 120 bpm, 1/8 lasts 0.5 x 0.5 = 0.25 s, which gives 4 Hz.
    return 1.0f / (secondsPerQuarter * getTempoFactor (index));
}

juce::String TempoSyncer::getTempoName (int index)
{
    return isInTable (index) ? juce::String (tempoTable[index].name) : juce::String ("Invalid");
}

juce::StringArray TempoSyncer::getTempoNames()
{
    juce::StringArray names;

    for (const auto& entry : tempoTable)
        names.add (entry.name);

    return names;
}

int TempoSyncer::getTempoIndex (const juce::String& name)
{
    for (int i = 0; i < numTempos; ++i)
        if (name == tempoTable[i].name)
            return i;

    return quarterIndex;
}

int TempoSyncer::getTempoIndexForTime (double bpm, double milliseconds) noexcept
{
    const auto time = static_cast<float> (milliseconds);
    auto nearestDistance = noMatchDistance;
    auto nearestIndex = quarterIndex;

    // Scans the whole table, as its lengths aren't sorted. At 120 bpm, 300 ms lies 33.3 from 1/4T
    // (333.3) and 50 from 1/8 (250), so index 6 wins.
    for (int i = 0; i < numTempos; ++i)
    {
        const auto distance = std::abs (getTempoInMilliseconds (static_cast<float> (bpm), i) - time);

        if (distance < nearestDistance)
        {
            nearestDistance = distance;
            nearestIndex = i;
        }
    }

    return nearestIndex;
}

} // namespace orvo

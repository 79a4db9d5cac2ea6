#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace orvo::testing
{

/** The repository's default project folder. */
inline juce::File getDefaultProjectFolder()
{
    return juce::File (ORVO_TEST_DATA_DIR).getSiblingFile ("..").getChildFile ("project");
}

/** Copies the default project's sample bank (its monolith files) into a sample folder, as
    the set-up installs it; false when a file can't be copied.
*/
inline bool installDefaultSampleBank (const juce::File& sampleFolder)
{
    if (! sampleFolder.createDirectory())
        return false;

    const auto files = getDefaultProjectFolder().getChildFile ("Samples").findChildFiles (juce::File::findFiles, false, "*.ch*");

    for (const auto& f : files)
        if (! f.copyFileTo (sampleFolder.getChildFile (f.getFileName())))
            return false;

    return ! files.isEmpty();
}

/** The fundamental of a tone by autocorrelation, between 40 Hz and 2 kHz, refined between
    lags; 0 for silence. Zero crossings mislead on a plucked tone rich in harmonics.
*/
inline double measurePitch (const float* data, int numSamples, double sampleRate)
{
    const auto minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 40.0);

    if (numSamples <= 2 * maxLag)
        return 0.0;

    const auto window = numSamples - maxLag - 1;

    auto correlation = [&] (int lag)
    {
        double sum = 0.0, energyA = 0.0, energyB = 0.0;

        for (int i = 0; i < window; ++i)
        {
            sum += (double) data[i] * data[i + lag];
            energyA += (double) data[i] * data[i];
            energyB += (double) data[i + lag] * data[i + lag];
        }

        return energyA > 0.0 && energyB > 0.0 ? sum / std::sqrt (energyA * energyB) : 0.0;
    };

    std::vector<double> values ((size_t) maxLag + 2, 0.0);

    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
        values[(size_t) lag] = correlation (lag);

    // The first peak close to the highest: the period, not a multiple of it.
    double highest = 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
        highest = juce::jmax (highest, values[(size_t) lag]);

    if (highest <= 0.0)
        return 0.0;

    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        const auto v = values[(size_t) lag];

        if (v >= 0.9 * highest && v >= values[(size_t) lag - 1] && v >= values[(size_t) lag + 1])
        {
            const auto a = values[(size_t) lag - 1], b = values[(size_t) lag + 1];
            const auto denominator = a - 2.0 * v + b;
            const auto offset = denominator != 0.0 ? 0.5 * (a - b) / denominator : 0.0;
            return sampleRate / ((double) lag + offset);
        }
    }

    return 0.0;
}

/** A key's frequency in equal temperament, A4 (69) at 440 Hz. */
inline double getKeyFrequency (double key)
{
    return 440.0 * std::pow (2.0, (key - 69.0) / 12.0);
}

} // namespace orvo::testing

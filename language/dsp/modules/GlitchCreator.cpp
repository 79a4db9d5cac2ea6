/*
 * Draws at random, per block and channel, whether to spoil the signal and how; otherwise the
 * samples pass untouched. Switching it off skips the draws altogether.
 */
#include "language/dsp/modules/GlitchCreator.h"

#include <limits>

namespace orvo::ScriptingDsp
{

GlitchCreator::GlitchCreator() : NamedModule ({ "EnableGlitches", "SlowParameter" })
{
    // Zeroed because the slow parameter reads each entry before it first writes it.
    table.calloc ((size_t) tableSize);
}

void GlitchCreator::setParameter (int index, float newValue)
{
    if (index == 0)
    {
        enabled = isSwitchOn (newValue);
        return;
    }

    if (index == 1)
    {
        // Deliberately slow: it shows what a costly parameter change does to the audio.
        for (int pass = 0; pass < 100; ++pass)
            for (int i = 0; i < tableSize; ++i)
                table[i] = random.nextFloat() * std::sin (2.0f + table[i]);
    }
}

void GlitchCreator::processBlock (float** data, int numChannels, int numSamples)
{
    // An empty block has to stop here, since the single-sample glitches write d[0].
    if (! enabled || numSamples <= 0)
        return;

    auto randomSample = [this] { return (random.nextFloat() * 2.0f - 1.0f) * std::numeric_limits<float>::max(); };

    for (int c = 0; c < juce::jmin (2, numChannels); ++c)
    {
        random.setSeedRandomly();
        // One draw per kind of glitch, tested in order, so the first hit wins. Each hits with a
        // chance of 0.008, which together spoils about 3.2 % of blocks per channel.
        const float draws[4] = { random.nextFloat(), random.nextFloat(), random.nextFloat(), random.nextFloat() };
        auto* d = data[c];

        if (draws[0] > 0.992f)
        {
            for (int i = 0; i < numSamples; ++i)
                d[i] = randomSample();
        }
        else if (draws[1] > 0.992f)
            d[0] = randomSample();
        else if (draws[2] > 0.992f)
            d[0] = std::numeric_limits<float>::infinity();
        else if (draws[3] > 0.992f)
            d[0] = std::numeric_limits<float>::quiet_NaN();
    }
}

} // namespace orvo::ScriptingDsp

/*
 * Checks the silence test of an effect against buffers that are zero except for a few hand-placed
 * samples. The cases aim at the seams of a routine that sums samples in groups of four: the
 * samples before alignment, the remainder after the last group, channel pairs and a lone last
 * channel.
 */
#include "engine/processors/effects/EffectProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

constexpr int maxChannels = 4;
constexpr int maxSamples = 64;

/** Channels whose first sample sits on a 16-byte boundary, zeroed. */
struct AlignedChannels
{
    alignas (16) float data[maxChannels][maxSamples] = {};

    // The pointers lead into this object, so they are valid only while it lives and stays where it
    // is.
    const float* const* pointers()
    {
        for (int c = 0; c < maxChannels; ++c)
            p[c] = data[c];

        return p;
    }

    const float* p[maxChannels] = {};
};

struct Sample
{
    int channel, index;
    float value;
};

struct SilenceCase
{
    const char* what;
    // The range runs from startSample up to, but not including, startSample + numSamples.
    int numChannels, startSample, numSamples;
    std::vector<Sample> samples;
    bool silent;
};

const float quiet = 0.00001f;   // below the threshold alone, above it four times over

// A group counts as loud by its sum: 4 * 0.00001 passes the threshold, one alone does not. With 11
// samples the groups end at index 7, and 8 to 10 are the remainder.
const SilenceCase silenceCases[] = {
    { "an empty range", 2, 0, 0, { { 0, 0, 0.5f } }, true },
    { "all zeros", 2, 0, 32, {}, true },
    { "one quiet sample in a group", 1, 0, 16, { { 0, 5, quiet } }, true },
    { "four quiet samples of one group", 1, 0, 16, { { 0, 4, quiet }, { 0, 5, quiet }, { 0, 6, quiet }, { 0, 7, quiet } }, false },
    { "four quiet positions of a pair, split over its channels", 2, 0, 16,
      { { 0, 8, quiet }, { 1, 9, quiet }, { 0, 10, quiet }, { 1, 11, quiet } }, false },
    { "a loud sample before the alignment", 1, 1, 15, { { 0, 1, 0.5f } }, false },
    { "a quiet sample before the alignment", 1, 1, 15, { { 0, 1, quiet } }, true },
    { "a loud last sample after the last group of four", 1, 0, 11, { { 0, 10, 0.5f } }, false },
    { "a loud last sample of a pair after the last group", 2, 0, 7, { { 1, 6, 0.5f } }, false },
    { "a loud lone last channel", 3, 0, 16, { { 2, 3, 0.5f } }, false },
    { "a loud fourth channel", 4, 0, 16, { { 3, 0, 0.5f } }, false },
    { "a loud sample outside the range", 2, 0, 8, { { 0, 8, 0.5f } }, true },
};

} // namespace

TEST (EffectProcessor, SilenceTestCoversEverySampleOfEveryChannel)
{
    for (const auto& c : silenceCases)
    {
        // Made anew for each case, so no sample is left over from the one before.
        AlignedChannels channels;

        for (const auto& s : c.samples)
            channels.data[s.channel][s.index] = s.value;

        EXPECT_EQ (EffectProcessor::isSilent (channels.pointers(), c.numChannels, c.startSample, c.numSamples), c.silent)
            << c.what;
    }
}

} // namespace orvo

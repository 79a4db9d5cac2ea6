#pragma once

#include "lattix/core/PrepareSpecs.h"

#include <cmath>
#include <vector>

namespace fxtest
{

using Signal = std::vector<std::vector<float>>;

/** numChannels channels of n samples of a test signal that differs between channels. */
inline Signal makeSignal (int numChannels, int n)
{
    Signal s ((size_t) numChannels, std::vector<float> ((size_t) n));

    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            s[(size_t) c][(size_t) i] = 0.6f * std::sin (0.037f * (float) i * (float) (c + 1)) + 0.3f * std::sin (0.71f * (float) i + (float) c);

    return s;
}

/** Runs the node over the signal in place: blocks of blockLength, or frame by frame when it
    is 0 (mono frames for one channel, stereo frames for two).
*/
template <typename T>
void render (T& node, Signal& s, int blockLength)
{
    const auto numChannels = (int) s.size();
    const auto n = (int) s[0].size();

    for (int start = 0; start < n; start += juce::jmax (1, blockLength))
    {
        if (blockLength == 0)
        {
            if (numChannels == 1)
                node.processMonoFrame (s[0][(size_t) start]);
            else
                node.processStereoFrame (s[0][(size_t) start], s[1][(size_t) start]);

            continue;
        }

        float* ch[16];

        for (int c = 0; c < numChannels; ++c)
            ch[c] = s[(size_t) c].data() + start;

        lattix::BlockData d { ch, nullptr, juce::jmin (blockLength, n - start), 0, numChannels };
        node.process (d);
    }
}

/** The block lengths the nodes are checked at; 0 is frame by frame. */
inline const std::vector<int>& blockLengths()
{
    static const std::vector<int> lengths { 0, 1, 2, 3, 7, 64, 100, 512, 4096 };
    return lengths;
}

} // namespace fxtest

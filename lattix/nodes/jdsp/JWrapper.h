#pragma once

#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/data/display_buffer_base.h"

#include <juce_dsp/juce_dsp.h>

namespace lattix::jdsp::base
{

/** Runs a JUCE processor that filters sample by sample (processSample (channel, x)) as a node:
    blocks and frames go through the same per-channel calls, so every block size gives the
    same samples. Channels past the prepared count pass unchanged. Audio thread.
*/
template <typename Processor, int NV>
struct jwrapper
{
    // the family's nodes run one processor; their polyphonic forms are refused when created
    static_assert (NV == 1, "a jwrapper holds a single processor");

    void prepareProcessor (PrepareSpecs specs)
    {
        numChannels = juce::jlimit (0, (int) BlockData::maxChannels, specs.numChannels);
        processor.prepare ({ specs.sampleRate > 0.0 ? specs.sampleRate : 44100.0,
                             (juce::uint32) juce::jmax (1, specs.blockSize), (juce::uint32) juce::jmax (1, numChannels) });
    }

    void process (BlockData& d) noexcept
    {
        for (int c = 0; c < juce::jmin (d.numChannels, numChannels); ++c)
            for (int i = 0; i < d.numSamples; ++i)
                d.channels[c][i] = processor.processSample (c, d.channels[c][i]);
    }

    void processMonoFrame (float& s) noexcept
    {
        if (numChannels > 0)
            s = processor.processSample (0, s);
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        if (numChannels > 0) l = processor.processSample (0, l);
        if (numChannels > 1) r = processor.processSample (1, r);
    }

    void reset() noexcept                               { processor.reset(); }
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept    {}
    bool handleModulation (double&) noexcept            { return false; }

    Processor processor;
    int numChannels = 0;
};

/** The display-buffer part of a jdsp node that plots its modulation. */
template <int NV>
struct jmod  : public data::display_buffer_base<NV>
{
};

} // namespace lattix::jdsp::base

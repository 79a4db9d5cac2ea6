#include "lattix/core/containers/MeteredFrameChildren.h"

#include "lattix/core/containers/ChainNode.h"

#include <cmath>
#include <typeinfo>

namespace lattix::blocksize
{

MeteredFrameChildren::MeteredFrameChildren (const NodeContainer& container, int numFrameChannels) noexcept
    : numChannels (juce::jlimit (0, maxFrameChannels, numFrameChannels))
{
    complete = addChildren (container, true);

    // too many nodes inside the chains: the container's own children are still metered
    if (! complete)
    {
        numNodes = 0;
        complete = addChildren (container, false);
    }

    for (int i = 0; i < numNodes; ++i)
        for (auto& side : peaks[i])
            for (auto& v : side)
                v = 0.0f;
}

bool MeteredFrameChildren::addChildren (const NodeContainer& c, bool expandChains) noexcept
{
    for (auto& w : c.getNodeList())
    {
        auto* n = w.get();

        if (n == nullptr)
            continue;

        if (numNodes == maxNodes)
            return false;

        const int index = numNodes++;
        entries[index] = { n, {}, index + 1 };

        // a node with a direct frame path is called straight through it, as the unmetered
        // frame loop calls it
        const auto direct = n->getDirectFrame (numChannels);

        if (direct.function != nullptr && direct.bypassed != nullptr)
        {
            entries[index].direct = direct;
        }
        else if (expandChains && typeid (*n) == typeid (ChainNode) && (numChannels == 1 || numChannels == 2))
        {
            // a chain runs its children on mono and stereo frames only: other counts pass it
            if (! addChildren (*static_cast<ChainNode*> (n), true))
                return false;

            entries[index].end = numNodes;
        }
    }

    return true;
}

void MeteredFrameChildren::processRange (int begin, int end, FrameSamples& f) noexcept
{
    for (int i = begin; i < end; i = entries[i].end)
    {
        const auto& e = entries[i];
        track (i, 0, f);

        if (e.end > i + 1)
        {
            // a chain with its children listed: what its own processFrame does, metered
            if (! e.node->isBypassed())
                processRange (i + 1, e.end, f);
        }
        else if (e.direct.function == nullptr)
        {
            e.node->processFrame (f);
        }
        else if (! e.direct.bypassed->load (std::memory_order_relaxed))
        {
            e.direct.function (e.direct.object, f.data);
        }

        track (i, 1, f);
    }
}

void MeteredFrameChildren::track (int index, int side, const FrameSamples& f) noexcept
{
    auto* row = peaks[index][side];

    for (int c = 0; c < juce::jmin (f.numChannels, numChannels); ++c)
        row[c] = juce::jmax (row[c], std::abs (f.data[c]));
}

void MeteredFrameChildren::storePeaks() const noexcept
{
    for (int i = 0; i < numNodes; ++i)
    {
        entries[i].node->updateSignalPeaks (0, peaks[i][0], numChannels);
        entries[i].node->updateSignalPeaks (1, peaks[i][1], numChannels);
    }
}

} // namespace lattix::blocksize

#pragma once

#include "lattix/nodes/project/containers/StaticMembers.h"

namespace lattix::wrap
{

/** Runs T one stereo frame at a time: a block is walked sample by sample through T's frame
    call, so T's control nodes step once per sample. T is prepared for frames (a block of 1),
    which makes its smoothers and control-rate wrappers run at the full sample rate. A block
    that is not two channels wide passes untouched.
*/
template <typename T>
struct frame_x
{
    void initialise (NodeBase* n)                   { container::members::initialise (obj, n); }

    void prepare (PrepareSpecs specs)
    {
        specs.blockSize = 1;
        obj.prepare (specs);
    }

    void reset() noexcept                           { container::members::reset (obj); }
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { container::members::handleOrvoEvent (obj, e); }

    void process (BlockData& d) noexcept
    {
        if (d.numChannels != 2)
            return;

        auto* l = d.channels[0];
        auto* r = d.channels[1];

        for (int i = 0; i < d.numSamples; ++i)
            container::members::processStereoFrame (obj, l[i], r[i]);
    }

    void processStereoFrame (float& l, float& r) noexcept  { container::members::processStereoFrame (obj, l, r); }

    T obj;
};

} // namespace lattix::wrap

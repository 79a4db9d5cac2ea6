#pragma once

#include "lattix/nodes/project/containers/StaticMembers.h"

namespace lattix::container
{

/** A fixed channel-splitting container of a compiled network: member k is prepared for one
    channel and processes channel k of the block (or of a stereo frame) alone. Channels past the
    last member pass untouched; members past the last channel are not called. P is its
    parameter list (networks keep theirs elsewhere).
*/
template <typename P, typename... Ts>
struct multi
{
    static constexpr int numMembers = (int) sizeof... (Ts);

    template <int K>
    auto& get() noexcept                            { return std::get<K> (nodes); }

    void initialise (NodeBase* n)                   { std::apply ([n] (auto&... t) { (members::initialise (t, n), ...); }, nodes); }

    void prepare (PrepareSpecs specs)
    {
        specs.numChannels = 1;
        std::apply ([&specs] (auto&... t) { (t.prepare (specs), ...); }, nodes);
    }

    void reset() noexcept                           { std::apply ([] (auto&... t) { (members::reset (t), ...); }, nodes); }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        std::apply ([&e] (auto&... t) { (members::handleOrvoEvent (t, e), ...); }, nodes);
    }

    void process (BlockData& d) noexcept            { processMember<0> (d.channels, d.numChannels, d.numSamples, d.events, d.numEvents); }

    /** A member without a frame path of its own leaves its sample as it is. */
    void processStereoFrame (float& l, float& r) noexcept
    {
        processMonoFrame<0> (l);
        processMonoFrame<1> (r);
    }

    std::tuple<Ts...> nodes;

private:
    template <int K>
    void processMonoFrame (float& sample) noexcept
    {
        if constexpr (K < numMembers)
            if constexpr (requires { std::get<K> (nodes).processMonoFrame (sample); })
                std::get<K> (nodes).processMonoFrame (sample);
    }

    // Every member sees the block's events, as a member of a chain would.
    template <int K>
    void processMember (float** channels, int numChannels, int numSamples, orvo::OrvoEvent* events, int numEvents) noexcept
    {
        if constexpr (K < numMembers)
        {
            if (K >= numChannels)
                return;

            float* one[1] = { channels[K] };
            BlockData b { one, events, numSamples, numEvents, 1 };
            std::get<K> (nodes).process (b);

            processMember<K + 1> (channels, numChannels, numSamples, events, numEvents);
        }
    }
};

} // namespace lattix::container

#pragma once

#include "lattix/nodes/project/containers/StaticMembers.h"

namespace lattix::container
{

/** A fixed channel-splitting container of a compiled network: member k processes channel k of
    the block as a one-channel block of its own. Each member is prepared for one channel; a
    stereo frame gives its left sample to the first member and its right one to the second.
*/
template <typename P, typename... Ts>
struct multi
{
    static constexpr int numMembers = (int) sizeof... (Ts);

    template <int K>
    auto& get() noexcept                            { return std::get<K> (nodes); }

    void initialise (NodeBase* n)                   { std::apply ([n] (auto&... t) { (members::initialise (t, n), ...); }, nodes); }

    void prepare (NodeSpecs specs)
    {
        specs.numChannels = 1;
        std::apply ([&specs] (auto&... t) { (t.prepare (specs), ...); }, nodes);
    }

    void reset() noexcept                           { std::apply ([] (auto&... t) { (members::reset (t), ...); }, nodes); }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        std::apply ([&e] (auto&... t) { (members::handleOrvoEvent (t, e), ...); }, nodes);
    }

    void process (BlockData& d) noexcept
    {
        processChannels (d, std::make_integer_sequence<int, numMembers>());
    }

    void processStereoFrame (float& l, float& r) noexcept
    {
        static_assert (numMembers == 2, "a stereo frame is split over two members");

        if constexpr (requires { get<0>().processMonoFrame (l); })
            get<0>().processMonoFrame (l);

        if constexpr (requires { get<1>().processMonoFrame (r); })
            get<1>().processMonoFrame (r);
    }

    std::tuple<Ts...> nodes;

private:
    template <int... K>
    void processChannels (BlockData& d, std::integer_sequence<int, K...>) noexcept
    {
        (processChannel<K> (d), ...);
    }

    template <int K>
    void processChannel (BlockData& d) noexcept
    {
        if (K >= d.numChannels)
            return;

        float* channel[1] = { d.channels[K] };
        BlockData one { channel, d.events, d.numSamples, d.numEvents, 1 };
        get<K>().process (one);
    }
};

} // namespace lattix::container

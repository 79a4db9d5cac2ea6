#pragma once

#include "lattix/nodes/project/containers/StaticMembers.h"

namespace lattix::container
{

/** A fixed serial container of a compiled network: its members run in the order they are
    named, on the same block. P is its parameter list (networks keep theirs elsewhere).
*/
template <typename P, typename... Ts>
struct chain
{
    template <int K>
    auto& get() noexcept                            { return std::get<K> (nodes); }

    void initialise (NodeBase* n)                   { std::apply ([n] (auto&... t) { (members::initialise (t, n), ...); }, nodes); }
    void prepare (PrepareSpecs specs)               { std::apply ([&specs] (auto&... t) { (t.prepare (specs), ...); }, nodes); }
    void reset() noexcept                           { std::apply ([] (auto&... t) { (members::reset (t), ...); }, nodes); }
    void process (BlockData& d) noexcept            { std::apply ([&d] (auto&... t) { (t.process (d), ...); }, nodes); }

    void processStereoFrame (float& l, float& r) noexcept
    {
        std::apply ([&] (auto&... t) { (members::processStereoFrame (t, l, r), ...); }, nodes);
    }

    void processMonoFrame (float& s) noexcept
    {
        std::apply ([&] (auto&... t) { (members::processMonoFrame (t, s), ...); }, nodes);
    }

    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        std::apply ([&e] (auto&... t) { (members::handleOrvoEvent (t, e), ...); }, nodes);
    }

    std::tuple<Ts...> nodes;
};

} // namespace lattix::container

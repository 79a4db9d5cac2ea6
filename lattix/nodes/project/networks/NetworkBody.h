#pragma once

#include "lattix/core/Error.h"
#include "lattix/core/NodeSpecs.h"
#include "lattix/core/ParameterRange.h"
#include "lattix/core/parameter/ParameterData.h"

#include <array>
#include <utility>

namespace lattix::networks
{

/** One network parameter as the host sees it: its name, range and default. */
struct NetworkParameter
{
    const char* name;
    double start, end, defaultValue, step = 0.0, skew = 1.0;
};

/** The part every monophonic two-channel network shares: the lifecycle that passes through to its
    member graph, and the parameter table that it publishes to the host.

    Derived is the network (CRTP). It holds a member `body` (the graph every call passes through)
    and, for the parameter code, a member `parameters` (a connection list, one entry per index)
    and a static table `descriptions` in the same order. It befriends this class, and calls
    setDefaults() at the end of its constructor, once its wiring is done.
*/
template <typename Derived>
class NetworkBody
{
public:
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = false;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = true;
    static constexpr bool canBeSuspended = false;
    static constexpr int numChannels = 2;

    void prepare (NodeSpecs specs)
    {
        if (specs.numChannels != numChannels)
            Error::throwError (Error::ChannelMismatch, numChannels, specs.numChannels);

        self().body.prepare (specs);
    }

    void reset() noexcept                                   { self().body.reset(); }

    /** A block of another width than the network's is left as it is. */
    void process (BlockData& d) noexcept                    { if (d.numChannels == numChannels) self().body.process (d); }

    void processMonoFrame (float&) noexcept                 {}
    void processStereoFrame (float& l, float& r) noexcept   { self().body.processStereoFrame (l, r); }
    void handleOrvoEvent (orvo::OrvoEvent&) noexcept        {}
    bool handleModulation (double&) noexcept                { return false; }

    void createParameters (parameter::data::List& list)
    {
        addParameters (list, std::make_integer_sequence<int, (int) Derived::descriptions.size()>());
    }

    /** Sets network parameter i as the host does. */
    void setParameter (int i, double v) noexcept            { self().parameters.call (i, v); }

protected:
    /** Sends every parameter its default, through the same connections the host uses. */
    void setDefaults() noexcept
    {
        for (int i = 0; i < (int) Derived::descriptions.size(); ++i)
            setParameter (i, Derived::descriptions[(size_t) i].defaultValue);
    }

private:
    Derived& self() noexcept                                { return static_cast<Derived&> (*this); }

    template <int... K>
    void addParameters (parameter::data::List& list, std::integer_sequence<int, K...>)
    {
        (addParameter<K> (list), ...);
    }

    template <int K>
    void addParameter (parameter::data::List& list)
    {
        const auto& d = Derived::descriptions[(size_t) K];
        parameter::data p (d.name, ParameterRange (d.start, d.end, d.step, d.skew), d.defaultValue);
        auto& c = self().parameters.template get<K>();
        p.callback = { &c, &std::remove_reference_t<decltype (c)>::callStatic };
        list.add (p);
    }
};

} // namespace lattix::networks

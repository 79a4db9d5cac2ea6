#pragma once

#include "lattix/nodes/control/ClockNodes.h"
#include "lattix/nodes/control/InputToggle.h"
#include "lattix/nodes/control/SmoothedParameter.h"
#include "lattix/nodes/control/XFader.h"
#include "lattix/nodes/faust/FaustStaticWrapper.h"
#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/filters/FilterNodeBase.h"
#include "lattix/nodes/jdsp/JChorus.h"
#include "lattix/nodes/jdsp/JDelay.h"
#include "lattix/nodes/jdsp/JPanner.h"
#include "lattix/nodes/math/OpNode.h"
#include "lattix/nodes/routing/SendReceive.h"
#include "lattix/nodes/project/parameters/StaticRanges.h"

#include <tuple>
#include <utility>

namespace lattix::parameter
{

/** How a fixed connection reaches parameter P of a node type: through the type's own
    setParameter<P>() when it has one, otherwise through a specialisation of this template that
    names the setter of each index.
*/
template <typename T>
struct node_setter;

template <int NV>
struct node_setter<jdsp::jpanner<NV>>
{
    template <int P>
    static void call (jdsp::jpanner<NV>& t, double v) noexcept
    {
        static_assert (P == 0 || P == 1);
        if constexpr (P == 0) t.setPan (v); else t.setRule (v);
    }
};

template <typename C, typename F>
struct node_setter<control::xfader<C, F>>
{
    template <int P>
    static void call (control::xfader<C, F>& t, double v) noexcept
    {
        static_assert (P == 0);
        t.setValue (v);
    }
};

template <int NV, typename S, bool Scaled>
struct node_setter<control::smoothed_parameter_pimpl<NV, S, Scaled>>
{
    template <int P>
    static void call (control::smoothed_parameter_pimpl<NV, S, Scaled>& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 2);
        if constexpr (P == 0)       t.setValue (v);
        else if constexpr (P == 1)  t.setSmoothingTime (v);
        else                        t.setEnabled (v);
    }
};

template <int NV>
struct node_setter<control::tempo_sync<NV>>
{
    template <int P>
    static void call (control::tempo_sync<NV>& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 3);
        if constexpr (P == 0)       t.setTempo (v);
        else if constexpr (P == 1)  t.setMultiplier (v);
        else if constexpr (P == 2)  t.setEnabled (v);
        else                        t.setUnsyncedTime (v);
    }
};

/** A Faust node's parameter P is its P-th declared control. */
template <int NV, typename PC, typename Dsp, typename Meta, int NC>
struct node_setter<faust::faust_static_wrapper<NV, PC, Dsp, Meta, NC>>
{
    template <int P>
    static void call (faust::faust_static_wrapper<NV, PC, Dsp, Meta, NC>& t, double v) noexcept
    {
        if (juce::isPositiveAndBelow (P, (int) t.ui.parameters.size()))
            t.ui.parameters[(size_t) P]->setValue (v);
    }
};

template <int NV, typename C>
struct node_setter<control::input_toggle<NV, C>>
{
    template <int P>
    static void call (control::input_toggle<NV, C>& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 2);
        if constexpr (P == 0)       t.setInput (v);
        else if constexpr (P == 1)  t.setValue1 (v);
        else                        t.setValue2 (v);
    }
};

/** Filters: 0 Frequency, 1 Q, 2 Gain, 3 Smoothing, 4 Mode, 5 Enabled. */
template <class F, int NV>
struct node_setter<filters::FilterNodeBase<F, NV>>
{
    template <int P>
    static void call (filters::FilterNodeBase<F, NV>& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 5);
        if constexpr (P == 0)       t.setFrequency (v);
        else if constexpr (P == 1)  t.setQ (v);
        else if constexpr (P == 2)  t.setGain (v);
        else if constexpr (P == 3)  t.setSmoothing (v);
        else if constexpr (P == 4)  t.setMode (v);
        else                        t.setEnabled (v);
    }
};

/** Delays: 0 Limit, 1 DelayTime (milliseconds). */
template <typename I, int NV>
struct node_setter<jdsp::jdelay_base<I, NV>>
{
    template <int P>
    static void call (jdsp::jdelay_base<I, NV>& t, double v) noexcept
    {
        static_assert (P == 0 || P == 1);
        if constexpr (P == 0) t.setLimit (v); else t.setDelayTime (v);
    }
};

/** The chorus: 0 CentreDelay, 1 Depth, 2 Feedback, 3 Rate, 4 Mix. */
template <>
struct node_setter<jdsp::jchorus>
{
    template <int P>
    static void call (jdsp::jchorus& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 4);
        if constexpr (P == 0)       t.setCentreDelay (v);
        else if constexpr (P == 1)  t.setDepth (v);
        else if constexpr (P == 2)  t.setFeedback (v);
        else if constexpr (P == 3)  t.setRate (v);
        else                        t.setMix (v);
    }
};

/** The oscillator: 0 Mode, 1 Frequency, 2 Freq Ratio, 3 Gate, 4 Phase, 5 Gain. */
template <int NV>
struct node_setter<core::oscillator<NV>>
{
    template <int P>
    static void call (core::oscillator<NV>& t, double v) noexcept
    {
        static_assert (P >= 0 && P <= 5);
        if constexpr (P == 0)       t.setMode (v);
        else if constexpr (P == 1)  t.setFrequency (v);
        else if constexpr (P == 2)  t.setFreqRatio (v);
        else if constexpr (P == 3)  t.setGate (v);
        else if constexpr (P == 4)  t.setPhase (v);
        else                        t.setGain (v);
    }
};

template <typename Op, int NV>
struct node_setter<math::OpNode<Op, NV>>
{
    template <int P>
    static void call (math::OpNode<Op, NV>& t, double v) noexcept
    {
        static_assert (P == 0);
        t.setValue (v);
    }
};

/** A receive's one parameter is its feedback gain. */
template <int NV, typename C>
struct node_setter<routing::receive<NV, C>>
{
    template <int P>
    static void call (routing::receive<NV, C>& t, double v) noexcept
    {
        static_assert (P == 0);
        t.setFeedback (v);
    }
};

template <int P, typename T>
void callNodeSetter (T& t, double v) noexcept
{
    if constexpr (requires { t.template setParameter<P> (v); })
        t.template setParameter<P> (v);
    else
        node_setter<T>::template call<P> (t, v);
}

/** The common part of the fixed connections: a connection can be the output of a library
    control node, which keeps it behind a reference-counted pointer. Connections own nothing.
*/
struct connection_base  : public juce::ReferenceCountedObject
{
    static constexpr bool isFixedConnection = true;
};

/** Sets parameter P of one node to the value unchanged. */
template <typename T, int P>
struct plain  : public connection_base
{
    void connect (T& t) noexcept                    { target = &t; }
    bool isConnected() const noexcept               { return target != nullptr; }

    void call (double v) const noexcept
    {
        if (target != nullptr)
            callNodeSetter<P> (*target, v);
    }

    static void callStatic (void* o, double v) noexcept     { static_cast<plain*> (o)->call (v); }

    T* target = nullptr;
};

/** Sets parameter P of one node to R::from0To1 of the value. */
template <typename T, int P, typename R>
struct from0To1  : public plain<T, P>
{
    void call (double n) const noexcept             { plain<T, P>::call (R::from0To1 (n)); }
    static void callStatic (void* o, double v) noexcept     { static_cast<from0To1*> (o)->call (v); }
};

/** Sets parameter P of one node to R::from0To1 of one minus the value. */
template <typename T, int P, typename R>
struct from0To1_inv  : public plain<T, P>
{
    void call (double n) const noexcept             { plain<T, P>::call (R::from0To1 (1.0 - n)); }
    static void callStatic (void* o, double v) noexcept     { static_cast<from0To1_inv*> (o)->call (v); }
};

/** Bypasses a container below 0.5 (after R::to0To1) and enables it from 0.5 on. */
template <typename T, typename R>
struct bypass  : public connection_base
{
    void connect (T& t) noexcept                    { target = &t; }
    bool isConnected() const noexcept               { return target != nullptr; }

    void call (double v) const noexcept
    {
        if (target != nullptr)
            target->setBypassed (R::to0To1 (v) < 0.5);
    }

    static void callStatic (void* o, double v) noexcept     { static_cast<bypass*> (o)->call (v); }

    T* target = nullptr;
};

/** Nothing. */
struct empty_connection  : public connection_base
{
    bool isConnected() const noexcept               { return false; }
    void call (double) const noexcept               {}
    static void callStatic (void*, double) noexcept {}
};

/** Converts the value once with R::to0To1, then calls its connections in the order they are
    named. The all-connected flag is the conjunction of the targets' flags.
*/
template <typename R, typename... Cs>
struct chain  : public connection_base
{
    static constexpr int size = (int) sizeof... (Cs);

    template <int K>
    auto& get() noexcept                            { return std::get<K> (connections); }

    /** Connects target K and updates the flags. */
    template <int K, typename T>
    void connect (T& t) noexcept
    {
        get<K>().connect (t);
        connected[(size_t) K] = true;
        allConnected = std::apply ([] (const auto&... c) { return (c.isConnected() && ...); }, connections);
    }

    bool isConnected() const noexcept               { return allConnected; }

    void call (double v) const noexcept
    {
        const auto n = R::to0To1 (v);
        std::apply ([n] (const auto&... c) { (c.call (n), ...); }, connections);
    }

    static void callStatic (void* o, double v) noexcept     { static_cast<chain*> (o)->call (v); }

    std::tuple<Cs...> connections;
    std::array<bool, sizeof... (Cs)> connected {};
    bool allConnected = false;
};

/** Connections addressed by index: a network's parameters, or the outputs of a control node
    with several (the crossfader). It has no call of its own.
*/
template <typename... Cs>
struct connection_list  : public connection_base
{
    static constexpr int size = (int) sizeof... (Cs);

    template <int K>
    auto& get() noexcept                            { return std::get<K> (connections); }

    /** What the library's multi-output control nodes ask of their output list. */
    void initialise (NodeBase*) noexcept            {}
    int getNumOutputs() const noexcept              { return size; }

    void call (int index, double v) const noexcept
    {
        callIndexed (index, v, std::make_integer_sequence<int, size>());
    }

    std::tuple<Cs...> connections;

private:
    template <int... K>
    void callIndexed (int index, double v, std::integer_sequence<int, K...>) const noexcept
    {
        ((index == K ? (std::get<K> (connections).call (v), true) : false) || ...);
    }
};

} // namespace lattix::parameter

namespace lattix::wrap
{

/** A node with a modulation output and the connection that carries it: after the node has run,
    its output is kept as a float and sent once each time that float changes. A reset sends it
    whatever it is (a smoother that jumps to its target).
*/
template <typename C, typename N>
struct mod
{
    void initialise (NodeBase* n)                   { if constexpr (requires { node.initialise (n); }) node.initialise (n); }
    void prepare (PrepareSpecs specs)               { node.prepare (specs); }

    void reset() noexcept
    {
        node.reset();
        forcePending = true;
        forward();
    }

    /** An event may move the node's output (a tempo change): it is forwarded as after a block. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept  { node.handleOrvoEvent (e); forward(); }

    void process (BlockData& d) noexcept            { node.process (d); forward(); }
    void processStereoFrame (float& l, float& r) noexcept  { node.processStereoFrame (l, r); forward(); }

    /** Sends the node's output when it changed since the last send. */
    void forward() noexcept
    {
        double v = 0.0;

        if (! node.handleModulation (v))
            return;

        const auto f = (float) v;

        if (f != lastValue || forcePending)
        {
            lastValue = f;
            forcePending = false;
            connection.call ((double) f);
        }
    }

    N node;
    C connection;

private:
    float lastValue = 0.0f;
    bool forcePending = false;
};

} // namespace lattix::wrap

#pragma once

#include "engine/modules/dsp/ParameterProperties.h"
#include "lattix/core/Error.h"
#include "lattix/core/ParameterRange.h"
#include "lattix/core/PrepareSpecs.h"
#include "lattix/core/parameter/ParameterData.h"
#include "lattix/core/parameter/ParameterHandOver.h"
#include "lattix/nodes/core/FiniteBlock.h"
#include "lattix/nodes/project/networks/ScopedDisplayDeferral.h"

#include <array>
#include <cmath>
#include <tuple>
#include <utility>

namespace lattix::networks
{

/** One network parameter as the host sees it: its name, range and default. A parameter whose
    targets re-prepare, lock or allocate takes its values on the thread that sets them
    (onCallingThread) instead of handing them to the rendering thread.
*/
struct NetworkParameter
{
    const char* name;
    double start, end, defaultValue, step = 0.0, skew = 1.0;
    bool onCallingThread = false;
};

/** Whether a network wants the note events of its voice. */
enum class Events
{
    ignored,
    handedOn      ///< the members that take events see one copy of each, in member order
};

/** The part every monophonic two-channel network shares: the lifecycle that passes through to its
    member graph, and the parameter table that it publishes to the host.

    Derived is the network (CRTP). It holds a member `body` (the graph every call passes through)
    and, for the parameter code, a member `parameters` (a connection list, one entry per index)
    and a static table `descriptions` in the same order. It befriends this class, and calls
    setDefaults() at the end of its constructor, once its wiring is done.

    A network whose members draw a display names their slots in `getDisplaySlots()` (an array of
    pointers, in the order their changes are sent; members of different types as a tuple of such
    arrays, the last array's sent first): every block, frame and event call then holds them
    deferred, so a display sees one change per call, sent when the call ends.
*/
template <typename Derived, Events events = Events::ignored>
class NetworkBody
{
public:
    static constexpr bool isPolyphonic = false;
    static constexpr bool isProcessingOrvoEvent = events == Events::handedOn;
    static constexpr bool isNormalisedModulation = true;
    static constexpr bool hasTail = true;
    static constexpr bool canBeSuspended = false;
    static constexpr int numChannels = 2;

    NetworkBody()
    {
        if constexpr (requires { Derived::descriptions.size(); })
            handOver.setNumSlots ((int) Derived::descriptions.size());
    }

    void prepare (PrepareSpecs specs)
    {
        if (specs.numChannels != numChannels)
            Error::throwError (Error::ChannelMismatch, numChannels, specs.numChannels);

        handOver.prepare();
        self().body.prepare (specs);
    }

    void reset() noexcept
    {
        // a host resets on its own thread too: that makes the thread no renderer
        handOver.applyWaiting();
        self().body.reset();
        startAgainPending = false;
    }

    /** A block of another width than the network's is left as it is. A non-finite sample in
        the block or in what the network made of it leaves a state that would sound non-finite
        for good (a feedback loop keeps a NaN): the members then start again from silence.
        Starting again clears every delay line, so a run of non-finite input does it once, at
        the next call with finite input (or the next event), not at every block of the run.
    */
    void process (BlockData& d) noexcept
    {
        handOver.beginRender();

        if (d.numChannels == numChannels)
        {
            const auto finiteInput = isFiniteBlock (d.channels, d.numChannels, d.numSamples);
            startAgainIfPending (finiteInput);
            withDisplaysDeferred ([&] { self().body.process (d); });
            startAgainAfter (finiteInput, isFiniteBlock (d.channels, d.numChannels, d.numSamples));
        }
    }

    void processMonoFrame (float&) noexcept                 {}

    /** A frame is checked as a block is. */
    void processStereoFrame (float& l, float& r) noexcept
    {
        handOver.beginRender();

        const auto finiteInput = std::isfinite (l) && std::isfinite (r);
        startAgainIfPending (finiteInput);
        withDisplaysDeferred ([&] { self().body.processStereoFrame (l, r); });
        startAgainAfter (finiteInput, std::isfinite (l) && std::isfinite (r));
    }

    /** The members see one copy of the event, never the host's own: one of them may change it. */
    void handleOrvoEvent (orvo::OrvoEvent& e) noexcept
    {
        if constexpr (events == Events::handedOn)
        {
            // a start again still owed comes first, so that it leaves the event's effect alone
            startAgainIfPending (true);

            withDisplaysDeferred ([&]
            {
                auto copy = e;
                self().body.handleOrvoEvent (copy);
            });
        }
    }

    bool handleModulation (double&) noexcept                { return false; }

    /** The network's description function: one entry per network parameter, in parameter
        order, each with its name, range and default from the network's table and bound to
        that parameter's connection.
    */
    void describeParameters (parameter::data::List& list)
    {
        addParameters (list, std::make_integer_sequence<int, (int) Derived::descriptions.size()>());
    }

    /** No network of the instrument gives its parameters modulation properties of their own:
        the holder keeps the neutral record it starts from. A network that has some loads them
        here, before its parameters are described.
    */
    void loadParameterProperties (modulation::ParameterProperties&) noexcept {}

    /** Sets network parameter i as the host does; a non-finite value is ignored (see addParameter). */
    void setParameter (int i, double v) noexcept
    {
        if (std::isfinite (v))
            self().parameters.call (i, v);
    }

    /** The gains in front of the dry and the wet chain, for the networks whose body splits into
        those two; a network of another shape names its own.
    */
    auto& getDryGain() noexcept                             { return self().body.template get<0>().template get<0>(); }
    auto& getWetGain() noexcept                             { return self().body.template get<1>().template get<0>(); }

protected:
    /** The host's values reach the members on the rendering thread only; a network with its
        own process or parameter list hands its values through it too.
    */
    parameter::ParameterHandOver handOver;

    /** Sends every parameter its default, through the same connections the host uses. */
    void setDefaults() noexcept
    {
        for (int i = 0; i < (int) Derived::descriptions.size(); ++i)
            setParameter (i, Derived::descriptions[(size_t) i].defaultValue);
    }

private:
    Derived& self() noexcept                                { return static_cast<Derived&> (*this); }

    /** Starts the members again before a call with finite input when a call before it had
        non-finite input.
    */
    void startAgainIfPending (bool finiteInput) noexcept
    {
        if (startAgainPending && finiteInput)
        {
            self().body.reset();
            startAgainPending = false;
        }
    }

    /** After a call: non-finite input owes a start again (made before the next finite call);
        finite input that came out non-finite starts the members again at once.
    */
    void startAgainAfter (bool finiteInput, bool finiteOutput) noexcept
    {
        if (! finiteInput)
            startAgainPending = true;
        else if (! finiteOutput)
            self().body.reset();
    }

    bool startAgainPending = false;

    template <typename Call>
    void withDisplaysDeferred (Call&& call) noexcept
    {
        if constexpr (requires (Derived& d) { d.getDisplaySlots(); })
        {
            const auto slots = self().getDisplaySlots();

            if constexpr (requires { std::tuple_size<decltype (slots)>::value; std::get<0> (slots).size(); })
                std::apply ([&] (const auto&... groups) { holdInTurn (call, groups...); }, slots);
            else
                holdInTurn (call, slots);
        }
        else
        {
            call();
        }
    }

    /** Each group is held inside the one before it, so a later group's slots are sent first. */
    template <typename Call, typename Group, typename... Rest>
    static void holdInTurn (Call& call, const Group& group, const Rest&... rest) noexcept
    {
        const ScopedDisplayDeferral deferral (group);

        if constexpr (sizeof... (Rest) == 0)
            call();
        else
            holdInTurn (call, rest...);
    }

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
        using Connection = std::remove_reference_t<decltype (c)>;

        // A script's 1/0 or 0/0 would leave a smoother or an oscillator's phase non-finite for
        // good: the members keep the last finite value instead.
        const auto callFinite = [] (void* target, double v)
        {
            if (std::isfinite (v))
                Connection::callStatic (target, v);
        };

        parameter::ParameterCallback target { &c, callFinite };
        p.callback = handOver.getCallback (K, d.onCallingThread ? target.appliedOnCallingThread() : target);
        list.add (p);
    }
};

} // namespace lattix::networks

#pragma once

#include "lattix/nodes/core/OscillatorNode.h"
#include "lattix/nodes/project/parameters/StaticParameters.h"

#include <utility>

namespace lattix::networks
{

/** The tone generator as a member of a compiled network's LFO. Two things differ from the
    library node:

    - its rate is unknown until the network is prepared, so a frequency or a note-on before
      then is only stored (the library node guesses 44.1 kHz and would start at a wrong pitch
      on any other rate);
    - a change of what the display shows tells the display slot at once, or, while the
      network holds the slot deferred for a call, once when that call ends;
    - its noise starts from a fixed seed, so a network renders the same bits on every run.

    Audio-thread safe: the setters neither allocate nor lock.
*/
struct network_oscillator  : public core::oscillator<1>
{
    static constexpr juce::int64 noiseSeed = 1;

    network_oscillator() noexcept
    {
        setNoiseSeed (noiseSeed);
        prepare ({});
    }

    template <int P>
    void setParameter (double v) noexcept
    {
        parameter::node_setter<core::oscillator<1>>::template call<P> (*this, v);
    }

    //==============================================================================
    /** While deferred, a change of what the display shows only records a redraw. Returns the
        previous state. Audio thread.
    */
    bool setDisplayDeferred (bool shouldDefer) noexcept     { return setDisplayUpdatesDeferred (shouldDefer); }

    /** Sends a recorded redraw, deferred or not. Audio thread. */
    void sendPendingDisplay() noexcept                      { sendPendingDisplayUpdate(); }

    bool isDisplayDeferred() const noexcept                 { return areDisplayUpdatesDeferred(); }
    bool hasPendingDisplay() const noexcept                 { return hasPendingDisplayUpdate(); }
};

} // namespace lattix::networks

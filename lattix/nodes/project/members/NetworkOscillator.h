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
    - a new mode tells the display slot at once, or, while the network holds the slot
      deferred for a call, once when that call ends;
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
        if constexpr (P == 0)
            setMode (v);
        else
            parameter::node_setter<core::oscillator<1>>::template call<P> (*this, v);
    }

    void setMode (double v) noexcept
    {
        core::oscillator<1>::setMode (v);

        if (displayDeferred)
            displayPending = true;
        else
            postDisplayIndex();
    }

    //==============================================================================
    /** While deferred, a mode change only records its display index. Returns the previous
        state. Audio thread.
    */
    bool setDisplayDeferred (bool shouldDefer) noexcept     { return std::exchange (displayDeferred, shouldDefer); }

    /** Sends a recorded display index, deferred or not. Audio thread. */
    void sendPendingDisplay() noexcept
    {
        if (std::exchange (displayPending, false))
            postDisplayIndex();
    }

    bool isDisplayDeferred() const noexcept                 { return displayDeferred; }
    bool hasPendingDisplay() const noexcept                 { return displayPending; }

private:
    /** The display redraws the period from the current state; index 0 only wakes it. */
    void postDisplayIndex() noexcept
    {
        if (auto* b = getDisplayBuffer())
            b->getUpdater().sendDisplayIndexMessage (0.0f, juce::sendNotificationAsync, true);
    }

    bool displayDeferred = false, displayPending = false;
};

} // namespace lattix::networks

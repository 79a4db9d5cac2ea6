#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>

namespace orvo
{

class MainController;

/** Helpers that keep the audio side suspended while a change of the module tree is pending. */
namespace SuspendHelpers
{
    /** Holds one ticket of the controller's kill-state handler for its lifetime.

        While any ticket is out, the audio thread keeps the voices killed and renders nothing;
        giving back the last ticket lets rendering resume. When the audio side is not running
        no ticket is taken and nothing is suspended. Move-only, so that a ticket can travel
        with a queued job and be given back when the job is done.
    */
    class ScopedTicket
    {
    public:
        /** An empty ticket. */
        ScopedTicket() noexcept = default;

        /** Takes a ticket when the controller's audio side is running.

            When every ticket slot is in use the handler refuses; the constructor then tries
            again until a ticket is free, the audio side stops, or maxWaitMs has passed (on
            the audio thread it never waits). Check holdsTicket() where it matters.
        */
        explicit ScopedTicket (MainController* mc);

        /** Gives the ticket back while the audio side still runs. */
        ~ScopedTicket();

        ScopedTicket (ScopedTicket&& other) noexcept;
        ScopedTicket& operator= (ScopedTicket&& other) noexcept;

        /** True when a counted ticket is held. */
        bool holdsTicket() const noexcept           { return ticket != 0; }

        uint16_t getTicket() const noexcept         { return ticket; }

        /** How long the constructor keeps asking for a ticket while every slot is in use. */
        static constexpr int maxWaitMs = 2000;

    private:
        MainController* controller = nullptr;
        uint16_t ticket = 0;

        JUCE_DECLARE_NON_COPYABLE (ScopedTicket)
    };

    /** A queued item together with what keeps the audio suspended until the item is done
        (a ScopedTicket). Destroying the pair gives the ticket back.
    */
    template <typename ObjectType, typename SuspensionType>
    struct Suspended
    {
        Suspended() = default;

        Suspended (ObjectType&& o, SuspensionType&& s)
            : object (std::move (o)), suspension (std::move (s))
        {}

        Suspended (Suspended&&) = default;
        Suspended& operator= (Suspended&&) = default;

        ObjectType object;
        SuspensionType suspension;
    };
}

} // namespace orvo

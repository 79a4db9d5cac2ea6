#include "engine/main_controller/threading/SuspendHelpers.h"

#include "engine/main_controller/threading/KillStateHandler.h"

namespace orvo
{

SuspendHelpers::ScopedTicket::ScopedTicket (MainController* mc)
{
    if (mc == nullptr)
        return;

    auto& handler = mc->getKillStateHandler();

    if (! handler.isAudioRunning())
        return;

    // A refused ticket is asked for again: holding none while the audio runs would let the
    // audio resume in the middle of the holder's change.
    const bool mayWait = handler.getCurrentThread() != MainController::KillStateHandler::AudioThread;
    const auto start = juce::Time::getMillisecondCounter();

    for (;;)
    {
        if (const auto newTicket = handler.issueTicket(); newTicket != 0)
        {
            controller = mc;
            ticket = newTicket;
            return;
        }

        if (! mayWait || ! handler.isAudioRunning()
             || juce::Time::getMillisecondCounter() - start > (juce::uint32) maxWaitMs)
            return;

        juce::Thread::sleep (1);
    }
}

SuspendHelpers::ScopedTicket::~ScopedTicket()
{
    // Given back even while the audio side is stopped: a ticket left behind would keep the
    // audio suspended for good once it runs again.
    if (controller != nullptr && ticket != 0)
        controller->getKillStateHandler().removeTicket (ticket);
}

SuspendHelpers::ScopedTicket::ScopedTicket (ScopedTicket&& other) noexcept
    : controller (std::exchange (other.controller, nullptr)),
      ticket (std::exchange (other.ticket, (uint16_t) 0))
{
}

SuspendHelpers::ScopedTicket& SuspendHelpers::ScopedTicket::operator= (ScopedTicket&& other) noexcept
{
    std::swap (controller, other.controller);
    std::swap (ticket, other.ticket);
    return *this;
}

} // namespace orvo

#pragma once

#include <array>
#include <cstddef>

namespace lattix::networks
{

/** Holds the display slots of some member nodes deferred for one call of their network: a
    display change made during the call is only recorded, and sent once when the call ends
    (also when it is left by an exception), in the order the slots are given; then each slot
    gets back the deferral it had before. The slots are marked in the reverse of that order.

    A slot type offers `bool setDisplayDeferred (bool)` (returning the previous state) and
    `void sendPendingDisplay()`. Audio-thread safe: it neither allocates nor locks.
*/
template <typename Slot, size_t N>
class ScopedDisplayDeferral
{
public:
    explicit ScopedDisplayDeferral (const std::array<Slot*, N>& slotsToHold) noexcept
        : slots (slotsToHold)
    {
        // marked in the reverse of the send order, so that the marks come off in the reverse
        // order they went on: a slot named twice gets back the mark it had before the call
        for (size_t i = N; i-- > 0;)
            previous[i] = slots[i]->setDisplayDeferred (true);
    }

    ~ScopedDisplayDeferral()
    {
        for (size_t i = 0; i < N; ++i)
        {
            slots[i]->sendPendingDisplay();
            slots[i]->setDisplayDeferred (previous[i]);
        }
    }

private:
    std::array<Slot*, N> slots;
    std::array<bool, N> previous {};

    ScopedDisplayDeferral (const ScopedDisplayDeferral&) = delete;
    ScopedDisplayDeferral& operator= (const ScopedDisplayDeferral&) = delete;
};

} // namespace lattix::networks

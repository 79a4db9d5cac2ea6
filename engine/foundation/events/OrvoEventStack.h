#pragma once

#include "engine/foundation/events/OrvoEvent.h"

namespace orvo
{

/** A small fixed stack of at most 16 event records with lookup by event id, for keeping a
    few held notes without allocation. Every operation is safe on the audio thread.
*/
class OrvoEventStack
{
public:
    static constexpr int stackSize = 16;

    OrvoEventStack() noexcept = default;

    /** Pushes the record; on a full stack it replaces the top record. */
    void insert (const OrvoEvent& e) noexcept
    {
        numUsed = juce::jmin (numUsed + 1, stackSize);
        data[numUsed - 1] = e;
    }

    /** Removes and returns the top record; an Empty record when the stack is empty. */
    OrvoEvent pop() noexcept
    {
        if (numUsed == 0)
            return {};

        auto& top = data[numUsed - 1];
        const auto e = top;
        top.clear();
        --numUsed;
        return e;
    }

    /** Copies the first record (from the bottom) with the event id; false when none has it. */
    bool peekEventWithId (int eventId, OrvoEvent& out) const noexcept
    {
        const auto index = indexOfEventId (eventId);

        if (index < 0)
            return false;

        out = data[index];
        return true;
    }

    /** Like peekEventWithId(), and removes the record, moving the later ones down. */
    bool removeEventWithId (int eventId, OrvoEvent& out) noexcept
    {
        const auto index = indexOfEventId (eventId);

        if (index < 0)
            return false;

        out = data[index];

        for (int i = index; i < numUsed - 1; ++i)
            data[i] = data[i + 1];

        data[numUsed - 1].clear();
        --numUsed;
        return true;
    }

    /** The top record, or null when the stack is empty. */
    OrvoEvent* getLast() noexcept                  { return numUsed > 0 ? data + numUsed - 1 : nullptr; }
    const OrvoEvent* getLast() const noexcept      { return numUsed > 0 ? data + numUsed - 1 : nullptr; }

    int size() const noexcept                      { return numUsed; }

    void clear() noexcept
    {
        for (auto& e : data)
            e.clear();

        numUsed = 0;
    }

private:
    int indexOfEventId (int eventId) const noexcept
    {
        const auto id = (std::uint16_t) eventId;

        for (int i = 0; i < numUsed; ++i)
            if (data[i].getEventId() == id)
                return i;

        return -1;
    }

    OrvoEvent data[stackSize];
    int numUsed = 0;
};

} // namespace orvo

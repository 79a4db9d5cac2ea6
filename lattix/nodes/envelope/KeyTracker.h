#pragma once

#include "engine/foundation/events/OrvoEvent.h"

namespace lattix::envelope
{

/** The gate of a one-voice envelope: open while a key is held, or released while the sustain
    pedal is down. Audio thread; no allocation.
*/
struct KeyTracker
{
    /** Follows an event; true when the gate changed, with the new gate. */
    bool track (const orvo::OrvoEvent& e, bool& gate) noexcept
    {
        const auto wasOpen = isOpen();

        if (e.isNoteOn())
            ++numHeldKeys;
        else if (e.isNoteOff())
        {
            if (numHeldKeys > 0)
            {
                --numHeldKeys;

                if (pedalDown)
                    ++numReleasedWhilePedal;
            }
        }
        else if (e.isAllNotesOff())
        {
            numHeldKeys = 0;
            numReleasedWhilePedal = 0;
        }
        else if (e.isController() && e.getControllerNumber() == 64)
        {
            // the middle value counts as released, as in the granulator's held-note list
            pedalDown = e.getControllerValue() > 64;

            if (! pedalDown)
                numReleasedWhilePedal = 0;
        }
        else
        {
            return false;
        }

        gate = isOpen();
        return gate != wasOpen;
    }

    void reset() noexcept
    {
        numHeldKeys = 0;
        numReleasedWhilePedal = 0;
    }

    bool isOpen() const noexcept        { return numHeldKeys > 0 || numReleasedWhilePedal > 0; }

    int numHeldKeys = 0, numReleasedWhilePedal = 0;
    bool pedalDown = false;
};

} // namespace lattix::envelope

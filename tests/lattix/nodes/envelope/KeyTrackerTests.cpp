/*
 * Feeds short event lists to a KeyTracker and checks its gate, which a held key or a pressed pedal
 * keeps open.
 */
#include "lattix/nodes/envelope/KeyTracker.h"

#include <gtest/gtest.h>

using namespace lattix;

namespace
{
using T = orvo::OrvoEvent::Type;

/** Feeds the events in order; the gate after the last one. */
bool gateAfter (envelope::KeyTracker& keys, std::initializer_list<orvo::OrvoEvent> events)
{
    // Starts from the tracker's own state, so a second call on the same tracker carries on where
    // the first ended.
    bool gate = keys.isOpen();

    for (const auto& e : events)
        keys.track (e, gate);

    return gate;
}

orvo::OrvoEvent on (int note)           { return { T::NoteOn, note, 100, 1 }; }
orvo::OrvoEvent off (int note)          { return { T::NoteOff, note, 0, 1 }; }
// Controller 64 is the MIDI sustain pedal.
orvo::OrvoEvent pedal (int value)       { return { T::Controller, 64, value, 1 }; }
} // namespace

TEST (KeyTracker, ThePedalIsDownOnlyAboveTheMiddleValue)
{
    struct Case { int value; bool down; };

    for (const auto c : { Case { 127, true }, Case { 65, true }, Case { 64, false }, Case { 0, false } })
    {
        envelope::KeyTracker keys;
        EXPECT_EQ (gateAfter (keys, { pedal (c.value), on (60), off (60) }), c.down) << c.value;
        EXPECT_EQ (keys.pedalDown, c.down) << c.value;
    }
}

TEST (KeyTracker, ReleasingThePedalClosesTheGateOnlyWhenNoKeyIsHeld)
{
    envelope::KeyTracker keys;
    EXPECT_TRUE (gateAfter (keys, { pedal (127), on (60), off (60), on (62), pedal (0) })) << "62 is still held";
    EXPECT_FALSE (gateAfter (keys, { off (62) }));

    // If the stray note-off counted as -1, note 60 would bring the count to 0 and lifting the
    // pedal would close the gate.
    envelope::KeyTracker stray;
    EXPECT_TRUE (gateAfter (stray, { pedal (127), off (61), on (60), pedal (0) }))
        << "a note-off without its note-on closes nothing";
}

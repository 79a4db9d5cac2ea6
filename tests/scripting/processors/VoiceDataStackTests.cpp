/*
 * Feeds events into a voice stack and checks which voices pass them on to a network, and what the
 * events look like on arrival. At each call the network notes the voice index the handler holds at
 * that moment, next to the event. The stack and the network must therefore be given the same
 * handler, or the recorded index would say nothing about the voice. A separate table checks the
 * comparison modes of events without a stack.
 */
#include "scripting/processors/VoiceDataStack.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

/** A network that records what reaches it and under which voice. */
struct RecordingNetwork
{
    explicit RecordingNetwork (VoiceIndexHandler& h) : handler (h) {}

    void reset()    { ++numResets; }

    bool handleOrvoEvent (OrvoEvent& e)
    {
        received.push_back ({ handler.voiceIndex.load(), e });
        return true;
    }

    VoiceIndexHandler& handler;
    std::vector<VoiceDataStack::VoiceData> received;
    int numResets = 0;
};

OrvoEvent noteOn (int note, int channel, int id)
{
    OrvoEvent e (OrvoEvent::Type::NoteOn, note, 100, channel);
    e.setEventId ((juce::uint16) id);
    return e;
}

struct StackFixture
{
    StackFixture()
    {
        // Voices 0, 1 and 2 hold notes 60, 61 and 62 with event ids 100, 101 and 102. The first
        // two are on channel 1 and the last is on channel 2, which lets the controller test single
        // out one voice.
        for (int v = 0; v < 3; ++v)
            stack.startVoice (network, handler, v, noteOn (60 + v, v == 2 ? 2 : 1, 100 + v));

        // Whatever reached the network while the voices started is dropped, so that the tests
        // count their own events from zero.
        network.received.clear();
    }

    VoiceIndexHandler handler;
    RecordingNetwork network { handler };
    VoiceDataStack stack;
};

} // namespace

TEST (VoiceDataStack, ANoteOffReachesOnlyTheVoiceOfItsEventId)
{
    StackFixture f;

    auto off = OrvoEvent (OrvoEvent::Type::NoteOff, 61, 0, 1);
    // The id selects the voice: 101 was given to voice 1. Below, 999 belongs to no voice, so the
    // call returns false.
    off.setEventId (101);
    EXPECT_TRUE (f.stack.handleOrvoEvent (f.network, f.handler, off));
    ASSERT_EQ (f.network.received.size(), 1u);
    EXPECT_EQ (f.network.received[0].voiceIndex, 1);

    off.setEventId (999);
    f.network.received.clear();
    EXPECT_FALSE (f.stack.handleOrvoEvent (f.network, f.handler, off));
    EXPECT_TRUE (f.network.received.empty());
    EXPECT_EQ (f.handler.voiceIndex.load(), -1);
}

TEST (VoiceDataStack, AllNotesOffReachesEveryVoiceAsItsOwnNoteOff)
{
    StackFixture f;
    // The one event on channel 1 also reaches voice 2, which plays on channel 2. Each voice gets
    // it rewritten as a note-off with its own event id.
    f.stack.handleOrvoEvent (f.network, f.handler, OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, 1));

    ASSERT_EQ (f.network.received.size(), 3u);

    for (int v = 0; v < 3; ++v)
    {
        const auto& r = f.network.received[(size_t) v];
        EXPECT_EQ (r.voiceIndex, v);
        EXPECT_TRUE (r.event.isNoteOff());
        EXPECT_EQ (r.event.getVelocity(), 0);
        EXPECT_EQ (r.event.getEventId(), 100 + v);
    }
}

TEST (VoiceDataStack, AControllerReachesTheVoicesOfItsChannelOrOnceWithoutVoices)
{
    StackFixture f;
    f.stack.handleOrvoEvent (f.network, f.handler, OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 2));
    ASSERT_EQ (f.network.received.size(), 1u);
    EXPECT_EQ (f.network.received[0].voiceIndex, 2);

    // With no voice to route to, the event still arrives once, with index -1 in place of a voice.
    VoiceIndexHandler handler;
    RecordingNetwork network (handler);
    VoiceDataStack empty;
    empty.handleOrvoEvent (network, handler, OrvoEvent (OrvoEvent::Type::Controller, 1, 64, 2));
    ASSERT_EQ (network.received.size(), 1u);
    EXPECT_EQ (network.received[0].voiceIndex, -1);
}

TEST (VoiceDataStack, The256thVoiceChangesNeitherTheCountNorACountedEntry)
{
    VoiceIndexHandler handler;
    RecordingNetwork network (handler);
    VoiceDataStack stack;

    for (int v = 0; v < 255; ++v)
        stack.startVoice (network, handler, v, noteOn (v % 128, 1, v));

    ASSERT_EQ (stack.size(), 255);
    stack.startVoice (network, handler, 300, noteOn (1, 1, 300));

    // The stack is full at 255 entries, so the extra voice leaves entry 254, the last counted one,
    // as it was. The network is still reset for it, which makes 256 resets for 256 starts.
    EXPECT_EQ (stack.size(), 255);
    EXPECT_EQ (stack[254].voiceIndex, 254);
    EXPECT_EQ (network.numResets, 256);
}

TEST (EventComparison, TheModesCompareWhatTheirNamesSay)
{
    // a and b differ in the note number alone and share the id 5, so they are equal by event id
    // but not bit by bit.
    auto a = noteOn (60, 1, 5);
    auto b = noteOn (62, 1, 5);
    auto zeroA = noteOn (0, 3, 1);
    auto zeroB = noteOn (0, 3, 2);

    struct Case { int mode; OrvoEvent x, y; bool equal; };
    const Case cases[] = {
        { EventComparison::BitwiseEqual, a, a, true },
        { EventComparison::BitwiseEqual, a, b, false },
        { EventComparison::EventId, a, b, true },
        { EventComparison::NoteNumberAndVelocity, a, a, true },
        { EventComparison::NoteNumberAndVelocity, a, b, false },
        { EventComparison::NoteNumberAndChannel, a, b, true },
        { EventComparison::NoteNumberAndChannel, zeroA, zeroB, false },
        { EventComparison::EqualData, a, a, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EventComparison::areEqual (c.mode, c.x, c.y), c.equal) << EventComparison::getName (c.mode);
}

} // namespace orvo

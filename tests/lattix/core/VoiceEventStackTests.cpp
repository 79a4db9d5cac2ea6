#include "lattix/core/VoiceEventStack.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
orvo::OrvoEvent noteOn (int note, std::uint16_t eventId)
{
    orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, note, 100, 1);
    e.setEventId (eventId);
    return e;
}
} // namespace

TEST (VoiceEventStack, KeepsAtMost255VoicesAndAResetMovesTheLastIntoTheGap)
{
    nettest::TestNetworkHolder holder (true);
    auto* n = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net", { makeNode ("core.gain", "g") })));
    ASSERT_TRUE (n->getVoiceIndexHandler().isEnabled());

    VoiceEventStack stack;

    for (int v = 0; v < 300; ++v)
        stack.startVoice (*n, v, noteOn (60, (std::uint16_t) v));

    EXPECT_EQ (stack.size(), VoiceEventStack::maxEntries - 1);
    EXPECT_EQ (n->getVoiceIndexHandler().getVoiceIndex(), -1) << "the voice index is set only for the call";

    stack.reset (3);
    EXPECT_EQ (stack.size(), 254);
    EXPECT_FALSE (stack.containsVoice (3));
    EXPECT_TRUE (stack.containsVoice (254)) << "the last entry took the gap";

    stack.reset (999);
    EXPECT_EQ (stack.size(), 254);

    // events reach the network without touching the table
    stack.handleOrvoEvent (*n, orvo::OrvoEvent (orvo::OrvoEvent::Type::AllNotesOff, 0, 0, 1));
    stack.handleOrvoEvent (*n, orvo::OrvoEvent (orvo::OrvoEvent::Type::Controller, 1, 64, 1));
    EXPECT_EQ (stack.size(), 254);

    stack.clear();
    EXPECT_EQ (stack.size(), 0);
    stack.handleOrvoEvent (*n, orvo::OrvoEvent (orvo::OrvoEvent::Type::Controller, 1, 64, 1));
}

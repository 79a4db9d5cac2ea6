#include "lattix/nodes/project/parameters/StaticCable.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

// a named namespace: the suite's sources are compiled together
namespace static_cable_tests
{
using namespace lattix;
using Cable = cable::block<1, 1>;

PrepareSpecs oneChannel (int blockSize)
{
    PrepareSpecs specs;
    specs.sampleRate = 44100.0;
    specs.blockSize = blockSize;
    specs.numChannels = 1;
    return specs;
}

void run (std::vector<float>& x, auto& node)
{
    float* ch[1] = { x.data() };
    BlockData d;
    d.channels = ch;
    d.numChannels = 1;
    d.numSamples = (int) x.size();
    node.process (d);
}

// The ring is as long as the prepared block: a longer block wraps both positions on the way,
// more than once, and the receive reads what the send wrote one ring length earlier.
TEST (StaticCable, ALongBlockWrapsTheRingPositionsMoreThanOnce)
{
    routing::send<1, Cable> send;
    routing::receive<1, Cable> receive;
    routing::connectCable (send, receive);
    receive.setFeedback (1.0);
    receive.prepare (oneChannel (8));
    send.prepare (oneChannel (8));
    send.reset();

    std::vector<float> in (20);
    std::iota (in.begin(), in.end(), 1.0f);
    auto written = in;
    run (written, send);

    // pieces of 8, 8 and 4 samples: the ring holds 17..20 over 9..12 and ends at position 4
    const auto& e = send.getCable().elements.getFirst();
    EXPECT_EQ (e.writePosition, 4);
    EXPECT_EQ (std::vector<float> (e.channels[0].data, e.channels[0].data + 8),
               (std::vector<float> { 17, 18, 19, 20, 13, 14, 15, 16 }));
    EXPECT_EQ (written, in);    // the send leaves its signal alone

    std::vector<float> out (20, 0.0f);
    run (out, receive);
    EXPECT_EQ (receive.getReadPosition(), 4);
    const std::vector<float> expected { 17, 18, 19, 20, 13, 14, 15, 16, 17, 18, 19, 20, 13, 14, 15, 16, 17, 18, 19, 20 };
    EXPECT_EQ (out, expected);
}

TEST (StaticCable, AReceiveOfACableNeverPreparedAddsNothing)
{
    routing::send<1, Cable> send;
    routing::receive<1, Cable> receive;
    routing::connectCable (send, receive);
    receive.setFeedback (1.0);
    receive.prepare (oneChannel (8));

    std::vector<float> x (20, 0.25f);
    run (x, receive);
    EXPECT_EQ (x, std::vector<float> (20, 0.25f));
}

// Frame by frame a compiled feedback loop is open: nothing is kept, nothing is added.
TEST (StaticCable, TheCompiledSendAndReceiveLeaveFramesAlone)
{
    routing::send<1, Cable> send;
    routing::receive<1, Cable> receive;
    routing::connectCable (send, receive);
    receive.setFeedback (1.0);
    receive.prepare (oneChannel (1));
    send.prepare (oneChannel (1));
    send.reset();

    float s = 0.7f, l = 0.5f, r = -0.5f;
    send.processMonoFrame (s);
    send.processStereoFrame (l, r);

    float in = 0.1f, inL = 0.2f, inR = 0.3f;
    receive.processMonoFrame (in);
    receive.processStereoFrame (inL, inR);

    EXPECT_EQ (s, 0.7f);
    EXPECT_EQ (in, 0.1f);
    EXPECT_EQ (inL, 0.2f);
    EXPECT_EQ (inR, 0.3f);
    EXPECT_EQ (send.getCable().elements.getFirst().frame[0], 0.0f);
}

} // namespace static_cable_tests

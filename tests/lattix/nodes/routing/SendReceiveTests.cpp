/*
 * Sends audio through cables between send and receive nodes and compares the output with sums
 * worked out by hand. A send writes its input to its cable's buffer and passes the signal on; a
 * connected receive adds the buffer times its feedback. A receive placed after its send hears the
 * same block, one placed before it hears the signal one prepared block late, or one sample late
 * inside a frame container. Most tests build a network from a tree, connect by writing the send's
 * "Connection" text, prepare, and then run noise through. Others connect the objects directly.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/core/PropertyIds.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/routing/SendReceive.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
/** A network of the given tree; "s" is a send whose "Connection" the test sets. */
struct CableRig
{
    // The factories are registered before the network is made, because its nodes are created by
    // path from the tree.
    CableRig (juce::ValueTree root, bool poly = false)
        : holder (poly)
    {
        NodeLibrary::registerFactories();
        network = holder.getOrCreate (makeNetwork ("net", root));
    }

    // Writes the stored property as an edit of the tree would, and the tests see the new
    // connections right after it. The id must exist: the lookup is not checked.
    void setConnection (const juce::String& text, const char* sendId = "s")
    {
        network->findNodeById (sendId)->getPropertyTree().getChildWithProperty (PropertyIds::ID, "Connection")
            .setProperty (PropertyIds::Value, text, nullptr);
    }

    void setFeedback (const char* receiveId, double g)
    {
        network->findNodeById (receiveId)->getParameterFromName ("Feedback")->setValueSync (g);
    }

    // The static_cast is unchecked, so the id has to name a receive and the node has to hold the
    // receive<1> form, as in a rig built with poly false.
    routing::receive<1>& receiveObject (const char* id)
    {
        return *static_cast<routing::receive<1>*> (dynamic_cast<InterpretedNode*> (network->findNodeById (id))->getObjectPtr());
    }

    routing::send<1>& sendObject (const char* id = "s")
    {
        return *static_cast<routing::send<1>*> (dynamic_cast<InterpretedNode*> (network->findNodeById (id))->getObjectPtr());
    }

    /** Runs the signal through in blocks of the given length; returns channel 0 (and 1). */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockLength)
    {
        // Each block is copied out of output, processed in place and written back, so the caller's
        // input stays usable as the reference. The input needs at least one channel, since its
        // length is read from channel 0.
        auto output = input;
        const auto numChannels = (int) input.size();
        const auto length = (int) input[0].size();

        for (int start = 0; start < length; start += blockLength)
        {
            // The last block takes what is left: 11 samples in blocks of 2 make five blocks of 2
            // and one of 1.
            const auto n = juce::jmin (blockLength, length - start);
            juce::AudioBuffer<float> b (numChannels, n);

            for (int c = 0; c < numChannels; ++c)
                b.copyFrom (c, 0, output[(size_t) c].data() + start, n);

            network->process (b, nullptr, 0);

            for (int c = 0; c < numChannels; ++c)
                std::copy (b.getReadPointer (c), b.getReadPointer (c) + n, output[(size_t) c].begin() + start);
        }

        return output;
    }

    // Declared before network, which the constructor body gets from it.
    nettest::TestNetworkHolder holder;
    DspNetwork* network = nullptr;
};

// The seed is fixed, so equal arguments give equal noise and failures repeat. Channels are filled
// one after another from one generator, so they differ and a mix-up between them shows.
std::vector<std::vector<float>> noise (int numChannels, int length)
{
    juce::Random r (7);
    std::vector<std::vector<float>> x ((size_t) numChannels, std::vector<float> ((size_t) length));

    for (auto& c : x)
        for (auto& s : c)
            s = r.nextFloat() * 2.0f - 1.0f;

    return x;
}
}

TEST (SendReceive, AReceiveBeforeItsSendFeedsBackOnePreparedBlockAtEveryBlockSize)
{
    for (auto blockSize : { 1, 2, 7, 64, 512, 4096 })
    {
        // The receive comes first in the chain, so what it reads was written by the send in the
        // past.
        CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.receive", "r"), makeNode ("routing.send", "s") }));
        rig.setConnection ("r");
        rig.setFeedback ("r", 0.5);
        rig.network->setChannelCount (2);
        rig.network->prepareToPlay (44100.0, blockSize);

        // Three full trips round the loop and a remainder of 5, so the run does not end on a
        // buffer boundary: 26 samples for a size of 7.
        const auto length = 3 * blockSize + 5;
        const auto x = noise (2, length);

        // the same run in blocks of the prepared size and in shorter ones
        for (auto blockLength : { blockSize, juce::jmax (1, blockSize / 3) })
        {
            // Both runs have to start with an empty cable, or the first would be heard in the
            // second.
            rig.network->reset();
            const auto y = rig.run (x, blockLength);

            // direct recursion: the send's buffer gives back what it got one buffer earlier
            for (int c = 0; c < 2; ++c)
            {
                // With a constant input of 1 and a size of 64, the output is 1, then 1.5 from
                // sample 64 and 1.75 from sample 128. The delay is the prepared size even when the
                // blocks are shorter. Doubles keep the reference's own rounding small.
                std::vector<double> expected ((size_t) length);

                for (int n = 0; n < length; ++n)
                    expected[(size_t) n] = x[(size_t) c][(size_t) n] + (n >= blockSize ? 0.5 * expected[(size_t) (n - blockSize)] : 0.0);

                for (int n = 0; n < length; ++n)
                    ASSERT_NEAR (y[(size_t) c][(size_t) n], expected[(size_t) n], 1.0e-5) << blockSize << "/" << blockLength << " channel " << c << " sample " << n;
            }
        }
    }
}

TEST (SendReceive, ReceivesAfterTheirSendAddTheSameBlockEachWithItsOwnFeedback)
{
    CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s"), makeNode ("routing.receive", "r1"),
                                                          makeNode ("routing.receive", "r2") }));
    // The empty part between the two separators is skipped.
    rig.setConnection ("r1;;r2");
    rig.setFeedback ("r1", 0.25);
    rig.setFeedback ("r2", 0.5);
    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 512);

    // both read the same data: the shared read position wraps back after each
    const auto x = noise (2, 2048);
    auto y = rig.run (x, 512);

    for (int c = 0; c < 2; ++c)
        for (int n = 0; n < 2048; ++n)
            ASSERT_NEAR (y[(size_t) c][(size_t) n], 1.75f * x[(size_t) c][(size_t) n], 1.0e-5) << n;

    // dropping one id from the text cuts that receive loose
    rig.setConnection ("r2");
    EXPECT_FALSE (rig.receiveObject ("r1").isConnectedTo (rig.sendObject().getCable()));
    EXPECT_TRUE (rig.receiveObject ("r2").isConnectedTo (rig.sendObject().getCable()));

    // Empties the cable so that the second run is measured from silence. With r2 alone the gain is
    // 1 + 0.5 = 1.5.
    rig.network->reset();
    y = rig.run (x, 512);

    for (int n = 0; n < 2048; ++n)
        ASSERT_NEAR (y[0][(size_t) n], 1.5f * x[0][(size_t) n], 1.0e-5) << n;
}

TEST (SendReceive, AConnectionTextWithSpacesEmptyPartsAndRepeatsConnectsEachListedReceiveOnce)
{
    CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s"), makeNode ("routing.receive", "r1"),
                                                          makeNode ("routing.receive", "r2"), makeNode ("routing.receive", "r3") }));
    // Split and trimmed, this gives r1, an empty part, r2, r1 and another empty part, so r1 and r2
    // are connected and r3 is not.
    rig.setConnection (" r1 ;; r2;r1 ; ");
    rig.setFeedback ("r1", 0.25);
    rig.setFeedback ("r2", 0.5);
    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 512);

    EXPECT_TRUE (rig.receiveObject ("r1").isConnectedTo (rig.sendObject().getCable()));
    EXPECT_TRUE (rig.receiveObject ("r2").isConnectedTo (rig.sendObject().getCable()));
    EXPECT_FALSE (rig.receiveObject ("r3").isConnectedTo (rig.sendObject().getCable()));

    // r1, listed twice, still adds the block once
    const auto x = noise (2, 1024);
    const auto y = rig.run (x, 512);

    // Adding r1 twice would give 2.0 instead of 1.75.
    for (int n = 0; n < 1024; ++n)
        ASSERT_NEAR (y[0][(size_t) n], 1.75f * x[0][(size_t) n], 1.0e-5) << n;
}

TEST (SendReceive, AnUnconnectedReceivePassesTheSignalAndFeedbackIsClamped)
{
    CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s"), makeNode ("routing.receive", "r") }));
    // Full feedback, so anything reaching the unconnected receive would be plainly audible. The
    // comparison is exact: the samples must come out bit for bit.
    rig.setFeedback ("r", 1.0);
    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 64);

    const auto x = noise (2, 256);
    const auto y = rig.run (x, 64);
    EXPECT_EQ (y, x);

    struct Case { double in; float stored; };

    for (auto c : { Case { 1.5, 1.0f }, Case { -0.2, 0.0f }, Case { 0.3, 0.3f }, Case { std::nan (""), 0.0f } })
    {
        // Set on the object and not through the parameter, so the limits seen are the object's
        // own. NaN ends up as 0.
        rig.receiveObject ("r").setFeedback (c.in);
        EXPECT_FLOAT_EQ (rig.receiveObject ("r").getFeedback(), c.stored) << c.in;
    }
}

TEST (SendReceive, AConnectionStoredBeforeTheReceiveExistsIsMadeAtThePrepare)
{
    // the stored text names the receive, which the network creates after the send
    auto send = makeNode ("routing.send", "s");
    // The stored form of a node property: a "Properties" child holding one "Property" with an ID
    // and a Value.
    juce::ValueTree props ("Properties");
    juce::ValueTree p ("Property");
    p.setProperty (PropertyIds::ID, "Connection", nullptr);
    p.setProperty (PropertyIds::Value, "r", nullptr);
    props.addChild (p, -1, nullptr);

    // An existing "Properties" child is replaced, since a lookup by name returns the first match
    // and would miss the new one.
    if (auto existing = send.getChildWithName ("Properties"); existing.isValid())
        send.removeChild (existing, nullptr);

    send.addChild (props, -1, nullptr);

    // setConnection is not called here; the link can come only from the stored text.
    CableRig rig (makeNode ("container.chain", "net", { send, makeNode ("routing.receive", "r") }));
    rig.setFeedback ("r", 1.0);
    rig.network->setChannelCount (1);
    rig.network->prepareToPlay (44100.0, 32);

    EXPECT_TRUE (rig.receiveObject ("r").isConnectedTo (rig.sendObject().getCable()));

    const auto x = noise (1, 64);
    const auto y = rig.run (x, 32);

    // Direct signal plus full feedback from the same block: 1 + 1 = 2.
    for (int n = 0; n < 64; ++n)
        ASSERT_NEAR (y[0][(size_t) n], 2.0f * x[0][(size_t) n], 1.0e-6);
}

TEST (SendReceive, AReceivePreparedWithFewerChannelsMarksTheSendAndAddsWhatItHas)
{
    // the multi container gives each child one of the two channels
    CableRig rig (makeNode ("container.chain", "net", {
        makeNode ("routing.send", "s"),
        makeNode ("container.multi", "m", { makeNode ("container.chain", "left", { makeNode ("routing.receive", "r") }),
                                            makeNode ("container.chain", "right") }) }));
    rig.setConnection ("r");
    rig.setFeedback ("r", 1.0);
    rig.network->setChannelCount (2);
    rig.network->prepareToPlay (44100.0, 64);

    // The error is kept for the send, not the receive: it expects its own 2 channels and finds the
    // receive's 1.
    const auto error = rig.network->getErrorHandler().getErrorForNode (rig.network->findNodeById ("s"));
    EXPECT_EQ (error.code, (uint32_t) Error::ChannelMismatch);
    EXPECT_EQ (error.expected, 2);
    EXPECT_EQ (error.actual, 1);

    // the network stops while it holds an error: the two nodes are driven by hand
    const auto x = noise (2, 64);
    auto sent = x;
    float* stereo[2] = { sent[0].data(), sent[1].data() };
    BlockData toSend { stereo, nullptr, 64, 0, 2 };
    // The send goes first by hand, so its block is in the cable when the receive reads it.
    rig.network->findNodeById ("s")->process (toSend);
    EXPECT_EQ (sent, x) << "the send leaves its signal alone";

    // The receive gets the second noise channel as its input, so the first one found in the sum
    // can have come only through the cable.
    auto mono = x[1];
    float* one[1] = { mono.data() };
    BlockData toReceive { one, nullptr, 64, 0, 1 };
    rig.network->findNodeById ("r")->process (toReceive);

    for (int n = 0; n < 64; ++n)
        ASSERT_NEAR (mono[(size_t) n], x[1][(size_t) n] + x[0][(size_t) n], 1.0e-6) << "the first channel is added";
}

TEST (SendReceive, InFramesAReceiveBeforeItsSendFeedsBackOneSample)
{
    for (bool receiveFirst : { true, false })
    {
        auto r = makeNode ("routing.receive", "r"), s = makeNode ("routing.send", "s");
        // The same two nodes in both orders; their order alone decides between a delayed and an
        // immediate return.
        auto frame = receiveFirst ? makeNode ("container.frame2_block", "f", { r, s }) : makeNode ("container.frame2_block", "f", { s, r });
        CableRig rig (makeNode ("container.chain", "net", { frame }));
        rig.setConnection ("r");
        rig.setFeedback ("r", 0.5);
        rig.network->setChannelCount (2);
        rig.network->prepareToPlay (44100.0, 128);

        const auto x = noise (2, 300);
        // 300 samples in blocks of 100 while 128 are prepared, so the one-sample memory has to
        // carry over the block edges.
        const auto y = rig.run (x, 100);

        for (int c = 0; c < 2; ++c)
        {
            double previous = 0.0;

            for (int n = 0; n < 300; ++n)
            {
                const double in = x[(size_t) c][(size_t) n];
                // For inputs 1, 1, 1 the receive-first order gives 1, 1.5, 1.75, and the other
                // order 1.5 each time.
                const double expected = receiveFirst ? in + 0.5 * previous : 1.5 * in;
                ASSERT_NEAR (y[(size_t) c][(size_t) n], expected, 1.0e-5) << receiveFirst << " channel " << c << " sample " << n;
                previous = expected;
            }
        }
    }
}

TEST (SendReceive, EachVoiceHasItsOwnBuffer)
{
    VoiceIndexHandler handler (true);
    routing::send<256> s;
    routing::receive<256> r;
    // Send and receive share one handler, so both look up the same voice while processing.
    s.prepare ({ 44100.0, 16, 1, &handler });
    r.prepare ({ 44100.0, 16, 1, &handler });
    s.getCable().connect (r);
    r.setFeedback (1.0);    // all voices
    s.reset();

    // Voice 3 goes first, so its samples are already stored when voice 4 reads. A buffer shared
    // between voices would give voice 4 a 3 instead of 0.
    for (int voice : { 3, 4 })
    {
        handler.setVoiceIndex (voice);
        std::vector<float> x (16, (float) voice);
        float* ch[1] = { x.data() };
        BlockData d { ch, nullptr, 16, 0, 1 };

        if (voice == 3)
            s.process (d);      // only voice 3 sends

        std::vector<float> y (16, 0.0f);
        float* out[1] = { y.data() };
        BlockData rd { out, nullptr, 16, 0, 1 };
        r.process (rd);

        EXPECT_EQ (y[5], voice == 3 ? 3.0f : 0.0f) << voice;
    }

    handler.setVoiceIndex (-1);
    // The link is cut while both objects still exist.
    s.getCable().disconnect (r);
}

TEST (SendReceive, AReceiveTakesTheSendsColourOnlyWhileConnected)
{
    CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s"), makeNode ("routing.receive", "r") }));
    auto& s = rig.sendObject();
    auto& r = rig.receiveObject ("r");
    s.getDynamicCable().colour = 0xff336699;

    // 0 stands for no colour, which is also what a receive returns to once it is disconnected.
    EXPECT_EQ (r.getColour(), 0u) << "never connected";

    s.getCable().connect (r);
    EXPECT_EQ (r.getColour(), 0xff336699u);
    // The source slot holds the send's cable while connected and the receive's own cable
    // otherwise, so a reader finds a cable there in both states.
    EXPECT_EQ (r.getSourceSlot().load(), &s.getCable());

    s.getCable().disconnect (r);
    EXPECT_EQ (r.getColour(), 0u);
    EXPECT_EQ (r.getSourceSlot().load(), &r.getOwnCable());
    // The text is split into whole ids, so another id that merely contains the letter would not
    // count.
    EXPECT_FALSE (juce::StringArray::fromTokens (s.getDynamicCable().getConnectionText(), ";", "").contains ("r"));
}

TEST (SendReceive, TheCablesPeaksShowAStereoPairOrTheFirstChannelTwice)
{
    struct Case { int numChannels; std::array<float, 2> expected; };

    // Two channels show one peak each; one or three channels show the first channel's peak in both
    // places.
    for (const auto& c : { Case { 2, { 0.8f, 0.0f } }, Case { 1, { 0.8f, 0.8f } }, Case { 3, { 0.8f, 0.8f } } })
    {
        CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s") }));
        rig.network->setChannelCount (c.numChannels);
        rig.network->prepareToPlay (44100.0, 256);

        std::vector<std::vector<float>> input ((size_t) c.numChannels, std::vector<float> (256, 0.0f));
        // The peak is a magnitude, so -0.8 counts as 0.8, and the later, smaller 0.3 must not
        // replace it.
        input[0][10] = -0.8f;
        input[0][20] = 0.3f;

        // The loudest sample sits in the second channel, where a three-channel cable must not pick
        // it up.
        if (c.numChannels == 3)
            input[1][5] = 0.95f;

        // One block holds the whole input, so both test samples fall under the same peak reading.
        rig.run (input, 256);
        EXPECT_EQ (rig.sendObject().getDynamicCable().getPeakValues(), c.expected) << c.numChannels;
    }
}

TEST (SendReceive, TwoReceivesHearTheSameSamplesAtEveryHostBlockSize)
{
    // Each call makes new trees: copies of a ValueTree share their data, and a tree can have only
    // one parent, so the layouts cannot share nodes.
    auto send = [] { return makeNode ("routing.send", "s"); };
    auto receive = [] (const char* id) { return makeNode ("routing.receive", id); };

    struct Layout { const char* name; juce::ValueTree root; };

    // The names tell where the receives stand relative to the send. In "around", r1 hears the
    // previous prepared block and r2 the current one, from the same cable.
    const std::vector<Layout> layouts { { "after", makeNode ("container.chain", "net", { send(), receive ("r1"), receive ("r2") }) },
                                        { "around", makeNode ("container.chain", "net", { receive ("r1"), send(), receive ("r2") }) },
                                        { "before", makeNode ("container.chain", "net", { receive ("r1"), receive ("r2"), send() }) } };

    // one entry is a fixed host block size; several are cycled through, one per block
    const std::vector<std::vector<int>> blockPatterns { { 1 }, { 7 }, { 100 }, { 256 }, { 511 }, { 512 }, { 333 },
                                                        { 1, 512, 3, 100, 256, 17 }, { 511, 1, 255, 257 } };
    constexpr int preparedSize = 512;

    for (const auto& layout : layouts)
    {
        CableRig rig (layout.root);
        rig.setConnection ("r1;r2");
        rig.setFeedback ("r1", 0.25);
        rig.setFeedback ("r2", 0.5);
        rig.network->setChannelCount (2);
        rig.network->prepareToPlay (44100.0, preparedSize);

        const auto x = noise (2, 4 * preparedSize + 37);
        rig.network->reset();
        // The run at the prepared size is the reference; the other patterns have to match it after
        // the same reset.
        const auto expected = rig.run (x, preparedSize);

        for (const auto& pattern : blockPatterns)
        {
            rig.network->reset();
            auto y = x;
            const auto length = (int) x[0].size();

            // The index i picks the next length from the pattern and wraps round; start moves on
            // at the end of the body by the length really used, which the last block may shorten.
            for (int start = 0, i = 0; start < length; ++i)
            {
                const auto n = juce::jmin (pattern[(size_t) i % pattern.size()], length - start);
                juce::AudioBuffer<float> b (2, n);

                for (int c = 0; c < 2; ++c)
                    b.copyFrom (c, 0, y[(size_t) c].data() + start, n);

                rig.network->process (b, nullptr, 0);

                for (int c = 0; c < 2; ++c)
                    std::copy (b.getReadPointer (c), b.getReadPointer (c) + n, y[(size_t) c].begin() + start);

                start += n;
            }

            // The largest error is gathered first, so a broken pattern reports once and not for
            // each sample.
            float maxError = 0.0f;

            for (int c = 0; c < 2; ++c)
                for (int n = 0; n < length; ++n)
                    maxError = juce::jmax (maxError, std::abs (y[(size_t) c][(size_t) n] - expected[(size_t) c][(size_t) n]));

            EXPECT_LT (maxError, 1.0e-5f) << layout.name << ", first block " << pattern[0] << " of " << pattern.size();
        }
    }
}

// A receive dropped from the send's list and named again while the host plays short blocks
// hears the samples the send writes from then on, as the receive that stayed does.
TEST (SendReceive, AReceiveConnectedAgainWhilePlayingHearsTheSendsCurrentSamples)
{
    constexpr int preparedSize = 512;

    // All lengths are below 512, so the connection can change while a prepared block is partly
    // filled.
    for (int hostBlock : { 1, 7, 100, 256, 511 })
    {
        CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.send", "s"), makeNode ("routing.receive", "r1"),
                                                            makeNode ("routing.receive", "r2") }));
        rig.setConnection ("r1;r2");
        rig.setFeedback ("r1", 0.25);
        rig.setFeedback ("r2", 0.5);
        rig.network->setChannelCount (1);
        rig.network->prepareToPlay (44100.0, preparedSize);
        rig.network->reset();

        // Each run is 1573 samples, 37 past a multiple of 512. By the time r2 is connected again
        // the stream stands 74 past one, so a receive that restarted at the buffer's beginning
        // would read the wrong samples.
        const auto x = noise (1, 3 * preparedSize + 37);
        rig.run (x, hostBlock);
        rig.setConnection ("r1");
        rig.run (x, hostBlock);
        rig.setConnection ("r1;r2");

        // There is no reset after the reconnection: the full 1.75 is expected from the first
        // sample on.
        const auto y = rig.run (x, hostBlock);
        float maxError = 0.0f;

        for (size_t i = 0; i < x[0].size(); ++i)
            maxError = juce::jmax (maxError, std::abs (y[0][i] - 1.75f * x[0][i]));

        EXPECT_LT (maxError, 1.0e-5f) << "host block " << hostBlock;
    }
}

// The send taken out of the network while the host plays: its receives add nothing from then
// on, whatever the host's block size.
TEST (SendReceive, ReceivesOfARemovedSendAddNothingWhilePlaying)
{
    for (int hostBlock : { 1, 7, 100, 512 })
    {
        // One receive on each side of the send, so both the delayed and the immediate read are
        // covered when it goes.
        CableRig rig (makeNode ("container.chain", "net", { makeNode ("routing.receive", "r1"), makeNode ("routing.send", "s"),
                                                            makeNode ("routing.receive", "r2") }));
        rig.setConnection ("r1;r2");
        rig.setFeedback ("r1", 0.25);
        rig.setFeedback ("r2", 0.5);
        rig.network->setChannelCount (1);
        rig.network->prepareToPlay (44100.0, 512);
        rig.network->reset();

        const auto x = noise (1, 3 * 512 + 37);
        // Leaves the send's samples in the cable, so a receive still reading it would be heard
        // after the removal.
        rig.run (x, hostBlock);

        // ValueTree copies refer to the same data, so removing the child here changes the
        // network's own tree.
        auto nodes = rig.network->getRootNode()->getValueTree().getChildWithName (PropertyIds::Nodes);
        nodes.removeChild (nodes.getChildWithProperty (PropertyIds::ID, "s"), nullptr);
        ASSERT_EQ (rig.network->getRootNode()->getValueTree().getChildWithName (PropertyIds::Nodes).getNumChildren(), 2);

        // Without a reset in between, the output must equal the input from the first sample: no
        // leftovers of the old buffer are added.
        const auto y = rig.run (x, hostBlock);
        float maxError = 0.0f;

        for (size_t i = 0; i < x[0].size(); ++i)
            maxError = juce::jmax (maxError, std::abs (y[0][i] - x[0][i]));

        EXPECT_LT (maxError, 1.0e-6f) << "host block " << hostBlock;
    }
}

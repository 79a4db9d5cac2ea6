/*
 * Renders two networks in lockstep, joined by a signal slot and a cable, and checks both the
 * samples and what the rendering thread did meanwhile. RoutedNetworks builds the pair, and its
 * render() passes each block through the sender first and the receiver second, so audio crosses
 * the slot within the same block. renderWatched() runs that loop on a render thread and starts
 * counting at the second block. The tests vary the block size, bypass and voices through it, or
 * use its per-block callback to send notes and cable values. Two of them change the routing from a
 * second thread at the same time, which must be stopped and joined before the rig goes away.
 */
#include "tests/lattix/core/support/GainNodes.h"
#include "lattix/core/routing/GlobalCableNode.h"
#include "lattix/core/routing/GlobalSendNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/TestMainController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace routing_realtime
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;
using nettest::makeNetwork;
using nettest::makeNode;
using lattix::routing::GlobalRoutingManager;

constexpr int numChannels = 2;
// 12288 samples: three blocks at the largest size used, 4096, so even there two blocks remain to
// be watched after the first.
constexpr int totalLength = 3 * 4096;
constexpr double sampleRate = 44100.0;

// Both holders of a rig get the same main controller, through which their networks meet in one
// routing manager. The pointer is not owned, so the controller has to outlive the holder.
class RoutingHolder  : public nettest::TestNetworkHolder
{
public:
    explicit RoutingHolder (orvo::MainController* m, bool poly = false) : nettest::TestNetworkHolder (poly), mc (m) {}
    orvo::MainController* getMainControllerForScripts() override    { return mc; }

    orvo::MainController* mc;
};

// Builds a node tree whose "Connection" property already names the slot or cable, so the node is
// attached when the network is created. The reattaching test later finds this same child by its ID
// and changes its "Value".
juce::ValueTree routingNode (const juce::String& type, const juce::String& id, const juce::String& connection)
{
    auto t = makeNode ("routing." + type, id);
    juce::ValueTree properties ("Properties"), p ("Property");
    p.setProperty ("ID", "Connection", nullptr);
    p.setProperty ("Value", connection, nullptr);
    properties.addChild (p, -1, nullptr);
    t.addChild (properties, -1, nullptr);
    return t;
}

/** Two networks joined by the routing manager: the first sends its audio into the signal slot
    "bus" and holds a cable node "level" that drives one of its gains; the second receives "bus"
    and holds a cable node on the same cable.
*/
struct RoutedNetworks
{
    explicit RoutedNetworks (int blockSize, bool polyphonicReceiver = false)
        : receiveHolder (&mc, polyphonicReceiver)
    {
        // The order in the chain matters: the cable node comes before the gain it drives, and the
        // send comes last, so what goes into the slot is already scaled by "g".
        sender = sendHolder.getOrCreate (makeNetwork ("a", makeNode ("container.chain", "a", {
            routingNode ("global_cable", "level", "level"),
            makeNode ("core.gain", "g"),
            routingNode ("global_send", "send", "bus") })));

        receiver = receiveHolder.getOrCreate (makeNetwork ("b", makeNode ("container.chain", "b", {
            routingNode ("global_receive", "receive", "bus"),
            routingNode ("global_cable", "follower", "level"),
            makeNode ("core.gain", "fg") })));

        // the gains follow the cable at once, so each block's level shows in that block
        sender->findNodeById ("g")->getParameterFromName ("Smoothing")->setValueSync (0.0);
        receiver->findNodeById ("fg")->getParameterFromName ("Smoothing")->setValueSync (0.0);

        // Together these scale the received audio by 0.8 * 0.5 = 0.4, before the gain "fg" is
        // applied.
        sender->findNodeById ("send")->getParameterFromName ("Value")->setValueSync (0.8);
        receiver->findNodeById ("receive")->getParameterFromName ("Value")->setValueSync (0.5);

        auto* levelNode = dynamic_cast<lattix::routing::GlobalCableNode*> (sender->findNodeById ("level"));
        levelNode->addModulationConnection (0, sender->findNodeById ("g")->getParameterFromName ("Gain"));
        auto* follower = dynamic_cast<lattix::routing::GlobalCableNode*> (receiver->findNodeById ("follower"));
        follower->addModulationConnection (0, receiver->findNodeById ("fg")->getParameterFromName ("Gain"));

        // Taken from the sender's node, but the receiver's "follower" names the same cable, so a
        // value sent through this pointer reaches the gains of both networks.
        cable = dynamic_cast<GlobalRoutingManager::Cable*> (levelNode->getCable());

        for (auto* n : { sender, receiver })
        {
            n->setChannelCount (numChannels);
            n->prepareToPlay (sampleRate, blockSize);
        }

        // Sent last, once the connections exist and both networks are prepared, so both gains
        // start the first block from the same level.
        cable->sendValue (nullptr, 0.97);
    }

    /** Renders the input through the sender into `sent` and the receiver's silence into
        `received`, both sized before the first block.
    */
    void render (juce::AudioBuffer<float>& sent, juce::AudioBuffer<float>& received, int blockSize,
                 const std::function<void (int)>& beforeBlock = {})
    {
        // The last argument lets the buffer keep its memory when it is large enough, so buffers
        // sized by the caller are not allocated again here. Old content may remain, hence the
        // clear and the full refill below.
        sent.setSize (numChannels, totalLength, false, false, true);
        received.setSize (numChannels, totalLength, false, false, true);
        received.clear();

        // Channel 1 runs at twice the frequency of channel 0, so swapped or merged channels would
        // show in the samples.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
                sent.setSample (c, i, std::sin (0.01f * (float) i * (float) (c + 1)));

        float* pointers[numChannels];
        int blockIndex = 0;

        for (int pos = 0; pos < totalLength; pos += blockSize, ++blockIndex)
        {
            // Runs ahead of both networks, so notes and cable values from the callback are in
            // place before either renders this block.
            if (beforeBlock)
                beforeBlock (blockIndex);

            // The last block may be shorter: at size 333, 36 full blocks cover 11988 samples and
            // the last one has 300.
            const int length = juce::jmin (blockSize, totalLength - pos);

            // Sender before receiver, for each block. The other way round the receiver would read
            // the slot before this block was written, and the result would shift with the block
            // size.
            for (auto* buffer : { &sent, &received })
            {
                for (int c = 0; c < numChannels; ++c)
                    pointers[c] = buffer->getWritePointer (c, pos);

                lattix::BlockData d { pointers, nullptr, length, 0, numChannels };
                (buffer == &sent ? sender : receiver)->process (d);
            }
        }
    }

    // Declared ahead of the holders, which take its address, so it is constructed before them and
    // destroyed after them.
    orvo::testing::TestMainController mc;
    RoutingHolder sendHolder { &mc };
    RoutingHolder receiveHolder;
    lattix::DspNetwork* sender = nullptr;
    lattix::DspNetwork* receiver = nullptr;
    GlobalRoutingManager::Cable* cable = nullptr;
};

// Returns the counts of all blocks but the first, which serves as an unwatched warm-up. The
// callback is run inside the watch too, so whatever a test does there has to meet the same demands
// as the rendering.
RealtimeCounts renderWatched (RenderThread& thread, RoutedNetworks& rig, int blockSize, const std::function<void (int)>& beforeBlock = {})
{
    RealtimeCounts counts;
    juce::AudioBuffer<float> sent, received;
    sent.setSize (numChannels, totalLength);
    received.setSize (numChannels, totalLength);

    thread.run ([&]
    {
        std::unique_ptr<RealtimeWatch> watch;

        rig.render (sent, received, blockSize, [&] (int blockIndex)
        {
            // Created on the render thread itself. make_unique gets its memory before the watch's
            // constructor runs, so that allocation comes before the counting.
            if (blockIndex == 1)
                watch = std::make_unique<RealtimeWatch>();

            if (beforeBlock)
                beforeBlock (blockIndex);
        });

        if (watch != nullptr)
            counts = watch->getCounts();

        // Destroyed on the thread that created it, and after the counts are copied, so freeing it
        // does not show in them.
        watch.reset();
    });

    return counts;
}

// Block size 1 is refused by the send and receive nodes (they report the frame context error).
TEST (LattixRoutingRealtime, EveryBlockSizeGivesTheSameSamples)
{
    juce::AudioBuffer<float> expectedSent, expectedReceived;
    RoutedNetworks reference (4096);
    reference.render (expectedSent, expectedReceived, 4096);
    // Guards against comparing silence with silence, which would pass at each block size.
    ASSERT_GT (expectedReceived.getMagnitude (0, totalLength), 0.1f);

    // 7 and 333 do not divide 12288, so these runs end in a short block.
    for (int blockSize : { 2, 7, 64, 333, 512, 4096 })
    {
        RoutedNetworks rig (blockSize);
        juce::AudioBuffer<float> sent, received;
        rig.render (sent, received, blockSize);

        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < totalLength; ++i)
            {
                // ASSERT stops at the first difference, where EXPECT could print up to 24576 of
                // them per buffer pair.
                ASSERT_FLOAT_EQ (sent.getSample (c, i), expectedSent.getSample (c, i)) << "block size " << blockSize << " sample " << i;
                ASSERT_FLOAT_EQ (received.getSample (c, i), expectedReceived.getSample (c, i)) << "block size " << blockSize << " sample " << i;
            }
    }
}

TEST (LattixRoutingRealtime, ReceivedAudioIsTheSentAudioTimesBothGains)
{
    RoutedNetworks rig (512);
    juce::AudioBuffer<float> sent, received;
    rig.render (sent, received, 512);

    // the sent block is already scaled by "g"; the receiver's "fg" follows the same cable
    const auto followerGain = nettest::linearGainOf (nettest::asGain (rig.receiver->findNodeById ("fg")));
    // Equal gains show that the one cable value reached both networks; a gain below 1 shows that
    // it moved them at all.
    EXPECT_FLOAT_EQ (followerGain, nettest::linearGainOf (nettest::asGain (rig.sender->findNodeById ("g"))));
    EXPECT_LT (followerGain, 1.0f);

    // A step of 97 shares no factor with the block size of 512, so the checked samples fall at
    // varying places within the blocks.
    for (int i = 0; i < totalLength; i += 97)
        EXPECT_NEAR (received.getSample (1, i), sent.getSample (1, i) * 0.8f * 0.5f * followerGain, 1e-6f) << i;
}

TEST (LattixRoutingRealtime, ProcessingNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (bool senderBypassed : { false, true })
    {
        for (int blockSize : { 2, 64, 512, 4096 })
        {
            // A new rig for each case, built on the test's thread, so its construction stays out
            // of the counts.
            RoutedNetworks rig (blockSize);
            rig.sender->findNodeById ("send")->setBypassed (senderBypassed);
            RealtimeWatch::forgetCallSites();
            const auto counts = renderWatched (thread, rig, blockSize);
            EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << (senderBypassed ? " (sender bypassed)" : "")
                                           << ": " << counts.toString() << "\n"
                                           << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        }
    }
}

// The 256-voice receive: note-ons between blocks move the read offsets of one voice after
// another on the audio thread.
TEST (LattixRoutingRealtime, APolyphonicReceiveTakingNoteOnsNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;

    for (int blockSize : { 64, 512 })
    {
        // Makes just the receiver polyphonic; the sender stays mono. The check below keeps the
        // test from passing with a receive node that has no voices to move.
        RoutedNetworks rig (blockSize, true);
        ASSERT_TRUE (rig.receiver->findNodeById ("receive")->isPolyphonic());

        RealtimeWatch::forgetCallSites();
        const auto counts = renderWatched (thread, rig, blockSize, [&rig] (int blockIndex)
        {
            // Cycles through voices 0 to 7. The index is left set, so the block that follows is
            // rendered as the voice that got the note.
            rig.receiver->getVoiceIndexHandler().setVoiceIndex (blockIndex % 8);
            orvo::OrvoEvent on (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
            // Stays within 0 to 63, inside the smaller of the two block sizes: block 3 gives 21,
            // block 10 gives 70 % 64 = 6.
            on.setTimeStamp (blockIndex * 7 % 64);
            rig.receiver->handleOrvoEvent (on);
        });

        EXPECT_TRUE (counts.isClean()) << "block size " << blockSize << ": " << counts.toString() << "\n"
                                       << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    }
}

TEST (LattixRoutingRealtime, CableValuesSentOnTheAudioThreadNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    RoutedNetworks rig (64);
    // Nodes and parameters are looked up here, so the watched callback does no searching by name.
    auto* level = dynamic_cast<lattix::routing::GlobalCableNode*> (rig.sender->findNodeById ("level"));
    auto* followerValue = rig.receiver->findNodeById ("follower")->getParameterFromName ("Value")->getDynamicParameter();

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWatched (thread, rig, 64, [&] (int blockIndex)
    {
        // Rises from 0 to 0.99 and starts over: block 25 sends 0.25, 0.75 and 0.25 in turn through
        // the three paths.
        const auto v = (double) (blockIndex % 100) / 100.0;
        rig.cable->sendValue (nullptr, v);          // as a global modulator drives it
        level->setValue (1.0 - v);                  // as the node's "Value" parameter does
        followerValue->call (v);                    // as a connection or host automation reaches it
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

// The audio thread sends into a cable (through a cable node's "Value" and as the global
// modulators drive it) while another thread keeps adding and removing a target of that cable:
// a send that meets the change is held back instead of waiting for it.
TEST (LattixRoutingRealtime, CableValuesSentWhileTheCablesTargetsChangeNeverWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    RoutedNetworks rig (64);
    auto* level = dynamic_cast<lattix::routing::GlobalCableNode*> (rig.sender->findNodeById ("level"));
    std::atomic<bool> rendering { true };

    // Does nothing with the values, as just its coming and going matters. It is destroyed before
    // the rig, so it must be off the cable by then: each pass of the loop ends with a removal, and
    // the thread is joined before the test returns.
    struct Probe  : public lattix::routing::GlobalRoutingManager::CableTargetBase
    {
        juce::String getTargetId() const override   { return "Probe"; }
        void sendValue (double) override            {}
    } probe;

    std::thread changer ([&]
    {
        while (rendering.load())
        {
            rig.cable->addTarget (probe);
            rig.cable->removeTarget (probe);
        }
    });

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWatched (thread, rig, 64, [&] (int blockIndex)
    {
        const auto v = (double) (blockIndex % 100) / 100.0;

        // A hundred sends per block, over 192 blocks, give the two threads many chances to meet;
        // the small offset makes the 50 values of the node differ.
        for (int i = 0; i < 50; ++i)
        {
            // The cast selects the one-argument sendValue of the receiver interface instead of the
            // cable's two-argument one.
            static_cast<orvo::GlobalCableReceiver&> (*rig.cable).sendValue (v);
            level->setValue (1.0 - v - 0.001 * i);
        }
    });

    // Cleared before the join, which would otherwise wait for a loop that never ends.
    rendering = false;
    changer.join();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

// Checks the counts and not the samples, since what the receiver hears depends on which names are
// set when a block is rendered.
TEST (LattixRoutingRealtime, ReattachingOnAnotherThreadNeverMakesTheAudioThreadWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    RenderThread thread;
    RoutedNetworks rig (64);
    std::atomic<bool> rendering { true };

    // the message thread renames the receiver's slot and the follower's cable back and forth
    std::thread editor ([&]
    {
        auto connectionOf = [&] (const char* id)
        {
            // A ValueTree is a handle to shared data, so setting a property on the returned copy
            // changes the network's own tree.
            return rig.receiver->findNodeById (id)->getPropertyTree().getChildWithProperty ("ID", "Connection");
        };

        auto receive = connectionOf ("receive");
        auto follower = connectionOf ("follower");

        for (int i = 0; rendering.load(); ++i)
        {
            // Even rounds detach both nodes from the sender's names, odd rounds put them back. The
            // loop may stop after either.
            receive.setProperty ("Value", i % 2 == 0 ? "other" : "bus", nullptr);
            follower.setProperty ("Value", i % 2 == 0 ? "elsewhere" : "level", nullptr);
            std::this_thread::yield();
        }
    });

    RealtimeWatch::forgetCallSites();
    const auto counts = renderWatched (thread, rig, 64);
    rendering = false;
    // The thread refers to the rig and the flag, so it has to end before they go out of scope.
    editor.join();

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
}

} // namespace routing_realtime

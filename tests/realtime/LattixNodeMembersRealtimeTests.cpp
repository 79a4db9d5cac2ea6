// Node and container members that audio-thread code reaches: a silent killer switched off
// inside a voice, and a fixed-block container that runs with fewer channels than its parent.
#include "lattix/core/NodeContainer.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/SilentKillerNode.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"

#include <gtest/gtest.h>

// A named namespace: the guard's sources are compiled together, and their file-local names meet.
namespace node_members_guard
{
using orvo::testing::RealtimeCounts;
using orvo::testing::RealtimeWatch;
using orvo::testing::RenderThread;

/** Counts the voice ends it is asked for, without allocating. */
struct CountingResetter  : public kurn::Types::VoiceResetter
{
    // Ignores both arguments, so the tests can check how many resets arrived but not which voice
    // they named.
    void onVoiceReset (bool, int) override      { ++numResets; }
    int getNumActiveVoices() const override     { return 1; }
    bool shouldResetVoices() const override     { return true; }

    int numResets = 0;
};

// Expects sixteen resets from sixteen voices: in each voice a note-on, a switch off and on again
// and one silent block together yield exactly one.
TEST (LattixNodeMembersRealtime, ASilentKillerSwitchedOffInsideVoicesNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::VoiceIndexHandler handler (true);
    CountingResetter resetter;
    handler.setVoiceResetter (&resetter);

    lattix::envelope::silent_killer<256> node;
    lattix::parameter::data::List parameters;
    node.createParameters (parameters);
    // Handler and resetter are declared before the node, so they are destroyed after it and the
    // pointer handed over here stays valid for the node's whole life.
    node.prepare ({ 44100.0, 64, 2, &handler });

    // Looked up before the watch starts, so that inside it the render thread just calls the
    // parameter; the check below pins index 0 as the switch the test means.
    auto* active = &parameters.getReference (0);
    ASSERT_EQ (active->id, juce::String ("Active"));

    float left[64] = {}, right[64] = {};
    float* channels[] = { left, right };

    RenderThread thread;
    RealtimeCounts counts;

    thread.run ([&]
    {
        RealtimeWatch watch;

        for (int v = 0; v < 16; ++v)
        {
            handler.setVoiceIndex (v);

            // a held note: the silent block alone ends nothing
            orvo::OrvoEvent noteOn (orvo::OrvoEvent::Type::NoteOn, 60, 100, 1);
            node.handleOrvoEvent (noteOn);

            // Off, then on again, so each round leaves the switch on and the next voice starts
            // from the same setting.
            active->callback.call (0.0);
            active->callback.call (1.0);

            lattix::BlockData d { channels, nullptr, 64, 0, 2 };
            node.process (d);
        }

        handler.setVoiceIndex (-1);
        // Read while the watch still exists and after the index is back at -1, so leaving the
        // voice is counted too.
        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString();
    EXPECT_EQ (resetter.numResets, 16);
}

// A request made between blocks must give one reset in the following render and none later. Each
// of the four rounds has three places that could pass it on (two blocks and a frame), so a request
// that stayed pending would push the total above 4, up to 12.
TEST (LattixNodeMembersRealtime, APanicRequestIsPassedOnByTheAudioCallbackWithoutAllocatingOrWaiting)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    // the voice manager and the silence killer of both voice counts, in a voice and outside
    const auto passesOnPanics = [] (auto& node, int voiceIndex)
    {
        lattix::VoiceIndexHandler handler (true);
        CountingResetter resetter;
        handler.setVoiceResetter (&resetter);
        node.prepare ({ 44100.0, 64, 2, &handler });

        float left[64], right[64];
        // A level of 0.5 keeps the input from being silent, so a reset here stems from the request
        // and not from silence.
        juce::FloatVectorOperations::fill (left, 0.5f, 64);
        juce::FloatVectorOperations::fill (right, 0.5f, 64);
        float* channels[] = { left, right };

        RenderThread thread;
        RealtimeCounts counts;

        for (int i = 0; i < 4; ++i)
        {
            // Made on the test's own thread, outside the watch, so the counts cover the passing on
            // and not the request.
            node.requestAllVoicesReset();

            thread.run ([&]
            {
                RealtimeWatch watch;
                handler.setVoiceIndex (voiceIndex);
                lattix::BlockData d { channels, nullptr, 64, 0, 2 };
                node.process (d);
                node.process (d);
                float frame[2] = { 0.5f, 0.5f };
                node.processStereoFrame (frame[0], frame[1]);
                handler.setVoiceIndex (-1);
                // Each round has a fresh watch, so the counts are summed over the four rounds.
                counts += watch.getCounts();
            });
        }

        EXPECT_TRUE (counts.isClean()) << counts.toString();
        EXPECT_EQ (resetter.numResets, 4);
    };

    lattix::envelope::voice_manager manager;
    passesOnPanics (manager, -1);

    for (const int voiceIndex : { -1, 3 })
    {
        SCOPED_TRACE (voiceIndex);
        lattix::envelope::silent_killer<1> mono;
        passesOnPanics (mono, voiceIndex);
        lattix::envelope::silent_killer<256> poly;
        passesOnPanics (poly, voiceIndex);
    }
}

TEST (LattixNodeMembersRealtime, AFixedBlockWithFewerChannelsThanItsParentNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    lattix::NodeLibrary::registerFactories();
    RenderThread thread;

    // 512 is the prepared maximum and a multiple of 32, while 1 and 31 fall short of 32.
    for (int blockSize : { 1, 31, 512 })
    {
        nettest::TestNetworkHolder holder (false);
        auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {
            nettest::makeNode ("container.fix32_block", "fix", { nettest::makeNode ("core.gain", "g") }) })));

        network->setChannelCount (2);
        network->prepareToPlay (44100.0, 512);
        // Comes after prepareToPlay, so the change to one channel meets a container that is
        // already prepared; the network and the buffer below still carry two.
        network->findNodeById ("fix")->setNumChannels (1);

        juce::AudioBuffer<float> buffer (2, blockSize);
        RealtimeCounts counts;

        thread.run ([&]
        {
            RealtimeWatch watch;

            for (int i = 0; i < 8; ++i)
            {
                buffer.clear();
                network->process (buffer, nullptr, 0);
            }

            counts = watch.getCounts();
        });

        EXPECT_TRUE (counts.isClean()) << blockSize << ": " << counts.toString();
    }
}

TEST (LattixNodeMembersRealtime, MeteringANodesLevelsForTheSignalDisplayNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    nettest::TestNetworkHolder holder (false);
    auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net", {})));
    ASSERT_NE (network, nullptr);
    auto* node = network->getRootNode();

    RenderThread thread;
    RealtimeCounts counts;

    thread.run ([&]
    {
        RealtimeWatch watch;

        // The inner bound lets c reach maxChannels itself, one past the last valid index, so a
        // write beyond the range is watched as well.
        for (int side = 0; side < 2; ++side)
            for (int c = 0; c < lattix::BlockData::maxChannels + 1; ++c)
                node->setPeakMeterValue (side, c, 0.5f);

        counts = watch.getCounts();
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString();
    // Channel 15 keeps its 0.5, while channel 16 reads back 0 although 0.5 was sent to it. Both
    // indices rest on maxChannels being 16 and have to move with it.
    EXPECT_EQ (node->getPeakMeterValue (1, 15), 0.5f);
    EXPECT_EQ (node->getPeakMeterValue (1, 16), 0.0f);
}

} // namespace node_members_guard

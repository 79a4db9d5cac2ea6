/*
 * Checks when the voice-ending nodes ask their host to stop a voice, and how these nodes are set
 * up. A test prepares a node with a VoiceIndexHandler, to which a recording resetter may be
 * attached, then drives the node through parameter callbacks, note events or blocks. The handler's
 * current voice index decides which voice a call speaks for, so it has to be set before that call.
 * What the resetter recorded is then compared with the expected requests. Two tests need no
 * resetter: the decibel conversion and the creation of nodes by path.
 */
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/NodeLibrary.h"
#include "lattix/nodes/envelope/SilentKillerNode.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

using namespace lattix;

// A named namespace: the suite's sources are compiled together, and their file-local names meet.
namespace voice_manager_node_tests
{
/** Records every request to end voices. */
struct RecordingResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override     { calls.add ({ allVoices, voiceIndex }); }
    int getNumActiveVoices() const override                         { return 1; }
    bool shouldResetVoices() const override                         { return true; }

    // One pair per request in order of arrival: the all-voices flag, then the voice index.
    // Repeated requests stay separate, so the size counts them.
    juce::Array<std::pair<bool, int>> calls;
};

// Runs the callback of the parameter whose id matches. An unknown name calls nothing, so a row
// that expects no request depends on the exact spelling.
template <typename T>
void setParameter (T& node, const char* name, double value)
{
    parameter::data::List list;
    node.createParameters (list);

    for (auto& p : list)
        if (p.id == name)
            p.callback.call (value);
}
} // namespace voice_manager_node_tests

using namespace voice_manager_node_tests;

TEST (VoiceManagerNode, KillVoiceBelowAHalfEndsTheRenderedVoiceOnly)
{
    struct Case { int voiceIndex; double value; bool withResetter; int expectedCalls; };

    const Case cases[] = {
        { 7, 0.0, true, 1 },        // a single voice renders: it ends
        { 7, 0.49, true, 1 },
        { 7, 0.5, true, 0 },        // not below a half
        { -1, 0.0, true, 0 },       // all voices: nothing
        { 7, 0.0, false, 0 },       // no resetter: nothing, and nothing breaks
    };

    for (const auto& c : cases)
    {
        // Handler, resetter and node are new for each row, so no voice index or recorded call
        // carries over.
        VoiceIndexHandler handler (true);
        RecordingResetter resetter;

        if (c.withResetter)
            handler.setVoiceResetter (&resetter);

        handler.setVoiceIndex (c.voiceIndex);

        envelope::voice_manager node;
        node.prepare ({ 44100.0, 512, 2, &handler });
        setParameter (node, "Kill Voice", c.value);

        // A wrong count stops the test here, so calls[0] is read only when there is a request.
        ASSERT_EQ (resetter.calls.size(), c.expectedCalls) << "voice " << c.voiceIndex << ", value " << c.value;

        if (c.expectedCalls > 0)
        {
            EXPECT_FALSE (resetter.calls[0].first);
            EXPECT_EQ (resetter.calls[0].second, 7);
        }
    }

    // before prepare the node has no handler and sends nothing
    envelope::voice_manager unprepared;
    // Has no expectation of its own: the test passes if the call returns.
    setParameter (unprepared, "Kill Voice", 0.0);
}

TEST (VoiceManagerNode, AGoneResetterIsNotCalled)
{
    VoiceIndexHandler handler (true);
    envelope::voice_manager node;
    node.prepare ({ 44100.0, 512, 2, &handler });
    handler.setVoiceIndex (3);

    {
        // The resetter dies at the end of this block while the handler lives on, so the handler
        // must not keep a pointer to it.
        RecordingResetter resetter;
        handler.setVoiceResetter (&resetter);
    }

    EXPECT_EQ (handler.getVoiceResetter(), nullptr);
    // Voice 3 and value 0.0 would end a voice if a resetter were there; only its absence stops the
    // request.
    setParameter (node, "Kill Voice", 0.0);
}

TEST (SilentKillerNode, EndsAReleasedVoiceOnceItsBlockIsSilentAndNeverAHeldOne)
{
    VoiceIndexHandler handler (true);
    RecordingResetter resetter;
    handler.setVoiceResetter (&resetter);

    envelope::silent_killer<256> node;
    parameter::data::List list;
    node.createParameters (list);

    // Sends the declared defaults through the callbacks, so the node starts from the values in its
    // own parameter list.
    for (auto& p : list)
        p.callback.call (p.defaultValue);

    node.prepare ({ 44100.0, 64, 2, &handler });

    // The buffers start silent, so at first only the note state decides whether a voice ends.
    float left[64] = {}, right[64] = {};
    float* channels[] = { left, right };
    BlockData d { channels, nullptr, 64, 0, 2 };

    // The event belongs to the voice the handler names at that moment, so each use follows a
    // setVoiceIndex.
    auto event = [&] (orvo::OrvoEvent::Type t)
    {
        orvo::OrvoEvent e (t, 60, 100, 1);
        node.handleOrvoEvent (e);
    };

    handler.setVoiceIndex (3);
    event (orvo::OrvoEvent::Type::NoteOn);
    node.process (d);
    EXPECT_TRUE (resetter.calls.isEmpty()) << "a held note is never ended however quiet";

    handler.setVoiceIndex (4);
    event (orvo::OrvoEvent::Type::NoteOn);

    // Only voice 3 is released. Voice 4 got the same note number and stays held, which shows that
    // the note state is kept per voice.
    handler.setVoiceIndex (3);
    event (orvo::OrvoEvent::Type::NoteOff);

    // just above the silence limit on one channel
    right[17] = 1.0e-4f;
    // One sample on the right channel is enough to keep the voice, so a silence check of the left
    // channel alone would fail here.
    node.process (d);
    EXPECT_TRUE (resetter.calls.isEmpty());
    EXPECT_EQ (right[17], 1.0e-4f) << "the signal passes unchanged";

    right[17] = 0.0f;
    node.process (d);
    ASSERT_EQ (resetter.calls.size(), 1);
    EXPECT_EQ (resetter.calls[0], std::make_pair (false, 3));

    // The same silent block that ended voice 3 is now processed for voice 4.
    handler.setVoiceIndex (4);
    node.process (d);
    EXPECT_EQ (resetter.calls.size(), 1) << "voice 4 is still held";

    // off (switched outside a voice): never ends a voice on silence
    handler.setVoiceIndex (-1);
    setParameter (node, "Active", 0.0);
    handler.setVoiceIndex (3);
    // Voice 3 has had its note-off and the block is all zeros, so a second request would mean the
    // switch was ignored. Switching off with index 3 set would itself have sent one, hence the -1
    // above.
    node.process (d);
    EXPECT_EQ (resetter.calls.size(), 1);
}

TEST (SilentKillerNode, TheThresholdIsKeptAsAGain)
{
    envelope::silent_killer<1> node;
    parameter::data::List list;
    node.createParameters (list);

    // The gain is 10^(dB / 20), so -60 gives 10^-3 = 0.001. From -100 down it is exactly 0, while
    // -99.9 still gives about 0.00001.
    const std::pair<double, double> cases[] = { { -60.0, 0.001 }, { -99.9, std::pow (10.0, -99.9 / 20.0) }, { -100.0, 0.0 }, { -120.0, 0.0 } };

    for (auto [db, gain] : cases)
    {
        // The threshold is the second parameter, so this relies on the order of the list.
        list.getReference (1).callback.call (db);
        EXPECT_DOUBLE_EQ (node.getThresholdGain(), gain) << db;
    }
}

TEST (VoiceManagerNode, TheFactoryMakesTheVoiceNodesWithTheirParameters)
{
    NodeLibrary::registerFactories();

    struct Row { const char* path; bool polyAvailable; int numParameters; };
    const Row rows[] = { { "envelope.voice_manager", false, 1 }, { "envelope.silent_killer", true, 2 },
                         { "envelope.extra_mod_gate", true, 1 }, { "envelope.global_mod_gate", true, 1 } };

    for (bool poly : { false, true })
    {
        for (const auto& r : rows)
        {
            nettest::TestNetworkHolder holder (poly);
            auto* network = holder.getOrCreate (nettest::makeNetwork ("net", nettest::makeNode ("container.chain", "net")));
            auto* n = network->createFromValueTree (poly, nettest::makeNode (r.path, "n"), true);

            ASSERT_NE (n, nullptr) << r.path;
            EXPECT_EQ (n->getNumParameters(), r.numParameters) << r.path;
            // Both sides must agree: envelope.voice_manager stays monophonic even in a polyphonic
            // network, as true && false is false.
            EXPECT_EQ (n->isPolyphonic(), poly && r.polyAvailable) << r.path;
        }
    }
}

TEST (SilentKillerNode, SwitchedOffInsideAVoiceItEndsThatVoice)
{
    struct Case { int voiceIndex; bool allVoicesScope; double value; int expectedCalls; };

    const Case cases[] = {
        { 3, false, 0.0, 1 },       // a per-voice modulation switches it off
        { 3, false, 0.6, 0 },       // on: nothing
        { 3, true, 0.0, 0 },        // a change for all voices ends none
        { -1, false, 0.0, 0 },      // outside a voice
    };

    for (const auto& c : cases)
    {
        VoiceIndexHandler handler (true);
        RecordingResetter resetter;
        handler.setVoiceResetter (&resetter);

        // No note and no block reach this node: the switch alone sends the request.
        envelope::silent_killer<256> node;
        node.prepare ({ 44100.0, 64, 2, &handler });
        handler.setVoiceIndex (c.voiceIndex);

        {
            // Marks this thread as the all-voices thread until the block ends, so voice 3 is not
            // seen as the current voice during the callback. A null handler marks nothing.
            const VoiceIndexHandler::ScopedRenderingThread srt (c.allVoicesScope ? &handler : nullptr);
            setParameter (node, "Active", c.value);
        }

        ASSERT_EQ (resetter.calls.size(), c.expectedCalls) << c.voiceIndex << " " << c.allVoicesScope << " " << c.value;

        if (c.expectedCalls > 0)
        {
            EXPECT_EQ (resetter.calls[0], std::make_pair (false, 3));
        }
    }
}

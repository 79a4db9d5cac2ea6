/*
 * Drives a VoiceEventStack against a real polyphonic network and checks which voices hear which
 * event. A recorder node in the network's root chain stores each event together with the voice
 * index set on the network's handler at that moment, so a test reads routing, order and repeats
 * from one list. Voices enter the stack through startVoice, which reaches the network at once, or
 * recordVoice, which leaves the start owed until handOverOwedEvents or the next handled event. The
 * last test swaps the recorder for a node that closes a gate on reset, to check that starting a
 * voice does not end it.
 */
#include "lattix/core/VoiceEventStack.h"
#include "lattix/nodes/envelope/VoiceManagerNode.h"
#include "tests/lattix/core/support/TestNetworkHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace lattix;
using nettest::makeNetwork;
using nettest::makeNode;

namespace
{
using Type = orvo::OrvoEvent::Type;

// Velocity is 100 so that a later note-off with velocity 0 can be told from a copy of the start.
// The id is narrowed to 16 bits, so ids must stay below 65536 to compare equal afterwards; the
// largest one used here is 3000.
orvo::OrvoEvent noteOn (int note, int eventId, int channel = 1)
{
    orvo::OrvoEvent e (Type::NoteOn, note, 100, channel);
    e.setEventId ((std::uint16_t) eventId);
    return e;
}

/** A node that records each event with the voice the network addressed when it came. */
class VoiceRecorderNode  : public NodeBase
{
public:
    VoiceRecorderNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d), network (*n) {}

    void process (BlockData&) override          {}
    void processFrame (FrameSamples&) override  {}
    void reset() override                       {}

    void handleOrvoEvent (orvo::OrvoEvent& e) override
    {
        // The voice index has to be read during the call, because the stack puts it back to -1
        // afterwards. The event is stored by value, so later changes to the caller's event don't
        // alter the record.
        received.push_back ({ network.getVoiceIndexHandler().getVoiceIndex(), e });

        // as a voice manager ends the voice it hears an event in, through the host's resetter
        if (endsVoicesOf != nullptr)
            endsVoicesOf->reset (network.getVoiceIndexHandler().getVoiceIndex());
    }

    struct Received
    {
        int voiceIndex;
        orvo::OrvoEvent event;
    };

    DspNetwork& network;
    std::vector<Received> received;
    // While this is null the node only records. Once set, each event heard ends its voice from
    // inside the stack's own call into the network.
    VoiceEventStack* endsVoicesOf = nullptr;
};

/** A polyphonic network whose root holds a voice recorder, and a stack of voices on it. */
struct VoiceStackFixture
{
    // The node is built by hand and registered in network->nodes before its tree joins the root,
    // since addChild tells the tree's listeners synchronously and the node must be known by then.
    // ValueTree is a shared handle, so the recorder and the root refer to the same data.
    VoiceStackFixture()
    {
        network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
        auto tree = makeNode ("test.voicerecorder", "r");
        recorder = new VoiceRecorderNode (network, tree);
        network->nodes.add (recorder);
        dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);
    }

    /** Starts voices 0 .. n-1, voice v with event id 1000 + v on the given channel. */
    void startVoices (int n, int channelOfOddVoices = 1)
    {
        // With n = 4 and channelOfOddVoices = 2, voices 0 and 2 start on channel 1, voices 1 and 3
        // on channel 2. The modulo keeps notes within 0 to 127, so voices 2 and 130 both play note
        // 2 and differ only in their ids, 1002 and 1130.
        for (int v = 0; v < n; ++v)
            stack.startVoice (*network, v, noteOn (v % 128, 1000 + v, (v % 2) != 0 ? channelOfOddVoices : 1));

        // Each startVoice has already sent a note-on to the recorder. Dropping those lets tests
        // count only what comes after the setup.
        recorder->received.clear();
    }

    // Declared first and so destroyed last: the stack goes while the holder still exists. The
    // network and recorder pointers are plain observers that the fixture doesn't delete.
    nettest::TestNetworkHolder holder { true };
    DspNetwork* network = nullptr;
    VoiceRecorderNode* recorder = nullptr;
    VoiceEventStack stack;
};
} // namespace

// Fills the table to its limit and releases the voices one by one. Because notes repeat from voice
// 128 on, a stack that matched by note number instead of event id would send some note-offs to two
// voices.
TEST (VoiceEventStack, EveryOneOf255PlayingVoicesHearsItsNoteOff)
{
    VoiceStackFixture f;
    ASSERT_TRUE (f.network->getVoiceIndexHandler().isEnabled());
    f.startVoices (VoiceEventStack::maxRecordedVoices);
    EXPECT_EQ (f.stack.size(), 255);

    std::vector<int> noteOffsPerVoice (255, 0);

    for (int v = 0; v < 255; ++v)
    {
        orvo::OrvoEvent off (Type::NoteOff, v % 128, 64, 1);
        off.setEventId ((std::uint16_t) (1000 + v));
        EXPECT_TRUE (f.stack.handleOrvoEvent (*f.network, off)) << "voice " << v;
    }

    for (const auto& r : f.recorder->received)
    {
        // Must be an ASSERT: the index is used for noteOffsPerVoice below, and an event sent with
        // no voice set would carry -1.
        ASSERT_TRUE (juce::isPositiveAndBelow (r.voiceIndex, 255));
        EXPECT_TRUE (r.event.isNoteOff());
        EXPECT_EQ ((int) r.event.getEventId(), 1000 + r.voiceIndex);
        ++noteOffsPerVoice[(size_t) r.voiceIndex];
    }

    for (int v = 0; v < 255; ++v)
        EXPECT_EQ (noteOffsPerVoice[(size_t) v], 1) << "voice " << v;

    EXPECT_EQ (f.network->getVoiceIndexHandler().getVoiceIndex(), -1) << "the voice index is set only for the call";
}

// One incoming event has to become 255 separate note-offs, each built from the note its voice was
// started with, not from the note 0 of the AllNotesOff itself.
TEST (VoiceEventStack, AllNotesOffEndsEveryOneOf255VoicesWithVelocityZero)
{
    VoiceStackFixture f;
    f.startVoices (VoiceEventStack::maxRecordedVoices);

    EXPECT_TRUE (f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::AllNotesOff, 0, 0, 1)));

    // Exactly 255 events, together with every voice being marked in heard, leaves no room for a
    // voice that heard the event twice.
    ASSERT_EQ (f.recorder->received.size(), 255u);
    std::vector<bool> heard (255, false);

    for (const auto& r : f.recorder->received)
    {
        ASSERT_TRUE (juce::isPositiveAndBelow (r.voiceIndex, 255));
        heard[(size_t) r.voiceIndex] = true;
        EXPECT_TRUE (r.event.isNoteOff());
        EXPECT_EQ (r.event.getVelocity(), 0) << "voice " << r.voiceIndex;
        EXPECT_EQ ((int) r.event.getEventId(), 1000 + r.voiceIndex) << "the voice's own note, turned off";
        EXPECT_EQ (r.event.getNoteNumber(), r.voiceIndex % 128);
    }

    for (int v = 0; v < 255; ++v)
        EXPECT_TRUE (heard[(size_t) v]) << "voice " << v;
}

// Pins down the routing rules as a table. Note-offs match by event id; controllers, pitch bend and
// aftertouch match by channel; volume fades and program changes go to every voice whatever their
// channel.
TEST (VoiceEventStack, EachEventTypeReachesTheVoicesItConcerns)
{
    // voices 0 and 2 play on channel 1, voices 1 and 3 on channel 2
    struct Case
    {
        const char* name;
        orvo::OrvoEvent event;
        bool withVoices;
        std::vector<int> expectedVoices;   // -1: once, with no voice set
        bool expectedResult;
    };

    // The id alone decides the match: the four voices have ids 1000 to 1003, so 1001 finds voice 1
    // and 999 finds none.
    auto noteOffOf = [] (int eventId) { orvo::OrvoEvent e (Type::NoteOff, 1, 0, 2); e.setEventId ((std::uint16_t) eventId); return e; };

    // A note-on returns true yet reaches no voice, since starts go in through startVoice. With no
    // voices at all, controller and pitch bend still reach the network once with index -1, while a
    // volume fade is dropped and returns false. A controller on channel 5 while other channels
    // play is dropped too, so the single call without a voice depends on an empty table, not on a
    // missing match.
    const Case cases[] = {
        { "note-off of one voice",             noteOffOf (1001), true, { 1 }, true },
        { "note-off of no voice",              noteOffOf (999), true, {}, false },
        { "note-on",                           noteOn (60, 5, 1), true, {}, true },
        { "controller on channel 2",           orvo::OrvoEvent (Type::Controller, 1, 64, 2), true, { 1, 3 }, true },
        { "pitch bend on channel 1",           orvo::OrvoEvent (Type::PitchBend, 0, 0, 1), true, { 0, 2 }, true },
        { "aftertouch on channel 2",           orvo::OrvoEvent (Type::Aftertouch, 60, 30, 2), true, { 1, 3 }, true },
        { "controller on a silent channel",    orvo::OrvoEvent (Type::Controller, 1, 64, 5), true, {}, false },
        { "controller without voices",         orvo::OrvoEvent (Type::Controller, 1, 64, 2), false, { -1 }, true },
        { "pitch bend without voices",         orvo::OrvoEvent (Type::PitchBend, 0, 0, 1), false, { -1 }, true },
        { "volume fade",                       orvo::OrvoEvent (Type::VolumeFade, 0, 0, 1), true, { 0, 1, 2, 3 }, true },
        { "program change",                    orvo::OrvoEvent (Type::ProgramChange, 3, 0, 2), true, { 0, 1, 2, 3 }, true },
        { "volume fade without voices",        orvo::OrvoEvent (Type::VolumeFade, 0, 0, 1), false, {}, false },
    };

    for (const auto& c : cases)
    {
        VoiceStackFixture f;
        f.startVoices (c.withVoices ? 4 : 0, 2);

        EXPECT_EQ (f.stack.handleOrvoEvent (*f.network, c.event), c.expectedResult) << c.name;

        std::vector<int> voices;

        for (const auto& r : f.recorder->received)
        {
            voices.push_back (r.voiceIndex);
            EXPECT_EQ (r.event.getType(), c.event.getType()) << c.name;
        }

        // Compares order as well as content: voices hear an event in the order they were started.
        EXPECT_EQ (voices, c.expectedVoices) << c.name;
        EXPECT_EQ (f.network->getVoiceIndexHandler().getVoiceIndex(), -1) << c.name;
    }
}

// Entries are kept packed: ending a voice moves the last entry into its slot. The test follows the
// count through a restart, a reset, a reset of an unknown voice, events and a clear.
TEST (VoiceEventStack, AResetMovesTheLastIntoTheGapAndARestartedVoiceKeepsOneEntry)
{
    VoiceStackFixture f;
    f.startVoices (VoiceEventStack::maxRecordedVoices);

    // Voice 7 was recorded with id 1007. The restart must replace that entry in place, so the
    // voice now answers to 77 even though the table is full.
    f.stack.startVoice (*f.network, 7, noteOn (70, 77));
    EXPECT_EQ (f.stack.size(), 255) << "a restarted voice is not recorded twice";

    f.recorder->received.clear();
    orvo::OrvoEvent off (Type::NoteOff, 70, 0, 1);
    off.setEventId (77);
    f.stack.handleOrvoEvent (*f.network, off);
    ASSERT_EQ (f.recorder->received.size(), 1u);
    EXPECT_EQ (f.recorder->received[0].voiceIndex, 7) << "it answers to the event that restarted it";

    f.stack.reset (3);
    EXPECT_EQ (f.stack.size(), 254);
    EXPECT_FALSE (f.stack.containsVoice (3));
    EXPECT_TRUE (f.stack.containsVoice (254)) << "the last entry took the gap";

    // Voice 999 was not recorded, so the reset must leave the table alone and not remove some
    // other entry.
    f.stack.reset (999);
    EXPECT_EQ (f.stack.size(), 254);

    // events reach the network without touching the table
    f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::AllNotesOff, 0, 0, 1));
    f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::Controller, 1, 64, 1));
    EXPECT_EQ (f.stack.size(), 254);

    f.stack.clear();
    EXPECT_EQ (f.stack.size(), 0);
}

// Covers recordVoice, which notes a voice without calling the network. The owed note-on is
// delivered ahead of the next handled event, so the network doesn't get a release for a note it
// hasn't seen start.
TEST (VoiceEventStack, AStartTheNetworkCouldNotTakeReachesItOnceBeforeTheVoicesNextEvent)
{
    VoiceStackFixture f;
    f.stack.recordVoice (3, noteOn (60, 33));
    EXPECT_TRUE (f.stack.containsVoice (3));
    EXPECT_TRUE (f.recorder->received.empty()) << "recording alone leaves the network alone";

    orvo::OrvoEvent off (Type::NoteOff, 60, 0, 1);
    off.setEventId (33);
    EXPECT_TRUE (f.stack.handleOrvoEvent (*f.network, off));

    ASSERT_EQ (f.recorder->received.size(), 2u);
    EXPECT_TRUE (f.recorder->received[0].event.isNoteOn()) << "the owed start comes first";
    EXPECT_EQ ((int) f.recorder->received[0].event.getEventId(), 33);
    EXPECT_TRUE (f.recorder->received[1].event.isNoteOff());

    for (const auto& r : f.recorder->received)
        EXPECT_EQ (r.voiceIndex, 3);

    f.recorder->received.clear();
    f.stack.handOverOwedEvents (*f.network);
    EXPECT_TRUE (f.recorder->received.empty()) << "a start is handed over once";

    // a voice that ends before the network is reached owes nothing; a restart replaces the
    // start it owed
    f.stack.recordVoice (4, noteOn (61, 44));
    f.stack.reset (4);
    f.stack.recordVoice (5, noteOn (62, 55));
    // Voice 4 was reset and owes nothing. Voice 5 owed id 55, but startVoice sends id 56 directly
    // and cancels that debt, so the hand-over adds nothing and the recorder holds a single event.
    f.stack.startVoice (*f.network, 5, noteOn (63, 56));
    f.stack.handOverOwedEvents (*f.network);

    ASSERT_EQ (f.recorder->received.size(), 1u);
    EXPECT_EQ (f.recorder->received[0].voiceIndex, 5);
    EXPECT_EQ ((int) f.recorder->received[0].event.getEventId(), 56);
    EXPECT_EQ (f.network->getVoiceIndexHandler().getVoiceIndex(), -1);
}

// A voice that finds no slot must leave no trace, not even an owed start. Voice 10 already has a
// slot, so recording it again works at full capacity.
TEST (VoiceEventStack, AFullTableRecordsNoFurtherVoiceAndOwesItNoStart)
{
    VoiceStackFixture f;
    f.startVoices (VoiceEventStack::maxRecordedVoices);

    f.stack.recordVoice (999, noteOn (60, 9));
    EXPECT_EQ (f.stack.size(), 255);
    EXPECT_FALSE (f.stack.containsVoice (999));

    f.stack.handOverOwedEvents (*f.network);
    EXPECT_TRUE (f.recorder->received.empty());

    // a recorded voice still takes its owed restart
    f.stack.recordVoice (10, noteOn (61, 7));
    f.stack.handOverOwedEvents (*f.network);
    ASSERT_EQ (f.recorder->received.size(), 1u);
    EXPECT_EQ (f.recorder->received[0].voiceIndex, 10);
    EXPECT_EQ ((int) f.recorder->received[0].event.getEventId(), 7);
}

// The count saturates at 255 as the other audio-thread voice lists do: a start while 255
// voices are recorded still reaches the network, but is not counted and hears no later event.
TEST (VoiceEventStack, AStartWhile255VoicesAreRecordedReachesTheNetworkUncounted)
{
    VoiceStackFixture f;
    f.startVoices (VoiceEventStack::maxRecordedVoices);

    // The network is called even though no slot is free. With no entry holding id 3000, the
    // note-off below matches nothing and returns false.
    f.stack.startVoice (*f.network, 300, noteOn (60, 3000));
    EXPECT_EQ (f.stack.size(), 255);
    EXPECT_FALSE (f.stack.containsVoice (300));
    ASSERT_FALSE (f.recorder->received.empty());
    EXPECT_EQ (f.recorder->received.back().voiceIndex, 300) << "the network took the start";

    f.recorder->received.clear();
    orvo::OrvoEvent off (Type::NoteOff, 60, 64, 1);
    off.setEventId (3000);
    EXPECT_FALSE (f.stack.handleOrvoEvent (*f.network, off));
    EXPECT_TRUE (f.recorder->received.empty());
}

// Ending a voice during the walk reshuffles the packed table. With entries 0, 1, 2, 3, resetting
// voice 0 puts voice 3 in slot 0; a walk that simply went on to slot 1 would skip voice 3.
TEST (VoiceEventStack, VoicesThatTheNetworkEndsWhileHearingAnEventLetEveryOtherVoiceHearIt)
{
    struct Case
    {
        const char* name;
        std::function<void (VoiceStackFixture&)> send;
    };

    const Case cases[] = {
        { "controller", [] (VoiceStackFixture& f) { f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::Controller, 1, 0, 1)); } },
        { "all notes off", [] (VoiceStackFixture& f) { f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::AllNotesOff, 0, 0, 1)); } },
        { "volume fade", [] (VoiceStackFixture& f) { f.stack.handleOrvoEvent (*f.network, orvo::OrvoEvent (Type::VolumeFade, 0, 0, 1)); } },
        { "owed starts", [] (VoiceStackFixture& f)
            {
                // These voices are already recorded by startVoices, so each call only leaves a new
                // start owed and the table keeps its four entries.
                for (int v = 0; v < 4; ++v)
                    f.stack.recordVoice (v, noteOn (60 + v, 2000 + v));

                f.stack.handOverOwedEvents (*f.network);
            } },
    };

    for (const auto& c : cases)
    {
        VoiceStackFixture f;
        f.startVoices (4);
        // Set only after the voices have started; otherwise each voice would end on hearing its
        // own note-on and the table would be empty before the event is sent.
        f.recorder->endsVoicesOf = &f.stack;

        c.send (f);

        std::vector<int> heard (4, 0);

        for (const auto& r : f.recorder->received)
        {
            ASSERT_TRUE (juce::isPositiveAndBelow (r.voiceIndex, 4)) << c.name;
            ++heard[(size_t) r.voiceIndex];
        }

        // Exactly one per voice: 0 would mean a voice was skipped when entries moved, 2 that it
        // was visited again.
        EXPECT_EQ (heard, std::vector<int> (4, 1)) << c.name;
        EXPECT_EQ (f.stack.size(), 0) << c.name;
    }
}

// Covers recordMissedEvent, which keeps releases for voices while the network can't be called.
// Only note-offs and all-notes-off leave something owed; a missed controller is dropped.
TEST (VoiceEventStack, AReleaseTheNetworkCouldNotTakeReachesItsVoicesOnceTheNetworkIsReachedAgain)
{
    auto noteOffOf = [] (int eventId) { orvo::OrvoEvent e (Type::NoteOff, 1, 0, 1); e.setEventId ((std::uint16_t) eventId); return e; };

    struct Case
    {
        const char* name;
        std::function<void (VoiceStackFixture&)> meanwhile;
        std::vector<std::pair<int, Type>> expected;   // voice, event type, in order
    };

    // Voices 0 to 2 hold ids 1000 to 1002. A start and its release are both owed, in that order.
    // Recording voice 2 again after its release was missed discards the release, or the late
    // note-off would hit the new note. Resetting voice 0 discards its owed release with its entry.
    const Case cases[] = {
        { "note-off", [&] (VoiceStackFixture& f) { f.stack.recordMissedEvent (noteOffOf (1001)); },
          { { 1, Type::NoteOff } } },
        { "all notes off", [] (VoiceStackFixture& f) { f.stack.recordMissedEvent (orvo::OrvoEvent (Type::AllNotesOff, 0, 0, 1)); },
          { { 0, Type::NoteOff }, { 1, Type::NoteOff }, { 2, Type::NoteOff } } },
        { "controller", [] (VoiceStackFixture& f) { f.stack.recordMissedEvent (orvo::OrvoEvent (Type::Controller, 1, 0, 1)); },
          {} },
        { "a start and its release", [&] (VoiceStackFixture& f)
            {
                f.stack.recordVoice (7, noteOn (70, 77));
                f.stack.recordMissedEvent (noteOffOf (77));
            },
          { { 7, Type::NoteOn }, { 7, Type::NoteOff } } },
        { "a release, then a new note of the voice", [&] (VoiceStackFixture& f)
            {
                f.stack.recordMissedEvent (noteOffOf (1002));
                f.stack.recordVoice (2, noteOn (72, 78));
            },
          { { 2, Type::NoteOn } } },
        { "a release of a voice that ended meanwhile", [&] (VoiceStackFixture& f)
            {
                f.stack.recordMissedEvent (noteOffOf (1000));
                f.stack.reset (0);
            },
          {} },
    };

    for (const auto& c : cases)
    {
        VoiceStackFixture f;
        f.startVoices (3);
        c.meanwhile (f);
        EXPECT_TRUE (f.recorder->received.empty()) << c.name;

        f.stack.handOverOwedEvents (*f.network);
        // The second hand-over must deliver nothing, so any event that was not cleared after the
        // first would show up twice in the comparison.
        f.stack.handOverOwedEvents (*f.network);

        std::vector<std::pair<int, Type>> got;

        for (const auto& r : f.recorder->received)
            got.push_back ({ r.voiceIndex, r.event.getType() });

        EXPECT_EQ (got, c.expected) << c.name;

        // Only the all-notes-off case expects three entries, so the size picks it out. Its
        // note-offs come from starts with velocity 100 and must be turned down to 0.
        for (const auto& r : f.recorder->received)
            if (r.event.isNoteOff() && c.expected.size() == 3)
                EXPECT_EQ (r.event.getVelocity(), 0) << c.name;
    }
}

namespace
{
/** A voice manager fed by an envelope gate: the reset closes the gate, which ends the voice. */
class GateClosingNode  : public NodeBase
{
public:
    GateClosingNode (DspNetwork* n, const juce::ValueTree& d) : NodeBase (n, d)
    {
        // The manager gets the network's own voice index handler, the one on which the test sets
        // the resetter and the voice index, so a kill is reported there.
        manager.prepare ({ 44100.0, 512, 2, &n->getVoiceIndexHandler() });
    }

    void process (BlockData&) override          {}
    void processFrame (FrameSamples&) override  {}
    void reset() override                       { closeGate(); }

    // Used both by a reset and directly by the test, so the same call must be ignored while a
    // voice starts and obeyed while it renders.
    void closeGate()                            { manager.setKillVoice (0.0); }

    envelope::voice_manager manager;
};

// Notes each voice the network asks to end, as a pair of the all-voices flag and the voice index,
// without ending anything itself. The index of the voice being started is kept by the base class.
struct RecordingResetter  : public kurn::Types::VoiceResetter
{
    void onVoiceReset (bool allVoices, int voiceIndex) override     { calls.push_back ({ allVoices, voiceIndex }); }
    int getNumActiveVoices() const override                         { return 1; }
    bool shouldResetVoices() const override                         { return true; }

    std::vector<std::pair<bool, int>> calls;
};
} // namespace

// Starting a voice resets the network for it, which closes the gate and asks for that voice's end.
// The handler must hold back this request during the start, for direct and owed starts alike, and
// let later ones through.
TEST (VoiceEventStack, TheResetThatStartsAVoiceInTheNetworkDoesNotEndThatVoice)
{
    nettest::TestNetworkHolder holder { true };
    auto* network = holder.getOrCreate (makeNetwork ("net", makeNode ("container.chain", "net")));
    auto tree = makeNode ("test.gateclosing", "g");
    auto* gate = new GateClosingNode (network, tree);
    network->nodes.add (gate);
    dynamic_cast<NodeContainer*> (network->getRootNode())->getNodeTree().addChild (tree, -1, nullptr);

    RecordingResetter resetter;
    network->getVoiceIndexHandler().setVoiceResetter (&resetter);

    VoiceEventStack stack;
    stack.startVoice (*network, 3, noteOn (60, 1000));

    // a start owed from a missed block resets the network the same way
    stack.recordVoice (5, noteOn (62, 1001));
    stack.handOverOwedEvents (*network);

    EXPECT_TRUE (resetter.calls.empty()) << "a start's reset ended the voice it starts";
    // Back at -1, the mark of the starting voice is gone; if it stayed, a real end of that voice
    // could be mistaken for part of its start.
    EXPECT_EQ (resetter.getStartingVoiceIndex(), -1);
    EXPECT_EQ (stack.size(), 2);

    // a gate that closes while the voice renders still ends it
    network->getVoiceIndexHandler().setVoiceIndex (3);
    // With index 3 set by hand, as during rendering, and no start in progress, the close must
    // arrive as one request for voice 3 alone.
    gate->closeGate();
    network->getVoiceIndexHandler().setVoiceIndex (-1);
    ASSERT_EQ (resetter.calls.size(), 1u);
    EXPECT_EQ (resetter.calls[0], std::make_pair (false, 3));
}

/*
 * Drives the routing manager directly, with no sound device or network. Most tests build a Manager
 * on the stack, fetch a slot with getSlotBase, cast it through cableOf or signalOf and attach
 * small recording targets to see what arrives. Cables carry clamped numbers and raw data, signals
 * carry sample blocks from one sender to its receivers, and event data is a table kept beside
 * both. The OSC helpers are called with ready messages, bytes and parsed JSON. The last two tests
 * need a whole instrument, because they look at its change handler and at a macro control.
 */
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/modules/routing/MacroCableTarget.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace lattix::routing
{
namespace
{

using Manager = GlobalRoutingManager;

/** Records what its cable sends it. */
struct RecordingTarget  : public Manager::CableTargetBase
{
    juce::String getTargetId() const override               { return "Recorder"; }
    void sendValue (double v) override                      { values.push_back (v); }
    // The MemoryBlock copies the bytes, so the record stays good after the caller's buffer is
    // gone.
    void sendData (const void* d, size_t n) override        { data.emplace_back (d, n); }

    // The first entry is the value handed over when the target was added, so the size is one more
    // than the number of later sends it received.
    std::vector<double> values;
    std::vector<juce::MemoryBlock> data;
};

/** Stands for a global send or receive node. */
struct TestNode  : public Manager::SelectableTargetBase
{
    juce::String getTargetId() const override               { return "Node"; }
};

/** A listener object of a broadcaster (held there by weak reference). */
struct ListenerObject
{
    // Gives the object the master reference that lets weak references to it turn null when it is
    // destroyed.
    JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerObject)
};

// The slot must have been fetched with SlotType::Cable, as the cast result is dereferenced
// directly. Callers pass a temporary pointer, so the returned reference relies on the manager
// keeping the slot in its list.
Manager::Cable& cableOf (const Manager::SlotBase::Ptr& s)   { return *dynamic_cast<Manager::Cable*> (s.get()); }
Manager::Signal& signalOf (const Manager::SlotBase::Ptr& s) { return *dynamic_cast<Manager::Signal*> (s.get()); }

} // namespace

TEST (GlobalRoutingManager, SlotsAreFoundByExactIdAndKeptApartByType)
{
    Manager m;
    const auto a = m.getSlotBase ("/cutoff", Manager::SlotType::Cable);

    EXPECT_EQ (m.getSlotBase ("/cutoff", Manager::SlotType::Cable), a);
    // Ids are compared with their case. This lookup also creates "/Cutoff", which is why the cable
    // list below holds two ids.
    EXPECT_NE (m.getSlotBase ("/Cutoff", Manager::SlotType::Cable), a);

    // The same id under the other type gives a separate object, so one name can stand for a cable
    // and a signal at once.
    const auto signal = m.getSlotBase ("/cutoff", Manager::SlotType::Signal);
    EXPECT_NE (signal.get(), a.get());
    EXPECT_EQ (signal->type, Manager::SlotType::Signal);
    EXPECT_EQ (m.getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/cutoff", "/Cutoff" }));
    EXPECT_EQ (m.getIdList (Manager::SlotType::Signal), juce::StringArray ({ "/cutoff" }));
}

TEST (GlobalRoutingManager, SlotListChangesAreAnnouncedWithTheIdsOfTheirType)
{
    Manager m;
    juce::StringArray lastIds;
    int numMessages = 0;
    ListenerObject listener;

    // The broadcaster is shared by both slot types, so the callback filters by type before it
    // records. It must not be called at registration, or the message count at the end would be off
    // by one.
    m.slotBroadcaster.addListener (listener, [&] (ListenerObject&, Manager::SlotType t, const juce::StringArray& newIds)
    {
        if (t == Manager::SlotType::Cable)
        {
            lastIds = newIds;
            ++numMessages;
        }
    }, false);

    // Held on the heap so that the test can end the target's life while the manager and its slot
    // "a" still exist.
    auto target = std::make_unique<RecordingTarget>();
    cableOf (m.getSlotBase ("a", Manager::SlotType::Cable)).addTarget (*target);
    m.getSlotBase ("b", Manager::SlotType::Cable);
    EXPECT_EQ (lastIds, juce::StringArray ({ "a", "b" }));

    // "b" has no target and goes; "a" stays while its target lives.
    m.removeUnusedSlots (Manager::SlotType::Cable);
    EXPECT_EQ (lastIds, juce::StringArray ({ "a" }));

    target.reset();
    m.removeUnusedSlots (Manager::SlotType::Cable);
    EXPECT_TRUE (lastIds.isEmpty());
    // Two creations and two removals make four. The deletion of the target sends nothing by
    // itself; the list changes when removeUnusedSlots runs.
    EXPECT_EQ (numMessages, 4);
}

TEST (GlobalRoutingManager, CableValuesAreClampedStoredAndForwarded)
{
    struct Case { double sent, expected; };
    const Case cases[] = { { 0.25, 0.25 }, { 1.5, 1.0 }, { -0.2, 0.0 }, { 1.0, 1.0 } };

    Manager m;
    auto& cable = cableOf (m.getSlotBase ("c", Manager::SlotType::Cable));
    RecordingTarget t;
    // Adding the target first also hands it the cable's current value, so values is not empty when
    // back() is called in the loop.
    cable.addTarget (t);

    for (const auto& c : cases)
    {
        // A null source means that no target is left out of the delivery.
        cable.sendValue (nullptr, c.sent);
        EXPECT_DOUBLE_EQ (cable.getLastValue(), c.expected) << c.sent;
        EXPECT_DOUBLE_EQ (t.values.back(), c.expected) << c.sent;
    }
}

TEST (GlobalRoutingManager, ANonNumberValueLeavesTheCableAndItsTargetsAlone)
{
    Manager m;
    auto& cable = cableOf (m.getSlotBase ("c", Manager::SlotType::Cable));
    RecordingTarget t;
    cable.addTarget (t);
    // A value other than the initial 0 makes it visible below that the cable kept what it had.
    cable.sendValue (nullptr, 0.4);

    // A range with a skew that is not a number makes such values; modules and macros behind
    // the cable must not get them.
    cable.sendValue (nullptr, std::numeric_limits<double>::quiet_NaN());
    // Every ordered comparison with a NaN is false, so a clamp made of comparisons alone would let
    // it through to the targets.
    EXPECT_DOUBLE_EQ (cable.getLastValue(), 0.4);
    EXPECT_EQ (t.values.size(), 2u) << "the value at connection and 0.4, nothing for the NaN";

    // Infinities are out of range like any other value and are clamped.
    cable.sendValue (nullptr, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ (cable.getLastValue(), 1.0);
    cable.sendValue (nullptr, -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ (cable.getLastValue(), 0.0);
}

TEST (GlobalRoutingManager, ANewTargetGetsTheLastValueThenTheLastData)
{
    Manager m;
    auto& cable = cableOf (m.getSlotBase ("c", Manager::SlotType::Cable));
    const char bytes[] = { 1, 2, 3 };

    // Both are sent while the cable has no target, so what the target receives below can only come
    // from what the cable stored.
    cable.sendValue (nullptr, 0.7);
    cable.sendData (nullptr, bytes, sizeof (bytes));

    RecordingTarget t;
    cable.addTarget (t);
    cable.addTarget (t);

    // Each addTarget call hands over the stored value and data, even for a target already in the
    // list: two calls, two entries of each kind.
    ASSERT_EQ (t.values.size(), 2u);
    EXPECT_DOUBLE_EQ (t.values[0], 0.7);
    ASSERT_EQ (t.data.size(), 2u);
    EXPECT_EQ (t.data[0], juce::MemoryBlock (bytes, sizeof (bytes)));

    // Added twice, listed once.
    cable.sendValue (nullptr, 0.1);
    // Two entries from the two additions plus one for this send. A target listed twice would hold
    // four.
    EXPECT_EQ (t.values.size(), 3u);
}

TEST (GlobalRoutingManager, TheSourceOfAValueDoesNotGetItBack)
{
    Manager m;
    auto& cable = cableOf (m.getSlotBase ("c", Manager::SlotType::Cable));
    RecordingTarget a, b;
    cable.addTarget (a);
    cable.addTarget (b);

    // Target a is named as the source, so its one entry remains the value from its connection
    // while b receives 0.3. This keeps a target that feeds a cable from hearing itself.
    cable.sendValue (&a, 0.3);
    EXPECT_EQ (a.values.size(), 1u);
    EXPECT_DOUBLE_EQ (b.values.back(), 0.3);

    cable.sendValue (nullptr, 0.4);
    EXPECT_DOUBLE_EQ (a.values.back(), 0.4);
    EXPECT_DOUBLE_EQ (b.values.back(), 0.4);

    const char bytes[] = { 9 };
    cable.sendData (&b, bytes, 1);
    // No data existed when the targets were added, so a holds just this block, and b, the source,
    // holds none.
    EXPECT_EQ (a.data.size(), 1u);
    EXPECT_TRUE (b.data.empty());
}

TEST (GlobalRoutingManager, ARemovedOrDeletedTargetGetsNoMoreValues)
{
    Manager m;
    auto& cable = cableOf (m.getSlotBase ("c", Manager::SlotType::Cable));
    RecordingTarget kept;
    auto gone = std::make_unique<RecordingTarget>();
    RecordingTarget removed;

    cable.addTarget (kept);
    cable.addTarget (*gone);
    cable.addTarget (removed);
    cable.removeTarget (removed);
    // Deleted without removeTarget: the cable has to notice by itself that the object is gone, or
    // the send below would reach freed memory.
    gone.reset();

    cable.sendValue (nullptr, 0.9);
    EXPECT_DOUBLE_EQ (kept.values.back(), 0.9);
    // The single entry is the value from its connection; the 0.9 came after the removal.
    EXPECT_EQ (removed.values.size(), 1u);
    EXPECT_FALSE (cable.containsTarget (&removed));
    // The result is false while a living target remains, here the one called kept. The deleted
    // target no longer counts in the list afterwards.
    EXPECT_FALSE (cable.cleanup());
    EXPECT_EQ (cable.getTargetList().size(), 1);
}

TEST (GlobalRoutingManager, EventDataIsFoundOnlyForTheEventThatWroteIt)
{
    Manager m;

    EXPECT_TRUE (m.getEventData (5, 2).isUndefined());

    // Event 1029 is 5 + 1024 and lands in the same row as event 5, so a read has to compare the
    // stored event id too. Slot 18 wraps to 18 - 16 = 2 and finds the same value.
    m.setEventData (5, 2, 0.5);
    EXPECT_DOUBLE_EQ ((double) m.getEventData (5, 2), 0.5);
    EXPECT_TRUE (m.getEventData (1029, 2).isUndefined()) << "same row, other event";
    EXPECT_DOUBLE_EQ ((double) m.getEventData (5, 18), 0.5) << "slots wrap at 16";

    // The newer event takes over the cell: event 5 loses its value in slot 2 and reads as
    // undefined from here on.
    m.setEventData (1029, 2, 0.25);
    EXPECT_TRUE (m.getEventData (5, 2).isUndefined());
    EXPECT_DOUBLE_EQ ((double) m.getEventData (1029, 2), 0.25);

    m.setEventData (0, 3, 1.0);
    EXPECT_TRUE (m.getEventData (0, 3).isUndefined()) << "event 0 is never looked up";
}

TEST (GlobalRoutingManager, EventDataWritesAreAnnouncedToListeners)
{
    Manager m;
    std::vector<std::tuple<int, int, double>> heard;
    ListenerObject owner;

    m.eventDataBroadcaster.addListener (owner, [&heard] (ListenerObject&, juce::uint16 e, juce::uint8 s, double v)
    {
        heard.emplace_back ((int) e, (int) s, v);
    }, false);

    // Listeners hear the full event id, 1025, and not its row, while the slot arrives already
    // wrapped: 17 - 16 = 1.
    m.setEventData (1025, 17, 0.5);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ (heard[0], std::make_tuple (1025, 1, 0.5));
    EXPECT_DOUBLE_EQ ((double) m.getEventData (1025, 1), 0.5);
}

//==============================================================================
TEST (GlobalRoutingManager, ASecondSendNodeIsRefusedWhileTheFirstLives)
{
    Manager m;
    auto& signal = signalOf (m.getSlotBase ("s", Manager::SlotType::Signal));
    // On the heap, so that the first sender can die before the signal does.
    auto first = std::make_unique<TestNode>();
    TestNode second;

    // An empty string means success; a refusal returns its reason as text.
    EXPECT_EQ (signal.registerSender (first.get(), { 44100.0, 512, 2 }), "");
    EXPECT_EQ (signal.registerSender (&second, { 48000.0, 256, 1 }), "Slot already has a send node");
    // The refused registration left the specs of the first sender in place: 512, not 256.
    EXPECT_EQ (signal.getSpecs().blockSize, 512);

    first.reset();
    // The same call succeeds once the first node is destroyed, without an explicit step to
    // unregister it, and now the new specs replace the old ones.
    EXPECT_EQ (signal.registerSender (&second, { 48000.0, 256, 1 }), "");
    EXPECT_EQ (signal.getSpecs().numChannels, 1);
}

TEST (GlobalRoutingManager, ReceiversLearnWhyTheyCannotReadTheSlot)
{
    struct Case { Manager::ProcessingSpecs receiver; const char* expected; };
    // The sender runs at 44100 with blocks of 512 and one channel. A smaller receiver block is
    // accepted, a larger one is not. The last case differs in block size and channels and shows
    // that the block size is reported first.
    const Case cases[] = {
        { { 44100.0, 512, 1 }, "" },
        { { 44100.0, 256, 1 }, "" },
        { { 44100.0, 512, 2 }, "Channel amount mismatch" },
        { { 44100.0, 1024, 1 }, "Blocksize mismatch" },
        { { 48000.0, 512, 1 }, "Samplerate mismatch" },
        { { 44100.0, 1024, 2 }, "Blocksize mismatch" },
    };

    Manager m;
    auto& signal = signalOf (m.getSlotBase ("s", Manager::SlotType::Signal));
    TestNode receiver, sender;

    // Without a sender there are no specs to compare with, so this answer comes before any
    // mismatch.
    EXPECT_EQ (signal.addReceiver (&receiver, { 44100.0, 512, 1 }), "Unconnected");
    signal.registerSender (&sender, { 44100.0, 512, 1 });

    // One receiver is added again with new specs each time, so each answer must follow the specs
    // just given and not those of an earlier call.
    for (const auto& c : cases)
        EXPECT_EQ (signal.addReceiver (&receiver, c.receiver), juce::String (c.expected))
            << c.receiver.sampleRate << " " << c.receiver.blockSize << " " << c.receiver.numChannels;

    // The last case was a mismatch, and the signal still counts as connected.
    EXPECT_TRUE (signal.isConnected());
}

TEST (GlobalRoutingManager, ASmallerReceiverReadsTheSendersBlockInParts)
{
    Manager m;
    auto& signal = signalOf (m.getSlotBase ("s", Manager::SlotType::Signal));
    TestNode sender, receiver;
    signal.registerSender (&sender, { 44100.0, 512, 1 });
    signal.addReceiver (&receiver, { 44100.0, 128, 1 });

    std::vector<float> source (512);

    // A ramp makes each sample equal to its position, so a wrong read offset shows up as a wrong
    // value.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = (float) i;

    float* sourceChannels[] = { source.data() };
    signal.push ({ sourceChannels, 1, 512 }, 0.5f);
    // The peak is that of the block as pushed, 511, and not the 255.5 that the gain of 0.5 would
    // leave.
    EXPECT_FLOAT_EQ (signal.getPeakValue (0), 511.0f);

    int offset = 0;
    // pull returns the offset for the next call. After the part at 384 the end is reached (384 +
    // 128 = 512) and the offset goes back to 0, so the fifth part reads the start of the block
    // again.
    const int expectedOffsets[] = { 128, 256, 384, 0, 128 };

    for (int part = 0; part < 5; ++part)
    {
        // Filled with 1 to show that pull adds to the output instead of replacing it.
        std::vector<float> out (128, 1.0f);
        float* outChannels[] = { out.data() };
        Manager::AudioData data { outChannels, 1, 128 };
        const auto start = offset;
        offset = signal.pull (data, 2.0f, offset);

        EXPECT_EQ (offset, expectedOffsets[part]);
        // The gains cancel out (0.5 * 2 = 1). In the second part, which starts at 128, the first
        // sample is 1 + 128 = 129.
        EXPECT_FLOAT_EQ (out[0], 1.0f + (float) start) << part;
        EXPECT_FLOAT_EQ (out[127], 1.0f + (float) (start + 127)) << part;
    }
}

TEST (GlobalRoutingManager, SignalsOfUnusualChannelCountsOrFrameBlocksStayInBounds)
{
    struct Case { int blockSize, numChannels; bool carriesAudio; };
    // The flag says whether audio comes back out. A block size of 1 is accepted but passes nothing
    // on.
    const Case cases[] = { { 64, 7, true }, { 64, 12, true }, { 64, 40, true }, { 1, 2, false } };

    for (const auto& c : cases)
    {
        Manager m;
        auto& signal = signalOf (m.getSlotBase ("s", Manager::SlotType::Signal));
        TestNode sender;
        signal.registerSender (&sender, { 44100.0, c.blockSize, c.numChannels });

        // The pointers gathered below point into these vectors, which must not be resized before
        // the last use of data.
        std::vector<std::vector<float>> buffers ((size_t) c.numChannels, std::vector<float> ((size_t) c.blockSize, 0.5f));
        std::vector<float*> channels;

        for (auto& b : buffers)
            channels.push_back (b.data());

        Manager::AudioData data { channels.data(), c.numChannels, c.blockSize };
        signal.push (data, 1.0f);
        signal.pull (data, 1.0f, 0);
        signal.clear();

        // push and pull work on the same buffers, so the stored copy is added to its own source:
        // 0.5 + 0.5 = 1. Where no audio is carried the sample stays at 0.5.
        EXPECT_FLOAT_EQ (buffers.front()[0], c.carriesAudio ? 1.0f : 0.5f) << c.numChannels;
    }
}

//==============================================================================
TEST (GlobalRoutingManager, OSCIndexesAndIdsFollowTheAddress)
{
    struct IndexCase { const char* id; int expected; };
    // An id without a leading slash gives -1, which sets it apart from an OSC id without an index,
    // which gives 0.
    const IndexCase indexCases[] = { { "/xy[3]", 3 }, { "/xy", 0 }, { "xy", -1 }, { "/xy[0]", 0 } };

    for (const auto& c : indexCases)
        EXPECT_EQ (Manager::getOSCIndex (c.id), c.expected) << c.id;

    juce::OSCMessage one ("/synth/cutoff", 0.5f);
    // The domain is cut off the address. One argument keeps the plain id; with two arguments, as
    // below, each gets an id with its index in brackets.
    EXPECT_EQ (Manager::getOSCIds (one, "/synth"), juce::StringArray ({ "/cutoff" }));

    juce::OSCMessage two ("/synth/xy", 0.5f, 0.25f);
    EXPECT_EQ (Manager::getOSCIds (two, "/synth"), juce::StringArray ({ "/xy[0]", "/xy[1]" }));
}

TEST (GlobalRoutingManager, ConnectionDataNormalisesTheDomainAndComparesEveryField)
{
    struct Case { const char* json; const char* domain; int targetPort; bool receiveOnly; };
    // The domain gains a missing leading slash and loses a trailing one. Without a target port the
    // value is -1 and the connection only receives.
    const Case cases[] = {
        { "{}", "/orvo_osc_receiver", -1, true },
        { R"({"Domain": "synth"})", "/synth", -1, true },
        { R"({"Domain": "/synth/", "TargetPort": 9001})", "/synth", 9001, false },
    };

    for (const auto& c : cases)
    {
        const OSCConnectionData d (juce::JSON::parse (c.json));
        EXPECT_EQ (d.domain, juce::String (c.domain)) << c.json;
        EXPECT_EQ (d.targetPort, c.targetPort) << c.json;
        EXPECT_EQ (d.receiveOnly, c.receiveOnly) << c.json;
        EXPECT_EQ (d.sourcePort, 9000);
        EXPECT_EQ (d.sourceURL, "127.0.0.1");
    }

    const OSCConnectionData a (juce::JSON::parse (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 10}}})"));
    const OSCConnectionData b (juce::JSON::parse (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 10}}})"));
    const OSCConnectionData other (juce::JSON::parse (R"({"Parameters": {"/a": {"MinValue": 0, "MaxValue": 20}}})"));
    const OSCConnectionData none (juce::JSON::parse ("{}"));

    // The two objects were parsed separately, so equality rests on their contents, down to the
    // ends of each parameter range.
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a == other);
    EXPECT_FALSE (a == none);
    ASSERT_NE (a.getRangeFor ("/a"), nullptr);
    EXPECT_DOUBLE_EQ (a.getRangeFor ("/a")->rng.end, 10.0);
}

// The ranges of the OSC addresses follow the rules of the node graph's parameter ranges.
TEST (GlobalRoutingManager, ConnectionDataRangesAreReadWithinTheNodeGraphsLimits)
{
    struct Case { const char* range; double start, end, interval, skew; bool inverted; };
    // A missing end falls back to the range 0 to 1. Reversed ends are swapped and flagged as
    // inverted, and an empty range at 5 is widened by 0.01. A step of 5 is cut to the range length
    // of 1, a negative step becomes 0, and the skew is held between 0.001 and 100.
    const Case cases[] = {
        { R"({"MinValue": -60, "MaxValue": 0})",                   -60.0, 0.0,  0.0, 1.0,   false },
        { R"({"MinValue": 1, "MaxValue": -1})",                    -1.0,  1.0,  0.0, 1.0,   true },
        { R"({"MinValue": 5, "MaxValue": 5})",                     5.0,   5.01, 0.0, 1.0,   false },
        { R"({"StepSize": 5})",                                    0.0,   1.0,  1.0, 1.0,   false },
        { R"({"StepSize": -1})",                                   0.0,   1.0,  0.0, 1.0,   false },
        { R"({"SkewFactor": 0})",                                  0.0,   1.0,  0.0, 0.001, false },
        { R"({"SkewFactor": 1000})",                               0.0,   1.0,  0.0, 100.0, false },
    };

    for (const auto& c : cases)
    {
        const OSCConnectionData d (juce::JSON::parse (juce::String (R"({"Parameters": {"/a": )") + c.range + "}}"));
        const auto* r = d.getRangeFor ("/a");
        ASSERT_NE (r, nullptr) << c.range;
        EXPECT_DOUBLE_EQ (r->rng.start, c.start) << c.range;
        EXPECT_DOUBLE_EQ (r->rng.end, c.end) << c.range;
        EXPECT_DOUBLE_EQ (r->rng.interval, c.interval) << c.range;
        EXPECT_DOUBLE_EQ (r->rng.skew, c.skew) << c.range;
        EXPECT_EQ (r->inverted, c.inverted) << c.range;
    }
}

TEST (GlobalRoutingManager, UnparsablePacketsAreReportedAsTextOrBase64)
{
    EXPECT_EQ (Manager::getOSCParsingErrorText ("hello", 5), "OSC parsing error: hello");

    // The bytes 0xff and 0xfe can't occur in UTF-8, so the packet is shown as Base64. No space
    // separates it from the note that follows.
    const char binary[] = { (char) 0xff, (char) 0xfe, 0x00, 0x01 };
    juce::MemoryBlock mb (binary, sizeof (binary));
    EXPECT_EQ (Manager::getOSCParsingErrorText (binary, 4), "OSC parsing error: " + mb.toBase64Encoding() + "(converted to Base64)");
}

//==============================================================================
TEST (GlobalRoutingManager, TheManagerIsMadeOnceAndHeldByItsController)
{
    orvo::testing::TestInstrumentProcessor instrument;
    // A new instrument may still have a change event pending. It has to drain first, or the check
    // for ProcessorsAdded below could pass because of the instrument's own start.
    orvo::testing::runMessageLoopUntil ([&] { return instrument.getProcessorChangeHandler().getPendingEventType()
                                                       == orvo::MainController::ProcessorChangeHandler::NoEvent; }, 2000);
    // The wait also ends after its time limit, so the state is checked again here.
    ASSERT_EQ (instrument.getProcessorChangeHandler().getPendingEventType(), orvo::MainController::ProcessorChangeHandler::NoEvent);

    const auto first = Manager::getOrCreate (&instrument);
    ASSERT_NE (first, nullptr);

    // The module views learn of it asynchronously, as of added modules.
    EXPECT_EQ (instrument.getProcessorChangeHandler().getPendingEventType(),
               orvo::MainController::ProcessorChangeHandler::ProcessorsAdded);

    // The instrument keeps the manager, so a second call finds the same object. Without a
    // controller there is nowhere to keep one, and the result is null.
    EXPECT_EQ (Manager::getOrCreate (&instrument), first);
    EXPECT_EQ (instrument.getGlobalRoutingManager(), first.get());
    EXPECT_EQ (Manager::getOrCreate (nullptr), nullptr);
}

TEST (GlobalRoutingManager, AMacroTargetSetsTheMacroOnceForRepeatedValues)
{
    orvo::testing::TestInstrumentProcessor instrument;
    auto* macro = instrument.getMainSynthChain()->getMacroControlData (2);
    ASSERT_NE (macro, nullptr);

    orvo::MacroCableTarget filtered (&instrument, 2, true);
    // The index counts from 0, the name shown counts from 1.
    EXPECT_EQ (filtered.getTargetId(), "Macro 3");

    filtered.sendValue (0.5);
    // The cable's 0 to 1 is spread over the macro's 0 to 127: 0.5 * 127 = 63.5.
    EXPECT_FLOAT_EQ (macro->getValue(), 63.5f);

    // The macro is changed behind the target's back. The filter compares with the last value that
    // came through the target, not with the macro's present value, so the repeated 0.5 leaves the
    // 10 alone.
    macro->setValue (10.0f);
    filtered.sendValue (0.5);
    EXPECT_FLOAT_EQ (macro->getValue(), 10.0f) << "the repeated value is skipped";

    orvo::MacroCableTarget unfiltered (&instrument, 2, false);
    unfiltered.sendValue (0.5);
    // 2.0 lies above the cable range and ends at the macro's maximum of 127.
    unfiltered.sendValue (2.0);
    EXPECT_FLOAT_EQ (macro->getValue(), 127.0f);

    // No macro exists at this index, so the send has to pass without effect.
    orvo::MacroCableTarget missing (&instrument, 1000, false);
    missing.sendValue (0.5);
}

} // namespace lattix::routing

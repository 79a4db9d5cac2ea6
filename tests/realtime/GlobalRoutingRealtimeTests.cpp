#include "engine/main_controller/services/CodeHandler.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;
using testing::ScriptProcessorInstrument;

} // namespace

// A MIDI script sends cable values that reach an inline synchronous callback, an asynchronous
// callback and a macro, and writes and reads event data, all in its note callbacks: on the
// audio thread none of it allocates or waits.
TEST (GlobalRoutingRealtime, CableValuesAndEventDataInMidiCallbacksNeitherAllocateNorBlock)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptProcessorInstrument s;

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        const var c = rm.getCable("/rt");
        const var other = rm.getCable("/rt");
        reg sum = 0;
        reg heard = 0;

        inline function onValue(v) { heard = heard + v; }
        other.registerCallback(onValue, SyncNotification);
        c.registerCallback(function(v) {}, AsyncNotification);
        c.setRange(0, 127);
        c.connectToMacroControl(0, true, true);
    )", R"(
        c.setValue(Message.getVelocity());
        other.setValueNormalised(0.25);
        rm.setEventData(Message.getEventId(), 3, 0.5);
        sum = (sum + rm.getEventData(Message.getEventId(), 3) + c.getValue() + c.getValueNormalised()) % 1000;
    )", R"(
        c.setValueNormalised(0.0);
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();

    constexpr int numBlocks = 200;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i % 100)), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_GT ((double) s.evaluateLocked ("heard"), 0.0);
    EXPECT_GT ((double) s.evaluateLocked ("sum"), 0.0);
}

// A MIDI script sends data packets through a cable in its note callbacks: on the audio thread
// the packet neither allocates nor waits before it is handed on, and the last one reaches the
// data callback of another reference to the cable.
TEST (GlobalRoutingRealtime, CableDataSentInMidiCallbacksNeitherAllocatesNorBlocksAndArrives)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptProcessorInstrument s;

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        const var c = rm.getCable("/data");
        const var other = rm.getCable("/data");
        const var lists = rm.getCable("/lists");
        const var list = [1, 2, "three", [4, 5]];
        reg got = 0;

        other.registerDataCallback(function(d) { got = d; });
    )", R"(
        lists.sendData(list);
        c.sendData(Message.getVelocity());
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();

    constexpr int numBlocks = 200;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i % 100)), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    // the last note-on of the blocks had velocity 20 + 196 % 100
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("got") == 116; }, 5000))
        << (int) s.evaluateLocked ("got");
}

// A MIDI script sends a packet too large to wait for the message thread: on the audio thread
// the refusal neither allocates nor waits, and it reaches the console there as a script error
// instead of being lost without a word.
TEST (GlobalRoutingRealtime, CableDataRefusedInAMidiCallbackIsReportedWithoutAllocating)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    ScriptProcessorInstrument s;

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var c = Engine.getGlobalRoutingManager().getCable("/data");
        const var big = [];

        for (var i = 0; i < 300; i++)
            big.push(i * 0.5);
    )", R"(
        c.sendData(big);
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();

    constexpr int numBlocks = 40;
    std::vector<juce::MidiBuffer> blocks ((size_t) numBlocks);

    for (int i = 0; i < numBlocks; ++i)
    {
        if (i % 4 == 0)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 16);
        else if (i % 4 == 2)
            blocks[(size_t) i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

        blocks[(size_t) i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    const auto reported = [&]
    {
        bool found = false;

        s.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            found = found || m.message.contains ("sendData: ");
            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });

        return found;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil (reported, 5000));
}

} // namespace orvo

namespace orvo
{

// A cable mirrored over OSC, driven from the note callbacks: its OSC output only queues the
// values on the audio thread, and they still reach the other program.
TEST (GlobalRoutingRealtime, CableValuesSentOutOverOSCNeitherAllocateNorBlock)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    juce::DatagramSocket target (false);
    ASSERT_TRUE (target.bindToPort (0, "127.0.0.1"));

    testing::ScriptProcessorInstrument s;

    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        rm.connectToOSC({"Domain": "/synth", "SourcePort": -1, "TargetURL": "127.0.0.1", "TargetPort": )"
            + juce::String (target.getBoundPort()) + R"(}, 0);
        const var c = rm.getCable("/out");
    )", R"(
        c.setValueNormalised(Message.getVelocity() / 127.0);
    )", R"(
        c.setValueNormalised(0.0);
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();

    std::vector<juce::MidiBuffer> blocks (64);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        blocks[i].addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i)) : juce::MidiMessage::noteOff (1, 60), 16);
        blocks[i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;

    // The values went out all the same.
    char buffer[256];
    EXPECT_GT (target.waitUntilReady (true, 5000), 0);
    EXPECT_GT (target.read (buffer, (int) sizeof (buffer), false), 0);
}

} // namespace orvo

#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"

namespace orvo
{

// One cable carries every kind of target at once (a synchronous and an asynchronous script
// callback, a macro, a module parameter and the OSC output) and is driven on the audio thread
// both by a global modulator and by the note callbacks: nothing on that path allocates or
// waits.
TEST (GlobalRoutingRealtime, ACableWithEveryKindOfTargetDrivenByAGlobalModulatorNeitherAllocatesNorBlocks)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    juce::DatagramSocket target (false);
    ASSERT_TRUE (target.bindToPort (0, "127.0.0.1"));

    testing::ScriptProcessorInstrument s;

    auto* container = new GlobalModulatorContainer (&s.instrument, "Global", 8);
    s.instrument.getMainSynthChain()->getHandler()->add (container, s.sine);
    auto lfo = container->getGainChain()->getFactoryType()->createFromType ("LFO", "GlobalLfo");
    ASSERT_NE (lfo, nullptr);
    container->getGainChain()->getHandler()->add (lfo.release(), nullptr);

    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var rm = Engine.getGlobalRoutingManager();
        rm.connectToOSC({"Domain": "/synth", "SourcePort": -1, "TargetURL": "127.0.0.1", "TargetPort": )"
            + juce::String (target.getBoundPort()) + R"(}, 0);
        const var c = rm.getCable("/all");
        reg heard = 0;

        inline function onValue(v) { heard = heard + v; }
        c.registerCallback(onValue, SyncNotification);
        c.registerCallback(function(v) {}, AsyncNotification);
        c.connectToMacroControl(0, true, false);
        c.connectToModuleParameter("Sine", "Gain", {"MinValue": 0, "MaxValue": 1, "SmoothingTime": 20});
        c.connectToGlobalModulator("GlobalLfo", true);
    )", R"(
        c.setValueNormalised(Message.getVelocity() / 127.0);
    )", R"(
        c.setValueNormalised(0.0);
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_EQ (container->getNumCables (1), 1);
    s.prepare();

    std::vector<juce::MidiBuffer> blocks (128);

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        if (i % 4 == 0)
            blocks[i].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i % 100)), 16);
        else if (i % 4 == 2)
            blocks[i].addEvent (juce::MidiMessage::noteOff (1, 60), 16);

        blocks[i].ensureSize (1024);
    }

    const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");
    EXPECT_GT ((double) s.evaluateLocked ("heard"), 0.0);
}

} // namespace orvo

namespace orvo
{

// An inline callback on the audio thread asks, inside its own cable's delivery, for each call
// that changes the cable's targets: it can neither wait for the list it is called from nor keep
// the change without allocating, so the call is refused. Nothing allocates or waits, the
// targets stay as they were and the callback goes on after the refusal.
TEST (GlobalRoutingRealtime, TargetChangesAskedForByAnInlineCallbackOnTheAudioThreadAreRefused)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    const char* changes[] = {
        "c.registerCallback(second, SyncNotification)",
        "c.deregisterCallback(second)",
        "c.registerDataCallback(onData)",
        "c.connectToMacroControl(0, true, false)",
        "c.connectToModuleParameter(\"Sine\", \"Gain\", range)",
    };

    for (const auto* change : changes)
    {
        testing::ScriptProcessorInstrument s;

        const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (juce::String (R"(
            const var rm = Engine.getGlobalRoutingManager();
            const var c = rm.getCable("/rt");
            const var range = {"MinValue": 0, "MaxValue": 1};
            reg calls = 0;

            inline function second(v) {}
            function onData(d) {}
            inline function onValue(v)
            {
                if (v > 0.0)
                {
                    )") + change + R"(;
                    calls = calls + 1;
                }
            }

            c.registerCallback(onValue, SyncNotification);
            c.registerCallback(second, SyncNotification);
        )", R"(
            c.setValueNormalised(Message.getVelocity() / 127.0);
        )", R"(
            c.setValueNormalised(0.0);
        )"));

        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        s.prepare();

        auto* manager = dynamic_cast<lattix::routing::GlobalRoutingManager*> (s.instrument.getGlobalRoutingManager());
        ASSERT_NE (manager, nullptr);
        const auto slot = manager->getSlotBase ("/rt", lattix::routing::GlobalRoutingManager::SlotType::Cable);
        const auto targetsBefore = slot->getTargetList().size();

        std::vector<juce::MidiBuffer> blocks (32);

        for (size_t i = 0; i < blocks.size(); ++i)
        {
            blocks[i].addEvent (i % 2 == 0 ? juce::MidiMessage::noteOn (1, 60, (juce::uint8) (20 + i)) : juce::MidiMessage::noteOff (1, 60), 16);
            blocks[i].ensureSize (1024);
        }

        const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

        const auto problems = testing::RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << change << problems;
        EXPECT_EQ (counts.deallocations, 0) << change << problems;
        EXPECT_EQ (counts.lockWaits, 0) << change << problems;
        EXPECT_EQ (problems, "") << change;
        EXPECT_EQ (slot->getTargetList().size(), targetsBefore) << change;
        EXPECT_EQ ((int) s.evaluateLocked ("calls"), 20) << change << ": once per note-on, warm-up included";
    }
}

} // namespace orvo

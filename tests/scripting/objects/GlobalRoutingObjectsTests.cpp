/*
 * Tests what scripts can do with the global routing manager and its cables: values with ranges,
 * callbacks, data packets, macro, modulator and parameter targets, event data and OSC.
 * RoutingScript compiles a script holding the manager and one cable reference; a test then acts
 * through script statements or directly on the engine's cable and compares both sides. Synchronous
 * callbacks run on the sending thread, while asynchronous and data callbacks need the message loop
 * to run, so those tests pump it until a condition holds or the time is up. Tests that might block
 * send from a second thread and end the program if it does not return.
 */
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/routing/MacroCableTarget.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/modules/routing/ProcessorParameterTarget.h"
#include "scripting/objects/GlobalCableReference.h"
#include "scripting/objects/GlobalRoutingManagerReference.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>

namespace orvo
{
namespace global_routing_tests
{

using testing::ScriptProcessorInstrument;
using Manager = lattix::routing::GlobalRoutingManager;

/** An instrument whose script holds the manager object "rm" and the cable reference "c" on
    the cable "/value", plus whatever the test adds to onInit.
*/
struct RoutingScript
{
    explicit RoutingScript (const juce::String& onInit = {})
    {
        // The test's own code comes last, so it can use rm, c and the variables. lastValue starts
        // at -1, which no cable value from 0 to 1 equals, so a callback that ran with 0 can be
        // told from one that did not run.
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var rm = Engine.getGlobalRoutingManager();
            const var c = rm.getCable("/value");
            reg calls = 0;
            reg lastValue = -1;
            reg lastData = 0;
        )" + onInit));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    juce::var get (const juce::String& expression)      { return s.evaluateLocked (expression); }

    // Takes the script lock because a test may call this from a thread of its own while callbacks
    // run elsewhere. The variables of onInit stay, so statements build on each other. An error is
    // recorded as a test failure; use tryRun where the error is what the test wants.
    void run (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = s.script->getScriptEngine()->execute (statement, false);
        EXPECT_TRUE (r.wasOk()) << statement << ": " << r.getErrorMessage();
    }

    juce::Result tryRun (const juce::String& statement)
    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        return s.script->getScriptEngine()->execute (statement, false);
    }

    // Relies on onInit having asked the Engine for the manager: the dereference needs one to be
    // there.
    Manager& manager()
    {
        return *dynamic_cast<Manager*> (s.instrument.getGlobalRoutingManager());
    }

    // The pointer getSlotBase returns is a temporary that ends with this call, so the reference is
    // good only as long as something else keeps the cable.
    Manager::Cable& cable (const juce::String& id = "/value")
    {
        return *dynamic_cast<Manager::Cable*> (manager().getSlotBase (id, Manager::SlotType::Cable).get());
    }

    ScriptProcessorInstrument s;
};

TEST (GlobalRoutingObjects, ObjectsCarryTheirTypeNames)
{
    RoutingScript f;

    EXPECT_EQ (dynamic_cast<ApiClass*> (f.get ("rm").getObject())->getObjectName().toString(), "GlobalRoutingManager");
    EXPECT_EQ (dynamic_cast<ApiClass*> (f.get ("c").getObject())->getObjectName().toString(), "GlobalCable");
    EXPECT_NE (f.s.instrument.getGlobalRoutingManager(), nullptr);
}

// The two script objects differ, yet a value set through one is read through the other, and the
// manager lists a single cable id.
TEST (GlobalRoutingObjects, EveryGetCableGivesANewReferenceToTheSameCable)
{
    RoutingScript f ("const var c2 = rm.getCable(\"/value\");");

    EXPECT_NE (f.get ("c").getObject(), f.get ("c2").getObject());
    f.run ("c.setValue(0.25);");
    EXPECT_DOUBLE_EQ ((double) f.get ("c2.getValue()"), 0.25);
    EXPECT_DOUBLE_EQ (f.cable().getLastValue(), 0.25);
    EXPECT_EQ (f.manager().getIdList (Manager::SlotType::Cable), juce::StringArray ({ "/value" }));
}

TEST (GlobalRoutingObjects, TheInputRangeConvertsValuesBothWays)
{
    struct Case { const char* range; const char* set; double normalised; double value; };
    // Values are clamped to the range: 150 in 0 to 100 gives 100, normalised 1.0, and -20 gives 0.
    // With a step they go down to the step below: 2.7 with step 1 becomes 2, normalised 0.2, and
    // 55 with step 10 becomes 50. The range 0 to 1 with step 0.25 leaves 0.3 as it is. The last
    // number of setRangeWithSkew is the value in the middle, so a normalised 0.5 reads 25 or 1000.
    const Case cases[] = {
        { "", "c.setValue(0.25)", 0.25, 0.25 },
        { "c.setRange(0, 100)", "c.setValue(50)", 0.5, 50.0 },
        { "c.setRange(0, 100)", "c.setValue(150)", 1.0, 100.0 },
        { "c.setRangeWithStep(0, 100, 10)", "c.setValue(55)", 0.5, 50.0 },
        { "c.setRangeWithStep(0, 10, 1)", "c.setValue(2.7)", 0.2, 2.0 },
        { "c.setRangeWithStep(0, 1, 0.25)", "c.setValue(0.3)", 0.3, 0.3 },
        { "c.setRangeWithSkew(0, 100, 25)", "c.setValueNormalised(0.5)", 0.5, 25.0 },
        { "c.setRangeWithSkew(20, 20000, 1000)", "c.setValueNormalised(0.5)", 0.5, 1000.0 },
        { "c.setRange(0, 100)", "c.setValue(-20)", 0.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        // A new script for each case, since a range set on c would stay for the cases after it.
        RoutingScript f;

        if (juce::String (c.range).isNotEmpty())
            f.run (juce::String (c.range) + ";");

        f.run (juce::String (c.set) + ";");
        EXPECT_NEAR ((double) f.get ("c.getValueNormalised()"), c.normalised, 1e-9) << c.range << " " << c.set;
        EXPECT_NEAR ((double) f.get ("c.getValue()"), c.value, 1e-6) << c.range << " " << c.set;
    }
}

TEST (GlobalRoutingObjects, AnAsynchronousCallbackGetsOnlyTheLastOfQuickValues)
{
    RoutingScript f (R"(
        c.setRange(0, 10);
        c.registerCallback(function(v) { calls = calls + 1; lastValue = v; }, AsyncNotification);
    )");

    // Registering primes the callback with the current value (0), which equals its start.
    ASSERT_EQ (f.cable().getTargetList().size(), 2);

    // The three sets run in one statement, with no turn of the message loop between them, so only
    // the last is left to deliver. The cable carries 0.6 for it, and the callback gets it
    // converted back by the range of 0 to 10, as 6.
    f.run ("c.setValue(2); c.setValue(4); c.setValue(6);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("calls") >= 1; }, 5000));
    // The condition is never true, so the loop runs for the whole 200 ms and a surplus call would
    // have time to show up. The result is false by design and is not checked.
    testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) f.get ("calls"), 1);
    EXPECT_DOUBLE_EQ ((double) f.get ("lastValue"), 6.0);

    f.run ("c.setValue(6);");
    testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) f.get ("calls"), 1) << "an equal value does not call again";
}

TEST (GlobalRoutingObjects, SynchronousCallbacksNeedAnInlineFunction)
{
    struct Case { const char* registration; bool connected; };
    // The second argument may be a constant or a bool: true asks for a synchronous call and is
    // refused for a regular function, false is accepted. A refused registration, even of the
    // number 5, raises no script error; the constructor would record one.
    const Case cases[] = {
        { "c.registerCallback(regular, SyncNotification);", false },
        { "c.registerCallback(regular, true);", false },
        { "c.registerCallback(regular, false);", true },
        { "c.registerCallback(regular, AsyncNotification);", true },
        { "c.registerCallback(onValue, SyncNotification);", true },
        { "c.registerCallback(5, SyncNotification);", false },
    };

    for (const auto& c : cases)
    {
        RoutingScript f (R"(
            inline function onValue(v) { lastValue = v; }
            function regular(v) { lastValue = v; }
        )" + juce::String (c.registration));

        // One target is always there, the one c itself puts on the cable, so a callback that was
        // accepted makes it two.
        EXPECT_EQ (f.cable().getTargetList().size(), c.connected ? 2 : 1) << c.registration;
    }

    RoutingScript sync (R"(
        inline function onValue(v) { lastValue = v; }
        c.registerCallback(onValue, SyncNotification);
    )");

    // Called at once on the sending thread.
    sync.cable().sendValue (nullptr, 0.75);
    // Read without running the message loop first: the callback must have run inside sendValue.
    EXPECT_DOUBLE_EQ ((double) sync.get ("lastValue"), 0.75);
}

// A synchronous value callback runs while its cable walks its targets; sending data through
// the same cable from there must not wait for that walk to end.
TEST (GlobalRoutingObjects, ASynchronousCallbackMaySendDataThroughItsOwnCable)
{
    // The data callback sits on a second reference because a reference does not receive the data
    // it sends itself.
    RoutingScript f (R"(
        inline function onValue(v) { if (v > 0.5) c.sendData(v); }
        c.registerCallback(onValue, SyncNotification);
        const var other = rm.getCable("/value");
        other.registerDataCallback(function(d) { lastData = d; });
    )");

    std::atomic<bool> done { false };
    // Sent from another thread, so that a send that blocks shows as done staying false for 500
    // waits of 10 ms, about 5 seconds, and does not hang the test.
    std::thread sender ([&] { f.cable().sendValue (nullptr, 0.75); done.store (true); });

    for (int i = 0; i < 500 && ! done.load(); ++i)
        juce::Thread::sleep (10);

    if (! done.load())
    {
        ADD_FAILURE() << "the value send never came back";
        // A stuck thread cannot be joined, and destroying a std::thread that is still joinable
        // ends the program anyway.
        std::abort();
    }

    sender.join();
    // The packet is already stored in the cable when the send returns; the callback gets it later,
    // from the message loop.
    EXPECT_FALSE (f.cable().getLastData().isEmpty());
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (double) f.get ("lastData") == 0.75; }, 5000));
}

TEST (GlobalRoutingObjects, CallbackTargetsAreNamedAfterTheModuleAndTheFunction)
{
    RoutingScript f (R"(
        inline function onCable(v) {}
        inline function onData(d) {}
        c.registerCallback(onCable, AsyncNotification);
        c.registerDataCallback(onData);
    )");

    juce::StringArray ids;

    // An entry can be null when its target no longer exists, so each one is checked before use.
    for (auto& t : f.cable().getTargetList())
        if (auto* target = t.get())
            ids.add (target->getTargetId());

    // The order is that of registration, after the target of c itself. A value callback is named
    // module, dot, function; a data callback has the word dataCallback directly before the
    // function name, which keeps the two kinds apart.
    EXPECT_EQ (ids, juce::StringArray ({ "Script.GlobalCable (Script Reference)", "Script.onCable", "Script.dataCallbackonData" }));
}

TEST (GlobalRoutingObjects, DataReachesOtherReferencesButNotTheSender)
{
    RoutingScript f (R"(
        const var other = rm.getCable("/value");
        reg ownCalls = 0;
        c.registerDataCallback(function(d) { ownCalls = ownCalls + 1; });
        other.registerDataCallback(function(d) { calls = calls + 1; lastData = d; });
    )");

    f.run ("c.sendData([1, 2, \"three\"]);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("calls") >= 1; }, 5000));
    EXPECT_EQ ((int) f.get ("ownCalls"), 0);
    EXPECT_EQ (juce::JSON::toString (f.get ("lastData"), true), "[1, 2, \"three\"]");

    // The same the other way round: now c hears the packet, and the count of other stays at 1.
    f.run ("other.sendData(42);");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("ownCalls") >= 1; }, 5000));
    EXPECT_EQ ((int) f.get ("calls"), 1);
}

// Packets sent on the audio thread (a MIDI callback) wait for the message thread; more than
// the queue holds and each newer packet takes the newest waiting one's place. The packets
// that never go are counted and the author reads how many on the console.
TEST (GlobalRoutingObjects, PacketsAMidiCallbackSendsThatCannotWaitAreReportedAsNotSent)
{
    RoutingScript f (R"(
        const var other = rm.getCable("/value");
        reg i = 0;
        other.registerDataCallback(function(d) { calls = calls + 1; lastData = d; });
    )");

    // The thread enters its own id in the audio thread list, which makes sendData treat it as an
    // audio thread. It takes the id out again before it ends, because the system may give the same
    // id to a later thread.
    std::thread audioThread ([&]
    {
        auto& handler = f.s.instrument.getKillStateHandler();
        handler.addThreadIdToAudioThreadList();
        f.run ("for (i = 1; i <= 40; i++) c.sendData(i);");
        handler.removeThreadIdFromAudioThreadList();
    });

    // Joining before the message loop runs makes the numbers exact: nothing is taken from the
    // queue while the 40 packets are sent.
    audioThread.join();
    juce::StringArray errors;

    // Called on every turn of the loop, this also collects the console texts. It cuts each down to
    // the part from the method name up to the sender, and keeps equal ones once because a message
    // can be met in more than one pass.
    const auto reported = [&]
    {
        f.s.instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            if (m.message.contains ("sendData: "))
                errors.addIfNotAlreadyThere (m.message.fromFirstOccurrenceOf ("sendData: ", true, false).upToFirstOccurrenceOf (" from", false, false));

            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });

        return ! errors.isEmpty() && (int) f.get ("calls") >= 32;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil (reported, 5000));
    // Of 40 packets the queue holds 32. Packets 33 to 40 each replace the newest waiting one, so 8
    // are lost, 32 calls are made, and the last one delivers 40.
    EXPECT_EQ (errors, juce::StringArray ("sendData: 8 packets"));
    EXPECT_EQ ((int) f.get ("calls"), 32);
    EXPECT_EQ ((int) f.get ("lastData"), 40);
}

TEST (GlobalRoutingObjects, DeregisteringRemovesOnlyWhatWasRegistered)
{
    RoutingScript f (R"(
        function a(v) {}
        function b(v) {}
        function never(v) {}
        c.registerCallback(a, AsyncNotification);
        c.registerDataCallback(b);
    )");

    // These are the target of c itself, the value callback a and the data callback b.
    // deregisterCallback finds both kinds, and returns false for a function that was not
    // registered or has already been removed.
    ASSERT_EQ (f.cable().getTargetList().size(), 3);
    EXPECT_FALSE ((bool) f.get ("c.deregisterCallback(never)"));
    EXPECT_TRUE ((bool) f.get ("c.deregisterCallback(b)"));
    EXPECT_TRUE ((bool) f.get ("c.deregisterCallback(a)"));
    EXPECT_FALSE ((bool) f.get ("c.deregisterCallback(a)"));
    EXPECT_EQ (f.cable().getTargetList().size(), 1);
}

TEST (GlobalRoutingObjects, MacroConnectionsAreKeptOncePerMacroAndOutliveTheReference)
{
    RoutingScript f;
    // Gives the ids of the cable's macro targets in the order they were connected.
    auto macros = [&f]
    {
        juce::StringArray ids;

        for (auto* t : f.cable().getTargetsOfType<MacroCableTarget>())
            ids.add (t->getTargetId());

        return ids;
    };

    f.run ("c.connectToMacroControl(2, false, false);");
    EXPECT_TRUE (macros().isEmpty()) << "the macro as source does nothing";

    // Macro indexes count from 0 while the names count from 1, so 2 is Macro 3 and 0 is Macro 1.
    // Connecting macro 2 a second time adds no second entry.
    f.run ("c.connectToMacroControl(2, true, false); c.connectToMacroControl(2, true, true); c.connectToMacroControl(0, true, false);");
    EXPECT_EQ (macros(), juce::StringArray ({ "Macro 3", "Macro 1" }));

    // A cable value of 0 to 1 becomes 0 to 127 on the macro.
    f.run ("c.setValue(1.0);");
    EXPECT_FLOAT_EQ (f.s.instrument.getMainSynthChain()->getMacroControlData (2)->getValue(), 127.0f);

    // The index -1 removes every macro connection of the cable.
    f.run ("c.connectToMacroControl(-1, true, false);");
    EXPECT_TRUE (macros().isEmpty());

    // A connection made by a reference that is gone still drives the macro.
    f.run ("rm.getCable(\"/value\").connectToMacroControl(1, true, false);");
    f.run ("c.setValue(0.0);");
    EXPECT_EQ (macros(), juce::StringArray ({ "Macro 2" }));
    EXPECT_FLOAT_EQ (f.s.instrument.getMainSynthChain()->getMacroControlData (1)->getValue(), 0.0f);
}

TEST (GlobalRoutingObjects, OnlyModulatorsOfTheGlobalContainerDriveACable)
{
    RoutingScript f;

    auto* container = new GlobalModulatorContainer (&f.s.instrument, "Global", 8);
    f.s.instrument.getMainSynthChain()->getHandler()->add (container, f.s.sine);

    // The lambda must return void, because ASSERT_NE leaves it with a plain return.
    auto addLfo = [] (ModulatorChain* chain, const char* id)
    {
        auto lfo = chain->getFactoryType()->createFromType ("LFO", id);
        ASSERT_NE (lfo, nullptr);
        chain->getHandler()->add (lfo.release(), nullptr);
    };

    addLfo (container->getGainChain(), "GlobalLfo");
    addLfo (f.s.sine->getGainChain(), "Plain");

    struct Case { const char* call; int numCables; };
    // The calls build on each other in one script: a second connect leaves the count at 1, a
    // disconnect takes it to 0, and the last one connects again for the rendering below. A
    // modulator outside the container and an unknown id change nothing and raise no script error.
    const Case cases[] = {
        { "c.connectToGlobalModulator(\"Plain\", true);", 0 },
        { "c.connectToGlobalModulator(\"Nowhere\", true);", 0 },
        { "c.connectToGlobalModulator(\"GlobalLfo\", true);", 1 },
        { "c.connectToGlobalModulator(\"GlobalLfo\", true);", 1 },
        { "c.connectToGlobalModulator(\"GlobalLfo\", false);", 0 },
        { "c.connectToGlobalModulator(\"GlobalLfo\", true);", 1 },
    };

    for (const auto& c : cases)
    {
        f.run (c.call);
        EXPECT_EQ (container->getNumCables (1), c.numCables) << c.call;
    }

    // Rendering, the container's LFO drives the cable.
    f.s.prepare();
    juce::AudioSampleBuffer audio (2, ScriptProcessorInstrument::blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < 20; ++i)
        f.s.instrument.processBlock (audio, midi);

    // The script sets no value in this test, so anything above the starting 0 comes from the LFO.
    EXPECT_GT (f.cable().getLastValue(), 0.0);
}

TEST (GlobalRoutingObjects, AModuleParameterIsConnectedOncePerCable)
{
    RoutingScript f;
    auto targets = [&f] { return f.cable().getTargetsOfType<ProcessorParameterTarget>(); };

    f.run ("c.connectToModuleParameter(\"Sine\", \"Gain\", {\"MinValue\": 0, \"MaxValue\": 1});");
    ASSERT_EQ (targets().size(), 1);
    EXPECT_EQ (targets()[0]->getTargetId(), "Sine::Gain");

    // Connecting the same parameter again replaces the old target and its range. The 0.5 read
    // below shows that the new maximum is in force: cable value 1.0 gives gain 0.5.
    f.run ("c.connectToModuleParameter(\"Sine\", \"Gain\", {\"MinValue\": 0, \"MaxValue\": 0.5});");
    ASSERT_EQ (targets().size(), 1);

    f.run ("c.setValue(1.0);");
    EXPECT_FLOAT_EQ (f.s.sine->getAttribute (f.s.sine->getParameterIndex ("Gain")), 0.5f);

    struct Case { const char* call; int remaining; };
    // The order matters. An unknown module leaves the existing connection alone, while an unknown
    // parameter of a module that exists removes it.
    const Case cases[] = {
        { "c.connectToModuleParameter(\"Nowhere\", 0, {});", 1 },
        { "c.connectToModuleParameter(\"Sine\", \"NoSuchParameter\", {});", 0 },
    };

    for (const auto& c : cases)
    {
        f.run (c.call);
        EXPECT_EQ (targets().size(), c.remaining) << c.call;
    }

    f.run ("c.connectToModuleParameter(\"Sine\", \"Gain\", {});");
    // An empty module id with index -1 removes the parameter connections of the cable.
    f.run ("c.connectToModuleParameter(\"\", -1, {});");
    EXPECT_TRUE (targets().isEmpty());
}

TEST (GlobalRoutingObjects, ASmoothedParameterMovesOneStepPerValue)
{
    RoutingScript f;
    f.s.prepare();

    // 100 ms at 44100 / 512 blocks per second: round (8.61) = 9 steps.
    f.run ("c.connectToModuleParameter(\"Sine\", \"Gain\", {\"MinValue\": 0, \"MaxValue\": 1, \"SmoothingTime\": 100});");
    const auto targets = f.cable().getTargetsOfType<ProcessorParameterTarget>();
    ASSERT_EQ (targets.size(), 1);
    EXPECT_EQ (targets[0]->getNumSteps(), 9);

    const auto gain = f.s.sine->getParameterIndex ("Gain");
    // The first value still writes the start, 0. Each later one moves the parameter by a ninth of
    // the distance that is left: 1/9 is about 0.111, then 1/9 + (8/9)/9 is about 0.210.
    const float expected[] = { 0.0f, 1.0f / 9.0f, 1.0f / 9.0f + (8.0f / 9.0f) / 9.0f };

    for (auto e : expected)
    {
        // The same value is sent each time, and each send counts as a step: unlike an asynchronous
        // callback, this target does not skip equal values.
        f.run ("c.setValue(1.0);");
        EXPECT_NEAR (f.s.sine->getAttribute (gain), e, 1e-5);
    }
}

TEST (GlobalRoutingObjects, EventDataIsReadBackOnlyForItsEvent)
{
    RoutingScript f;

    struct Case { const char* expression; juce::var expected; };
    // The calls share one script, so each read sees the writes before it. Slot numbers wrap at 16:
    // slot 18 reads what was stored in slot 2, and a write to 17 is read from 1. Event ids do not
    // stand in for each other: 1029, which is 5 + 1024, gets undefined although event 5 has data
    // in that slot.
    const Case cases[] = {
        { "rm.getEventData(5, 2)", juce::var::undefined() },
        { "rm.setEventData(5, 2, 0.5)", juce::var::undefined() },
        { "rm.getEventData(5, 2)", 0.5 },
        { "rm.getEventData(1029, 2)", juce::var::undefined() },
        { "rm.getEventData(5, 18)", 0.5 },
        { "rm.getEventData(0, 0)", juce::var::undefined() },
        { "rm.setEventData(1025, 17, 0.25)", juce::var::undefined() },
        { "rm.getEventData(1025, 1)", 0.25 },
    };

    for (const auto& c : cases)
    {
        const auto v = f.get (c.expression);
        EXPECT_EQ (v.isUndefined(), c.expected.isUndefined()) << c.expression;

        if (! c.expected.isUndefined())
        {
            EXPECT_DOUBLE_EQ ((double) v, (double) c.expected) << c.expression;
        }
    }
}

TEST (GlobalRoutingObjects, OSCCallbacksAreRemovedOneAtATime)
{
    RoutingScript f (R"(
        rm.addOSCCallback("/a", function(address, data) {});
        rm.addOSCCallback("/a", function(address, data) {});
    )");

    // Two callbacks share the address, and each removal takes one of them, so the third attempt
    // finds nothing and returns false.
    EXPECT_FALSE ((bool) f.get ("rm.removeOSCCallback(\"/never\")"));
    EXPECT_TRUE ((bool) f.get ("rm.removeOSCCallback(\"/a\")"));
    EXPECT_TRUE ((bool) f.get ("rm.removeOSCCallback(\"/a\")"));
    EXPECT_FALSE ((bool) f.get ("rm.removeOSCCallback(\"/a\")"));
    EXPECT_FALSE ((bool) f.get ("rm.sendOSCMessage(\"/a\", 1)")) << "no sender without a target port";
}

TEST (GlobalRoutingObjects, OSCMessagesReachScriptCallbacksBelowTheDomain)
{
    juce::DatagramSocket probe;
    int port = 0;

    // Looks for a port from 20000 to 49999 that can be bound. The socket closes at the end of each
    // round, which leaves the port free for the script's receiver. After 50 failed rounds port is
    // still 0 and the test stops below.
    for (int attempt = 0; attempt < 50 && port == 0; ++attempt)
    {
        const auto p = 20000 + juce::Random::getSystemRandom().nextInt (30000);
        juce::DatagramSocket s;

        if (s.bindToPort (p, "127.0.0.1"))
            port = p;
    }

    ASSERT_NE (port, 0);

    // Each error is added with a bar behind it, so the final string shows how many came and in
    // which order.
    RoutingScript f (R"(
        reg oneArg = 0;
        reg twoArgs = 0;
        reg errors = "";
        rm.addOSCCallback("/one", function(address, data) { oneArg = data; lastData = address; });
        rm.addOSCCallback("/two", function(address, data) { twoArgs = data; });
        const var connected = rm.connectToOSC({"Domain": "/synth", "SourcePort": )" + juce::String (port) + R"(},
                                              function(message) { errors = errors + message + "|"; });
    )");

    EXPECT_FALSE ((bool) f.get ("connected")) << "the outcome is not reported to scripts";

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    // The callback sees the address without the domain, /synth/one as /one. A single argument
    // arrives as a plain value, two or more as an array.
    sender.send ("/synth/one", 0.5f);
    sender.send ("/synth/two", 1, juce::String ("x"));

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.get ("twoArgs").isArray() && (double) f.get ("oneArg") == 0.5; }, 5000));
    EXPECT_EQ (f.get ("lastData").toString(), "/one");
    EXPECT_EQ (juce::JSON::toString (f.get ("twoArgs"), true), "[1, \"x\"]");

    // The string argument has no cable value (the manager reports it), and a packet that
    // does not parse reaches the error function too.
    juce::DatagramSocket raw;
    raw.write ("127.0.0.1", port, "garbage", 7);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return f.get ("errors").toString().contains ("garbage"); }, 5000));
    // 115 is the character code of s, the OSC type tag of the string argument in the second
    // message. That report comes first, because the unreadable packet is sent only after both
    // messages have arrived.
    EXPECT_EQ (f.get ("errors").toString(), "Illegal OSC type: 115|OSC parsing error: garbage|");
}

// JUCE matches a wildcard pattern recursively, one level per character of the address: the
// longest address a datagram can carry must not exhaust the receiver's stack, and short
// addresses still reach the callback.
TEST (GlobalRoutingObjects, AnAddressAsLongAsADatagramReachesNoWildcardCallback)
{
    int port = 0;

    for (int attempt = 0; attempt < 50 && port == 0; ++attempt)
    {
        const auto p = 20000 + juce::Random::getSystemRandom().nextInt (30000);
        juce::DatagramSocket probe;

        if (probe.bindToPort (p, "127.0.0.1"))
            port = p;
    }

    ASSERT_NE (port, 0);

    RoutingScript f (R"(
        reg hits = 0;
        rm.addOSCCallback("/*", function(address, data) { hits = hits + 1; });
        rm.connectToOSC({"Domain": "/synth", "SourcePort": )" + juce::String (port) + R"(}, 0);
    )");

    // The address, its null and padding, the type tags and one float: 65500 bytes.
    std::vector<char> packet;
    const std::string address = "/synth/" + std::string (65500 - 8 - 4 - 8, 'a');

    packet.insert (packet.end(), address.begin(), address.end());

    // At least one null is needed to end the address, even when its length is already a multiple
    // of four, so the loop adds one before it tests.
    do packet.push_back (0); while (packet.size() % 4 != 0);

    for (char c : { ',', 'f', '\0', '\0', '\x3f', '\x80', '\0', '\0' })
        packet.push_back (c);

    juce::DatagramSocket raw (false);
    // If the packet were not sent whole, the test would pass without having tried the long
    // address.
    ASSERT_EQ (raw.write ("127.0.0.1", port, packet.data(), (int) packet.size()), (int) packet.size());

    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    // Gives the receiver time to take the long packet before the short one comes.
    juce::Thread::sleep (100);
    sender.send ("/synth/short", 1.0f);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) f.get ("hits") == 1; }, 5000));
    // A late hit from the long address would raise the count above 1 during this time.
    testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ ((int) f.get ("hits"), 1);
}

TEST (GlobalRoutingObjects, IllegalOSCDataIsAScriptError)
{
    // Port 0 lets the system choose a free one. The script connects its sender to it, as
    // sendOSCMessage returns false without a target port.
    juce::DatagramSocket target;
    ASSERT_TRUE (target.bindToPort (0, "127.0.0.1"));

    RoutingScript f ("rm.connectToOSC({\"Domain\": \"/synth\", \"SourcePort\": -1, \"TargetPort\": "
                     + juce::String (target.getBoundPort()) + "}, 0);");

    EXPECT_TRUE ((bool) f.get ("rm.sendOSCMessage(\"/a\", [1, 0.5, \"s\"])"));

    // An array of numbers and strings can be sent, but an object has no OSC form and fails the
    // statement. tryRun hands that error back, where run would record it as a test failure.
    const auto r = f.tryRun ("rm.sendOSCMessage(\"/a\", {\"x\": 1});");
    EXPECT_TRUE (r.failed());
    EXPECT_TRUE (r.getErrorMessage().contains ("illegal var type for OSC data")) << r.getErrorMessage();
}

} // namespace global_routing_tests
} // namespace orvo

namespace orvo
{
namespace global_routing_tests
{

TEST (GlobalRoutingObjects, AParameterIndexOutsideTheModuleChangesNothing)
{
    RoutingScript f;
    const auto gain = f.s.sine->getParameterIndex ("Gain");
    const auto before = f.s.sine->getAttribute (gain);

    // One index beyond the parameters, one below zero, and 65536, which would turn into 0 if it
    // were cut to 16 bits.
    for (auto index : { "9999", "-5", "65536" })
    {
        f.run (juce::String ("c.connectToModuleParameter(\"Sine\", ") + index + ", {});");
        f.run ("c.setValue(0.3);");
        f.run ("c.setValue(0.7);");
        EXPECT_FLOAT_EQ (f.s.sine->getAttribute (gain), before) << index;
    }
}

} // namespace global_routing_tests
} // namespace orvo

namespace orvo
{
namespace global_routing_tests
{

namespace
{
    /** Sends the value from a thread of its own and waits for it to come back. A send that
        stays stuck ends the test program: its thread can be neither joined nor left behind.
    */
    void sendFromAnotherThread (Manager::Cable& cable, double value, const juce::String& what)
    {
        std::atomic<bool> done { false };
        std::thread sender ([&] { cable.sendValue (nullptr, value); done.store (true); });

        // Waits at most 500 times 10 ms, about 5 seconds, for the send to return.
        for (int i = 0; i < 500 && ! done.load(); ++i)
            juce::Thread::sleep (10);

        if (! done.load())
        {
            ADD_FAILURE() << what << ": the send never came back";
            // Also printed straight to stderr, which is not buffered, so the reason is out before
            // abort ends the program.
            std::fprintf (stderr, "%s: the send never came back\n", what.toRawUTF8());
            std::abort();
        }

        sender.join();
    }
}

// A synchronous callback runs while its cable walks the targets under a read count of the
// sending thread; each call that changes that target list, made from there, returns, the
// change holds once the delivery is over, and the next values reach the new set of targets.
TEST (GlobalRoutingObjects, ACallbackChangesTheTargetsOfItsOwnCableOnceTheDeliveryEnds)
{
    using Probe = std::function<double (RoutingScript&)>;

    // Each probe reads one kind of receiver as a number that can be compared with the cable value.
    // The macro's 0 to 127 is divided by 127 for this.
    const Probe secondHeard = [] (RoutingScript& f) { return (double) f.get ("secondHeard"); };
    const Probe dataHeard = [] (RoutingScript& f) { return (double) f.get ("lastData"); };
    const Probe firstMacro = [] (RoutingScript& f) { return (double) f.s.instrument.getMainSynthChain()->getMacroControlData (0)->getValue() / 127.0; };
    const Probe sineGain = [] (RoutingScript& f) { return (double) f.s.sine->getAttribute (f.s.sine->getParameterIndex ("Gain")); };

    struct Case
    {
        const char* change;         // asked for by the callback during the first send (0.75)
        const char* registration;   // what onInit adds after the callback
        // The difference in the number of targets against the count before the first send; -1
        // where the callback removes one.
        int addedTargets;
        Probe probe;                // what the changed part of the target set received last
        double afterFirst, afterSecond;
    };

    // A callback, macro or parameter added during the delivery of 0.75 still receives that value.
    // In the second case onInit registers the function, which is called with the starting 0, and
    // it is removed before 0.75 reaches it, so it stays at 0.0. The data callback hears no cable
    // values: lastData keeps its 0 until the packet with 0.25.
    const Case cases[] = {
        { "c.registerCallback(second, SyncNotification)", "", 1, secondHeard, 0.75, 0.25 },
        { "c.deregisterCallback(second)", "c.registerCallback(second, SyncNotification);", -1, secondHeard, 0.0, 0.0 },
        { "c.registerDataCallback(onData)", "", 1, dataHeard, 0.0, 0.25 },
        { "c.connectToMacroControl(0, true, false)", "", 1, firstMacro, 0.75, 0.25 },
        { "c.connectToModuleParameter(\"Sine\", \"Gain\", {\"MinValue\": 0, \"MaxValue\": 1})", "", 1, sineGain, 0.75, 0.25 },
    };

    for (const auto& c : cases)
    {
        // asked goes to 1 before the change, so that a further call of the function does not ask
        // again, and to 2 after it, which shows that the call returned inside the delivery.
        RoutingScript f (juce::String (R"(
            const var other = rm.getCable("/value");
            reg asked = 0;
            reg secondHeard = -1;
            inline function second(v) { secondHeard = v; }
            function onData(d) { lastData = d; }
            inline function first(v)
            {
                if (v > 0.5 && asked == 0)
                {
                    asked = 1;
                    )") + c.change + R"(;
                    asked = 2;
                }
            }
            c.registerCallback(first, SyncNotification);
        )" + c.registration);

        const auto before = f.cable().getTargetList().size();

        sendFromAnotherThread (f.cable(), 0.75, c.change);
        EXPECT_EQ ((int) f.get ("asked"), 2) << c.change << ": the call returned and the callback went on";
        // Checked before the message loop runs: the change is made by the time the send returns,
        // without waiting for the message thread.
        EXPECT_EQ (f.cable().getTargetList().size(), before + c.addedTargets) << c.change;
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (c.probe (f) - c.afterFirst) < 1e-6; }, 5000))
            << c.change << ": after the first send " << c.probe (f);

        // 0.25 lies below the callback's limit of 0.5, so it asks for nothing more and the target
        // count must stay the same.
        sendFromAnotherThread (f.cable(), 0.25, c.change);
        // The data callback belongs to c, so the packet must come from the other reference to
        // reach it.
        f.run ("other.sendData(0.25);");
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return std::abs (c.probe (f) - c.afterSecond) < 1e-6; }, 5000))
            << c.change << ": after the second send " << c.probe (f);
        EXPECT_EQ (f.cable().getTargetList().size(), before + c.addedTargets) << c.change;
    }
}

// A callback that deregisters itself while it runs finishes its call, is not called again,
// not even by a send it makes itself right after, and is gone from the cable when the
// delivery ends.
TEST (GlobalRoutingObjects, ACallbackThatDeregistersItselfFinishesItsCallAndIsNotCalledAgain)
{
    // The inner setValue(0.9) would call the function again if it were still active, and the limit
    // of 3 calls keeps that from going on without end. lastValue is written after that send, so
    // 0.75 there shows that the outer call ran to its end and that no inner call replaced the
    // value.
    RoutingScript f (R"(
        reg deregistered = false;
        inline function once(v)
        {
            if (v > 0.5)
            {
                calls = calls + 1;

                if (calls < 3)
                {
                    deregistered = c.deregisterCallback(once);
                    c.setValue(0.9);
                    lastValue = v;
                }
            }
        }
        c.registerCallback(once, SyncNotification);
    )");

    const auto before = f.cable().getTargetList().size();

    sendFromAnotherThread (f.cable(), 0.75, "deregistering itself");
    EXPECT_EQ ((int) f.get ("calls"), 1);
    EXPECT_DOUBLE_EQ ((double) f.get ("lastValue"), 0.75) << "the call ran to its end";
    EXPECT_TRUE ((bool) f.get ("deregistered"));
    EXPECT_EQ (f.cable().getTargetList().size(), before - 1);
    // The script's reference has dropped its callback object too, not just the entry in the cable.
    EXPECT_EQ (dynamic_cast<ScriptingObjects::GlobalCableReference*> (f.get ("c").getObject())->getCallbacks().size(), 0);

    // 0.8 is above the callback's limit, so it would count if it were still connected.
    sendFromAnotherThread (f.cable(), 0.8, "deregistering itself");
    EXPECT_EQ ((int) f.get ("calls"), 1);
}

// The last holder of a cable reference lets go of it while the cable delivers on that
// thread: the reference's targets, its synchronous callback among them, leave the cable
// once the delivery is over, and the sending thread comes back.
TEST (GlobalRoutingObjects, AReferenceLetGoOfInsideItsCablesDeliveryLeavesTheCableAfterIt)
{
    struct Dropper  : public Manager::CableTargetBase
    {
        juce::String getTargetId() const override       { return "Dropper"; }
        // Assigning an empty var releases the object it held. As nothing else holds the reference,
        // it is destroyed right here, while the cable is still walking its targets.
        void sendValue (double v) override              { if (v > 0.5) held = juce::var(); }

        juce::var held;
    };

    RoutingScript f ("inline function onValue(v) { lastValue = v; }");
    Dropper dropper;
    // The reference comes from an expression and is not stored in a script variable, so held is
    // its only owner.
    dropper.held = f.get ("rm.getCable(\"/value\")");

    // This plain pointer does not keep the reference alive and must not be used after the first
    // send.
    auto* reference = dynamic_cast<ScriptingObjects::GlobalCableReference*> (dropper.held.getObject());
    ASSERT_NE (reference, nullptr);
    // Registered before the dropper joins the cable, so the callback comes earlier in the list and
    // hears 0.75 before the reference is let go.
    reference->registerCallback (f.get ("onValue"), true);
    f.cable().addTarget (dropper);

    const auto before = f.cable().getTargetList().size();

    sendFromAnotherThread (f.cable(), 0.75, "letting go of the reference");
    EXPECT_DOUBLE_EQ ((double) f.get ("lastValue"), 0.75);
    EXPECT_EQ (f.cable().getTargetList().size(), before - 2) << "its dummy target and its callback are gone";

    // No one is left to hear 0.25, so lastValue keeps the 0.75 of the first send.
    sendFromAnotherThread (f.cable(), 0.25, "letting go of the reference");
    EXPECT_DOUBLE_EQ ((double) f.get ("lastValue"), 0.75);
    // The dropper is declared after f and is destroyed first, so it has to leave the cable while
    // both still exist.
    f.cable().removeTarget (dropper);
}

} // namespace global_routing_tests
} // namespace orvo

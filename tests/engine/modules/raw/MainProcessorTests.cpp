#include "engine/modules/raw/MainProcessor.h"
#include "engine/modules/raw/ComponentDescription.h"
#include "engine/modules/synths/SineSynth.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ProcessOfItsOwn.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace raw
{

namespace
{
    /** An instrument whose sine generator carries the interface module in its MIDI chain. */
    struct InterfaceInstrument
    {
        InterfaceInstrument()
        {
            sine = new orvo::SineSynth (&instrument, "Sine", 4);
            instrument.getMainSynthChain()->getHandler()->add (sine, nullptr);
            main = new MainProcessor (&instrument, "Interface");
            main->setOwnerSynth (sine);
            sine->getMidiProcessorChain()->getHandler()->add (main, nullptr);
        }

        orvo::testing::TestInstrumentProcessor instrument;
        orvo::SineSynth* sine = nullptr;
        MainProcessor* main = nullptr;
    };
}

TEST (RawMainProcessor, IsTheInterfaceModule)
{
    InterfaceInstrument i;
    EXPECT_EQ (i.main->getType().toString(), "Interface");
    EXPECT_EQ (i.main->getName(), "Interface");
    EXPECT_EQ (i.main->getDescription(), "the main interface");
    EXPECT_EQ (orvo::getFirstProcessorWithType<MainProcessor> (i.instrument.getMainSynthChain()), i.main);
}

TEST (RawMainProcessor, SavesItsParametersAsOnePresetAndAMissingOneRestoresZero)
{
    InterfaceInstrument i;
    auto* volume = i.main->addParameter ("Volume");
    auto* pan = i.main->addParameter ("Pan");
    volume->setParameterValue (0.5f);
    pan->setParameterValue (-0.25f);

    const auto saved = i.main->exportState();
    EXPECT_EQ (saved.getType().toString(), "Preset");
    EXPECT_EQ ((float) saved["Volume"], 0.5f);
    EXPECT_EQ ((float) saved["Pan"], -0.25f);

    juce::ValueTree partial ("Preset");
    partial.setProperty ("Volume", 0.75, nullptr);
    i.main->restoreState (partial);

    EXPECT_EQ (volume->getParameterValue(), 0.75f);
    EXPECT_EQ (pan->getParameterValue(), 0.0f);
}

TEST (RawMainProcessor, SynchronousListenersHearAChangeAtOnceAndAsynchronousOnesLater)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    juce::Array<float> heardAtOnce, heardLater;
    i.main->addParameterListener (i.sine, 0, [&] (float v) { heardAtOnce.add (v); }, MainProcessor::synchronous);
    i.main->addParameterListener (i.sine, 0, [&] (float v) { heardLater.add (v); }, MainProcessor::asynchronous);
    i.main->addParameterListener (i.sine, 3, [&] (float v) { heardAtOnce.add (-v); }, MainProcessor::synchronous);

    p->setParameterValue (0.3f);
    p->setParameterValue (0.3f);   // unchanged: nobody is told

    EXPECT_EQ (heardAtOnce, juce::Array<float> ({ 0.3f })) << "an index past the parameters adds nothing";
    EXPECT_TRUE (heardLater.isEmpty());
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return heardLater.size() == 1; }));
    EXPECT_EQ (heardLater[0], 0.3f);
}

TEST (RawMainProcessor, AListenerWhoseProcessorIsGoneIsNotCalled)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");
    auto gone = std::make_unique<MainProcessor> (&i.instrument, "Gone");

    int heardAtOnce = 0, heardLater = 0, heardByTheLiving = 0;
    i.main->addParameterListener (gone.get(), 0, [&] (float) { ++heardAtOnce; }, MainProcessor::synchronous);
    i.main->addParameterListener (gone.get(), 0, [&] (float) { ++heardLater; }, MainProcessor::asynchronous);
    i.main->addParameterListener (i.sine, 0, [&] (float) { ++heardByTheLiving; }, MainProcessor::asynchronous);

    p->setParameterValue (0.5f);
    EXPECT_EQ (heardAtOnce, 1);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return heardByTheLiving == 1; }));
    EXPECT_EQ (heardLater, 1);

    gone = nullptr;
    p->setParameterValue (0.25f);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return heardByTheLiving == 2; }));
    EXPECT_EQ (heardAtOnce, 1);
    EXPECT_EQ (heardLater, 1);
}

// The listeners are called from a copy of their list: a processor deleted by an earlier
// listener's callback is still in the copy, and must not be called from it.
TEST (RawMainProcessor, AnAsynchronousListenerWhoseProcessorGoesDuringTheCallsIsNotCalledAndTheOrderIsKept)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");
    auto gone = std::make_unique<MainProcessor> (&i.instrument, "Gone");

    juce::StringArray calls;
    i.main->addParameterListener (i.sine, 0, [&] (float) { calls.add ("first"); gone = nullptr; }, MainProcessor::asynchronous);
    i.main->addParameterListener (gone.get(), 0, [&] (float) { calls.add ("gone"); }, MainProcessor::asynchronous);
    i.main->addParameterListener (i.sine, 0, [&] (float) { calls.add ("second"); }, MainProcessor::asynchronous);
    i.main->addParameterListener (i.sine, 0, [&] (float) { calls.add ("third"); }, MainProcessor::asynchronous);

    p->setParameterValue (0.5f);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return calls.contains ("third"); }));
    EXPECT_EQ (calls, juce::StringArray ({ "first", "second", "third" }));
}

// A listener may take the interface module itself away (its parameters with it): the others
// still hear the value it was called for, never read from the deleted parameter.
TEST (RawMainProcessor, AnAsynchronousListenerMayDeleteTheModuleAndTheOthersStillHearTheValue)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    juce::Array<float> heard;
    i.main->addParameterListener (i.sine, 0, [&] (float v)
    {
        heard.add (v);
        i.sine->getMidiProcessorChain()->getHandler()->remove (i.main);
        i.main = nullptr;
    }, MainProcessor::asynchronous);
    i.main->addParameterListener (i.sine, 0, [&] (float v) { heard.add (v); }, MainProcessor::asynchronous);

    p->setParameterValue (0.75f);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return heard.size() == 2; }));
    EXPECT_EQ (heard, juce::Array<float> ({ 0.75f, 0.75f }));
}

// An asynchronous listener that answers a change by listening to another parameter, as
// interface code does when one control brings up the next: the message thread must not wait
// for its own walk of the list. Run in a child process, so a hang ends there.
TEST (RawMainProcessor, AnAsynchronousListenerMayAddListenersFromItsCallback)
{
    orvo::testing::expectToPassInAProcessOfItsOwn ([]
    {
        InterfaceInstrument i;
        auto* cutoff = i.main->addParameter ("Cutoff");
        auto* resonance = i.main->addParameter ("Resonance");

        int heardResonance = 0;
        std::atomic<bool> callbackReturned { false };

        i.main->addParameterListener (i.sine, 0, [&] (float)
        {
            i.main->addParameterListener (i.sine, 0, [] (float) {}, MainProcessor::asynchronous);
            i.main->addParameterListener (i.sine, 1, [&] (float) { ++heardResonance; }, MainProcessor::synchronous);
            callbackReturned = true;
        }, MainProcessor::asynchronous);

        cutoff->setParameterValue (0.5f);

        // A hanging callback never lets the message loop return: a watchdog ends the child.
        std::atomic<bool> finished { false };
        std::thread watchdog ([&]
        {
            for (int waited = 0; waited < 5000 && ! finished.load(); waited += 10)
                juce::Thread::sleep (10);

            if (! finished.load())
            {
                std::fprintf (stderr, "the callback that adds listeners never returned\n");
                std::_Exit (1);
            }
        });

        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return callbackReturned.load(); }));
        finished = true;
        watchdog.join();

        resonance->setParameterValue (0.25f);
        EXPECT_EQ (heardResonance, 1) << "the listener added from the callback is called";
    });
}

TEST (RawMainProcessor, AnEventListenerGetsTheEventsAndAFullQueueDropsTheRest)
{
    InterfaceInstrument i;
    MainProcessor::AsyncOrvoEventListener listener (&i.instrument, 2);
    ASSERT_EQ (listener.getProcessor(), i.main);

    for (int note : { 60, 62, 64 })
    {
        orvo::OrvoEvent e (orvo::OrvoEvent::Type::NoteOn, note, 100, 1);
        i.main->processEvent (e);
    }

    orvo::OrvoEvent e;
    ASSERT_TRUE (listener.pop (e));
    EXPECT_EQ (e.getNoteNumber(), 60);
    ASSERT_TRUE (listener.pop (e));
    EXPECT_EQ (e.getNoteNumber(), 62);
    EXPECT_FALSE (listener.pop (e)) << "the third found the queue full";
}

TEST (RawMainProcessor, AListenerOfAnInstrumentWithoutTheModuleHasNoProcessor)
{
    orvo::testing::TestInstrumentProcessor instrument;
    MainProcessor::AsyncOrvoEventListener listener (&instrument, 4);
    EXPECT_EQ (listener.getProcessor(), nullptr);
}

TEST (RawLambdaStorage, SavesAsAControlTreeAndRestoresOnlyItsOwnId)
{
    InterfaceInstrument i;
    LambdaStorage<float> storage (i.main, "Gain");

    const auto unset = storage.exportState();
    EXPECT_EQ (unset.getType().toString(), "Control");
    EXPECT_EQ (unset["id"].toString(), "Gain");
    EXPECT_TRUE (unset.hasProperty ("value"));
    EXPECT_TRUE (unset["value"].isVoid()) << "without a getter the value is void";

    float stored = 0.25f;
    storage.setGetter ([&] { return stored; });
    storage.setSetter ([&] (float v) { stored = v; });
    EXPECT_TRUE (storage.exportState()["value"].isDouble());

    struct Case { const char* id; double value; float expected; };
    const Case cases[] = {
        { "Pan",  0.9, 0.25f },     // another parameter's tree changes nothing
        { "gain", 0.9, 0.25f },     // ids are compared exactly
        { "Gain", 0.5, 0.5f },
    };

    for (const auto& c : cases)
    {
        juce::ValueTree control ("Control");
        control.setProperty ("id", c.id, nullptr);
        control.setProperty ("value", c.value, nullptr);
        storage.restoreState (control);
        EXPECT_EQ (stored, c.expected) << c.id;
    }
}

TEST (RawMainProcessor, AnAsynchronousListenerWaitsWhileTheInterfaceUpdatesAreSuspended)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    int heard = 0;
    i.main->addParameterListener (i.sine, 0, [&] (float) { ++heard; }, MainProcessor::asynchronous);

    i.instrument.getGlobalUIUpdater()->suspendTimer (true);
    p->setParameterValue (0.7f);
    orvo::testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_EQ (heard, 0);

    i.instrument.getGlobalUIUpdater()->suspendTimer (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return heard == 1; }));
}

TEST (RawMainProcessor, AnAsynchronousListenerWaitsWhileTheControllersSuspensionBroadcasterHoldsIt)
{
    InterfaceInstrument i;
    auto& broadcaster = i.instrument.getSuspensionBroadcaster();
    auto* p = i.main->addParameter ("Cutoff");

    std::vector<float> heard;
    i.main->addParameterListener (i.sine, 0, [&] (float v) { heard.push_back (v); }, MainProcessor::asynchronous);

    broadcaster.sendSuspendStateChange (true);
    p->setParameterValue (0.25f);
    p->setParameterValue (0.5f);
    orvo::testing::runMessageLoopUntil ([] { return false; }, 200);
    EXPECT_TRUE (heard.empty()) << "the pooled updater runs, but the parameter holds its update";

    broadcaster.sendSuspendStateChange (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! heard.empty(); }));
    orvo::testing::runMessageLoopUntil ([] { return false; }, 100);
    EXPECT_EQ (heard, (std::vector<float> { 0.5f })) << "one update with the last value";
}

TEST (RawMainProcessor, ParametersLeaveTheSuspensionBroadcasterWithTheirProcessor)
{
    orvo::testing::TestInstrumentProcessor instrument;
    auto& broadcaster = instrument.getSuspensionBroadcaster();
    const auto before = broadcaster.getNumListeners();

    {
        MainProcessor main (&instrument, "Interface");
        main.addParameter ("Cutoff");
        main.addParameter ("Resonance");
        EXPECT_EQ (broadcaster.getNumListeners(), before + 2);
    }

    EXPECT_EQ (broadcaster.getNumListeners(), before);
    broadcaster.sendSuspendStateChange (true);
}

TEST (RawComponentDescription, ACopyOwnsItsChildrenDownToTheLastLevel)
{
    ComponentDescription leaf { "Knob", { 10, 10, 48, 48 }, {} };
    ComponentDescription panel { "Panel", { 0, 0, 200, 100 }, { leaf } };
    ComponentDescription root { "Interface", { 0, 0, 600, 400 }, { panel, leaf } };

    auto copy = root;
    copy.children[0].children[0].name = "Slider";
    copy.children[0].children[0].bounds.setWidth (1);
    copy.children[0].children.push_back (leaf);
    copy.children.pop_back();

    ASSERT_EQ (root.children.size(), (size_t) 2);
    ASSERT_EQ (root.children[0].children.size(), (size_t) 1);
    EXPECT_EQ (root.children[0].children[0].name, "Knob");
    EXPECT_EQ (root.children[0].children[0].bounds, juce::Rectangle<int> (10, 10, 48, 48));
    EXPECT_EQ (root.children[1].name, "Knob");
    EXPECT_EQ (copy.children[0].children.size(), (size_t) 2);
}

} // namespace raw

namespace raw
{

// A parameter set from another thread (host automation, a script's timer) while the message
// thread hands the value to the asynchronous listeners: the value is read and written across
// threads. Run under ThreadSanitizer, which watches the two threads meet.
TEST (RawMainProcessorConcurrency, AValueSetOnAnotherThreadReachesTheAsynchronousListenersWithoutARace)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    std::atomic<float> lastHeard { -1.0f };
    i.main->addParameterListener (i.sine, 0, [&] (float v) { lastHeard = v; }, MainProcessor::asynchronous);

    std::atomic<bool> done { false };

    std::thread setter ([&]
    {
        // Long enough for several ticks of the interface updater to fall inside it.
        for (int n = 1; n <= 300; ++n)
        {
            p->setParameterValue ((float) n);
            juce::Thread::sleep (1);
        }

        done = true;
    });

    orvo::testing::runMessageLoopUntil ([&] { return done.load() && lastHeard.load() == 300.0f; }, 10000);
    setter.join();

    EXPECT_EQ (lastHeard.load(), 300.0f) << "the last value set reaches the listener";
    EXPECT_EQ (p->getParameterValue(), 300.0f);
}

// Listeners added on the message thread while another thread keeps setting the value: the
// setter walks the lists the adding grows. Run under ThreadSanitizer.
TEST (RawMainProcessorConcurrency, ListenersAddedWhileAnotherThreadSetsTheValueRaceNothing)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");

    std::atomic<int> syncCalls { 0 };
    std::atomic<bool> stop { false };

    std::thread setter ([&]
    {
        for (int n = 1; ! stop.load(); ++n)
            p->setParameterValue ((float) n);
    });

    constexpr int numListeners = 200;

    for (int n = 0; n < numListeners; ++n)
    {
        const auto mode = (n % 2 == 0) ? MainProcessor::synchronous : MainProcessor::asynchronous;
        i.main->addParameterListener (i.sine, 0, [&] (float) { ++syncCalls; }, mode);
    }

    stop = true;
    setter.join();

    const auto before = syncCalls.load();
    p->setParameterValue (-1.0f);
    EXPECT_EQ (syncCalls.load() - before, numListeners / 2) << "every synchronous listener added is called";
}

namespace
{
    /** An interface module that says when its own destructor has begun, before the base
        parts go.
    */
    struct WatchedProcessor  : public MainProcessor
    {
        WatchedProcessor (orvo::MainController* mc, std::atomic<bool>& goneFlag)
            : MainProcessor (mc, "Watched"), gone (goneFlag) {}

        ~WatchedProcessor() override    { gone = true; }

        std::atomic<bool>& gone;
    };
}

// A synchronous listener's processor deleted while another thread keeps setting the value:
// the setter reads the listener's reference to the processor that the deletion clears. Under
// ThreadSanitizer the two meet without a race, and no call reaches the listener once the
// deletion has returned. Through the chain, the deletion is prepared before the module is
// taken apart, so no call sees it going either.
TEST (RawMainProcessorConcurrency, AListenerIsCalledFromAnotherThreadOnlyWhileItsProcessorLives)
{
    struct Case { const char* name; bool removedThroughTheChain; };

    for (const auto& c : { Case { "removed through its chain", true }, Case { "deleted outside the tree", false } })
    {
        SCOPED_TRACE (c.name);
        InterfaceInstrument i;
        auto* p = i.main->addParameter ("Cutoff");

        std::atomic<bool> stop { false };
        std::thread setter ([&]
        {
            for (int n = 1; ! stop.load(); ++n)
                p->setParameterValue ((float) n);
        });

        constexpr int numRounds = 20;

        for (int round = 0; round < numRounds; ++round)
        {
            std::atomic<bool> gone { false };
            std::atomic<int> calls { 0 }, callsWhileGoing { 0 };
            auto* watched = new WatchedProcessor (&i.instrument, gone);

            if (c.removedThroughTheChain)
            {
                watched->setOwnerSynth (i.sine);
                i.sine->getMidiProcessorChain()->getHandler()->add (watched, nullptr);
            }

            i.main->addParameterListener (watched, 0, [&] (float)
            {
                calls.fetch_add (1);

                if (gone.load())
                    callsWhileGoing.fetch_add (1);
            }, MainProcessor::synchronous);

            while (calls.load() == 0)
                std::this_thread::yield();

            if (c.removedThroughTheChain)
                i.sine->getMidiProcessorChain()->getHandler()->remove (watched);
            else
                delete watched;

            const auto callsAtDeletion = calls.load();

            // The setter keeps walking the list, its dead record included.
            juce::Thread::sleep (5);

            EXPECT_EQ (calls.load(), callsAtDeletion) << "round " << round << ": called after its processor went";

            if (c.removedThroughTheChain)
            {
                EXPECT_EQ (callsWhileGoing.load(), 0) << "round " << round;
            }
        }

        stop = true;
        setter.join();
    }
}

// A module deleted on a thread of its own (a plug-in host's) while the message thread ticks
// and delivers its parameters' updates: the parameters leave the pooled updater, whose tick
// reads their listener lists, before anything of them goes. Under ThreadSanitizer the two
// threads meet without a race.
TEST (RawMainProcessorConcurrency, AModuleDeletedOffTheMessageThreadLeavesTheUpdaterWithoutARace)
{
    InterfaceInstrument i;
    constexpr int numRounds = 8;
    int heardInAllRounds = 0;

    for (int round = 0; round < numRounds; ++round)
    {
        auto module = std::make_unique<MainProcessor> (&i.instrument, "Passing");
        auto* cutoff = module->addParameter ("Cutoff");
        auto* resonance = module->addParameter ("Resonance");

        std::atomic<int> heard { 0 };
        module->addParameterListener (i.sine, 0, [&] (float) { heard.fetch_add (1); }, MainProcessor::asynchronous);
        module->addParameterListener (i.sine, 1, [&] (float) { heard.fetch_add (1); }, MainProcessor::asynchronous);

        std::atomic<bool> deleted { false };
        std::thread host ([&]
        {
            // Nothing is waited for from the message thread: its ticks come in between.
            for (int n = 1; n <= 4; ++n)
            {
                cutoff->setParameterValue ((float) (round * 10 + n));
                resonance->setParameterValue ((float) (round * 10 + n));
                juce::Thread::sleep (15);
            }

            module = nullptr;
            deleted = true;
        });

        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return deleted.load(); }, 10000));
        host.join();

        const auto heardAtDeletion = heard.load();
        heardInAllRounds += heardAtDeletion;

        // The part handed to the message thread goes there.
        orvo::testing::runMessageLoopFor (40);
        EXPECT_EQ (heard.load(), heardAtDeletion) << "round " << round << ": an update reached a deleted module";
    }

    EXPECT_GT (heardInAllRounds, 0) << "the ticks delivered updates while the modules lived";
}

// An asynchronous listener's processor removed through its chain on a thread of its own (a
// plug-in host's) while the message thread delivers the value to it: the removal must not
// take the processor apart under the listener's call, which still runs on it. The listener
// lingers in its call so that the removal starts meanwhile; it sees the processor's own
// destructor begin under it unless the removal waits. Under ThreadSanitizer the delivery's
// read of the listener's processor meets the removal's clear of it without a race.
TEST (RawMainProcessorConcurrency, AnAsynchronousListenersProcessorRemovedOnAnotherThreadWaitsForTheCall)
{
    InterfaceInstrument i;
    auto* p = i.main->addParameter ("Cutoff");
    constexpr int numRounds = 5;

    for (int round = 0; round < numRounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));

        std::atomic<bool> gone { false }, inCall { false }, removed { false };
        std::atomic<int> takenApartDuringACall { 0 };
        auto* watched = new WatchedProcessor (&i.instrument, gone);
        watched->setOwnerSynth (i.sine);
        i.sine->getMidiProcessorChain()->getHandler()->add (watched, nullptr);

        i.main->addParameterListener (watched, 0, [&] (float)
        {
            inCall = true;
            juce::Thread::sleep (30);

            if (gone.load())
                takenApartDuringACall.fetch_add (1);

            inCall = false;
        }, MainProcessor::asynchronous);

        std::thread host ([&]
        {
            p->setParameterValue ((float) (round + 1));

            while (! inCall.load())
                std::this_thread::yield();

            i.sine->getMidiProcessorChain()->getHandler()->remove (watched);
            removed = true;
        });

        EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return removed.load(); }, 10000));
        host.join();

        EXPECT_EQ (takenApartDuringACall.load(), 0) << "the processor was deleted under its listener's call";
    }
}

// A module deleted on a host thread hands its parameters' messengers to the message thread;
// the message manager may shut down before it takes them (a host that unloads the plug-in
// with its message loop). The messages go with the manager, the messengers with them, and
// nothing reaches the instrument or the module afterwards. Run in a child process, as the
// message manager is gone for the rest of it.
TEST (RawMainProcessorConcurrency, AMessengerHandedOverWhenTheMessageManagerShutsDownGoesWithoutACrash)
{
    orvo::testing::expectToPassInAProcessOfItsOwn ([]
    {
        auto i = std::make_unique<InterfaceInstrument>();
        auto module = std::make_unique<MainProcessor> (&i->instrument, "Passing");
        auto* cutoff = module->addParameter ("Cutoff");

        int heard = 0;
        module->addParameterListener (i->sine, 0, [&] (float) { ++heard; }, MainProcessor::asynchronous);

        // Queued with the pooled updater, then handed over: both wait for the message thread.
        cutoff->setParameterValue (0.5f);
        std::thread host ([&] { module = nullptr; });
        host.join();

        i = nullptr;
        juce::MessageManager::deleteInstance();
        EXPECT_EQ (heard, 0);
    });
}

} // namespace raw

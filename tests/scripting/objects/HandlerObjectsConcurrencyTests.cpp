#include "scripting/objects/ScriptedMacroHandler.h"
#include "scripting/objects/ScriptedMidiAutomationHandler.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
using Key = MidiControllerAutomationHandler::ControllerKey;

constexpr int numRounds = 150;

juce::NormalisableRange<double> unitRange()
{
    return { 0.0, 1.0 };
}

/** A view that watches the automation handler from the message thread. */
struct MessageThreadView  : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override      { ++changes; }
    int changes = 0;
};

struct ScriptInstrument  : public ScriptProcessorInstrument
{
    ScriptInstrument()
    {
        const auto r = compile (makeScript (R"(
            const var mh = Engine.createMacroHandler();
            const var ah = Engine.createMidiAutomationHandler();
            var calls = 0;
            function onUpdate (list) { calls = calls + 1; }
        )"));

        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    /** Runs the function under the script lock, as the script thread runs scripts. */
    template <typename F>
    void asScript (F&& f)
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        f();
    }

    /** Runs the message loop until every worker is done; the workers are joined. */
    static void pumpUntilDone (std::vector<std::thread>& workers, std::atomic<int>& finished)
    {
        const auto total = (int) workers.size();
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return finished.load() == total; }, 120000));

        for (auto& w : workers)
            w.join();
    }
};

} // namespace

// Connection changes announced on a worker (as the audio side may), the script replacing its
// update function and rebuilding the table on its own thread, and the message thread
// building the lists for the updates: all at once, on one handler.
TEST (MacroHandlerConcurrency, ChangesFromOtherThreadsMeetTheScriptsRebuildsAndTheUpdates)
{
    ScriptInstrument s;
    auto handler = juce::ReferenceCountedObjectPtr<ApiClass> (dynamic_cast<ApiClass*> (s.evaluate ("mh").getObject()));
    auto* mh = dynamic_cast<ScriptingObjects::ScriptedMacroHandler*> (handler.get());
    ASSERT_NE (mh, nullptr);

    const auto function = s.evaluate ("onUpdate");
    const auto list = juce::JSON::parse (R"([{"MacroIndex": 0, "Attribute": 0, "Processor": "Sine"},
                                             {"MacroIndex": 3, "Attribute": 1, "Processor": "Sine",
                                              "FullStart": 0, "FullEnd": 1, "Start": 0.2, "End": 0.8, "Inverted": true}])");
    MacroControlBroadcaster& macros = *s.instrument.getMainSynthChain();
    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;

    workers.emplace_back ([&]
    {
        for (int i = 0; i < numRounds * 4; ++i)
            macros.sendMacroConnectionChange (i % 8, s.sine, 0, i % 2 == 0, juce::sendNotificationSync);

        ++finished;
    });

    workers.emplace_back ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            s.asScript ([&]
            {
                mh->setUpdateCallback (function);
                mh->setMacroDataFromObject (list);
            });
        }

        ++finished;
    });

    ScriptInstrument::pumpUntilDone (workers, finished);
    testing::runMessageLoopFor (100);

    EXPECT_GE ((int) s.evaluateLocked ("calls"), numRounds) << "every setUpdateCallback called at once";
    EXPECT_EQ (macros.getMacroControlData (0)->getNumParameters(), 1);
    EXPECT_EQ (macros.getMacroControlData (3)->getNumParameters(), 1);
    EXPECT_TRUE (mh->getErrorReports().isEmpty()) << mh->getErrorReports().joinIntoString ("\n");
}

// Controllers learned on a worker with change messages, script objects made and dropped on
// the script's thread (joining and leaving the automation handler's listeners) and a view
// joining and leaving on the message thread while the messages are delivered there.
TEST (MidiAutomationHandlerConcurrency, LearnsAndListenersComingAndGoingOnThreeThreads)
{
    ScriptInstrument s;
    auto& automation = *s.instrument.getMacroManager().getMidiControlAutomationHandler();
    const auto function = s.evaluate ("onUpdate");

    std::atomic<int> finished { 0 };
    std::vector<std::thread> workers;

    workers.emplace_back ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            automation.prepareMidiLearn (s.sine, i % 3, unitRange(), {}, -1);
            automation.completeMidiLearn ({ Key::anyChannel, 1 + i % 100 }, juce::sendNotification);
            std::this_thread::yield();
        }

        ++finished;
    });

    workers.emplace_back ([&]
    {
        for (int i = 0; i < numRounds; ++i)
        {
            s.asScript ([&]
            {
                juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptedMidiAutomationHandler> h
                    (new ScriptingObjects::ScriptedMidiAutomationHandler (s.script, s.script->getScriptEngine()));
                h->setUpdateCallback (function);
            });

            std::this_thread::yield();
        }

        ++finished;
    });

    MessageThreadView view;
    const auto total = (int) workers.size();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        automation.addChangeListener (&view);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        automation.removeChangeListener (&view);
        return finished.load() == total;
    }, 120000));

    for (auto& w : workers)
        w.join();

    testing::runMessageLoopFor (100);

    EXPECT_GE ((int) s.evaluateLocked ("calls"), numRounds) << "every new handler called its function at once";
    EXPECT_GT (automation.getNumAssignments(), 0);
}

// Learned controllers move a macro and an attribute in real audio blocks while the script
// thread rebuilds the macro table (narrowed, inverted connections), restores the assignment
// table and makes and drops handlers: the audio thread reads the connections it drives while
// they are replaced and changed.
TEST (MacroHandlerConcurrency, LearnedControllersDriveMacrosInAudioBlocksWhileTheScriptRebuilds)
{
    ScriptInstrument s;
    s.prepare();

    // Controllers learned for a macro move the macros of the chain set here.
    s.instrument.getMacroManager().setMacroChain (s.instrument.getMainSynthChain());

    auto& automation = *s.instrument.getMacroManager().getMidiControlAutomationHandler();
    automation.prepareMidiLearn (s.sine, 0, unitRange(), {}, 0);
    automation.completeMidiLearn ({ Key::anyChannel, 20 }, juce::sendNotification);
    automation.prepareMidiLearn (s.sine, 1, unitRange(), {}, -1);
    automation.completeMidiLearn ({ Key::anyChannel, 21 }, juce::sendNotification);

    const auto function = s.evaluate ("onUpdate");
    const auto list = juce::JSON::parse (R"([{"MacroIndex": 0, "Attribute": 0, "Processor": "Sine",
                                              "FullStart": 0, "FullEnd": 1, "Start": 0.2, "End": 0.7, "Inverted": true},
                                             {"MacroIndex": 0, "Attribute": 2, "Processor": "Sine"}])");
    std::atomic<bool> stop { false };
    std::atomic<int> finished { 0 }, numBlocks { 0 };
    std::vector<std::thread> workers;

    workers.emplace_back ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 20, 1 + i % 127), 1);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 21, (i * 7) % 128), 2);
            s.instrument.processBlock (buffer, midi);
            ++numBlocks;
        }

        ++finished;
    });

    workers.emplace_back ([&]
    {
        // Some blocks run before the first rebuild, so that the two really meet.
        while (numBlocks.load() < 4)
            std::this_thread::yield();

        for (int i = 0; i < numRounds; ++i)
        {
            s.asScript ([&]
            {
                juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptedMacroHandler> m
                    (new ScriptingObjects::ScriptedMacroHandler (s.script, s.script->getScriptEngine()));
                juce::ReferenceCountedObjectPtr<ScriptingObjects::ScriptedMidiAutomationHandler> a
                    (new ScriptingObjects::ScriptedMidiAutomationHandler (s.script, s.script->getScriptEngine()));

                m->setUpdateCallback (function);
                a->setUpdateCallback (function);
                m->setMacroDataFromObject (list);
                a->setAutomationDataFromObject (a->getAutomationDataObject());
            });
        }

        stop.store (true);
        ++finished;
    });

    ScriptInstrument::pumpUntilDone (workers, finished);
    testing::runMessageLoopFor (100);

    EXPECT_GT (numBlocks.load(), 4);
    EXPECT_EQ (automation.getNumAssignments(), 2) << "each restore kept both assignments";

    MacroControlBroadcaster& macros = *s.instrument.getMainSynthChain();
    auto* slot = macros.getMacroControlData (0);
    ASSERT_EQ (slot->getNumParameters(), 2);
    EXPECT_TRUE (slot->getParameterData (0)->isInverted());
    EXPECT_DOUBLE_EQ (slot->getParameterData (0)->getTargetRange().start, 0.2);
    EXPECT_GT (slot->getValue(), 0.0f) << "the learned controller moved the macro";
}

} // namespace orvo

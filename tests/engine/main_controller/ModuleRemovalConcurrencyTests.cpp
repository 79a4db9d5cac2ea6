/*
 * Two tests take a module out of a controller while a second thread keeps changing a gain, its own
 * or its child's, and check that no change lands once destruction has begun. The slow modules
 * write what they see into DestructionRecord atomics, which the tests read afterwards. The order
 * matters: connect the control, start the driving thread, wait for a first change, remove the
 * module through removeProcessorAsync, wait for the destructor, then stop and join the thread
 * ahead of the fatal assertions.
 */
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <iostream>
#include <thread>

namespace orvo::testing
{
namespace
{
    /** What happened to a module, kept outside it so that it can be read once it is gone. */
    struct DestructionRecord
    {
        std::atomic<bool> destroying { false };
        std::atomic<int> numChanges { 0 };
        // A synth counts its own late changes here; a container stores how many changes its child
        // received while the container's destructor slept.
        std::atomic<int> numChangesDuringDestruction { 0 };
    };

    /** A sound generator whose destructor takes 100 ms, long enough for macro passes to meet it. */
    class SlowlyDestroyedSynth  : public ModulatorSynth
    {
    public:
        SlowlyDestroyedSynth (MainController* mc, const juce::String& id, DestructionRecord& r)
            : ModulatorSynth (mc, id, 1), record (r)
        {
            completeChainSetup();
        }

        ~SlowlyDestroyedSynth() override
        {
            // The flag goes up before the sleep, so a change made during the 100 ms is counted.
            // While this body runs, a virtual call still lands in the applyAttribute below; once
            // it has ended, such a call would go to ModulatorSynth and leave no trace in the
            // record.
            record.destroying = true;
            juce::Thread::sleep (100);
        }

        juce::Identifier getType() const override          { return "SlowlyDestroyedSynth"; }
        juce::String getDescription() const override       { return "a generator that takes its time to go"; }

        void renderSynthBlock (juce::AudioBuffer<float>&, const OrvoEventBuffer&) override {}

        void applyAttribute (int index, float newValue) override
        {
            if (record.destroying.load())
                record.numChangesDuringDestruction.fetch_add (1);

            record.numChanges.fetch_add (1);
            ModulatorSynth::applyAttribute (index, newValue);
        }

    private:
        DestructionRecord& record;
    };

    /** A container whose destructor takes 100 ms before its children go. */
    class SlowlyDestroyedContainer  : public ModulatorSynthChain
    {
    public:
        SlowlyDestroyedContainer (MainController* mc, const juce::String& id, DestructionRecord& r)
            : ModulatorSynthChain (mc, id, 1), record (r) {}

        ~SlowlyDestroyedContainer() override
        {
            record.destroying = true;
            // The child is still alive here and its own flag is still false, so late changes show
            // only as a difference in its total: 40 changes before the sleep and 43 after it store
            // 3.
            const auto before = childRecord->numChanges.load();
            juce::Thread::sleep (100);
            record.numChangesDuringDestruction = childRecord->numChanges.load() - before;
        }

        // Has to be set before the container is destroyed, as the destructor dereferences it.
        DestructionRecord* childRecord = nullptr;

    private:
        DestructionRecord& record;
    };
}

// The removal names only the container while the controller is bound to its child, so this covers
// a target that goes along with its parent.
TEST (ModuleRemovalConcurrency, ALearnedControllerDoesNotReachAChildOfAModuleThatIsBeingDestroyed)
{
    using Key = MidiControllerAutomationHandler::ControllerKey;
    constexpr int controllerNumber = 7;

    AutomationTestController mc;
    auto& chain = *mc.getMainSynthChain();

    DestructionRecord containerRecord, record;
    auto* container = new SlowlyDestroyedContainer (&mc, "Container", containerRecord);
    chain.getHandler()->add (container, nullptr);
    auto* child = new SlowlyDestroyedSynth (&mc, "Child", record);
    container->childRecord = &record;
    container->getHandler()->add (child, nullptr);

    mc.automation().prepareMidiLearn (child, ModulatorSynth::Gain, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
    // Learning takes two steps: the call above names the attribute and its range, this one
    // supplies the controller. With anyChannel, the messages sent on channel 1 below match.
    mc.automation().completeMidiLearn ({ Key::anyChannel, controllerNumber }, juce::dontSendNotification);

    std::atomic<bool> stop { false };

    std::thread drivingThread ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer block;
            // The value wraps within the MIDI range: step 127 sends 127 and step 128 sends 0, so
            // two messages in a row never carry the same value.
            block.addEvent (juce::MidiMessage::controllerEvent (1, controllerNumber, i % 128), 0);

            // A block that finds the lock taken is dropped, and the next pass sends a newer value.
            if (mc.getLock().tryEnter())
            {
                mc.automation().processMidiBuffer (block);
                mc.getLock().exit();
            }
        }
    });

    // Removal waits for a first change, because a count of zero would prove nothing if the
    // controller had never reached the child.
    const bool wasDriven = runMessageLoopUntil ([&] { return record.numChanges.load() > 0; });

    if (wasDriven)
        mc.removeProcessorAsync (container, [&chain] (Processor* p)
        {
            chain.getHandler()->remove (p, false);
            return SafeFunctionCall::OK;
        });

    // This is the child's flag. The child goes after the container's destructor body, so the
    // container's count is already stored when the flag rises.
    const bool wasDestroyed = wasDriven && runMessageLoopUntil ([&] { return record.destroying.load(); });
    juce::Thread::sleep (150);
    EXPECT_EQ (containerRecord.numChangesDuringDestruction.load(), 0) << "the child was changed while its container was destroyed";

    // The thread is joined ahead of the ASSERT lines: a failed ASSERT returns from the test, and
    // destroying a std::thread that is still joinable terminates the process.
    stop = true;
    drivingThread.join();

    ASSERT_TRUE (wasDriven);
    ASSERT_TRUE (wasDestroyed);
    EXPECT_EQ (record.numChangesDuringDestruction.load(), 0);
}

TEST (ModuleRemovalConcurrency, NeitherAMacroNorALearnedControllerReachesAModuleThatIsBeingDestroyed)
{
    using Key = MidiControllerAutomationHandler::ControllerKey;
    // Being constexpr, it can be used in the lambdas below although they capture nothing.
    constexpr int controllerNumber = 7;

    // One way of changing an attribute from outside: connect runs once on the test's thread, then
    // drive runs repeatedly on the second thread with a growing step.
    struct Driver
    {
        const char* name;
        std::function<void (AutomationTestController&, Processor& target)> connect;
        std::function<void (AutomationTestController&, int step)> drive;
    };

    const Driver drivers[] = {
        { "macro",
          [] (AutomationTestController& mc, Processor& target)
          {
              mc.getMainSynthChain()->connectParameterToMacro (0, target.getId(), ModulatorSynth::Gain,
                                                               target.getParameterId (ModulatorSynth::Gain).toString(),
                                                               {}, juce::NormalisableRange<double> (0.0, 1.0), false);
          },
          [] (AutomationTestController& mc, int step)
          {
              mc.getMainSynthChain()->setMacroControl (0, (float) (step % 128), juce::dontSendNotification);
          } },

        // Controllers reach their attributes in the audio callback, which only tries the audio lock.
        { "learned controller",
          [] (AutomationTestController& mc, Processor& target)
          {
              mc.automation().prepareMidiLearn (&target, ModulatorSynth::Gain, juce::NormalisableRange<double> (0.0, 1.0), {}, -1);
              mc.automation().completeMidiLearn ({ Key::anyChannel, controllerNumber }, juce::dontSendNotification);
          },
          [] (AutomationTestController& mc, int step)
          {
              juce::MidiBuffer block;
              block.addEvent (juce::MidiMessage::controllerEvent (1, controllerNumber, step % 128), 0);

              if (mc.getLock().tryEnter())
              {
                  mc.automation().processMidiBuffer (block);
                  mc.getLock().exit();
              }
          } },
    };

    for (const auto& driver : drivers)
    {
        SCOPED_TRACE (driver.name);

        // Each driver gets its own controller, so the macro connected in the first pass can't
        // supply the changes counted in the second.
        AutomationTestController mc;
        auto& chain = *mc.getMainSynthChain();
        mc.getMacroManager().setMacroChain (&chain);

        DestructionRecord record;
        auto* slow = new SlowlyDestroyedSynth (&mc, "Slow", record);
        chain.getHandler()->add (slow, nullptr);
        driver.connect (mc, *slow);

        // A second thread drives the attribute all the time.
        std::atomic<bool> stop { false };

        std::thread drivingThread ([&]
        {
            for (int i = 0; ! stop.load(); ++i)
                driver.drive (mc, i);
        });

        const bool wasDriven = runMessageLoopUntil ([&] { return record.numChanges.load() > 0; });

        if (wasDriven)
        {
            mc.removeProcessorAsync (slow, [&chain] (Processor* p)
            {
                chain.getHandler()->remove (p, false);
                return SafeFunctionCall::OK;
            });
        }

        const bool wasDestroyed = wasDriven && runMessageLoopUntil ([&] { return record.destroying.load(); });

        stop = true;
        drivingThread.join();

        ASSERT_TRUE (wasDriven);
        ASSERT_TRUE (wasDestroyed);
        EXPECT_EQ (record.numChangesDuringDestruction.load(), 0);
    }
}

} // namespace orvo::testing

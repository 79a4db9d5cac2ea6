#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;
} // namespace

// A holder filled from the handled event carries that event's place in the block: the copy
// sounds at the same sample, not at twice its distance from the block start.
TEST (ScriptProcessorSynthApi, AHolderCopiedFromTheEventIsAddedAtTheEventsOwnTimestamp)
{
    struct Case { const char* onNoteOn; int expectedTimestamp; };

    const Case cases[] = {
        { "Message.store (h); h.setNoteNumber (Message.getNoteNumber() + 12); Synth.addMessageFromHolder (h);", 100 },
        { "Message.store (h); h.setNoteNumber (Message.getNoteNumber() + 12); h.setTimestamp (Message.getTimestamp() + 40);"
          "Synth.addMessageFromHolder (h);", 140 },
    };

    for (const auto& c : cases)
    {
        ScriptProcessorInstrument s;

        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var h = Engine.createMessageHolder();",
            juce::String ("if (! Message.isArtificial()) { ") + c.onNoteOn + " }")).r.wasOk());

        auto e = OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1);
        e.setTimeStamp (100);
        s.script->processEvent (e);

        const auto& future = s.sine->getMidiProcessorChain()->getFutureEventBuffer();
        ASSERT_EQ (future.getNumUsed(), 1) << c.onNoteOn;

        const auto copy = future.getEvent (0);
        EXPECT_EQ (copy.getNoteNumber(), 72);
        EXPECT_TRUE (copy.isArtificial());
        EXPECT_EQ ((int) copy.getTimeStamp(), c.expectedTimestamp) << c.onNoteOn;
        EXPECT_EQ (s.script->getApiObjects().synth->getLastErrorReport(), "");
    }
}

TEST (ScriptProcessorSynthApi, AnEmptyHolderAddsNothingAndIsReported)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var h = Engine.createMessageHolder(); var id = -5;",
                                                                   "id = Synth.addMessageFromHolder (h);")).r.wasOk());

    auto e = OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1);
    s.script->processEvent (e);

    EXPECT_EQ ((int) s.evaluate ("id"), 0);
    EXPECT_EQ (s.script->getApiObjects().synth->getLastErrorReport(), "Event is empty");
}

TEST (ScriptProcessorSynthApi, AddToFrontInOnInitMakesTheProcessorTheFrontInterface)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("Synth.addToFront (true);")).r.wasOk());
    EXPECT_TRUE (s.script->isFront());
    EXPECT_EQ (JavascriptMidiProcessor::findFirstInterfaceProcessor (&s.instrument), s.script);

    s.evaluate ("Synth.addToFront (false);");
    EXPECT_FALSE (s.script->isFront());
}

// An interface's property updates are held until the script shows itself as an interface;
// Synth.addToFront starts them, whatever its flag and from whichever thread the script runs
// (a note callback calls it on the audio thread, which must not touch the timer list).
TEST (ScriptProcessorSynthApi, AddToFrontStartsTheHeldInterfaceUpdatesFromAnyThread)
{
    struct Delivery  : public UpdateDispatcher::Listener
    {
        using UpdateDispatcher::Listener::Listener;
        void handleAsyncUpdate() override   { ++count; }
        int count = 0;
    };

    struct Case { const char* call; bool fromAnotherThread; };

    const Case cases[] = {
        { "Synth.addToFront (true);",  false },
        { "Synth.addToFront (false);", false },
        { "Synth.addToFront (true);",  true },
        { "Synth.addToFront (false);", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.call) + (c.fromAnotherThread ? " on another thread" : ""));

        ScriptProcessorInstrument s;
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var k = Content.addKnob (\"Knob\", 0, 0);")).r.wasOk());

        auto* dispatcher = s.script->getScriptingContent()->getUpdateDispatcher();
        ASSERT_NE (dispatcher, nullptr);

        Delivery delivery (dispatcher);
        delivery.triggerAsyncUpdate();
        testing::runMessageLoopFor (150);
        EXPECT_EQ (delivery.count, 0) << "nothing is delivered before the script is an interface";

        if (c.fromAnotherThread)
        {
            std::thread t ([&] { s.evaluateLocked (c.call); });
            t.join();
        }
        else
        {
            s.evaluate (c.call);
        }

        EXPECT_FALSE (dispatcher->isTimerSuspended());
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return delivery.count == 1; }));
        EXPECT_EQ (s.script->isFront(), juce::String (c.call).contains ("true"));
    }
}

// With deferred callbacks the script's timer is the processor's own message-thread timer and
// the owner's slot is free; switching back stops that timer and the slots serve again.
TEST (ScriptProcessorSynthApi, DeferredCallbacksMoveTheTimerToTheProcessorsOwnTimer)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var ticks = 0; Synth.startTimer (0.1);",
                                                                   {}, {}, {}, "ticks++;")).r.wasOk());
    s.prepare();

    const auto slot = s.script->getTimerSlotIndex();
    ASSERT_GE (slot, 0);
    EXPECT_DOUBLE_EQ (s.sine->getTimerInterval (slot), 0.1);

    s.evaluate ("Synth.deferCallbacks (true);");
    EXPECT_TRUE (s.script->isDeferred());
    EXPECT_EQ (s.sine->getTimerInterval (slot), 0.0) << "deferring stops the running synth timer";
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isTimerRunning()"));

    s.evaluate ("Synth.startTimer (0.02);");
    EXPECT_EQ (s.script->getTimerSlotIndex(), -1);
    EXPECT_EQ (s.script->getTimerInterval(), 20);
    EXPECT_TRUE ((bool) s.evaluate ("Synth.isTimerRunning()"));
    EXPECT_DOUBLE_EQ ((double) s.evaluate ("Synth.getTimerInterval()"), 0.02);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("ticks") >= 2; }))
        << "onTimer runs from the message-thread timer";

    s.evaluateLocked ("Synth.deferCallbacks (false);");
    EXPECT_FALSE (s.script->isDeferred());
    EXPECT_FALSE (s.script->isTimerRunning()) << "leaving deferred mode stops the own timer";
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isTimerRunning()"));

    s.evaluate ("Synth.startTimer (0.1);");
    EXPECT_GE (s.script->getTimerSlotIndex(), 0);
    EXPECT_FALSE (s.script->isTimerRunning());

    s.evaluate ("Synth.stopTimer();");
    EXPECT_FALSE ((bool) s.evaluate ("Synth.isTimerRunning()"));
}

} // namespace orvo

namespace orvo
{

// A list of message holders rendered offline through the script: the note the script plays
// with Synth.addNoteOn sounds, and after the note-off it sends by event id there is silence.
TEST (ScriptProcessorSynthApi, RenderAudioPlaysTheScriptsNoteAndEndsItAtTheNoteOff)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
            var id = 0;
            var result = 0;
            var reports = 0;
            const var list = [];

            inline function addEvent (type, number, timestamp)
            {
                local h = Engine.createMessageHolder();
                h.setType (type);
                h.setChannel (1);
                h.setNoteNumber (number);
                h.setVelocity (100);
                h.setTimestamp (timestamp);
                list.push (h);
            }

            addEvent (1, 69, 0);
            addEvent (2, 69, 11025);
            addEvent (3, 1, 44100);
        )",
        "Message.ignoreEvent (true); id = Synth.addNoteOn (1, Message.getNoteNumber(), 100, 0);",
        "Message.ignoreEvent (true); Synth.noteOffByEventId (id);")).r.wasOk());
    s.prepare();

    s.evaluate ("Engine.renderAudio (list, function (r) { reports++; if (r.finished) result = r; });");

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluateLocked ("typeof result").toString() == "object"; }, 20000));

    const auto channel = s.evaluateLocked ("result.channels[0]");
    auto* buffer = dynamic_cast<juce::VariantBuffer*> (channel.getObject());
    ASSERT_NE (buffer, nullptr);
    ASSERT_EQ (buffer->size, 44100);
    EXPECT_EQ ((int) s.evaluateLocked ("result.channels.length"), 2);
    EXPECT_EQ ((double) s.evaluateLocked ("result.progress"), 1.0);
    EXPECT_GE ((int) s.evaluateLocked ("reports"), 2) << "a report when the render starts and one when it ends";

    EXPECT_GT (buffer->buffer.getMagnitude (0, 1000, 9000), 0.01f) << "the script's note sounds";
    EXPECT_LT (buffer->buffer.getMagnitude (0, 30000, 14000), 0.0001f) << "silence after the note-off";
    EXPECT_GT ((int) s.evaluateLocked ("id"), 0);
    EXPECT_EQ (s.script->getApiObjects().synth->getLastErrorReport(), "");
}

} // namespace orvo

namespace orvo
{

// With deferred callbacks the note callbacks run as script-thread jobs under the script lock;
// the processor's own timer fires on the message thread and must wait for that lock too, or
// onTimer and a deferred onNoteOn run in the same interpreter at once.
TEST (ScriptProcessorSynthApi, TheDeferredOwnTimerWaitsForTheScriptLock)
{
    testing::ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (testing::ScriptProcessorInstrument::makeScript ("var ticks = 0; Synth.deferCallbacks (true);",
                                                                            {}, {}, {}, "ticks++;")).r.wasOk());

    std::atomic<bool> timerDone { false };
    std::thread messageSide;

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));

        // Stands for the message thread firing the timer while a deferred callback runs.
        messageSide = std::thread ([&] { static_cast<juce::Timer*> (s.script)->timerCallback(); timerDone = true; });

        juce::Thread::sleep (150);
        EXPECT_FALSE (timerDone.load()) << "onTimer ran while another thread held the script lock";
    }

    messageSide.join();
    EXPECT_TRUE (timerDone.load());
    EXPECT_EQ ((int) s.evaluate ("ticks"), 1);
}

} // namespace orvo

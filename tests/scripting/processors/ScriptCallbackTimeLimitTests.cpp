#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

constexpr int limitMs = 150;

/** Fails the whole run rather than hanging it when a callback never returns. */
struct Watchdog
{
    explicit Watchdog (int seconds)
        : thread ([this, seconds]
          {
              for (int i = 0; i < seconds * 100 && ! done.load(); ++i)
                  juce::Thread::sleep (10);

              if (! done.load())
              {
                  std::fprintf (stderr, "a script callback never returned\n");
                  std::abort();
              }
          })
    {}

    ~Watchdog()
    {
        done.store (true);
        thread.join();
    }

    std::atomic<bool> done { false };
    std::thread thread;
};

/** A script whose callbacks given as bodies loop for ever, with the time limit shortened. */
void compileEndless (ScriptProcessorInstrument& s, const juce::String& onInit, const juce::String& onNoteOn,
                     const juce::String& onControl = {})
{
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (onInit, onNoteOn, {}, {}, {}, onControl)).r.wasOk());
    s.script->getScriptEngine()->setCallbackTimeLimit (juce::RelativeTime::milliseconds (limitMs));
}

} // namespace

// An endless note callback on the audio thread is stopped at the time limit with a script
// error: the audio thread gets its block back, the processor reports the error, and until the
// next compile the callbacks stay off, so the next notes pass through at once and unchanged.
TEST (ScriptCallbackTimeLimit, AnEndlessNoteCallbackStopsAtTheLimitAndLaterNotesPassThrough)
{
    ScriptProcessorInstrument s;
    compileEndless (s, "reg calls = 0;", "calls++; while (true) {}");
    s.prepare();

    const Watchdog watchdog (20);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);

    const auto start = juce::Time::getMillisecondCounter();
    std::thread audio ([&] { s.instrument.renderInBlocks (midi, ScriptProcessorInstrument::blockSize, ScriptProcessorInstrument::blockSize); });
    audio.join();
    const auto took = juce::Time::getMillisecondCounter() - start;

    EXPECT_GE (took, (juce::uint32) limitMs - 20);
    EXPECT_LT (took, 3000u);
    EXPECT_TRUE (s.script->getLastErrorMessage().getErrorMessage().contains ("Execution timed-out"))
        << s.script->getLastErrorMessage().getErrorMessage();
    EXPECT_TRUE (s.script->getLastCallbackError().contains ("Execution timed-out")) << s.script->getLastCallbackError();

    auto next = OrvoEvent (OrvoEvent::Type::NoteOn, 62, 100, 1);
    const auto before = juce::Time::getMillisecondCounter();
    s.script->processEvent (next);
    EXPECT_LT (juce::Time::getMillisecondCounter() - before, 50u);
    EXPECT_EQ (next.getNoteNumber(), 62);
    EXPECT_FALSE (next.isIgnored());
    EXPECT_EQ ((int) s.evaluate ("calls"), 1);
}

// The limit is the thread's own: a note callback that runs on the audio thread is timed apart
// from a control callback that spins on the script thread at the same time, and each control
// change that keeps failing is stopped and reported again (such callbacks stay on: the next
// value may not fail).
TEST (ScriptCallbackTimeLimit, EndlessControlCallbacksOnTheScriptThreadStopEachTimeAndAreReported)
{
    ScriptProcessorInstrument s;
    compileEndless (s, "const var k = Content.addKnob (\"K\", 0, 0); reg controls = 0; reg notes = 0;",
                    "notes++;", "controls++; if (value > 0.2) while (true) {}");
    s.prepare();

    const Watchdog watchdog (30);
    auto* knob = s.script->getContent()->getComponentById ("K");
    ASSERT_NE (knob, nullptr);

    s.script->controlCallback (knob, 0.25);

    // The script thread spins now; notes on this thread run and return meanwhile.
    juce::Thread::sleep (limitMs / 3);

    for (int i = 0; i < 20; ++i)
    {
        auto note = OrvoEvent (OrvoEvent::Type::NoteOn, 60, 100, 1);
        s.script->processEvent (note);
    }

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.script->getLastCallbackError().contains ("Execution timed-out"); }, 5000))
        << s.script->getLastCallbackError();

    const auto controlsBefore = (int) s.evaluateLocked ("controls");
    s.script->controlCallback (knob, 0.5);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("controls") > controlsBefore; }, 5000));
    testing::runMessageLoopFor (limitMs * 3);

    EXPECT_EQ ((int) s.evaluateLocked ("notes"), 20);
    EXPECT_TRUE (s.script->getLastCallbackError().contains ("Execution timed-out"));
}

// A timer object's endless callback on the script thread stops at the limit and is reported.
TEST (ScriptCallbackTimeLimit, AnEndlessTimerObjectCallbackStopsAtTheLimit)
{
    ScriptProcessorInstrument s;
    compileEndless (s, R"(
        reg ticks = 0;
        const var t = Engine.createTimerObject();
        t.setTimerCallback (function() { ticks++; while (true) {} });
    )", {});

    const Watchdog watchdog (30);
    s.evaluateLocked ("t.startTimer (30)");

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.script->getLastCallbackError().contains ("Execution timed-out"); }, 5000))
        << s.script->getLastCallbackError();
    s.evaluateLocked ("t.stopTimer()");
    testing::runMessageLoopFor (limitMs * 2);
    EXPECT_GE ((int) s.evaluateLocked ("ticks"), 1);
}

} // namespace orvo

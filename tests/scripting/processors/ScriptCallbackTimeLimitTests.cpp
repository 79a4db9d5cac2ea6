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

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

struct EndlessAudioCallback
{
    const char* name;
    const char* onNoteOn;
    const char* onNoteOff;
    const char* onController;
};

} // namespace

// Whichever audio-thread callback loops for ever, at whatever block size: the render returns
// after about one time limit (later events in the same and later blocks find the callbacks off
// and cost nothing), and the error names the limit.
TEST (ScriptCallbackTimeLimit, TheAudioThreadReturnsWithinTheLimitForEveryCallbackAndBlockSize)
{
    const EndlessAudioCallback callbacks[] = {
        { "onNoteOn",     "calls++; while (true) {}", "", "" },
        { "onNoteOff",    "", "calls++; while (true) {}", "" },
        { "onController", "", "", "calls++; while (Message.getControllerValue() > 0) {}" },
    };

    const Watchdog watchdog (60);

    for (const auto& c : callbacks)
    {
        for (const auto blockSize : { 32, 512, 4096 })
        {
            ScriptProcessorInstrument s;
            const auto compiled = s.compile (ScriptProcessorInstrument::makeScript ("reg calls = 0;", c.onNoteOn, c.onNoteOff, c.onController));
            ASSERT_TRUE (compiled.r.wasOk()) << c.name << ": " << compiled.r.getErrorMessage();
            s.script->getScriptEngine()->setCallbackTimeLimit (juce::RelativeTime::milliseconds (limitMs));
            s.instrument.prepareToPlay (ScriptProcessorInstrument::sampleRate, blockSize);

            // Four of each event, two in the first block, the others spread over later ones.
            juce::MidiBuffer midi;

            for (int i = 0; i < 4; ++i)
            {
                const auto at = i < 2 ? i : i * 3000;
                midi.addEvent (juce::MidiMessage::noteOn (1, 60 + i, 0.8f), at);
                midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 10 + i), at);
                midi.addEvent (juce::MidiMessage::noteOff (1, 60 + i), at + 1);
            }

            const auto start = juce::Time::getMillisecondCounter();
            std::thread audio ([&] { s.instrument.renderInBlocks (midi, 16384, blockSize); });
            audio.join();
            const auto took = juce::Time::getMillisecondCounter() - start;

            EXPECT_GE (took, (juce::uint32) limitMs - 20) << c.name << " " << blockSize;
            EXPECT_LT (took, (juce::uint32) (2 * limitMs + 500)) << c.name << " " << blockSize;
            EXPECT_TRUE (s.script->getLastErrorMessage().getErrorMessage().contains ("Execution timed-out"))
                << c.name << " " << blockSize << ": " << s.script->getLastErrorMessage().getErrorMessage();
            EXPECT_EQ ((int) s.evaluate ("calls"), 1) << c.name << " " << blockSize;
        }
    }
}

// A control callback that loops for ever on the script thread holds the script lock; a
// recompile asked for meanwhile waits for the limit, then runs, and the new script's
// callbacks work, also the audio thread's, which a timed-out note callback had turned off.
TEST (ScriptCallbackTimeLimit, ARecompileAfterEndlessCallbacksRunsAndTurnsTheCallbacksBackOn)
{
    ScriptProcessorInstrument s;
    compileEndless (s, "const var k = Content.addKnob (\"K\", 0, 0);", "while (true) {}", "if (value > 0.2) while (true) {}");
    s.prepare();

    const Watchdog watchdog (40);

    // One audio thread plays a note in every block; a compile waits for it to let go of the voices.
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + i % 24), 200);
            s.instrument.processBlock (buffer, midi);
            juce::Thread::sleep (1);
        }
    });

    struct Stop
    {
        ~Stop() { stop.store (true); audio.join(); }
        std::atomic<bool>& stop;
        std::thread& audio;
    } stopAtEnd { stop, audio };

    // The note callback times out on the audio thread and turns the callbacks off.
    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return s.script->getLastCallbackError().contains ("Execution timed-out"); }, 5000));
    ASSERT_TRUE (s.script->getLastErrorMessage().getErrorMessage().contains ("Execution timed-out"));

    // The control callback spins on the script thread when the recompile is asked for.
    auto* knob = s.script->getContent()->getComponentById ("K");
    ASSERT_NE (knob, nullptr);
    s.script->controlCallback (knob, 0.5);
    juce::Thread::sleep (limitMs / 3);

    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (
        "const var k = Content.addKnob (\"K\", 0, 0); reg notes = 0; reg controls = 0;",
        "notes++;", {}, {}, {}, "controls++;")));

    auto compiled = std::make_shared<std::atomic<int>> (0);
    s.script->compileScript ([compiled] (const JavascriptProcessor::SnippetResult& r) { compiled->store (r.r.wasOk() ? 1 : -1); });

    ASSERT_TRUE (testing::runMessageLoopUntil ([&] { return compiled->load() != 0; }, 20000))
        << s.script->getLastCallbackError() << " / " << s.script->getLastErrorMessage().getErrorMessage();
    ASSERT_EQ (compiled->load(), 1) << s.script->getLastErrorMessage().getErrorMessage();

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("notes") > 2; }, 5000));

    s.script->controlCallback (s.script->getContent()->getComponentById ("K"), 0.25);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) s.evaluateLocked ("controls") == 1; }, 5000));
}

} // namespace orvo

namespace orvo
{

// A script whose onInit builds a script processor and links it to a script compiles that one
// on its own thread, inside its own compile: the inner compile's time limit starts and ends
// with it, and the outer one still stops an endless loop that follows.
TEST (ScriptCallbackTimeLimit, ACompileInsideAnotherLeavesTheOuterCompileItsTimeLimit)
{
    testing::ScriptProcessorInstrument s;

    juce::ValueTree scripts ("ExternalScripts");
    juce::ValueTree child ("Script");
    child.setProperty ("FileName", "Inner.js", nullptr);
    child.setProperty ("Content", testing::ScriptProcessorInstrument::makeScript ("const var innerValue = 7;"), nullptr);
    scripts.appendChild (child, nullptr);
    s.instrument.setEmbeddedScripts (scripts);

    const Watchdog watchdog (60);
    const auto start = juce::Time::getMillisecondCounter();

    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var b = Synth.createBuilder();
        const var inner = b.create (b.MidiProcessors.ScriptProcessor, "Inner", 0, 0);
        b.connectToScript (inner, "Inner.js");
        reg turns = 0;
        while (true) { turns++; }
    )"));

    EXPECT_TRUE (r.r.getErrorMessage().contains ("Execution timed-out")) << r.r.getErrorMessage();
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, (juce::uint32) (s.script->getScriptEngine()->maximumExecutionTime.inMilliseconds() + 3000));
}

} // namespace orvo

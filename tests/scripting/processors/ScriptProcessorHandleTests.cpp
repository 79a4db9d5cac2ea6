#include "scripting/objects/ProcessorHandle.h"
#include "scripting/processors/JavascriptThreadPool.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

/** A second script processor in the sine's MIDI chain, with three interface components, which
    the fixture's script reaches through a MidiProcessor handle.
*/
struct TwoScripts
{
    TwoScripts()
    {
        other = new JavascriptMidiProcessor (&s.instrument, "Other");
        other->setOwnerSynth (s.sine);
        s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);

        EXPECT_TRUE (other->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (R"(
            const var a = Content.addKnob ("A", 0, 0);
            const var b = Content.addButton ("B", 150, 0);
            const var c = Content.addKnob ("C", 300, 0);
        )")));

        JavascriptProcessor::SnippetResult result (juce::Result::fail ("not compiled"), -1);
        other->compileScript ([&result] (const JavascriptProcessor::SnippetResult& r) { result = r; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (result.r.wasOk()) << result.r.getErrorMessage();

        EXPECT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var other = Synth.getMidiProcessor ("Other");
            const var params = other.ScriptParameters;
        )")).r.wasOk());
    }

    ScriptProcessorInstrument s;
    JavascriptMidiProcessor* other = nullptr;
};
} // namespace

TEST (ScriptProcessorHandles, ScriptParametersNameEveryInterfaceComponentByIndex)
{
    TwoScripts t;

    EXPECT_EQ (t.s.evaluate ("other.getId()").toString(), "Other");

    struct Case { const char* name; int index; };
    const Case cases[] = { { "A", 0 }, { "B", 1 }, { "C", 2 } };

    for (const auto& c : cases)
        EXPECT_EQ (t.s.evaluate (juce::String ("params.") + c.name), juce::var (c.index)) << c.name;

    auto* params = t.s.evaluate ("params").getDynamicObject();
    ASSERT_NE (params, nullptr);
    EXPECT_EQ (params->getProperties().size(), 3);
    EXPECT_EQ (params->getProperties().getName (1).toString(), "B");
}

TEST (ScriptProcessorHandles, ScriptControlsRoundTripThroughTheirText)
{
    TwoScripts t;
    auto* content = t.other->getScriptingContent();
    auto* knob = content->getComponentById ("A");
    ASSERT_NE (knob, nullptr);

    knob->setValue (0.75);
    const auto text = t.s.evaluate ("other.exportScriptControls()").toString();
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_TRUE (ScriptingObjects::ProcessorHandle::stateTextToTree (text).isValid());

    knob->setValue (0.1);
    ASSERT_TRUE (t.s.script->getScriptEngine()->execute ("other.restoreScriptControls (\"" + text + "\");").wasOk());
    EXPECT_EQ ((double) knob->getValue(), 0.75);

    // The handle reports nothing for a script processor.
    auto* handle = dynamic_cast<ScriptingObjects::ProcessorHandle*> (t.s.evaluate ("other").getObject());
    ASSERT_NE (handle, nullptr);
    EXPECT_EQ (handle->getLastReport(), "");
}

// Whatever the owner of the handle, the pool waits for the audio before the module changes:
// a handle whose owner is no script processor has no deadline to move, but still waits.
TEST (ScriptProcessorHandleConcurrency, ThePoolWaitsForTheAudioForEveryKindOfOwner)
{
    constexpr int waitMs = 150;

    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());
    s.prepare();

    // The audio thread lives on (one block, none after it): a new thread could get its id.
    std::atomic<bool> rendered { false }, done { false };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);
        juce::MidiBuffer midi;
        s.instrument.processBlock (buffer, midi);
        rendered = true;

        while (! done)
            std::this_thread::yield();
    });

    while (! rendered)
        std::this_thread::yield();

    const juce::ScopeGuard joinAudio { [&] { done = true; audio.join(); } };

    auto* pool = dynamic_cast<JavascriptThreadPool*> (s.instrument.getJavascriptThreadPool());
    ASSERT_NE (pool, nullptr);
    auto& killState = s.instrument.getKillStateHandler();
    ASSERT_TRUE (killState.isAudioRunning());

    const std::pair<const char*, Processor*> owners[] = { { "script processor", s.script }, { "sound generator", s.sine } };

    for (const auto& [name, owner] : owners)
    {
        juce::uint32 elapsed = 0;

        // This thread stands in for the script thread for the call.
        std::thread scriptThread ([&, owner = owner]
        {
            killState.setScriptingThreadId (juce::Thread::getCurrentThreadId());
            const auto start = juce::Time::getMillisecondCounter();
            static_cast<ScriptJobQueue*> (pool)->extendTimeout (owner, waitMs);
            elapsed = juce::Time::getMillisecondCounter() - start;
            killState.setScriptingThreadId (pool->getThreadId());
        });

        scriptThread.join();
        EXPECT_GE (elapsed, (juce::uint32) (waitMs - 20)) << name << ": the audio was not waited for";
    }
}

} // namespace orvo

#include "engine/processors/effects/EffectProcessorChain.h"
#include "tests/support/MessageLoop.h"

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{

// A recompile that adds an effect and a modulator while blocks render on an audio thread: the
// modules enter the chains (the audio held off meanwhile), the audio goes on afterwards, and a
// second compile finds them instead of adding more.
TEST (ScriptProcessorHandleConcurrency, ModulesAddedByACompileWhileAudioRunsEnterTheChainsOnce)
{
    ScriptProcessorInstrument s;
    s.prepare();

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);

        for (int i = 0; ! stop.load(); ++i)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 48 + i % 24, 0.8f), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 48 + (i + 12) % 24), 200);
            s.instrument.processBlock (buffer, midi);
            blocks.fetch_add (1);
            juce::Thread::sleep (1);
        }
    });

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocks.load() > 10; }, 10000));

    const auto code = ScriptProcessorInstrument::makeScript (R"(
        const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
        const var lfo = Synth.addModulator (1, "LFO", "Lfo");
    )", "fx.setAttribute (0, -3);");

    // With the audio running a compile waits for the audio to be held off: wait for its end.
    for (int compile = 0; compile < 2; ++compile)
    {
        ASSERT_TRUE (s.script->parseSnippetsFromString (code));

        auto result = std::make_shared<JavascriptProcessor::SnippetResult> (juce::Result::fail ("not compiled"), -1);
        auto done = std::make_shared<std::atomic<bool>> (false);

        s.script->compileScript ([result, done] (const JavascriptProcessor::SnippetResult& r)
        {
            *result = r;
            done->store (true);
        });

        ASSERT_TRUE (testing::runMessageLoopUntil ([done] { return done->load(); }, 20000)) << "compile " << compile;
        EXPECT_TRUE (result->r.wasOk()) << result->r.getErrorMessage();
    }

    const auto before = blocks.load();
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return blocks.load() > before + 10; }, 10000));

    stop.store (true);
    audio.join();

    EXPECT_EQ (s.sine->getEffectChain()->getHandler()->getNumProcessors(), 1);
    EXPECT_EQ (s.evaluate ("fx.getId()").toString(), "Gain");
    EXPECT_EQ (s.evaluate ("lfo.getId()").toString(), "Lfo");

    int numLfos = 0;
    auto* gain = s.sine->getGainChain()->getHandler();

    for (int i = 0; i < gain->getNumProcessors(); ++i)
        numLfos += gain->getProcessor (i)->getId() == "Lfo" ? 1 : 0;

    EXPECT_EQ (numLfos, 1);
}

// A restore that waits for the audio to stop takes that wait off the script's time: a timer
// callback whose own work is far below its limit ends, though the audio (one block rendered,
// none after it) never stopped within the wait.
TEST (ScriptProcessorHandleConcurrency, TheWaitOfAnEffectRestoreDoesNotCountAsScriptTime)
{
    constexpr int limitMs = 400;

    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var fx = Synth.addEffect ("SimpleGain", "Gain", -1);
        const var state = fx.exportState();
        const var t = Engine.createTimerObject();
        reg waited = -1;
        reg finished = false;

        t.setTimerCallback (function()
        {
            t.stopTimer();
            var start = Date.getSystemTimeMs();
            fx.restoreState (state);
            waited = Date.getSystemTimeMs() - start;

            for (var i = 0; i < 5000; i++) {}

            finished = true;
        });
    )")).r.wasOk());

    s.script->getScriptEngine()->setCallbackTimeLimit (juce::RelativeTime::milliseconds (limitMs));
    s.prepare();

    std::thread audio ([&]
    {
        juce::AudioSampleBuffer buffer (2, ScriptProcessorInstrument::blockSize);
        juce::MidiBuffer midi;
        s.instrument.processBlock (buffer, midi);
    });

    audio.join();

    s.evaluateLocked ("t.startTimer (30)");
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        return (bool) s.evaluateLocked ("finished") || s.script->getLastCallbackError().isNotEmpty();
    }, 10000));

    EXPECT_GE ((int) s.evaluateLocked ("waited"), limitMs);
    EXPECT_TRUE ((bool) s.evaluateLocked ("finished")) << s.script->getLastCallbackError();
    EXPECT_EQ (s.script->getLastCallbackError(), "");
}

} // namespace orvo

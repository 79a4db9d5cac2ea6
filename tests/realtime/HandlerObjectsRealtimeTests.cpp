#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptedMacroHandler.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
constexpr int handlerBlockSize = 256;

/** An instrument whose interface script follows the macro connections and the MIDI
    controller assignments with update functions that count their calls.
*/
struct HandlerInstrument
{
    HandlerInstrument()
    {
        script = new JavascriptMidiProcessor (&instrument, "Interface");
        script->setOwnerSynth (instrument.getMainSynthChain());
        instrument.getMainSynthChain()->getMidiProcessorChain()->getHandler()->add (script, nullptr);

        EXPECT_TRUE (script->parseSnippetsFromString (R"(
            Content.makeFrontInterface (600, 400);
            const var mh = Engine.createMacroHandler();
            const var ah = Engine.createMidiAutomationHandler();
            var macroCalls = 0;
            var automationCalls = 0;
            var lastTable = [];
            mh.setUpdateCallback (function (list) { macroCalls++; });
            ah.setUpdateCallback (function (list) { automationCalls++; lastTable = list; });
            function onNoteOn() {}
            function onNoteOff() {}
            function onController() {}
            function onTimer() {}
            function onControl(number, value) {}
        )"));

        script->compileScript();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, handlerBlockSize);

        // Changes of the start-up reach the update functions now, before the tests count.
        testing::runMessageLoopFor (150);
    }

    int evaluate (const juce::String& expression)
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) script->getScriptEngine()->evaluate (expression);
    }

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    JavascriptMidiProcessor* script = nullptr;
};

juce::String describeSites (const char* lastFrame)
{
    juce::String places;

    for (const auto& site : testing::RealtimeWatch::getCallSites())
        places << site.describe (lastFrame);

    return places;
}

} // namespace

// A connection change announced on the audio thread reaches the handler's listener hook
// there: the hook neither allocates nor waits, no script code runs on that thread, and the
// update function hears the change afterwards, once.
TEST (MacroHandlerRealtime, AConnectionChangeHeardOnTheAudioThreadNeitherAllocatesNorWaits)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    HandlerInstrument s;
    const auto callsBefore = s.evaluate ("macroCalls");
    ASSERT_GE (callsBefore, 1) << "called at once by setUpdateCallback";

    auto* mh = dynamic_cast<ScriptingObjects::ScriptedMacroHandler*> (
        s.script->getScriptEngine()->evaluate ("mh").getObject());
    ASSERT_NE (mh, nullptr);

    testing::RenderThread renderThread;
    testing::RealtimeCounts counts;
    int callsDuringTheBlocks = -1;

    juce::AudioSampleBuffer buffer (2, handlerBlockSize);
    juce::MidiBuffer midi;
    testing::RealtimeWatch::forgetCallSites();

    renderThread.run ([&]
    {
        // The first block makes the render thread one of the engine's audio threads.
        s.instrument.processBlock (buffer, midi);

        const testing::RealtimeWatch watch;

        for (int i = 0; i < 100; ++i)
            mh->onMacroAssignmentChanged (i % 8, s.instrument.getMainSynthChain(), 0, i % 2 == 0);

        counts = watch.getCounts();
        callsDuringTheBlocks = s.script->getScriptEngine()->evaluate ("macroCalls");
    });

    EXPECT_TRUE (counts.isClean()) << counts.toString() << "\n" << describeSites ("onMacroAssignmentChanged");
    EXPECT_EQ (callsDuringTheBlocks, callsBefore) << "no script code ran on the audio thread";

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluate ("macroCalls") > callsBefore; }, 5000));
    testing::runMessageLoopFor (150);
    EXPECT_EQ (s.evaluate ("macroCalls"), callsBefore + 1) << "the hundred changes make one update";
}

// A controller learned while the audio runs: the assignment is made on the audio thread and
// the script hears the new table afterwards, from the message thread, never on the audio
// thread itself.
TEST (MidiAutomationHandlerRealtime, AControllerLearnedOnTheAudioThreadIsHeardLaterNotThere)
{
    if (! testing::RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    HandlerInstrument s;
    const auto callsBefore = s.evaluate ("automationCalls");
    ASSERT_GE (callsBefore, 1);

    auto& automation = *s.instrument.getMacroManager().getMidiControlAutomationHandler();
    auto* chain = s.instrument.getMainSynthChain();
    automation.prepareMidiLearn (chain, 0, { 0.0, 1.0 }, {}, -1);

    testing::RenderThread renderThread;
    int callsDuringTheBlocks = -1;

    juce::AudioSampleBuffer buffer (2, handlerBlockSize);
    juce::MidiBuffer silence, controller;
    controller.addEvent (juce::MidiMessage::controllerEvent (1, 21, 64), 10);

    renderThread.run ([&]
    {
        s.instrument.processBlock (buffer, silence);
        s.instrument.processBlock (buffer, controller);

        for (int i = 0; i < 4; ++i)
            s.instrument.processBlock (buffer, silence);

        callsDuringTheBlocks = s.script->getScriptEngine()->evaluate ("automationCalls");
    });

    ASSERT_EQ (automation.indexOfController ({ MidiControllerAutomationHandler::ControllerKey::anyChannel, 21 }), 0)
        << "the block learned the controller";
    EXPECT_EQ (callsDuringTheBlocks, callsBefore) << "no script code ran on the audio thread";

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return s.evaluate ("automationCalls") > callsBefore; }, 5000));
    EXPECT_EQ (s.evaluate ("lastTable.length"), 1);
    EXPECT_EQ (s.evaluate ("lastTable[0].Controller"), 21);
}

} // namespace orvo

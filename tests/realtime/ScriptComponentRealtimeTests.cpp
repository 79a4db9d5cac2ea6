#include "app/frontend/FrontendProcessor.h"
#include "engine/main_controller/services/CodeHandler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptDynamicContainer.h"
#include "scripting/components/dyncomp/Data.h"
#include "scripting/processors/JavascriptMidiProcessor.h"
#include "tests/engine/main_controller/support/SettingsTestAudioDevice.h"
#include "tests/realtime/support/GuardedModules.h"
#include "tests/realtime/support/HostSimulation.h"
#include "tests/realtime/support/NotesUnderWatch.h"
#include "tests/realtime/support/RealtimeWatch.h"
#include "tests/realtime/support/SpacedNotesUnderWatch.h"
#include "tests/realtime/support/RenderThread.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::RealtimeWatch;

/** Counts the value updates that reach the interface. */
struct ComponentValueUpdateCounter  : public SafeChangeListener
{
    void changeListenerCallback (SafeChangeBroadcaster*) override    { ++count; }
    int count = 0;
};

} // namespace

// MIDI callbacks set and read interface values on the audio thread: plain numbers are
// assigned, and the value update queued for the interface must neither allocate nor wait.
TEST (ScriptComponentRealtime, NumbersSetAndReadOnTheAudioThreadNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    for (const auto blockSize : { 64, 512 })
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        ASSERT_TRUE (script->parseSnippetsFromString (R"(
            const var knob = Content.addKnob ("Knob", 0, 0);
            const var button = Content.addButton ("Button", 10, 0);
            const var combo = Content.addComboBox ("Combo", 20, 0);
            combo.set ("items", "A\nB\nC");
            const var list = Content.addViewport ("List", 30, 0);
            list.set ("useList", true);
            list.set ("items", "A\nB\nC");
            const var table = Content.addViewport ("Table", 40, 0);
            table.setTableMode ({});
            table.setTableColumns ([{ "ID": "a" }]);
            table.setTableRowData ([{ "a": 1 }, { "a": 2 }]);
            reg sum = 0;
            reg notes = 0;

            function onNoteOn()
            {
                notes += 1;
                knob.setValue (Message.getNoteNumber() / 127.0);
                sum += knob.getValue();
                knob.setValueNormalized (0.25);
                sum += knob.getValueNormalized();
                button.setValue (1 - button.getValue());
                combo.setValue (2);
                sum += combo.getValue();
                list.setValue (Message.getNoteNumber() % 3);
                sum += list.getValue();
                table.setValue (1);
                sum += table.getValue();
            }

            function onNoteOff()
            {
                knob.setValue (0);
            }

            function onController()
            {
                knob.setValue (Message.getControllerValue() / 127.0);
            }

            function onTimer()
            {
            }

            function onControl(number, value)
            {
            }
        )"));

        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, blockSize);

        juce::MidiBuffer midi;

        for (int i = 0; i < 12; ++i)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i, 0.8f), 5 + 1200 * i);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, i * 8), 17 + 1200 * i);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 900 + 1200 * i);
        }

        auto* content = script->getScriptingContent();
        ASSERT_NE (content, nullptr);
        ASSERT_EQ (content->getNumComponents(), 5);

        ComponentValueUpdateCounter updates;
        content->getComponentById ("Knob")->addChangeListener (&updates);

        testing::RenderThread renderThread;
        testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 16384);
        RealtimeWatch::forgetCallSites();

        // The interface takes each update between the notes, so that every note queues anew.
        for (int end = 1200; end <= 16384; end += 1200)
        {
            host.renderUntil (end);
            testing::runMessageLoopFor (2 * UpdateDispatcher::timerIntervalMs + 10);
        }

        host.renderUntil();
        content->getComponentById ("Knob")->removeChangeListener (&updates);

        const auto counts = host.getCounts();
        EXPECT_EQ (counts.allocations, 0) << blockSize;
        EXPECT_EQ (counts.deallocations, 0) << blockSize;
        EXPECT_EQ (counts.lockWaits, 0) << blockSize;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << blockSize << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();

        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 12) << blockSize;

        EXPECT_GE (updates.count, 10) << "the notes queued their updates in watched blocks";
        EXPECT_EQ ((int) content->getComponentById ("Combo")->getValue(), 2) << blockSize;
    }
}

// A value listener (a broadcaster's attachment) hears values set in a MIDI callback: the audio
// thread only hands the message over, without a lock or an allocation, and the listener is
// called later on the message thread with the latest value.
TEST (ScriptComponentRealtime, AValueListenerHandOffOnTheAudioThreadNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var knob = Content.addKnob ("Knob", 0, 0);
        knob.set ("saveInPreset", false);
        var heard = [];
        reg notes = 0;
        inline function onValue (component, value) { heard.push (value); }

        function onNoteOn()
        {
            notes += 1;
            knob.setValue (Message.getNoteNumber());
        }

        function onNoteOff()
        {
        }

        function onController()
        {
        }

        function onTimer()
        {
        }

        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    auto* content = script->getScriptingContent();
    ASSERT_NE (content, nullptr);

    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        content->getComponentById ("Knob")->setValueListener (script->getScriptEngine()->evaluate ("onValue").getObject());
    }

    ASSERT_EQ ((int) script->getScriptEngine()->evaluate ("heard.length"), 1) << "the listener hears the value it starts with";

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto midi = testing::makeSpacedNotes (8);

    const auto counts = testing::playWithTheHost (instrument, midi, blockSize, 9600, 2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 8);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        const auto heard = script->getScriptEngine()->evaluate ("heard");
        return heard.size() > 1 && (int) heard[heard.size() - 1] == 47;
    }, 2000)) << juce::JSON::toString (script->getScriptEngine()->evaluate ("heard"), true);
}

// A MIDI callback that calls changed() defers the controller's notifications for the call
// and queues the control callback for the message thread: neither allocates nor waits there.
TEST (ScriptComponentRealtime, ChangedInAMidiCallbackNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var knob = Content.addKnob ("Knob", 0, 0);
        knob.set ("saveInPreset", false);
        var calls = 0;
        reg notes = 0;
        inline function onKnob (component, value) { calls = calls + 1; }
        knob.setControlCallback (onKnob);

        function onNoteOn()
        {
            notes += 1;
            knob.setValue (Message.getNoteNumber());
            knob.changed();
        }

        function onNoteOff()
        {
        }

        function onController()
        {
        }

        function onTimer()
        {
        }

        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto midi = testing::makeSpacedNotes (8);

    const auto counts = testing::playWithTheHost (instrument, midi, blockSize, 9600, 2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 8);
    EXPECT_FALSE (instrument.shouldDeferNotifications());

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return (int) script->getScriptEngine()->evaluate ("calls") > 0;
    }, 2000)) << "the control callback ran after the notes";
}

// A MIDI callback's first call of a method of "Content" binds on the audio thread: the
// interface is told the call place there, which it ignores outside onInit without allocating.
TEST (ScriptComponentRealtime, AContentCallFirstRunInAMidiCallbackNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var knob = Content.addKnob ("Knob", 0, 0);
        reg calls = 0;

        function onNoteOn()
        {
            calls += 1;

            if (Content.isCtrlDown())
                calls += 100;
        }

        function onNoteOff()
        {
        }

        function onController()
        {
        }

        function onTimer()
        {
        }

        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    instrument.prepareToPlay (44100.0, 512);

    const auto midi = testing::makeSpacedNotes (4);

    const auto counts = testing::playWithTheHost (instrument, midi, 512, 8192);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("calls"), 4);
}

// Calls on the other global objects first run in a MIDI callback bind on the audio thread too:
// looking the object up to tell it the place must neither allocate nor wait, for objects
// reached by name and for the interface's add calls, which answer only in onInit.
TEST (ScriptComponentRealtime, GlobalObjectCallsFirstRunInAMidiCallbackNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case { const char* name; const char* noteOn; };
    const Case cases[] = {
        { "Message", "calls += Message.getNoteNumber() > 0 ? 1 : 0;" },
        { "Synth", "calls += Synth.getNumPressedKeys() >= 0 ? 1 : 0;" },
        { "Engine", "calls += Engine.getSampleRate() > 0 ? 1 : 0;" },
        { "mixed", "if (Message.getVelocity() > 0 && Engine.getSampleRate() > 0 && ! Content.isCtrlDown()) calls += 1;" },
    };

    for (const auto& c : cases)
    {
        testing::ScopedSettingsFolder settingsFolder;
        FrontendProcessor instrument { juce::ValueTree() };
        testing::getGuardedModule ("ScriptProcessor").build (instrument);

        ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
        auto* script = it.next();
        ASSERT_NE (script, nullptr);

        const auto code = juce::String ("const var knob = Content.addKnob (\"Knob\", 0, 0);\n"
                                        "reg calls = 0;\n"
                                        "function onNoteOn()\n{\n") + c.noteOn + "\n}\n"
                                        "function onNoteOff()\n{\n}\n"
                                        "function onController()\n{\n}\n"
                                        "function onTimer()\n{\n}\n"
                                        "function onControl(number, value)\n{\n}\n";

        ASSERT_TRUE (script->parseSnippetsFromString (code)) << c.name;
        script->compileScript();
        ASSERT_TRUE (script->wasLastCompileOK()) << c.name << ": " << script->getLastErrorMessage().getErrorMessage();

        instrument.prepareToPlay (44100.0, 512);

        const auto midi = testing::makeSpacedNotes (4);

        const auto counts = testing::playWithTheHost (instrument, midi, 512, 8192);
        EXPECT_EQ (counts.allocations, 0) << c.name;
        EXPECT_EQ (counts.deallocations, 0) << c.name;
        EXPECT_EQ (counts.lockWaits, 0) << c.name;
        EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << c.name << ": " << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << c.name << ": " << script->getLastErrorMessage().getErrorMessage();
        EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("calls"), 4) << c.name;
    }
}

// A MIDI callback sets a label's text, by value and by property, and reads it back, while the
// interface set the text shown before each note from a fresh string: the audio thread hands the
// text over without a lock, an allocation or a release (the text it replaces goes on the
// message thread), sees its own text at once, and the interface ends with the last one.
TEST (ScriptComponentRealtime, LabelTextsSetInAMidiCallbackAreHandedOverWithoutLockOrAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();
    ASSERT_NE (script, nullptr);

    ASSERT_TRUE (script->parseSnippetsFromString (R"(
        const var label = Content.addLabel ("Label", 0, 0);
        const var texts = ["one", "two", "three", "four", "five", "six", "seven", "eight", "nine"];
        reg notes = 0;
        reg readBack = 0;

        function onNoteOn()
        {
            label.setValue (texts[notes]);

            if (label.getValue() == texts[notes])
                readBack += 1;

            label.set ("text", texts[notes + 1]);

            if (label.getValue() == texts[notes + 1])
                readBack += 1;

            notes += 1;
        }

        function onNoteOff()
        {
        }

        function onController()
        {
        }

        function onTimer()
        {
        }

        function onControl(number, value)
        {
        }
    )"));

    script->compileScript();
    ASSERT_TRUE (script->wasLastCompileOK()) << script->getLastErrorMessage().getErrorMessage();

    auto* content = script->getScriptingContent();
    ASSERT_NE (content, nullptr);
    auto* label = content->getComponentById ("Label");
    ASSERT_NE (label, nullptr);

    constexpr int blockSize = 256;
    constexpr int numNotes = 8;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto midi = testing::makeSpacedNotes (numNotes);
    testing::RenderThread renderThread;
    testing::HostSimulation host (instrument, renderThread, midi, { blockSize }, 1200 * numNotes);
    RealtimeWatch::forgetCallSites();

    for (int i = 0; i < numNotes; ++i)
    {
        // Held by the property tree alone: replacing it releases its memory.
        label->setValue (juce::String ("shown before note ") + juce::String (i));
        host.renderUntil (1200 * i + 600);
        testing::runMessageLoopFor (2 * UpdateDispatcher::timerIntervalMs + 10);
    }

    host.renderUntil();

    const auto counts = host.getCounts();
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();

    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), numNotes);
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("readBack"), 2 * numNotes);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return label->getValue().toString() == "nine"; }, 2000))
        << label->getValue().toString();
}

namespace
{

/** A script processor with a label "Label" whose note-on callback runs the given lines. */
JavascriptMidiProcessor* buildLabelScript (FrontendProcessor& instrument, const juce::String& onInitLines, const juce::String& onNoteOnLines)
{
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();

    if (script == nullptr)
        return nullptr;

    const auto code = "const var label = Content.addLabel (\"Label\", 0, 0);\nreg notes = 0;\nreg readBack = 0;\n" + onInitLines
                    + "\nfunction onNoteOn()\n{\nnotes += 1;\n" + onNoteOnLines + "\n}\n"
                    + "function onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\nfunction onControl(number, value) {}\n";

    if (! script->parseSnippetsFromString (code))
        return nullptr;

    script->compileScript();
    return script->wasLastCompileOK() ? script : nullptr;
}

} // namespace

// One MIDI callback sets more label texts than there are hand-over slots, each text held by
// the label alone once set: the audio thread releases none of them (it would free the text
// there), and the interface still ends with the newest.
TEST (ScriptComponentRealtime, ManyLabelTextsInOneMidiCallbackAreNeitherReleasedThereNorLost)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    constexpr int numTexts = 20;
    juce::String noteOn;

    // Made at init, so that only the array holds each text; the first eight (as many as the
    // label holds for the message thread) the array lets go once set, so that the label holds
    // them alone. The first note falls in the engine's unwatched first block: the second sets
    // the texts.
    noteOn << "if (notes == 2)\n{\n";

    for (int i = 0; i < numTexts; ++i)
        noteOn << "label.setValue (texts[" << i << "]);\n" << (i < 8 ? "texts[" + juce::String (i) + "] = 0;\n" : juce::String());

    noteOn << "}\n";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto* script = buildLabelScript (instrument, "const var texts = [];\nfor (var i = 0; i < " + juce::String (numTexts) + "; i++) texts.push (\"text \" + i);", noteOn);
    ASSERT_NE (script, nullptr);

    auto* label = script->getScriptingContent()->getComponentById ("Label");
    ASSERT_NE (label, nullptr);

    constexpr int blockSize = 256;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (2), blockSize, 2400, 2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), 2);

    const auto last = "text " + juce::String (numTexts - 1);
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return label->getValue().toString() == last; }, 2000))
        << label->getValue().toString();
}

// A MIDI callback reads a label's "text" property right after setting it: it gets the text it
// set, without the string pool's lock or an allocation.
TEST (ScriptComponentRealtime, ALabelTextPropertyReadBackInAMidiCallbackIsTheOneJustSet)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto* script = buildLabelScript (instrument, "const var texts = [\"one\", \"two\", \"three\", \"four\"];",
                                     "label.set (\"text\", texts[notes % 4]);\nif (label.get (\"text\") == texts[notes % 4]) readBack += 1;\n"
                                     "label.setValue (texts[(notes + 1) % 4]);\nif (label.get (\"text\") == texts[(notes + 1) % 4]) readBack += 1;\n");
    ASSERT_NE (script, nullptr);

    constexpr int blockSize = 256;
    constexpr int numNotes = 4;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes, 2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), numNotes);
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("readBack"), 2 * numNotes);
}

namespace
{

/** A script processor whose onInit and note-on callback run the given lines. */
JavascriptMidiProcessor* buildNoteOnScript (FrontendProcessor& instrument, const juce::String& onInitLines, const juce::String& onNoteOnLines)
{
    testing::getGuardedModule ("ScriptProcessor").build (instrument);

    ProcessorIterator<JavascriptMidiProcessor> it (instrument.getMainSynthChain());
    auto* script = it.next();

    if (script == nullptr)
        return nullptr;

    const auto code = "reg notes = 0;\nreg readBack = 0;\n" + onInitLines
                    + "\nfunction onNoteOn()\n{\nnotes += 1;\n" + onNoteOnLines + "\n}\n"
                    + "function onNoteOff() {}\nfunction onController() {}\nfunction onTimer() {}\nfunction onControl(number, value) {}\n";

    if (! script->parseSnippetsFromString (code))
        return nullptr;

    script->compileScript();
    return script->wasLastCompileOK() ? script : nullptr;
}

/** Components whose properties a MIDI callback sets, alternating each note between the
    default (which leaves the tree) and another value, by number, text and colour; a
    broadcaster listens to one of them, so that the tree has a listener that builds messages.
*/
const juce::String propertyComponentsInit (R"(
    const var knob = Content.addKnob ("Knob", 0, 0);
    const var button = Content.addButton ("Button", 10, 0);
    const var label = Content.addLabel ("Label", 20, 0);
    const var tips = ["first", "second", "third"];
    const var colours = [0xFF112233, 0xFF445566];
    const var heard = Engine.createBroadcaster ({ id: "heard", args: ["component", "property", "value"] });
    heard.attachToComponentProperties ("Knob", ["visible"], "");
)");

const juce::String propertyComponentsNoteOn (R"(
    knob.set ("visible", notes % 2 == 0);
    knob.set ("tooltip", tips[notes % 3]);
    knob.set ("bgColour", colours[notes % 2]);
    button.setPosition (10 + notes % 2, 0, 128, 32 + notes % 2);
    label.set ("fontSize", 13 + notes % 2);
    label.showControl (notes % 2 == 1);
    label.setTooltip (tips[notes % 3]);

    if (knob.get ("tooltip") == tips[notes % 3])
        readBack += 1;

    if (button.get ("x") == 10 + notes % 2 && knob.get ("visible") == (notes % 2 == 0))
        readBack += 1;
)");

} // namespace

// A MIDI callback sets component properties other than a label's text, by set() and by the
// methods that store properties (position, visibility, tooltip): the property tree allocates
// when it is written and calls its listeners on the writing thread, so the audio thread only
// hands the change over, without an allocation, a release or a lock, and reads back the value
// it set.
TEST (ScriptComponentRealtime, PropertiesSetInAMidiCallbackAreHandedOverWithoutLockOrAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto* script = buildNoteOnScript (instrument, propertyComponentsInit, propertyComponentsNoteOn);
    ASSERT_NE (script, nullptr) << script->getLastErrorMessage().getErrorMessage();

    constexpr int blockSize = 256;
    constexpr int numNotes = 8;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes,
                                                  2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_TRUE (script->getLastErrorMessage().wasOk()) << script->getLastErrorMessage().getErrorMessage();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), numNotes);
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("readBack"), 2 * numNotes);
}

// What the MIDI callbacks handed over arrives: the message thread stores the last value of
// each property into the tree, where the interface and the broadcaster listening to it find it.
TEST (ScriptComponentRealtime, PropertiesSetInAMidiCallbackReachTheTreeAndItsListeners)
{
    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    auto* script = buildNoteOnScript (instrument, propertyComponentsInit, propertyComponentsNoteOn);
    ASSERT_NE (script, nullptr) << script->getLastErrorMessage().getErrorMessage();

    constexpr int blockSize = 256;
    constexpr int numNotes = 5;
    instrument.prepareToPlay (44100.0, blockSize);

    testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes);

    auto* content = script->getScriptingContent();
    auto* knob = content->getComponentById ("Knob");
    auto* button = content->getComponentById ("Button");
    auto* label = content->getComponentById ("Label");
    ASSERT_TRUE (knob != nullptr && button != nullptr && label != nullptr);

    // After the fifth note (odd): the knob hidden with the third tip and the second colour, the
    // button moved and grown by one, the label shown with the larger font and the third tip.
    const auto arrived = [&]
    {
        return ! (bool) knob->getScriptObjectProperty ("visible")
            && knob->getScriptObjectProperty ("tooltip").toString() == "third"
            && (juce::int64) knob->getScriptObjectProperty ("bgColour") == (juce::int64) 0xFF445566
            && (int) button->getScriptObjectProperty ("x") == 11
            && (int) button->getScriptObjectProperty ("height") == 33
            && (double) label->getScriptObjectProperty ("fontSize") == 14.0
            && (bool) label->getScriptObjectProperty ("visible")
            && label->getScriptObjectProperty ("tooltip").toString() == "third";
    };

    EXPECT_TRUE (testing::runMessageLoopUntil (arrived, 2000))
        << juce::JSON::toString (knob->getScriptObjectProperty ("visible")) << " "
        << knob->getScriptObjectProperty ("tooltip").toString() << " "
        << juce::JSON::toString (button->getScriptObjectProperty ("x"));

    // The broadcaster heard the tree change on the message thread.
    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        const juce::ScopedLock sl (instrument.getLockForType (LockHelpers::ScriptLock));
        return juce::JSON::toString (script->getScriptEngine()->evaluate ("heard.value"), true) == "false";
    }, 2000));
}

// setColour() in a MIDI callback stores a property as set() does, and a broadcaster listens to
// the colours: the change is handed over as well, without an allocation, a release or a lock on
// the audio thread, and arrives stored as it is (a colour stays in the tree at its default too).
TEST (ScriptComponentRealtime, ColoursSetInAMidiCallbackAreHandedOverWithoutLockOrAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    const auto init = propertyComponentsInit + "\nheard.attachToComponentProperties (\"Knob\", [\"bgColour\", \"itemColour\"], \"\");\n"
                                               "const var defaultBg = knob.get (\"bgColour\");\n";
    const auto noteOn = "knob.setColour (0, defaultBg);\n"
                        "knob.setColour (1, colours[notes % 2]);\n"
                        // Stored as a signed 32-bit colour, as setColour() always stores it.
                        "if (knob.get (\"itemColour\") + 4294967296 == colours[notes % 2])\n    readBack += 1;\n";
    auto* script = buildNoteOnScript (instrument, init, noteOn);
    ASSERT_NE (script, nullptr);

    constexpr int blockSize = 256;
    constexpr int numNotes = 8;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes,
                                                  2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("readBack"), numNotes);

    auto* knob = script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        return (juce::int64) knob->getScriptObjectProperty ("itemColour") == (juce::int64) (int) 0xFF112233;
    }, 2000)) << knob->getScriptObjectProperty ("itemColour").toString();

    EXPECT_TRUE (knob->getPropertyValueTree().hasProperty ("bgColour")) << "a colour set at its default is kept";
}

// A MIDI callback sets a component property to an array and an object and changes them right
// after, and sets another to an array too large to wait: nothing allocates, waits or is released
// on the audio thread, the message thread stores the values as they were set (not as changed
// after), and the refused one reaches the console as a script error.
TEST (ScriptComponentRealtime, ArraysAndObjectsSetInAMidiCallbackArriveAsSetWithoutAllocation)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScopedSettingsFolder settingsFolder;
    FrontendProcessor instrument { juce::ValueTree() };
    const auto init = juce::String (R"(
        const var knob = Content.addKnob ("Knob", 0, 0);
        const var list = [0, 0, "x"];
        const var obj = { "n": 0, "inner": [0] };
        const var big = [];

        for (var i = 0; i < 300; i++)
            big.push (i * 0.5);
    )");
    const auto noteOn = juce::String (R"(
        list[0] = notes;
        list[1] = notes * 2;
        knob.set ("tooltip", list);
        list[0] = -1;
        list[1] = -1;
        obj.n = notes;
        obj.inner[0] = notes;
        knob.set ("text", obj);
        obj.n = -1;
        obj.inner[0] = -1;
        knob.set ("bgColour", big);
    )");
    auto* script = buildNoteOnScript (instrument, init, noteOn);
    ASSERT_NE (script, nullptr);

    constexpr int blockSize = 256;
    constexpr int numNotes = 6;
    instrument.prepareToPlay (44100.0, blockSize);

    const auto counts = testing::playWithTheHost (instrument, testing::makeSpacedNotes (numNotes), blockSize, 1200 * numNotes,
                                                  2 * UpdateDispatcher::timerIntervalMs + 10);
    EXPECT_EQ (counts.allocations, 0);
    EXPECT_EQ (counts.deallocations, 0);
    EXPECT_EQ (counts.lockWaits, 0);
    EXPECT_EQ (counts.blockingLocks, 0);
    EXPECT_TRUE (RealtimeWatch::describeCallSitesBesidesMessageThreadChecks().isEmpty()) << RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ ((int) script->getScriptEngine()->evaluate ("notes"), numNotes);

    auto* knob = script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    const auto expectedList = juce::JSON::toString (juce::JSON::parse ("[6, 12, \"x\"]"), true);
    const auto expectedObject = juce::JSON::toString (juce::JSON::parse ("{ \"n\": 6, \"inner\": [6] }"), true);

    EXPECT_TRUE (testing::runMessageLoopUntil ([&]
    {
        return juce::JSON::toString (knob->getScriptObjectProperty ("tooltip"), true) == expectedList
            && juce::JSON::toString (knob->getScriptObjectProperty ("text"), true) == expectedObject;
    }, 2000)) << juce::JSON::toString (knob->getScriptObjectProperty ("tooltip"), true) << " "
              << juce::JSON::toString (knob->getScriptObjectProperty ("text"), true);

    EXPECT_FALSE (knob->getScriptObjectProperty ("bgColour").isArray());

    const auto reported = [&]
    {
        bool found = false;

        instrument.getCodeHandler().getMessageQueue().callForEveryElementInQueue ([&] (MainController::CodeHandler::ConsoleMessage& m)
        {
            found = found || m.message.contains ("set: ");
            return MultithreadedQueueHelpers::ReturnStatus::Continue;
        });

        return found;
    };

    EXPECT_TRUE (testing::runMessageLoopUntil (reported, 5000));
}

} // namespace orvo

namespace orvo
{

// A MIDI script sets the value of a dynamic container's child in its note callbacks: on the
// audio thread the value neither allocates nor waits before it is handed on, and the last one
// reaches the container's values.
TEST (ScriptComponentRealtime, ADynamicContainerChildValueSetInAMidiCallbackNeitherAllocatesNorWaits)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    testing::ScriptProcessorInstrument s;

    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var C = Content.addDynamicContainer("C", 0, 0);
        const var data = C.setData({"id": "p", "type": "ScriptPanel", "childComponents": [
                                      {"id": "b", "type": "Button", "defaultValue": 0}]});
        const var b = data.getComponent("b");
    )", R"(
        b.setValue(Message.getVelocity());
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

    const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

    const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
    EXPECT_EQ (counts.allocations, 0) << problems;
    EXPECT_EQ (counts.deallocations, 0) << problems;
    EXPECT_EQ (counts.lockWaits, 0) << problems;
    EXPECT_EQ (problems, "");

    auto* container = dynamic_cast<ScriptingApi::Content::ScriptDynamicContainer*> (s.script->getContent()->getComponentById ("C"));
    ASSERT_NE (container, nullptr);

    // the last note-on of the blocks had velocity 20 + 196 % 100
    const auto value = [&] { return (int) container->getCurrentData()->getValueTree().getProperty ("b"); };
    EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return value() == 116; }, 5000)) << value();
}

} // namespace orvo

namespace orvo
{

// A MIDI script sets values with undo in its note callbacks, of a knob and of a dynamic
// container's child: the undo manager is the message thread's and its steps allocate, so on
// the audio thread nothing allocates or waits, and the last value still arrives there (the
// knob's as an undoable step).
TEST (ScriptComponentRealtime, ValuesSetWithUndoInAMidiCallbackNeitherAllocateNorWait)
{
    if (! RealtimeWatch::isAvailable())
        GTEST_SKIP() << "the counting hooks are left out of sanitizer builds";

    struct Case { const char* call; bool isChild; };

    for (const auto& c : { Case { "knob.setValueWithUndo(Message.getVelocity());", false },
                           Case { "b.setValueWithUndo(Message.getVelocity());", true } })
    {
        SCOPED_TRACE (c.call);
        testing::ScriptProcessorInstrument s;

        const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
            const var knob = Content.addKnob("Knob", 0, 0);
            knob.set("max", 127);
            const var C = Content.addDynamicContainer("C", 0, 0);
            const var data = C.setData({"id": "p", "type": "ScriptPanel", "childComponents": [
                                          {"id": "b", "type": "Button", "defaultValue": 0}]});
            const var b = data.getComponent("b");
        )", c.call));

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

        const auto counts = testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

        const auto problems = RealtimeWatch::describeCallSitesBesidesMessageThreadChecks();
        EXPECT_EQ (counts.allocations, 0) << problems;
        EXPECT_EQ (counts.deallocations, 0) << problems;
        EXPECT_EQ (counts.lockWaits, 0) << problems;
        EXPECT_EQ (problems, "");

        // the last note-on of the blocks had velocity 20 + 196 % 100
        if (c.isChild)
        {
            auto* container = dynamic_cast<ScriptingApi::Content::ScriptDynamicContainer*> (s.script->getContent()->getComponentById ("C"));
            ASSERT_NE (container, nullptr);
            const auto value = [&] { return (int) container->getCurrentData()->getValueTree().getProperty ("b"); };
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return value() == 116; }, 5000)) << value();
        }
        else
        {
            auto* knob = s.script->getContent()->getComponentById ("Knob");
            ASSERT_NE (knob, nullptr);
            EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) knob->getValue() == 116; }, 5000)) << knob->getValue().toString();
            EXPECT_TRUE (s.instrument.getControlUndoManager()->canUndo());
        }
    }
}

// A note callback sets a knob with undo and a later one sets it plainly: the undoable step is
// made on the message thread after both, and must not bring back the value the later call
// replaced.
TEST (ScriptComponentRealtime, AValueSetAfterAnUndoableOneInAMidiCallbackIsTheOneThatStays)
{
    testing::ScriptProcessorInstrument s;

    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
        const var knob = Content.addKnob("Knob", 0, 0);
        knob.set("max", 127);
    )", "knob.setValueWithUndo(Message.getVelocity()); knob.setValue(3);"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    s.prepare();

    std::vector<juce::MidiBuffer> blocks (4);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 16);
    blocks[2].addEvent (juce::MidiMessage::noteOff (1, 60), 16);
    testing::playUnderWatch (s.instrument, blocks, testing::ScriptProcessorInstrument::blockSize, { 8, 2 });

    auto* knob = s.script->getContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);
    testing::runMessageLoopUntil ([] { return false; }, 300);
    EXPECT_EQ ((int) knob->getValue(), 3);
}

} // namespace orvo

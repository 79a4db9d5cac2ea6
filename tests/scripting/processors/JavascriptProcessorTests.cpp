/*
 * Drives a script processor through compiling, splitting and merging its text, saving and
 * restoring its state, breakpoints and the interface data of each device type. Tests get an
 * instrument from the fixture, put in a script whose six callbacks become snippets 0 (onInit) to 5
 * (onControl), and then read back script variables, snippet texts or state trees. Work that is
 * posted to the message thread is checked after the message loop has run for a while. Engine
 * access goes through the script lock where a test takes it itself or uses evaluateLocked.
 */
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/foundation/helpers/DeviceType.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using testing::TestComponent;

// Copies the texts by value in snippet order, so a list taken before a change can be compared with
// one taken after it; index 0 is onInit, 5 is onControl.
juce::StringArray snippetTexts (JavascriptProcessor& p)
{
    juce::StringArray texts;

    for (int i = 0; i < p.getNumSnippets(); ++i)
        texts.add (p.getSnippet (i)->getSnippetText());

    return texts;
}

} // namespace

TEST (ScriptProcessorCore, CompilingRunsOnInitAndDefinesTheCallbacks)
{
    ScriptProcessorInstrument s;
    // The second argument becomes the body of onNoteOn. It is compiled but not run, so x ends at
    // 41 + 1 = 42 and not at 7.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("reg x = 41; x += 1;", "x = 7;"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // On success the result's c is the number of snippets, here 6; on failure it is the index of
    // the snippet that failed.
    EXPECT_EQ (r.c, 6);
    EXPECT_TRUE (s.script->wasLastCompileOK());
    EXPECT_EQ ((int) s.evaluate ("x"), 42);
    EXPECT_TRUE (s.script->getSnippet (1)->isActive());
    // Snippet 4 is onTimer, which got no body here: a callback with nothing but its empty frame
    // counts as inactive, while onNoteOn at index 1 has code and is active.
    EXPECT_FALSE (s.script->getSnippet (4)->isActive());
}

TEST (ScriptProcessorCore, AMidiScriptSeesTheGlobalObjectsOfItsType)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var b = Buffer.create (16);")).r.wasOk());

    // The API classes are resolved when the script is parsed; the native objects are values.
    for (auto* name : { "Libraries", "Buffer", "Globals" })
        EXPECT_EQ (s.evaluate (juce::String ("typeof ") + name).toString(), "object") << name;

    // Here the calls sit in the script text itself, so a successful compile already shows that
    // Engine and Synth resolve. The typeof test above would not do for them.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var sr = Engine.getSampleRate(); var keys = Synth.getNumPressedKeys();")).r.wasOk());
    EXPECT_EQ ((int) s.evaluate ("keys"), 0);

}

TEST (ScriptProcessorCore, ACompileErrorInOnNoteOnReportsItsSnippetAfterOnInitRan)
{
    ScriptProcessorInstrument s;
    // The broken expression is in onNoteOn (snippet 1) while onInit is valid. Snippets are handled
    // in order, so onInit has run by the time the error turns up, and its variable can still be
    // read.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("var ran = 1;", "var x = ;"));

    EXPECT_TRUE (r.r.failed());
    EXPECT_EQ (r.c, 1);
    EXPECT_FALSE (s.script->wasLastCompileOK());
    EXPECT_EQ ((int) s.evaluate ("ran"), 1);
}

// A script without any text runs nothing: after a broken one it compiles fine, and the old
// error is not reported as its own.
TEST (ScriptProcessorCore, AnEmptyScriptAfterAFailedCompileCompilesWithoutTheOldError)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = ;")).r.failed());

    // Empties the snippets completely, without even the function frames, so nothing is left for
    // the engine to parse.
    for (int i = 0; i < s.script->getNumSnippets(); ++i)
        s.script->getSnippet (i)->replaceContent ({});

    // Compiles the snippets as they stand. Going through makeScript would put the callback frames
    // back and miss the case of no text at all.
    const auto r = s.compileSnippets();

    EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // An empty script still reports the full snippet count, the same value as a normal success, so
    // callers need no special case for it.
    EXPECT_EQ (r.c, s.script->getNumSnippets());
    EXPECT_TRUE (s.script->wasLastCompileOK());
    // The stored error is checked apart from the returned result: the failed compile before had
    // set it, and a compile that runs nothing must still reset it.
    EXPECT_TRUE (s.script->getLastErrorMessage().wasOk()) << s.script->getLastErrorMessage().getErrorMessage();
}

TEST (ScriptProcessorCore, MergingAndSplittingGiveBackTheSnippetTexts)
{
    ScriptProcessorInstrument s;
    // Gives the six callbacks different bodies, so that a text landing in the wrong snippet after
    // the split shows up in the comparison.
    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var a = 1;", "a = 2;", "a = 3;", "a = 4;", "a = 5;", "a = 6;")));

    const auto before = snippetTexts (*s.script);
    juce::String merged;
    s.script->mergeCallbacksToScript (merged);

    // A fresh processor takes the merged text, so matching snippets can only come from the split
    // and not from texts that were there before.
    ScriptProcessorInstrument other;
    ASSERT_TRUE (other.script->parseSnippetsFromString (merged));
    EXPECT_EQ (snippetTexts (*other.script), before);
    EXPECT_TRUE (before[0].startsWith ("var a = 1;"));
    EXPECT_TRUE (before[5].startsWith ("function onControl("));
}

// The split walks from the last callback down: a script that lacks "onTimer" has already given
// "onControl" its new text and leaves "onInit" to "onTimer" as they were.
TEST (ScriptProcessorCore, AScriptWithoutOnTimerReplacesOnlyTheCallbacksAboveIt)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var old = 1;", "old = 2;")));
    const auto before = snippetTexts (*s.script);

    // Kept as a string of its own because the snippet must match it to the last character, line
    // breaks included.
    const juce::String onControl = "function onControl(number, value)\n{\n fresh = 2;\n}\n";
    juce::String broken;
    // The text holds five of the six callbacks in the right order, with onTimer left out. Seen
    // from the end, onControl (5) is found and onTimer (4) is not, so the split stops after one
    // snippet.
    broken << "var fresh = 1;\n"
           << "function onNoteOn()\n{\n}\n" << "function onNoteOff()\n{\n}\n"
           << "function onController()\n{\n}\n" << onControl;

    EXPECT_FALSE (s.script->parseSnippetsFromString (broken));
    // The fixture collects the titles of message windows, so a failed split can be checked for
    // telling the user without a window on screen.
    EXPECT_EQ (s.windowTitles, juce::StringArray ("Invalid script"));

    const auto after = snippetTexts (*s.script);
    EXPECT_EQ (after[5], onControl);

    // Snippets 0 to 4 keep their old texts, although the new script did hold an onInit, onNoteOn,
    // onNoteOff and onController.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (after[i], before[i]) << i;
}

TEST (ScriptProcessorCore, ASnippetOfBlankLinesIsInactiveAndOneCharacterMakesItActive)
{
    ScriptProcessorInstrument s;
    auto* snippet = s.script->getSnippet (1);

    // Blank lines and spaces behind the empty frame must not make the callback active; the lone x
    // further down is the smallest body that does.
    snippet->replaceContent (snippet->getEmptyText() + "\n\n  \n");
    EXPECT_FALSE (snippet->isActive());

    snippet->replaceContent ("function onNoteOn()\n{\n\tx\n}\n");
    EXPECT_TRUE (snippet->isActive());

    // onInit has no function around it, so its empty text is a single space. The other frames have
    // a header and braces, with a trailing space as well, as the onControl text shows.
    EXPECT_EQ (s.script->getSnippet (0)->getEmptyText(), " ");
    EXPECT_EQ (s.script->getSnippet (5)->getEmptyText(), "function onControl(number, value)\n{\n\t\n}\n ");
}

TEST (ScriptProcessorCore, TheStateRoundTripsTheScriptTheValuesAndTheInterfaceData)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var y = 3;", "y = 4;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    // The component is added by hand and not by the script, so its value has to travel in the
    // saved state: no onInit will make it again on the other side.
    content->addComponent (new TestComponent (content, "Knob"));
    content->getComponentByIndex (0)->setValue (0.25);

    const auto state = s.script->exportState();
    // The script is stored as one merged text under a single property, while the interface data
    // and the control values are child trees of their own.
    EXPECT_TRUE (state.getProperty (JavascriptProcessor::scriptId).toString().contains ("function onNoteOn()"));
    EXPECT_TRUE (state.getChildWithName (JavascriptProcessor::uiDataId).isValid());
    EXPECT_DOUBLE_EQ ((double) state.getChildWithName ("Content").getChildWithProperty ("id", "Knob").getProperty ("value"), 0.25);

    ScriptProcessorInstrument other;
    other.script->restoreState (state);
    // Lets the message thread run for 50 ms, so that work the restore has posted is done before
    // the compile result is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (snippetTexts (*other.script), snippetTexts (*s.script));
    EXPECT_TRUE (other.script->wasLastCompileOK());
    // The value is 3 from onInit. The 4 would need a note, so this also shows that restoring
    // compiles onNoteOn without calling it.
    EXPECT_EQ ((int) other.evaluate ("y"), 3);
    // The restored script makes no Knob, so there is no component to ask; the value is looked up
    // by name in what the restore kept.
    EXPECT_DOUBLE_EQ ((double) other.script->getRestoredValue ("Knob"), 0.25);
}

TEST (ScriptProcessorCore, AnOlderStateWithContentPropertiesGetsOneDesktopInterface)
{
    ScriptProcessorInstrument s;
    // Turns a current state into the older layout: the tree with the interfaces per device goes,
    // and a bare ContentProperties tree takes its place directly under the state.
    auto state = s.script->exportState();
    state.removeChild (state.getChildWithName (JavascriptProcessor::uiDataId), nullptr);
    state.appendChild (juce::ValueTree ("ContentProperties"), nullptr);

    ScriptProcessorInstrument other;
    other.script->restoreState (state);

    // Exporting again shows what the restore made of it: the single old tree now sits inside the
    // interface data, marked as the Desktop one.
    const auto uiData = other.script->exportState().getChildWithName (JavascriptProcessor::uiDataId);
    ASSERT_EQ (uiData.getNumChildren(), 1);
    EXPECT_EQ (uiData.getChild (0).getProperty (JavascriptProcessor::deviceTypeId).toString(), "Desktop");
}

TEST (ScriptProcessorCore, TwoCompilesInARowKeepTheComponentValues)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var z = 1;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    // As no script line creates this component, a compile that rebuilt the interface from nothing
    // would lose both the component and its value.
    content->addComponent (new TestComponent (content, "Knob"));
    content->getComponentByIndex (0)->setValue (0.5);

    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    // The second compile starts from what the first one left, so a value that was carried over
    // once but not stored again would be lost here.
    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    EXPECT_DOUBLE_EQ ((double) content->getComponentByIndex (0)->getValue(), 0.5);
}

TEST (ScriptProcessorCore, TheMidiFactoryCreatesTheScriptProcessorByItsTypeId)
{
    ScriptProcessorInstrument s;
    MidiProcessorFactoryType factory (s.sine);

    auto created = factory.createProcessor (MidiProcessorFactoryType::scriptProcessorIndex, "Made");
    // The factory must return a processor before the other checks may touch it; getName gives the
    // name of the type, not the "Made" passed in as the id.
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getType(), juce::Identifier ("ScriptProcessor"));
    EXPECT_EQ (created->getName(), "Script Processor");
    EXPECT_EQ (created->getDescription(), "MIDI Processor that allows scripting.");
}

} // namespace orvo

namespace orvo
{

TEST (ScriptProcessorCore, ASavedTreeWithAScriptProcessorRebuildsAndCompilesIt)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var restored = 5;", "restored = 6;")).r.wasOk());

    const auto tree = s.instrument.getMainSynthChain()->exportState();

    testing::TestInstrumentProcessor other;
    // The plain test instrument needs the script processors installed before the restore, because
    // the saved tree names a processor type that has to be creatable at that moment.
    installScriptProcessors (other);
    other.getMainSynthChain()->restoreState (tree);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    ProcessorIterator<JavascriptMidiProcessor> it (other.getMainSynthChain());
    auto* rebuilt = it.next();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getId(), "Script");
    EXPECT_TRUE (rebuilt->wasLastCompileOK());
    // The restored variable holds 5, which only the onInit of the rebuilt script sets; onNoteOn
    // would have made it 6.
    EXPECT_EQ ((int) rebuilt->getScriptEngine()->evaluate ("restored"), 5);
}

} // namespace orvo

namespace orvo
{

// Stored states from outside, broken in the ways a hand-edited or damaged preset is: the
// processor does not crash and still compiles. A script whose callbacks can't all be found
// gives its texts to the callbacks above the first one missing (counted from the last) and
// leaves the others as they were.
TEST (ScriptProcessorCore, AMalformedStoredStateReplacesOnlyTheCallbacksItCouldSplit)
{
    // Makes one valid state that the cases below damage in turn. Its variable fromState tells the
    // new texts apart from those the target already has, which use before.
    ScriptProcessorInstrument source;
    ASSERT_TRUE (source.compile (ScriptProcessorInstrument::makeScript ("var fromState = 1;", "fromState = 2;")).r.wasOk());
    auto* sourceContent = source.script->getScriptingContent();
    sourceContent->addComponent (new TestComponent (sourceContent, "Knob"));
    const auto good = source.script->exportState();

    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> damage;
        // Counts from snippet 0, because the split fills the snippets from the last one down: if
        // it stops at index n, the snippets 0 to n keep their texts and numKept is n + 1.
        int numKept;    // the first snippets that keep their texts; -1: all take the new script
    };

    const Case cases[] = {
        { "no script", [] (juce::ValueTree& v) { v.removeProperty (JavascriptProcessor::scriptId, nullptr); }, 6 },
        { "a number as script", [] (juce::ValueTree& v) { v.setProperty (JavascriptProcessor::scriptId, 1.0e308, nullptr); }, 6 },
        { "a callback missing", [] (juce::ValueTree& v)
            {
                // Dropping one letter hides onNoteOff, index 2. The callbacks 5, 4 and 3 are found
                // and taken, then the split stops, so the snippets 0, 1 and 2 stay: numKept is 3.
                v.setProperty (JavascriptProcessor::scriptId, v[JavascriptProcessor::scriptId].toString().replace ("function onNoteOff(", "function onNoteOf("), nullptr);
            }, 3 },
        { "callbacks out of order", [] (juce::ValueTree& v)
            {
                // Swaps the names of onTimer and onNoteOn by way of a temporary name; without it
                // the third replacement could not tell the two apart. From the end, onControl (5)
                // and then the early onTimer (4) are cut off, which takes onController (3) along,
                // so 3 is the first one missing and four snippets stay.
                v.setProperty (JavascriptProcessor::scriptId, ScriptProcessorInstrument::makeScript ("var fromState = 1;")
                                                                   .replace ("function onTimer(", "function onTmp(")
                                                                   .replace ("function onNoteOn(", "function onTimer(")
                                                                   .replace ("function onTmp(", "function onNoteOn("), nullptr);
            }, 4 },
        { "an extra callback", [] (juce::ValueTree& v)
            {
                // The unknown function stands behind onControl, so the six known callbacks are
                // still found in order and the split succeeds.
                v.setProperty (JavascriptProcessor::scriptId, v[JavascriptProcessor::scriptId].toString() + "function onUnknown()\n{\n}\n", nullptr);
            }, -1 },
        { "an unknown external script", [] (juce::ValueTree& v) { v.setProperty (JavascriptProcessor::scriptId, "{EXTERNAL_SCRIPT}nowhere.cjs", nullptr); }, 6 },
        { "a compressed script of garbage", [] (juce::ValueTree& v) { v.setProperty (JavascriptProcessor::scriptId, "{EXTERNAL_SCRIPT}{EXTERNAL_SCRIPT}%%%.cjs", nullptr); }, 6 },
        { "interface data of foreign trees", [] (juce::ValueTree& v)
            {
                // A ValueTree is a handle to shared data, so changes made through this child also
                // change the state it was taken from.
                auto ui = v.getChildWithName (JavascriptProcessor::uiDataId);
                ui.removeAllChildren (nullptr);
                juce::ValueTree odd ("Unexpected");
                // Puts a number where a device name is expected, on a tree of an unknown type, so
                // neither the name nor the type matches what the restore looks for.
                odd.setProperty (JavascriptProcessor::deviceTypeId, 1.0e308, nullptr);
                odd.appendChild (juce::ValueTree ("Component"), nullptr);
                ui.appendChild (odd, nullptr);
            }, -1 },
        { "values of the wrong kind", [] (juce::ValueTree& v)
            {
                auto values = v.getChildWithName ("Content");
                juce::ValueTree knob ("Knob");
                knob.setProperty ("value", "not a number", nullptr);
                values.appendChild (knob, nullptr);
                juce::ValueTree huge ("Huge");
                // Infinity is a valid double but no usable control value; the text above covers a
                // value that is no number at all.
                huge.setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);
                values.appendChild (huge, nullptr);
            }, -1 },
    };

    for (const auto& c : cases)
    {
        ScriptProcessorInstrument s;
        // Starts from a compiled script of its own, so that snippets the restore leaves alone hold
        // known texts and still compile.
        ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var before = 1;", "before = 2;")).r.wasOk());
        const auto textsBefore = snippetTexts (*s.script);

        // The copy has to be a deep one: damaging the shared tree would carry the damage of one
        // case into the next.
        auto state = good.createCopy();
        c.damage (state);
        s.script->restoreState (state);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        const auto textsAfter = snippetTexts (*s.script);

        // With -1 it is enough that onInit took the new text: it is filled last, so the split must
        // have got through the others. The other cases compare just the snippets that must stay.
        if (c.numKept < 0)
            EXPECT_TRUE (textsAfter[0].contains ("fromState")) << c.name;
        else
            for (int i = 0; i < c.numKept; ++i)
                EXPECT_EQ (textsAfter[i], textsBefore[i]) << c.name << ", snippet " << i;

        // Whatever mix of old and new snippets results, it must compile. In the case with
        // onNoteOff missing, the old onInit and onNoteOn run together with the new onController,
        // onTimer and onControl.
        EXPECT_TRUE (s.script->wasLastCompileOK()) << c.name << ": " << s.script->getLastErrorMessage().getErrorMessage();
    }
}

} // namespace orvo

namespace orvo
{
namespace
{
TEST (ScriptProcessorCore, DataObjectsAScriptRegistersLiveInTheProcessorAndTheirCountsGoWithItsState)
{
    using DT = kurn::ExternalData::DataType;

    ScriptProcessorInstrument s;
    // The argument is a slot index, not a count. Asking for table 2 makes the slots 0, 1 and 2, so
    // there are 3 tables; slider pack 0 makes one.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("const var t = Engine.createAndRegisterTableData (2);"
                                                                      "const var p = Engine.createAndRegisterSliderPackData (0);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    EXPECT_EQ (s.script->getNumDataObjects (DT::Table), 3);
    EXPECT_EQ (s.script->getNumDataObjects (DT::SliderPack), 1);
    EXPECT_EQ (s.script->getNumDataObjects (DT::AudioFile), 0);

    // A bare tree is enough, because saveScript writes its properties into the tree it is given;
    // the counts are stored under one property for each data type.
    juce::ValueTree state ("Processor");
    s.script->saveScript (state);
    EXPECT_EQ ((int) state.getProperty (kurn::ExternalData::getNumIdentifier (DT::Table)), 3);
    EXPECT_EQ ((int) state.getProperty (kurn::ExternalData::getNumIdentifier (DT::SliderPack)), 1);

    // Another processor restored from that state has the slots before its script runs.
    ScriptProcessorInstrument other;
    other.script->restoreScript (state);
    EXPECT_EQ (other.script->getNumDataObjects (DT::Table), 3);
    EXPECT_EQ (other.script->getNumDataObjects (DT::SliderPack), 1);
}
} // namespace
} // namespace orvo

namespace orvo
{

// The mark covers every script processor of the chain while the scope lives and nothing
// after it; a processor deleted while the scope lives is skipped at its end.
TEST (ScriptProcessorCore, AMergeMarkHoldsEveryScriptOfTheChainOnlyWhileItLives)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var a = 1;", "a = 2;")));

    auto* second = new JavascriptMidiProcessor (&s.instrument, "Second");
    second->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (second, nullptr);

    auto* third = new JavascriptMidiProcessor (&s.instrument, "Third");
    third->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (third, nullptr);

    // The merged text before the mark is the reference: marking must not change what
    // mergeCallbacksToScript returns.
    juce::String before;
    s.script->mergeCallbacksToScript (before);

    {
        const JavascriptProcessor::ScopedMergeMark mark (&s.instrument);

        // Three are marked: the fixture's own script and the two added above.
        EXPECT_EQ (mark.getNumMarked(), 3);
        EXPECT_TRUE (s.script->isMergeMarked());
        EXPECT_TRUE (second->isMergeMarked());
        EXPECT_TRUE (third->isMergeMarked());

        juce::String during;
        s.script->mergeCallbacksToScript (during);
        EXPECT_EQ (during, before);

        // Takes the third processor away while the mark still refers to it, so the end of this
        // block must get by without it. It is not asked again below, since its pointer is no
        // longer valid.
        s.sine->getMidiProcessorChain()->getHandler()->remove (third);
    }

    EXPECT_FALSE (s.script->isMergeMarked());
    EXPECT_FALSE (second->isMergeMarked());
}

TEST (ScriptProcessorCore, AMergeMarkWithoutAControllerMarksNothing)
{
    // A null controller is allowed and gives an empty mark, and its destructor has nothing to
    // undo.
    const JavascriptProcessor::ScopedMergeMark mark (nullptr);
    EXPECT_EQ (mark.getNumMarked(), 0);
}

//==============================================================================
namespace
{
/** The broadcaster a script value holds, as the processor's list holds it. */
WeakCallbackHolder::CallableObject* callableOf (const juce::var& v)
{
    // Gives null both for a value that holds no object and for an object of another kind, so
    // callers check the result before they rely on it.
    return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject());
}

// Copies the list into an array, so that one comparison covers the members, their number and their
// order.
juce::Array<WeakCallbackHolder::CallableObject*> listedObjects (const WeakCallbackHolder::CallableObjectManager& m)
{
    juce::Array<WeakCallbackHolder::CallableObject*> list;

    for (int i = 0; i < m.getNumCallableObjects(); ++i)
        list.add (m.getCallableObject (i));

    return list;
}

// Counts the clearing messages of a processor. It can be weakly referenced, as the listener list
// needs for the objects registered with it.
struct ClearCounter
{
    int numCleared = 0;
    JUCE_DECLARE_WEAK_REFERENCEABLE (ClearCounter)
};
} // namespace

TEST (ScriptProcessorCore, EveryBroadcasterIsOnItsProcessorsListWhileItLivesInTheOrderOfCreation)
{
    ScriptProcessorInstrument s;
    // The third broadcaster loses its last reference when passing is set to 0, so it is destroyed
    // while the script is still in onInit.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var first = Engine.createBroadcaster({ id: "First", args: ["a"] });
        const var second = Engine.createBroadcaster({ id: "Second", args: ["a", "b"] });
        var passing = Engine.createBroadcaster({ id: "Passing", args: ["a"] });
        passing = 0;
    )"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto& list = static_cast<WeakCallbackHolder::CallableObjectManager&> (*s.script);
    const juce::Array<WeakCallbackHolder::CallableObject*> expected { callableOf (s.evaluateLocked ("first")),
                                                                      callableOf (s.evaluateLocked ("second")) };
    // Guards the comparison below: if both lookups failed, the expected list would hold null
    // pointers and say nothing about the broadcasters.
    ASSERT_NE (expected[0], nullptr);
    EXPECT_EQ (listedObjects (list), expected) << "the dropped broadcaster took itself out";

    // Adding one that is listed changes nothing.
    list.registerCallableObject (expected[1]);
    EXPECT_EQ (listedObjects (list), expected);
}

TEST (ScriptProcessorCore, ACompileForgetsTheOldScriptsBroadcastersAndTellsTheListeners)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var old = Engine.createBroadcaster({ id: "Old", args: ["a"] });
    )")).r.wasOk());

    ClearCounter counter;
    s.script->callableObjectsCleared.addListener (counter, [] (ClearCounter& c, int) { ++c.numCleared; }, false);

    // Kept alive from here, the old broadcaster outlives the engine that made it: only the
    // compile's clearing takes it off the list.
    const auto kept = s.evaluateLocked ("old");
    // Checks that the kept object is listed before the next compile; otherwise its absence
    // afterwards would prove nothing.
    ASSERT_EQ (listedObjects (*s.script), juce::Array<WeakCallbackHolder::CallableObject*> { callableOf (kept) });

    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var fresh = Engine.createBroadcaster({ id: "Fresh", args: ["a"] });
    )")).r.wasOk());
    // The listeners hear of the clearing through the message loop, so the count is still open
    // until the loop has run.
    testing::runMessageLoopFor (50);

    EXPECT_EQ (counter.numCleared, 1);
    EXPECT_EQ (listedObjects (*s.script), juce::Array<WeakCallbackHolder::CallableObject*> { callableOf (s.evaluateLocked ("fresh")) });

    // A compile that fails still starts with an empty list.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var b = Engine.createBroadcaster({ id: \"B\", args: [\"a\"] });",
                                                                  "var x = ;")).r.failed());
    testing::runMessageLoopFor (50);
    // The failed compile adds one more clearing, 1 + 1 = 2, because the list is emptied before the
    // script is parsed and not after it succeeded.
    EXPECT_EQ (counter.numCleared, 2);
    EXPECT_EQ (listedObjects (*s.script), juce::Array<WeakCallbackHolder::CallableObject*> { callableOf (s.evaluateLocked ("b")) })
        << "only the broadcaster that onInit made before the error";
}

// The clearing is told asynchronously: a listener may delete the processor whose list it
// hears, and a broadcaster that outlives its processor goes without touching it.
TEST (ScriptProcessorCore, AClearingListenerMayDeleteTheProcessorAndABroadcasterMayOutliveIt)
{
    ScriptProcessorInstrument s;
    // The test owns this processor itself and puts it in no chain, so that the listener below can
    // delete it by resetting the pointer.
    auto p = std::make_unique<JavascriptMidiProcessor> (&s.instrument, "Owned");
    p->setOwnerSynth (s.sine);
    ASSERT_TRUE (p->parseSnippetsFromString (ScriptProcessorInstrument::makeScript (
        "const var b = Engine.createBroadcaster({ id: \"B\", args: [\"a\"] });")));

    // The result starts as a failure, so a compile that returned without calling back would count
    // as failed. The callback writes to a local variable, so it must be called before
    // compileScript returns.
    const auto compileOwned = [&p]
    {
        auto result = juce::Result::fail ("not compiled");
        p->compileScript ([&result] (const JavascriptProcessor::SnippetResult& r) { result = r.r; });
        return result;
    };

    ASSERT_TRUE (compileOwned().wasOk());
    // Delivers what the first compile has posted before the listener is added, so that its count
    // starts with the second compile.
    testing::runMessageLoopFor (20);

    // Declared outside the locked block so that the reference lasts past the processor's end; the
    // lock covers just the access to the engine.
    juce::var kept;

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        kept = p->getScriptEngine()->evaluate ("b");
    }

    ASSERT_NE (callableOf (kept), nullptr);
    ASSERT_EQ (p->getNumCallableObjects(), 1);

    ClearCounter counter;
    // The listener deletes the very object whose message it is handling, so the sender must not
    // touch its members once this call returns. Capturing p by reference lets the reset reach the
    // test's own pointer.
    p->callableObjectsCleared.addListener (counter, [&p] (ClearCounter& c, int)
    {
        ++c.numCleared;
        p.reset();
    }, false);

    compileOwned();
    testing::runMessageLoopFor (50);

    // Exactly one call: after the reset there is no processor left to send another, and the null
    // pointer below confirms that the deletion took place inside the listener.
    EXPECT_EQ (counter.numCleared, 1);
    EXPECT_EQ (p, nullptr);

    // The broadcaster of the deleted processor's first engine goes last.
    kept = juce::var();
}

//==============================================================================
namespace
{
struct HitRecorder  : public OrvoJavascriptEngine::Breakpoint::Listener
{
    void breakpointWasHit (int index) override     { hits.add (index); }
    juce::Array<int> hits;
};

/** "line:column:hit" of the processor's breakpoint at a line, "-1" for none. */
juce::String describeBreakpoint (const JavascriptProcessor& p, const juce::Identifier& id, int line)
{
    const auto b = p.getBreakpointForLine (id, line);

    // A line number of -1 with a null snippet id means that nothing was found. With an id set the
    // answer is "no line", so a half-filled breakpoint can't pass for none in the comparisons.
    if (b.lineNumber == -1)
        return b.snippetId.isNull() ? "-1" : "no line";

    return juce::String (b.lineNumber) + ":" + juce::String (b.colNumber) + ":" + (b.hit ? "hit" : "-");
}
} // namespace

TEST (ScriptProcessorCore, BreakpointsToggleByLineRecompileAndMarkTheOneTheEngineHit)
{
    ScriptProcessorInstrument s;
    // Counts compiles in Globals, which outlives a single compile; a variable of the script itself
    // would start anew each time.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (
        "Globals.compiles = isDefined(Globals.compiles) ? Globals.compiles + 1 : 1;")).r.wasOk());
    const auto compiles = [&s] { return (int) s.evaluateLocked ("Globals.compiles"); };
    ASSERT_EQ (compiles(), 1);
    EXPECT_FALSE (s.script->anyBreakpointsActive());

    // The order of these calls sets the indices: onNoteOn 3 is 0, onNoteOn 5 is 1 and onInit 3 is
    // 2. The first compile and the three toggles give the 4 below.
    s.script->toggleBreakpoint ("onNoteOn", 3, 1);
    s.script->toggleBreakpoint ("onNoteOn", 5, 2);
    s.script->toggleBreakpoint ("onInit", 3, 0);
    EXPECT_EQ (compiles(), 4) << "every toggle compiles";
    EXPECT_TRUE (s.script->anyBreakpointsActive());

    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOn", 5), "5:2:-");
    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOn", 4), "-1");
    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOff", 5), "-1");

    struct Range { const char* id; juce::Range<int> lines; juce::Array<int> expected; };
    const Range ranges[] = {
        { "onNoteOn", { 3, 5 }, { 3 } },        // the end of the range is outside it
        { "onNoteOn", { 0, 10 }, { 3, 5 } },
        { "onInit", { 0, 10 }, { 3 } },
        { "onTimer", { 0, 10 }, {} },
    };

    for (const auto& r : ranges)
    {
        // A new array for each case, so lines found for one range can't turn up in the next.
        juce::Array<int> lines;
        s.script->getBreakpointLinesInRange (r.id, r.lines, lines);
        EXPECT_EQ (lines, r.expected) << r.id << " " << r.lines.getStart() << ".." << r.lines.getEnd();
    }

    // The same line toggles off, whatever the column; the others keep their places.
    s.script->toggleBreakpoint ("onNoteOn", 3, 9);
    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOn", 3), "-1");
    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOn", 5), "5:2:-");

    // A breakpoint the engine reports as hit (here by a native object that raises it) marks
    // that one only and reaches the processor's listeners.
    HitRecorder recorder;
    s.script->addBreakpointListener (&recorder);
    // Stands in for a breakpoint in running code. It is registered after the last toggle of the
    // test, since a toggle compiles the script again and the object has to be known to the engine
    // that executes the call.
    auto* debugger = new juce::DynamicObject();
    debugger->setMethod ("stop", [] (const juce::var::NativeFunctionArgs&) -> juce::var
    {
        // The last argument is the breakpoint's index. Toggling off onNoteOn 3 moved the others
        // down, so onNoteOn 5 is now 0 and onInit 3 is 1, the index the recorder must receive.
        throw OrvoJavascriptEngine::Breakpoint ("onInit", {}, 3, 0, 0, 1);
    });
    s.script->getScriptEngine()->registerNativeObject ("Debugger", debugger);

    {
        const juce::ScopedLock sl (s.instrument.getLockForType (LockHelpers::ScriptLock));
        // The thrown breakpoint does not leave execute as an exception: it comes back as a failed
        // result.
        EXPECT_TRUE (s.script->getScriptEngine()->execute ("Debugger.stop();").failed());
    }

    EXPECT_EQ (recorder.hits, juce::Array<int> { 1 });
    EXPECT_EQ (describeBreakpoint (*s.script, "onInit", 3), "3:0:hit");
    EXPECT_EQ (describeBreakpoint (*s.script, "onNoteOn", 5), "5:2:-");

    // The recorder is a local object that is destroyed before the processor, so it has to leave
    // the listener list first.
    s.script->removeBreakpointListener (&recorder);
    s.script->removeAllBreakpoints();
    EXPECT_FALSE (s.script->anyBreakpointsActive());
    // One first compile, three toggles on, one toggle off and one for removing all: 1 + 3 + 1 + 1
    // = 6. Running into the breakpoint compiled nothing.
    EXPECT_EQ (compiles(), 6);
}

namespace
{
/** Counts the repaints asked of the component it caches for, without a window. */
struct RepaintCounter  : public juce::CachedComponentImage
{
    explicit RepaintCounter (int& n) : numRepaints (n) {}

    void paint (juce::Graphics&) override {}
    // Returning false tells the component that the repaint is dealt with here, so it goes no
    // further towards a parent or window.
    bool invalidateAll() override                           { ++numRepaints; return false; }
    bool invalidate (const juce::Rectangle<int>&) override  { ++numRepaints; return false; }
    void releaseResources() override {}

    int& numRepaints;
};
} // namespace

TEST (ScriptProcessorCore, AHitBreakpointRepaintsTheEditorsLaterAndTheEndOfAHitDoesNot)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var x = 1;")).r.wasOk());
    s.script->toggleBreakpoint ("onInit", 1, 0);

    // Declared before the editor so that it outlives the counter image, which keeps a reference to
    // it and is owned by the component.
    int numRepaints = 0;
    juce::Component editor;
    editor.setSize (100, 20);
    // A component that is not visible drops a repaint before it reaches the cached image, so the
    // flag is needed although there is no window.
    editor.setVisible (true);
    editor.setCachedComponentImage (new RepaintCounter (numRepaints));
    s.script->addRepaintListener (&editor);

    struct Case { int index; int repaints; };
    // Index 0 is the breakpoint toggled above and asks for one repaint; -1 reports the end of a
    // hit and asks for none.
    const Case cases[] = { { 0, 1 }, { -1, 0 } };

    for (const auto& c : cases)
    {
        // Runs off repaints still waiting from the setup or the case before, and then sets the
        // count to zero, so that just this case is measured.
        testing::runMessageLoopFor (20);
        numRepaints = 0;

        s.script->breakpointWasHit (c.index);
        EXPECT_EQ (numRepaints, 0) << c.index << ": the editors repaint on the message thread, later";

        testing::runMessageLoopFor (50);
        EXPECT_EQ (numRepaints, c.repaints) << c.index;
    }

    s.script->removeRepaintListener (&editor);
}

//==============================================================================
namespace
{
/** Sets the device type for a test and back to Desktop at its end. */
struct ScopedDeviceType
{
    explicit ScopedDeviceType (int type)    { DeviceType::setCurrentForTesting (type); }
    // Goes back to Desktop whatever was set before. The type is set by a static call and would
    // otherwise carry over into the tests that follow.
    ~ScopedDeviceType()                     { DeviceType::setCurrentForTesting (DeviceType::Desktop); }
};

/** The "x" of the knob in an interface tree. */
int knobX (const juce::ValueTree& contentProperties)
{
    // The default of -1 keeps a missing knob, or one without a stored x, apart from a knob placed
    // at 0.
    return (int) contentProperties.getChildWithProperty ("id", "Knob").getProperty ("x", -1);
}
} // namespace

TEST (ScriptProcessorCore, AnotherDeviceTypeGetsItsOwnCopyOfTheDesktopInterfaceOnlyWhenAskedToOverwrite)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("const var Knob = Content.addKnob(\"Knob\", 10, 0);")).r.wasOk());
    auto& p = *s.script;
    // This is a handle to the live tree, not a copy. Comparing two ValueTrees asks whether they
    // are the same tree, so equality below means shared data and inequality a separate copy, even
    // if the contents match.
    const auto desktop = p.getContentPropertiesForDevice (DeviceType::Desktop);
    ASSERT_EQ (knobX (desktop), 10);

    // Without data of its own a device type sees the desktop interface.
    EXPECT_TRUE (p.hasUIDataForDeviceType (DeviceType::Desktop));
    EXPECT_FALSE (p.hasUIDataForDeviceType (DeviceType::iPad));
    EXPECT_EQ (p.getContentPropertiesForDevice (DeviceType::iPad), desktop);

    p.createUICopyFromDesktop();
    EXPECT_EQ (p.getInterfaceData().getNumChildren(), 1) << "the desktop copies nothing onto itself";

    // From here to the end of the test the current device is the iPad, so the same call that did
    // nothing above now has a target to copy to.
    ScopedDeviceType ipad (DeviceType::iPad);
    p.createUICopyFromDesktop();
    ASSERT_TRUE (p.hasUIDataForDeviceType (DeviceType::iPad));
    auto ipadData = p.getContentPropertiesForDevice (DeviceType::iPad);
    EXPECT_NE (ipadData, desktop);
    EXPECT_EQ (ipadData["DeviceType"].toString(), "iPad");
    EXPECT_EQ (knobX (ipadData), 10);
    EXPECT_EQ (p.getContent()->getContentProperties(), ipadData) << "the copy is the interface now";
    EXPECT_NE (p.getContent()->getComponentById ("Knob"), nullptr) << "rebuilt from the copy";

    // A second copy asks first; "no" keeps the device's own changes.
    ipadData.getChildWithProperty ("id", "Knob").setProperty ("x", 99, nullptr);
    p.createUICopyFromDesktop();
    // The question is recorded by its title, and without another answer provider it counts as a
    // no, so the 99 stays.
    EXPECT_EQ (s.windowTitles, juce::StringArray ("Overwrite existing data"));
    EXPECT_EQ (knobX (p.getContentPropertiesForDevice (DeviceType::iPad)), 99);

    // Answers every later question with yes, so the next copy replaces the iPad's tree and x goes
    // from 99 back to the desktop's 10.
    MessageWithIcon::setAnswerProvider ([] (MessageWithIcon::WindowKind, const juce::String&, const juce::String&) { return juce::var (true); });
    p.createUICopyFromDesktop();
    EXPECT_EQ (knobX (p.getContentPropertiesForDevice (DeviceType::iPad)), 10) << "overwritten with the desktop's";
    // Overwriting replaces the old copy and adds none: one desktop tree and one iPad tree remain.
    EXPECT_EQ (p.getInterfaceData().getNumChildren(), 2);

    // Switching shows the device's data, or the first when it has none.
    p.setDeviceTypeForInterface (DeviceType::iPhone);
    // The iPhone has no tree of its own, so the content falls back to the first one, which is the
    // desktop's.
    EXPECT_EQ (p.getContent()->getContentProperties(), desktop);
    p.setDeviceTypeForInterface (DeviceType::iPad);
    EXPECT_EQ (p.getContent()->getContentProperties()["DeviceType"].toString(), "iPad");

    // A restored state picks the current device type's interface.
    p.getContentPropertiesForDevice (DeviceType::iPad).getChildWithProperty ("id", "Knob").setProperty ("tooltip", "iPad only", nullptr);
    // The tooltip set just before exists in the iPad tree alone, so finding it after the restore
    // shows which of the two trees was picked.
    const auto saved = p.exportState();

    auto* copy = new JavascriptMidiProcessor (&s.instrument, "Copy");
    copy->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (copy, nullptr);
    copy->restoreState (saved);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (copy->getInterfaceData().getNumChildren(), 2);
    EXPECT_EQ (copy->getContent()->getContentProperties()["DeviceType"].toString(), "iPad");
    EXPECT_EQ (copy->getContent()->getContentProperties().getChildWithProperty ("id", "Knob")["tooltip"].toString(), "iPad only");
}

} // namespace orvo

namespace orvo
{
namespace
{
    /** A script processor that notes the dispatch state while its API is set up. */
    struct DispatchStateRecordingScript  : public JavascriptMidiProcessor
    {
        using JavascriptMidiProcessor::JavascriptMidiProcessor;

        void registerApiClasses() override
        {
            // The base class does its setup first; the state is read right after it, in the middle
            // of the compile, at a point the test could not reach from outside.
            JavascriptMidiProcessor::registerApiClasses();
            stateDuringCompile = getMainController()->getRootDispatcher().getState();
        }

        // Starts with a state that the test expects nowhere, so if the compile did not call
        // registerApiClasses the check for Paused would fail.
        dispatch::State stateDuringCompile = dispatch::State::Shutdown;
    };
}

TEST (ScriptProcessorCore, ACompilePausesTheDispatchLibraryUntilItEnds)
{
    ScriptProcessorInstrument s;
    auto* recording = new DispatchStateRecordingScript (&s.instrument, "Recording");
    recording->setOwnerSynth (s.sine);
    s.sine->getMidiProcessorChain()->getHandler()->add (recording, nullptr);

    ASSERT_TRUE (recording->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var x = 1;")));
    // Makes sure the dispatcher runs beforehand; otherwise the Running after the compile would not
    // show that the pause was lifted.
    ASSERT_EQ (s.instrument.getRootDispatcher().getState(), dispatch::State::Running);

    // Calls the compile directly and gets its result back, so the state on the next lines is the
    // one right after it ended, with no message loop in between.
    const auto r = recording->compileInternal();

    EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_EQ (recording->stateDuringCompile, dispatch::State::Paused);
    EXPECT_EQ (s.instrument.getRootDispatcher().getState(), dispatch::State::Running);
}

} // namespace orvo

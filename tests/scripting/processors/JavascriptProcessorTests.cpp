#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

using testing::ScriptProcessorInstrument;
using testing::TestComponent;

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
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("reg x = 41; x += 1;", "x = 7;"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_EQ (r.c, 6);
    EXPECT_TRUE (s.script->wasLastCompileOK());
    EXPECT_EQ ((int) s.evaluate ("x"), 42);
    EXPECT_TRUE (s.script->getSnippet (1)->isActive());
    EXPECT_FALSE (s.script->getSnippet (4)->isActive());
}

TEST (ScriptProcessorCore, ACompileErrorInOnNoteOnReportsItsSnippetAfterOnInitRan)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript ("var ran = 1;", "var x = ;"));

    EXPECT_TRUE (r.r.failed());
    EXPECT_EQ (r.c, 1);
    EXPECT_FALSE (s.script->wasLastCompileOK());
    EXPECT_EQ ((int) s.evaluate ("ran"), 1);
}

TEST (ScriptProcessorCore, MergingAndSplittingGiveBackTheSnippetTexts)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var a = 1;", "a = 2;", "a = 3;", "a = 4;", "a = 5;", "a = 6;")));

    const auto before = snippetTexts (*s.script);
    juce::String merged;
    s.script->mergeCallbacksToScript (merged);

    ScriptProcessorInstrument other;
    ASSERT_TRUE (other.script->parseSnippetsFromString (merged));
    EXPECT_EQ (snippetTexts (*other.script), before);
    EXPECT_TRUE (before[0].startsWith ("var a = 1;"));
    EXPECT_TRUE (before[5].startsWith ("function onControl("));
}

// A script that lacks a callback leaves every snippet as it was, not only those below the
// missing callback.
TEST (ScriptProcessorCore, AScriptWithoutOnTimerLeavesEverySnippetUnchanged)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.script->parseSnippetsFromString (ScriptProcessorInstrument::makeScript ("var old = 1;", "old = 2;")));
    const auto before = snippetTexts (*s.script);

    juce::String broken;
    broken << "var fresh = 1;\n"
           << "function onNoteOn()\n{\n}\n" << "function onNoteOff()\n{\n}\n"
           << "function onController()\n{\n}\n" << "function onControl(number, value)\n{\n fresh = 2;\n}\n";

    EXPECT_FALSE (s.script->parseSnippetsFromString (broken));
    EXPECT_EQ (snippetTexts (*s.script), before);
    EXPECT_EQ (s.windowTitles, juce::StringArray ("Invalid script"));
}

TEST (ScriptProcessorCore, ASnippetOfBlankLinesIsInactiveAndOneCharacterMakesItActive)
{
    ScriptProcessorInstrument s;
    auto* snippet = s.script->getSnippet (1);

    snippet->replaceContent (snippet->getEmptyText() + "\n\n  \n");
    EXPECT_FALSE (snippet->isActive());

    snippet->replaceContent ("function onNoteOn()\n{\n\tx\n}\n");
    EXPECT_TRUE (snippet->isActive());

    EXPECT_EQ (s.script->getSnippet (0)->getEmptyText(), " ");
    EXPECT_EQ (s.script->getSnippet (5)->getEmptyText(), "function onControl(number, value)\n{\n\t\n}\n ");
}

TEST (ScriptProcessorCore, TheStateRoundTripsTheScriptTheValuesAndTheInterfaceData)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var y = 3;", "y = 4;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));
    content->getComponent (0)->setValue (0.25);

    const auto state = s.script->exportState();
    EXPECT_TRUE (state.getProperty (JavascriptProcessor::scriptId).toString().contains ("function onNoteOn()"));
    EXPECT_TRUE (state.getChildWithName (JavascriptProcessor::uiDataId).isValid());
    EXPECT_DOUBLE_EQ ((double) state.getChildWithName ("Content").getChildWithName ("Knob").getProperty ("value"), 0.25);

    ScriptProcessorInstrument other;
    other.script->restoreState (state);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (snippetTexts (*other.script), snippetTexts (*s.script));
    EXPECT_TRUE (other.script->wasLastCompileOK());
    EXPECT_EQ ((int) other.evaluate ("y"), 3);
    EXPECT_DOUBLE_EQ ((double) other.script->getRestoredValue ("Knob"), 0.25);
}

TEST (ScriptProcessorCore, AnOlderStateWithContentPropertiesGetsOneDesktopInterface)
{
    ScriptProcessorInstrument s;
    auto state = s.script->exportState();
    state.removeChild (state.getChildWithName (JavascriptProcessor::uiDataId), nullptr);
    state.appendChild (juce::ValueTree ("ContentProperties"), nullptr);

    ScriptProcessorInstrument other;
    other.script->restoreState (state);

    const auto uiData = other.script->exportState().getChildWithName (JavascriptProcessor::uiDataId);
    ASSERT_EQ (uiData.getNumChildren(), 1);
    EXPECT_EQ (uiData.getChild (0).getProperty (JavascriptProcessor::deviceTypeId).toString(), "Desktop");
}

TEST (ScriptProcessorCore, TwoCompilesInARowKeepTheComponentValues)
{
    ScriptProcessorInstrument s;
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("var z = 1;")).r.wasOk());

    auto* content = s.script->getScriptingContent();
    content->addComponent (new TestComponent (content, "Knob"));
    content->getComponent (0)->setValue (0.5);

    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    ASSERT_TRUE (s.compileSnippets().r.wasOk());
    EXPECT_DOUBLE_EQ ((double) content->getComponent (0)->getValue(), 0.5);
}

TEST (ScriptProcessorCore, TheMidiFactoryCreatesTheScriptProcessorByItsTypeId)
{
    ScriptProcessorInstrument s;
    MidiProcessorFactoryType factory (s.sine);

    auto created = factory.createProcessor (MidiProcessorFactoryType::scriptProcessorIndex, "Made");
    ASSERT_NE (created, nullptr);
    EXPECT_EQ (created->getType(), juce::Identifier ("ScriptProcessor"));
    EXPECT_EQ (created->getName(), "Script Processor");
    EXPECT_EQ (created->getDescription(), "MIDI Processor that allows scripting.");
}

} // namespace orvo

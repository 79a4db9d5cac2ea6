/*
 * Checks what a script's builder does to the module tree, by compiling small scripts in a fixture
 * instrument and then looking at the tree from outside. Scripts to be linked are embedded in the
 * instrument first, under a file name that the outer script passes to `connectToScript`. Results
 * are read back by evaluating script variables and by finding processors by id. Some effects
 * arrive through the message loop, so the tests run it before they judge.
 */
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

namespace orvo
{
namespace script_builder_connection_tests
{

using testing::ScriptProcessorInstrument;

// Wraps one script in a tree with a single child; its `FileName` must equal the name the outer
// script links to, such as "Child.js".
juce::ValueTree embeddedScript (const char* fileName, const char* content)
{
    juce::ValueTree tree ("ExternalScripts");
    juce::ValueTree child ("Script");
    child.setProperty ("FileName", fileName, nullptr);
    child.setProperty ("Content", content, nullptr);
    tree.appendChild (child, nullptr);
    return tree;
}

TEST (ScriptBuilderConnection, AScriptProcessorItBuiltRunsTheEmbeddedScript)
{
    ScriptProcessorInstrument s;
    const auto childScript = ScriptProcessorInstrument::makeScript ("const var childValue = 42;");
    // Embedded before the compile, because onInit already asks for the file by name.
    s.instrument.setEmbeddedScripts (embeddedScript ("Child.js", childScript.toRawUTF8()));

    // The last two links aim at a gain effect and at a bare number. The compile must still
    // succeed, so neither may raise a script error.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var b = Synth.createBuilder();
        const var child = b.create (b.MidiProcessors.ScriptProcessor, "Child", 0, 0);
        const var gain = b.create ("SimpleGain", "Gain", 0, 3);
        const var connected = b.connectToScript (child, "Child.js");
        b.connectToScript (gain, "Child.js");
        b.connectToScript (17, "Child.js");
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    EXPECT_TRUE (s.evaluate ("connected").isUndefined());

    auto* child = dynamic_cast<JavascriptMidiProcessor*> (findProcessorWithId (s.instrument.getMainSynthChain(), "Child"));
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getConnectedFileReference(), "Child.js");

    // The child compiles on the script thread, after the script that built it.
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;

    // Waits in slices of 20 ms, as the engine may not exist yet or may not have run its onInit.
    while ((child->getScriptEngine() == nullptr || child->getScriptEngine()->evaluate ("childValue") != juce::var (42))
           && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    // The wait also ends at the deadline, so the engine can still be null here.
    ASSERT_NE (child->getScriptEngine(), nullptr);
    EXPECT_EQ (child->getScriptEngine()->evaluate ("childValue"), juce::var (42)) << child->getLastErrorMessage().getErrorMessage();
}

// Keeps the states in order of arrival, so that their number and their values can both be checked.
struct RebuildStateRecorder  : public ScriptingApi::Content::RebuildListener
{
    void contentWasRebuilt() override                           {}
    void contentRebuildStateChanged (bool isRebuilding) override { states.add (isRebuilding); }

    juce::Array<bool> states;
};

TEST (ScriptBuilderConnection, FlushTellsTheInterfaceOnceThatTheTreeIsBuilt)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var b = Synth.createBuilder();
        b.create ("SimpleGain", "Gain", 0, 3);
    )"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    // Delivers what the compile has posted before the recorder joins, so that only the flushes are
    // counted.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    RebuildStateRecorder recorder;
    auto* content = s.script->getScriptingContent();
    ASSERT_NE (content, nullptr);
    content->addRebuildListener (&recorder);

    s.evaluate ("b.flush()");
    s.evaluate ("b.flush()");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    // Exactly one entry: a leading `true`, or a second `false` from the second flush, would fail.
    EXPECT_EQ (recorder.states, juce::Array<bool> { false });
    // The recorder is destroyed before the instrument, so it leaves the list while both exist.
    content->removeRebuildListener (&recorder);
}

// With the audio stopped a linked script compiles at once, inside the compile of the script that
// linked it. When it clears the tree or restores the synth that holds the linking script, that
// synth must stay: deleting it would delete the outer script while its compile still runs.
TEST (ScriptBuilderConnection, ALinkedScriptThatClearsOrRestoresKeepsTheSynthWhoseCompileLinkedIt)
{
    // `otherSynthGoes` tells the cases apart: clearing removes a synth that has no part in the
    // running compile, while restoring "Sine" leaves "Other" alone.
    struct Case { const char* name; const char* childInit; bool otherSynthGoes; };

    const Case cases[] = {
        { "clear",   "const var cb = Synth.createBuilder();\ncb.clear();",                                  true },
        { "restore", "const var sine = Synth.getChildSynth (\"Sine\");\nsine.restoreState (sine.exportState());", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        ScriptProcessorInstrument s;
        const auto childScript = ScriptProcessorInstrument::makeScript (c.childInit);
        s.instrument.setEmbeddedScripts (embeddedScript ("Linked.js", childScript.toRawUTF8()));

        // Looked up by id after the compile, not through this pointer, since the clear case
        // removes the synth.
        auto* other = new SineSynth (&s.instrument, "Other", 4);
        s.instrument.getMainSynthChain()->getHandler()->add (other, nullptr);

        const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
            const var b = Synth.createBuilder();
            const var linked = b.create (b.MidiProcessors.ScriptProcessor, "Linked", 0, 0);
            b.connectToScript (linked, "Linked.js");
            const var after = 7;
        )"));

        auto* mainChain = s.instrument.getMainSynthChain();
        ASSERT_NE (findProcessorWithId (mainChain, "Sine"), nullptr);
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        // `after` is set below the link, so 7 shows that the outer onInit ran on to its end.
        EXPECT_EQ (s.evaluate ("after"), juce::var (7));
        EXPECT_EQ (findProcessorWithId (mainChain, "Other") == nullptr, c.otherSynthGoes);
        EXPECT_NE (findProcessorWithId (mainChain, "Linked"), nullptr);
    }
}

} // namespace script_builder_connection_tests
} // namespace orvo

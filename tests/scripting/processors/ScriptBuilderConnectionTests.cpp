#include "engine/processors/helpers/ProcessorHelpers.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

namespace orvo
{
namespace script_builder_connection_tests
{

using testing::ScriptProcessorInstrument;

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
    s.instrument.setEmbeddedScripts (embeddedScript ("Child.js", childScript.toRawUTF8()));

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

    while ((child->getScriptEngine() == nullptr || child->getScriptEngine()->evaluate ("childValue") != juce::var (42))
           && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

    ASSERT_NE (child->getScriptEngine(), nullptr);
    EXPECT_EQ (child->getScriptEngine()->evaluate ("childValue"), juce::var (42)) << child->getLastErrorMessage().getErrorMessage();
}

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
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    RebuildStateRecorder recorder;
    auto* content = s.script->getScriptingContent();
    ASSERT_NE (content, nullptr);
    content->addRebuildListener (&recorder);

    s.evaluate ("b.flush()");
    s.evaluate ("b.flush()");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);

    EXPECT_EQ (recorder.states, juce::Array<bool> { false });
    content->removeRebuildListener (&recorder);
}

} // namespace script_builder_connection_tests
} // namespace orvo

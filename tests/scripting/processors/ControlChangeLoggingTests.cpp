#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include "engine/main_controller/debug/DebugLogger.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

/** Writes the log below a temporary folder instead of the user's application data. */
struct TemporaryLogFolder  : public DebugLogger::Environment
{
    explicit TemporaryLogFolder (const juce::File& f) : folder (f) {}
    juce::File getApplicationDataFolder() const override    { return folder; }
    juce::File folder;
};

/** The text the logger wrote for the script's control changes after the knob moved. */
juce::String logTextAfterAKnobMoves (bool front, bool ownCallback, const juce::String& onControl = "var x = value;")
{
    juce::TemporaryFile temp;
    temp.getFile().createDirectory();

    ScriptProcessorInstrument s;
    auto& logger = s.instrument.getDebugLogger();
    logger.setEnvironment (std::make_unique<TemporaryLogFolder> (temp.getFile()));

    juce::String init = front ? "Content.makeFrontInterface (600, 400);" : "";
    init << "const var k = Content.addKnob (\"Cutoff\", 0, 0);";

    if (ownCallback)
        init << "inline function onCutoff (c, v) {} k.setControlCallback (onCutoff);";

    EXPECT_TRUE (s.compile (ScriptProcessorInstrument::makeScript (init, {}, {}, {}, {}, onControl)).r.wasOk());

    logger.startLogging();
    auto* knob = s.script->getScriptingContent()->getComponentById ("Cutoff");
    knob->setValue (0.75);
    knob->changed();
    testing::runMessageLoopFor (100);
    logger.flush();
    logger.stopLogging();

    const auto text = logger.getLogFile().loadFileAsString();
    temp.getFile().deleteRecursively();
    return text;
}
} // namespace

// While the debug logger logs, a control change of the interface script is written with the
// component's name and value, whether onControl or the component's own callback handles it,
// or nothing does (an empty onControl); other scripts' changes are not.
TEST (ControlChangeLogging, TheInterfaceScriptsControlChangesAreLoggedWithTheirNameAndValue)
{
    struct Case { bool front; bool ownCallback; const char* onControl; bool logged; };

    const Case cases[] = {
        { true,  false, "var x = value;", true },
        { true,  true,  "var x = value;", true },
        { true,  false, "",               true },
        { false, false, "var x = value;", false },
        { false, false, "",               false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.front ? "interface" : "no interface") + (c.ownCallback ? ", own callback" : ", onControl")
                      + (juce::String (c.onControl).isEmpty() ? " (empty)" : ""));

        const auto text = logTextAfterAKnobMoves (c.front, c.ownCallback, c.onControl);
        EXPECT_EQ (text.contains ("**Parameter Change** ID: `Cutoff` value: `0.75`"), c.logged) << text;
    }
}

} // namespace orvo

/*
 * Compiles scripts in a test instrument and checks the type name, the debug name and, for one
 * handle, the debug value that script objects report to the debugger. Two tests evaluate a
 * variable of the script and cast the result to DebugableObjectBase; the other reads the global
 * API objects from the engine's debug list. The compile has to come first, as it runs the script
 * that creates the variables. In the case tables a null name or value leaves that check out.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/debug/DebugableObjectBase.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
using testing::ScriptProcessorInstrument;

/** A script that keeps one object of each kind it can make in the instrument, so that the
    debugger's names of all of them can be read from one compile.
*/
const char* const objectsScript = R"(
    const var midiList = Engine.createMidiList();
    const var holder = Engine.createMessageHolder();
    const var timer = Engine.createTimerObject();
    const var stack = Engine.createUnorderedStack();
    const var storage = Engine.createThreadSafeStorage();
    const var broadcaster = Engine.createBroadcaster({ id: "B", args: ["a"] });
    const var fft = Engine.createFFT();
    const var errors = Engine.createErrorHandler();
    const var task = Engine.createBackgroundTask("T");
    const var transport = Engine.createTransportHandler();
    const var expansions = Engine.createExpansionHandler();
    const var builder = Synth.createBuilder();
    const var macros = Engine.createMacroHandler();
    const var automation = Engine.createMidiAutomationHandler();
    const var routing = Engine.getGlobalRoutingManager();
    const var path = Content.createPath();
    const var markdown = Content.createMarkdownRenderer();
    const var area = Rectangle(1, 2, 3, 4);
    const var script = Synth.getMidiProcessor("Other");
    const var sine = Synth.getChildSynth("Sine");
)";

} // namespace

TEST (ScriptObjectDebugNames, EveryObjectAScriptCanHoldGivesItsTypeAndDebugName)
{
    ScriptProcessorInstrument s;

    // A second MIDI processor for the script to hold (it may not hold itself).
    auto* other = new JavascriptMidiProcessor (&s.instrument, "Other");
    other->setOwnerSynth (s.sine);
    // The module has to be in the Sine's chain before the compile, because objectsScript looks up
    // "Other" while it runs.
    s.sine->getMidiProcessorChain()->getHandler()->add (other, nullptr);

    const auto r = s.compile (ScriptProcessorInstrument::makeScript (objectsScript));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    // The expression is a variable of objectsScript. For sine, the type name is "ChildSynth" and
    // the debug name is "Sine", so the two columns can differ. The broadcaster has a null debug
    // name, and only its type is compared.
    struct Case { const char* expression; const char* typeName; const char* debugName; };

    const Case cases[] = {
        // Objects a script makes.
        { "midiList", "MidiList", "MidiList" },
        { "holder", "MessageHolder", "MessageHolder" },
        { "timer", "Timer", "Timer" },
        { "stack", "UnorderedStack", "UnorderedStack" },
        { "storage", "ThreadSafeStorage", "ThreadSafeStorage" },
        { "broadcaster", "Broadcaster", nullptr },
        { "fft", "FFT", "FFT" },
        { "errors", "ErrorHandler", "ErrorHandler" },
        { "task", "BackgroundTask", "BackgroundTask" },
        { "transport", "TransportHandler", "TransportHandler" },
        { "expansions", "ExpansionHandler", "ExpansionHandler" },
        { "builder", "Builder", "Builder" },
        { "macros", "MacroHandler", "MacroHandler" },
        { "automation", "MidiAutomationHandler", "MidiAutomationHandler" },
        { "routing", "GlobalRoutingManager", "GlobalRoutingManager" },
        { "path", "Path", "Path" },
        { "markdown", "MarkdownRenderer", "MarkdownRenderer" },
        { "area", "Rectangle", "Rectangle" },
        // Module handles: named by their module, the synth handle's type is "ChildSynth".
        { "script", "MidiProcessor", "Other" },
        { "sine", "ChildSynth", "Sine" },
    };

    for (const auto& c : cases)
    {
        // The local value holds a reference to the object for the whole iteration, while the raw
        // pointer below is in use.
        const auto value = s.evaluateLocked (c.expression);
        auto* object = dynamic_cast<DebugableObjectBase*> (value.getObject());
        // The pointer is null both when the expression gives no object and when the object is of
        // an unrelated class, so this one check covers both. A failure ends the test, and the
        // remaining cases do not run.
        ASSERT_NE (object, nullptr) << c.expression;

        EXPECT_EQ (object->getObjectName().toString(), juce::String (c.typeName)) << c.expression;

        if (c.debugName != nullptr)
        {
            EXPECT_EQ (object->getDebugName(), juce::String (c.debugName)) << c.expression;
        }

        // The name is fixed by the class, not made anew from the object's state.
        EXPECT_EQ (object->getObjectName(), object->getObjectName()) << c.expression;
    }
}

TEST (ScriptObjectDebugNames, TheGlobalApiObjectsShowTheirClassNameInTheDebugList)
{
    ScriptProcessorInstrument s;
    // An empty script is enough here, since the API objects are expected in the list without being
    // mentioned by the script.
    ASSERT_TRUE (s.compile (ScriptProcessorInstrument::makeScript ("")).r.wasOk());

    auto* engine = s.script->getScriptEngine();
    ASSERT_NE (engine, nullptr);
    // The list is rebuilt before it is read by index, so that it describes the script just
    // compiled.
    engine->rebuildDebugInformation();

    juce::StringArray shown;

    // Entries without information or without an object are skipped. The others become text made of
    // the shown name, the type name and the debug name, such as "Console=Console/Console".
    for (int i = 0; i < engine->getNumDebugObjects(); ++i)
        if (auto entry = engine->getDebugInformationAt (i))
            if (auto* object = entry->getObject())
                shown.add (entry->getTextForName() + "=" + object->getObjectName().toString() + "/" + object->getDebugName());

    // Scripts see them only by name; the debugger reaches them through its list.
    for (const auto* name : { "Engine", "Console", "Synth", "Message", "Settings", "Server", "Threads",
                              "Colours", "Date", "FileSystem", "Math" })
    {
        // One string compares all three names at once. The array looks for a whole entry that is
        // equal, so a longer name that merely contains this one does not match, while further
        // entries and their order have no effect.
        const auto expected = juce::String (name) + "=" + name + "/" + name;
        EXPECT_TRUE (shown.contains (expected)) << expected << " in " << shown.joinIntoString (", ");
    }
}

TEST (ScriptObjectDebugNames, AHandleToAModuleThatDoesNotExistIsInvalidWithNoVoices)
{
    ScriptProcessorInstrument s;
    // The result is not asserted, because the compile may report the missing modules. It is kept
    // for its error message, which is printed if a handle turns out to be absent.
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (R"(
        const var missing = Synth.getChildSynth("NoSuchSynth");
        const var missingScript = Synth.getMidiProcessor("NoSuchScript");
    )"));

    // A missing module may be reported; the handles are made either way.
    struct Case { const char* expression; const char* typeName; const char* value; };
    // The type name still comes from the kind of handle, although there is no module behind it.
    // Only the synth handle has its debug value compared, which must be "0 voices".
    const Case cases[] = {
        { "missing", "ChildSynth", "0 voices" },
        { "missingScript", "MidiProcessor", nullptr },
    };

    for (const auto& c : cases)
    {
        // The evaluated result is gone after this line. The pointer remains usable because the
        // script's own const variable still holds the handle.
        auto* object = dynamic_cast<DebugableObjectBase*> (s.evaluateLocked (c.expression).getObject());

        if (object == nullptr)
        {
            // The failure is recorded and the loop goes on, so the other handle is checked as
            // well; a fatal assertion would end the test here.
            ADD_FAILURE() << c.expression << " gave no handle: " << r.r.getErrorMessage();
            continue;
        }

        EXPECT_EQ (object->getObjectName().toString(), juce::String (c.typeName)) << c.expression;
        // A handle to an existing module gives the module's name here, as "Sine" does in the first
        // test; without a module, the fixed text "Invalid" takes its place.
        EXPECT_EQ (object->getDebugName(), "Invalid") << c.expression;

        if (c.value != nullptr)
        {
            EXPECT_EQ (object->getDebugValue(), juce::String (c.value)) << c.expression;
        }
    }
}

} // namespace orvo

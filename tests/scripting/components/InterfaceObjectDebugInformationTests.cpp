/*
 * Compiles small interface scripts, rebuilds the engine's debug list and checks what its entries
 * report about the objects of the interface. Both tests find an entry by its variable name with
 * findEntry and follow it to the object behind it. The type name and debug name are asked of that
 * object, the value text of the entry itself. Both rebuild the list after their last script call
 * and before the first lookup.
 */
#include "scripting/components/GraphicsObject.h"
#include "language/interpreter/debug/DebugInformationBase.h"
#include "tests/scripting/components/InterfaceScriptFixture.h"

namespace orvo
{
namespace
{

using testing::InterfaceScript;

/** The engine's watch-list entry of a script variable. */
DebugInformationBase::Ptr findEntry (OrvoJavascriptEngine& engine, const juce::String& name)
{
    // A null entry is skipped, so a gap in the list does not end the search. If two entries share
    // a name, the one with the lower index wins.
    for (int i = 0; i < engine.getNumDebugObjects(); ++i)
        if (auto e = engine.getDebugInformationAt (i); e != nullptr && e->getTextForName() == name)
            return e;

    return nullptr;
}

} // namespace

// What the watch table and the object browser show of the interface's objects: the type name,
// the name and the value column.
TEST (InterfaceObjectDebugInformation, EachObjectShowsItsTypeNameItsNameAndItsValue)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface (R"(
const var knob = Content.addKnob("Knob1", 0, 0);
const var button = Content.addButton("Button1", 0, 50);
const var box = Content.addComboBox("Box1", 0, 100);
const var label = Content.addLabel("Label1", 0, 150);
label.setValue("Hello");
const var panel = Content.addPanel("Panel1", 0, 200);
panel.setValue(7);
const var path = Content.createPath();
path.addRectangle([10, 20, 30, 40]);
const var md = Content.createMarkdownRenderer();
const var mods = knob.createModifiers();
const var viewport = Content.addViewport("Viewport1", 0, 250);
const var table = Content.addTable("Table1", 0, 300);
const var pack = Content.addSliderPack("Pack1", 0, 350);
const var waveform = Content.addAudioWaveform("Waveform1", 0, 400);
)"));

    // Values a control got after the init callback, as a user's would.
    s.evaluate ("knob.setValue(0.25)");
    s.evaluate ("button.setValue(1)");
    s.evaluate ("box.setValue(3)");
    s.evaluate ("viewport.setValue(2)");

    auto* engine = s.script->getScriptEngine();
    ASSERT_NE (engine, nullptr);
    // The rebuild follows the last setValue, so the check does not depend on whether an entry
    // reads its value when it is made or when it is asked.
    engine->rebuildDebugInformation();

    // One row per script variable. The variable is only the key for the lookup and differs from
    // the debug name: the entry "knob" leads to an object that calls itself "Knob1".
    struct Case
    {
        const char* variable;
        const char* typeName;
        const char* debugName;
        const char* value;
    };

    // Objects made without a component name (path, md, mods) repeat their type name as their name.
    // The path's value is the x, y, width and height of the rectangle added to it; the table and
    // the waveform got no value and show 0.0.
    const Case cases[] =
    {
        { "knob",   "ScriptSlider",     "Knob1",            "0.25" },
        { "button", "ScriptButton",     "Button1",          "1" },
        { "box",    "ScriptComboBox",   "Box1",             "3" },
        { "label",  "ScriptLabel",      "Label1",           "Hello" },
        { "panel",  "ScriptPanel",      "Panel1",           "7" },
        { "path",   "Path",             "Path",             "10 20 30 40" },
        { "md",     "MarkdownRenderer", "MarkdownRenderer", "" },
        { "mods",   "Modifiers",        "Modifiers",        "" },
        { "viewport", "ScriptedViewport", "Viewport1",      "2" },
        { "table",  "ScriptTable",      "Table1",           "0.0" },
        { "pack",   "ScriptSliderPack", "Pack1",            "Buffer (size: 16), Max: 1.000, RMS: 1.000" },
        { "waveform", "ScriptAudioWaveform", "Waveform1",   "0.0" },
    };

    for (const auto& c : cases)
    {
        auto entry = findEntry (*engine, c.variable);
        // ASSERT rather than EXPECT, because the pointer is used right after; the streamed
        // variable tells which row failed.
        ASSERT_NE (entry, nullptr) << c.variable;

        auto* object = entry->getDebugableObject();
        ASSERT_NE (object, nullptr) << c.variable;

        EXPECT_EQ (object->getObjectName().toString(), c.typeName) << c.variable;
        EXPECT_EQ (object->getDebugName(), c.debugName) << c.variable;
        EXPECT_EQ (entry->getTextForValue(), c.value) << c.variable;
    }
}

// A panel's graphics context has the interface's "Graphics" type, the same word as the
// placeholder "g" that the editor offers in paint callbacks.
TEST (InterfaceObjectDebugInformation, APanelsGraphicsObjectSharesItsTypeNameWithThePlaceholderG)
{
    InterfaceScript s;
    ASSERT_TRUE (s.compileInterface ("const var panel = Content.addPanel(\"Panel1\", 0, 0);"));

    auto* panel = dynamic_cast<ConstScriptingObject*> (s.evaluate ("panel").getObject());
    ASSERT_NE (panel, nullptr);

    // The counted pointer owns the new object from the start and frees it when the test ends.
    juce::ReferenceCountedObjectPtr<ScriptingObjects::GraphicsObject> graphics (
        new ScriptingObjects::GraphicsObject (s.script, panel));
    EXPECT_EQ (graphics->getObjectName().toString(), "Graphics");

    auto* engine = s.script->getScriptEngine();
    engine->rebuildDebugInformation();

    // The script declares only panel, so an entry called "g" can only come from the engine.
    auto placeholder = findEntry (*engine, "g");
    ASSERT_NE (placeholder, nullptr);
    ASSERT_NE (placeholder->getDebugableObject(), nullptr);
    EXPECT_EQ (placeholder->getDebugableObject()->getObjectName(), graphics->getObjectName());
}

} // namespace orvo

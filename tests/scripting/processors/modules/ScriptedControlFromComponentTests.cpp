/*
 * Compiles small interface scripts and checks the host parameter built from their components.
 * createControl turns a component into a control description, and the
 * ScriptedControlAudioParameter made from it answers for name, group, range, steps and text. The
 * last test also links a slider to its parameter and edits the slider by script afterwards. In
 * each test the instrument is declared before the parameters that receive its address, so it
 * outlives them.
 */
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <gtest/gtest.h>

namespace orvo
{

// What a host parameter takes of each kind of interface component: its kind from the class,
// its host name (the plug-in parameter name, else the component's id), its group, its range
// and a combo box's items.
TEST (ScriptedControlFromComponent, TheParameterTakesKindNameGroupAndRangeFromTheComponent)
{
    testing::ScriptProcessorInstrument s;
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var k = Content.addKnob(\"Knob\", 0, 0);\n"
        "k.set(\"min\", 20); k.set(\"max\", 200);\n"
        "const var b = Content.addButton(\"Button\", 0, 50);\n"
        "b.set(\"pluginParameterName\", \"Power\"); b.set(\"pluginParameterGroup\", \"Main\");\n"
        "const var c = Content.addComboBox(\"Box\", 0, 100);\n"
        "c.set(\"items\", \"Sine\\nSaw\\nSquare\");\n"
        "const var l = Content.addLabel(\"Label\", 0, 150);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* content = s.script->getScriptingContent();
    using Parameter = ScriptedControlAudioParameter;

    struct Case { const char* component; Parameter::Type type; const char* hostName; const char* group; bool automatable; };

    // Only the button sets a plug-in name and group, so it alone has a host name that differs from
    // its id. The label is the case without automation: its type is Unsupported, yet a parameter
    // built from it still answers for name, group and index.
    const Case cases[] = {
        { "Knob", Parameter::Slider, "Knob", "", true },
        { "Button", Parameter::Button, "Power", "Main", true },
        { "Box", Parameter::ComboBox, "Box", "", true },
        { "Label", Parameter::Unsupported, "Label", "", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.component);
        auto* component = content->getComponentById (c.component);
        ASSERT_NE (component, nullptr);
        EXPECT_EQ (component->hasAutomatableValue(), c.automatable);

        const auto control = Parameter::createControl (*component);
        EXPECT_EQ (control.type, c.type);

        const auto index = content->getComponentIndex (component);
        // The last argument is the component's place in the content, which getAttributeIndex has
        // to hand back unchanged.
        Parameter p (control, &s.instrument, s.script, 0, index);
        EXPECT_EQ (p.getName (100), c.hostName);
        EXPECT_EQ (p.getGroupName(), c.group);
        EXPECT_EQ (p.getAttributeIndex(), index);
    }

    Parameter knob (Parameter::createControl (*content->getComponentById ("Knob")), &s.instrument, s.script, 0, 0);
    EXPECT_FLOAT_EQ (knob.getRange().start, 20.0f);
    EXPECT_FLOAT_EQ (knob.getRange().end, 200.0f);

    // Box is the third component the script adds, hence index 2.
    Parameter box (Parameter::createControl (*content->getComponentById ("Box")), &s.instrument, s.script, 0, 2);
    EXPECT_EQ (box.getNumSteps(), 3);
    // The host's value runs from 0 to 1 whatever the number of items, so 1 stands for the last of
    // the three.
    EXPECT_EQ (box.getText (1.0f, 100), "Square");
}

// The host's steps and texts are the items the combo box shows, which leaves out blank lines.
TEST (ScriptedControlFromComponent, BlankLinesOfAComboBoxsItemsAreNoHostSteps)
{
    testing::ScriptProcessorInstrument s;
    // The doubled backslashes leave the line breaks to the script's own string parser. The text
    // opens and closes with a break and has an empty line and one of two spaces between Sine and
    // Saw.
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var c = Content.addComboBox(\"Box\", 0, 0);\n"
        "c.set(\"items\", \"\\nSine\\n\\n  \\nSaw\\n\");"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    using Parameter = ScriptedControlAudioParameter;
    auto* box = s.script->getScriptingContent()->getComponentById ("Box");
    ASSERT_NE (box, nullptr);

    Parameter p (Parameter::createControl (*box), &s.instrument, s.script, 0, 0);
    EXPECT_EQ (p.getNumSteps(), 2);
    // If the leading blank line counted as an item, 0 would give an empty text here.
    EXPECT_EQ (p.getText (0.0f, 100), "Sine");
    EXPECT_EQ (p.getText (1.0f, 100), "Saw");
    EXPECT_EQ (p.getValueForText ("Saw"), 1.0f);
}

} // namespace orvo

namespace orvo
{

// A slider keeps the host parameter it is connected to; connecting again makes the parameter
// read the slider anew, while changes in between are not seen.
TEST (ScriptedControlFromComponent, AKnobsConnectorKeepsItsHostParameterAndAReconnectionReadsTheRangeAgain)
{
    testing::ScriptProcessorInstrument s;
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var k = Content.addKnob(\"Knob\", 0, 0);\nk.set(\"min\", 20); k.set(\"max\", 200);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* knob = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (s.script->getScriptingContent()->getComponentById ("Knob"));
    ASSERT_NE (knob, nullptr);
    EXPECT_FALSE (knob->isConnected());

    // Held by pointer so that the test can destroy the parameter while the knob lives on.
    auto p = std::make_unique<ScriptedControlAudioParameter> (ScriptedControlAudioParameter::createControl (*knob),
                                                              &s.instrument, s.script, 0, 0);
    knob->connectToHostParameter (p.get());
    EXPECT_EQ (knob->getConnectedParameter(), p.get());

    s.evaluate ("k.set(\"max\", 500)");
    s.evaluate ("k.set(\"stepSize\", 10)");
    // The slider's maximum is 500 by now, but the parameter still answers with the 200 it read
    // earlier.
    EXPECT_FLOAT_EQ (p->getRange().end, 200.0f);

    // Passing the parameter that is already connected must not be skipped as a repeat: this call
    // is what brings in the new maximum and step size.
    knob->connectToHostParameter (p.get());
    EXPECT_FLOAT_EQ (p->getRange().start, 20.0f);
    EXPECT_FLOAT_EQ (p->getRange().end, 500.0f);
    EXPECT_FLOAT_EQ (p->getRange().interval, 10.0f);

    // A parameter that goes leaves the knob unconnected.
    p = nullptr;
    // The knob was given a plain pointer, so it has to forget the parameter when that is
    // destroyed, or it would hand out a dangling one.
    EXPECT_FALSE (knob->isConnected());
    EXPECT_EQ (knob->getConnectedParameter(), nullptr);
}

} // namespace orvo

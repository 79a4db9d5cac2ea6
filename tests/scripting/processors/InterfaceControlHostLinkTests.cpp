#include "engine/main_controller/automation/MacroSection.h"
#include "scripting/components/Content.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"
#include "ui/controls/OvComboBox.h"
#include "ui/controls/OvSlider.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** What the host hears of the instrument: gestures by parameter index and display refreshes. */
struct GestureRecorder  : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.parameterInfoChanged)
            ++parameterInfoChanges;
    }

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override  { events.add ("begin " + juce::String (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override    { events.add ("end " + juce::String (index)); }

    juce::StringArray events;
    int parameterInfoChanges = 0;
};

/** A press or release at the centre of a component. */
juce::MouseEvent pressOn (juce::Component& c, juce::ModifierKeys mods, int clicks = 1)
{
    const auto now = juce::Time::getCurrentTime();
    const auto centre = c.getLocalBounds().getCentre().toFloat();
    return { juce::Desktop::getInstance().getMainMouseSource(), centre, mods, juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
             &c, &c, now, centre, now, clicks, false };
}

/** An interface script whose knob and combo box are host parameters 0 and 1. */
struct LinkedInterface
{
    LinkedInterface()
    {
        const auto r = s.compile (ScriptProcessorInstrument::makeScript (
            "Synth.addToFront(true);\n"
            "const var k = Content.addKnob(\"Knob\", 0, 0);\n"
            "k.set(\"isPluginParameter\", true); k.set(\"defaultValue\", 0.25);\n"
            "const var c = Content.addComboBox(\"Box\", 0, 50);\n"
            "c.set(\"items\", \"One\\nTwo\\nThree\"); c.set(\"isPluginParameter\", true);"));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* content = s.script->getScriptingContent();

        for (const auto* id : { "Knob", "Box" })
        {
            auto* component = content->getComponentById (id);
            const auto index = content->getComponentIndex (component);
            indexes.add (index);
            s.instrument.addParameter (new ScriptedControlAudioParameter (ScriptedControlAudioParameter::createControl (*component),
                                                                          &s.instrument, s.script, indexes.size() - 1, index));
        }

        s.instrument.addListener (&host);
    }

    ~LinkedInterface()  { s.instrument.removeListener (&host); }

    ScriptProcessorInstrument s;
    GestureRecorder host;
    juce::Array<int> indexes;
};
} // namespace

// A slider bound to a control of the interface script finds the host parameter made for that
// control, so that a drag reaches the host as one gesture; a macro connection marks the
// parameter as no longer free of macros. A module that is not the interface script links none.
TEST (InterfaceControlHostLink, AKnobOfTheInterfaceScriptLinksItsHostParameterAndItsDragIsOneHostGesture)
{
    ScriptProcessorInstrument s;
    const auto r = s.compile (ScriptProcessorInstrument::makeScript (
        "Synth.addToFront(true);\n"
        "const var a = Content.addKnob(\"Other\", 0, 0);\n"
        "const var k = Content.addKnob(\"Knob\", 0, 50);\n"
        "k.set(\"isPluginParameter\", true);"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    ASSERT_TRUE (s.script->isFront());

    auto* content = s.script->getScriptingContent();
    auto* knob = content->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);
    const auto index = content->getComponentIndex (knob);
    ASSERT_EQ (index, 1);

    // A parameter of another control comes first, so the link must go by the control's index.
    auto* otherParameter = new ScriptedControlAudioParameter (ScriptedControlAudioParameter::createControl (*content->getComponentById ("Other")),
                                                              &s.instrument, s.script, 0, 0);
    auto* knobParameter = new ScriptedControlAudioParameter (ScriptedControlAudioParameter::createControl (*knob),
                                                             &s.instrument, s.script, 1, index);
    s.instrument.addParameter (otherParameter);
    s.instrument.addParameter (knobParameter);

    GestureRecorder host;
    s.instrument.addListener (&host);

    {
        OvSlider slider;
        slider.setup (s.script, index, "Knob");
        EXPECT_EQ (slider.getPluginParameter(), knobParameter);
        EXPECT_TRUE (knobParameter->isMacroFree());
        EXPECT_EQ (host.parameterInfoChanges, 1) << "a new link refreshes the host's display";

        slider.sliderDragStarted (&slider);
        slider.sliderDragEnded (&slider);
        EXPECT_EQ (host.events, juce::StringArray ({ "begin 1", "end 1" }));

        // Connected to a macro slot, the parameter is no longer free of macros; the link itself
        // stays, so the display is not refreshed again.
        s.instrument.getMacroManager().setMacroChain (s.instrument.getMainSynthChain());
        slider.handleAssignmentMenuResult (MacroControlledObject::firstMacroItem);
        ASSERT_EQ (slider.getMacroIndex(), 0);
        EXPECT_FALSE (knobParameter->isMacroFree());
        EXPECT_EQ (host.parameterInfoChanges, 1);

        // A module of the sound generators is no interface script: no host parameter.
        OvSlider gain;
        gain.setup (s.sine, ModulatorSynth::Gain, "Gain");
        EXPECT_EQ (gain.getPluginParameter(), nullptr);
        gain.sliderDragStarted (&gain);
        gain.sliderDragEnded (&gain);
        EXPECT_EQ (host.events.size(), 2);
    }

    s.instrument.removeListener (&host);
}

// A combo box's press and release are the host gesture; a reset by double click on a linked
// knob waits until the press has reached the host, then sets the default.
TEST (InterfaceControlHostLink, AComboBoxPressIsAHostGestureAndALinkedKnobResetsAfterThePress)
{
    LinkedInterface ui;

    OvComboBox box;
    box.addItemList ({ "One", "Two", "Three" }, 1);
    box.setup (ui.s.script, ui.indexes[1], "Box");
    ASSERT_NE (box.getPluginParameter(), nullptr);
    box.setCanBeMidiLearned (false);    // the right press shows no menu, the gesture stays

    box.mouseDown (pressOn (box, juce::ModifierKeys::rightButtonModifier));
    box.mouseUp (pressOn (box, juce::ModifierKeys::rightButtonModifier));
    EXPECT_EQ (ui.host.events, juce::StringArray ({ "begin 1", "end 1" }));

    OvSlider knob;
    knob.setMode (OvSlider::Linear);
    knob.setup (ui.s.script, ui.indexes[0], "Knob");
    knob.setBounds (0, 0, 128, 48);
    ASSERT_NE (knob.getPluginParameter(), nullptr);
    ASSERT_TRUE (knob.isDoubleClickReturnEnabled());
    knob.setValue (0.8, juce::sendNotificationSync);
    ASSERT_FLOAT_EQ (ui.s.script->getAttribute (ui.indexes[0]), 0.8f);

    EXPECT_TRUE (knob.onModifierMouseDown (pressOn (knob, juce::ModifierKeys::leftButtonModifier, 2), true, true));
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.8) << "not before the press has reached the host";
    EXPECT_TRUE (runMessageLoopUntil ([&] { return knob.getValue() == 0.25; }, 5000)) << knob.getValue();
    EXPECT_FLOAT_EQ (ui.s.script->getAttribute (ui.indexes[0]), 0.25f);
}

} // namespace orvo::testing

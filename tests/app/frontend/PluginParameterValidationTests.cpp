/*
 * Checks PluginParameterValidation on three kinds of input: plain JUCE parameters, slots exposed
 * to the host, and the components of a script interface. A check fails on a missing or repeated
 * id, or when one parameter moves another without being marked as a meta parameter.
 * NamedParameters, installSlots and InterfaceScript build the inputs. RecordedMessages has to
 * exist before validate or validateInterface runs, because a failure there opens a message window
 * besides returning a failed result. Several tests also set values first and expect the same
 * values after the check.
 */
#include "app/frontend/PluginParameterValidation.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/app/frontend/support/ParamsHostParameterFixture.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <cmath>
#include <limits>

namespace orvo::testing
{
namespace
{

/** Records the message windows instead of showing them. */
struct RecordedMessages
{
    // The provider keeps a pointer to this object, so the object must stay in place while it is
    // installed. Title and text are joined with ": ", which lets a test compare one string per
    // window.
    RecordedMessages()
    {
        MessageWithIcon::setAnswerProvider ([this] (MessageWithIcon::WindowKind, const juce::String& title, const juce::String& message)
        {
            shown.add (title + ": " + message);
            return juce::var();
        });
    }

    // Clearing the provider here, before the members are destroyed, keeps a later window from
    // writing into a dead array.
    ~RecordedMessages()    { MessageWithIcon::setAnswerProvider ({}); }

    juce::StringArray shown;
};

/** Host parameters with only an id and a name, for the id check. */
struct NamedParameters
{
    // Names are numbered by position, so a message can point at the offender even if ids are empty
    // or equal: "A", "B", "A" become P0, P1 and P2, and the repeat is reported as P2.
    explicit NamedParameters (std::initializer_list<const char*> ids)
    {
        int n = 0;

        for (auto* id : ids)
            owned.add (new juce::AudioParameterFloat (juce::ParameterID (id), "P" + juce::String (n++), 0.0f, 1.0f, 0.0f));

        for (auto* p : owned)
            list.add (p);
    }

    // Owns the parameters; list only points to them, so this struct has to outlive any check that
    // is given list.
    juce::OwnedArray<juce::AudioParameterFloat> owned;
    juce::Array<juce::HostedAudioProcessorParameter*> list;
};

// A slot reaches another exposed slot only through a slot the host doesn't see: it is no meta
// parameter by its own connections, yet it moves "Target".
const char* const hiddenChain = R"([
    {"ID": "Target", "connections": []},
    {"ID": "Hidden", "allowHostAutomation": false, "connections": [{"automationId": "Target"}]},
    {"ID": "Mover", "connections": [{"automationId": "Hidden"}]},
    {"ID": "Alone", "connections": []}
])";

} // namespace

TEST (PluginParameterValidation, AMissingOrRepeatedIdFailsAtTheFirstOffender)
{
    struct Case { std::initializer_list<const char*> ids; const char* expected; };

    // The last two rows each hold both faults. With "", "A", "A" the empty id at P0 comes before
    // the repeat at P2, and with "A", "A", "" the repeat at P1 comes before the empty id at P2, so
    // the position decides which error is reported, not its kind.
    const Case cases[] = {
        { { "A", "B", "C" },   "" },
        { { "A", "B", "A" },   "P2 has a duplicate plugin parameter ID" },
        { { "", "A", "A" },    "P0 has undefined pluginParameterName property but is defined as plugin parameter" },
        { { "A", "A", "" },    "P1 has a duplicate plugin parameter ID" },
    };

    for (const auto& c : cases)
    {
        NamedParameters parameters (c.ids);
        const auto result = PluginParameterValidation::checkParameterIds (parameters.list);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected));
        // An empty expected text stands for success, as an ok juce::Result has no error message.
        EXPECT_EQ (result.wasOk(), juce::String (c.expected).isEmpty());
    }
}

// NaN is unequal even to itself, so a plain comparison of the values before and after would blame
// A or C for changing B. The check has to treat B as unchanged.
TEST (PluginParameterValidation, AParameterHoldingNoNumberIsNoChangeWhileTheOthersMove)
{
    NamedParameters parameters ({ "A", "B", "C" });
    parameters.list[1]->setValue (std::numeric_limits<float>::quiet_NaN());
    // Guards the premise: had the parameter turned NaN into a number, the test would pass without
    // testing anything.
    ASSERT_TRUE (std::isnan (parameters.list[1]->getValue()));

    // A fixed seed gives the same test values on every run.
    juce::Random random (1);
    const auto result = PluginParameterValidation::checkMetaParameters (parameters.list, random, 0);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
}

TEST_F (ParamsHostParameterTest, AParameterThatMovesAnotherWithoutTheMetaFlagFailsAndTheValuesComeBack)
{
    installSlots (hiddenChain);
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    // Four slots give three host parameters because "Hidden" refuses host automation: index 0 is
    // Target, 1 is Mover and 2 is Alone.
    ASSERT_EQ (parameters.size(), 3);

    parameters[0]->setValueNotifyingHost (0.25f);
    // Setting Mover also moves Target to 0.25 through Hidden. Target was already there, so in this
    // test the order in which the values are restored makes no difference.
    parameters[1]->setValueNotifyingHost (0.25f);
    parameters[2]->setValueNotifyingHost (0.75f);

    const auto result = PluginParameterValidation::validate (processor, 1);

    EXPECT_EQ (result.getErrorMessage(), "Mover changed Target without being marked as meta parameter");
    EXPECT_EQ (messages.shown, juce::StringArray ("Meta Parameter Flag not set: Mover changed Target without being marked as meta parameter"));

    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.75f);
}

// Here the order of restoring matters. Putting Mover back to 0.25 drags Target to 0.25 as well, so
// writing Target's 0.6 first and Mover afterwards would leave Target at 0.25.
TEST_F (ParamsHostParameterTest, AParameterMovedBackByAnotherOnesRestoreStillGetsItsOwnValueBack)
{
    installSlots (hiddenChain);
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    ASSERT_EQ (parameters.size(), 3);

    // "Target" is set after "Mover" moved it, so it holds a value of its own.
    parameters[1]->setValueNotifyingHost (0.25f);
    parameters[0]->setValueNotifyingHost (0.6f);
    parameters[2]->setValueNotifyingHost (0.75f);
    ASSERT_FLOAT_EQ (parameters[0]->getValue(), 0.6f);

    const auto result = PluginParameterValidation::validate (processor, 1);
    ASSERT_TRUE (result.failed());

    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.6f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.25f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.75f);
}

TEST_F (ParamsHostParameterTest, MetaParametersAreSkippedAndIndependentParametersPass)
{
    installSlots (R"([
        {"ID": "Shown", "connections": []},
        {"ID": "DrivesShown", "connections": [{"automationId": "Shown"}]},
        {"ID": "Alone", "connections": []}
    ])");
    RecordedMessages messages;

    const auto parameters = PluginParameterValidation::getHostParameters (processor);
    ASSERT_EQ (parameters.size(), 3);
    // The direct connection to "Shown" is enough to make this slot a meta parameter, unlike Mover
    // in hiddenChain, whose only connection is to a hidden slot.
    ASSERT_TRUE (parameters[1]->isMetaParameter());

    parameters[0]->setValueNotifyingHost (0.5f);
    parameters[1]->setValueNotifyingHost (0.4f);   // moves "Shown" to 0.4
    parameters[2]->setValueNotifyingHost (0.1f);

    const auto result = PluginParameterValidation::validate (processor, 1);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_TRUE (messages.shown.isEmpty());
    // The value before the check was 0.4 and not the 0.5 set first, because setting DrivesShown
    // had already moved it.
    EXPECT_FLOAT_EQ (parameters[0]->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (parameters[1]->getValue(), 0.4f);
    EXPECT_FLOAT_EQ (parameters[2]->getValue(), 0.1f);
}

//==============================================================================
namespace
{
/** The instrument's front interface, built from the onInit code given. */
struct InterfaceScript  : public ScriptProcessorInstrument
{
    // The added first line makes the script the front interface. onControl becomes the body of the
    // control callback, where number is the component and value its new value. A compile error is
    // reported with EXPECT because ASSERT returns from the function, which a constructor doesn't
    // allow.
    explicit InterfaceScript (const juce::String& onInit, const juce::String& onControl = {})
    {
        const auto r = compile (makeScript ("Synth.addToFront(true);\n" + onInit, {}, {}, {}, {}, onControl));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // The component must exist in the compiled script, as the result of the lookup is used
    // directly.
    juce::var valueOf (const juce::String& component)
    {
        return script->getScriptingContent()->getComponentById (component)->getValue();
    }
};

/** A knob that is a plug-in parameter, with the name given ("" for none). */
juce::String pluginKnob (const juce::String& id, const juce::String& parameterName)
{
    // The id is used both as the script's variable name and as the component's id, so it has to be
    // a valid identifier. Later code can then address the knob by that name, as in
    // "Mover.set(...)".
    juce::String s;
    s << "const var " << id << " = Content.addKnob(\"" << id << "\", 0, 0);\n"
      << id << ".set(\"isPluginParameter\", true);\n";

    // Without a name the property is never set, which is the state the "undefined" error is about.
    if (parameterName.isNotEmpty())
        s << id << ".set(\"pluginParameterName\", \"" << parameterName << "\");\n";

    return s;
}
} // namespace

TEST (PluginParameterValidation, AnInterfaceComponentWithoutOrWithARepeatedPluginParameterNameFailsNamingIt)
{
    struct Case { juce::String onInit; const char* expected; };

    // Names are compared, but the message gives the component's id: First and Second have
    // different ids and share "Level", so the error starts with "Second".
    const Case cases[] = {
        { pluginKnob ("Cutoff", "Cutoff") + pluginKnob ("Reso", "Resonance"), "" },
        { pluginKnob ("Cutoff", "Cutoff") + pluginKnob ("Nameless", ""),
          "Nameless has undefined pluginParameterName property but is defined as plugin parameter" },
        { pluginKnob ("Cutoff", "Cutoff") + pluginKnob ("First", "Level") + pluginKnob ("Second", "Level"),
          "Second has a duplicate plugin parameter ID" },
        // The first offender ends the check, whatever comes after it.
        { pluginKnob ("A", "X") + pluginKnob ("Empty", "") + pluginKnob ("B", "X"),
          "Empty has undefined pluginParameterName property but is defined as plugin parameter" },
        // Only components saved in presets that are plug-in parameters are looked at.
        { pluginKnob ("Unsaved", "") + "Unsaved.set(\"saveInPreset\", false);\n"
          + "const var Plain = Content.addKnob(\"Plain\", 0, 0);\n" + pluginKnob ("Named", "Named"), "" },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s (c.onInit);
        RecordedMessages messages;
        const auto result = PluginParameterValidation::validateInterface (s.instrument, 0);

        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected)) << c.onInit;
        EXPECT_EQ (result.wasOk(), juce::String (c.expected).isEmpty()) << c.onInit;

        // A failure must open exactly one window and a success none, so the whole list is
        // compared.
        const auto shown = result.wasOk() ? juce::StringArray()
                                          : juce::StringArray (juce::String ("Meta Parameter Flag not set: ") + c.expected);
        EXPECT_EQ (messages.shown, shown) << c.onInit;
    }
}

TEST (PluginParameterValidation, AnInterfaceKnobThatMovesAnotherFailsUnlessItIsAMetaParameterAndTheValuesComeBack)
{
    // Mover's callback moves Moved to the double of its own value.
    const juce::String onInit = pluginKnob ("Mover", "Mover") + pluginKnob ("Moved", "Moved") + pluginKnob ("Alone", "Alone");
    // With Mover at 0.25 the callback puts Moved at 0.5. No callback touches Alone.
    const juce::String onControl = "if (number == Mover) Moved.setValue(value * 2);";

    struct Case { juce::String extra; const char* expected; };
    const Case cases[] = {
        { "", "Mover changed Moved without being marked as meta parameter" },
        { "Mover.set(\"isMetaParameter\", true);\n", "" },
    };

    for (const auto& c : cases)
    {
        InterfaceScript s (onInit + c.extra, onControl);
        RecordedMessages messages;
        // Moved is set to 0.5, twice Mover's 0.25, so the values agree with the callback before
        // the check starts.
        for (auto* statement : { "Mover.setValue(0.25)", "Moved.setValue(0.5)", "Alone.setValue(0.75)" })
            s.evaluateLocked (statement);

        ASSERT_EQ ((double) s.valueOf ("Moved"), 0.5);

        const auto result = PluginParameterValidation::validateInterface (s.instrument, 1);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected)) << c.extra;

        // The restored state brings back every value the check changed.
        EXPECT_EQ ((double) s.valueOf ("Mover"), 0.25) << c.extra;
        EXPECT_EQ ((double) s.valueOf ("Moved"), 0.5) << c.extra;
        EXPECT_EQ ((double) s.valueOf ("Alone"), 0.75) << c.extra;
        EXPECT_TRUE (s.script->isFront()) << "the restored script is the interface again";
    }
}

TEST (PluginParameterValidation, EachKindOfInterfaceComponentGetsATestValueOfItsKindThroughTheScriptsAttribute)
{
    // The control callback appends one text per call to heard, such as "Knob=12.5", so the test
    // sees the value that reached the script. Panel and Label turn on saveInPreset themselves,
    // since only components saved in presets are looked at.
    InterfaceScript s (R"(
const var Knob = Content.addKnob("Knob", 0, 0);
Knob.set("min", 10);
Knob.set("max", 20);
const var Button = Content.addButton("Button", 0, 50);
const var Combo = Content.addComboBox("Combo", 0, 100);
Combo.set("items", "A\nB\nC\nD");
const var Single = Content.addComboBox("Single", 0, 150);
Single.set("items", "Only");
const var Panel = Content.addPanel("Panel", 0, 200);
Panel.set("saveInPreset", true);
Panel.set("min", -3);
Panel.set("max", -1);
const var Label = Content.addLabel("Label", 0, 250);
Label.set("saveInPreset", true);
var heard = [];
inline function makeParameter(c)
{
    c.set("isPluginParameter", true);
    c.set("pluginParameterName", c.getId());
}
makeParameter(Knob);
makeParameter(Button);
makeParameter(Combo);
makeParameter(Single);
makeParameter(Panel);
makeParameter(Label);
)", "heard.push(number.getId() + \"=\" + value);");

    // One seed shows only one random draw per component; twenty seeds try the ranges with
    // different draws.
    for (int seed = 0; seed < 20; ++seed)
    {
        // Puts the button back to 1 in each round, so the expected value is 1 - 1 = 0 whatever the
        // round before left behind. Clearing heard comes after it, so only the check's own
        // callbacks are counted.
        s.evaluateLocked ("Button.setValue(1)");
        s.evaluateLocked ("heard = []");
        juce::Random random (seed);
        const auto result = PluginParameterValidation::checkComponentMetaParameters (*s.script, random, 0);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        juce::NamedValueSet got;

        // If heard is no array, got stays empty and the size assertion below ends the test.
        // Otherwise "Knob=12.5" is split at the first "=" into the name Knob and the number 12.5.
        if (auto* heard = s.evaluateLocked ("heard").getArray())
            for (const auto& entry : *heard)
                got.set (entry.toString().upToFirstOccurrenceOf ("=", false, false),
                         entry.toString().fromFirstOccurrenceOf ("=", false, false).getDoubleValue());

        ASSERT_EQ (got.size(), 6) << "every component's callback ran once";

        const auto knob = (double) got["Knob"];
        EXPECT_TRUE (knob >= 10.0 && knob <= 20.0) << knob;
        EXPECT_EQ ((double) got["Button"], 0.0) << "1 minus its value";
        const auto combo = (double) got["Combo"];
        EXPECT_TRUE (combo == 1.0 || combo == 2.0 || combo == 3.0) << combo << ": an item below the fourth";
        // With a single item the range "below the last item" would be empty, so the value has to
        // stay at 1, the first item.
        EXPECT_EQ ((double) got["Single"], 1.0);
        // Both limits are below zero, so a value drawn from 0 to 1 without regard to the panel's
        // range would fail here.
        const auto panel = (double) got["Panel"];
        EXPECT_TRUE (panel >= -3.0 && panel <= -1.0) << panel;
        EXPECT_EQ ((double) got["Label"], 0.0) << "another kind gets no value, applied as 0";
    }
}

} // namespace orvo::testing

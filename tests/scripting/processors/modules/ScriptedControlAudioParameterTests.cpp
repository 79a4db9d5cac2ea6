/*
 * Exercises ScriptedControlAudioParameter as a host would, mapping normalised values from 0 to 1
 * onto the attributes of a processor. A small stub processor holds the attributes in a plain
 * array, so a test can write an attribute directly and then read the normalised value, or send a
 * host value and look at what was stored. Each test describes a control through a property set,
 * builds a parameter from it with the fixture and checks the range, steps, texts or lifetime
 * behaviour that results. Parameters built in one test share the fixture's stub, so those bound to
 * the same attribute index see the same stored value.
 */
#include "scripting/processors/modules/ScriptedControlAudioParameter.h"
#include "engine/processors/midi/MidiProcessor.h"
#include "tests/support/TestInstrumentProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvo
{

namespace
{
using Parameter = ScriptedControlAudioParameter;

/** Stands in for the interface script: one attribute per control, values kept as given. */
class ControlsProcessor  : public MidiProcessor
{
public:
    ControlsProcessor (MainController* mc)  : MidiProcessor (mc, "Interface")
    {
        // One name for each slot in values, in the same order, so that attribute index and name
        // index agree.
        for (int i = 0; i < numControls; ++i)
            parameterNames.add (juce::Identifier ("Control" + juce::String (i)));
    }

    juce::Identifier getType() const override           { return "ControlsProcessor"; }
    juce::String getName() const override               { return "Controls"; }
    juce::String getDescription() const override        { return {}; }
    // The bounds check protects the array: an index outside 0 to 3 reads as 0, and applyAttribute
    // drops a write to it.
    float getAttribute (int i) const override           { return juce::isPositiveAndBelow (i, numControls) ? values[i] : 0.0f; }
    // Attribute 0 has a default other than zero so that its conversion can be seen: 5 in a range
    // of 0 to 10 is reported to the host as 0.5.
    float getDefaultValue (int i) const override        { return i == 0 ? 5.0f : 0.0f; }
    void processEvent (OrvoEvent&) override             {}

    static constexpr int numControls = 4;
    float values[numControls] = {};

protected:
    void applyAttribute (int i, float v) override
    {
        if (juce::isPositiveAndBelow (i, numControls))
            values[i] = v;
    }
};

// Sets only the properties given, so a test can leave one out to see what the parameter does
// without it. The id is fixed to "Knob1", which the name and ID checks rely on.
Parameter::Control makeControl (Parameter::Type type, std::initializer_list<juce::NamedValueSet::NamedValue> properties)
{
    Parameter::Control c;
    c.id = "Knob1";
    c.type = type;

    for (const auto& p : properties)
        c.properties.set (p.name, p.value);

    return c;
}

struct ParameterFixture  : public ::testing::Test
{
    std::unique_ptr<Parameter> make (const Parameter::Control& c, int controlIndex = 0)
    {
        // The last argument selects the attribute in controls that the parameter reads and writes.
        return std::make_unique<Parameter> (c, &instrument, &controls, 0, controlIndex);
    }

    // Must be declared before controls, which takes its address on construction; it is then also
    // destroyed after controls.
    testing::TestInstrumentProcessor instrument;
    ControlsProcessor controls { &instrument };
};
}

TEST_F (ParameterFixture, ASliderSkewsItsRangeToPutTheMiddlePositionInTheCentre)
{
    struct Case { float min, max, middle, expectedSkew; };

    // The skew is log(0.5) / log((middle - min) / (max - min)). For a middle of 1000 that is
    // log(0.5) / log(980 / 19980), about 0.23. A middle above or below the range, or an empty
    // range, has no usable logarithm and gives a linear skew of 1.
    const Case cases[] = {
        { 20.0f, 20000.0f, 1000.0f, (float) (std::log (0.5) / std::log (980.0 / 19980.0)) },
        { 20.0f, 20000.0f, 30000.0f, 1.0f },
        { 20.0f, 20000.0f, 10.0f, 1.0f },
        { 5.0f, 5.0f, 5.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto p = make (makeControl (Parameter::Slider, { { "min", c.min }, { "max", c.max }, { "middlePosition", c.middle } }));
        EXPECT_FLOAT_EQ (p->getRange().skew, c.expectedSkew) << c.middle;
    }
}

TEST_F (ParameterFixture, ASliderRangeBeyondTheFloatRangeGivesTheHostAFinitePositiveSkew)
{
    struct Case { double min, max, middle; };

    // 1.0e39 doesn't fit in a float, whose limit is about 3.4e38. In the last case both ends fit,
    // but their distance of 6.0e38 doesn't.
    const Case cases[] = {
        { -1.0e39, 1.0e39, 0.0 },
        { 0.0, 1.0e39, 1.0 },
        { -1.0e39, 0.0, -1.0 },
        { -3.0e38, 3.0e38, 1.0e38 },
    };

    for (const auto& c : cases)
    {
        auto p = make (makeControl (Parameter::Slider, { { "min", c.min }, { "max", c.max }, { "middlePosition", c.middle } }));
        const auto r = p->getRange();
        SCOPED_TRACE (juce::String (c.min) + " .. " + juce::String (c.max) + " middle " + juce::String (c.middle));
        EXPECT_TRUE (std::isfinite (r.skew) && r.skew > 0.0f) << r.skew;
        EXPECT_TRUE (std::isfinite (r.start) && std::isfinite (r.end));

        controls.values[0] = (float) c.middle;
        const auto normalised = p->getValue();
        EXPECT_TRUE (normalised >= 0.0f && normalised <= 1.0f) << normalised;
    }
}

TEST_F (ParameterFixture, TheHostValueIsSnappedToTheSliderStepsBeforeItReachesTheAttribute)
{
    auto p = make (makeControl (Parameter::Slider, { { "min", 0.0 }, { "max", 10.0 }, { "stepSize", 3.0 }, { "suffix", "Hz" } }));

    // 0.5 maps to 5, and the nearest of the steps 0, 3, 6 and 9 is 6, which reads back as 0.6. The
    // text isn't snapped: 0.25 shows as 2.5.
    p->setValue (0.5f);
    EXPECT_FLOAT_EQ (controls.values[0], 6.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.6f);
    EXPECT_EQ (p->getNumSteps(), 3);
    EXPECT_EQ (p->getLabel(), "Hz");
    EXPECT_EQ (p->getText (0.25f, 100), "2.5");
    EXPECT_FLOAT_EQ (p->getDefaultValue(), 0.5f);
}

TEST_F (ParameterFixture, AHostValueOutsideZeroToOneOrNotANumberNeverLeavesTheRange)
{
    struct Case { double stepSize; float hostValue; float expected; };

    // Clamping comes before snapping: 7.0 becomes 1.0, then 10, then the step 9. NaN can't be
    // clamped, so it must leave the attribute as it was.
    const Case cases[] = {
        { 0.0, 1.5f, 10.0f },
        { 0.0, -0.5f, 0.0f },
        { 3.0, 7.0f, 9.0f },
        { 0.0, std::numeric_limits<float>::quiet_NaN(), 4.0f },
        { 3.0, std::numeric_limits<float>::quiet_NaN(), 4.0f },
    };

    for (const auto& c : cases)
    {
        // Reset for each case, as they all share attribute 0; 4 differs from every clamped result,
        // so an ignored NaN can be told apart.
        controls.values[0] = 4.0f;
        auto p = make (makeControl (Parameter::Slider, { { "min", 0.0 }, { "max", 10.0 }, { "stepSize", c.stepSize } }));
        p->setValue (c.hostValue);
        EXPECT_EQ (controls.values[0], c.expected) << "step " << c.stepSize << ", host value " << c.hostValue;
    }
}

TEST_F (ParameterFixture, AnEmptyRangeOrAValueThatIsNotANumberGivesTheHostZero)
{
    controls.values[0] = 5.0f;
    // With min equal to max, normalising would divide zero by zero.
    auto empty = make (makeControl (Parameter::Slider, { { "min", 5.0 }, { "max", 5.0 } }));
    EXPECT_EQ (empty->getValue(), 0.0f);
    EXPECT_EQ (empty->getLastNormalisedValue(), 0.0f);

    controls.values[1] = std::numeric_limits<float>::quiet_NaN();
    auto notANumber = make (makeControl (Parameter::Slider, { { "min", 0.0 }, { "max", 10.0 } }), 1);
    EXPECT_EQ (notANumber->getValue(), 0.0f);
}

TEST_F (ParameterFixture, TheStepCountOfAHugeRangeIsTheLargestIntNotAnOverflow)
{
    struct Case { Parameter::Type type; double min, max, stepSize; };

    // The second case would have 4.0e12 steps. The panel's step of 0 becomes 0.001, giving 1.0e12.
    const Case cases[] = {
        { Parameter::Slider, 0.0, 1.0e12, 0.0 },
        { Parameter::Slider, -1.0e12, 1.0e12, 0.5 },
        { Parameter::Slider, std::numeric_limits<double>::quiet_NaN(), 1.0, 1.0 },
        { Parameter::Panel, 0.0, 1.0e9, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto p = make (makeControl (c.type, { { "min", c.min }, { "max", c.max }, { "stepSize", c.stepSize } }));
        EXPECT_EQ (p->getNumSteps(), std::numeric_limits<int>::max()) << c.min << " .. " << c.max << " by " << c.stepSize;
    }
}

TEST_F (ParameterFixture, EachKindOfControlHasItsStepsAndTexts)
{
    auto button = make (makeControl (Parameter::Button, { { "min", 0 }, { "max", 1 } }));
    EXPECT_EQ (button->getNumSteps(), 2);
    EXPECT_EQ (button->getText (0.7f, 100), "On");
    EXPECT_EQ (button->getValueForText ("Off"), 0.0f);
    EXPECT_EQ (button->getValueForText ("On"), 1.0f);
    EXPECT_FALSE (button->isMetaParameter());
    // The button reports 0 even though the processor's default for attribute 0 is 5.
    EXPECT_EQ (button->getDefaultValue(), 0.0f);

    auto radio = make (makeControl (Parameter::Button, { { "min", 0 }, { "max", 1 }, { "radioGroup", 2 } }));
    EXPECT_TRUE (radio->isMetaParameter());

    auto comboControl = makeControl (Parameter::ComboBox, { { "min", 1 }, { "max", 3 } });
    comboControl.items = { "One", "Two", "Three" };
    auto combo = make (comboControl);
    EXPECT_EQ (combo->getNumSteps(), 3);
    EXPECT_EQ (combo->getText (1.0f, 100), "Three");
    EXPECT_EQ (combo->getText (0.0f, 100), "One");
    // The result is the zero-based position in the items, neither the control's value 2 nor a
    // normalised value. Matching is case-sensitive, and text that matches no item gives -1.
    EXPECT_EQ (combo->getValueForText ("Two"), 1.0f);
    EXPECT_EQ (combo->getValueForText ("two"), -1.0f);

    auto panel = make (makeControl (Parameter::Panel, { { "min", 0 }, { "max", 1 }, { "stepSize", 0 } }));
    EXPECT_FLOAT_EQ (panel->getRange().interval, 0.001f);
    EXPECT_EQ (panel->getValueForText ("7"), 7.0f);

    auto other = make (makeControl (Parameter::Unsupported, {}));
    EXPECT_EQ (other->getText (0.5f, 100), "");
    EXPECT_EQ (other->getNumSteps(), std::numeric_limits<int>::max());
}

TEST_F (ParameterFixture, TheNameComesFromThePluginParameterNameOrTheId)
{
    EXPECT_EQ (make (makeControl (Parameter::Slider, {}))->getName (100), "Knob1");

    auto named = make (makeControl (Parameter::Slider, { { "pluginParameterName", "Cutoff" }, { "pluginParameterGroup", "Filter" } }));
    EXPECT_EQ (named->getName (100), "Cutoff");
    EXPECT_EQ (named->getGroupName(), "Filter");
    // The plugin parameter name changes only what is displayed; the ID remains the control's id.
    EXPECT_EQ (named->getParameterID(), "Knob1");
    EXPECT_EQ (named->getParameterKind(), OrvoPluginParameterBase::scriptedControlKind);
}

TEST_F (ParameterFixture, AttributeChangesFromElsewhereReachTheLastValueButTheHostsOwnDoNotEcho)
{
    auto p = make (makeControl (Parameter::Slider, { { "min", 0.0 }, { "max", 10.0 } }), 1);

    // Sent synchronously, so the last value can be checked as soon as the call returns.
    controls.setAttribute (1, 5.0f, dispatch::DispatchType::sync);
    EXPECT_FLOAT_EQ (p->getLastNormalisedValue(), 0.5f);

    p->setValue (0.2f);
    EXPECT_FLOAT_EQ (controls.values[1], 2.0f);
    EXPECT_FLOAT_EQ (p->getValue(), 0.2f);

    p->deactivate();
    controls.setAttribute (1, 9.0f, dispatch::DispatchType::sync);
    EXPECT_TRUE (p->isRemoved());
}

TEST_F (ParameterFixture, AGoneProcessorMakesTheValueZeroAndSettingANoOp)
{
    auto owned = std::make_unique<ControlsProcessor> (&instrument);
    owned->values[0] = 8.0f;
    auto p = std::make_unique<Parameter> (makeControl (Parameter::Slider, { { "min", 0.0 }, { "max", 10.0 } }), &instrument, owned.get(), 0, 0);
    EXPECT_FLOAT_EQ (p->getValue(), 0.8f);

    // The parameter outlives its processor here, so both reading and setting must notice that it
    // has gone.
    owned = nullptr;
    EXPECT_EQ (p->getValue(), 0.0f);
    p->setValue (0.3f);
    EXPECT_EQ (p->getValue(), 0.0f);
}

} // namespace orvo

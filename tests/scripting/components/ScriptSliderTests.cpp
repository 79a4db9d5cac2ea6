/*
 * Checks the script slider itself: its defaults and property order, mode presets, range mapping,
 * limits on stored values, range style, modifiers, film strip, change messages and linking. Every
 * test works on a KnobRig, which compiles a script that declares the knob and then runs the
 * snippet given by the test. State can thus be set from script through the rig or from C++ through
 * the knob pointer, and is mostly read back with property(). Many tests are tables whose rows
 * state an input and the expected stored result.
 */
#include "scripting/components/ScriptSlider.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using Slider = ScriptingApi::Content::ScriptSlider;

/** An instrument whose script interface holds one knob "Knob" at 10, 20. */
struct KnobRig  : public testing::ScriptProcessorInstrument
{
    // onInit is appended after the declaration, so the snippet can use the script name knob at
    // once. It runs as part of the compile, before the knob pointer is looked up.
    explicit KnobRig (const juce::String& onInit = {})
    {
        const auto r = compile (makeScript ("const var knob = Content.addKnob(\"Knob\", 10, 20);\n" + onInit));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        knob = dynamic_cast<Slider*> (script->getScriptingContent()->getComponentById ("Knob"));
        EXPECT_NE (knob, nullptr);
    }

    juce::var property (const char* id) const   { return knob->getScriptObjectProperty (id); }

    Slider* knob = nullptr;
};

TEST (ScriptSlider, ANewKnobIsALinearZeroToOneSliderWithItsPositionAndSize)
{
    KnobRig rig;
    auto* k = rig.knob;

    EXPECT_EQ (k->getObjectName().toString(), "ScriptSlider");
    EXPECT_EQ (rig.property ("mode").toString(), "Linear");
    EXPECT_EQ (rig.property ("style").toString(), "Knob");
    EXPECT_EQ ((int) rig.property ("x"), 10);
    EXPECT_EQ ((int) rig.property ("y"), 20);
    EXPECT_EQ ((int) rig.property ("width"), 128);
    EXPECT_EQ ((int) rig.property ("height"), 48);
    EXPECT_DOUBLE_EQ ((double) rig.property ("min"), 0.0);
    EXPECT_DOUBLE_EQ ((double) rig.property ("max"), 1.0);
    EXPECT_DOUBLE_EQ ((double) rig.property ("stepSize"), 0.01);
    // -1 stands for "no mid point set": it lies outside the 0 to 1 range, yet the slider still
    // maps linearly, as the 0.25 and 0.75 checks at the end show.
    EXPECT_DOUBLE_EQ ((double) rig.property ("middlePosition"), -1.0);
    EXPECT_TRUE (rig.property ("numStrips").isInt());
    EXPECT_EQ (rig.property ("filmstripImage").toString(), "Use default skin");
    EXPECT_EQ (k->getCurrentMode(), Slider::linearModeIndex);
    EXPECT_TRUE (k->hasAutomatableValue());
    EXPECT_FALSE (k->isPropertyDeactivated ("isPluginParameter"));

    // The slider's ids follow the 29 common ones in a fixed order: the wrappers read by position.
    const char* ids[] = { "mode", "style", "stepSize", "middlePosition", "suffix", "filmstripImage", "numStrips",
                          "isVertical", "scaleFactor", "mouseSensitivity", "dragDirection", "showValuePopup",
                          "showTextBox", "scrollWheel", "enableMidiLearn", "sendValueOnDrag", "matrixTargetId" };

    // With 29 common ids in front, "mode" sits at 29 and "matrixTargetId", the last of the 17, at
    // 45. An id inserted in between would shift those behind it and break readers that go by
    // position.
    for (int i = 0; i < (int) std::size (ids); ++i)
        EXPECT_EQ (k->getIdFor (29 + i).toString(), ids[i]);

    k->setValue (0.25);
    EXPECT_DOUBLE_EQ (k->getValueNormalized(), 0.25);
    k->setValueNormalized (0.75);
    EXPECT_DOUBLE_EQ ((double) k->getValue(), 0.75);
}

// A mode writes its range, step, mid point and suffix only onto a slider still at its default
// range; otherwise just the name and the mode index change. Rows with two calls show the order:
// Frequency first leaves 20 to 20000 in place, so Decibel after it cannot bring its own range.
TEST (ScriptSlider, AModeBringsItsPresetRangeOnlyWhileTheRangeIsUntouched)
{
    struct Case
    {
        const char* setup;
        double min, max, step, mid;
        const char* suffix;
        const char* mode;
        // Checked apart from the mode text because the two can differ: after the unknown "Octaves"
        // the property still reads "Frequency", while the index is 4, the one for Linear.
        int currentMode;
    };

    // The "Linear" row is not a no-op although the range looks the same: the preset moves the mid
    // point from -1 to 0.5. The "Pan" row goes through set() to show that writing the property
    // applies the preset as setMode does.
    const Case cases[] = {
        { "knob.setMode(\"Frequency\");", 20.0, 20000.0, 1.0, 1500.0, " Hz", "Frequency", 0 },
        // The Frequency range is skewed: a further mode keeps it and stores only the name.
        { "knob.setMode(\"Frequency\"); knob.setMode(\"Decibel\");", 20.0, 20000.0, 1.0, 1500.0, " Hz", "Decibel", 1 },
        { "knob.setMode(\"Linear\");", 0.0, 1.0, 0.01, 0.5, "", "Linear", 4 },
        { "knob.setMode(\"Time\");", 0.0, 20000.0, 1.0, 1000.0, " ms", "Time", 2 },
        // An edited range keeps its values.
        { "knob.setRange(0, 10, 1); knob.setMode(\"Decibel\");", 0.0, 10.0, 1.0, -1.0, "", "Decibel", 1 },
        // An unknown name: Linear inside, the property as it was.
        { "knob.setMode(\"Frequency\"); knob.setMode(\"Octaves\");", 20.0, 20000.0, 1.0, 1500.0, " Hz", "Frequency", 4 },
        { "knob.set(\"mode\", \"Pan\");", -100.0, 100.0, 1.0, 0.0, "L", "Pan", 6 },
    };

    for (const auto& c : cases)
    {
        KnobRig rig (c.setup);

        EXPECT_DOUBLE_EQ ((double) rig.property ("min"), c.min) << c.setup;
        EXPECT_DOUBLE_EQ ((double) rig.property ("max"), c.max) << c.setup;
        EXPECT_DOUBLE_EQ ((double) rig.property ("stepSize"), c.step) << c.setup;
        EXPECT_NEAR ((double) rig.property ("middlePosition"), c.mid, 1.0e-6) << c.setup;
        EXPECT_EQ (rig.property ("suffix").toString(), c.suffix) << c.setup;
        EXPECT_EQ (rig.property ("mode").toString(), c.mode) << c.setup;
        EXPECT_EQ (rig.knob->getCurrentMode(), c.currentMode) << c.setup;
    }
}

// A mid point is kept if it lies strictly between the ends, or if it is the marker -1. Anything
// else becomes (min + max) / 2: 5 on 0 to 1 gives 0.5, and on 0 to 10 the ends 0 and 10, as well
// as -3, give 5.
TEST (ScriptSlider, MidPointsOutsideTheRangeBecomeItsCentre)
{
    struct Case { double min, max, midPoint, stored; };

    const Case cases[] = {
        { 0.0, 1.0, -1.0, -1.0 },
        { 0.0, 1.0, 5.0, 0.5 },
        { 0.0, 1.0, 0.0, 0.5 },
        { 0.0, 10.0, 0.0, 5.0 },
        { 0.0, 10.0, 10.0, 5.0 },
        { 0.0, 10.0, 2.0, 2.0 },
        { 0.0, 10.0, -3.0, 5.0 },
    };

    KnobRig rig;

    for (const auto& c : cases)
    {
        // The range has to be set before the mid point, which is judged against the range in force
        // at that moment. Since each row sets both, the rows can share one rig.
        rig.knob->setRange (c.min, c.max, 0.01);
        rig.knob->setMidPoint (c.midPoint);
        EXPECT_DOUBLE_EQ ((double) rig.property ("middlePosition"), c.stored) << c.max << " " << c.midPoint;
    }

    // A skewed range maps its mid point to the centre and back.
    rig.knob->setRange (0.0, 10.0, 0.0);
    // 2 lies a fifth of the way along 0 to 10, so a linear mapping would read 0.2. The mid point
    // bends the curve until it reads 0.5, and the way back must use the same curve.
    rig.knob->setMidPoint (2.0);
    rig.knob->setValue (2.0);
    EXPECT_NEAR (rig.knob->getValueNormalized(), 0.5, 1.0e-9);
    rig.knob->setValueNormalized (0.5);
    EXPECT_NEAR ((double) rig.knob->getValue(), 2.0, 1.0e-9);
}

TEST (ScriptSlider, ARangeWithoutAFiniteMappingAndANaNPositionLeaveTheValue)
{
    constexpr auto inf = std::numeric_limits<double>::infinity();
    constexpr auto nan = std::numeric_limits<double>::quiet_NaN();

    // position is fed to setValueNormalized and must change nothing; normalised is what the slider
    // reports beforehand for the value 0.5.
    struct Case { double min, max, position, normalised; };

    // Endless ranges, or ones wider than a double holds, give no finite skew; a NaN position
    // is not a place on any range.
    const Case cases[] = {
        { -inf, inf, 0.3, 0.0 },
        { -1.0e308, 1.0e308, 0.3, 0.0 },
        { 0.0, 1.0, nan, 0.5 },
        { 0.0, 10.0, nan, 0.05 },
    };

    for (const auto& c : cases)
    {
        KnobRig rig;
        rig.knob->setRange (c.min, c.max, 0.01);
        // 0.5 lies inside all four ranges, so a different value at the end can only come from the
        // setValueNormalized call.
        rig.knob->setValue (0.5);

        EXPECT_DOUBLE_EQ (rig.knob->getValueNormalized(), c.normalised) << c.min << ".." << c.max;

        rig.knob->setValueNormalized (c.position);
        // An exact comparison, since the value must be left alone and not recalculated. It would
        // also catch a stored NaN, which equals nothing.
        EXPECT_EQ ((double) rig.knob->getValue(), 0.5) << c.min << ".." << c.max << " at " << c.position;
    }
}

TEST (ScriptSlider, DefaultValuesAreLimitedToTheRangeInSinglePrecision)
{
    struct Case { double value, stored; };

    // On the default 0 to 1 range, 2 is cut to 1 and -1 to 0. 0.3 passes through a float and comes
    // back as about 0.300000012, so the expected value is cast the same way. NaN cannot be limited
    // and is stored as 0.
    const Case cases[] = {
        { 2.0, 1.0 },
        { -1.0, 0.0 },
        { 0.3, (double) 0.3f },
        { std::numeric_limits<double>::quiet_NaN(), 0.0 },
    };

    KnobRig rig;

    for (const auto& c : cases)
    {
        rig.knob->setScriptObjectPropertyWithChangeMessage ("defaultValue", c.value, false);
        const auto stored = rig.property ("defaultValue");
        // The rounding to float must not change the type: the property is still held as a double.
        EXPECT_TRUE (stored.isDouble()) << c.value;
        EXPECT_EQ ((double) stored, c.stored) << c.value;
    }

    // Set again because the NaN row left the default at 0. Resetting must hand on the rounded
    // default, not the 0.3 that was passed in.
    rig.knob->setScriptObjectPropertyWithChangeMessage ("defaultValue", 0.3, false);
    rig.knob->resetValueToDefault();
    EXPECT_EQ ((double) rig.knob->getValue(), (double) 0.3f);
}

TEST (ScriptSlider, OnlyARangeSliderKeepsTwoValuesAndSavesThem)
{
    // Without the range style both setters have no effect: the getters report the ends of the
    // slider's range, contains() rejects even 0.5, and the exported state carries no rangeMin.
    KnobRig knob ("knob.setMinValue(0.2); knob.setMaxValue(0.8);");

    EXPECT_DOUBLE_EQ (knob.knob->getMinValue(), 0.0);
    EXPECT_DOUBLE_EQ (knob.knob->getMaxValue(), 1.0);
    EXPECT_FALSE (knob.knob->contains (0.5));
    EXPECT_FALSE (knob.knob->exportState().hasProperty ("rangeMin"));

    KnobRig range ("knob.setStyle(\"Range\"); knob.setMinValue(0.2); knob.setMaxValue(0.8);");
    auto* r = range.knob;

    // Both ends belong to the selected span; 0.81, one default step of 0.01 above the upper end,
    // does not.
    EXPECT_TRUE (r->contains (0.2));
    EXPECT_TRUE (r->contains (0.8));
    EXPECT_FALSE (r->contains (0.81));

    const auto state = r->exportState();
    EXPECT_DOUBLE_EQ ((double) state["rangeMin"], 0.2);
    EXPECT_DOUBLE_EQ ((double) state["rangeMax"], 0.8);

    // The style is set before the state is restored. A slider without it would report 0 and 1
    // here, as the first knob does, whatever the state holds.
    KnobRig restored ("knob.setStyle(\"Range\");");
    restored.knob->restoreState (state);
    EXPECT_DOUBLE_EQ (restored.knob->getMinValue(), 0.2);
    EXPECT_DOUBLE_EQ (restored.knob->getMaxValue(), 0.8);

    // A style outside the four names is stored as text but keeps the style.
    r->setStyle ("Rotary");
    EXPECT_EQ (range.property ("style").toString(), "Rotary");
    EXPECT_TRUE (r->isRangeStyle());
}

TEST (ScriptSlider, ModifierObjectsNameTheActionsAndTheirFlags)
{
    // TextInput is set twice and FineTune once, with a list of flags, so that replacing and
    // accumulating can both be seen in the stored object.
    KnobRig rig ("const var mods = knob.createModifiers();\n"
                 "knob.setModifiers(mods.TextInput, mods.shiftDown);\n"
                 "knob.setModifiers(mods.FineTune, [mods.cmdDown, mods.altDown]);\n"
                 "knob.setModifiers(mods.TextInput, mods.doubleClick);\n");

    struct Case { const char* expression; juce::var expected; };

    // The actions are plain strings and the flags plain numbers. cmdDown and ctrlDown share the
    // value 2, as juce::ModifierKeys defines them outside macOS. The last row shows that each
    // createModifiers() call makes a new object, so two results never compare equal.
    const Case cases[] = {
        { "mods.TextInput", "TextInput" }, { "mods.FineTune", "FineTune" }, { "mods.ResetToDefault", "ResetToDefault" },
        { "mods.ContextMenu", "ContextMenu" }, { "mods.ScaleModulation", "ScaleModulation" },
        { "mods.disabled", 0 }, { "mods.noKeyModifier", 1024 }, { "mods.shiftDown", 1 }, { "mods.rightClick", 32 },
        { "mods.cmdDown", 2 }, { "mods.altDown", 4 }, { "mods.ctrlDown", 2 }, { "mods.doubleClick", 512 },
        { "knob.createModifiers() == knob.createModifiers()", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (rig.evaluate (c.expression), c.expected) << c.expression;

    // The later setting of an action replaces the earlier; different actions accumulate.
    const auto& m = rig.knob->getModifiers();
    ASSERT_TRUE (m.isObject());
    EXPECT_EQ ((int) m["TextInput"], 512);
    // A list stays a list in the order given: cmdDown, then altDown with 4 at index 1, not one
    // combined flag value of 6.
    ASSERT_TRUE (m["FineTune"].isArray());
    EXPECT_EQ ((int) m["FineTune"][1], 4);
    // Three calls but two entries, because the second TextInput setting took the place of the
    // first.
    EXPECT_EQ (m.getDynamicObject()->getProperties().size(), 2);
}

TEST (ScriptSlider, AnEmptyFilmstripMeansTheDefaultSkin)
{
    KnobRig rig ("knob.set(\"filmstripImage\", \"\");");
    EXPECT_EQ (rig.property ("filmstripImage").toString(), "Use default skin");
    // The default skin text is a marker and no file reference, so there is no image to draw and
    // callers have to test isValid().
    EXPECT_FALSE (rig.knob->getFilmstripImage().isValid());

    // A reference that no pool can load keeps its text and no image.
    rig.knob->setScriptObjectPropertyWithChangeMessage ("filmstripImage", "{PROJECT_FOLDER}missing.png", false);
    EXPECT_EQ (rig.property ("filmstripImage").toString(), "{PROJECT_FOLDER}missing.png");
    EXPECT_FALSE (rig.knob->getFilmstripImage().isValid());
}

TEST (ScriptSlider, ValuePopupFunctionTellsTheWrapperWithoutChangingTheParameter)
{
    KnobRig rig;

    struct Listener  : public juce::ValueTree::Listener
    {
        // Keeps the ids in order of arrival, so the test can check which changes were announced
        // and in which sequence.
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override   { ids.add (id.toString()); }
        juce::StringArray ids;
    } listener;

    // This handle shares its data with the knob's own tree and so sees the knob's writes. The
    // listener is attached to this variable, which is why it is also removed through it.
    auto tree = rig.knob->getPropertyValueTree();
    tree.addListener (&listener);

    // "min" and "max" are stored since the knob was built: quiet writes replace them in place.
    rig.knob->setValuePopupFunction (juce::var ("f"));
    rig.knob->setRange (0.5, 2.0, 0.1);
    tree.removeListener (&listener);

    EXPECT_EQ (listener.ids, juce::StringArray ({ "parameterId", "stepSize" })) << listener.ids.joinIntoString (",");
    EXPECT_EQ (rig.knob->getValuePopupFunction(), juce::var ("f"));
    EXPECT_FALSE (tree.hasProperty ("parameterId"));
}

TEST (ScriptSlider, ALinkedSliderTakesTheRangeAndModeOfItsTarget)
{
    // The mode must precede the default value: defaults are limited to the current range, so 440
    // would be cut to 1 on the initial 0 to 1 range. The knob is also complete before the follower
    // links to it.
    KnobRig rig ("knob.setMode(\"Frequency\");\n"
                 "knob.set(\"defaultValue\", 440);\n"
                 "const var follower = Content.addKnob(\"Follower\");\n"
                 "follower.set(\"linkedTo\", \"Knob\");\n"
                 "const var box = Content.addComboBox(\"Box\");\n"
                 "box.set(\"items\", \"A\\nB\\nC\");\n"
                 "const var boxFollower = Content.addComboBox(\"BoxFollower\");\n"
                 "boxFollower.set(\"linkedTo\", \"Box\");\n");

    auto* content = rig.script->getScriptingContent();
    auto* follower = content->getComponentById ("Follower");
    auto* boxFollower = content->getComponentById ("BoxFollower");
    ASSERT_NE (follower, nullptr);
    ASSERT_NE (boxFollower, nullptr);

    // Linked properties are copied from the target and also deactivated, so the follower's own
    // copy is not meant to be edited.
    for (const char* id : { "mode", "min", "max", "stepSize", "middlePosition", "suffix", "defaultValue" })
    {
        EXPECT_EQ (follower->getScriptObjectProperty (id), rig.property (id)) << id;
        EXPECT_TRUE (follower->isPropertyDeactivated (id)) << id;
    }

    EXPECT_EQ (boxFollower->getScriptObjectProperty ("items").toString(), "A\nB\nC");
    // For a combo box max is the number of items, here the three lines A, B and C, and the linked
    // box takes it over together with the items.
    EXPECT_EQ ((int) boxFollower->getScriptObjectProperty ("max"), 3);
}

} // namespace
} // namespace orvo

/*
 * Compiles small scripts that create a button, a combo box and a label, then checks the resulting
 * components from the C++ side: defaults, values, properties, item texts, popup data, saved state
 * and lifetime. The shared rig builds an instrument, runs an onInit script with the three
 * components plus an optional snippet, and looks the components up by name. A test then reads the
 * compile result, calls the components directly or runs more script through evaluate. Statements
 * that behave differently during onInit belong in the snippet, since evaluate runs after it has
 * finished.
 */
#include "scripting/components/ScriptButton.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptLabel.h"
#include "scripting/components/ScriptSlider.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"

#include <cmath>
#include <limits>

namespace orvo
{
namespace
{

using Button = ScriptingApi::Content::ScriptButton;
using ComboBox = ScriptingApi::Content::ScriptComboBox;
using Label = ScriptingApi::Content::ScriptLabel;

/** An interface with a button "Button", a combo box "Box" and a label "Label". */
struct ValueComponentsRig  : public testing::ScriptProcessorInstrument
{
    // A failing snippet does not abort construction: the error stays in result and the lookups
    // still run, so a test that expects a failure can go on to inspect the components.
    explicit ValueComponentsRig (const juce::String& onInit = {})
    {
        // The snippet comes after the three declarations, so it can use the names button, box and
        // label, and a snippet that stops the script does so when these components already exist.
        result = compile (makeScript ("const var button = Content.addButton(\"Button\", 1, 2);\n"
                                      "const var box = Content.addComboBox(\"Box\", 3, 4);\n"
                                      "const var label = Content.addLabel(\"Label\", 5, 6);\n" + onInit));

        auto* content = script->getScriptingContent();
        // A missing component or one of another type leaves the pointer null, which is why tests
        // of failing scripts assert it before use. The rig does not own the component, so the
        // pointer must not outlive the rig.
        button = dynamic_cast<Button*> (content->getComponentById ("Button"));
        box = dynamic_cast<ComboBox*> (content->getComponentById ("Box"));
        label = dynamic_cast<Label*> (content->getComponentById ("Label"));
    }

    // Holds the outcome of the constructor's compile. A later call to compile returns its own
    // result and leaves this one as it was.
    JavascriptProcessor::SnippetResult result { juce::Result::ok(), 0 };
    Button* button = nullptr;
    ComboBox* box = nullptr;
    Label* label = nullptr;
};

TEST (ScriptButton, ANewButtonIsOffWithATextStripCountAndCanBeAHostParameter)
{
    ValueComponentsRig rig;
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    auto* b = rig.button;
    ASSERT_NE (b, nullptr);

    EXPECT_EQ (b->getObjectName().toString(), "ScriptButton");
    EXPECT_EQ ((int) b->getValue(), 0);
    // The type matters as well as the content: the strip count is the text "2", while radioGroup
    // is a real integer.
    EXPECT_TRUE (b->getScriptObjectProperty ("numStrips").isString());
    EXPECT_EQ (b->getScriptObjectProperty ("numStrips").toString(), "2");
    EXPECT_TRUE (b->getScriptObjectProperty ("radioGroup").isInt());
    EXPECT_EQ (b->getScriptObjectProperty ("mouseCursor").toString(), "ParentCursor");
    EXPECT_EQ ((int) b->getScriptObjectProperty ("height"), 28);
    EXPECT_TRUE (b->isPropertyDeactivated ("min"));
    EXPECT_TRUE (b->isPropertyDeactivated ("max"));
    EXPECT_FALSE (b->isPropertyDeactivated ("isPluginParameter"));
    EXPECT_EQ (b->getValueToTextConverter().getTextForValue (1.0), "On");
    EXPECT_EQ (b->getOptionsForProperty ("mouseCursor").size(), 20);

    b->setScriptObjectPropertyWithChangeMessage ("filmstripImage", "", false);
    EXPECT_EQ (b->getScriptObjectProperty ("filmstripImage").toString(), "");
    EXPECT_FALSE (b->getFilmstripImage().isValid());
}

TEST (ScriptButton, PopupPositionsMustBeFourNumbersOrTheScriptStops)
{
    struct Case { const char* position; bool ok; juce::Rectangle<int> stored; };

    // Fractions are cut off, not rounded: 4.9 is stored as 4. A rejected position, whether it has
    // three numbers or is a string, leaves the rectangle empty.
    const Case cases[] = {
        { "[10, 20, 100, 50]", true, { 10, 20, 100, 50 } },
        { "[1.6, 2.2, 3.0, 4.9]", true, { 1, 2, 3, 4 } },
        // Numbers no int holds: not a number or endless read 0 (as the float rectangles do),
        // finite ones the nearest int end.
        { "[Math.sqrt(-1), 1 / 0, -1 / 0, 1e30]", true, { 0, 0, 0, std::numeric_limits<int>::max() } },
        { "[1, 2, 3]", false, {} },
        { "\"10, 20, 100, 50\"", false, {} },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each case keeps a rectangle stored by an earlier case from showing up in
        // a rejected one.
        ValueComponentsRig rig (juce::String ("button.setPopupData({\"a\": 1}, ") + c.position + ");");
        ASSERT_NE (rig.button, nullptr);

        EXPECT_EQ (rig.result.r.wasOk(), c.ok) << c.position;

        if (! c.ok)
        {
            EXPECT_TRUE (rig.result.r.getErrorMessage().contains (Button::positionError)) << rig.result.r.getErrorMessage();
        }

        EXPECT_EQ (rig.button->getPopupPosition(), c.stored) << c.position;
        // Data and position are handled separately: a bad position stops the script, yet the data
        // passed in the same call can still be read afterwards.
        EXPECT_EQ ((int) rig.button->getPopupData()["a"], 1) << "the data is kept: " << c.position;
    }
}

TEST (ScriptComboBox, ItemsAreTheNonEmptyLinesAndMaxFollowsThem)
{
    ValueComponentsRig rig;
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    auto* box = rig.box;

    EXPECT_EQ (box->getObjectName().toString(), "ScriptComboBox");
    EXPECT_TRUE (box->getItemList().isEmpty());
    // With no items the range is inverted, min 1 and max 0. Resetting still gives 1, which lies
    // past the end of the empty list and therefore reads "No options".
    EXPECT_DOUBLE_EQ ((double) box->getScriptObjectProperty ("min"), 1.0);
    EXPECT_EQ ((int) box->getScriptObjectProperty ("max"), 0);
    EXPECT_TRUE (box->getScriptObjectProperty ("defaultValue").isInt());
    box->resetValueToDefault();
    EXPECT_EQ ((int) box->getValue(), 1);
    EXPECT_EQ (box->getItemText(), "No options");

    box->addItem ("A");
    box->addItem ("B");
    // Adding puts a line break before the new item even when the text was empty, so the raw
    // property starts with a blank line. The item list drops that line, and max is 2, not 3.
    EXPECT_EQ (box->getScriptObjectProperty ("items").toString(), "\nA\nB");
    EXPECT_EQ (box->getItemList(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ ((int) box->getScriptObjectProperty ("max"), 2);

    // Values count from one, so 2 selects the second item. Zero means nothing is selected and
    // gives an empty text, which differs from the "No options" of a value outside the list.
    box->setValue (2);
    EXPECT_EQ (box->getItemText(), "B");
    box->setValue (0);
    EXPECT_EQ (box->getItemText(), "");
    EXPECT_EQ (box->getValueToTextConverter().itemList, juce::StringArray ({ "A", "B" }));

    box->addItem (juce::String::repeatedString ("x", 200));
    EXPECT_EQ (box->getItemList()[2].length(), ComboBox::maxItemLength);

    // Lines holding nothing but spaces are dropped like empty ones, so four lines give two items.
    // Replacing the text also brings max down again, from three items to 2.
    box->setScriptObjectPropertyWithChangeMessage ("items", "One\n\n  \nTwo", false);
    EXPECT_EQ (box->getItemList(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ ((int) box->getScriptObjectProperty ("max"), 2);
}

TEST (ScriptComboBox, TheCustomPopupSkipsHeadersAndSeparatorsAndNamesTheLastLevel)
{
    struct Case { bool custom; int value; const char* text; };

    // The same four lines are numbered in two ways. With the custom popup the header and the
    // separator take no number, so "Second" is 2 and 3 is past the end; without it each line
    // counts, so "Second" is 4 and the text before "::" stays.
    const Case cases[] = {
        { true, 1, "First" }, { true, 2, "Second" }, { true, 3, "No options" }, { true, -1, "No options" },
        { false, 1, "**Header**" }, { false, 2, "Group::First" }, { false, 4, "Second" }, { false, 5, "No options" },
    };

    ValueComponentsRig rig ("box.set(\"items\", \"**Header**\\nGroup::First\\n___\\nSecond\");");
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();

    for (const auto& c : cases)
    {
        // One rig serves both modes, so the text has to follow the current property and not a
        // numbering fixed when the items were set.
        rig.box->setScriptObjectPropertyWithChangeMessage ("useCustomPopup", c.custom, false);
        rig.box->setValue (c.value);
        EXPECT_EQ (rig.box->getItemText(), c.text) << c.custom << " " << c.value;
    }

    // The script call must agree with the C++ one. The last case left the box at 5 without the
    // custom popup, so both read "No options".
    EXPECT_EQ (rig.evaluate ("box.getItemText()").toString(), rig.box->getItemText());
}

TEST (ScriptComboBox, NumbersBeyondAWholeNumberSelectNoItemAndResetToNothing)
{
    ValueComponentsRig rig ("box.set(\"items\", \"A\\nB\");");
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();

    struct Case { double value; const char* text; };

    // A script (or a host) may hand any number; none of them may cast undefined to an int.
    const Case cases[] = {
        { std::numeric_limits<double>::quiet_NaN(), "No options" },
        { std::numeric_limits<double>::infinity(), "No options" },
        { -std::numeric_limits<double>::infinity(), "No options" },
        { 1.0e30, "No options" }, { -1.0e30, "No options" },
        { 2.7, "B" }, { -0.5, "" },
    };

    // Finite values are cut towards zero before the lookup: 2.7 selects item 2, "B", and -0.5
    // becomes 0, the empty selection, not an invalid one.
    for (const auto& c : cases)
    {
        rig.box->setValue (c.value);
        EXPECT_EQ (rig.box->getItemText(), c.text) << c.value;
    }

    // The casts give both pointers the common base type, which the braced list needs to deduce a
    // single element type.
    for (auto* component : { (ScriptingApi::Content::ScriptComponent*) rig.box, (ScriptingApi::Content::ScriptComponent*) rig.button })
    {
        for (double d : { std::numeric_limits<double>::quiet_NaN(), 1.0e30 })
        {
            component->setScriptObjectPropertyWithChangeMessage ("defaultValue", d, false);
            component->resetValueToDefault();
            EXPECT_TRUE (std::isfinite ((double) component->getValue())) << d;
        }
    }

    rig.box->setScriptObjectPropertyWithChangeMessage ("max", 1.0e30, false);
    // The box now has three items, but max stays at the top of the int range. It neither falls
    // back to 3 nor wraps round to a negative number.
    rig.box->addItem ("C");
    EXPECT_EQ ((int) rig.box->getScriptObjectProperty ("max"), std::numeric_limits<int>::max());
}

TEST (ScriptLabel, TheTextIsTheValueAndOnlyTextsAreTaken)
{
    ValueComponentsRig rig;
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    auto* l = rig.label;

    EXPECT_EQ (l->getObjectName().toString(), "ScriptLabel");
    // A new label shows its own name until another text is set.
    EXPECT_EQ (l->getValue().toString(), "Label");
    EXPECT_FALSE (l->isSavedInPreset());
    // Compared as 64 bit numbers because opaque white does not fit a signed 32 bit int; a colour
    // stored as -1 would fail here.
    EXPECT_EQ ((juce::int64) l->getScriptObjectProperty ("textColour"), (juce::int64) 0xffffffff);

    // The number 5 is ignored and the old text stays, whereas the string "5" is taken.
    l->setValue (5);
    EXPECT_EQ (l->getValue().toString(), "Label");
    l->setValue ("5");
    EXPECT_EQ (l->getValue().toString(), "5");

    // The text property and the value are one and the same: writing the property changes what
    // getValue returns and what the exported state holds.
    l->setScriptObjectPropertyWithChangeMessage ("text", "Hello", false);
    EXPECT_EQ (l->getValue().toString(), "Hello");

    const auto state = l->exportState();
    EXPECT_EQ (state["value"].toString(), "Hello");

    // A state without a value clears the text instead of keeping the old one. Clearing it first
    // also makes the next restore prove something, since "Hello" can then come only from the saved
    // state.
    l->restoreState (juce::ValueTree ("Control"));
    EXPECT_EQ (l->getValue().toString(), "");
    l->restoreState (state);
    EXPECT_EQ (l->getValue().toString(), "Hello");

    for (const char* hidden : { "defaultValue", "min", "max", "automationID", "isPluginParameter" })
        EXPECT_TRUE (l->isPropertyDeactivated (hidden)) << hidden;
}

TEST (ScriptLabel, EditableOnlyDuringOnInitAndClickableOnlyWhenEnabled)
{
    ValueComponentsRig rig ("label.setEditable(false);");
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    auto* l = rig.label;

    EXPECT_FALSE ((bool) l->getScriptObjectProperty ("editable"));

    // The script call is ignored once onInit is over, but setting the property from C++ just below
    // still works, so the limit lies in the script method and not in the property.
    rig.evaluate ("label.setEditable(true);");
    EXPECT_FALSE ((bool) l->getScriptObjectProperty ("editable")) << "after onInit nothing changes";

    l->setScriptObjectPropertyWithChangeMessage ("editable", true, false);
    EXPECT_TRUE (l->isClickable());
    l->setScriptObjectPropertyWithChangeMessage ("enabled", false, false);
    EXPECT_FALSE (l->isClickable());

    struct Case { const char* alignment; int flags; };
    // The numbers are JUCE justification flags: topRight is right 2 plus top 8, and left is 1 with
    // no vertical part. An unknown name falls back to centred, 4 plus 32.
    const Case cases[] = { { "topRight", 10 }, { "left", 1 }, { "nowhere", 36 } };

    for (const auto& c : cases)
    {
        l->setScriptObjectPropertyWithChangeMessage ("alignment", c.alignment, false);
        EXPECT_EQ (l->getJustification().getFlags(), c.flags) << c.alignment;
    }
}

TEST (ScriptValueComponents, AddingAgainMovesTheComponentAndAnotherTypeGivesNothing)
{
    ValueComponentsRig rig;
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    // Taken before the second compile, so that the checks below measure what that compile adds.
    const auto count = rig.script->getScriptingContent()->getNumComponents();

    // A second compile adds the same names: the components stay and take the new position.
    const auto r = rig.compile (testing::ScriptProcessorInstrument::makeScript (
        "const var button = Content.addButton(\"Button\", 40, 50);\n"
        "const var wrong = Content.addLabel(\"Box\");\n"
        "const var knob = Content.addKnob(\"Knob\");\n"
        "const var unnamed = Content.addLabel(\"\");\n"));

    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    auto* content = rig.script->getScriptingContent();
    auto* button = dynamic_cast<Button*> (content->getComponentById ("Button"));
    ASSERT_NE (button, nullptr);
    EXPECT_EQ ((int) button->getScriptObjectProperty ("x"), 40);
    EXPECT_EQ ((int) button->getScriptObjectProperty ("y"), 50);
    // "Box" already belongs to a combo box, so asking for a label of that name gives undefined.
    // The script carries on, and the existing box is not replaced.
    EXPECT_TRUE (rig.evaluate ("wrong").isUndefined());
    EXPECT_NE (dynamic_cast<ScriptingApi::Content::ScriptSlider*> (content->getComponentById ("Knob")), nullptr);
    // Of the four calls just Knob adds a component: Button is reused, Box is refused and the empty
    // name is ignored. Label stays although the new script does not mention it, so three become
    // four.
    EXPECT_EQ (content->getNumComponents(), count + 1);

    // An empty name adds nothing, and after onInit no name does.
    EXPECT_TRUE (rig.evaluate ("unnamed").isUndefined());
    EXPECT_TRUE (rig.evaluate ("Content.addKnob(\"Late\")").isUndefined());

    EXPECT_EQ (content->getNumComponents(), count + 1);
}

TEST (ScriptValueComponents, PositionsNoIntHoldsAddAtTheNearestWholeNumbers)
{
    struct Case { const char* call; int x, y; };

    // Not a number and infinity become 0, while huge finite numbers go to the nearest int end.
    // 12.7 is cut to 12, the string "20" is read as a number, and a missing y counts as 0.
    const Case cases[] = {
        { "Content.addKnob(\"Odd\", Math.sqrt(-1), 1 / 0);", 0, 0 },
        { "Content.addButton(\"Odd\", 1e30, -1e30);", std::numeric_limits<int>::max(), std::numeric_limits<int>::min() },
        { "Content.addLabel(\"Odd\", 12.7, \"20\");", 12, 20 },
        { "Content.addComboBox(\"Odd\", 5);", 5, 0 },
    };

    for (const auto& c : cases)
    {
        // Needs a new rig per case, because the name "Odd" is used for different component types
        // and a name taken by another type would give undefined.
        ValueComponentsRig rig (c.call);
        ASSERT_TRUE (rig.result.r.wasOk()) << c.call << rig.result.r.getErrorMessage();

        auto* odd = rig.script->getScriptingContent()->getComponentById ("Odd");
        ASSERT_NE (odd, nullptr) << c.call;
        EXPECT_EQ ((int) odd->getScriptObjectProperty ("x"), c.x) << c.call;
        EXPECT_EQ ((int) odd->getScriptObjectProperty ("y"), c.y) << c.call;
    }
}

TEST (ScriptValueComponents, AButtonsPopupDataThatWouldBuildTooManyTilesStopsTheScriptWithTheReason)
{
    // Each round uses the previous object twice, so the script holds few objects while the layout
    // they describe doubles. Twelve rounds already describe 4096 spacers and thirty more than a
    // billion, so the limit has to apply to the expanded layout, not to the number of objects.
    ValueComponentsRig rig ("var d = {\"Type\": \"Spacer\"};\n"
                            "for (var i = 0; i < 30; i++) d = {\"Type\": \"VerticalTile\", \"Content\": [d, d]};\n"
                            "button.setPopupData(d, [0, 0, 100, 100]);");
    ASSERT_NE (rig.button, nullptr);
    EXPECT_TRUE (rig.result.r.failed());
    EXPECT_TRUE (rig.result.r.getErrorMessage().contains ("The layout builds more than 4096 tiles")) << rig.result.r.getErrorMessage();
    // Unlike data passed with a bad position, data refused for its size is not kept.
    EXPECT_TRUE (rig.button->getPopupData().isVoid());
}

TEST (ScriptValueComponents, ScriptValuesAComponentKeepsGoWithTheScriptThatGaveThem)
{
    // A component kept in its own popup data, modifiers or popup function holds itself.
    const juce::String cycles ("button.setPopupData({\"owner\": button}, [1, 2, 3, 4]);\n"
                               "const var knob = Content.addKnob(\"Knob\");\n"
                               "knob.setModifiers(\"TextInput\", knob);\n"
                               "knob.setValuePopupFunction(knob);\n");

    // Declared outside the block so that they outlive the instrument. A weak reference turns null
    // when its component is deleted, which makes a component kept alive by its own values visible
    // at the end.
    juce::WeakReference<ScriptingApi::Content::ScriptSlider> knob;
    juce::WeakReference<Button> button;

    {
        auto rig = std::make_unique<ValueComponentsRig> (cycles);
        ASSERT_TRUE (rig->result.r.wasOk()) << rig->result.r.getErrorMessage();
        knob = dynamic_cast<ScriptingApi::Content::ScriptSlider*> (rig->script->getScriptingContent()->getComponentById ("Knob"));
        button = rig->button;
        ASSERT_NE (knob.get(), nullptr);
        // Shows that the first script really stored a value, so finding it void after the next
        // compile means it was cleared.
        ASSERT_TRUE (knob->getModifiers().isObject());

        // A new compile starts without the old script's values (its onInit gives them again).
        const auto r = rig->compile (testing::ScriptProcessorInstrument::makeScript (
            "const var button = Content.addButton(\"Button\");\nconst var knob = Content.addKnob(\"Knob\");\n"));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
        // The component itself survives the compile. Without this check, void values could just as
        // well come from a newly created knob.
        ASSERT_EQ (knob.get(), rig->script->getScriptingContent()->getComponentById ("Knob"));
        EXPECT_TRUE (knob->getValuePopupFunction().isVoid());
        EXPECT_TRUE (knob->getModifiers().isVoid());
        EXPECT_TRUE (button->getPopupData().isVoid());

        // Sets the cycles up again, since the compile before has cleared them. Without this step
        // the instrument would be destroyed with no cycles left, and the checks after the block
        // would not test that case.
        rig->compile (testing::ScriptProcessorInstrument::makeScript ("const var button = Content.addButton(\"Button\");\n"
                                                                      "const var box = Content.addComboBox(\"Box\");\n"
                                                                      "const var label = Content.addLabel(\"Label\");\n" + cycles));
    }

    // The instrument is gone, and with it every component.
    EXPECT_EQ (knob.get(), nullptr);
    EXPECT_EQ (button.get(), nullptr);
}

TEST (ScriptValueComponents, TheDesignerIsOfferedEachTypesOwnChoices)
{
    ValueComponentsRig rig ("const var knob = Content.addKnob(\"Knob\");");
    ASSERT_TRUE (rig.result.r.wasOk()) << rig.result.r.getErrorMessage();
    auto* knob = rig.script->getScriptingContent()->getComponentById ("Knob");
    ASSERT_NE (knob, nullptr);

    // One property of one component with the choices expected for it. The entries between the
    // listed start and the last one are not compared.
    struct Case
    {
        ScriptingApi::Content::ScriptComponent* component;
        const char* id;
        juce::StringArray startsWith;
        const char* last;   // the last entry, or null when the list goes on with what is installed
    };

    const Case cases[] = {
        { knob, "mode", { "Frequency", "Decibel", "Time", "TempoSync", "Linear", "Discrete", "Pan" }, "NormalizedPercentage" },
        { knob, "style", { "Knob", "Horizontal", "Vertical" }, "Range" },
        { knob, "stepSize", { "0.0", "0.01", "0.1" }, "1.0" },
        { knob, "dragDirection", { "Diagonal", "Vertical" }, "Horizontal" },
        { knob, "showValuePopup", { "No", "Above", "Below", "Left" }, "Right" },
        { knob, "filmstripImage", { "Load new File" }, "Use default skin" },
        { rig.button, "mouseCursor", { "ParentCursor", "NoCursor" }, "BottomRightCornerResizeCursor" },
        { rig.box, "popupAlignment", { "bottom", "top", "topRight" }, "bottomRight" },
        { rig.box, "fontName", { "Default", "Oxygen", "Source Code Pro" }, nullptr },
        { rig.label, "alignment", { "left", "right", "top", "bottom", "centred" }, "bottomRight" },
        { rig.label, "fontStyle", {}, "Password" },
    };

    for (const auto& c : cases)
    {
        const auto options = c.component->getOptionsForProperty (c.id);

        for (int i = 0; i < c.startsWith.size(); ++i)
            EXPECT_EQ (options[i], c.startsWith[i]) << c.id;

        // Font names continue with whatever the machine has installed, so their end cannot be
        // fixed. For fontStyle the start is empty instead, and the last entry is the one thing
        // compared.
        if (c.last != nullptr)
        {
            EXPECT_EQ (options[options.size() - 1], c.last) << c.id;
        }
    }
}

} // namespace
} // namespace orvo

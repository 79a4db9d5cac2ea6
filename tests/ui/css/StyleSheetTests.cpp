/*
 * Checks a style sheet as a store of values looked up by property name and state flags, and then
 * as the source of pixels, opacity, keywords, cursors, texts and URLs. Most declarations go
 * through one helper that files them as layout properties and are read back with a key pairing a
 * name and a state. Later tests combine sheets by merging and inheriting, where importance and
 * existing entries decide which value survives. The transition calculator is tested without a
 * sheet, on plain floats supplied through callbacks.
 */
#include "ui/css/StyleSheet.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    StyleSheet::Ptr makeSheet()
    {
        return new StyleSheet (Selector (juce::String ("button")));
    }

    // The defaults describe a plain declaration: state 0, no pseudo element, not important. The
    // type is Layout whatever the name is, so tests that need transform or variable handling call
    // addProperty themselves.
    void set (StyleSheet& sheet, const juce::String& name, const juce::String& value, int flags = 0,
              PseudoElementType e = PseudoElementType::None, bool important = false)
    {
        sheet.addProperty ({ PseudoState (flags, e) }, PropertyType::Layout, important, name, value);
    }
}

TEST (StyleSheet, SingleStateEntriesApplyWheneverTheirBitIsSet)
{
    auto sheet = makeSheet();
    set (*sheet, "width", "1px", 0);
    set (*sheet, "width", "2px", 8);
    set (*sheet, "width", "3px", 16);

    struct Case { int flags; const char* expected; };
    // 24 is 8 + 16, so the entries for 8 and for 16 both match and the one for 16 wins. 32 shares
    // no bit with either, so the entry of state 0 answers, as it does for 0 itself.
    const Case cases[] = { { 24, "3px" }, { 8, "2px" }, { 32, "1px" }, { 0, "1px" } };

    for (auto& c : cases)
        EXPECT_EQ (sheet->getPropertyValue ({ "width", c.flags }).valueText, c.expected) << c.flags;
}

TEST (StyleSheet, CombinedStateEntriesApplyOnlyToThatCombination)
{
    auto sheet = makeSheet();
    // An entry with two bits needs the exact combination, unlike a single-bit entry. 8 lacks one
    // of the bits of 24, and 56 (24 + 32) has one too many, so both find nothing.
    set (*sheet, "width", "9px", 24);

    EXPECT_EQ (sheet->getPropertyValue ({ "width", 24 }).valueText, "9px");
    EXPECT_FALSE (sheet->getPropertyValue ({ "width", 8 }).isValid());
    EXPECT_FALSE (sheet->getPropertyValue ({ "width", 56 }).isValid());
    EXPECT_FALSE (sheet->getPropertyValue ({ "width", 0 }).isValid());
    // With no matching entry the pixel getter hands back the caller's default, here 5, instead of
    // 0.
    EXPECT_EQ (sheet->getPixelValue ({ 0, 0, 10, 10 }, { "width", 0 }, 5.0f), 5.0f);
}

TEST (StyleSheet, DefaultAndResetKeywordsBehaveLikeAnAbsentProperty)
{
    auto sheet = makeSheet();
    set (*sheet, "opacity", "default");
    set (*sheet, "width", "inherit");
    EXPECT_EQ (sheet->getOpacity (0), 1.0f);
    // The stored "inherit" reads back as the text "default", so both keywords reach the typed
    // getters in one form. Those then use their fallback: 1 for opacity, the passed 4 for pixels.
    EXPECT_EQ (sheet->getPropertyValue ({ "width", 0 }).valueText, "default");
    EXPECT_EQ (sheet->getPixelValue ({ 0, 0, 10, 10 }, { "width", 0 }, 4.0f), 4.0f);
}

TEST (StyleSheet, PixelValuesReferToTheWidthOrHeightByTheKeyName)
{
    auto sheet = makeSheet();
    set (*sheet, "height", "50%");
    set (*sheet, "width", "50%");
    set (*sheet, "font-size", "2em");
    set (*sheet, "left", "auto");
    set (*sheet, "border-top-left-radius", "10%");
    set (*sheet, "margin-left", "var(--gap)");
    // The variable is set after the declaration that refers to it, so var(--gap) has to be
    // resolved when the value is read. Its name is given without the leading dashes.
    sheet->setPropertyVariable ("gap", "7px");

    // Width and height differ so that a percentage shows which one it was taken from: 50% gives 50
    // for the height and 100 for the width.
    juce::Rectangle<float> area (0, 0, 200, 100);
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "height", 0 }), 50.0f);
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "width", 0 }), 100.0f);
    // 2em comes out as 32, which is 16 pixels for one em when the caller passes no font size.
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "font-size", 0 }), 32.0f);
    // "auto" has no length of its own and is reported as -1, so a caller must test for it before
    // using the result as a size.
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "left", 0 }), -1.0f);
    // 10% gives 10, so this radius is measured against the height of 100; the width of 200 would
    // have given 20.
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "border-top-left-radius", 0 }), 10.0f);
    EXPECT_FLOAT_EQ (sheet->getPixelValue (area, { "margin-left", 0 }), 7.0f);
}

TEST (StyleSheet, MergingRespectsOverwriteImportanceAndTheAllProperty)
{
    auto target = makeSheet();
    set (*target, "color", "red", 0);
    set (*target, "color", "blue", 8);
    set (*target, "width", "1px", 0, PseudoElementType::None, true);

    auto other = makeSheet();
    set (*other, "color", "green", 0);
    set (*other, "color", "black", 16);
    set (*other, "width", "2px", 0);

    // Without overwriting, a state that already has a value keeps it, so "red" stays. State 16 has
    // no entry in the target yet, so "black" is still added.
    target->copyPropertiesFrom (*other, false);
    EXPECT_EQ (target->getPropertyValue ({ "color", 0 }).valueText, "red");
    EXPECT_EQ (target->getPropertyValue ({ "color", 16 }).valueText, "black");

    // With overwriting, "green" replaces "red" for the same state, yet the plain "2px" cannot
    // displace the important "1px".
    target->copyPropertiesFrom (*other, true);
    EXPECT_EQ (target->getPropertyValue ({ "color", 0 }).valueText, "green");
    EXPECT_EQ (target->getPropertyValue ({ "width", 0 }).valueText, "1px");   // the important value stays

    // color was declared first, so it is found at the first position. Its entries are expected in
    // ascending order of state, 0, 8, 16, although 16 arrived last through the merge.
    auto& entries = target->properties[0][0].entries;
    ASSERT_EQ (entries.size(), 3u);
    EXPECT_TRUE (entries[0].stateFlags < entries[1].stateFlags && entries[1].stateFlags < entries[2].stateFlags);

    auto all = makeSheet();
    set (*all, "all", "x");
    // "all" writes its value into the entries that color already has instead of becoming a lookup
    // fallback. The states of those entries survive, so the middle one still belongs to 8.
    target->copyPropertiesFrom (*all);
    EXPECT_EQ (target->getPropertyValue ({ "color", 8 }).valueText, "x");
    EXPECT_EQ (target->getPropertyValue ({ "color", 16 }).valueText, "x");
    EXPECT_EQ (target->properties[0][0].entries[1].stateFlags, 8);
}

TEST (StyleSheet, InheritsOnlyTheInheritedProperties)
{
    auto parent = makeSheet();
    set (*parent, "color", "red");
    set (*parent, "width", "10px");
    parent->setPropertyVariable ("a", 1);

    auto child = makeSheet();
    child->inheritProperties (parent.get());
    // A null parent is accepted and leaves alone what the child took over from the call before.
    child->inheritProperties (nullptr);
    // The colour and the variable pass from parent to child while the width does not, so a missing
    // layout value stays invalid in the child.
    EXPECT_EQ (child->getPropertyValue ({ "color", 0 }).valueText, "red");
    EXPECT_FALSE (child->getPropertyValue ({ "width", 0 }).isValid());
    EXPECT_EQ ((int) child->getVariables()->getProperty ("a"), 1);
}

TEST (StyleSheet, ScalarGettersReadKeywordsTextsAndUrls)
{
    auto sheet = makeSheet();
    set (*sheet, "opacity", "0.25");
    set (*sheet, "opacity", "50%", 8);
    set (*sheet, "position", "absolute");
    set (*sheet, "cursor", "pointer");
    set (*sheet, "text-transform", "uppercase");
    set (*sheet, "text-transform", "lowercase", 8);
    set (*sheet, "text-transform", "capitalize", 16);
    set (*sheet, "background-image", "url('images/knob.png')");

    EXPECT_FLOAT_EQ (sheet->getOpacity (0), 0.25f);
    // A percentage is turned into a fraction, so "50%" and "0.5" mean the same opacity.
    EXPECT_FLOAT_EQ (sheet->getOpacity (8), 0.5f);
    EXPECT_EQ (sheet->getPositionType ({}), 2);
    EXPECT_EQ (sheet->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (makeSheet()->getMouseCursor(), juce::MouseCursor());
    EXPECT_EQ (sheet->getText ("abc", {}), "ABC");
    EXPECT_EQ (sheet->getText ("ABC", PseudoState (8)), "abc");
    // "capitalize" leaves the text as it is; upper and lower case are the two transforms seen to
    // change it.
    EXPECT_EQ (sheet->getText ("aBc", PseudoState (16)), "aBc");
    // Both the url( ) wrapper and the quotes are removed, which leaves the bare path.
    EXPECT_EQ (sheet->getURLFromProperty ({ "background-image", 0 }), "images/knob.png");
    // State 8 has no position of its own, so the entry of state 0 supplies the keyword and the
    // default of 7 is not used. The empty sheet below does return that default.
    EXPECT_EQ (sheet->getKeywordValue ({ "position", 8 }, 7), 2);
    EXPECT_EQ (makeSheet()->getKeywordValue ({ "position", 0 }, 7), 7);
}

TEST (StyleSheet, TransformsAndShadowsAppendAndWeakerDeclarationsLose)
{
    auto sheet = makeSheet();
    sheet->addProperty ({ PseudoState (0) }, PropertyType::Transform, false, "transform", "scale(2)");
    sheet->addProperty ({ PseudoState (0) }, PropertyType::Transform, false, "transform", "rotate(1deg)");
    // A second transform declaration is appended to the first with no separator, where another
    // property would be replaced. The order matters, because the functions are applied one after
    // the other.
    EXPECT_EQ (sheet->getPropertyValueString ({ "transform", 0 }), "scale(2)rotate(1deg)");

    set (*sheet, "color", "red", 0, PseudoElementType::None, true);
    // The later declaration loses because the stored one is important and this one is not.
    set (*sheet, "color", "blue");
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "red");

    // A pseudo element keeps its values apart from those of the element itself, so the important
    // "red" does not block "green" here.
    set (*sheet, "color", "green", 0, PseudoElementType::Before);
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", PseudoState (0, PseudoElementType::Before) }), "green");

    sheet->addProperty ({ PseudoState (0) }, PropertyType::Variable, false, "--size", "3px");
    // A variable declaration lands in the sheet's variable set under its name without the dashes,
    // the form setPropertyVariable also takes.
    EXPECT_EQ (sheet->getVariables()->getProperty ("size").toString(), "3px");
}

TEST (StyleSheet, SelectorNameAndListMatching)
{
    StyleSheet atRule (Selector (juce::String ("@font-face")));
    // The name is the selector text without its @, and a selector that is not an at-rule gives an
    // empty name.
    EXPECT_EQ (atRule.getSelectorName(), "font-face");
    EXPECT_EQ (makeSheet()->getSelectorName(), "");

    auto sheet = makeSheet();
    // One matching selector in the list is enough; ".x" does not have to match as well.
    EXPECT_TRUE (sheet->matchesRawList ({ Selector (juce::String ("button")), Selector (juce::String (".x")) }));
    EXPECT_FALSE (sheet->matchesRawList ({ Selector (juce::String ("div")) }));
    EXPECT_TRUE (sheet->matchesSelectorList (makeSheet()->selectors));
}

TEST (StyleSheet, ReTargetedTransitionsBlendFromTheirIntermediateStart)
{
    // The calculator works on texts and knows nothing of the value type: parse, interpolate and
    // print supply that, so they are set before calculate is called.
    StyleSheet::TransitionCalculator<float> calculator;
    calculator.parse = [] (const juce::String& t) { return t.getFloatValue(); };
    calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
    calculator.print = [] (const float& v) { return juce::String (v); };

    juce::String stored;
    calculator.onIntermediateStart = [&stored] (const juce::String& s) { stored = s; };

    // "10~20~0.5" is a blend from 10 to 20 that was interrupted halfway. It is first resolved to
    // 15, and then 15 towards 40 at 0.5 gives 27.5.
    EXPECT_FLOAT_EQ (calculator.calculate ({ true, "10~20~0.5", "40", 0.5 }), 27.5f);
    // The resolved start is printed and passed to the callback, so the owner can keep "15" in
    // place of the nested text.
    EXPECT_EQ (stored, "15");
    EXPECT_FLOAT_EQ (calculator.calculate ({ true, "10", "20", 0.25 }), 12.5f);
}

TEST (StyleSheet, AutoIsUnknownWithoutReferenceExtents)
{
    // The keys cover both axes. The area alone does not turn "auto" into a length, so the getter
    // reports -1 for each of them.
    for (const auto* key : { "margin-top", "margin-left", "top" })
    {
        auto sheet = makeSheet();
        set (*sheet, key, "auto");
        EXPECT_FLOAT_EQ (sheet->getPixelValue ({ 0, 0, 200, 100 }, { key, 0 }), -1.0f) << key;
    }
}

// "A~B~t" texts can come from a style sheet as well as from the animator.
TEST (StyleSheet, AnIntermediateStartWithAHostileProgressBlendsFromItsStart)
{
    StyleSheet::TransitionCalculator<float> calculator;
    calculator.parse = [] (const juce::String& t) { return t.getFloatValue(); };
    calculator.interpolate = [] (const float& a, const float& b, float t) { return (1.0f - t) * a + t * b; };
    calculator.print = [] (const float& v) { return juce::String (v); };

    struct Case { const char* progress; float expected; };
    // Overflowing, underflowing, non-finite and empty numbers are expected to count as a progress
    // of 0, which leaves the blend at its start of 10.
    const Case cases[] = { { "0.5", 15.0f }, { "1e66666666666666612", 10.0f }, { "-1e66666666666666612", 10.0f },
                           { "1e-999", 10.0f }, { "nan", 10.0f }, { "inf", 10.0f }, { "-", 10.0f },
                           { "", 10.0f } };

    for (const auto& c : cases)
    {
        const auto start = "10~20~" + juce::String (c.progress);
        // The outer progress is 0, so the result is the resolved start itself and the target of 40
        // has no influence.
        EXPECT_FLOAT_EQ (calculator.calculate ({ true, start, "40", 0.0 }), c.expected) << c.progress;
        // Starts can be chained and are resolved from left to right: 10 to 20 at 0.5 gives 15,
        // then 15 to 30 at 0.5 gives 22.5. An unusable progress keeps both steps at 10.
        EXPECT_FLOAT_EQ (calculator.calculate ({ true, start + "~30~" + c.progress, "40", 0.0 }),
                         c.expected == 15.0f ? 22.5f : 10.0f) << c.progress;
    }
}

/*
 * Feeds short style sheets to the parser and checks the JUCE objects built from them: fonts,
 * justifications, flexboxes, flex items, and text editors and list boxes after setup. Tests of a
 * single rule get their sheet from flexSheetOf and call its methods directly. Where a component
 * has to find its rules by selector, a root component carries the parsed collection, which is
 * assigned before any sheet is looked up. Areas are passed in by hand, so the expected sizes can
 * be worked out from the numbers in the declarations.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/FlexboxComponent.h"
#include "ui/css/Parser.h"

#include "engine/foundation/ui/ComponentWithHeightForWidth.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvo::simple_css;

namespace
{
    // Wraps the declarations in one rule and returns its sheet. The returned Ptr keeps the sheet
    // alive after the parser, a local here, has gone. The result of parse() is dropped, so a
    // mistyped declaration is not reported as a syntax error but shows up later as a wrong value
    // or a null sheet.
    StyleSheet::Ptr flexSheetOf (const juce::String& declarations)
    {
        Parser p ("a { " + declarations + " }");
        p.parse();
        return p.getCSSValues().getFirst();
    }
}

TEST (FontAndFlex, FontWeightStyleSizeAndSpacingComeFromTheSheet)
{
    struct Case { const char* declarations; bool bold; bool italic; };
    // A weight of 600 counts as bold and 400 does not. The last case has no font property at all
    // and stands for the defaults.
    const Case cases[] = { { "font-weight: bold;", true, false }, { "font-weight: 400;", false, false },
                           { "font-weight: 600;", true, false }, { "font-style: italic;", false, true },
                           { "width: 1px;", false, false } };

    for (auto& c : cases)
    {
        auto font = flexSheetOf (c.declarations)->getFont ({}, {});
        EXPECT_EQ (font.isBold(), c.bold) << c.declarations;
        EXPECT_EQ (font.isItalic(), c.italic) << c.declarations;
        // No case declares a font-size, so the height is the default of 16 whatever the weight or
        // style.
        EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    }

    auto sized = flexSheetOf ("font-size: 20px; letter-spacing: 2px; font-stretch: 150%;")->getFont ({}, {});
    EXPECT_FLOAT_EQ (sized.getHeight(), 20.0f);
    // JUCE states extra kerning as a proportion of the font height, so 2px of spacing at a height
    // of 20px gives 2 / 20 = 0.1.
    EXPECT_FLOAT_EQ (sized.getExtraKerningFactor(), 0.1f);
    EXPECT_FLOAT_EQ (sized.getHorizontalScale(), 1.5f);
    // An em length is already relative to the font size, so 0.1em gives the same 0.1 as above. The
    // size is declared after the spacing here, which shows that the order of the two does not
    // matter.
    EXPECT_FLOAT_EQ (flexSheetOf ("letter-spacing: 0.1em; font-size: 20px;")->getFont ({}, {}).getExtraKerningFactor(), 0.1f);
}

TEST (FontAndFlex, JustificationCombinesBothAxes)
{
    EXPECT_EQ (flexSheetOf ("text-align: center; vertical-align: top;")->getJustification ({}).getFlags(),
               juce::Justification::horizontallyCentred | juce::Justification::top);
    // The sheet sets neither axis, so the two fallbacks given as arguments come back combined.
    EXPECT_EQ (flexSheetOf ("width: 1px;")->getJustification ({}, juce::Justification::right, juce::Justification::bottom).getFlags(),
               juce::Justification::right | juce::Justification::bottom);
}

TEST (FontAndFlex, FlexSettingsFollowJuceOrder)
{
    auto box = flexSheetOf ("display: flex; flex-direction: column; flex-wrap: wrap; justify-content: space-between;")->getFlexbox();
    EXPECT_EQ (box.flexDirection, juce::FlexBox::Direction::column);
    EXPECT_EQ (box.flexWrap, juce::FlexBox::Wrap::wrap);
    EXPECT_EQ (box.justifyContent, juce::FlexBox::JustifyContent::spaceBetween);
    // The sheet has no align-items, so this is the default that getFlexbox chooses; a plain
    // juce::FlexBox would have stretch.
    EXPECT_EQ (box.alignItems, juce::FlexBox::AlignItems::center);

    // Without "display: flex" the other flex properties are ignored: column is declared, yet the
    // direction is still that of a default juce::FlexBox.
    auto notFlex = flexSheetOf ("flex-direction: column;")->getFlexbox();
    EXPECT_EQ (notFlex.flexDirection, juce::FlexBox().flexDirection);
}

TEST (FontAndFlex, FlexItemsTakeSizesDefaultsAndFlexValues)
{
    juce::Component c;
    // The sheet below sets no height, so the item takes it from this property of the component.
    c.getProperties().set ("defaultHeight", 30);
    // The percentage refers to the area passed in: 50% of its width of 200 gives 100.
    auto item = flexSheetOf ("width: 50%; flex-grow: 2; order: 3; align-self: center;")->getFlexItem (&c, { 0, 0, 200, 100 });
    EXPECT_FLOAT_EQ (item.width, 100.0f);
    EXPECT_FLOAT_EQ (item.height, 30.0f);
    // An undeclared minimum width is passed on as -1, the value of juce::FlexItem::notAssigned.
    EXPECT_FLOAT_EQ (item.minWidth, -1.0f);
    EXPECT_FLOAT_EQ (item.flexGrow, 2.0f);
    EXPECT_EQ (item.order, 3);
    EXPECT_EQ (item.alignSelf, juce::FlexItem::AlignSelf::center);
    EXPECT_EQ (item.associatedComponent, &c);

    juce::TextButton button ("Play");
    auto sheet = flexSheetOf ("padding: 4px;");
    // With no width or height in the sheet, a text button is sized by its text. The 4px of padding
    // lie on both sides of it, which adds 8 to the text's width and 8 to the font's height.
    auto buttonItem = sheet->getFlexItem (&button, {});
    // Taken from the same sheet, so that the expected width is measured with the font the item was
    // measured with.
    auto font = sheet->getFont ({}, {});
    EXPECT_NEAR (buttonItem.width, font.getStringWidthFloat ("Play") + 8.0f, 0.01f);
    EXPECT_NEAR (buttonItem.height, font.getHeight() + 8.0f, 0.01f);
}

namespace
{
    struct SetupRootForFlex  : public juce::Component, public CSSRootComponent {};

    /** Stands in for the markdown display: a text of 1000 square pixels that wraps, so its
        height is 1000 / width; it records the widths it was asked for.
    */
    struct WrappingText  : public juce::Component, public orvo::ComponentWithHeightForWidth
    {
        float getHeightForWidth (float width) override
        {
            // Recorded so that a test can also prove that no measurement took place, by finding
            // the list empty.
            askedWidths.push_back (width);
            // Divides by the width, so a test has to arrange for a width above zero to get a
            // usable height.
            return 1000.0f / width;
        }

        std::vector<float> askedWidths;
    };
}

TEST (FontAndFlex, AComponentWithAHeightForItsWidthFillsAnUnassignedHeight)
{
    struct Case { const char* declarations; float expectedWidth; float expectedHeight; };

    // The heights follow from the fixed area of 1000: 1000 / 50 = 20 in the first two cases and
    // 1000 / 200 = 5 in the third. In the third, the 200 serves for measuring alone and the item's
    // width stays -1, unassigned.
    const Case cases[] = {
        { "width: 50px;", 50.0f, 20.0f },                 // measured at the item's width
        { "width: 25%;", 50.0f, 20.0f },                  // a relative width is resolved first
        { "min-width: 10px;", -1.0f, 5.0f },              // no width: measured at the area's 200
        { "width: 50px; height: 8px;", 50.0f, 8.0f },     // an assigned height stays
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.declarations);
        WrappingText text;
        auto item = flexSheetOf (c.declarations)->getFlexItem (&text, { 0, 0, 200, 100 });
        EXPECT_FLOAT_EQ (item.width, c.expectedWidth);
        EXPECT_FLOAT_EQ (item.height, c.expectedHeight);
    }

    // Measured through an invisible wrapper; a default height counts as assigned.
    juce::Component wrapper;
    WrappingText inner;
    wrapper.addChildComponent (inner);
    // This property makes the item look through the wrapper to its child. The wrapper has no
    // height for a width itself, so the 10 expected below, 1000 / 100, can only come from the
    // inner component.
    wrapper.getProperties().set ("invisibleParent", true);
    EXPECT_FLOAT_EQ (flexSheetOf ("width: 100px;")->getFlexItem (&wrapper, {}).height, 10.0f);

    WrappingText withDefault;
    // Measuring would give 1000 / 100 = 10, so a height of 30 shows that the default has won.
    withDefault.getProperties().set ("defaultHeight", 30);
    EXPECT_FLOAT_EQ (flexSheetOf ("width: 100px;")->getFlexItem (&withDefault, {}).height, 30.0f);
    EXPECT_TRUE (withDefault.askedWidths.empty());
}

TEST (FontAndFlex, AFlexboxGivesAComponentTheHeightItsWidthNeeds)
{
    SetupRootForFlex root;
    // The flex-start alignment lets the item keep its own width of 80 instead of being stretched
    // across the 200 of the box.
    orvo::simple_css::Parser p ("#box { display: flex; flex-direction: column; align-items: flex-start; }"
                                " .text { width: 80px; }");
    p.parse();
    root.css = p.getCSSValues();
    root.setSize (200, 300);

    FlexboxComponent box { Selector (juce::String ("#box")) };
    root.addAndMakeVisible (box);
    WrappingText text;
    // Gives the component its class; this is what ties it to the .text rule and so to the width
    // its height is measured at.
    ComponentStyleProperties::writeSelectorsToProperties (text, { ".text" });
    box.addFlexItem (text);
    box.setBounds (0, 0, 200, 300);
    // Handed over last, when the item, its selector and the bounds of the box are in place, so the
    // layout can use them all.
    box.setCSS (root.css);

    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (0, 0, 80, 12));   // 1000 / 80 = 12.5
}

namespace
{
    struct SetupRoot  : public juce::Component, public orvo::simple_css::CSSRootComponent {};
}

TEST (ComponentSetup, ATextEditorTakesColoursInsetsAndSelectionFromTheSheets)
{
    SetupRoot root;
    orvo::simple_css::Parser p ("input { color: #ff0000; caret-color: #00ff00; padding: 4px; margin: 2px; }"
                                " ::selection { color: #0000ff; background: #ffff00; }");
    p.parse();
    root.css = p.getCSSValues();

    juce::TextEditor editor;
    root.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 100, 30);

    // A juce::TextEditor is matched by the type selector "input", which is why the rule above
    // bears that name.
    auto sheet = root.css.getForComponent (&editor);
    ASSERT_NE (sheet, nullptr);
    // The editor is registered with the watcher before its changes are checked. This test makes no
    // setup call of its own: the colours and the border below arrive through checkChanges.
    root.stateWatcher.registerComponent (&editor);
    root.stateWatcher.checkChanges ({ &editor }, sheet, 0);

    // A six-digit colour in a sheet has no alpha, so it becomes fully opaque: #ff0000 turns into
    // 0xffff0000.
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffff0000));
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), juce::Colour (0xff00ff00));
    // The two highlight colours come from the ::selection rule and not from the editor's own one,
    // whose color is red.
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xff0000ff));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xffffff00));
    // The border joins margin and padding: 2 + 4 = 6 on each side.
    EXPECT_EQ (editor.getBorder(), juce::BorderSize<int> (6));
}

TEST (ComponentSetup, AListBoxRowIsAsHighAsOneLineOfTheSheetsFont)
{
    orvo::simple_css::Parser p ("div { font-size: 20px; }");
    p.parse();
    auto sheet = p.getCSSValues().getFirst();

    juce::ListBox list;
    // Works without a root, since the font size is in the sheet itself.
    sheet->setupComponent (nullptr, &list, 0);
    EXPECT_EQ (list.getRowHeight(), juce::roundToInt (sheet->getAreaForText ("M", {}).getHeight()));
    // The line above compares two results of the same sheet, which would also agree if both were
    // zero. This one ties the height to the font size of 20.
    EXPECT_GE (list.getRowHeight(), 20);
}

TEST (ComponentSetup, PaddingOfATextEditorActsThroughItsBorderWithNoIndents)
{
    SetupRoot root;
    orvo::simple_css::Parser p ("input { padding-left: 12px; }");
    p.parse();
    root.css = p.getCSSValues();

    juce::TextEditor editor;
    // Indents other than zero are set first, so that the zeros expected below prove that the setup
    // has cleared them. Left in place, they would add to the padding.
    editor.setIndents (9, 7);
    root.addAndMakeVisible (editor);
    editor.setBounds (0, 0, 100, 30);

    auto sheet = root.css.getForComponent (&editor);
    ASSERT_NE (sheet, nullptr);
    sheet->setupComponent (&root, &editor, 0);

    EXPECT_EQ (editor.getLeftIndent(), 0);
    EXPECT_EQ (editor.getTopIndent(), 0);
    // The padding declared for the left side goes to that side of the border, and the right side,
    // with none declared, becomes 0.
    EXPECT_EQ (editor.getBorder().getLeft(), 12);
    EXPECT_EQ (editor.getBorder().getRight(), 0);
}

TEST (ComponentSetup, AListBoxTakesItsScrollBarThicknessFromAScrollbarRuleOnly)
{
    struct Case { const char* code; int thickness; };
    // Both cases start from a thickness of 13. The first has no scrollbar rule and must keep it;
    // the second must replace it by 8.
    const Case cases[] = { { "div { font-size: 14px; }", 13 },
                           { "div { font-size: 14px; } scrollbar { width: 8px; }", 8 } };

    for (const auto& c : cases)
    {
        SetupRoot root;
        orvo::simple_css::Parser p (c.code);
        p.parse();
        root.css = p.getCSSValues();

        juce::ListBox list;
        list.getViewport()->setScrollBarThickness (13);
        root.addAndMakeVisible (list);
        list.setBounds (0, 0, 100, 100);

        // The sheet applied is the one for div, which comes first. The scrollbar width is in
        // another sheet, so the root is passed along for it to be found.
        root.css.getFirst()->setupComponent (&root, &list, 0);
        EXPECT_EQ (list.getViewport()->getScrollBarThickness(), c.thickness) << c.code;
    }
}

TEST (ComponentSetup, AColourPropertyReplacesTheComponentsColourAndAnUnsetOneKeepsIt)
{
    // A marker colour set before the setup: finding it again afterwards means that the setup left
    // that colour alone.
    const juce::Colour before (0xff123456);

    struct Case { const char* declarations; juce::uint32 caret, text; };
    const Case cases[] = { { "caret-color: #00ff00; color: #ff0000;", 0xff00ff00, 0xffff0000 },
                           { "color: #ff0000;", before.getARGB(), 0xffff0000 },
                           { "padding: 2px;", before.getARGB(), before.getARGB() } };

    for (const auto& c : cases)
    {
        juce::TextEditor editor;
        editor.setColour (juce::CaretComponent::caretColourId, before);
        editor.setColour (juce::TextEditor::textColourId, before);

        auto sheet = flexSheetOf (c.declarations);
        ASSERT_NE (sheet, nullptr) << c.declarations;
        // Called directly and without a root, so what is applied comes from this one sheet.
        sheet->setupTextEditor (nullptr, editor, 0);

        EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId).getARGB(), c.caret) << c.declarations;
        EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getARGB(), c.text) << c.declarations;

        // the colour of one property alone, for any colour id
        juce::Component plain;
        // The id 1 has no meaning of its own here; it shows that the method writes to whichever id
        // it is given, and keeps the old colour when the sheet has no "color".
        plain.setColour (1, before);
        sheet->setColourFromStyleSheet (plain, 0, 1, "color");
        EXPECT_EQ (plain.findColour (1).getARGB(), c.text) << c.declarations;
    }
}

// An "order" from a style sheet of outside origin: digit runs and exponents that JUCE's reader
// overflowed an int on are held within an int.
TEST (FontAndFlex, AHostileOrderIsHeldWithinAnInt)
{
    constexpr auto most = std::numeric_limits<int>::max();
    constexpr auto least = std::numeric_limits<int>::min();

    struct Case { const char* order; int expected; };
    // Numbers beyond either end of the range stop at that end, and so does infinity. Text that
    // yields no number, such as "nan" or a lone "-", gives 0. The 7 shows that an ordinary value
    // passes unchanged.
    const Case cases[] = { { "99999999999999999999", most }, { "-99999999999999999999", least },
                           { "1e66666666666666612", most }, { "-1e66666666666666612", least }, { "nan", 0 },
                           { "inf", most }, { "-", 0 }, { "7", 7 } };   // an empty one is not stored

    juce::Component c;

    for (const auto& k : cases)
    {
        auto sheet = flexSheetOf ("order: " + juce::String (k.order) + ";");
        ASSERT_NE (sheet, nullptr) << k.order;
        EXPECT_EQ (sheet->getFlexItem (&c, {}).order, k.expected) << k.order;
    }
}

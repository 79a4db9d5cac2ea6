/*
 * Checks what the style sheet look draws, mostly by painting a component or calling a drawing
 * method into an image and reading single pixels. The fixture parses the CSS into a root component
 * and builds the look on that root; a component finds its rules by being a child of the root.
 * Plain, strong colours tell which rule was used, and the probed points lie away from text and
 * edges. Other tests read the values that painting leaves in a sheet, or the sizes and colours
 * that the look reports or sets.
 */
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"
#include "ui/css/StyleSheetLookAndFeel.h"
#include "ui/data_editors/SliderPack.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    struct LafRoot  : public juce::Component, public CSSRootComponent {};

    // Holds the parsed sheet and the look that draws from it. A test adds its components to root
    // and paints them with laf.
    struct LafFixture
    {
        explicit LafFixture (const juce::String& code)
        {
            Parser p (code);
            p.parse();
            root.css = p.getCSSValues();
            root.css.setAnimator (&root.animator);
            root.setSize (200, 100);
        }

        // Attaches the look only while the picture is taken, so the component doesn't keep a
        // pointer to it afterwards. The snapshot paints at once, and nothing has to be on screen.
        juce::Image snapshot (juce::Component& c)
        {
            c.setLookAndFeel (&laf);
            auto image = c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
            c.setLookAndFeel (nullptr);
            return image;
        }

        LafRoot root;
        // Built from root, so it has to be declared after it.
        StyleSheetLookAndFeel laf { root };
    };

    // Compares the area of the first image, which suffices here because both pictures are of the
    // same 80 by 30 button.
    bool imagesEqual (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }
}

TEST (StyleSheetLookAndFeel, AButtonOutsideAnyRootIsDrawnByTheAlertWindowLook)
{
    LafFixture f ("button { background-color: #ff0000; color: #00ff00; }");
    // Never added to the root, so the button rule can't reach it even though the type matches. The
    // look then has to draw exactly what the alert window look draws.
    juce::TextButton b ("OK");
    b.setSize (80, 30);

    orvo::AlertWindowLookAndFeel alert;
    b.setLookAndFeel (&alert);
    auto expected = b.createComponentSnapshot (b.getLocalBounds(), true, 1.0f);
    b.setLookAndFeel (nullptr);

    EXPECT_TRUE (imagesEqual (f.snapshot (b), expected));
}

TEST (StyleSheetLookAndFeel, AButtonUnderTheRootIsDrawnFromItsSheet)
{
    LafFixture f ("button { background-color: #ff0000; color: #00ff00; }");
    juce::TextButton b ("OK");
    f.root.addAndMakeVisible (b);
    b.setBounds (0, 0, 80, 30);

    // A point near the corner shows the background and not the text.
    EXPECT_EQ (f.snapshot (b).getPixelAt (2, 2), juce::Colour (0xffff0000));
}

TEST (StyleSheetLookAndFeel, AnEmptyComboBoxMatchesEmptyAndHidesItsLabel)
{
    LafFixture f ("select { background-color: #ff0000; } select:empty { background-color: #0000ff; }");
    juce::ComboBox box;
    f.root.addAndMakeVisible (box);
    box.setBounds (0, 0, 100, 24);
    box.setLookAndFeel (&f.laf);

    // The box keeps the look for the whole test, so this takes the picture directly instead of
    // using the fixture's snapshot, which would detach the look again.
    auto shoot = [&] { return box.createComponentSnapshot (box.getLocalBounds(), true, 1.0f).getPixelAt (2, 2); };
    EXPECT_EQ (shoot(), juce::Colour (0xff0000ff));

    box.addItem ("one", 1);
    box.setSelectedId (1, juce::dontSendNotification);
    // ComboBox::resized() lets the look place the label. Calling it here runs that step again with
    // an item selected, before the label's visibility is checked.
    box.resized();
    EXPECT_EQ (shoot(), juce::Colour (0xffff0000));

    int labels = 0;

    for (auto* c : box.getChildren())
    {
        if (dynamic_cast<juce::Label*> (c) != nullptr)
        {
            ++labels;
            EXPECT_FALSE (c->isVisible());
        }
    }

    // Without this count the loop would also pass if the box had no label at all.
    EXPECT_EQ (labels, 1);
    box.setLookAndFeel (nullptr);
}

TEST (StyleSheetLookAndFeel, AnEmptyLabelMatchesEmpty)
{
    LafFixture f ("label { background-color: #ff0000; } label:empty { background-color: #0000ff; }");
    juce::Label label;
    f.root.addAndMakeVisible (label);
    label.setBounds (0, 0, 100, 24);

    EXPECT_EQ (f.snapshot (label).getPixelAt (2, 2), juce::Colour (0xff0000ff));
    // The state is worked out for each painting: with text in the label, ":empty" no longer
    // matches and the plain rule's red shows.
    label.setText ("x", juce::dontSendNotification);
    EXPECT_EQ (f.snapshot (label).getPixelAt (2, 2), juce::Colour (0xffff0000));
}

// Each state of an item maps to one pseudo-class: highlighted to :hover, ticked to :active, not
// enabled to :disabled, and having a submenu to :root.
TEST (StyleSheetLookAndFeel, PopupItemsMatchTheirStates)
{
    LafFixture f (".popup-item { background-color: #010101; }"
                  ".popup-item:hover { background-color: #ff0000; }"
                  ".popup-item:active { background-color: #00ff00; }"
                  ".popup-item:disabled { background-color: #0000ff; }"
                  ".popup-item:root { background-color: #ffff00; }");

    auto sub = std::make_unique<juce::PopupMenu>();
    sub->addItem (1, "inner");

    struct Case { const char* name; bool highlighted, ticked, enabled, withSubMenu, separator; juce::uint32 colour; };
    const Case cases[] = {
        { "plain",     false, false, true,  false, false, 0xff010101 },
        { "hover",     true,  false, true,  false, false, 0xffff0000 },
        { "ticked",    false, true,  true,  false, false, 0xff00ff00 },
        { "disabled",  false, false, false, false, false, 0xff0000ff },
        { "submenu",   false, false, true,  true,  false, 0xffffff00 },
        { "separator", true,  false, true,  false, true,  0xff010101 },   // never hovered
    };

    for (auto& c : cases)
    {
        juce::PopupMenu::Item item ("entry");
        item.isTicked = c.ticked;
        item.isEnabled = c.enabled;
        item.isSeparator = c.separator;

        // An item owns its submenu, so each case that needs one gets its own copy.
        if (c.withSubMenu)
            item.subMenu = std::make_unique<juce::PopupMenu> (*sub);

        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        // Draws the item straight into the image, without opening a menu. The image starts out
        // transparent, so the probed colour can come only from this call.
        f.laf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 20 }, c.highlighted, item, juce::PopupMenu::Options());

        EXPECT_EQ (image.getPixelAt (1, 1), juce::Colour (c.colour)) << c.name;
    }
}

TEST (StyleSheetLookAndFeel, ASeparatorWithoutAnHrRuleIsAOnePixelLineInTheItemColour)
{
    LafFixture f (".popup-item { color: #ff0000; }");
    juce::Image image (juce::Image::ARGB, 100, 21, true);
    juce::Graphics g (image);
    juce::PopupMenu::Item item;
    item.isSeparator = true;
    f.laf.drawPopupMenuItemWithOptions (g, { 0, 0, 100, 21 }, false, item, juce::PopupMenu::Options());

    int lineRows = 0;

    // Counts the rows in one column instead of expecting a position. The colour has to match
    // exactly, so a line smeared over two rows would count as none.
    for (int y = 0; y < 21; ++y)
        if (image.getPixelAt (50, y) == juce::Colour (0xffff0000))
            ++lineRows;

    EXPECT_EQ (lineRows, 1);
}

TEST (StyleSheetLookAndFeel, SlidersAndProgressBarsWriteTheirValuesIntoTheSheet)
{
    LafFixture f ("input { background-color: #ff0000; } progress { background-color: #ff0000; }");
    juce::Slider s;
    // Gives the slider the type "input", so that the input rule applies to it.
    ComponentStyleProperties::setCustomType (s, Selector (juce::String ("input")));
    s.setRange (10.0, 20.0);
    s.setValue (10.0);
    f.root.addAndMakeVisible (s);
    s.setBounds (0, 0, 100, 20);
    // The picture itself isn't needed: painting is what writes the variable into the sheet.
    f.snapshot (s);

    auto sheet = f.root.css.getForComponent (&s);
    ASSERT_NE (sheet, nullptr);
    // The value is stored relative to the range: (10 - 10) / (20 - 10) = 0, written with four
    // decimals.
    EXPECT_EQ (sheet->getVariables()->getProperty ("value").toString(), "0.0000");

    // The bar keeps a reference to this variable, so it has to be declared first and outlive the
    // bar.
    double progress = 0.25;
    juce::ProgressBar bar (progress);
    f.root.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 100, 20);
    f.snapshot (bar);

    auto barSheet = f.root.css.getForComponent (&bar);
    ASSERT_NE (barSheet, nullptr);
    auto text = barSheet->getVariables()->getProperty ("progress").toString();
    // 0.25 is stored as a percentage. Only the start and the end of the text are checked, so the
    // number of decimals is left open.
    EXPECT_TRUE (text.startsWith ("25")) << text;
    EXPECT_TRUE (text.endsWith ("%")) << text;
}

// A slider pack under a style sheet (a dialog's root, not a script) has its sliders drawn by
// the ".packslider" rules; under any other look its sliders keep no class.
TEST (StyleSheetLookAndFeel, ASliderPacksNewSlidersTakeThePackSliderRules)
{
    LafFixture f (".packslider { background: #ff0000; }");
    orvo::GlobalOrvoLookAndFeel plain;

    struct Case { juce::LookAndFeel* laf; bool styled; };

    for (const auto& c : { Case { &f.laf, true }, Case { &plain, false } })
    {
        // The pack works on a pointer to this data, so the data is declared first and destroyed
        // last.
        orvo::SliderPackData data;
        data.setNumSliders (4);
        orvo::SliderPack pack (&data);
        f.root.addAndMakeVisible (pack);
        pack.setBounds (0, 0, 200, 100);
        pack.setSpecialLookAndFeel (c.laf, false);

        ASSERT_EQ (pack.getNumSliders(), 4);
        auto* first = pack.getSlider (0);
        const auto classes = ComponentStyleProperties::getClassSelectorsForComponent (*first);

        if (c.styled)
        {
            ASSERT_EQ (classes.size(), 1u);
            EXPECT_EQ (classes[0].name, "packslider");
        }
        else
        {
            EXPECT_TRUE (classes.empty());
        }

        const auto image = pack.createComponentSnapshot (pack.getLocalBounds(), true, 1.0f);
        const auto centre = first->getBounds().getCentre();
        // Checks both directions at once: the centre has to be red with the style sheet look and
        // must not be red with the plain one.
        EXPECT_EQ (image.getPixelAt (centre.x, centre.y) == juce::Colour (0xffff0000), c.styled) << first->getBounds().toString();

        // Detaches the look before the pack and, after the loop, the looks themselves are
        // destroyed.
        pack.setSpecialLookAndFeel (nullptr, false);
    }
}

TEST (StyleSheetLookAndFeel, AScrollBarDrawsOnlyItsThumbAcrossItsFullWidth)
{
    LafFixture f ("scrollbar { background-color: #ff0000; }");
    juce::ScrollBar bar (true);
    f.root.addAndMakeVisible (bar);
    bar.setBounds (0, 0, 10, 100);

    juce::Image image (juce::Image::ARGB, 10, 100, true);
    juce::Graphics g (image);
    // The thumb starts at 20 and is 30 long, so it covers rows 20 to 49. Row 35 lies inside it,
    // rows 10 and 60 lie outside, and columns 0 and 9 are the outermost ones of the bar.
    f.laf.drawScrollbar (g, bar, 0, 0, 10, 100, true, 20, 30, false, false);

    for (auto x : { 0, 9 })
    {
        EXPECT_GT (image.getPixelAt (x, 35).getRed(), 250) << x;
        EXPECT_GT (image.getPixelAt (x, 35).getAlpha(), 250) << x;
    }
    // The image starts out transparent, so an alpha of 0 shows that no track was drawn above or
    // below the thumb.
    EXPECT_EQ (image.getPixelAt (5, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 60).getAlpha(), 0);
}

TEST (StyleSheetLookAndFeel, SetupFromASheetStylesAnEditorAndWithoutOneDoesNothing)
{
    LafFixture f ("input { color: #ff0000; }");
    juce::TextEditor editor;
    f.root.addAndMakeVisible (editor);
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);

    f.laf.setupComponentFromSheet (&editor);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), juce::Colour (0xffff0000));

    juce::TextEditor unstyled;
    unstyled.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    // This editor is outside the root and no rule names the class, so there is no sheet and its
    // white text colour has to stay.
    f.laf.setupComponentFromSheet (&unstyled, Selector (SelectorType::Class, "nothing"));
    EXPECT_EQ (unstyled.findColour (juce::TextEditor::textColourId), juce::Colours::white);
}

TEST (StyleSheetLookAndFeel, TheOnlyVisibleHeaderColumnIsBothFirstAndLastChild)
{
    LafFixture f ("th { background-color: #ff0000; } th:first-child:last-child { background-color: #0000ff; }");
    juce::TableHeaderComponent header;
    f.root.addAndMakeVisible (header);
    header.setBounds (0, 0, 200, 20);

    // Draws one column header on its own and reads a point near the top edge, above the text.
    auto columnColour = [&] (int columnId)
    {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        f.laf.drawTableHeaderColumn (g, header, "Name", columnId, 100, 20, false, false, 0);
        return image.getPixelAt (50, 2);
    };

    header.addColumn ("One", 1, 100);
    EXPECT_EQ (columnColour (1), juce::Colour (0xff0000ff));

    // With two columns, the first is only :first-child and the second only :last-child. The blue
    // rule asks for both, so each column falls back to red.
    header.addColumn ("Two", 2, 100);
    EXPECT_EQ (columnColour (1), juce::Colour (0xffff0000));
    EXPECT_EQ (columnColour (2), juce::Colour (0xffff0000));
}

TEST (StyleSheetLookAndFeel, TheIdealPopupItemSizeIsTheTextBoxGrownByPaddingAndMargin)
{
    LafFixture f (".popup-item { font-size: 20px; padding: 4px; margin: 2px; }");
    int w = 0, h = 0;
    f.laf.getIdealPopupMenuItemSizeWithOptions ("Entry", false, 24, w, h, juce::PopupMenu::Options());

    auto font = f.laf.getPopupMenuFont();
    // Padding and margin count on both sides: 2 * (4 + 2) = 12 is added to the text's width and
    // likewise to its height.
    EXPECT_EQ (w, juce::roundToInt (font.getStringWidthFloat ("Entry") + 12.0f));
    EXPECT_EQ (h, juce::roundToInt (font.getHeight() + 12.0f));

    LafFixture fixedHeight (".popup-item { height: 30px; }");
    fixedHeight.laf.getIdealPopupMenuItemSizeWithOptions ("Entry", false, 24, w, h, juce::PopupMenu::Options());
    // A height in the rule is taken as it is, in place of the text height and of the 24 passed in.
    EXPECT_EQ (h, 30);
}

TEST (StyleSheetLookAndFeel, AWidgetsOwnColoursStayWithItAndNeverReachOthersOfItsRule)
{
    LafFixture f (".shared { border-radius: 2px; }");
    juce::TextButton b ("OK");
    juce::Label label ("l", "");
    juce::TextEditor editor;

    // All three widgets get the same class and so the same rule. The casts give the list a single
    // pointer type, which the loop needs.
    for (juce::Component* c : { (juce::Component*) &b, (juce::Component*) &label, (juce::Component*) &editor })
    {
        f.root.addAndMakeVisible (c);
        c->setBounds (0, 0, 40, 20);
        ComponentStyleProperties::writeSelectorsToProperties (*c, { ".shared" });
    }

    b.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::blue);

    // The limits leave room for slight shading of the main channel, while the other two have to be
    // exactly zero.
    auto isRed = [] (juce::Colour c) { return c.getRed() > 200 && c.getGreen() == 0 && c.getBlue() == 0; };
    auto isBlue = [] (juce::Colour c) { return c.getBlue() > 200 && c.getRed() == 0 && c.getGreen() == 0; };

    // The button is probed left of its centred text, where no glyph's edge can fall.
    EXPECT_TRUE (isRed (f.snapshot (b).getPixelAt (4, 10)));
    // The label sets no colour and its rule has no background, so it has to stay transparent. It
    // is painted after each coloured widget, because a colour that had leaked into the shared rule
    // would show here.
    EXPECT_EQ (f.snapshot (label).getPixelAt (20, 10).getAlpha(), 0);
    EXPECT_TRUE (isBlue (f.snapshot (editor).getPixelAt (20, 10)));
    EXPECT_EQ (f.snapshot (label).getPixelAt (20, 10).getAlpha(), 0);
    // The button is painted again at the end, to show that the editor's blue hasn't replaced its
    // own red.
    EXPECT_TRUE (isRed (f.snapshot (b).getPixelAt (4, 10)));
}

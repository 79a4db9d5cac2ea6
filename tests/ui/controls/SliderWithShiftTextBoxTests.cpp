/*
 * Opens a slider's text box by a shift-click and checks its place and colours. With a style sheet
 * look and feel whose sheet has an "input" rule, the box covers the whole slider and takes the
 * rule's colours. With a sheet that lacks such a rule, or without that look and feel, it is a
 * strip at the top in built-in colours.
 */
#include "ui/controls/SliderWithShiftTextBox.h"
#include "ui/css/CSSRootComponent.h"
#include "ui/css/Parser.h"
#include "ui/css/StyleSheetLookAndFeel.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{
struct BoxSlider  : public juce::Slider,
                    public SliderWithShiftTextBox
{
    BoxSlider()
    {
        setRange (0.0, 10.0);
        // The slider's own text box is switched off, so the editor under test is the one opened by
        // the shift-click.
        setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        setTextInputEnabled (true);
        setModifierAction (openTextBoxAction, { juce::ModifierKeys::shiftModifier, 0, 0 });
    }
};

struct SheetRoot  : public juce::Component,
                    public simple_css::CSSRootComponent
{
    explicit SheetRoot (const char* sheet)
    {
        // The sheet has to be parsed before its values are read, and css is filled here so that it
        // is ready when a look and feel is built on this root.
        simple_css::Parser parser (sheet);
        parser.parse();
        css = parser.getCSSValues();
        setSize (300, 100);
    }
};

juce::MouseEvent shiftClickOn (juce::Component& c)
{
    const juce::Point<float> pos (5.0f, 5.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::ModifierKeys mods (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, 1, false);
}
} // namespace

TEST (SliderWithShiftTextBox, AStyleSheetForTheBoxStylesItOverTheWholeSlider)
{
    struct Case { const char* sheet; bool styled; };
    const Case cases[] = {
        { "input { background: #FF0000; color: #00FF00; }", true },
        { "button { background: #FF0000; }", false },   // a sheet, but none for the box
    };

    for (const auto& c : cases)
    {
        // Declared in order of dependence: laf refers to root and the slider uses laf, so the
        // slider is destroyed first.
        SheetRoot root (c.sheet);
        simple_css::StyleSheetLookAndFeel laf (root);
        BoxSlider s;
        s.setLookAndFeel (&laf);
        root.addAndMakeVisible (s);
        s.setBounds (10, 10, 120, 40);

        EXPECT_TRUE (s.onModifierMouseDown (shiftClickOn (s), false, true));
        auto* editor = s.getTextEditor();
        ASSERT_NE (editor, nullptr) << c.sheet;

        if (c.styled)
        {
            EXPECT_EQ (editor->getBounds(), s.getLocalBounds()) << c.sheet;
            EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xff00ff00)) << c.sheet;
        }
        else
        {
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 120, 20)) << c.sheet;
            EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white.withAlpha (0.8f)) << c.sheet;
        }

        s.closeTextBox (false);
        s.setLookAndFeel (nullptr);
    }
}

TEST (SliderWithShiftTextBox, WithoutAStyleSheetLookAndFeelTheBoxIsTheBuiltInStrip)
{
    // The sheet does have a rule for the box, but no look and feel on the slider reads it.
    SheetRoot root ("input { background: #FF0000; }");
    BoxSlider s;
    root.addAndMakeVisible (s);
    s.setBounds (10, 10, 120, 40);

    ASSERT_TRUE (s.openTextBox (shiftClickOn (s)));
    EXPECT_EQ (s.getTextEditor()->getBounds(), juce::Rectangle<int> (0, 0, 120, 20));
    EXPECT_EQ (s.getTextEditor()->findColour (juce::TextEditor::backgroundColourId), juce::Colours::black.withAlpha (0.6f));
    s.closeTextBox (false);
}

} // namespace orvo

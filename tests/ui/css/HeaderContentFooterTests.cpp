/*
 * Checks a frame that stacks a header, a content area and a footer, with their heights taken from
 * a style sheet. A subclass counts the change callbacks, so the tests can tell a sheet that was
 * taken over from one that was recognised as already in use. The frames that are measured get
 * their size before their sheet.
 */
#include "ui/css/HeaderContentFooter.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    StyleSheet::Collection parseSheets (const juce::String& code)
    {
        Parser p (code);
        p.parse();
        return p.getCSSValues();
    }

    // Counts how often the frame reports a new style sheet; the inherited constructors keep it
    // usable like the base class.
    struct CountingFrame  : public HeaderContentFooter
    {
        using HeaderContentFooter::HeaderContentFooter;
        void onStyleSheetChanged() override   { ++numChanges; }
        int numChanges = 0;
    };

    const char* frameSheet = "#header { height: 30px; } #footer { height: 20px; }";
}

TEST (HeaderContentFooter, TheAreasFormAColumnWithTheContentTakingTheRest)
{
    CountingFrame frame (false);
    frame.setSize (200, 100);
    frame.setStyleSheet (frameSheet);

    EXPECT_EQ (frame.getHeader().getBounds(), juce::Rectangle<int> (0, 0, 200, 30));
    // The content starts below the header at 30 and gets what the fixed heights leave: 100 - 30 -
    // 20 = 50.
    EXPECT_EQ (frame.getContent().getBounds(), juce::Rectangle<int> (0, 30, 200, 50));
    EXPECT_EQ (frame.getFooter().getBounds(), juce::Rectangle<int> (0, 80, 200, 20));
    EXPECT_EQ (frame.numChanges, 1);
    EXPECT_EQ (&frame.getLookAndFeel(), frame.getStyleSheetLookAndFeel());
}

TEST (HeaderContentFooter, AnUpdateWithTheSameFirstSheetKeepsTheCollectionAndLook)
{
    CountingFrame frame (false);
    frame.setSize (200, 100);
    frame.setStyleSheet (frameSheet);
    auto* lookBefore = frame.getStyleSheetLookAndFeel();
    auto first = frame.css.getFirst();

    // A different collection object around the identical first sheet. The update goes by that
    // sheet, so the look is not rebuilt and the callback count stays at 1.
    StyleSheet::List same;
    same.add (first);
    StyleSheet::Collection sameFirst (same);
    frame.update (sameFirst);

    EXPECT_EQ (frame.getStyleSheetLookAndFeel(), lookBefore);
    EXPECT_EQ (frame.css.getFirst(), first);
    EXPECT_EQ (frame.numChanges, 1);
}

TEST (HeaderContentFooter, AFixedStyleSheetStaysThroughLaterSheets)
{
    CountingFrame frame (false);
    frame.setSize (200, 100);

    auto fixed = parseSheets (frameSheet);
    frame.setFixedStyleSheet (fixed);
    frame.setStyleSheet ("#header { height: 60px; }");
    // Forces one more layout, so that a header of 60 would show if the later sheet had replaced
    // the fixed one.
    frame.resized();

    EXPECT_EQ (frame.getHeader().getHeight(), 30);
    EXPECT_EQ (frame.getFooter().getHeight(), 20);
}

TEST (HeaderContentFooter, TheContentScrollsOnlyWhenAskedTo)
{
    HeaderContentFooter plain (false), scrolling (true);

    EXPECT_NE (dynamic_cast<FlexboxComponent*> (&plain.getContent()), nullptr);
    EXPECT_NE (dynamic_cast<FlexboxViewport*> (&scrolling.getContent()), nullptr);
    // When scrolling, the content is a viewport and the flexbox that takes the items lies inside
    // it; getContentFlexbox leads straight to that inner one.
    EXPECT_EQ (&scrolling.getContentFlexbox(), &dynamic_cast<FlexboxViewport&> (scrolling.getContent()).getContent());
}

TEST (HeaderContentFooter, DefaultVariablesReachTheSheets)
{
    HeaderContentFooter frame (false);
    frame.setSize (200, 100);
    juce::DynamicObject::Ptr vars (new juce::DynamicObject());
    // The variable is stored without the leading dashes that var() needs in the sheet, and set
    // before the sheet that refers to it.
    vars->setProperty ("headerHeight", "25px");
    frame.setDefaultVariables (vars);
    frame.setStyleSheet ("#header { height: var(--headerHeight); }");

    EXPECT_EQ (frame.getHeader().getHeight(), 25);
}

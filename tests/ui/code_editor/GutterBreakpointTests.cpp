/*
 * Covers breakpoints from a click in the gutter to the code they inject. Gutter tests simulate
 * clicks on an EditorRig and look at the breakpoint list, the listener calls, the menu, the
 * painted marker and the rewritten script. Others build a Breakpoint directly on a bare document
 * with a null first argument, to check its injected code or to edit it through a BreakpointPopup.
 * Rows count from 0, while the labels of profiling breakpoints count from 1 when a block is found.
 */
#include "ui/code_editor/editor/BreakpointPopup.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::Breakpoint;
using mcl::GutterComponent;
using mcl::testing::EditorRig;

namespace
{
    // Counts the notifications, so a test can tell a missing call from a doubled one.
    struct BreakpointCounter  : public GutterComponent::BreakpointListener
    {
        void breakpointsChanged (GutterComponent&) override { ++numChanges; }
        int numChanges = 0;
    };

    // Row 1 holds the opening brace, rows 2 and 3 the statements and row 4 the closing brace.
    const juce::String breakpointScript ("function f()\n{\n    var x = 1;\n    x += 2;\n}\n");

    /** A click in the line-number part of the gutter on a row. */
    void clickGutterRow (EditorRig& r, int row, juce::ModifierKeys mods = {})
    {
        // The character bounds are in document coordinates, so the view transform is applied to
        // find where the row appears in the editor. Only the vertical centre is used; x stays at
        // 3, close to the left edge.
        auto cell = juce::Parallelogram<float> (r.doc->getCharacterBounds ({ row, 0 })).transformedBy (r.editor->getViewTransform()).getBoundingBox();
        r.editor->getGutter().mouseDown (r.mouseAt ({ 3.0f, cell.getCentreY() }, mods));
    }
}

TEST (GutterBreakpoints, ClicksToggleBreakpointsAndTellTheListenersWhileRecompiling)
{
    EditorRig r (breakpointScript);
    auto& gutter = r.editor->getGutter();
    BreakpointCounter listener;
    gutter.addBreakpointListener (&listener);
    // Added a second time on purpose: each change below still counts once, so a repeated
    // registration must have no effect.
    gutter.addBreakpointListener (&listener);

    clickGutterRow (r, 2);
    ASSERT_EQ (gutter.getNumBreakpoints(), 1);
    EXPECT_EQ (gutter.getBreakpoints()[0]->getLineNumber(), 2);
    EXPECT_EQ (listener.numChanges, 1);

    clickGutterRow (r, 2);
    EXPECT_EQ (gutter.getNumBreakpoints(), 0);
    EXPECT_EQ (listener.numChanges, 2);

    // With recompiling off the breakpoint is still added, but the listener is not told and the
    // count stays at 2.
    gutter.recompileOnBreakpointChange = false;
    clickGutterRow (r, 3);
    EXPECT_EQ (gutter.getNumBreakpoints(), 1);
    EXPECT_EQ (listener.numChanges, 2);

    gutter.recompileOnBreakpointChange = true;
    // Changing a property also notifies, but only once messages have been delivered, so the test
    // waits for the third call instead of checking at once.
    gutter.getBreakpoints()[0]->condition = "x > 1";
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return listener.numChanges == 3; }));

    clickGutterRow (r, 2);
    // Row 0 has no breakpoint of its own; the shift click clears the ones on rows 2 and 3. The two
    // clicks together raise the count by one, from 3 to 4.
    clickGutterRow (r, 0, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (gutter.getNumBreakpoints(), 0);
    EXPECT_EQ (listener.numChanges, 4);
}

TEST (GutterBreakpoints, APositionFollowsEditsAbove)
{
    EditorRig r (breakpointScript);
    clickGutterRow (r, 3);
    // A line inserted at the very top pushes the breakpoint from row 3 to row 4.
    r.code.insertText (0, "// comment\n");
    EXPECT_EQ (r.editor->getGutter().getBreakpoints()[0]->getLineNumber(), 4);
}

TEST (GutterBreakpoints, ProfilingBreakpointsMoveUpToTheirBlockOncePerBlock)
{
    EditorRig r (breakpointScript);
    auto& gutter = r.editor->getGutter();
    gutter.createProfilingBreakpoints = true;

    clickGutterRow (r, 3);
    ASSERT_EQ (gutter.getNumBreakpoints(), 1);
    auto* b = gutter.getBreakpoints()[0].get();
    EXPECT_TRUE (b->isProfiling);
    EXPECT_EQ (b->getLineNumber(), 1);
    EXPECT_EQ (b->logExpression.toString(), "Scope @ line 2");

    // Row 2 lies in the same block and leads to the same brace, so no second breakpoint appears.
    clickGutterRow (r, 2);
    EXPECT_EQ (gutter.getNumBreakpoints(), 1);

    juce::CodeDocument noBraces;
    noBraces.replaceAllContent ("a\nb\n");
    Breakpoint orphan (nullptr, 1, true, noBraces);
    EXPECT_EQ (orphan.getLineNumber(), 0);
    EXPECT_EQ (orphan.logExpression.toString(), "Scope @ line 0");
}

TEST (GutterBreakpoints, InjectedCodeStopsPrintsBlinksOrProfiles)
{
    juce::CodeDocument doc;
    doc.replaceAllContent ("a\n{\n");

    struct Case
    {
        const char* name;
        bool profiling;
        juce::String condition;
        bool useCondition, enabled;
        juce::String log;
        bool breaks, blinks;
        juce::String expected;
    };

    // L stands for the script line. Blinking and printing are wrapped in an if when there is a
    // real condition, whereas stopping passes the condition as an argument: c0 gives "if(c0){ ...
    // }Console.stop(c0);". The plain condition "true" needs no if, an unused condition counts as
    // "true", and a disabled breakpoint leaves the line as it was.
    const Case cases[] = {
        { "new",              false, "true", true,  true,  "",     true,  false, "Console.stop(true); L" },
        { "disabled",         false, "x",    true,  false, "m",    true,  true,  "L" },
        { "everything",       false, "c0",   true,  true,  "m0",   true,  true,  "if(c0){ Console.blink(); Console.print(m0); }Console.stop(c0); L" },
        { "print only",       false, "true", true,  true,  "v",    false, false, "Console.print(v); L" },
        { "unused condition", false, "c0",   false, true,  "",     true,  false, "Console.stop(true); L" },
        { "profile",          true,  "true", true,  true,  "",     true,  false, "L.profile(\"Scope @ line 2\");" },
        { "profile if",       true,  "c",    true,  true,  "",     true,  false, "L.if(c):profile(\"Scope @ line 2\");" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Breakpoint b (nullptr, 1, c.profiling, doc);
        b.condition = c.condition;
        b.useCondition = c.useCondition;
        b.enabled = c.enabled;

        // The constructor of a profiling breakpoint has already put the scope label here, and the
        // empty text of the case would wipe it out.
        if (! c.profiling)
            b.logExpression = c.log;

        b.breakWhenHit = c.breaks;
        b.blinkWhenHit = c.blinks;
        EXPECT_EQ (b.getInjectedCode ("L"), c.expected);
    }

    // A condition that is written but not used still counts for hasCondition, while getCondition
    // answers "true". The marker then leaves the corner uncovered and fills the centre.
    Breakpoint diamond (nullptr, 0, false, doc);
    diamond.condition = "x";
    diamond.useCondition = false;
    EXPECT_TRUE (diamond.hasCondition());
    EXPECT_EQ (diamond.getCondition(), "true");
    juce::Path p;
    diamond.createMarkerPath (p);
    EXPECT_FALSE (p.contains (0.05f, 0.05f));
    EXPECT_TRUE (p.contains (0.5f, 0.5f));
}

TEST (GutterBreakpoints, InjectingRewritesTheirLinesOnly)
{
    EditorRig r (breakpointScript);
    auto& gutter = r.editor->getGutter();
    juce::String code ("a\r\nb\r\nc");
    // Without breakpoints the call returns false and must not even touch the line ends.
    EXPECT_FALSE (gutter.injectBreakpoints (code));
    EXPECT_EQ (code, "a\r\nb\r\nc");

    clickGutterRow (r, 1);
    // The script passed in has only rows 0 to 2, so the breakpoint on row 4 finds no line and is
    // skipped. Once something is injected, the lines are joined with "\n" and the "\r" characters
    // are gone.
    clickGutterRow (r, 4);
    EXPECT_TRUE (gutter.injectBreakpoints (code));
    EXPECT_EQ (code, "a\nConsole.stop(true); b\nc");
}

TEST (GutterBreakpoints, TheMenuListsTheRowsBreakpointAndTogglesIt)
{
    EditorRig r (breakpointScript);
    auto& gutter = r.editor->getGutter();
    clickGutterRow (r, 2);
    // The menu is about the hovered row, so that row has to be set before the menu is made.
    gutter.updateHoveredRow ({ 3.0f, juce::Parallelogram<float> (r.doc->getCharacterBounds ({ 2, 0 })).transformedBy (r.editor->getViewTransform()).getBoundingBox().getCentreY() });
    ASSERT_EQ (gutter.getHoveredRow(), 2);

    juce::StringArray items;

    const auto menu = gutter.createBreakpointMenu();

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (! it.getItem().isSeparator)
            items.add (it.getItem().text);

    EXPECT_EQ (items, juce::StringArray ({ "Disable Breakpoint", "Edit breakpoint", "Show injected code", "Delete all breakpoints",
                                           "Recompile when breakpoints change", "Create profiling breakpoints" }));

    // Result 1 flips the enabled flag and keeps the breakpoint, so the next menu offers to enable
    // it again.
    gutter.handleBreakpointMenuResult (1);
    EXPECT_FALSE ((bool) gutter.getBreakpoints()[0]->enabled.getValue());
    const auto second = gutter.createBreakpointMenu();
    // The iterator points into the menu, which therefore has to be a named object that outlives
    // it.
    juce::PopupMenu::MenuItemIterator again (second);
    ASSERT_TRUE (again.next());
    EXPECT_EQ (again.getItem().text, "Enable Breakpoint");
    gutter.handleBreakpointMenuResult (3);
    EXPECT_EQ (gutter.getNumBreakpoints(), 0);
}

TEST (GutterBreakpoints, ActiveMarkersAreFilledAndInactiveOnesOnlyOutlined)
{
    EditorRig r (breakpointScript, 400, 200);
    auto& gutter = r.editor->getGutter();
    clickGutterRow (r, 2);

    // Paints the editor off screen and counts the pixels beside row 2 whose colour is near (0x68,
    // 0x33, 0x33). Each channel may be off by up to 11, so red counts from 93 to 115. The Graphics
    // object ends in its own block so that drawing is finished before pixels are read.
    auto countMarkerRed = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 200, true);
        {
            juce::Graphics g (image);
            r.editor->paintEntireComponent (g, true);
        }

        auto cell = juce::Parallelogram<float> (r.doc->getCharacterBounds ({ 2, 0 })).transformedBy (r.editor->getViewTransform()).getBoundingBox();
        int n = 0;

        for (int x = 0; x < 30; ++x)
            for (int y = (int) cell.getY(); y < (int) cell.getBottom() + 4; ++y)
            {
                auto p = image.getPixelAt (x, y);
                n += (std::abs (p.getRed() - 0x68) < 12 && std::abs (p.getGreen() - 0x33) < 12 && std::abs (p.getBlue() - 0x33) < 12) ? 1 : 0;
            }

        return n;
    };

    // An inactive marker shows no pixel of the fill colour, which is what sets it apart from an
    // active one.
    EXPECT_EQ (countMarkerRed(), 0);
    gutter.setBreakpointsActive (true);
    EXPECT_GT (countMarkerRed(), 3);
}

TEST (GutterBreakpoints, ThePopupCommitsTextsOnReturnAndGreysAnUnusedCondition)
{
    // No rig sets up JUCE here. Declared first, this outlives every component in the test.
    const juce::ScopedJuceInitialiser_GUI gui;
    juce::CodeDocument doc;
    doc.replaceAllContent ("a\nb\n");
    Breakpoint::Ptr b (new Breakpoint (nullptr, 1, false, doc));
    mcl::BreakpointPopup popup (b);

    EXPECT_EQ (popup.getWidth(), 300);
    EXPECT_EQ (popup.getHeight(), 178);
    EXPECT_EQ (popup.conditionEditor.getBounds(), juce::Rectangle<int> (5, 25, 290, 28));
    // Half of the 290 pixels left between margins of 5 gives the button its width of 145.
    EXPECT_EQ (popup.breakButton.getBounds(), juce::Rectangle<int> (5, 135, 145, 20));
    EXPECT_TRUE (popup.breakButton.isVisible());

    for (auto* e : { &popup.conditionEditor, &popup.logEditor })
    {
        EXPECT_EQ (e->getFont().getTypefaceName(), "Consolas");
        EXPECT_FLOAT_EQ (e->getFont().getHeight(), 14.0f);
        EXPECT_EQ (e->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
        EXPECT_EQ (e->findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff90ffb1).withAlpha (0.4f));
        EXPECT_EQ (e->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff90ffb1).withAlpha (0.8f));
        EXPECT_EQ (e->getParentComponent(), &popup);
    }

    // Text placed in the field stays there; the breakpoint keeps "true" until return is pressed.
    popup.conditionEditor.setText ("x > 2", juce::dontSendNotification);
    EXPECT_EQ (b->condition.toString(), "true");
    popup.textEditorReturnKeyPressed (popup.conditionEditor);
    EXPECT_EQ (b->condition.toString(), "x > 2");

    popup.logEditor.setText ("x", juce::dontSendNotification);
    popup.textEditorReturnKeyPressed (popup.logEditor);
    EXPECT_EQ (b->getInjectedCode ("L"), "if(x > 2){ Console.print(x); }Console.stop(x > 2); L");

    popup.useConditionButton.setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE ((bool) b->useCondition.getValue());
    // The toggle writes the value at once, but the field is greyed later, when the change message
    // arrives.
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return ! popup.conditionEditor.isEnabled(); }));
    EXPECT_EQ (popup.conditionEditor.findColour (juce::TextEditor::textColourId), juce::Colour (0xFF808080));

    Breakpoint::Ptr profile (new Breakpoint (nullptr, 1, true, doc));
    mcl::BreakpointPopup profilePopup (profile);
    EXPECT_FALSE (profilePopup.breakButton.isVisible());
    EXPECT_FALSE (profilePopup.blinkButton.isVisible());

    b->enabled = false;
    auto view = mcl::BreakpointPopup::createInjectedCodeView (*b);
    EXPECT_EQ (view->getBounds(), juce::Rectangle<int> (0, 0, 20, 24));
    EXPECT_TRUE (view->isReadOnly());
}

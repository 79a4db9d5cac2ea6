/*
 * Drives a text editor's autocomplete popup through a small owner component placed in a desktop
 * window. A test puts a text in the editor, ends the typing pause or presses Escape, and then
 * inspects the popup the owner opened: its items, its selection, its position or its pixels. Keys
 * reach the popup either through the navigator attached to the editor or through the popup's own
 * keyPressed(). Some closes take effect at once while others arrive through the message loop, so a
 * test has to run the loop before it checks for the latter.
 */
#include "engine/foundation/ui/TextEditorWithAutocompleteComponent.h"

#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

// These tests put a window on the desktop, because only a showing editor can hold the keyboard
// focus: run them with a display (xvfb-run -a).

namespace
{
    using Autocompleting = orvo::TextEditorWithAutocompleteComponent;

    // Filtering keeps this order, so "gr" gives green before grey, and the expected lists below
    // depend on it.
    const juce::StringArray colours { "red", "green", "grey", "blue" };

    // The owner under test. It listens to the editor's text itself and leaves the keys to the
    // navigator, so both routes end at the same popup. The using declarations make inherited
    // members public, which lets the tests change the settings directly.
    struct Input : public juce::Component,
                   public Autocompleting
    {
        Input()
        {
            addAndMakeVisible (editor);
            editor.addListener (this);
            editor.addKeyListener (&navigator);
            items = colours;
        }

        ~Input() override
        {
            // The editor holds plain pointers to both listeners, and the navigator is destroyed
            // before the editor because it is declared after it. Both are detached here, while all
            // the objects still exist.
            editor.removeKeyListener (&navigator);
            editor.removeListener (this);
        }

        void resized() override    { editor.setBounds (getLocalBounds()); }

        juce::TextEditor* getTextEditor() override    { return &editor; }
        juce::Identifier getIdForAutocomplete() const override    { return "colours"; }

        // Calls the navigator directly, so a test sees whether the key was consumed (true) or left
        // for other handlers (false).
        bool pressKey (int keyCode)    { return navigator.keyPressed (juce::KeyPress (keyCode), &editor); }

        using Autocompleting::items;
        using Autocompleting::useDynamicAutocomplete;
        using Autocompleting::allowTextFromAutocomplete;
        using Autocompleting::numVisibleRows;

        juce::TextEditor editor;
        AutocompleteNavigator navigator { *this };
    };

    // Supplies items on request and records the identifier it was asked for, so a test can check
    // what the owner passed on.
    struct Host : public juce::Component,
                  public Autocompleting::Parent
    {
        juce::StringArray getAutocompleteItems (const juce::Identifier& id) override
        {
            askedId = id;
            return parentItems;
        }

        juce::StringArray parentItems;
        juce::Identifier askedId;
    };

    // The popup opens below the input and takes up to 221 pixels from y = 34, ending at 255. The
    // second text field at y = 300 therefore stays uncovered and can serve as the target when the
    // focus moves on.
    struct AutocompleteOnScreen : public ::testing::Test
    {
        AutocompleteOnScreen()
        {
            host.setBounds (100, 100, 400, 400);
            input.setBounds (10, 10, 200, 24);
            next.setBounds (10, 300, 200, 24);
            host.addAndMakeVisible (input);
            host.addAndMakeVisible (next);
            host.addToDesktop (0);
            host.setVisible (true);

            input.editor.grabKeyboardFocus();
            // The focus may arrive only through the message loop, so this waits up to 500 ms for
            // it. The result is not checked here; the first test asserts it.
            orvo::testing::runMessageLoopUntil ([this] { return input.editor.hasKeyboardFocus (false); }, 500);
        }

        ~AutocompleteOnScreen() override
        {
            host.removeFromDesktop();
        }

        /** Types a text and lets the pause run out by hand. */
        void typeAndPause (const juce::String& text)
        {
            // The text is set without a notification, and the listener and timer callbacks are
            // then called by hand. The lookup is therefore finished when this method returns, and
            // no test using it depends on real time.
            input.editor.setText (text, false);
            input.textEditorTextChanged (input.editor);
            input.timerCallback();
        }

        // Needs an open popup. The ASSERT macros return without a value and so cannot be used in a
        // function that returns a reference; tests in which the popup might not open check
        // isAutocompleteVisible() first.
        Autocompleting::Autocomplete& popup()
        {
            auto* p = input.getCurrentAutocomplete();
            EXPECT_NE (p, nullptr);
            return *p;
        }

        Host host;
        Input input;
        juce::TextEditor next;
    };
}

TEST_F (AutocompleteOnScreen, OnlyTheTextAtTheEndOfThePauseIsLookedUp)
{
    ASSERT_TRUE (input.editor.hasKeyboardFocus (false)) << "needs a display";

    // Each wait stays well inside the pause, so that a busy machine cannot stretch it past.
    input.editor.setText ("gre", true);
    orvo::testing::runMessageLoopFor (orvo::TextEditorWithAutocompleteComponent::typingPauseMs / 4);
    input.editor.setText ("gree", true);
    orvo::testing::runMessageLoopFor (orvo::TextEditorWithAutocompleteComponent::typingPauseMs / 4);
    EXPECT_FALSE (input.isAutocompleteVisible()) << "the second edit restarted the pause";

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return input.isAutocompleteVisible(); }, 3000));
    // "gre" would have found both green and grey. Finding green alone shows that the lookup used
    // the later text, "gree".
    EXPECT_EQ (popup().getItems(), juce::StringArray ("green"));
    EXPECT_FALSE (input.isTimerRunning());
}

TEST_F (AutocompleteOnScreen, NoPopupOpensWhenTheEditorHasLostTheFocus)
{
    // Moves the focus to the second field first. typeAndPause() calls the handlers directly, so
    // the lookup still runs and has to decide by itself not to open anything.
    next.grabKeyboardFocus();
    orvo::testing::runMessageLoopUntil ([this] { return next.hasKeyboardFocus (false); }, 500);

    typeAndPause ("gr");

    EXPECT_FALSE (input.isAutocompleteVisible());
    EXPECT_FALSE (input.isTimerRunning());
}

TEST_F (AutocompleteOnScreen, ThePopupMatchesTheEntryAfterTheLastComma)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };

    // An entry matches when it contains the text anywhere, not just at its start: "e" after the
    // comma finds all four colours. A text without a match still opens the popup, with an empty
    // list.
    const Case cases[] = {
        { "gr", { "green", "grey" } },
        { "blue, gr", { "green", "grey" } },
        { "red,e", { "red", "green", "grey", "blue" } },
        { "xyz", {} },
    };

    for (const auto& c : cases)
    {
        // Closes the popup of the previous case, so each case tests opening and not the refresh of
        // an open list.
        input.dismissAutocomplete();
        typeAndPause (c.text);
        ASSERT_TRUE (input.isAutocompleteVisible()) << c.text;
        EXPECT_EQ (popup().getItems(), c.expected) << c.text;
    }
}

TEST_F (AutocompleteOnScreen, UpAndDownStopAtTheEndsOfTheList)
{
    // Allows a moved selection to be written into the editor as a preview, which the last text
    // check needs.
    input.allowTextFromAutocomplete = true;
    typeAndPause ("r");
    ASSERT_EQ (popup().getItems(), juce::StringArray ("red", "green", "grey"));

    struct Step
    {
        int key;
        bool handled;
        int selectedAfter;
    };

    // With three items the index stays within 0 to 2. A key that would leave this range changes
    // nothing and returns false: starting from 0, the five steps give 0, 1, 2, 2 and 1, and index
    // 1 is green.
    const Step steps[] = {
        { juce::KeyPress::upKey, false, 0 },
        { juce::KeyPress::downKey, true, 1 },
        { juce::KeyPress::downKey, true, 2 },
        { juce::KeyPress::downKey, false, 2 },
        { juce::KeyPress::upKey, true, 1 },
    };

    for (const auto& step : steps)
    {
        EXPECT_EQ (input.pressKey (step.key), step.handled);
        EXPECT_EQ (popup().getSelectedIndex(), step.selectedAfter);
    }

    EXPECT_EQ (input.editor.getText(), "green") << "moving previews the item";

    input.dismissAutocomplete();
    // With no popup open the navigator does not consume the key, so it stays available to the
    // editor.
    EXPECT_FALSE (input.pressKey (juce::KeyPress::downKey));
}

TEST_F (AutocompleteOnScreen, PreviewNeedsPermission)
{
    // The permission is left at its default here. The Down key may move the selection, but the
    // typed "r" has to stay.
    typeAndPause ("r");
    input.pressKey (juce::KeyPress::downKey);

    EXPECT_EQ (input.editor.getText(), "r");
}

TEST_F (AutocompleteOnScreen, EscapeOpensTheWholeListAndClosesItAgain)
{
    // "gree" would narrow the list to green. Seeing all four colours shows that Escape ignores the
    // text when it opens the popup.
    input.editor.setText ("gree", false);

    input.textEditorEscapeKeyPressed (input.editor);
    ASSERT_TRUE (input.isAutocompleteVisible());
    EXPECT_EQ (popup().getItems(), colours);

    input.textEditorEscapeKeyPressed (input.editor);
    EXPECT_FALSE (input.isAutocompleteVisible());
}

TEST_F (AutocompleteOnScreen, ReturnWritesTheChosenItemAfterTheLastComma)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // The text before the last comma is kept as typed, and the item follows after a comma and one
    // blank. That is why "red,blue,gre" becomes "red,blue, green", with no blank added after red.
    // Of the two matches for "gre", the first one, green, is selected.
    const Case cases[] = {
        { "gre", "green" },
        { "blue, gre", "blue, green" },
        { "red,blue,gre", "red,blue, green" },
    };

    for (const auto& c : cases)
    {
        typeAndPause (c.text);
        ASSERT_TRUE (input.isAutocompleteVisible());

        input.textEditorReturnKeyPressed (input.editor);
        EXPECT_EQ (input.editor.getText(), c.expected);

        // Return closes the popup through the message loop. Running it here also gives the
        // editor's change message time to arrive before the timer is checked.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
        EXPECT_TRUE (input.editor.hasKeyboardFocus (false));
        EXPECT_FALSE (input.isTimerRunning()) << "the change message does not reopen the popup";
    }
}

TEST_F (AutocompleteOnScreen, ReturnWithoutAMatchKeepsTheText)
{
    // The popup is open but empty here, so there is no item that Return could write.
    typeAndPause ("xyz");
    input.textEditorReturnKeyPressed (input.editor);

    EXPECT_EQ (input.editor.getText(), "xyz");
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
}

TEST_F (AutocompleteOnScreen, EmptyingTheTextClosesThePopup)
{
    typeAndPause ("gr");
    ASSERT_TRUE (input.isAutocompleteVisible());

    // An empty text closes the popup within the call, so no message loop run is needed before the
    // check.
    input.showAutocomplete ({});
    EXPECT_FALSE (input.isAutocompleteVisible());
}

TEST_F (AutocompleteOnScreen, TabClosesThePopupAndMovesToTheNextField)
{
    typeAndPause ("gr");

    // Tab counts as handled because the navigator moves the focus itself. Both the close and the
    // focus change are complete when the call returns.
    EXPECT_TRUE (input.pressKey (juce::KeyPress::tabKey));
    EXPECT_FALSE (input.isAutocompleteVisible());
    EXPECT_TRUE (next.hasKeyboardFocus (false));
}

TEST_F (AutocompleteOnScreen, DynamicItemsComeFromTheNearestParent)
{
    input.useDynamicAutocomplete = true;
    // "black" is missing from the owner's own items, so finding it proves that the list came from
    // the host.
    host.parentItems = { "blue", "black" };

    typeAndPause ("bl");
    ASSERT_TRUE (input.isAutocompleteVisible());
    EXPECT_EQ (popup().getItems(), host.parentItems);
    EXPECT_EQ (host.askedId, juce::Identifier ("colours"));

    // The popup is still open from the first lookup. The new item can appear only if the refresh
    // asks the host again and does not filter the list it already holds.
    host.parentItems = { "blush" };
    input.showAutocomplete ("blu");
    EXPECT_EQ (popup().getItems(), juce::StringArray ("blush")) << "every refresh asks again";
}

TEST_F (AutocompleteOnScreen, DynamicItemsWithoutAParentNeverOpenThePopup)
{
    juce::Component plain;
    plain.setBounds (0, 0, 300, 100);
    host.addAndMakeVisible (plain);
    plain.addAndMakeVisible (input);
    input.useDynamicAutocomplete = true;
    // Changing the parent can take the focus away from the editor. Without taking it back, the
    // popup would stay closed for lack of focus and the check would say nothing about the items.
    input.editor.grabKeyboardFocus();

    typeAndPause ("gr");
    EXPECT_FALSE (input.isAutocompleteVisible());

    host.addAndMakeVisible (input);
}

TEST_F (AutocompleteOnScreen, DefaultDrawingHighlightsTheSelectedRow)
{
    typeAndPause ("r");
    popup().setSelectedIndex (1, juce::dontSendNotification);

    const auto image = popup().createComponentSnapshot (popup().getLocalBounds(), true, 1.0f);
    // Gives the y position of a row's centre in the snapshot, which has one pixel per component
    // unit. With rows of 28 pixels, rows 0, 1 and 2 have their centres at 26, 54 and 82.
    const auto rowCentre = [] (int row) { return 10 + 2 + row * Autocompleting::Autocomplete::rowHeight + 14; };

    EXPECT_GT (image.getPixelAt (150, rowCentre (1)).getBrightness(), 0.5f);
    EXPECT_LT (image.getPixelAt (150, rowCentre (0)).getBrightness(), 0.2f);
    EXPECT_LT (image.getPixelAt (150, rowCentre (2)).getBrightness(), 0.2f);
}

TEST_F (AutocompleteOnScreen, AnEmptyListSaysSo)
{
    typeAndPause ("xyz");

    const auto image = popup().createComponentSnapshot (popup().getLocalBounds(), true, 1.0f);
    const auto centre = image.getBounds().getCentre();

    bool foundText = false;

    // Scans 120 pixels along the middle line for anything brighter than the background. This shows
    // that something is drawn there without depending on the font or the wording.
    for (int x = centre.x - 60; x < centre.x + 60; ++x)
        foundText = foundText || image.getPixelAt (x, centre.y).getBrightness() > 0.15f;

    EXPECT_TRUE (foundText);
}

TEST_F (AutocompleteOnScreen, FilteringIgnoresCaseAndTheBlankAfterTheLastComma)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };

    // The part after the last comma is trimmed and compared without regard to case, so "x, be"
    // searches for "be" and "  GA  " for "ga". An empty search brings back the whole list.
    const Case cases[] = {
        { "Ga", { "Gamma" } },
        { "x, be", { "beta" } },
        { "  GA  ", { "Gamma" } },
        { "", { "Alpha", "beta", "Gamma" } },
    };

    input.items = { "Alpha", "beta", "Gamma" };
    // Opens the popup with all items, so that setInput() can then be tested on the popup alone,
    // without the editor's text.
    input.textEditorEscapeKeyPressed (input.editor);

    for (const auto& c : cases)
    {
        popup().setInput (c.text);
        EXPECT_EQ (popup().getItems(), c.expected) << c.text;
    }
}

TEST_F (AutocompleteOnScreen, AnInputThatMatchesNothingClosesThePopup)
{
    typeAndPause ("gr");
    // Narrowing an open list down to nothing closes the popup, whereas opening it with a text that
    // has no match shows an empty list.
    popup().setInput ("xyz");

    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
}

TEST_F (AutocompleteOnScreen, EscapeWithATextThatMatchesNothingStillShowsTheWholeList)
{
    input.editor.setText ("xyz", false);
    input.textEditorEscapeKeyPressed (input.editor);
    // Gives a close request that is still pending time to arrive. Without this wait the next check
    // could pass too early.
    orvo::testing::runMessageLoopFor (50);

    ASSERT_TRUE (input.isAutocompleteVisible()) << "the close asked while nothing matched is dropped";
    EXPECT_EQ (popup().getItems(), colours);
}

TEST_F (AutocompleteOnScreen, ApplyingAnItemReplacesOnlyTheEntryAfterTheLastComma)
{
    struct Case
    {
        const char* text;
        const char* expected;
    };

    // "alpha" stays in lower case although the item is spelled "Alpha", which shows that the
    // earlier entries are not rewritten.
    const Case cases[] = { { "alpha, be", "alpha, beta" }, { "be", "beta" } };

    input.items = { "Alpha", "beta", "Gamma" };

    for (const auto& c : cases)
    {
        input.editor.setText (c.text, false);
        input.textEditorEscapeKeyPressed (input.editor);
        // Escape has opened the whole list, with Alpha on top. This narrows it to beta, so that
        // Return applies beta.
        popup().setInput (c.text);

        EXPECT_TRUE (popup().keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        EXPECT_EQ (input.editor.getText(), c.expected);
        // The next case needs a closed popup, because Escape on an open one would close it instead
        // of opening the list.
        ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
    }
}

TEST_F (AutocompleteOnScreen, ThePopupsOwnKeysStopAtTheEndsAndEscapeClosesIt)
{
    typeAndPause ("r");
    auto& list = popup();

    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (list.getSelectedIndex(), 2);
    // A letter is not consumed by the popup, so it can still be handled elsewhere.
    EXPECT_FALSE (list.keyPressed (juce::KeyPress ('a')));

    // Only the request is made here. The reference held in list must not be used after the loop
    // has run, because the popup is closed by then.
    EXPECT_TRUE (list.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (input.isAutocompleteVisible()) << "closing waits for a later message-loop turn";
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
    EXPECT_TRUE (input.editor.hasKeyboardFocus (false));
}

TEST_F (AutocompleteOnScreen, MovingDownPastTheLastRowKeepsThreeRowsAboveInView)
{
    input.items.clear();

    for (int i = 0; i < 20; ++i)
        input.items.add ("item " + juce::String (i));

    // Rows 0 to 4 fit into the view, so selecting the items 1 to 4 does not scroll.
    input.numVisibleRows = 5;
    input.textEditorEscapeKeyPressed (input.editor);

    for (int i = 1; i <= 4; ++i)
        popup().setSelectedIndex (i, juce::dontSendNotification);

    EXPECT_EQ (popup().getFirstVisibleRow(), 0);

    // Item 5 lies just below the view. The list scrolls to 5 - 3 = 2 and not to 1, the smallest
    // step that would show it, so that rows 2 to 4 remain visible above the selection.
    popup().setSelectedIndex (5, juce::dontSendNotification);
    EXPECT_EQ (popup().getFirstVisibleRow(), 2);

    popup().setSelectedIndex (1, juce::dontSendNotification);
    EXPECT_EQ (popup().getFirstVisibleRow(), 1) << "moving up above the view scrolls to the selection";
}

TEST_F (AutocompleteOnScreen, AClickSelectsTheRowUnderIt)
{
    input.allowTextFromAutocomplete = true;
    typeAndPause ("r");
    auto& list = popup();

    struct Case
    {
        int y;
        int selected;
    };

    // Row 1 starts at y = 43, and 71 is one row height of 28 further down. Positions above the
    // first row or below the last one select the nearest row: 0 gives item 0, and 100 gives item
    // 2.
    const Case cases[] = { { 0, 0 }, { 42, 0 }, { 43, 1 }, { 71, 2 }, { 100, 2 } };

    auto source = juce::Desktop::getInstance().getMainMouseSource();

    for (const auto& c : cases)
    {
        // The event is built by hand and passed straight to the popup, so the real mouse pointer
        // does not matter. Only the y position differs between the cases.
        const juce::MouseEvent e (source, { 50.0f, (float) c.y }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  &list, &list, juce::Time::getCurrentTime(), { 50.0f, (float) c.y },
                                  juce::Time::getCurrentTime(), 1, false);
        list.mouseDown (e);
        EXPECT_EQ (list.getSelectedIndex(), c.selected) << c.y;
    }

    EXPECT_EQ (input.editor.getText(), "grey") << "a click previews the item";
}

TEST_F (AutocompleteOnScreen, ThePopupSitsUnderTheEditorAndCoversItsWidth)
{
    input.setBounds (10, 10, 350, 24);
    typeAndPause ("r");

    EXPECT_EQ (popup().getParentComponent(), &host);
    // The popup is a child of the host, so these are host coordinates. It starts at the editor's
    // lower edge, 10 + 24 = 34, and extends 10 pixels past it on both sides: 350 + 20 = 370. The
    // height is seven rows of 28 plus 25 for the frame, although only three items match.
    EXPECT_EQ (popup().getBounds(), juce::Rectangle<int> (0, 34, 370, 7 * 28 + 25));

    popup().setSize (300, 200);
    // The scroll bar keeps 11 pixels from the top, right and bottom edges: 275 + 14 = 300 - 11,
    // and 11 + 178 = 200 - 11.
    EXPECT_EQ (popup().getScrollBar().getBounds(), juce::Rectangle<int> (275, 11, 14, 178));
}

TEST_F (AutocompleteOnScreen, MovingTheEditorClosesThePopup)
{
    typeAndPause ("r");
    ASSERT_TRUE (input.isAutocompleteVisible());

    // Moves the owner, not the editor, whose bounds inside the owner stay the same. The popup
    // therefore has to notice movements further up the hierarchy as well.
    input.setTopLeftPosition (40, 40);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));

    typeAndPause ("r");
    ASSERT_TRUE (input.isAutocompleteVisible());

    input.setVisible (false);
    EXPECT_TRUE (orvo::testing::runMessageLoopUntil ([this] { return ! input.isAutocompleteVisible(); }, 500));
    input.setVisible (true);
}

TEST_F (AutocompleteOnScreen, ThePopupDrawsWithTheOwnersLookAndFeel)
{
    // Replaces the background drawing and records what the popup passes to it, so both the pixels
    // and the arguments can be checked.
    struct GreenList : public juce::LookAndFeel_V4,
                       public Autocompleting::LookAndFeelMethods
    {
        void drawAutocompleteBackground (juce::Graphics& g, juce::Component&, juce::Rectangle<float> area,
                                         const juce::StringArray& rows, int selected) override
        {
            g.fillAll (juce::Colours::green);
            receivedRows = rows;
            receivedSelection = selected;
        }

        juce::StringArray receivedRows;
        int receivedSelection = -1;
    } laf;

    input.setLookAndFeel (&laf);
    input.numVisibleRows = 2;
    typeAndPause ("r");
    // Three items match but only two rows fit. Selecting item 2 moves the first visible row to 1,
    // so the drawing method gets green and grey with the selection at 2 - 1 = 1.
    popup().setSelectedIndex (2, juce::dontSendNotification);

    const auto image = popup().createComponentSnapshot (popup().getLocalBounds(), true, 1.0f);
    // The look and feel is a local object, so the owner must let go of it before it is destroyed.
    // The snapshot is taken earlier because it still needs the custom drawing.
    input.setLookAndFeel (nullptr);

    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::green);
    EXPECT_EQ (laf.receivedRows, juce::StringArray ("green", "grey")) << "a short list keeps the selection in view";
    EXPECT_EQ (laf.receivedSelection, 1) << "relative to the first visible row";
}

/*
 * Opens the editor's popup menus in a real window and operates them with key presses. The menu
 * runs its own modal loop inside mouseDown, so the test cannot act until the click returns. A
 * MenuDriver timer therefore fires from inside that loop, records what it sees and sends the keys.
 * OnScreenRig puts the editor on the desktop, starts the driver before the click and marks the
 * moment the click returns, which shows whether the menu was up during the click or only later.
 */
#include "ui/code_editor/editor/TextEditor.h"
#include "ui/data_editors/PopupLookAndFeel.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::Selection;

namespace
{
    /** Waits for the menu from inside its modal loop, notes what it sees, then presses keys. */
    struct MenuDriver  : public juce::Timer
    {
        MenuDriver (std::vector<juce::KeyPress> keysToPress, const bool& returnedFlag)
            : keys (std::move (keysToPress)), returned (returnedFlag)   { startTimer (50); }

        void timerCallback() override
        {
            // A menu never seen as modal still ends: the test fails instead of hanging.
            if (++ticks > 100)
            {
                // At 50 ms a tick, the limit of 100 ticks is about five seconds.
                stopTimer();
                juce::PopupMenu::dismissAllActiveMenus();
                return;
            }

            if (auto* menu = juce::Component::getCurrentlyModalComponent())
            {
                // Stops before the keys go out, so the driver handles one menu and does not send
                // the keys twice.
                stopTimer();
                sawMenu = true;
                // The flag is still false while mouseDown is running, so this is true only for a
                // menu opened within the click itself.
                sawMenuBeforeReturn = ! returned;
                // Read while the menu is still up, because the keys sent next may close it.
                hadPopupLookAndFeel = dynamic_cast<orvo::PopupLookAndFeel*> (&menu->getLookAndFeel()) != nullptr;

                for (const auto& k : keys)
                    menu->keyPressed (k);
            }
        }

        std::vector<juce::KeyPress> keys;
        // A reference and not a copy: the driver must see the value at the time of the callback.
        // The rig that owns the flag has to outlive the driver.
        const bool& returned;
        int ticks = 0;
        bool sawMenu = false, sawMenuBeforeReturn = false, hadPopupLookAndFeel = false;
    };

    struct OnScreenRig  : public EditorRig
    {
        explicit OnScreenRig (const juce::String& text) : EditorRig (text, 400, 300)
        {
            setTopLeftPosition (100, 100);
            // The component needs its native window before it can be brought to the front.
            addToDesktop (0);
            setVisible (true);
            toFront (true);

            // JUCE closes the menus of a process that is not in front.
            const auto end = juce::Time::getMillisecondCounter() + 2000;

            // Dispatching messages lets the system deliver the change of focus. After two seconds
            // the test goes on regardless.
            while (! juce::Process::isForegroundProcess() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        /** Clicks with the modifiers, driving the menu that opens with the keys. */
        std::unique_ptr<MenuDriver> clickWithMenu (juce::ModifierKeys mods, std::vector<juce::KeyPress> keys)
        {
            // Must be cleared before the click, since the flag is true whenever no click is in
            // progress.
            returned = false;
            auto driver = std::make_unique<MenuDriver> (std::move (keys), returned);
            const auto end = juce::Time::getMillisecondCounter() + 5000;
            editor->mouseDown (mouseAt ({ 120.0f, 10.0f }, mods));
            returned = true;

            // For a menu that opens only after the click, this keeps the timer running, so a late
            // menu can be told from one that never appears.
            while (! driver->sawMenu && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            // Prevents a later callback from sending keys to some other modal component.
            driver->stopTimer();
            return driver;
        }

        bool returned = true;
    };
}

TEST (TextEditorMenuOnScreen, ARightClickShowsTheEditingMenuSynchronouslyInThePopupLook)
{
    OnScreenRig r ("abc\n");
    juce::Point<float> hookedAt;
    int chosen = 0;

    r.editor->addPopupMenuHook ([&] (mcl::TextEditor&, juce::PopupMenu& m, const juce::MouseEvent& e)
                                {
                                    hookedAt = e.position;
                                    m.addItem (100, "Hooked");
                                },
                                [&] (mcl::TextEditor&, int id) { chosen = id; return id == 100; });

    // The hook's item is the last: Up from no highlight reaches it.
    auto d = r.clickWithMenu (juce::ModifierKeys::rightButtonModifier,
                              { juce::KeyPress (juce::KeyPress::upKey), juce::KeyPress (juce::KeyPress::returnKey) });

    EXPECT_TRUE (d->sawMenu);
    EXPECT_TRUE (d->sawMenuBeforeReturn) << "the click returned before the menu was up";
    EXPECT_TRUE (d->hadPopupLookAndFeel);
    EXPECT_EQ (chosen, 100) << "the choice was handled inside the click";
    EXPECT_EQ (hookedAt, juce::Point<float> (120.0f, 10.0f));
}

TEST (TextEditorMenuOnScreen, AShiftRightClickShowsTheBookmarkMenuAndAddsABookmark)
{
    OnScreenRig r ("abc\n");
    r.doc->setSelections ({ Selection (0, 2, 0, 2) }, false);

    // The only item is "Add custom bookmark".
    auto d = r.clickWithMenu (juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier),
                              { juce::KeyPress (juce::KeyPress::downKey), juce::KeyPress (juce::KeyPress::returnKey) });

    EXPECT_TRUE (d->sawMenuBeforeReturn);
    EXPECT_TRUE (d->hadPopupLookAndFeel);
    // The bookmark becomes a new row above the caret's row and does not split "abc" at column 2.
    EXPECT_EQ (r.text(), "//! Enter bookmark title\nabc\n");
    // Only the title is selected, without the "//! " in front, so typing replaces the placeholder
    // and keeps the marker.
    EXPECT_EQ (r.doc->getSelectionContent (r.doc->getSelection (0)), "Enter bookmark title");
}

TEST (TextEditorMenuOnScreen, ADismissedMenuChangesNothing)
{
    OnScreenRig r ("abc\n");
    auto d = r.clickWithMenu (juce::ModifierKeys::middleButtonModifier, { juce::KeyPress (juce::KeyPress::escapeKey) });

    // Without this check the test would also pass if no menu had opened, since the text would be
    // unchanged then too.
    EXPECT_TRUE (d->sawMenuBeforeReturn);
    EXPECT_EQ (r.text(), "abc\n");
}

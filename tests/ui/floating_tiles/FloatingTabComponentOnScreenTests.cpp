#include "ui/floating_tiles/FloatingTabComponent.h"
#include "tests/support/MessageLoop.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A desktop window holding a root tile of the layout. */
struct TabWindow  : public juce::Component
{
    explicit TabWindow (const juce::String& json)
        : tile (nullptr, nullptr, parseLayout (json))
    {
        addAndMakeVisible (tile);
        setBounds (60, 60, 400, 300);
        tile.setBounds (getLocalBounds());
        addToDesktop (juce::ComponentPeer::windowIsTemporary);
        setVisible (true);
        tile.refreshRootLayout();
    }

    ~TabWindow() override
    {
        removeFromDesktop();
    }

    FloatingTabComponent& tabs()  { return *dynamic_cast<FloatingTabComponent*> (tile.getContent()); }

    FloatingTile tile;
};

/** The desktop's popup menu window, once one is shown. */
juce::Component* findMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isShowing()
                                                 && dynamic_cast<TabWindow*> (c) == nullptr)
            return c;

    return nullptr;
}

const char* threeTabs = R"({"Type": "Tabs", "CurrentTab": 0, "CycleKeyPress": "ctrl + T", "Content": [
    {"Type": "Spacer", "Title": "A"}, {"Type": "Spacer", "Title": "B", "LayoutData": {"FocusKeyPress": "F2"}},
    {"Type": "Spacer", "Title": "C"}]})";
} // namespace

TEST (FloatingTabComponentOnScreen, TheTabMenuShowsItsItemsAndPerformsTheChosenOne)
{
    TabWindow w (threeTabs);
    runMessageLoopFor (50);

    bool menuWasShown = false;

    // While the menu runs modally, walk down to "Close other tabs" (the fifth item) and
    // choose it with the keyboard. A loaded machine may take a while to show the menu's
    // window, so it is looked for again and again, for up to ten seconds.
    struct MenuDriver  : public juce::Timer
    {
        explicit MenuDriver (bool& shown)  : wasShown (shown)  { startTimer (20); }

        void timerCallback() override
        {
            if (auto* menu = findMenuWindow())
            {
                stopTimer();
                wasShown = true;

                for (int i = 0; i < 5; ++i)
                    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));

                menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            }
            else if (++ticks > 500)
            {
                stopTimer();
                juce::PopupMenu::dismissAllActiveMenus();
            }
        }

        bool& wasShown;
        int ticks = 0;
    };

    MenuDriver driver (menuWasShown);

    w.tabs().popupMenuClickOnTab (2, "C");

    EXPECT_TRUE (menuWasShown);
    ASSERT_EQ (w.tabs().getNumComponents(), 1);
    EXPECT_EQ (w.tabs().getComponent (0)->getContent()->getBestTitle(), "C");
}

TEST (FloatingTabComponentOnScreen, TheRootTileCyclesTabsAndFocusesPanelsByTheirKeys)
{
    TabWindow w (threeTabs);
    runMessageLoopFor (50);

    ASSERT_EQ (w.tabs().getCurrentTabIndex(), 0);

    EXPECT_TRUE (w.tile.keyPressed (juce::KeyPress::createFromDescription ("ctrl + T")));
    EXPECT_EQ (w.tabs().getCurrentTabIndex(), 1);

    // The focus key of the shown tab's tile gives its panel the keyboard focus.
    auto* panel = w.tabs().getComponent (1)->getContentComponent();
    panel->setWantsKeyboardFocus (true);
    EXPECT_TRUE (w.tile.keyPressed (juce::KeyPress::createFromDescription ("F2")));
    EXPECT_TRUE (runMessageLoopUntil ([panel] { return panel->hasKeyboardFocus (false); }, 1000));

    EXPECT_FALSE (w.tile.keyPressed (juce::KeyPress::createFromDescription ("F9")));

    // Only the root handles keys.
    EXPECT_FALSE (w.tabs().getComponent (1)->keyPressed (juce::KeyPress::createFromDescription ("ctrl + T")));
}

} // namespace orvo::testing

/*
 * Exercises a tab container built from JSON layouts: restoring and storing, the tab menu actions,
 * closing, renaming, sorting, cycling and painting. The container keeps its tiles and the tab bar
 * as two parallel lists, so tests that reorder or remove tabs also check that both still agree.
 * Menu actions are called directly with a tab index and an action id, without opening a menu. The
 * system clipboard and the answer provider for message boxes are shared beyond a single test, so a
 * test sets what it needs before it acts.
 */
#include "ui/floating_tiles/FloatingTabComponent.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A processor-connected panel whose index can be set by the test, for sorting tabs. */
class IndexedPanel  : public PanelWithProcessorConnection
{
public:
    ORVO_PANEL_TYPE_ID ("IndexedTestPanel")

    using PanelWithProcessorConnection::PanelWithProcessorConnection;

    juce::Component* createContentComponent (int) override  { return nullptr; }
    void fillModuleList (juce::StringArray&) override {}
};

// Owns a root tile without a parent and gives access to the tab container inside it. The layout
// must have "Tabs" at its root, because tabs() dereferences the result of the cast unchecked.
struct Tabs
{
    explicit Tabs (const juce::String& json)
        : tile (nullptr, nullptr, parseLayout (json))
    {
        tile.setSize (400, 300);
    }

    FloatingTabComponent& tabs()     { return *dynamic_cast<FloatingTabComponent*> (tile.getContent()); }

    juce::StringArray titles()
    {
        juce::StringArray t;

        for (int i = 0; i < tabs().getNumComponents(); ++i)
            t.add (tabs().getComponent (i)->getContent()->getBestTitle());

        return t;
    }

    /** The tab bar must list the tiles in the container's order. */
    bool tabsMatchTiles()
    {
        // The loop finds tiles whose tab is missing or in another place; the count afterwards
        // finds surplus tabs, which the loop would not visit.
        for (int i = 0; i < tabs().getNumComponents(); ++i)
            if (tabs().getTabContentComponent (i) != tabs().getComponent (i))
                return false;

        return tabs().getNumTabs() == tabs().getNumComponents();
    }

    FloatingTile tile;
};

const char* fourTabs = R"({"Type": "Tabs", "Content": [
    {"Type": "Spacer", "Title": "A"}, {"Type": "Spacer", "Title": "B"},
    {"Type": "Spacer", "Title": "C"}, {"Type": "Spacer", "Title": "D"}]})";
} // namespace

TEST (FloatingTabComponent, ANewTabContainerStartsWithOneEmptyTab)
{
    Tabs t (R"({"Type": "Tabs"})");
    // Restoring replaces the initial tab: without "Content" there is none.
    EXPECT_EQ (t.tabs().getNumComponents(), 0);

    FloatingTile fresh (nullptr, nullptr);
    // Setting the content by type id involves no stored layout, so the initial empty tab survives
    // here.
    fresh.setNewContent (PanelTypeIds::Tabs);
    auto* tabs = dynamic_cast<FloatingTabComponent*> (fresh.getContent());
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getNumComponents(), 1);
    EXPECT_TRUE (tabs->getComponent (0)->isEmpty());
    EXPECT_EQ (tabs->getPanelTypeName(), "");
}

TEST (FloatingTabComponent, RestoreSelectsTheStoredTabKeepsAnEmptyCycleKeyAndUnfoldsEveryTab)
{
    Tabs t (R"({"Type": "Tabs", "CurrentTab": 1, "CycleKeyPress": "ctrl + T", "Content": [
        {"Type": "Spacer", "LayoutData": {"Folded": 1}}, {"Type": "Spacer"}]})");

    EXPECT_EQ (t.tabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (t.tabs().getCycleKeyPress().toString(), "ctrl + T");
    EXPECT_FALSE (t.tabs().getComponent (0)->isFolded());
    EXPECT_TRUE (t.tabsMatchTiles());

    // Restoring a second time into the same container shows what absent values do: without
    // "CurrentTab" no tab is selected (-1), while an empty "CycleKeyPress" leaves the earlier key
    // in place.
    t.tabs().restoreFromObject (parseLayout (R"({"Type": "Tabs", "CycleKeyPress": "", "Content": [{"Type": "Spacer"}]})"));
    EXPECT_EQ (t.tabs().getCurrentTabIndex(), -1);
    EXPECT_EQ (t.tabs().getCycleKeyPress().toString(), "ctrl + T");

    const auto stored = t.tabs().storeToObject();
    EXPECT_EQ ((int) stored["CurrentTab"], -1);
    EXPECT_EQ (stored["CycleKeyPress"].toString(), "ctrl + T");
}

TEST (FloatingTabComponent, ANonDynamicContainerShowsNoCloseButtonsAndNoAddButton)
{
    Tabs t (R"({"Type": "Tabs", "Dynamic": false, "Content": [{"Type": "Spacer"}, {"Type": "Spacer"}]})");
    // The layout pass is run explicitly, so the state of the buttons is checked after it.
    t.tabs().resized();

    EXPECT_FALSE (t.tabs().getAddButton().isVisible());

    for (int i = 0; i < t.tabs().getNumTabs(); ++i)
        EXPECT_EQ (t.tabs().getTabbedButtonBar().getTabButton (i)->getExtraComponent(), nullptr) << i;

    // The menu still offers every item.
    auto menu = t.tabs().createTabMenu (0);
    int items = 0;

    // Separators carry the item id 0 and are left out of the count.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().itemID != 0)
            ++items;

    EXPECT_EQ (items, 7);
}

TEST (FloatingTabComponent, CloseOtherTabsKeepsTheClickedTabFirst)
{
    struct Case { int clicked; const char* kept; };
    // The clicked tab is tried at the first, the last and a middle position, as closing the tabs
    // before it shifts its index. With C clicked at index 2, removing A and B moves it to index 0.
    const Case cases[] = { { 0, "A" }, { 3, "D" }, { 2, "C" } };

    for (const auto& c : cases)
    {
        Tabs t (fourTabs);
        t.tabs().performTabMenuAction (c.clicked, FloatingTabComponent::CloseOtherTabs);

        EXPECT_EQ (t.titles(), juce::StringArray (c.kept)) << c.clicked;
        EXPECT_TRUE (t.tabsMatchTiles());
    }
}

TEST (FloatingTabComponent, MenuActionsReorderTabsAndTilesTogether)
{
    Tabs t (fourTabs);

    // C leaves index 2 and is inserted at 0, so A and B each move up by one and D stays at 3.
    t.tabs().performTabMenuAction (2, FloatingTabComponent::MoveToFront);
    EXPECT_EQ (t.titles(), juce::StringArray ({ "C", "A", "B", "D" }));
    EXPECT_TRUE (t.tabsMatchTiles());

    t.tabs().performTabMenuAction (0, FloatingTabComponent::CloseAllTabs);
    EXPECT_EQ (t.tabs().getNumComponents(), 0);
    EXPECT_EQ (t.tabs().getNumTabs(), 0);

    // Results that are not menu items do nothing; a tab index past the end neither.
    Tabs u (fourTabs);
    // A JUCE popup menu returns 0 when it is dismissed without a choice, so this result must leave
    // the tabs alone.
    u.tabs().performTabMenuAction (1, 0);
    u.tabs().performTabMenuAction (9, FloatingTabComponent::MoveToFront);
    EXPECT_EQ (u.titles(), juce::StringArray ({ "A", "B", "C", "D" }));
}

TEST (FloatingTabComponent, ExportAndReplaceGoThroughTheClipboard)
{
    Tabs t (fourTabs);

    t.tabs().performTabMenuAction (1, FloatingTabComponent::ExportTab);
    // The export is JSON text on the clipboard, so parsing it back shows which tab was written:
    // index 1 is B.
    EXPECT_EQ (juce::JSON::parse (juce::SystemClipboard::getTextFromClipboard())["Title"].toString(), "B");

    juce::SystemClipboard::copyTextToClipboard (R"({"Type": "Spacer", "Title": "Z"})");
    t.tabs().performTabMenuAction (3, FloatingTabComponent::ReplaceTab);
    EXPECT_EQ (t.titles(), juce::StringArray ({ "A", "B", "C", "Z" }));

    juce::SystemClipboard::copyTextToClipboard ("{ not json");
    // Text that does not parse must leave the tab as it is, so Z from the previous replacement is
    // still there.
    t.tabs().performTabMenuAction (3, FloatingTabComponent::ReplaceTab);
    EXPECT_EQ (t.titles()[3], "Z");
}

TEST (FloatingTabComponent, ReplacingATabIgnoresClipboardTextThatNestsTooDeep)
{
    Tabs t (fourTabs);

    // Anyone's text can be on the clipboard: brackets nested this deep would overflow the
    // stack of a recursive parser.
    juce::SystemClipboard::copyTextToClipboard (juce::String::repeatedString ("[", 200000));
    t.tabs().performTabMenuAction (3, FloatingTabComponent::ReplaceTab);
    EXPECT_EQ (t.titles(), juce::StringArray ({ "A", "B", "C", "D" }));

    // This text begins with a valid tile object and nests only after it, so looking at the start
    // alone would not be enough to refuse it.
    juce::SystemClipboard::copyTextToClipboard ("[{\"Type\": \"Spacer\", \"Title\": \"Deep\"}, " + juce::String::repeatedString ("{\"a\": ", 100000));
    t.tabs().performTabMenuAction (3, FloatingTabComponent::ReplaceTab);
    EXPECT_EQ (t.titles(), juce::StringArray ({ "A", "B", "C", "D" }));
}

// Tiles are sorted by the current index of their connected panel, and tiles without such a panel
// keep their place behind them.
TEST (FloatingTabComponent, SortingMovesProcessorConnectedTabsToTheFrontByIndex)
{
    Tabs t (fourTabs);
    auto& tabs = t.tabs();

    // Tabs B and D become connected panels of index 5 and 2, C one of index 2; the
    // spacers A take no part and stay behind them.
    const std::pair<int, int> connected[] = { { 1, 5 }, { 2, 2 }, { 3, 2 } };

    for (auto [position, index] : connected)
    {
        auto* tile = tabs.getComponent (position);
        tile->getPanelTypeRegistry().registerType<IndexedPanel> (100);
        tile->setNewContent (IndexedPanel::getStaticPanelTypeId());

        auto* panel = dynamic_cast<IndexedPanel*> (tile->getContent());
        ASSERT_NE (panel, nullptr);
        // The title records the position before sorting, which lets the final order be read from
        // the titles and tells the two panels of index 2 apart.
        panel->setTitle (juce::String (position));
        panel->setContentWithUndo (nullptr, index);
        // The sort order depends on this index, so the test stops here if the panel did not take
        // it over.
        ASSERT_EQ (panel->getCurrentIndex(), index);
    }

    tabs.performTabMenuAction (0, FloatingTabComponent::SortTabs);

    // Index 2 (C, then D: ties keep their order), index 5 (B), then the spacer.
    EXPECT_EQ (t.titles().joinIntoString (","), "2,3,1,A");
    EXPECT_TRUE (t.tabsMatchTiles());
}

TEST (FloatingTabComponent, ClosingATabAsksUnlessItIsEmpty)
{
    Tabs t (R"({"Type": "Tabs", "Content": [{"Type": "Empty"}, {"Type": "Spacer"}, {"Type": "Spacer"}]})");
    juce::StringArray asked;

    // The provider answers in place of a message box, so closeTab() gets its reply without a user.
    // It captures the local list by reference and therefore must be replaced or cleared before the
    // test returns.
    MessageWithIcon::setAnswerProvider ([&asked] (auto, const juce::String& title, const juce::String& message)
    {
        asked.add (title + "|" + message);
        return juce::var (false);
    });

    t.tabs().closeTab (0);                       // empty: no question
    EXPECT_EQ (t.tabs().getNumComponents(), 2);
    EXPECT_TRUE (asked.isEmpty());

    // Once the empty tab is gone, the first spacer has moved to index 0, so the same index now
    // names a tab that needs a question.
    t.tabs().closeTab (0);                       // answered no
    EXPECT_EQ (t.tabs().getNumComponents(), 2);
    EXPECT_EQ (asked, juce::StringArray ("Delete tab|Do you want to delete the tab Spacer"));

    // This replaces the recording provider with one that agrees, and now the same call removes the
    // tab: two become one.
    MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var (true); });
    t.tabs().closeTab (0);
    EXPECT_EQ (t.tabs().getNumComponents(), 1);
    EXPECT_TRUE (t.tabsMatchTiles());

    // An empty provider ends the override, so later tests do not inherit the answer.
    MessageWithIcon::setAnswerProvider ({});
}

TEST (FloatingTabComponent, RenameSetsThePanelTitleFromTheAnswer)
{
    Tabs t (fourTabs);
    // For a rename the answer is the new text itself, not a yes or no.
    MessageWithIcon::setAnswerProvider ([] (auto, const juce::String&, const juce::String&) { return juce::var ("Mixer"); });

    t.tabs().performTabMenuAction (2, FloatingTabComponent::RenameTab);
    EXPECT_EQ (t.titles()[2], "Mixer");
    // The tab bar holds its own copy of the name, so it is checked apart from the panel's title.
    EXPECT_EQ (t.tabs().getTabNames()[2], "Mixer");

    MessageWithIcon::setAnswerProvider ({});
}

TEST (FloatingTabComponent, SideButtonCyclingWrapsAndNeedsTwoTabs)
{
    Tabs t (fourTabs);
    t.tabs().setCurrentTabIndex (0);

    // The argument chooses the direction: false steps back from 0 and wraps to 3, true steps
    // forward from 3 and wraps to 0.
    t.tabs().cycleTabs (false);
    EXPECT_EQ (t.tabs().getCurrentTabIndex(), 3);
    t.tabs().cycleTabs (true);
    EXPECT_EQ (t.tabs().getCurrentTabIndex(), 0);

    // With a single tab there is nothing to step to, so the selection stays at 0.
    Tabs one (R"({"Type": "Tabs", "CurrentTab": 0, "Content": [{"Type": "Spacer"}]})");
    one.tabs().cycleTabs (true);
    EXPECT_EQ (one.tabs().getCurrentTabIndex(), 0);
}

TEST (FloatingTabComponent, TheMouseSideButtonsStepThroughTheTabsOnTheTabComponentOnly)
{
    Tabs t (fourTabs);
    auto& tabs = t.tabs();
    tabs.setCurrentTabIndex (0);

    // Builds a press with the given raw flags and hands it straight to the component, which acts
    // as both the event's component and its originator.
    const auto press = [] (juce::Component& c, int rawFlags)
    {
        const auto now = juce::Time::getCurrentTime();
        c.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f }, juce::ModifierKeys (rawFlags),
                       juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, { 5.0f, 5.0f }, now, 1, false });
    };

    struct Case { int flags; int expectedTab; };

    // back from the first wraps to the last, forward from the last wraps to the first
    for (auto c : { Case { FloatingTabComponent::backButtonFlag, 3 }, Case { FloatingTabComponent::forwardButtonFlag, 0 },
                    Case { FloatingTabComponent::forwardButtonFlag, 1 }, Case { juce::ModifierKeys::leftButtonModifier, 1 } })
    {
        press (tabs, c.flags);
        EXPECT_EQ (tabs.getCurrentTabIndex(), c.expectedTab) << c.flags;
    }

    // a press on a tile reaches the tabs as their mouse listener, with the tile as its component
    auto* tile = tabs.getComponent (1);
    const auto now = juce::Time::getCurrentTime();
    // The event names the tile and not the tabs as its component, so the forward flag must be
    // ignored: tab 1 stays selected instead of moving to 2.
    tabs.mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, 5.0f },
                      juce::ModifierKeys (FloatingTabComponent::forwardButtonFlag), juce::MouseInputSource::defaultPressure,
                      0.0f, 0.0f, 0.0f, 0.0f, tile, tile, now, { 5.0f, 5.0f }, now, 1, false });
    EXPECT_EQ (tabs.getCurrentTabIndex(), 1);
}

TEST (FloatingTabComponent, TabsPaintTheirStripInThePanelColours)
{
    Tabs t (fourTabs);
    // The snapshot covers the top 24 rows at scale 1, so image and component coordinates match.
    // Column 399 is the last one, and rows 10 and 22 show two different colours of the strip.
    auto image = t.tabs().createComponentSnapshot ({ 0, 0, 400, 24 }, true, 1.0f);

    EXPECT_EQ (image.getPixelAt (399, 10), juce::Colour (0xff515151));
    EXPECT_EQ (image.getPixelAt (399, 22), juce::Colour (0xff666666));
}

} // namespace orvo::testing

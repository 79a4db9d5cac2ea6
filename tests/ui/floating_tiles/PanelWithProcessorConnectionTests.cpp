/*
 * Tests the base class of panels that show one processor, optionally with an index inside it,
 * using a small derived panel that builds plain components. A test controller supplies the module
 * tree, with "Target" as the processor to connect. Connections arrive through restored JSON,
 * setContentWithUndo, the connection selector or forwarding from another panel, and the tests then
 * compare processor, index, content and title. The last part covers the two selectors, whose item
 * ids have to stay tied to the entries even when the menu is sorted and nested.
 */
#include "ui/floating_tiles/PanelWithProcessorConnection.h"
#include "tests/engine/main_controller/support/AutomationTestModules.h"
#include "tests/ui/floating_tiles/TileTestHelpers.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
/** A panel of synthesisers whose content is a plain component; the index list is set by the test. */
class SynthViewPanel  : public PanelWithProcessorConnection
{
public:
    // The id under which the panel is found in the JSON and which also begins its title, as in
    // "SynthView: Target".
    ORVO_PANEL_TYPE_ID ("SynthView")

    using PanelWithProcessorConnection::PanelWithProcessorConnection;

    // The workspace tests and the forwarding pass this same id to name the kind of processor.
    juce::Identifier getProcessorTypeId() const override    { return "TestSynth"; }

    juce::Component* createContentComponent (int index) override
    {
        ++numContentsBuilt;
        auto* c = new juce::Component();
        // The index goes into the component's name so that a test can tell which index the content
        // was built for.
        c->setName ("content " + juce::String (index));
        return c;
    }

    void fillModuleList (juce::StringArray& list) override   { listModulesOfType<ModulatorSynth> (list); }
    // Returns whatever indexNames holds at that moment, so a test sets the names first and then
    // calls refreshIndexList.
    void fillIndexList (juce::StringArray& list) override    { list.addArray (indexNames); }
    bool hasSubIndex() const override                        { return subIndex; }

    juce::StringArray indexNames;
    // When true, a connection with index -1 is kept but shows no content.
    bool subIndex = false;
    int numContentsBuilt = 0;
};

/** A tile of the test controller that hosts the panel type of the tests. */
struct PanelTile
{
    explicit PanelTile (AutomationTestController& mc, const juce::String& json = R"({"Type": "SynthView"})")
        : tile (&mc, nullptr)
    {
        // Register before setContent: an unknown "SynthView" would become a spacer, and the cast
        // in panel() would give null. For the same reason the JSON is not passed to the tile's
        // constructor.
        tile.getPanelTypeRegistry().registerType<SynthViewPanel> (100);
        tile.setContent (parseLayout (json));
    }

    // Looks the panel up anew on every call and dereferences without a check, so the tile must be
    // holding a SynthView.
    SynthViewPanel& panel()   { return *dynamic_cast<SynthViewPanel*> (tile.getContent()); }

    FloatingTile tile;
};
} // namespace

TEST (PanelWithProcessorConnection, ADisconnectedPanelStillWritesAllThreeKeys)
{
    AutomationTestController mc;
    PanelTile t (mc);

    const auto stored = t.panel().storeToObject();
    EXPECT_EQ (stored["ProcessorId"].toString(), "");
    // A missing key would also read as an empty string, so its presence is checked separately. The
    // same goes for FollowWorkspace, where a missing value reads as false.
    EXPECT_TRUE (stored.hasProperty ("ProcessorId"));
    EXPECT_EQ ((int) stored["Index"], -1);
    EXPECT_FALSE ((bool) stored["FollowWorkspace"]);
    EXPECT_TRUE (stored.hasProperty ("FollowWorkspace"));
    EXPECT_EQ (t.panel().getContent(), nullptr);
}

TEST (PanelWithProcessorConnection, RestoringConnectsByIdAndTitlesThePanelAfterTheProcessor)
{
    AutomationTestController mc;
    PanelTile t (mc, R"({"Type": "SynthView", "ProcessorId": "Target", "Index": 3, "FollowWorkspace": true})");

    // "Target" is resolved to the module that the controller exposes as mc.target.
    EXPECT_EQ (t.panel().getCurrentProcessor(), mc.target);
    EXPECT_EQ (t.panel().getCurrentIndex(), 3);
    ASSERT_NE (t.panel().getContent(), nullptr);
    EXPECT_EQ (t.panel().getContent()->getName(), "content 3");
    EXPECT_EQ (t.panel().getBestTitle(), "SynthView: Target");
    // FollowWorkspace is true in the JSON, and the type matches the panel's processor type.
    EXPECT_TRUE (t.panel().matchesWorkspace ("TestSynth"));

    const auto stored = t.panel().storeToObject();
    EXPECT_EQ (stored["ProcessorId"].toString(), "Target");
    EXPECT_EQ ((int) stored["Index"], 3);
    EXPECT_TRUE ((bool) stored["FollowWorkspace"]);

    // An id that names no processor leaves the panel disconnected.
    PanelTile missing (mc, R"({"Type": "SynthView", "ProcessorId": "Nobody"})");
    EXPECT_EQ (missing.panel().getCurrentProcessor(), nullptr);
}

TEST (PanelWithProcessorConnection, APanelWithAnIndexShowsNothingUntilOneIsChosen)
{
    AutomationTestController mc;
    PanelTile t (mc);
    // Set after the panel exists, since the tile creates it inside its constructor; the connection
    // is made afterwards.
    t.panel().subIndex = true;

    // The connection itself succeeds with -1. Just the content waits, so that the user can still
    // choose an index of this processor.
    t.panel().setContentWithUndo (mc.target, -1);
    EXPECT_EQ (t.panel().getCurrentProcessor(), mc.target);
    EXPECT_EQ (t.panel().getContent(), nullptr);

    t.panel().setContentWithUndo (mc.target, 0);
    EXPECT_NE (t.panel().getContent(), nullptr);
}

TEST (PanelWithProcessorConnection, DeletingTheProcessorDisconnectsThePanel)
{
    AutomationTestController mc;
    PanelTile t (mc, R"({"Type": "SynthView", "ProcessorId": "Target"})");
    ASSERT_EQ (t.panel().getBestTitle(), "SynthView: Target");

    // Sends the deletion notice without deleting the module, so the test can look at the panel's
    // reaction while mc.target still exists. The panel has to drop its pointer, its content and
    // the name in its title.
    mc.target->notifyDeleteListeners();

    EXPECT_EQ (t.panel().getCurrentProcessor(), nullptr);
    EXPECT_EQ (t.panel().getContent(), nullptr);
    EXPECT_EQ (t.panel().getBestTitle(), "SynthView");
}

TEST (PanelWithProcessorConnection, AConnectionChangeIsUndoneToThePreviousProcessorAndIndex)
{
    AutomationTestController mc;
    PanelTile t (mc);
    auto& undo = *mc.getControlUndoManager();

    t.panel().setContentWithUndo (mc.target, 2);
    // Without a new transaction both changes would be undone together, and the panel would go back
    // to its first state instead of to index 2.
    undo.beginNewTransaction();
    t.panel().setContentWithUndo (nullptr, 5);
    EXPECT_EQ (t.panel().getCurrentProcessor(), nullptr);

    // Undo has to bring back the pair: processor and index 2, not the 5 passed along with the null
    // processor.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (t.panel().getCurrentProcessor(), mc.target);
    EXPECT_EQ (t.panel().getCurrentIndex(), 2);
}

TEST (PanelWithProcessorConnection, ForwardingConnectsTheOtherPanelsOfTheTypeAtIndexZero)
{
    AutomationTestController mc;
    // The two children start as Empty because SynthView is not registered while the root reads its
    // JSON.
    FloatingTile root (&mc, nullptr, parseLayout (R"({"Type": "HorizontalTile", "Content": [{"Type": "Empty"}, {"Type": "Empty"}]})"));

    for (int i = 0; i < 2; ++i)
    {
        auto* tile = root.getChildTile (i);
        // Registered through each child before its content is set, as in PanelTile.
        tile->getPanelTypeRegistry().registerType<SynthViewPanel> (100);
        tile->setContent (parseLayout (R"({"Type": "SynthView"})"));
    }

    auto* first = dynamic_cast<SynthViewPanel*> (root.getChildTile (0)->getContent());
    auto* second = dynamic_cast<SynthViewPanel*> (root.getChildTile (1)->getContent());

    first->setContentWithUndo (mc.target, 4);
    first->forwardConnectionToPanels ("TestSynth");

    // The processor is passed on but the index is not: the sender stays at 4 and the receiver
    // starts at 0.
    EXPECT_EQ (second->getCurrentProcessor(), mc.target);
    EXPECT_EQ (second->getCurrentIndex(), 0);
    EXPECT_EQ (first->getCurrentIndex(), 4);

    // A panel in a root tile forwards nothing.
    PanelTile lone (mc);
    lone.panel().setContentWithUndo (mc.target, 1);
    // There are no sibling panels around a root tile; the call just has to return.
    lone.panel().forwardConnectionToPanels ("TestSynth");
}

namespace
{
/** The index selector's menu as "path/text=id" lines, submenus as path segments. */
juce::StringArray describeMenu (const juce::PopupMenu& menu, const juce::String& path = {})
{
    juce::StringArray lines;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        // A submenu adds its text and a slash to the path and is walked recursively. An item with
        // text "onNoteOn" and id 4 inside "Callbacks" becomes "Callbacks/onNoteOn=4".
        if (item.subMenu != nullptr)
            lines.addArray (describeMenu (*item.subMenu, path + item.text + "/"));
        else
            lines.add (path + item.text + "=" + juce::String (item.itemID));
    }

    return lines;
}
} // namespace

TEST (PanelWithProcessorConnection, AShortIndexListIsShownPlainAndALongOneNestedWithEachEntryKeepingItsId)
{
    // An id is the entry's position plus 2, because 1 belongs to "Disconnect". In the second case
    // "zeta" is entry 0 and keeps id 2 although it is shown last, and "onTimer" at position 5
    // keeps 7. In the plain list a name such as "A/x" stays whole.
    const struct { juce::StringArray entries; juce::StringArray menu; } cases[] = {
        // seven items with "Disconnect": one plain list in index order
        { { "A/x", "A/y", "B", "onNoteOn", "c", "d" },
          { "Disconnect=1", "A/x=2", "A/y=3", "B=4", "onNoteOn=5", "c=6", "d=7" } },
        // eight: callbacks first, the rest sorted ignoring case, "/" nesting
        { { "zeta", "A/x", "onNoteOn", "beta", "B/x", "onTimer", "alpha" },
          { "Disconnect=1", "Callbacks/onNoteOn=4", "Callbacks/onTimer=7", "A/x=3", "alpha=8", "B/x=6", "beta=5", "zeta=2" } },
    };

    for (const auto& c : cases)
    {
        // A new controller and panel for each case, so no selection or menu carries over.
        AutomationTestController mc;
        PanelTile t (mc);
        t.panel().indexNames = c.entries;
        t.panel().refreshIndexList();

        EXPECT_EQ (describeMenu (*t.panel().getIndexSelector().getRootMenu()), c.menu) << c.entries.joinIntoString (", ");
    }
}

TEST (PanelWithProcessorConnection, ANestedEntryThatEndsLikeAnotherSelectsItsOwnIndex)
{
    AutomationTestController mc;
    PanelTile t (mc);
    // Seven names plus "Disconnect" make eight items, which is enough for the nested menu.
    t.panel().indexNames = { "A/x", "B/x", "c", "d", "e", "f", "g" };
    t.panel().refreshIndexList();

    auto& selector = t.panel().getIndexSelector();
    // B/x is entry 1, so its id is 3. Nothing is sent, which leaves the panel's connection alone.
    selector.setSelectedId (3, juce::dontSendNotification);
    // A nested item shows its last segment, so A/x with id 2 and B/x with id 3 have the same text.
    // Restoring the selection by text would land on the first of them.
    EXPECT_EQ (selector.getText(), "x");

    // the list comes again (a module changed): the selection stays on B/x, not A/x
    t.panel().refreshIndexList();
    EXPECT_EQ (selector.getSelectedId(), 3);
}

TEST (PanelWithProcessorConnection, TheConnectionListOffersTheModulesOfTheTree)
{
    AutomationTestController mc;
    PanelTile t (mc);
    t.panel().refreshConnectionList();

    auto& selector = t.panel().getConnectionSelector();
    EXPECT_EQ (selector.getItemText (0), "Disconnect");
    EXPECT_TRUE (selector.getNumItems() >= 3);   // the main chain and "Target"

    juce::StringArray texts;

    for (int i = 0; i < selector.getNumItems(); ++i)
        texts.add (selector.getItemText (i));

    EXPECT_TRUE (texts.contains ("Target"));

    // Choosing it in the selector connects the panel.
    selector.setSelectedId (selector.getItemId (texts.indexOf ("Target")), juce::sendNotificationSync);
    EXPECT_EQ (t.panel().getCurrentProcessor(), mc.target);

    // Id 1 is "Disconnect" here as well.
    selector.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (t.panel().getCurrentProcessor(), nullptr);
}

} // namespace orvo::testing

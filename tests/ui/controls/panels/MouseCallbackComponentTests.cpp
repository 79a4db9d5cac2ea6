/*
 * Feeds built mouse, file-drag and popup events straight into a MouseCallbackComponent and checks
 * the var objects its listeners receive. The fixture registers one recording listener, so a test
 * sets a callback level, calls the component's handlers and reads the recorded lists. The level
 * has to be set before the events are sent, because it decides which of them are delivered. Some
 * objects are pooled, so a recorded entry can change when a later event is sent. The constrainer
 * and name-table tests at the end work without the fixture.
 */
#include "ui/controls/panels/MouseCallbackComponent.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{
using Action = MouseCallbackComponent::Action;

/** Keeps every object it receives (the var, so pooled objects compare by identity). */
struct RecordingListener  : public MouseCallbackComponent::Listener
{
    // The object is stored before the hook runs, so a hook sees it in the list. Calling an empty
    // std::function would throw, hence the test.
    void mouseCallback (const juce::var& info) override    { mouseObjects.add (info); if (onMouse) onMouse(); }
    void fileCallback (const juce::var& info) override     { fileObjects.add (info); }

    // A var that holds a dynamic object shares it by reference count: an entry shows later writes
    // to that object, not a snapshot of the moment of delivery.
    juce::Array<juce::var> mouseObjects, fileObjects;
    // Runs inside the component's delivery loop, which lets a test change the listener list while
    // it is being walked.
    std::function<void()> onMouse;
};

/** A panel of 100 x 100 with a recording listener. */
struct MouseCallbackFixture  : public ::testing::Test
{
    MouseCallbackFixture()
    {
        component.setBounds (0, 0, 100, 100);
        component.addMouseCallbackListener (&listener);
    }

    // Down position and position differ in most tests, so the last argument marks the event as
    // dragged; pass the same point twice for a still click. The click count is 1 even for the
    // double-click handler.
    juce::MouseEvent event (juce::Point<float> pos, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                            juce::Point<float> downPos = { 10.0f, 20.0f })
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &component, &component, juce::Time::getCurrentTime(), downPos,
                                 juce::Time::getCurrentTime(), 1, pos != downPos);
    }

    /** Sends one event of each kind and gives the names of the actions that reached the listener. */
    juce::StringArray sendEveryKind()
    {
        listener.mouseObjects.clear();
        juce::StringArray sent;
        const auto e = event ({ 30.0f, 40.0f });

        // The order of this table is the order of the names in the result, so the expected strings
        // in the level test must follow it. The lambdas hold e by reference, which is fine as they
        // run before this method returns.
        const std::pair<const char*, std::function<void()>> kinds[] = {
            { "move", [&] { component.mouseMove (e); } },
            { "enter", [&] { component.mouseEnter (e); } },
            { "exit", [&] { component.mouseExit (e); } },
            { "down", [&] { component.mouseDown (e); } },
            { "drag", [&] { component.mouseDrag (e); } },
            { "double", [&] { component.mouseDoubleClick (e); } },
            { "up", [&] { component.mouseUp (e); } } };

        for (const auto& k : kinds)
        {
            // Only growth of the list is checked: a handler that delivered twice would still add
            // its name once.
            const auto before = listener.mouseObjects.size();
            k.second();

            if (listener.mouseObjects.size() > before)
                sent.add (k.first);
        }

        return sent;
    }

    MouseCallbackComponent component;
    RecordingListener listener;
};
}

TEST_F (MouseCallbackFixture, EachLevelSendsItsKindsOfEvent)
{
    struct Case { const char* level; const char* sent; };
    // The unknown name comes right after "All Callbacks" on purpose of order: its empty result
    // shows that the former level does not stay in force.
    const Case cases[] = {
        { "No Callbacks", "" },
        { "Context Menu", "" },
        { "Clicks Only", "down double up" },
        { "Clicks & Hover", "enter exit down double up" },
        { "Clicks, Hover & Dragging", "enter exit down drag double up" },
        { "All Callbacks", "move enter exit down drag double up" },
        { "no such level", "" } };

    for (const auto& c : cases)
    {
        component.setAllowCallbacks (c.level);
        EXPECT_EQ (sendEveryKind().joinIntoString (" "), juce::String (c.sent)) << c.level;
    }
}

TEST_F (MouseCallbackFixture, ClicksOnlyWritesNoHoverOrDragProperties)
{
    component.setAllowCallbacks ("Clicks Only");
    // The fractions check rounding to the nearest pixel: 30.4 gives 30 and 40.6 gives 41, where
    // cutting off would give 40. The down position is the default of event(), 10 and 20.
    component.mouseDown (event ({ 30.4f, 40.6f }, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));

    ASSERT_EQ (listener.mouseObjects.size(), 1);
    // juce::Array returns its elements by value, and the const reference keeps that copy alive. An
    // index out of range would give an empty var, so the size is asserted first.
    const auto& o = listener.mouseObjects[0];
    EXPECT_TRUE ((bool) o["clicked"]);
    EXPECT_FALSE ((bool) o["rightClick"]);
    EXPECT_TRUE ((bool) o["shiftDown"]);
    EXPECT_EQ ((int) o["x"], 30);
    EXPECT_EQ ((int) o["y"], 41);
    EXPECT_EQ ((int) o["mouseDownX"], 10);
    EXPECT_EQ ((int) o["mouseDownY"], 20);

    // A missing property also reads as false, so hasProperty is needed to tell "not written" from
    // "written as false".
    for (auto* absent : { "hover", "drag", "dragX", "insideDrag", "isDragOnly" })
        EXPECT_FALSE (o.hasProperty (absent)) << absent;
}

TEST_F (MouseCallbackFixture, HoverLevelReportsEnterAndExit)
{
    component.setAllowCallbacks ("Clicks & Hover");
    component.mouseEnter (event ({ 5.0f, 5.0f }));
    // Read before the exit is sent, because a later event may write to the same pooled object.
    EXPECT_TRUE ((bool) listener.mouseObjects.getLast()["hover"]);
    component.mouseExit (event ({ 5.0f, 5.0f }));
    EXPECT_FALSE ((bool) listener.mouseObjects.getLast()["hover"]);
}

TEST_F (MouseCallbackFixture, DragPropertiesMeasureFromTheMouseDown)
{
    component.setAllowCallbacks ("Clicks, Hover & Dragging");
    // The distance is position minus down position: 150 - 10 = 140 and 25 - 20 = 5. As x = 150
    // lies beyond the width of 100, insideDrag must be 0.
    component.mouseDrag (event ({ 150.0f, 25.0f }, juce::ModifierKeys::rightButtonModifier, { 10.0f, 20.0f }));

    const auto& o = listener.mouseObjects.getLast();
    EXPECT_TRUE ((bool) o["drag"]);
    EXPECT_TRUE ((bool) o["isDragOnly"]);
    EXPECT_TRUE ((bool) o["rightClick"]);
    EXPECT_EQ ((int) o["dragX"], 140);
    EXPECT_EQ ((int) o["dragY"], 5);
    EXPECT_EQ ((int) o["insideDrag"], 0);
}

TEST_F (MouseCallbackFixture, SuccessiveClicksReuseOnePooledObject)
{
    component.setAllowCallbacks ("Clicks Only");
    component.mouseDown (event ({ 1.0f, 1.0f }));
    component.mouseDown (event ({ 7.0f, 8.0f }));

    ASSERT_EQ (listener.mouseObjects.size(), 2);
    EXPECT_EQ (listener.mouseObjects[0].getDynamicObject(), listener.mouseObjects[1].getDynamicObject());
    // The first click was at x = 1, yet its entry now reads 7, since the second click overwrote
    // the shared object. A listener that needs values later has to copy them during the callback.
    EXPECT_EQ ((int) listener.mouseObjects[0]["x"], 7);

    component.mouseUp (event ({ 7.0f, 8.0f }));
    // The release comes in a different object, so it leaves the data of the last press untouched.
    EXPECT_NE (listener.mouseObjects.getLast().getDynamicObject(), listener.mouseObjects[0].getDynamicObject());
}

TEST_F (MouseCallbackFixture, ListenersAddedDuringDeliveryAreReachedAndDeadOnesSkipped)
{
    component.setAllowCallbacks ("Clicks Only");
    RecordingListener late;
    auto gone = std::make_unique<RecordingListener>();
    component.addMouseCallbackListener (gone.get());
    component.addMouseCallbackListener (&listener); // already present: no second entry
    // Deleted while still registered: the component has to notice this by itself, as nobody calls
    // removeCallbackListener for it.
    gone.reset();

    listener.onMouse = [&] { component.addMouseCallbackListener (&late); };
    component.mouseDown (event ({ 1.0f, 1.0f }));

    // One object although the listener was added twice, in the fixture and above. The late
    // listener gets the very event during which it was added.
    EXPECT_EQ (listener.mouseObjects.size(), 1);
    EXPECT_EQ (late.mouseObjects.size(), 1);

    component.removeCallbackListener (&late);
    // Without this the next click would run the hook and register the late listener again, right
    // after its removal.
    listener.onMouse = nullptr;
    component.mouseDown (event ({ 1.0f, 1.0f }));
    EXPECT_EQ (late.mouseObjects.size(), 1);
}

TEST_F (MouseCallbackFixture, FileLevelsGateEachDragEvent)
{
    struct Case { const char* level; int expected; };
    // Four events are sent per row, so the numbers say how many pass the level: the drop alone at
    // 1, all of them at 4.
    const Case cases[] = { { "No Callbacks", 0 }, { "Drop Only", 1 }, { "Drop & Hover", 3 }, { "All Callbacks", 4 } };
    const juce::StringArray files { "/tmp/a.wav" };

    for (const auto& c : cases)
    {
        listener.fileObjects.clear();
        component.setAllowFileCallbacks (c.level, "*.wav");
        component.fileDragEnter (files, 1, 2);
        component.fileDragMove (files, 3, 4);
        component.fileDragExit (files);
        component.filesDropped (files, 5, 6);
        EXPECT_EQ (listener.fileObjects.size(), c.expected) << c.level;
    }

    // The list still holds the last row, "All Callbacks", in the order of the calls: enter, move,
    // exit, drop. Index 2 is therefore the exit, which is called without a position and must read
    // as x = 0.
    const auto& drop = listener.fileObjects.getLast();
    EXPECT_TRUE ((bool) drop["drop"]);
    EXPECT_EQ ((int) drop["x"], 5);
    EXPECT_EQ (drop["fileName"].toString(), "/tmp/a.wav");
    EXPECT_FALSE ((bool) listener.fileObjects[2]["hover"]);
    EXPECT_EQ ((int) listener.fileObjects[2]["x"], 0);
}

TEST_F (MouseCallbackFixture, DropOfTwoFilesSendsAnArrayOfPaths)
{
    component.setAllowFileCallbacks ("Drop Only", "*.wav");
    // Two files make fileName an array in the order of the drop, while a single file, as in the
    // test above, gives plain text. Listeners must handle both forms.
    component.filesDropped ({ "/a.wav", "/b.wav" }, 0, 0);

    const auto names = listener.fileObjects.getLast()["fileName"];
    ASSERT_TRUE (names.isArray());
    EXPECT_EQ (names.size(), 2);
    EXPECT_EQ (names[1].toString(), "/b.wav");
}

TEST_F (MouseCallbackFixture, FileTypesMatchWildcardsIgnoringCaseAndFolders)
{
    // A folder that exists on disk, so that it can be recognised as a folder and not just as a
    // path without an extension.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName();

    // Both ; and , separate the types. Spaces around a type are trimmed, and the empty piece after
    // the last comma is dropped.
    component.setAllowFileCallbacks ("Drop Only", " *.wav ; *.aif ,");
    EXPECT_EQ (component.getFileTypes(), juce::StringArray ({ "*.wav", "*.aif" }));
    EXPECT_TRUE (component.isInterestedInFileDrag ({ "/x/LOOP.WAV" }));
    EXPECT_TRUE (component.isInterestedInFileDrag ({ "/x/a.wav", "/x/b.aif" }));
    // One file that fits no type is enough to refuse the whole drag.
    EXPECT_FALSE (component.isInterestedInFileDrag ({ "/x/a.wav", "/x/b.mp3" }));
    EXPECT_FALSE (component.isInterestedInFileDrag ({ folder }));
    EXPECT_FALSE (component.isInterestedInFileDrag ({}));

    // The folder token replaces the wildcards here, so folders are accepted and ordinary files are
    // not.
    component.setAllowFileCallbacks ("All Callbacks", "{FOLDER}");
    EXPECT_TRUE (component.isInterestedInFileDrag ({ folder }));
    EXPECT_FALSE (component.isInterestedInFileDrag ({ "/x/a.wav" }));

    // An unknown level keeps the old types; an empty text clears them.
    component.setAllowFileCallbacks ("Sometimes", "*.mp3");
    EXPECT_EQ (component.getFileCallbackLevel(), -1);
    EXPECT_EQ (component.getFileTypes(), juce::StringArray ({ "{FOLDER}" }));
    component.setAllowFileCallbacks ("Drop Only", "");
    // The level name was recognised, so this is 0 and not the -1 of an unknown name. With no types
    // left, nothing is accepted.
    EXPECT_EQ (component.getFileCallbackLevel(), 0);
    EXPECT_TRUE (component.getFileTypes().isEmpty());
    EXPECT_FALSE (component.isInterestedInFileDrag ({ folder }));
}

TEST_F (MouseCallbackFixture, PopupResultTextIsTheTextOfTheChosenIdNotOfItsListPosition)
{
    // Headers and separators take no id, %SKIP% uses one up, and submenus renumber the items
    // that follow them in the list: the id is not the position + 1.
    component.setPopupMenuItems ({ "**Header**", "Alpha", "___", "Group::Beta", "Delta",
                                   "Group::Inner::Gamma", "%SKIP%", "~~Off~~", "Last|" });
    // Filled by createPopupMenu and handed to sendPopupMenuResult below: ids only make sense with
    // the map from the same menu.
    SubmenuComboBox::ItemTextMap texts;
    const auto menu = component.createPopupMenu (texts);

    std::map<int, juce::String> shown;

    // The second argument makes the iterator enter submenus, without which Beta and Gamma would be
    // missed. Entries with id 0, such as headers and separators, cannot be chosen.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().itemID > 0)
            shown[it.getItem().itemID] = it.getItem().text;

    // The ids follow the built menu: Alpha is 1, the whole group comes next with Beta 2 and Gamma
    // 3, although Gamma is listed after Delta, which gets 4. %SKIP% takes 5 without showing an
    // item, so Off is 6 and Last is 7. The markers around Off and after Last are not part of the
    // text.
    const std::map<int, juce::String> expected { { 1, "Alpha" }, { 2, "Beta" }, { 3, "Gamma" },
                                                 { 4, "Delta" }, { 6, "Off" }, { 7, "Last" } };
    EXPECT_EQ (shown, expected);

    // 0 is what JUCE returns for a dismissed menu, 5 is the skipped id and 99 belongs to no item.
    // These three still send an object with their result, but with an empty text.
    for (int id : { 0, 1, 2, 3, 4, 5, 6, 7, 99 })
    {
        component.sendPopupMenuResult (true, id, texts);
        const auto& o = listener.mouseObjects.getLast();
        const auto e = expected.find (id);
        EXPECT_EQ (o["itemText"].toString(), e != expected.end() ? e->second : juce::String()) << id;
        EXPECT_EQ ((int) o["result"], id);
        EXPECT_TRUE ((bool) o["rightClick"]);
    }
}

TEST_F (MouseCallbackFixture, ActivePopupItemIsTheOnlyTickedEntry)
{
    component.setPopupMenuItems ({ "**Header**", "A", "B", "C" });
    // The index counts from 0 and leaves out the header: A is 0 and B is 1. Taken as a list
    // position or as an item id, 1 would tick A instead.
    component.setActivePopupItem (1);
    SubmenuComboBox::ItemTextMap texts;
    const auto menu = component.createPopupMenu (texts);

    juce::StringArray ticked;

    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        if (it.getItem().isTicked)
            ticked.add (it.getItem().text);

    EXPECT_EQ (ticked, juce::StringArray ({ "B" }));
}

TEST_F (MouseCallbackFixture, LeftClickWithARightClickPopupSendsAClick)
{
    component.setAllowCallbacks ("Clicks Only");
    component.setPopupMenuItems ({ "One", "Two" });
    component.mouseDown (event ({ 3.0f, 3.0f }));

    ASSERT_EQ (listener.mouseObjects.size(), 1);
    EXPECT_TRUE ((bool) listener.mouseObjects[0]["clicked"]);
    // A result property would mean that the popup path had run instead of the click path.
    EXPECT_FALSE (listener.mouseObjects[0].hasProperty ("result"));
}

TEST_F (MouseCallbackFixture, HeldPressActsAsARightClickAndItsReleaseSendsNothing)
{
    component.setAllowCallbacks ("Clicks Only");

    // The desktop device type never starts the wait for a held press.
    component.mouseDown (event ({ 4.0f, 6.0f }));
    EXPECT_FALSE (component.isWaitingForHold());

    // Called directly in place of the timed wait, which does not start here. It adds a second
    // object to the one from the press, this time marked as a right click.
    component.touchAndHoldAction ({ 4, 6 });
    ASSERT_EQ (listener.mouseObjects.size(), 2);
    EXPECT_TRUE ((bool) listener.mouseObjects[1]["rightClick"]);
    EXPECT_TRUE ((bool) listener.mouseObjects[1]["clicked"]);
    EXPECT_EQ ((int) listener.mouseObjects[1]["x"], 4);

    // The release that ends a held press is swallowed, so the count stays at 2.
    component.mouseUp (event ({ 4.0f, 6.0f }));
    EXPECT_EQ (listener.mouseObjects.size(), 2);

    // The swallowing must last for one release only: this ordinary press and release add two
    // objects, 2 + 2 = 4.
    component.mouseDown (event ({ 4.0f, 6.0f }));
    component.mouseUp (event ({ 4.0f, 6.0f }));
    EXPECT_EQ (listener.mouseObjects.size(), 4);
}

TEST (MouseCallbackComponentConstrainer, DraggingAreaKeepsTheComponentInsideAndReportsEveryCheck)
{
    struct BoundsListener  : public MouseCallbackComponent::RectangleConstrainer::Listener
    {
        void boundsChanged (const juce::Rectangle<int>& b) override    { reported.add (b); }
        juce::Array<juce::Rectangle<int>> reported;
    };

    struct Case { juce::Rectangle<int> area, proposed, expected; };
    // In the second row 95 + 20 passes the right edge, so x becomes 100 - 20 = 80. In the fourth
    // row the component is larger than the area and the right and bottom edges win: 10 + 30 - 50 =
    // -10. The empty area in the last row sets no limit.
    const Case cases[] = {
        { { 0, 0, 100, 100 }, { -30, 10, 20, 20 }, { 0, 10, 20, 20 } },
        { { 0, 0, 100, 100 }, { 95, 90, 20, 20 }, { 80, 80, 20, 20 } },
        { { 0, 0, 100, 100 }, { 40, 40, 20, 20 }, { 40, 40, 20, 20 } },
        { { 10, 10, 30, 30 }, { 0, 0, 50, 50 }, { -10, -10, 50, 50 } },
        { {}, { -30, 500, 20, 20 }, { -30, 500, 20, 20 } } };

    for (const auto& c : cases)
    {
        MouseCallbackComponent component;
        BoundsListener l;
        component.setDraggingBounds (c.area, &l);
        auto b = c.proposed;
        // Changes b in place. The false flags tell the constrainer that no edge is being
        // stretched, so this is a pure move.
        component.getConstrainer().checkBounds (b, {}, {}, false, false, false, false);
        EXPECT_EQ (b, c.expected) << c.proposed.toString();
        // One report per check is expected even where the bounds were not altered, as in the third
        // and fifth rows.
        ASSERT_EQ (l.reported.size(), 1);
        EXPECT_EQ (l.reported[0], c.expected);
    }
}

TEST (MouseCallbackComponentNames, EventTypeAndLevelNamesFollowTheirTables)
{
    const juce::StringArray types { "Moved", "Dragged", "Clicked", "DoubleClicked", "MouseUp", "Entered",
                                    "FileMove", "FileEnter", "FileExit", "FileDrop", "Nothing" };
    const juce::StringArray levels { "NoCallbacks", "PopupMenuOnly", "ClicksOnly", "ClicksAndEnter", "Drag", "AllCallbacks" };

    for (int i = 0; i < types.size(); ++i)
        EXPECT_EQ (MouseCallbackComponent::getMouseEventTypeName (i), types[i]);

    for (int i = 0; i < levels.size(); ++i)
        EXPECT_EQ (MouseCallbackComponent::getCallbackLevelName (i), levels[i]);

    // There are 11 type names, so 11 is the first index past the end. "Nothing" at index 10 is a
    // real entry and differs from the empty text given outside the table.
    for (int outside : { -1, 11, 100 })
        EXPECT_TRUE (MouseCallbackComponent::getMouseEventTypeName (outside).isEmpty());

    for (int outside : { -1, 6 })
        EXPECT_TRUE (MouseCallbackComponent::getCallbackLevelName (outside).isEmpty());

    // Fixed sizes: a name added to or removed from these tables has to be matched here.
    EXPECT_EQ (MouseCallbackComponent::getCallbackPropertyNames().size(), 20);
    EXPECT_EQ (MouseCallbackComponent::getCallbackLevels (true).size(), 4);
}

} // namespace orvo::testing

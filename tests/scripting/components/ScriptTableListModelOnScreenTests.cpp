/*
 * Shows a script-made table in a desktop window and checks arrow keys, mouse hover and the space
 * key. TableKeysRig compiles a script that logs each table callback into its array "events", then
 * connects the viewport's model to a list box of its own. The tests send input through the
 * window's peer, or call the model's cellClicked directly, and compare the log read back by
 * eventsAfter. Callbacks may reach the script later than the input, so the message loop has to run
 * before the log is complete.
 */
#include "scripting/components/ScriptedViewport.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvo::testing
{
namespace
{

/** A table-mode viewport whose table is shown in a window of its own, so that key presses
    arrive through the window's peer as the system sends them.
*/
struct TableKeysRig
{
    // SPACE in the script text is a placeholder that is replaced with a literal true or false
    // before compiling, so one script serves both settings of ProcessSpaceKey.
    explicit TableKeysRig (bool processSpaceKey)
    {
        const juce::String onInit = juce::String (R"(
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableMode({ "ProcessSpaceKey": SPACE });
vp.setTableColumns([{ "ID": "Name" }, { "ID": "Skip", "Focus": false }, { "ID": "Level" }]);
vp.setTableRowData([{ "Name": "a", "Skip": 0, "Level": 1 }, { "Name": "b", "Skip": 0, "Level": 2 }]);
var events = [];
vp.setTableCallback(function(e) { events.push(e.Type + ":" + e.rowIndex + ":" + e.columnID); });
)").replace ("SPACE", processSpaceKey ? "true" : "false");

        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript (onInit));
        EXPECT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

        auto* vp = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (instrument.script->getContent()->getComponentById ("Table"));
        model = vp->getTableModel();
        model->initialiseListBox (*table);
        table->setBounds (100, 100, 300, 200);
        // The peer used by press and moveMouseTo exists only once the table is on the desktop.
        table->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        table->setVisible (true);
        runMessageLoopFor (50);
    }

    // The window goes first, then the table's look and feel is cleared, and the table is deleted
    // while the model it points to still exists.
    ~TableKeysRig()
    {
        table->removeFromDesktop();
        table->setLookAndFeel (nullptr);
        table = nullptr;
    }

    // The position is relative to the window's content, and the empty modifiers mean that no mouse
    // button is down.
    void moveMouseTo (juce::Point<float> position)
    {
        table->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                            juce::Time::currentTimeMillis());
        runMessageLoopFor (20);
    }

    // Returns whether something in the window consumed the key; false means that it was passed on.
    bool press (int keyCode)        { return table->getPeer()->handleKeyPress (juce::KeyPress (keyCode)); }

    /** The events the script has, once the expected number arrived (and nothing more came). */
    juce::StringArray eventsAfter (int expected)
    {
        // With an expected count of 0 this ends at once, and only the fixed wait below gives an
        // unwanted event time to show up.
        runMessageLoopUntil ([&] { return (int) instrument.evaluateLocked ("events.length") >= expected; }, 3000);
        runMessageLoopFor (100);

        juce::StringArray list;

        if (auto* a = instrument.evaluateLocked ("events").getArray())
            for (const auto& e : *a)
                list.add (e.toString());

        return list;
    }

    // Members are destroyed in reverse order, so the table goes before the model and the model
    // before the script processor.
    ScriptProcessorInstrument instrument;
    ScriptTableListModel::Ptr model;
    std::unique_ptr<juce::TableListBox> table = std::make_unique<juce::TableListBox>();
};

} // namespace

TEST (ScriptTableListModelOnScreen, ArrowKeysMoveTheSelectedColumnOverUnfocusableOnesAndStopAtTheEdges)
{
    TableKeysRig rig (false);
    ASSERT_NE (rig.table->getPeer(), nullptr);

    // Rows count from 0 and columns from 1, so this clicks "Name" in the second row and gives the
    // arrow keys a cell to start from.
    rig.model->cellClicked (1, 1, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                    0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
    ASSERT_EQ (rig.eventsAfter (1), juce::StringArray ({ "Click:1:Name" }));

    // Left in the first column stays there and reports the row again.
    EXPECT_TRUE (rig.press (juce::KeyPress::leftKey));
    // The selected cell holds the column in x and the row in y.
    EXPECT_EQ (rig.model->getSelectedCell(), juce::Point<int> (1, 1));

    // Right skips the column that takes no focus; a further right stays in the last column.
    EXPECT_TRUE (rig.press (juce::KeyPress::rightKey));
    EXPECT_EQ (rig.model->getSelectedCell(), juce::Point<int> (3, 1));
    EXPECT_TRUE (rig.press (juce::KeyPress::rightKey));
    EXPECT_EQ (rig.model->getSelectedCell(), juce::Point<int> (3, 1));

    // One click and three key presses make four events: a press that cannot move the column still
    // reports a Selection.
    EXPECT_EQ (rig.eventsAfter (4), juce::StringArray ({ "Click:1:Name", "Selection:1:Name", "Selection:1:Level",
                                                         "Selection:1:Level" }));
}

TEST (ScriptTableListModelOnScreen, TheHoveredRowFollowsTheMouse)
{
    TableKeysRig rig (false);
    ASSERT_NE (rig.table->getPeer(), nullptr);

    // Gives a y position 5 pixels below the top edge of the row, counted from the top of the
    // header.
    const auto rowY = [&rig] (int row) { return (float) (rig.table->getHeaderHeight() + row * rig.table->getRowHeight() + 5); };

    rig.moveMouseTo ({ 20.0f, rowY (1) });
    // Here x is 0 although the mouse is over the first column, which getSelectedCell would report
    // as 1; y is the row.
    EXPECT_EQ (rig.model->getHoverCell(), juce::Point<int> (0, 1));

    rig.moveMouseTo ({ 20.0f, rowY (0) });
    EXPECT_EQ (rig.model->getHoverCell(), juce::Point<int> (0, 0));

    // Below the last row no row is hovered.
    rig.moveMouseTo ({ 20.0f, rowY (5) });
    // The table has two rows, so a position worked out for row 5 lies below both.
    EXPECT_EQ (rig.model->getHoverCell().y, -1);
}

TEST (ScriptTableListModelOnScreen, TheSpaceKeyIsPassedOnUnlessTheTableAsksForIt)
{
    {
        TableKeysRig rig (false);
        EXPECT_FALSE (rig.press (juce::KeyPress::spaceKey));
        EXPECT_TRUE (rig.eventsAfter (0).isEmpty());
    }

    TableKeysRig rig (true);
    // The click selects a cell first, so that the space key event has a row and a column to
    // report.
    rig.model->cellClicked (0, 3, juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                    0.0f, 0.0f, nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false));
    EXPECT_TRUE (rig.press (juce::KeyPress::spaceKey));
    EXPECT_EQ (rig.eventsAfter (2), juce::StringArray ({ "Click:0:Level", "SpaceKey:0:Level" }));
}

} // namespace orvo::testing

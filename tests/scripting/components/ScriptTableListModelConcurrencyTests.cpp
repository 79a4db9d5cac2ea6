#include "scripting/components/ScriptTableListModel.h"

#include "scripting/components/ScriptedViewport.h"
#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvo
{

// Rows set by the script thread while the message thread paints and reads the table: every
// reader sees one whole row list, never a half-replaced one.
TEST (ScriptTableListModelConcurrency, RowsReplacedWhileTheTableIsPaintedAndRead)
{
    ScriptTableListModel::Ptr model (new ScriptTableListModel (nullptr, nullptr, juce::JSON::fromString ("{}")));
    model->setColumnMetadata (juce::JSON::fromString (R"([{ "ID": "n", "Width": 100 }, { "ID": "t", "Width": 100 }])"));

    auto table = std::make_unique<juce::TableListBox>();
    model->initialiseListBox (*table);
    table->setSize (200, 300);

    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        for (int i = 0; i < 300; ++i)
        {
            juce::Array<juce::var> rows;

            for (int r = 0; r < (i % 17); ++r)
            {
                auto* o = new juce::DynamicObject();
                o->setProperty ("n", r);
                o->setProperty ("t", juce::String ("row ") + juce::String (r));
                rows.add (juce::var (o));
            }

            model->setRowData (rows);
        }

        done = true;
    });

    int reads = 0;

    while (! done.load() || reads < 50)
    {
        table->updateContent();
        juce::Image image (juce::Image::ARGB, 200, 300, true);
        juce::Graphics g (image);
        table->paintEntireComponent (g, true);

        const auto numRows = model->getNumRows();
        EXPECT_GE (numRows, 0);

        for (int r = 0; r < 20; ++r)
        {
            const auto v = model->getCellValue (r, 1);
            EXPECT_TRUE (v.isVoid() || juce::isPositiveAndBelow ((int) v, 17));
            EXPECT_GE (model->getOriginalRowIndex (r), -1);
        }

        model->sortOrderChanged (1, reads % 2 == 0);
        ++reads;
    }

    writer.join();
    testing::runMessageLoopFor (20);

    table->setLookAndFeel (nullptr);
    table = nullptr;
}

// The script sets the selected cell through the viewport's value while the user clicks cells
// on the message thread: the cell is always one that one of them set, never a mix.
TEST (ScriptTableListModelConcurrency, SelectionsFromTheScriptAndTheUserNeverMix)
{
    testing::ScriptProcessorInstrument s;
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableMode({});
vp.setTableColumns([{ "ID": "a" }, { "ID": "b" }, { "ID": "c" }]);
vp.setTableRowData([{ "a": 1, "b": 1, "c": 1 }, { "a": 2, "b": 2, "c": 2 }, { "a": 3, "b": 3, "c": 3 }]);
var events = 0;
vp.setTableCallback(function(e) { events++; });
)"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* vp = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (s.script->getContent()->getComponentById ("Table"));
    ASSERT_NE (vp, nullptr);
    auto model = vp->getTableModel();

    std::atomic<bool> done { false };

    // The script's cells are (3, 2) and (1, 0) in model columns; the user's (2, 1) and (1, 1).
    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 400; ++i)
            vp->setValue (juce::var (juce::Array<juce::var> { i % 2 == 0 ? 2 : 0, i % 2 == 0 ? 2 : 0 }));

        done = true;
    });

    const auto mouse = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);
    int clicks = 0;

    while (! done.load() || clicks < 50)
    {
        model->cellClicked (1, clicks % 2 == 0 ? 2 : 1, mouse);

        const auto cell = model->getSelectedCell();
        const bool known = cell == juce::Point<int> (3, 2) || cell == juce::Point<int> (1, 0)
                        || cell == juce::Point<int> (2, 1) || cell == juce::Point<int> (1, 1);
        EXPECT_TRUE (known) << cell.toString();
        ++clicks;
    }

    scriptSide.join();
    testing::runMessageLoopFor (100);
}

// A recompilation may set the columns of a model whose table is still on screen, and the
// script may change the value-callback events at any time, while the message thread paints,
// ticks the repaint timer and reports clicks: each side sees one whole list, never a half-
// replaced one.
TEST (ScriptTableListModelConcurrency, ColumnsAndValueEventsReplacedWhileTheTableIsShown)
{
    ScriptTableListModel::Ptr model (new ScriptTableListModel (nullptr, nullptr, juce::JSON::fromString ("{}")));
    model->setColumnMetadata (juce::JSON::fromString (R"([{ "ID": "n", "Width": 100 }, { "ID": "t", "Width": 100 }])"));
    model->setRowData (juce::JSON::fromString (R"([{ "n": 1, "t": "a" }, { "n": 2, "t": "b" }, { "n": 3, "t": "c" }])"));
    model->setValueFunction ([] (int, int) {});

    auto table = std::make_unique<juce::TableListBox>();
    model->initialiseListBox (*table);
    table->setSize (200, 300);

    const juce::var columnSets[] = {
        juce::JSON::fromString (R"([{ "ID": "n", "Type": "Slider", "PeriodicRepaint": true }, { "ID": "t" }, { "ID": "x" }])"),
        juce::JSON::fromString (R"([{ "ID": "t", "Type": "Button" }])"),
        juce::JSON::fromString (R"([{ "ID": "n" }, { "ID": "t", "Type": "ComboBox", "PeriodicRepaint": true }, 5, { "ID": "n" }])"),
    };

    const juce::var eventSets[] = {
        juce::JSON::fromString (R"(["SingleClick", "DoubleClick", "ReturnKey", "Selection"])"),
        juce::JSON::fromString (R"(["Selection"])"),
        juce::JSON::fromString (R"(["DoubleClick", "SetValue"])"),
    };

    std::atomic<bool> done { false };

    std::thread scriptSide ([&]
    {
        for (int i = 0; i < 200; ++i)
        {
            model->setColumnMetadata (columnSets[i % 3].clone());
            model->setEventTypesForValueCallback (eventSets[i % 3]);
        }

        done = true;
    });

    const auto mouse = juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                         nullptr, nullptr, juce::Time(), {}, juce::Time(), 1, false);
    int rounds = 0;

    while (! done.load() || rounds < 50)
    {
        juce::Image image (juce::Image::ARGB, 200, 300, true);
        juce::Graphics g (image);

        for (int column = 1; column < 5; ++column)
        {
            model->paintCell (g, 1, column, 50, 20, false);
            std::unique_ptr<juce::Component> c (model->refreshComponentForCell (1, column, false, nullptr));
            model->cellClicked (1, column, mouse);
            model->sendCallback (1, column, {}, ScriptTableListModel::EventType::DoubleClick, juce::sendNotificationSync);
            EXPECT_GE (model->getColumnAutoSizeWidth (column), -1);
        }

        model->timerCallback();
        ++rounds;
    }

    scriptSide.join();
    testing::runMessageLoopFor (20);

    table->setLookAndFeel (nullptr);
    table = nullptr;
}

// A header click on the message thread sorts with the script's comparison: it must never call
// into the script engine while the script thread runs the script.
TEST (ScriptTableListModelConcurrency, AHeaderClickNeverRunsTheSortFunctionAlongsideTheScriptThread)
{
    testing::ScriptProcessorInstrument s;
    const auto r = s.compile (testing::ScriptProcessorInstrument::makeScript (R"(
const var vp = Content.addViewport("Table", 0, 0);
vp.setTableMode({ "Sortable": true });
vp.setTableColumns([{ "ID": "a" }]);
vp.setTableRowData([{ "a": 3 }, { "a": 1 }, { "a": 2 }, { "a": 5 }, { "a": 4 }]);
var compared = 0;
var work = [];
vp.setTableSortFunction(function(x, y) { compared++; work.push(x); return x - y; });
)"));
    ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();

    auto* vp = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (s.script->getContent()->getComponentById ("Table"));
    ASSERT_NE (vp, nullptr);
    auto model = vp->getTableModel();
    auto& scriptLock = s.instrument.getLockForType (LockHelpers::ScriptLock);

    {
        // While the script thread is busy the click leaves the rows as they are (the message
        // thread may wait for it); the sort follows once the script thread is free.
        std::atomic<bool> holding { false }, unsortedWhileBusy { false };

        std::thread busyScript ([&]
        {
            const juce::ScopedLock sl (scriptLock);
            holding = true;
            juce::Thread::sleep (300);
            unsortedWhileBusy = (int) model->getCellValue (0, 1) == 3;
        });

        while (! holding.load())
            juce::Thread::sleep (1);

        model->sortOrderChanged (1, true);
        busyScript.join();

        EXPECT_TRUE (unsortedWhileBusy.load());
        EXPECT_TRUE (testing::runMessageLoopUntil ([&] { return (int) model->getCellValue (0, 1) == 1; }, 3000));
        EXPECT_EQ ((int) model->getCellValue (4, 1), 5);
    }

    std::atomic<bool> done { false };

    // What the script thread does: script code, under the script lock.
    std::thread scriptThread ([&]
    {
        for (int i = 0; i < 200; ++i)
            s.evaluateLocked ("compared = compared + 1; work = []; work.push(compared);");

        done = true;
    });

    int clicks = 0;

    while (! done.load() || clicks < 20)
    {
        model->sortOrderChanged (1, clicks % 2 == 0);
        testing::runMessageLoopFor (1);
        ++clicks;
    }

    scriptThread.join();

    // A sort that had to wait for the script thread is done by the end.
    model->sortOrderChanged (1, true);
    testing::runMessageLoopUntil ([&] { return (int) model->getCellValue (0, 1) == 1; }, 3000);
    EXPECT_EQ ((int) model->getCellValue (0, 1), 1);
    EXPECT_EQ ((int) model->getCellValue (4, 1), 5);
}

} // namespace orvo

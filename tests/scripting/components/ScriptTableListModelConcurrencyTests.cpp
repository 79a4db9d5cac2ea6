#include "scripting/components/ScriptTableListModel.h"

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

} // namespace orvo

#include "ui/data_editors/TableEditor.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/MissingTool.h"

#include <gtest/gtest.h>

using namespace orvo;

namespace
{
    /** Runs a command line to its end while the message loop answers the X selection requests
        it makes of this process; its output, or nothing when it could not start.
    */
    juce::String runWhileAnsweringTheClipboard (const juce::StringArray& command)
    {
        juce::ChildProcess p;

        if (! p.start (command))
            return {};

        orvo::testing::runMessageLoopUntil ([&p] { return ! p.isRunning(); }, 5000);
        return p.readAllProcessOutput();
    }
}

TEST (TableEditorOnScreen, TableDataCopiedFromOneEditorPastesIntoAnother)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        ORVO_END_TEST_WITHOUT_TOOL ("an X display is needed for the system clipboard");

    if (! juce::File ("/usr/bin/xclip").existsAsFile())
        ORVO_END_TEST_WITHOUT_TOOL ("xclip is needed to read the system clipboard");

    SampleLookupTable::Ptr source (new SampleLookupTable()), target (new SampleLookupTable());
    source->addTablePoint (0.25f, 0.75f, 0.3f);
    source->addTablePoint (0.5f, 0.125f);
    source->fillLookUpTable();

    TableEditor from (nullptr, static_cast<Table*> (source.get())), to (nullptr, static_cast<Table*> (target.get()));
    from.setSize (200, 100);
    to.setSize (200, 100);
    ASSERT_EQ (from.getObjectTypeName(), "Table Data");

    from.copyAction();

    // The claim of the selection reaches the X server with the next round of the loop.
    orvo::testing::runMessageLoopFor (200);

    // Another program sees the table's text on the clipboard.
    const auto seen = runWhileAnsweringTheClipboard ({ "/usr/bin/xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING" });
    EXPECT_EQ (seen.trim(), source->exportData());

    to.pasteAction();
    ASSERT_EQ (target->getNumGraphPoints(), source->getNumGraphPoints());

    for (int i = 0; i < source->getNumGraphPoints(); ++i)
    {
        EXPECT_EQ (target->getGraphPoint (i).x, source->getGraphPoint (i).x) << i;
        EXPECT_EQ (target->getGraphPoint (i).y, source->getGraphPoint (i).y) << i;
        EXPECT_EQ (target->getGraphPoint (i).curve, source->getGraphPoint (i).curve) << i;
    }

    EXPECT_EQ (to.getNumDragPoints(), source->getNumGraphPoints()) << "the editor shows the pasted points";
}

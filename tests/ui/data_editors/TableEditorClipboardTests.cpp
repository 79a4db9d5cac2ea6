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
        return p.isRunning() ? juce::String() : p.readAllProcessOutput();
    }
}

TEST (TableEditorOnScreen, TableDataCopiedFromOneEditorPastesIntoAnother)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        ORVO_END_TEST_WITHOUT_TOOL ("an X display is needed for the system clipboard");

    if (! juce::File ("/usr/bin/xclip").existsAsFile())
        ORVO_END_TEST_WITHOUT_TOOL ("xclip is needed to use the system clipboard from outside");

    const auto samePoints = [] (const Table& a, const Table& b)
    {
        if (a.getNumGraphPoints() != b.getNumGraphPoints())
            return false;

        for (int i = 0; i < a.getNumGraphPoints(); ++i)
            if (a.getGraphPoint (i).x != b.getGraphPoint (i).x || a.getGraphPoint (i).y != b.getGraphPoint (i).y
                || a.getGraphPoint (i).curve != b.getGraphPoint (i).curve)
                return false;

        return true;
    };

    SampleLookupTable::Ptr source (new SampleLookupTable()), other (new SampleLookupTable()), target (new SampleLookupTable());
    source->addTablePoint (0.25f, 0.75f, 0.3f);
    source->addTablePoint (0.5f, 0.125f);
    source->fillLookUpTable();
    other->addTablePoint (0.8f, 0.2f, 0.9f);
    other->fillLookUpTable();

    TableEditor from (nullptr, static_cast<Table*> (source.get())), to (nullptr, static_cast<Table*> (target.get()));
    from.setSize (200, 100);
    to.setSize (200, 100);
    ASSERT_EQ (from.getObjectTypeName(), "Table Data");

    // Table Data put on the clipboard by another program pastes: the editor reads the system
    // clipboard, not a copy of its own.
    const auto otherText = other->exportData();
    ASSERT_TRUE (otherText.containsOnly ("0123456789.abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+/"));
    runWhileAnsweringTheClipboard ({ "/bin/sh", "-c", "printf %s '" + otherText + "' | /usr/bin/xclip -i -selection clipboard > /dev/null 2>&1" });

    // xclip takes the selection from its background child, which may not own it yet when the
    // command returns: wait until the clipboard answers with the text.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        if (runWhileAnsweringTheClipboard ({ "/usr/bin/xclip", "-o", "-selection", "clipboard" }) == otherText)
            break;

        juce::Thread::sleep (20);
    }

    to.pasteAction();
    EXPECT_TRUE (samePoints (*other, *target)) << "pasted from xclip";

    // Copied from one editor, pasted into another.
    from.copyAction();
    to.pasteAction();
    EXPECT_TRUE (samePoints (*source, *target));
    EXPECT_EQ (to.getNumDragPoints(), source->getNumGraphPoints()) << "the editor shows the pasted points";
}

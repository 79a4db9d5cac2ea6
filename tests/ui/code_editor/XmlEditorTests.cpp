/*
 * Builds XML editors from a file, from given text or from both, and checks which text and name
 * they end up with and where their parts are placed. Each test starts JUCE first and keeps it for
 * its whole scope, because the editors are components and must be gone before it shuts down.
 */
#include "ui/code_editor/full/XmlEditor.h"
#include "ui/code_editor/languages/XmlLanguageManager.h"

#include <gtest/gtest.h>

using mcl::XmlEditor;

TEST (XmlEditor, ContentWinsOverTheFileAndTheLoadedTextCannotBeUndone)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    auto file = juce::File::createTempFile ("xml");
    file.replaceWithText ("<from-file/>");

    {
        XmlEditor e (file, "<Root>\n  <Child/>\n</Root>");
        EXPECT_EQ (e.codeDocument.getAllContent(), "<Root>\n  <Child/>\n</Root>");
        EXPECT_TRUE (e.getName().isEmpty());
        EXPECT_FALSE (e.codeDocument.getUndoManager().canUndo());
        EXPECT_NE (dynamic_cast<mcl::XmlLanguageManager*> (e.editor.editor.getLanguageManager()), nullptr);
        EXPECT_EQ (e.document.getFoldManager().getRoots().size(), 1);
    }

    {
        XmlEditor e (file, {});
        EXPECT_EQ (e.codeDocument.getAllContent(), "<from-file/>");
        EXPECT_EQ (e.getName(), file.getFileName());
    }

    {
        auto missing = file.getSiblingFile ("missing-file.xml");
        XmlEditor e (missing, {});
        EXPECT_TRUE (e.codeDocument.getAllContent().isEmpty());
        EXPECT_EQ (e.getName(), "missing-file.xml");
    }

    file.deleteFile();
}

TEST (XmlEditor, TheEditorFillsAllButTheTopStripAndTheCornerSitsOverItsCorner)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Case { int w, h; juce::Rectangle<int> editor, corner; };
    // The corner is a 15 pixel square cut to the editor's area. At 300 by 30 the top strip takes
    // 24 rows and leaves 6, so the corner starts at 24 and is 6 high; at height 20 nothing remains
    // below the strip.
    const Case cases[] = {
        { 600, 400, { 0, 24, 600, 376 }, { 585, 385, 15, 15 } },
        { 300, 30,  { 0, 24, 300, 6 },   { 285, 24, 15, 6 } },
        { 10,  20,  { 0, 20, 10, 0 },    { 0, 20, 10, 0 } },
    };

    XmlEditor e ({}, "<a/>");
    EXPECT_EQ (e.getWidth(), 600);
    EXPECT_EQ (e.getHeight(), 400);

    for (auto& c : cases)
    {
        e.setSize (c.w, c.h);
        EXPECT_EQ (e.editor.getBounds(), c.editor);
        EXPECT_EQ (e.resizer.getBounds(), c.corner);
    }
}

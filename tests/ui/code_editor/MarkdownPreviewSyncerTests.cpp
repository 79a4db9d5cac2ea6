/*
 * Checks that a Markdown editor and its preview scroll each other without feeding a move back, and
 * that edits reach the preview after a pause in typing. SyncRig pairs a real editor with
 * FakePreview, whose line positions are simple arithmetic, so expected scroll positions can be
 * worked out by hand. DocumentationSyncRig repeats the main paths with the real documentation
 * viewer. Both rigs lay out the two sides before they create the syncer and switch it on, and
 * destroy the syncer first. SyncRigOnScreen adds the desktop window without which a preview
 * doesn't count as showing.
 */
#include "ui/code_editor/full/MarkdownPreviewSyncer.h"
#include "tests/ui/code_editor/EditorTestRig.h"

#include <gtest/gtest.h>

using mcl::FullEditor;
using mcl::MarkdownPreviewSyncer;

namespace
{
    /** A preview whose source line n starts at y = 10 n - 5 (20 n - 5 once rendered), in a
        viewport over a tall page: a line's y maps back to the line before it, so an echo of a
        scroll would show.
    */
    struct FakePreview  : public juce::Component,
                          public MarkdownPreviewSyncer::Preview
    {
        FakePreview()
        {
            page.setSize (380, 100000);
            // False leaves ownership with this struct. The page is declared before the viewport,
            // so it is destroyed after it.
            viewport.setViewedComponent (&page, false);
            addAndMakeVisible (viewport);
        }

        void resized() override { viewport.setBounds (getLocalBounds()); }

        juce::Component& getPreviewComponent() override   { return *this; }
        juce::Viewport& getPreviewViewport() override      { return viewport; }
        float getYForLine (int line) const override        { return lineHeight * (float) line - 5.0f; }
        int getLineNumberForY (float y) const override     { return (int) (y / lineHeight); }
        bool isViewportMoveLocked() const override         { return locked; }
        void setViewportMoveLocked (bool l) override       { locked = l; }

        void setNewText (const juce::String& text, const juce::File&, bool) override
        {
            ++numRenders;
            renderedText = text;
            // Records the lock as it stands during the call, because the test can only look once
            // the syncer has released it again.
            lockedWhileRendering = locked;
            lineHeight = 20.0f;
        }

        juce::Component page;
        juce::Viewport viewport;
        bool locked = false, lockedWhileRendering = false;
        int numRenders = 0;
        float lineHeight = 10.0f;
        juce::String renderedText;
    };

    struct SyncRig  : public juce::Component,
                      public orvo::TopLevelWindowWithKeyMappings
    {
        SyncRig()
        {
            juce::String text;

            // At 400 lines the text is far longer than the 400 pixel high editor, so the lines the
            // tests scroll to can really become the first on screen.
            for (int i = 0; i < 400; ++i)
                text << "line " << i << "\n";

            code.replaceAllContent (text);
            code.clearUndoHistory();
            doc = std::make_unique<mcl::TextDocument> (code);
            full = std::make_unique<FullEditor> (*doc);
            preview = std::make_unique<FakePreview>();
            addAndMakeVisible (*full);
            addAndMakeVisible (*preview);
            setSize (800, 400);
            full->setBounds (0, 0, 400, 400);
            preview->setBounds (400, 0, 400, 400);
            // The syncer works on both sides, so it comes last, once they have their bounds.
            syncer = std::make_unique<MarkdownPreviewSyncer> (*full, *preview);
            syncer->synchronise (true);
        }

        ~SyncRig() override
        {
            // The reverse of construction: the syncer lets go of both sides while they still
            // exist, and the editor goes before the document it shows.
            syncer.reset();
            preview.reset();
            full.reset();
            doc.reset();
        }

        juce::File getKeyPressSettingFile() const override { return {}; }

        // Calls the editor directly, so typing works without a window or keyboard focus.
        void typeKey (juce::juce_wchar c) { full->editor.keyPressed (juce::KeyPress ((int) c, 0, c)); }

        juce::CodeDocument code;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<FullEditor> full;
        std::unique_ptr<FakePreview> preview;
        std::unique_ptr<MarkdownPreviewSyncer> syncer;
    };

    struct SyncRigOnScreen
    {
        // Holds a reference only. Declare it after the rig, so that it leaves the desktop before
        // the rig is destroyed.
        explicit SyncRigOnScreen (juce::Component& c) : component (c)
        {
            component.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            component.setVisible (true);
            orvo::testing::runMessageLoopFor (50);
        }

        ~SyncRigOnScreen() { component.removeFromDesktop(); }

        juce::Component& component;
    };
}

TEST (MarkdownPreviewSyncer, ScrollingEitherSideScrollsTheOtherWithoutAnEcho)
{
    SyncRig r;
    auto& viewport = r.preview->viewport;

    r.full->editor.setFirstLineOnScreen (120);
    ASSERT_EQ (r.full->editor.getFirstLineOnScreen(), 120);
    // 10 * 120 - 5, checked before any message loop runs, so the editor's scroll must reach the
    // preview synchronously.
    EXPECT_EQ (viewport.getViewPositionY(), 1195);

    // The preview's own scroll callback, delivered later, must not move the editor.
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 120);

    viewport.setViewPosition (0, 455);
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 45);
    EXPECT_EQ (viewport.getViewPositionY(), 455);

    // A hidden side takes no part.
    r.preview->setVisible (false);
    r.full->editor.setFirstLineOnScreen (200);
    EXPECT_EQ (viewport.getViewPositionY(), 455);
}

TEST (MarkdownPreviewSyncer, AHiddenPreviewIsNotRenderedAndTheTimerStopsAllTheSame)
{
    SyncRig r;
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 0, 0 }) }, false);
    r.typeKey ('x');
    EXPECT_TRUE (r.syncer->isTimerRunning());
    EXPECT_EQ (r.syncer->getTimerInterval(), 500);

    // Not on the desktop: not showing.
    r.syncer->timerCallback();
    EXPECT_EQ (r.preview->numRenders, 0);
    EXPECT_FALSE (r.syncer->isTimerRunning());
}

TEST (MarkdownPreviewSyncer, WithThePreviewGoneEditsTicksAndScrollsDoNothing)
{
    SyncRig r;
    // Synchronising is switched off while the preview still exists; the calls after the reset then
    // reach a syncer that has outlived one of its sides.
    r.syncer->synchronise (false);
    r.preview.reset();

    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 0, 0 }) }, false);
    r.typeKey ('x');
    r.syncer->timerCallback();
    r.syncer->sync (true);
    r.syncer->sync (false);
    r.syncer->scrollBarMoved (&r.full->editor.getVerticalScrollBar(), 3.0);
    r.full->editor.setFirstLineOnScreen (50);
    // The editor's own scrolling must go on working without a preview to follow it.
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 50);

    // And the syncer may outlive the editor too.
    r.full.reset();
    r.syncer->timerCallback();
    r.syncer.reset();
}

TEST (MarkdownPreviewSyncerOnScreen, TypingRendersHalfASecondAfterTheLastKeyAndScrollsToTheEditor)
{
    SyncRig r;
    SyncRigOnScreen screen (r);
    r.full->editor.setFirstLineOnScreen (30);
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 31, 0 }) }, false);

    for (auto c : juce::String ("abc"))
    {
        r.typeKey (c);
        // Half the timer's interval. Three keys take about 750 ms, so a timer that wasn't
        // restarted by each key would have rendered before the loop ends.
        orvo::testing::runMessageLoopFor (250);
        EXPECT_EQ (r.preview->numRenders, 0);
    }

    // Still 10 * 30 - 5, as nothing has been rendered yet.
    EXPECT_EQ (r.preview->viewport.getViewPositionY(), 295);
    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return r.preview->numRenders > 0; }, 2000));
    EXPECT_EQ (r.preview->numRenders, 1);
    EXPECT_EQ (r.preview->renderedText, r.code.getAllContent());
    EXPECT_TRUE (r.preview->lockedWhileRendering);
    EXPECT_FALSE (r.preview->locked);
    EXPECT_FALSE (r.syncer->isTimerRunning());
    // A move sent back after rendering would show here, as 595 / 20 truncates to 29.
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 30);
    EXPECT_EQ (r.preview->viewport.getViewPositionY(), 595);
}

//==============================================================================
namespace
{
    // Gives the viewer the holder it needs without any documentation behind it: nothing is
    // registered and both folders are empty paths.
    struct EmptyDocHolder  : public orvo::MarkdownDatabaseHolder
    {
        void registerContentProcessor (orvo::MarkdownContentProcessor*) override {}
        void registerItemGenerators() override                                    {}
        juce::File getCachedDocFolder() const override                            { return {}; }
        juce::File getDatabaseRootDirectory() const override                      { return {}; }
    };

    /** A markdown editor beside the documentation viewer, as the markdown editor panel
        lays them out, with a page of three-line paragraphs.
    */
    struct DocumentationSyncRig  : public juce::Component,
                                   public orvo::TopLevelWindowWithKeyMappings
    {
        DocumentationSyncRig()
        {
            juce::String text ("# Title\n\n");

            for (int i = 0; i < 200; ++i)
                text << "Paragraph " << i << " starts here\nand goes on\nand ends here.\n\n";

            code.replaceAllContent (text);
            code.clearUndoHistory();
            doc = std::make_unique<mcl::TextDocument> (code);
            full = std::make_unique<FullEditor> (*doc);
            preview = std::make_unique<orvo::MarkdownPreview> (holder);
            addAndMakeVisible (*full);
            addAndMakeVisible (*preview);
            setSize (1000, 400);
            full->setBounds (0, 0, 400, 400);
            preview->setBounds (400, 0, 600, 400);
            preview->setNewText (text, {}, true);

            // The viewer's scroll to the top of a new text is posted.
            orvo::testing::runMessageLoopFor (30);
            // Created only after that posted scroll has been delivered, so the syncer can't take
            // it for a move by the user.
            syncer = std::make_unique<MarkdownPreviewSyncer> (*full, *preview);
            syncer->synchronise (true);
        }

        ~DocumentationSyncRig() override
        {
            syncer.reset();
            preview.reset();
            full.reset();
            doc.reset();
            // Delivers what the destroyed components may still have posted, before the holder and
            // the code document go and the next test starts.
            orvo::testing::runMessageLoopFor (10);
        }

        juce::File getKeyPressSettingFile() const override { return {}; }

        // Viewport positions are whole pixels, so the renderer's fractional position is rounded
        // before it is compared.
        int yOfLine (int line)  { return juce::roundToInt (preview->getRenderer().getYForLineNumber (line)); }

        EmptyDocHolder holder;
        juce::CodeDocument code;
        std::unique_ptr<mcl::TextDocument> doc;
        std::unique_ptr<FullEditor> full;
        std::unique_ptr<orvo::MarkdownPreview> preview;
        std::unique_ptr<MarkdownPreviewSyncer> syncer;
    };
}

TEST (MarkdownPreviewSyncer, TheDocumentationViewerFollowsTheEditorAndLeadsItBackByItsRenderedLines)
{
    DocumentationSyncRig r;
    auto& viewport = r.preview->getViewport();
    // The page must be much taller than the 400 pixel viewport, or scroll positions would be cut
    // off at its end and differ from the lines' positions.
    ASSERT_GT (r.preview->getContent().getHeight(), 5000);

    // Line 150 is in the middle of paragraph 37: the renderer interpolates inside it.
    r.full->editor.setFirstLineOnScreen (150);
    ASSERT_EQ (r.full->editor.getFirstLineOnScreen(), 150);
    const auto y150 = r.yOfLine (150);
    // Rules out a mapping that gives the same position for neighbouring lines, which would let the
    // equality below pass without proving much.
    EXPECT_GT (y150, r.yOfLine (148));
    EXPECT_EQ (viewport.getViewPositionY(), y150);

    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 150);
    EXPECT_EQ (viewport.getViewPositionY(), y150);

    viewport.setViewPosition (0, r.yOfLine (402));
    orvo::testing::runMessageLoopFor (30);
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(),
               r.preview->getRenderer().getLineNumberForY ((float) viewport.getViewPositionY()));
    // The way from line to pixel and back rounds, so one line of difference is allowed; the check
    // above already demands the renderer's own answer.
    EXPECT_NEAR (r.full->editor.getFirstLineOnScreen(), 402, 1);
    EXPECT_EQ (viewport.getViewPositionY(), r.yOfLine (402));
}

TEST (MarkdownPreviewSyncerOnScreen, AnEditIsRenderedIntoTheDocumentationViewerWithItsScrollingHeldBack)
{
    DocumentationSyncRig r;
    SyncRigOnScreen screen (r);
    r.full->editor.setFirstLineOnScreen (100);
    // On the blank line above paragraph 25, in view: a new paragraph between two.
    r.doc->setSelections ({ mcl::Selection (juce::Point<int> { 101, 0 }) }, false);

    const auto elementsBefore = r.preview->getRenderer().getElements().size();

    // The leading and trailing breaks leave a blank line on both sides: 101 stays empty, 102 holds
    // the words, 103 is empty and paragraph 25 moves to 104. Without them the words would join a
    // neighbouring paragraph and no element would be added.
    for (auto c : juce::String ("\nNew words\n"))
        r.full->editor.keyPressed (c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey)
                                             : juce::KeyPress ((int) c, 0, c));

    ASSERT_TRUE (orvo::testing::runMessageLoopUntil ([&] { return r.preview->getRenderer().getMarkdownCode().contains ("\nNew words\n"); }, 2000));
    orvo::testing::runMessageLoopFor (50);

    EXPECT_EQ (r.preview->getRenderer().getElements().size(), elementsBefore + 1);
    EXPECT_FALSE (r.preview->getRenderer().isScrollingSuspended());
    EXPECT_EQ (r.full->editor.getFirstLineOnScreen(), 100);
    EXPECT_EQ (r.preview->getViewport().getViewPositionY(), r.yOfLine (100));
}

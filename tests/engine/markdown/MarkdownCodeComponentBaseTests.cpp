/*
 * Checks the views of code blocks: their height, collapsing, the pictures of panel blocks, and
 * which threads may make them. Most tests give markdown to a MarkdownRenderer and ask its elements
 * for a height, a component or image links; an element makes its view on demand and keeps it.
 * ScopedJuceInitialiser_GUI makes the test's own thread the message thread, so the outcome for
 * other threads depends on whether the test dispatches messages or blocks in a join. PanelPictures
 * supplies pictures and records each request in static arrays, which tests clear before they
 * count.
 */
#include "engine/markdown/MarkdownCodeComponentBase.h"

#include "engine/markdown/MarkdownElements.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownRenderer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

// The lines are joined without a closing line break, so the text has exactly n lines: for 2, "int
// x0 = 0;" and "int x1 = 1;".
juce::String linesOfCode (int n)
{
    juce::StringArray lines;

    for (int i = 0; i < n; ++i)
        lines.add ("int x" + juce::String (i) + " = " + juce::String (i) + ";");

    return lines.joinIntoString ("\n");
}

/** Draws a keyboard panel as a red picture, and only from the description the link carries. */
struct PanelPictures  : public MarkdownParser::ImageProvider
{
    using ImageProvider::ImageProvider;

    int getPriority() const override                { return 5; }
    juce::Identifier getId() const override         { return "PanelPictures"; }
    ImageProvider* clone (MarkdownParser* p) const override { return new PanelPictures (p); }

    juce::Image getImage (const MarkdownLink& link, float width) override
    {
        // Recorded before the description is checked, so a request that gets no picture is counted
        // too.
        requests.add (link.toString (MarkdownLink::Format::UrlWithAnchor));
        widths.add (width);

        if (! link.getAttachedText().contains ("Keyboard"))
            return {};

        // The width is a tenth of what was asked for, so the picture tells at which width it was
        // fetched: 800 gives 80 pixels. The height is fixed at 70.
        juce::Image img (juce::Image::ARGB, (int) width / 10, 70, true);
        img.clear (img.getBounds(), juce::Colours::red);
        return img;
    }

    // Static, so that requests are seen whichever clone of the provider served them. They outlive
    // a test, and have to be cleared before a test counts them.
    static inline juce::StringArray requests;
    static inline juce::Array<float> widths;
};

TEST (SnapshotMarkdownCodeComponent, APanelBlockShowsThePictureOfItsDescription)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PanelPictures::requests.clear();

    MarkdownRenderer r ("");
    r.setImageProvider (new PanelPictures (&r));
    r.setNewText ("```floating-tile\n{ \"Type\": \"Keyboard\" }\n```\n");

    ASSERT_EQ (r.getImageLinks().size(), 1);
    // The address carries only the type in lower case; the description travels as the link's
    // attached text, which PanelPictures looks at.
    EXPECT_EQ (r.getImageLinks()[0].toString (MarkdownLink::Format::UrlWithAnchor), "/images/floating-tile_keyboard.png");

    auto* view = dynamic_cast<SnapshotMarkdownCodeComponent*> (r.getElements()[0]->createComponent (400));
    ASSERT_NE (view, nullptr);
    // The view is 400 wide but as high as the picture, 70 pixels: the height is not scaled with
    // the width.
    EXPECT_EQ (view->getPreferredHeight(), 70);
    EXPECT_EQ (view->getHeight(), 70);
    EXPECT_EQ (PanelPictures::requests.size(), 1); // fetched once and kept
    EXPECT_FALSE (view->getEditor()->isVisible());

    // The picture (80 pixels wide at the 800 asked for), not the code, is what shows.
    const auto image = view->createComponentSnapshot (view->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (10, 10), juce::Colours::red);
    // At x = 200 the 80 pixels of the picture have ended, and the view leaves the rest
    // transparent.
    EXPECT_EQ (image.getPixelAt (200, 10).getAlpha(), 0);
    EXPECT_EQ (view->getHtml(), "<p><img src=\"images/floating-tile_keyboard.png\"></img>\n</p>\n");
}

TEST (SnapshotMarkdownCodeComponent, AMissingPictureOrThePlaceholderKeepsTheLeastHeight)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PanelPictures::requests.clear();

    // Without "Type" the link names no panel; the placeholder answers it, 40 pixels high.
    MarkdownRenderer r ("");
    r.setImageProvider (new PanelPictures (&r));
    SnapshotMarkdownCodeComponent untyped (MarkdownParser::CodeBlock::FloatingTile, "{ \"Size\": 3 }", &r);
    EXPECT_EQ (untyped.getSnapshotLink().toString (MarkdownLink::Format::UrlWithAnchor), "/images/floating-tile_.png");
    // The placeholder's 40 pixels are less than minimumHeight, so the minimum is reported.
    EXPECT_EQ (untyped.getPreferredHeight(), SnapshotMarkdownCodeComponent::minimumHeight);
    // PanelPictures was asked and returned a null image; only then does the placeholder's answer
    // count.
    EXPECT_EQ (PanelPictures::requests, juce::StringArray ("/images/floating-tile_.png"));

    // A description nested too deep names no panel either.
    const auto deep = juce::String::repeatedString ("[", 100000);
    // The brackets are never closed either. Reading them has to end with no type found, rather
    // than recurse once for each of the 100000 levels and exhaust the stack.
    EXPECT_EQ (SnapshotMarkdownCodeComponent::createSnapshotLink ("{ \"Type\": " + deep).toString (MarkdownLink::Format::UrlWithAnchor),
               "/images/floating-tile_.png");

    // Not a panel block, and no parser at all: no picture is asked for.
    SnapshotMarkdownCodeComponent other (MarkdownParser::CodeBlock::Cpp, "int x;", nullptr);
    // A null parser is accepted here: the height falls back to the minimum and no links are added.
    EXPECT_EQ (other.getPreferredHeight(), SnapshotMarkdownCodeComponent::minimumHeight);
    juce::Array<MarkdownLink> links;
    other.addImageLinksOfComponent (links);
    EXPECT_TRUE (links.isEmpty());
}

TEST (MarkdownCodeComponentBase, TheCopyIconFactoryGivesOnlyTheCopyIcon)
{
    MarkdownCodeComponentBase::Factory f;
    EXPECT_EQ (f.getId(), "Copy Icon");
    EXPECT_FALSE (f.createPath ("copy").isEmpty());
    // An unknown name gives an empty path, not the copy icon as a substitute.
    EXPECT_TRUE (f.createPath ("paste").isEmpty());
    EXPECT_TRUE (f.getIds().contains ("copy"));
}

TEST (MarkdownCodeComponentBase, AListingOfMoreThanTwentyLinesIsCollapsedUntilItsButtonIsPressed)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Case { int lines; bool collapsed; };
    // The limit lies between the second and the third case: 20 lines are still shown in full, 21
    // are collapsed.
    const Case cases[] = { { 1, false }, { 20, false }, { 21, true }, { 40, true } };

    for (const auto& c : cases)
    {
        MarkdownCodeComponentBase code (MarkdownParser::CodeBlock::Cpp, linesOfCode (c.lines), 18.0f, nullptr);
        // Without a renderer the test takes these steps itself: the editor first, then the
        // children, and the size last, since the preferred height comes from the editor's line
        // height.
        code.initialiseEditor();
        code.addChildren();
        code.setSize (400, code.getPreferredHeight());

        const auto lineHeight = code.getEditor()->getLineHeight();
        ASSERT_GT (lineHeight, 0);
        EXPECT_EQ (code.isCollapsed(), c.collapsed) << c.lines;
        // An open block is two lines higher than its code, so 20 lines take 22 line heights. A
        // collapsed one takes two line heights, whether it holds 21 lines or 40.
        EXPECT_EQ (code.getPreferredHeight(), lineHeight * (c.collapsed ? 2 : c.lines + 2)) << c.lines;
        EXPECT_EQ (code.getExpandButton()->isVisible(), c.collapsed);
        EXPECT_TRUE (code.getEditor()->isReadOnly());

        if (c.collapsed)
        {
            EXPECT_EQ (code.getExpandButton()->getWidth(), 130);
            code.getExpandButton()->triggerClick();
            // triggerClick only posts a message, so the block stays collapsed until the loop has
            // run.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            EXPECT_FALSE (code.isCollapsed());
            EXPECT_EQ (code.getPreferredHeight(), lineHeight * (c.lines + 2));
        }
    }
}

TEST (MarkdownCodeComponentBase, ExpandingABlockMakesItsDocumentTaller)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("");
    r.setNewText ("Before.\n\n```cpp\n" + linesOfCode (30) + "\n```\n\nAfter.\n");

    juce::Component target;
    target.setSize (500, 2000);
    r.setTargetComponent (&target);
    // Taken while the block is still collapsed, as the base for the comparison after the click.
    const auto collapsedHeight = r.getHeightForWidth (500.0f);
    r.updateCreatedComponents();

    // The two paragraphs add no component of their own; the code block is the only child.
    ASSERT_EQ (target.getNumChildComponents(), 1);
    auto* code = dynamic_cast<MarkdownCodeComponentBase*> (target.getChildComponent (0));
    ASSERT_NE (code, nullptr);
    EXPECT_EQ (code->getWidth(), 500);

    code->getExpandButton()->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto lineHeight = (float) code->getEditor()->getLineHeight();
    // The block grows from 2 line heights to 30 + 2, which is 30 more; the paragraphs and margins
    // are the same in both measurements and cancel out.
    EXPECT_FLOAT_EQ (r.getHeightForWidth (500.0f), collapsedHeight + 30.0f * lineHeight);
    // The target is declared after the renderer and so is destroyed first; the renderer has to let
    // go of it before that.
    r.setTargetComponent (nullptr);
}

TEST (MarkdownCodeComponentBase, TheCodeViewPaintsItsDarkBackgroundWhereTheRendererPlacedIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownRenderer r ("");
    r.setNewText ("```xml\n<a/>\n```\n");

    juce::Component target;
    target.setSize (300, 300);
    r.setTargetComponent (&target);
    const auto height = r.getHeightForWidth (300.0f);
    r.updateCreatedComponents();

    const auto* block = r.getElements()[0];
    const auto top = (int) block->getTopMargin();
    // With a single element, the page is its top margin and its own height, with nothing added
    // below.
    EXPECT_FLOAT_EQ (height, block->getTopMargin() + block->getLastHeight());

    const auto image = target.createComponentSnapshot (target.getLocalBounds());
    // Samples three pixels to either side of the block's upper edge, so a view placed a few pixels
    // off fails one of the two checks. At x = 250 the short line of code is not in the way.
    EXPECT_EQ (image.getPixelAt (250, top + 3), juce::Colour (0xff262626));
    EXPECT_NE (image.getPixelAt (250, top - 3), juce::Colour (0xff262626));
    r.setTargetComponent (nullptr);
}

TEST (MarkdownCodeComponentBase, KindsWithoutATokeniserHereAskTheRegisteredFactory)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    // -1 stands for a factory that was not called.
    int asked = -1;
    {
        // A reference to the shared factory: what is assigned here applies to every view made
        // until it is replaced.
        auto& factory = MarkdownCodeComponentBase::getTokeniserFactory();
        factory = [&asked] (int kind) -> juce::CodeTokeniser* { asked = kind; return new juce::CPlusPlusCodeTokeniser(); };

        // The constructor alone asks for the tokeniser; the view needs neither an editor set up
        // nor a size for this check.
        MarkdownCodeComponentBase script (MarkdownParser::CodeBlock::ScriptContent, "x", 18.0f, nullptr);
        EXPECT_EQ (asked, (int) MarkdownParser::CodeBlock::ScriptContent);

        asked = -1;
        // Plain and Xml are settled without the factory, so the reset value has to survive both
        // constructors.
        MarkdownCodeComponentBase plain (MarkdownParser::CodeBlock::Plain, "x", 18.0f, nullptr);
        MarkdownCodeComponentBase xml (MarkdownParser::CodeBlock::Xml, "<a/>", 18.0f, nullptr);
        EXPECT_EQ (asked, -1);

        // The lambda refers to the local variable asked, so it must not stay registered after the
        // test has ended.
        factory = nullptr;
    }
}

// Measuring on another thread made the view under the message manager's lock: a script
// thread that held its draw action's lock then waited for ever on a message thread that
// waited for that lock.
TEST (MarkdownCodeComponentBaseConcurrency, AnotherThreadMeasuresTheViewsHeightWithoutMakingIt)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    // Three lines stay open and thirty are collapsed, so both ways of working out the height are
    // tried without a view.
    for (const auto lines : { 3, 30 })
    {
        const auto text = "```cpp\n" + linesOfCode (lines) + "\n```\n";

        MarkdownRenderer onMessageThread ("");
        onMessageThread.setNewText (text);
        const auto expected = onMessageThread.getHeightForWidth (400.0f);

        MarkdownRenderer elsewhere ("");
        elsewhere.setNewText (text);
        std::atomic<float> measured { -1.0f };
        // Starts as true, and the height as -1, so that results the worker failed to write cannot
        // pass the checks.
        std::atomic<bool> madeView { true };

        std::thread worker ([&]
        {
            measured = elsewhere.getHeightForWidth (400.0f);
            // A std::thread is not a juce::Thread, and for such a caller the element returns null
            // instead of waiting for the message thread.
            madeView = elsewhere.getElements()[0]->createComponent (400) != nullptr;
        });

        // The message thread is busy meanwhile, as a drawing host waiting for a lock would be.
        worker.join();

        EXPECT_FLOAT_EQ (measured.load(), expected) << lines;
        EXPECT_FALSE (madeView.load());
    }
}

/** Measures the first element of a renderer and asks it for its view, on a JUCE thread. */
struct MeasuringThread  : public juce::Thread
{
    MeasuringThread (MarkdownRenderer& r, bool lockFirst) : juce::Thread ("measure"), renderer (r), takeLockFirst (lockFirst) {}
    // The thread uses a renderer it does not own. A failed ASSERT leaves the test early, and the
    // wait here still ends the thread before the renderer declared ahead of it is destroyed.
    ~MeasuringThread() override { stopThread (5000); }

    void run() override
    {
        auto measure = [this]
        {
            // The height is asked for first, so it has to be right without an earlier call of
            // createComponent.
            height = renderer.getElements()[0]->getHeightForWidthCached (400.0f);
            view = renderer.getElements()[0]->createComponent (400);
        };

        if (takeLockFirst)
        {
            // As the export does: the whole page is measured under one lock.
            const juce::MessageManagerLock mm (this);

            // The lock is not gained when the thread is told to stop while waiting; height then
            // stays at -1 and view at null.
            if (mm.lockWasGained())
                measure();
        }
        else
        {
            measure();
        }

        // Set last, so whoever sees it as true also finds height and view written.
        finished = true;
    }

    MarkdownRenderer& renderer;
    const bool takeLockFirst;
    std::atomic<float> height { -1.0f };
    std::atomic<juce::Component*> view { nullptr };
    std::atomic<bool> finished { false };
};

// Another thread gets the message manager's lock only while this one dispatches, so waiting has to
// be done this way and not by a plain join. At most 500 rounds of 10 ms, about five seconds, keep
// a stuck thread from hanging the test.
void dispatchUntil (const std::atomic<bool>& done)
{
    for (int i = 0; i < 500 && ! done; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}

// Before, another thread never made the view: a panel's block measured the placeholder's
// height there (70) instead of its picture's (90).
TEST (MarkdownCodeComponentBaseConcurrency, AJuceThreadMakesTheViewUnderTheLockWhileTheMessageThreadDispatches)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct Case { const char* text; bool lockFirst; };
    // Kept in a variable because the case below stores only a pointer into its text.
    const juce::String longCode = "```cpp\n" + linesOfCode (30) + "\n```\n";
    const Case cases[] = {
        { "```cpp\nint x;\n```\n", false },
        { longCode.toRawUTF8(), false },
        { "```floating-tile\n{ \"Type\": \"Keyboard\" }\n```\n", false },
        { "```floating-tile\n{ \"Type\": \"Keyboard\" }\n```\n", true },
    };

    for (const auto& c : cases)
    {
        MarkdownRenderer onMessageThread ("");
        onMessageThread.setImageProvider (new PanelPictures (&onMessageThread));
        onMessageThread.setNewText (c.text);
        // The message thread may make the view without any lock, so its height is the measure for
        // the other thread's.
        const auto expected = onMessageThread.getElements()[0]->getHeightForWidthCached (400.0f);

        MarkdownRenderer elsewhere ("");
        elsewhere.setImageProvider (new PanelPictures (&elsewhere));
        elsewhere.setNewText (c.text);

        MeasuringThread thread (elsewhere, c.lockFirst);
        thread.startThread();
        // Joining straight away would leave the worker waiting for the lock until the time ran
        // out; this lets it through first.
        dispatchUntil (thread.finished);
        ASSERT_TRUE (thread.waitForThreadToExit (5000));

        EXPECT_FLOAT_EQ (thread.height.load(), expected) << c.text;
        ASSERT_NE (thread.view.load(), nullptr) << c.text;
        EXPECT_EQ (thread.view.load()->getWidth(), 400);

        // The message thread gets the same view, sized anew.
        EXPECT_EQ (elsewhere.getElements()[0]->createComponent (300), thread.view.load());
        EXPECT_EQ (thread.view.load()->getWidth(), 300);
    }
}

/** Asks a renderer for its image links on a JUCE thread. */
struct LinkThread  : public juce::Thread
{
    explicit LinkThread (MarkdownRenderer& r) : juce::Thread ("links"), renderer (r) {}
    ~LinkThread() override { stopThread (5000); }

    void run() override
    {
        links = renderer.getImageLinks();
        // The array itself is not atomic. The test reads it after the thread has ended, never
        // while it is being filled.
        finished = true;
    }

    MarkdownRenderer& renderer;
    juce::Array<MarkdownLink> links;
    std::atomic<bool> finished { false };
};

// Before, the links were made from the code without the view: the picture was never fetched
// at the width the export lays panels out at, and a thread without the lock got links too.
TEST (MarkdownCodeComponentBaseConcurrency, APanelBlocksLinksComeFromItsViewOnAnyJuceThreadNeverAPlainOne)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const juce::String panel = "```floating-tile\n{ \"Type\": \"Keyboard\" }\n```\n";

    enum class Caller { messageThread, juceThread, plainThread };
    struct Case { Caller caller; int numLinks; };
    const Case cases[] = { { Caller::messageThread, 1 }, { Caller::juceThread, 1 }, { Caller::plainThread, 0 } };

    for (const auto& c : cases)
    {
        // The arrays are static and still hold the requests of the previous case.
        PanelPictures::requests.clear();
        PanelPictures::widths.clear();

        MarkdownRenderer r ("");
        r.setImageProvider (new PanelPictures (&r));
        r.setNewText (panel);

        juce::Array<MarkdownLink> links;

        if (c.caller == Caller::messageThread)
        {
            links = r.getImageLinks();
        }
        else if (c.caller == Caller::juceThread)
        {
            LinkThread thread (r);
            thread.startThread();
            dispatchUntil (thread.finished);
            ASSERT_TRUE (thread.waitForThreadToExit (5000));
            links = thread.links;
        }
        else
        {
            // The message thread is busy joining it: the plain thread must not wait for the lock.
            std::thread worker ([&] { links = r.getImageLinks(); });
            // Joining without dispatching is the point of this case: if getImageLinks waited for
            // the lock, neither thread would ever go on.
            worker.join();
        }

        ASSERT_EQ (links.size(), c.numLinks) << (int) c.caller;

        if (c.numLinks > 0)
        {
            EXPECT_EQ (links[0].toString (MarkdownLink::Format::UrlWithAnchor), "/images/floating-tile_keyboard.png");
            // Exactly one fetch, at a width of 800, whether the view was made on the message
            // thread or under its lock.
            EXPECT_EQ (PanelPictures::widths, juce::Array<float> (800.0f)) << (int) c.caller;
            EXPECT_EQ (r.getElements()[0]->createComponent (800)->getHeight(), 70);
            EXPECT_EQ (PanelPictures::widths.size(), 1); // the view made for the links is the one shown
        }
        else
        {
            // No links also means no fetch: the plain thread did not get as far as asking for a
            // picture.
            EXPECT_TRUE (PanelPictures::widths.isEmpty());
        }
    }

    // A plain code block has no picture to link.
    MarkdownRenderer plain ("");
    plain.setNewText ("```cpp\nint x;\n```\n");
    EXPECT_TRUE (plain.getImageLinks().isEmpty());
}

TEST (MarkdownCodeComponentBaseConcurrency, AThreadAskedToStopWhileWaitingForTheLockMeasuresWithoutTheView)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    const auto text = "```cpp\n" + linesOfCode (3) + "\n```\n";

    MarkdownRenderer onMessageThread ("");
    onMessageThread.setNewText (text);
    const auto expected = onMessageThread.getElements()[0]->getHeightForWidthCached (400.0f);

    MarkdownRenderer elsewhere ("");
    elsewhere.setNewText (text);
    MeasuringThread thread (elsewhere, false);

    // The message thread dispatches nothing here: the thread waits until it is told to stop.
    thread.startThread();
    // Gives the worker time to reach the lock. It cannot get past it, as this thread sleeps and
    // dispatches nothing, so finished has to be false still.
    juce::Thread::sleep (50);
    EXPECT_FALSE (thread.finished);

    // The request to stop ends the wait without the lock. The element then measures without a view
    // and returns null for the component, and run goes on to its end.
    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_TRUE (thread.finished);
    EXPECT_EQ (thread.view.load(), nullptr);
    // The height worked out without the view equals the one measured with it, so stopping early
    // does not change the layout.
    EXPECT_FLOAT_EQ (thread.height.load(), expected);

    // The message thread still makes it.
    EXPECT_NE (elsewhere.getElements()[0]->createComponent (400), nullptr);
}

TEST (MarkdownCodeComponentBaseConcurrency, AViewOfABlockDestroyedOnAnotherThreadGoesOnTheMessageThread)
{
    const juce::ScopedJuceInitialiser_GUI gui;

    struct DeletionWatch  : public juce::ComponentListener
    {
        void componentBeingDeleted (juce::Component&) override
        {
            // Written before deleted, because the test waits for deleted and then reads this one.
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            deleted = true;
        }

        std::atomic<bool> deleted { false }, onMessageThread { false };
    } watch;

    // Held by pointer so that the worker can destroy the renderer while the test goes on.
    auto renderer = std::make_unique<MarkdownRenderer> ("");
    renderer->setNewText ("```cpp\nint x;\n```\n");
    auto* view = renderer->getElements()[0]->createComponent (400);
    ASSERT_NE (view, nullptr);
    view->addComponentListener (&watch);

    std::atomic<bool> released { false };

    std::thread worker ([&]
    {
        // Destroys the renderer and its elements on the worker, while the deletion of the view is
        // left to the message thread.
        renderer.reset();
        released = true;
    });

    // The worker does not wait for the message thread, which is busy joining it.
    worker.join();
    EXPECT_TRUE (released.load());
    // The view is still there, as no message has been dispatched since the renderer went.
    EXPECT_FALSE (watch.deleted.load());

    // Runs the pending deletion, waiting up to 50 rounds of 10 ms, about half a second, and
    // stopping as soon as the listener was called.
    for (int i = 0; i < 50 && ! watch.deleted; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (watch.deleted.load());
    EXPECT_TRUE (watch.onMessageThread.load());
}

} // namespace
} // namespace orvo

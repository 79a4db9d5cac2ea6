#include "engine/markdown/MarkdownElements.h"

#include "engine/markdown/MarkdownDatabaseHolder.h"
#include "tests/support/ProcessOfItsOwn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace orvo
{
namespace
{

using Footer = MarkdownParser::ContentFooter;

struct PagesHolder  : public MarkdownDatabaseHolder
{
    PagesHolder()
    {
        // Two pages and a last one, each followed by its headlines as the flat list has them.
        auto& root = getDatabase().getRootItem();

        for (auto [url, title, headline] : { std::tuple<const char*, const char*, const char*> { "/guide/first", "First", "#intro" },
                                             { "/guide/second", "Second", "" },
                                             { "/guide/last", "Last", "#end" } })
        {
            MarkdownDataBase::Item page;
            page.url = MarkdownLink::createWithoutRoot (url, MarkdownLink::File);
            page.tocString = title;

            if (juce::String (headline).isNotEmpty())
            {
                MarkdownDataBase::Item h;
                h.url = page.url.withAnchor (headline);
                h.tocString = "Section";
                page.addChild (h);
            }

            root.addChild (page);
        }
    }

    void registerContentProcessor (MarkdownContentProcessor*) override {}
    void registerItemGenerators() override                              {}
    juce::File getCachedDocFolder() const override                      { return {}; }
    juce::File getDatabaseRootDirectory() const override                { return {}; }
};

/** A page of the holder's documentation, closed by its footer. */
struct Page
{
    Page (PagesHolder* holder, const juce::String& url, const juce::String& text = "---\nkeywords: K\nauthor: Ann\nmodified: today\n---\ntext\n")
    {
        auto style = parser.getStyleData();
        style.textColour = juce::Colours::red;
        parser.setStyleData (style);
        parser.setDatabaseHolder (holder);
        parser.setCreateFooter (true);
        parser.setLastLink (MarkdownLink::createWithoutRoot (url, MarkdownLink::File));
        parser.setNewText (text);
    }

    Footer& footer()        { return *dynamic_cast<Footer*> (parser.getElements().getLast()); }

    Footer::Content& content (int width = 600)
    {
        auto* c = dynamic_cast<Footer::Content*> (footer().createComponent (width));
        EXPECT_NE (c, nullptr);
        return *c;
    }

    MarkdownParser parser { {} };
};

/** The strongest alpha of the colour's pixels in the area. */
int maxAlphaOf (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int best = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto p = image.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() < 60 && p.getBlue() < 60 && colour == juce::Colours::red)
                best = juce::jmax (best, (int) p.getAlpha());

    return best;
}

juce::Image paintContent (Footer::Content& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** Measures a footer and makes its component on its own thread, as the export does. */
struct FooterThread  : public juce::Thread
{
    explicit FooterThread (Footer& f) : juce::Thread ("footer"), footer (f) {}
    ~FooterThread() override { stopThread (5000); }

    void run() override
    {
        height = footer.getHeightForWidth (400.0f);
        component = footer.createComponent (400);
        finished = true;
    }

    Footer& footer;
    std::atomic<float> height { -1.0f };
    std::atomic<juce::Component*> component { nullptr };
    std::atomic<bool> finished { false };
};

} // namespace

TEST (MarkdownContentFooter, NextLeadsToTheFollowingPagePastItsOwnHeadlines)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;

    struct Case { const char* current; const char* next; const char* title; MarkdownLink::Type type; };
    const Case cases[] = { { "/guide/first", "/guide/second", "Second", MarkdownLink::File },
                           { "/guide/first#intro", "/guide/second", "Second", MarkdownLink::File },
                           { "/guide/second", "/guide/last", "Last", MarkdownLink::File },
                           // The last page's headlines do not make it its own next page.
                           { "/guide/last", "", "", MarkdownLink::Invalid },
                           // Not in the list: the page stays its own next one.
                           { "/elsewhere", "/elsewhere", "", MarkdownLink::File } };

    for (const auto& c : cases)
    {
        Page page (&holder, c.current);
        const auto n = Footer::computeNavigation (page.parser);

        EXPECT_EQ (n.current.toString (MarkdownLink::Format::UrlWithAnchor), juce::String (c.current).upToFirstOccurrenceOf ("#", false, false));
        EXPECT_EQ (n.next.toString (MarkdownLink::Format::UrlWithAnchor), c.next) << c.current;
        EXPECT_EQ (n.next.getType(), c.type) << c.current;
        EXPECT_EQ (n.nextTitle, c.title) << c.current;
    }

    Page withoutDatabase (nullptr, "/guide/first");
    EXPECT_EQ (Footer::computeNavigation (withoutDatabase.parser).next.toString (MarkdownLink::Format::UrlWithAnchor), "/guide/first");
}

TEST (MarkdownContentFooter, TheComponentShowsEditOnTheLeftAndNextOnTheRightDisabledOnTheLastPage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;

    Page middle (&holder, "/guide/second");
    EXPECT_FLOAT_EQ (middle.footer().getHeightForWidth (600.0f), 18.0f * 8.0f);

    auto& c = middle.content();
    EXPECT_EQ (c.getBounds(), juce::Rectangle<int> (0, 0, 600, 18 * 8));
    EXPECT_EQ (c.getButtonLookAndFeel().iconAreaWidth, 36);
    EXPECT_TRUE (c.getNextButton().isEnabled());
    EXPECT_EQ (c.getNextButton().getRight(), 600);
    EXPECT_EQ (c.getNextButton().getHeight(), 36);
    EXPECT_EQ (c.getEditButton().getX(), 0);
    EXPECT_EQ (c.getEditButton().getButtonText(), "Edit on GitHub");
    EXPECT_LE (c.getEditButton().getRight(), c.getNextButton().getX());
    EXPECT_EQ (c.getEditAddress(), juce::String (MarkdownLink::editBaseAddress) + "guide/second.md");

    Page last (&holder, "/guide/last");
    EXPECT_FALSE (last.content().getNextButton().isEnabled());
}

TEST (MarkdownContentFooter, IconsAreFaintOnADisabledButtonAndARulerSeparatesTheButtonsFromTheDate)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    Page middle (&holder, "/guide/second"), last (&holder, "/guide/last");

    for (auto* page : { &middle, &last })
    {
        auto& c = page->content();
        const auto image = paintContent (c);

        // The icon boxes hold no text: the next icon at the right, the edit icon at the left.
        const auto nextIcon = c.getNextButton().getBounds().removeFromRight (36);
        const auto editIcon = c.getEditButton().getBounds().removeFromLeft (36);
        const bool isLast = page == &last;

        EXPECT_GT (maxAlphaOf (image, editIcon, juce::Colours::red), 240);

        if (isLast)
        {
            EXPECT_GT (maxAlphaOf (image, nextIcon, juce::Colours::red), 10);
            EXPECT_LT (maxAlphaOf (image, nextIcon, juce::Colours::red), 40);
        }
        else
        {
            EXPECT_GT (maxAlphaOf (image, nextIcon, juce::Colours::red), 240);
        }

        // The 2 pixel ruler below the buttons' row and 10 pixels of space, in the text colour at 0.2.
        const auto ruler = image.getPixelAt (300, 36 + 10);
        EXPECT_NEAR (ruler.getAlpha(), 51, 2);
        EXPECT_EQ (image.getPixelAt (300, 36 + 12).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (300, 36 + 9).getAlpha(), 0);
    }
}

TEST (MarkdownContentFooter, NextTakesTheParserToTheNextPage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    Page page (&holder, "/guide/first");

    page.content().getNextButton().triggerClick();

    for (int i = 0; i < 500 && page.parser.getLastLink().toString (MarkdownLink::Format::UrlWithAnchor) != "/guide/second"; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (page.parser.getLastLink().toString (MarkdownLink::Format::UrlWithAnchor), "/guide/second");
}

TEST (MarkdownContentFooter, TheExportedFooterLinksTheSourceAndTheNextPage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    Page page (&holder, "/guide/first#intro");

    const juce::String base (MarkdownLink::editBaseAddress);
    EXPECT_EQ (page.footer().generateHtml(),
               "<div class=\"content-footer\"><span class=\"content-footer-left\"><a href=\"" + base + "guide/first.md\">Edit on GitHub</a>\n"
               "</span>\n\n"
               "<span class=\"content-footer-right\">Next: <a href=\"guide/second.html\">Second</a>\n"
               "</span>\n\n"
               "<p class=\"content-footer-metadata\">Ann<br>today<br></p>\n"
               "</div>\n");

    Page noHeader (&holder, "/guide/second", "text\n");
    EXPECT_TRUE (noHeader.footer().generateHtml().contains ("<p class=\"content-footer-metadata\"><br><br></p>"));

    // The author line of python3-yaml's README.md, as a page header gives it.
    Page mail (&holder, "/guide/first", "---\nkeywords: K\nauthor: Kirill Simonov <xi@resolvent.net>\nmodified: today\n---\ntext\n");
    EXPECT_TRUE (mail.footer().generateHtml().contains ("Kirill Simonov &lt;xi@resolvent.net&gt;<br>today")) << mail.footer().generateHtml();
}

TEST (MarkdownContentFooter, TheIconFactoryKnowsItsIconsByTheirLinkForm)
{
    Footer::Content::Factory factory;
    EXPECT_EQ (factory.getId(), "FooterFactory");

    for (auto* id : { "next", "Next", "discussion", "edit" })
        EXPECT_FALSE (factory.createPath (id).isEmpty()) << id;

    EXPECT_TRUE (factory.createPath ("unknown").isEmpty());
    EXPECT_TRUE (factory.createPath ("https://next").isEmpty());
    EXPECT_EQ (factory.getIds(), juce::StringArray ({ "next", "discussion", "edit" }));
}

TEST (MarkdownContentFooter, AnotherThreadMakesTheComponentWhileTheMessageThreadDispatches)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    Page page (&holder, "/guide/first");
    FooterThread thread (page.footer());

    thread.startThread();

    for (int i = 0; i < 500 && ! thread.finished; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_FLOAT_EQ (thread.height, 8.0f * page.parser.getStyleData().fontSize);

    auto* content = dynamic_cast<Footer::Content*> (thread.component.load());
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 400);
    EXPECT_TRUE (content->getNextButton().isEnabled());

    // The message thread gets the same component, sized anew.
    EXPECT_EQ (page.footer().createComponent (300), content);
    EXPECT_EQ (content->getWidth(), 300);
}

TEST (MarkdownContentFooter, AThreadAskedToStopWhileWaitingForTheMessageThreadMakesNoComponent)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    Page page (&holder, "/guide/first");
    FooterThread thread (page.footer());

    // The message thread dispatches nothing here, so the thread waits for the lock until it is
    // told to stop.
    thread.startThread();
    juce::Thread::sleep (50);
    EXPECT_FALSE (thread.finished);

    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_TRUE (thread.finished);
    EXPECT_EQ (thread.component.load(), nullptr);
    EXPECT_FLOAT_EQ (thread.height, 8.0f * page.parser.getStyleData().fontSize);

    // The message thread still makes it.
    EXPECT_NE (dynamic_cast<Footer::Content*> (page.footer().createComponent (300)), nullptr);
}

} // namespace orvo

namespace orvo
{
namespace
{
/** Deletes a page, and with it its footer, on its own thread, as the export does. */
struct PageDeletingThread  : public juce::Thread
{
    explicit PageDeletingThread (std::unique_ptr<Page> p) : juce::Thread ("delete page"), page (std::move (p)) {}
    ~PageDeletingThread() override { stopThread (5000); }

    void run() override
    {
        page.reset();
        finished = true;
    }

    std::unique_ptr<Page> page;
    std::atomic<bool> finished { false };
};
} // namespace

TEST (MarkdownContentFooter, AFooterDeletedOnAnotherThreadWhileTheMessageThreadWaitsForItNeverWaits)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    auto page = std::make_unique<Page> (&holder, "/guide/first");
    juce::Component::SafePointer<juce::Component> shown (&page->content());

    // The message thread waits for the deleting thread without dispatching: a deletion that
    // waited for the message thread would hang until the wait gives up.
    PageDeletingThread thread (std::move (page));
    thread.startThread();
    const auto exited = thread.waitForThreadToExit (3000);

    if (! exited)
        thread.signalThreadShouldExit();

    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    EXPECT_TRUE (exited) << "the footer waited for the busy message thread";
    EXPECT_TRUE (thread.finished);

    // The component goes once the message thread dispatches again.
    for (int i = 0; i < 100 && shown != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (shown.getComponent(), nullptr);
}

} // namespace orvo

namespace orvo
{

// The page goes on another thread while its footer's buttons are on screen: until the message
// thread deletes the handed-over component, a repaint of the screen paints it, so it must not
// need the footer that is gone. Under AddressSanitizer a component that reads the deleted
// footer is caught here.
TEST (MarkdownContentFooter, AComponentOfAFooterDeletedOnAnotherThreadPaintsUntilItGoes)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    auto page = std::make_unique<Page> (&holder, "/guide/first");

    juce::Component screen;
    screen.setSize (600, 200);
    auto& content = page->content();
    screen.addAndMakeVisible (content);
    juce::Component::SafePointer<juce::Component> shown (&content);
    const auto before = paintContent (content);

    PageDeletingThread thread (std::move (page));
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    ASSERT_NE (shown.getComponent(), nullptr) << "handed to the message thread, not deleted yet";

    // The red of the ruler and of the author's line is painted as before.
    const auto after = paintContent (*dynamic_cast<Footer::Content*> (shown.getComponent()));
    EXPECT_EQ (maxAlphaOf (after, after.getBounds(), juce::Colours::red),
               maxAlphaOf (before, before.getBounds(), juce::Colours::red));

    for (int i = 0; i < 100 && shown != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (shown.getComponent(), nullptr);
}

// A page deleted on another thread just before the message manager shuts down: the handed-over
// component is never dispatched, and goes with the message manager's queue instead of leaking.
TEST (MarkdownContentFooter, AComponentHandedOverAsTheMessageManagerShutsDownGoesWithIt)
{
    testing::expectToPassInAProcessOfItsOwn ([]
    {
        juce::Component::SafePointer<juce::Component> shown;

        {
            PagesHolder holder;
            auto page = std::make_unique<Page> (&holder, "/guide/first");
            shown = &page->content();

            std::thread deleting ([&page] { page.reset(); });
            deleting.join();
            ASSERT_NE (shown.getComponent(), nullptr);
        }

        juce::MessageManager::deleteInstance();
        EXPECT_EQ (shown.getComponent(), nullptr) << "the component outlived the message manager";
    });
}

} // namespace orvo

namespace orvo
{

// A click on "Next" queued before the page went on another thread reaches the handed-over
// component after its parser is gone: it turns no page (there is none) and reads nothing of
// the deleted page, and the component still goes with its message.
TEST (MarkdownContentFooter, AClickOnNextAfterThePageWentOnAnotherThreadTurnsNoPage)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    PagesHolder holder;
    auto page = std::make_unique<Page> (&holder, "/guide/first");
    juce::WeakReference<MarkdownParser> parser (&page->parser);

    auto& content = page->content();
    ASSERT_TRUE (content.getNextButton().isEnabled());
    juce::Component::SafePointer<juce::Component> shown (&content);

    int clicks = 0;
    content.getNextButton().onClick = [&clicks] { ++clicks; };
    content.getNextButton().triggerClick();

    PageDeletingThread thread (std::move (page));
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (5000));
    ASSERT_EQ (parser.get(), nullptr);

    for (int i = 0; i < 100 && shown != nullptr; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (clicks, 1) << "the click reached the component before it went";
    EXPECT_EQ (shown.getComponent(), nullptr);

    // The page turn it asked for finds no parser and does nothing.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

} // namespace orvo

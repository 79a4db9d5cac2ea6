/*
 * Drives a documentation holder against fake networks and checks which address changes start an
 * updater, which folders and settings it reports, what it gives to processors and previews, and
 * how a controller creates it. The fixture stores an address and pumps the message loop until the
 * current updater has finished, so the counts and pointers read afterwards belong to a settled
 * state. Tests without the fixture cover the controller hooks, the component visitor and the help
 * button text. The concurrency test needs an update that is still running, so it brings its own
 * server and does not wait for a finish.
 */
#include "ui/controls/ProjectDocDatabaseHolder.h"

#include "engine/project/files/FrontendHandler.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestMainController.h"
#include "tests/engine/markdown/FakeDocumentationNetwork.h"
#include "engine/markdown/MarkdownContentProcessor.h"
#include "engine/markdown/MarkdownGlobalPathProvider.h"
#include "engine/markdown/MarkdownImageProviders.h"
#include "engine/markdown/MarkdownPreview.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvo
{

namespace
{
    struct UpdateCounter  : public MarkdownDatabaseHolder::ServerUpdateListener
    {
        void serverUpdateStateStarted() override     { ++started; }
        std::atomic<int> started { 0 };
    };

    /** A holder on a test controller, with a network that is never reachable. */
    struct ProjectDocHolderFixture  : public ::testing::Test
    {
        ProjectDocHolderFixture()
        {
            network.failingProbes = 1000000;
            // Registered before a test stores an address, so that the first start is counted too.
            holder.addServerUpdateListener (&counter);
        }

        // Stores the address, then pumps messages until the updater it led to reports that it is
        // finished. Running into the time limit fails the expectation but lets the test go on; a
        // holder without an updater returns at once.
        void setAndWait (const juce::URL& url)
        {
            holder.setProjectURL (url);

            if (auto* u = holder.getCurrentUpdater())
            {
                EXPECT_TRUE (testing::runMessageLoopUntil ([u] { return u->isFinished(); }, 10000));
            }
        }

        // The order matters: the holder takes the address of mc, so mc must be built before it and
        // destroyed after it, and the network has to be in place before both.
        testing::FakeDocumentationNetwork network;
        testing::TestMainController mc;
        ProjectDocDatabaseHolder holder { &mc };
        UpdateCounter counter;
    };

    // Works for link resolvers and image providers alike, as it needs no more than pointers to
    // objects with getId(). The list's order is kept, so comparing the joined ids checks the order
    // as well.
    juce::StringArray idsOf (const auto& list)
    {
        juce::StringArray ids;

        for (auto* o : list)
            ids.add (o->getId().toString());

        return ids;
    }
}

TEST_F (ProjectDocHolderFixture, TheSameAddressTwiceStartsOneUpdater)
{
    const juce::URL address ("https://docs.test/project/");

    setAndWait (address);
    auto* first = holder.getCurrentUpdater();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isFastMode());

    // A separate but equal URL object: the holder has to compare contents. The first updater stays
    // current even though it has already finished.
    setAndWait (juce::URL ("https://docs.test/project/"));
    EXPECT_EQ (holder.getCurrentUpdater(), first);
    EXPECT_EQ (counter.started, 1);
    EXPECT_EQ (holder.getBaseURL().toString (true), address.toString (true));
}

TEST_F (ProjectDocHolderFixture, ChangingOnlyAParameterValueStartsANewUpdater)
{
    const juce::URL address ("https://docs.test/project/");

    setAndWait (address.withParameter ("version", "1"));
    setAndWait (address.withParameter ("version", "2"));
    EXPECT_EQ (counter.started, 2);

    // The two addresses above differ in nothing but "1" and "2", which gave two starts; a
    // comparison without parameters would have given one. Repeating "2" leaves the count at 2.
    setAndWait (address.withParameter ("version", "2"));
    EXPECT_EQ (counter.started, 2);
}

TEST_F (ProjectDocHolderFixture, CacheAndRootAreTheSameDocumentationFolder)
{
    const auto expected = FrontendHandler::getAppDataDirectory().getChildFile ("Documentation");

    EXPECT_EQ (holder.getCachedDocFolder(), expected);
    EXPECT_EQ (holder.getDatabaseRootDirectory(), expected);
    EXPECT_TRUE (holder.shouldUseCachedData());

    // Asking for no forced use of the cache has no effect here: the holder goes on reporting
    // cached data.
    holder.setForceCachedDataUse (false, false);
    EXPECT_TRUE (holder.shouldUseCachedData());
    EXPECT_FALSE (holder.getDatabase().getCreateFooter());
}

TEST_F (ProjectDocHolderFixture, TheDocumentationSettingsAreACopyOfTheAddressAndFolderAtThatTime)
{
    const auto before = holder.getDocumentationSettings();
    EXPECT_TRUE (before.address.isEmpty());
    // Until a root is set, the cache folder is reported as the root.
    EXPECT_EQ (before.rootDirectory, holder.getCachedDocFolder());
    EXPECT_TRUE (before.parameterNames.isEmpty());
    EXPECT_TRUE (before.usesCachedData);

    const auto pages = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("project-pages");
    setAndWait (juce::URL ("https://docs.test/project/").withParameter ("version", "2").withParameter ("lang", "de"));
    holder.setProjectDocRoot (pages);

    const auto after = holder.getDocumentationSettings();
    // The address comes without its parameters. These are in two parallel arrays instead: index 0
    // holds "version" and "2", index 1 "lang" and "de".
    EXPECT_EQ (after.address, "https://docs.test/project/");
    EXPECT_EQ (after.rootDirectory, pages);
    EXPECT_EQ (after.parameterNames, juce::StringArray ({ "version", "lang" }));
    EXPECT_EQ (after.parameterValues, juce::StringArray ({ "2", "de" }));
    EXPECT_TRUE (after.usesCachedData);

    // The earlier copy still tells what was set then.
    EXPECT_TRUE (before.address.isEmpty());
    // The cache folder is asked for anew here, so this also shows that setting another root did
    // not move it.
    EXPECT_EQ (before.rootDirectory, holder.getCachedDocFolder());
}

TEST_F (ProjectDocHolderFixture, ProcessorsGetTheDefaultResolverAndTheCacheReaders)
{
    MarkdownContentProcessor processor (holder);
    holder.addContentProcessor (&processor);

    EXPECT_EQ (idsOf (processor.getLinkResolvers()).joinIntoString (","), "CompressedDatabaseResolver,DefaultLinkResolver");
    EXPECT_EQ (idsOf (processor.getImageProviders()).joinIntoString (","), "GlobalPathProvider,DatabaseImageProvider");

    // A rebuild gives the same set again instead of adding to it.
    holder.rebuildDatabase();
    // Adding to the set instead of replacing it would give 4 resolvers.
    EXPECT_EQ (processor.getLinkResolvers().size(), 2);
    EXPECT_EQ (holder.getDatabase().getNumItemGenerators(), 0);
}

TEST_F (ProjectDocHolderFixture, APreviewShowsTheProcessorIconOfAnIconLink)
{
    const juce::ScopedJuceInitialiser_GUI gui;
    MarkdownPreview preview (holder);
    preview.setSize (600, 300);

    // The icon provider fills the icon's path in one dark grey; count the pixels of it.
    const auto iconPixels = [&preview] (const juce::String& text)
    {
        preview.setNewText (text, {});
        auto& content = preview.getContent();
        const auto image = content.createComponentSnapshot (content.getLocalBounds().withHeight (200));
        int n = 0;

        // The match is exact, so edge pixels blended with the background do not count. That is why
        // the test asks for more than 200 pixels and not for a share of the 64 x 64 area.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) == juce::Colour (0xff424242))
                    ++n;

        return n;
    };

    const int withIcon = iconPixels ("![icon](/images/icon_envelope:64px)\n");
    // The control: a count of 0 shows that nothing else in the preview uses this grey, so the
    // pixels counted above come from the icon.
    const int withUnknownIcon = iconPixels ("![icon](/images/icon_no-such-icon:64px)\n");

    EXPECT_GT (withIcon, 200);
    EXPECT_EQ (withUnknownIcon, 0);

    // A second holder finds the processor icons in the shared list and adds no copy.
    ProjectDocDatabaseHolder second { &mc };
    MarkdownParser parser ("");
    MarkdownParser::GlobalPathProvider icons (&parser);
    EXPECT_EQ (icons.getFactories().size(), 1);
    EXPECT_EQ (icons.getFactories().getFirst()->getId(), "Processor Icons");
}

TEST (ProjectDocDatabaseHolder, TheControllerCreatesItsHolderOnceThroughTheHooks)
{
    testing::FakeDocumentationNetwork network;
    network.failingProbes = 1000000;

    // The hooks are static and outlast a single test, so they are cleared first; a controller
    // without them has no holder.
    MainController::setProjectDocHooks (nullptr);
    {
        testing::TestMainController mc;
        EXPECT_EQ (mc.getProjectDocHolder(), nullptr);
    }

    ProjectDocDatabaseHolder::installControllerHooks();
    testing::TestMainController mc;

    auto* holder = dynamic_cast<ProjectDocDatabaseHolder*> (mc.getProjectDocHolder());
    ASSERT_NE (holder, nullptr);
    // Asking again gives the same object, so the first call created it and later ones reuse it.
    EXPECT_EQ (mc.getProjectDocHolder(), holder);
    EXPECT_EQ (holder->getMainController(), &mc);

    mc.setProjectDocBaseURL ("https://docs.test/");
    EXPECT_EQ (holder->getBaseURL().toString (true), "https://docs.test/");
    ASSERT_NE (holder->getCurrentUpdater(), nullptr);
}

// Breadth-first order would give "root,a,c,b". The children are added without being made visible,
// so the visitor must not skip hidden components.
TEST (ProjectDocDatabaseHolder, TheComponentVisitorGoesDepthFirstInChildOrder)
{
    juce::Component root, a, b, c;
    root.setName ("root"); a.setName ("a"); b.setName ("b"); c.setName ("c");
    root.addChildComponent (a);
    a.addChildComponent (b);
    root.addChildComponent (c);

    juce::StringArray order;
    ProjectDocDatabaseHolder::callRecursive (&root, [&] (juce::Component* comp) { order.add (comp->getName()); });

    EXPECT_EQ (order.joinIntoString (","), "root,a,b,c");
}

TEST (ProjectDocDatabaseHolder, TheComponentVisitorSkipsComponentsDeletedOnTheWay)
{
    // Visiting "a" deletes its sibling "b" and its own child: neither may be visited after.
    juce::Component root, a, c;
    auto b = std::make_unique<juce::Component>();
    auto child = std::make_unique<juce::Component>();
    root.addChildComponent (a);
    root.addChildComponent (*b);
    root.addChildComponent (c);
    a.addChildComponent (*child);

    std::vector<juce::Component*> visited;
    ProjectDocDatabaseHolder::callRecursive (&root, [&] (juce::Component* comp)
    {
        visited.push_back (comp);

        if (comp == &a)
        {
            // Deleting a component takes it out of its parent, so root's child list shrinks from
            // a, b, c to a, c while the visitor is walking it. It must still reach c, and exactly
            // once.
            b.reset();
            child.reset();
        }
    });

    // Compares pointers without following them, so the deleted components do no harm here.
    EXPECT_EQ (visited, (std::vector<juce::Component*> { &root, &a, &c }));
}

TEST (ProjectDocDatabaseHolder, AHelpButtonsTextIsParsedWithItsStyleAndThePlaceholder)
{
    MarkdownHelpButton button;
    EXPECT_EQ (button.getParser(), nullptr);

    // The line break goes in as "\r\n" and is expected back as "\n".
    ProjectDocDatabaseHolder::setHelpText (button, "### Action\r\nText");

    auto* parser = button.getParser();
    ASSERT_NE (parser, nullptr);
    EXPECT_EQ (parser->getMarkdownCode(), "### Action\nText");
    EXPECT_TRUE (parser->getParseResult().wasOk());
    EXPECT_FLOAT_EQ (parser->getStyleData().fontSize, 15.0f);
    EXPECT_EQ (idsOf (parser->getImageProviders()).joinIntoString (","), "EmptyImageProvider");

    ProjectDocDatabaseHolder::setHelpText (button, "again");
    // A second text reuses the parser, so pointers to it stay valid when the text changes.
    EXPECT_EQ (button.getParser(), parser);
}

namespace
{
    /** A reachable server whose content download hangs until the updater is asked to stop;
        it says that it started through a relaxed flag, which orders nothing between threads.
    */
    struct HangingServer  : public testing::FakeDocumentationNetwork
    {
        bool canConnect (const juce::URL&, int) override         { return true; }
        juce::String readEntireText (const juce::URL&) override  { return "{\"content-hash\": 7, \"image-hash\": 7}"; }

        bool downloadToFile (const juce::URL&, const juce::File&, const std::function<bool()>& shouldStop, int) override
        {
            // A release store read by an acquire load would order the updater's earlier reads of
            // the address before the test's later write, and so hide the race from a thread
            // checker.
            downloading.store (true, std::memory_order_relaxed);

            while (! shouldStop())
                juce::Thread::sleep (2);

            return false;
        }

        std::atomic<bool> downloading { false };
    };
}

TEST (ProjectDocDatabaseHolderConcurrency, ANewAddressStopsTheRunningUpdateBeforeItIsStored)
{
    // The running update reads the address on its own thread: storing the new one while it
    // still runs is a data race on the juce::URL.
    HangingServer network;
    testing::TestMainController mc;
    ProjectDocDatabaseHolder holder { &mc };

    holder.setProjectURL (juce::URL ("https://docs.test/one/"));

    // There is no time limit: the loop ends once the updater has reached its download, which puts
    // the next call in the middle of a running update.
    while (! network.downloading.load (std::memory_order_relaxed))
        juce::Thread::yield();

    // The download returns after a stop request and not before, so this call has to ask for the
    // stop and let the thread end before it stores the address.
    holder.setProjectURL (juce::URL ("https://docs.test/two/"));
    EXPECT_EQ (holder.getBaseURL().toString (false), "https://docs.test/two/");
    ASSERT_NE (holder.getCurrentUpdater(), nullptr);
}

} // namespace orvo

/*
 * Tests how a WebViewWrapper shows pages in a WebKitGTK browser, on its own and among other
 * components. A WebViewData holds the page, the bound functions and the stored calls, and
 * refresh() builds a browser from it. Pages load and scripts answer through the message loop, so
 * tests run that loop until a condition holds. What a page did is read back by evaluating scripts
 * in it, and what is on screen from the state of X windows or the pixels of a screenshot. Tests
 * that need a browser skip themselves when none can start; the rest check stored state.
 */
#include "engine/markdown/web_view/WebViewTCPServer.h"
#include "engine/markdown/web_view/WebViewWrapper.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/XWindowMapState.h"
#include "tests/support/XWindowScreenshot.h"

#include <gtest/gtest.h>

namespace orvo
{

using testing::runMessageLoopUntil;

namespace
{
    /** A first page starts the browser's own processes, which a loaded machine keeps waiting
        for many seconds: the wait ends as soon as the page shows, so its limit is generous.
    */
    constexpr int firstPageTimeoutMs = 30000;

    // A folder for the pages of one test, deleted with its content at the end. Tests declare it
    // before the data and the wrapper, so it outlives the browser that loads from it.
    struct PageFolder
    {
        PageFolder()  { folder.createDirectory(); }
        ~PageFolder() { folder.deleteRecursively(); }

        void write (const juce::String& name, const juce::String& content) const
        {
            folder.getChildFile (name).replaceWithText (content);
        }

        // createTempFile gives an unused name without creating anything, so the constructor can
        // make a directory of it.
        juce::File folder { juce::File::createTempFile ("webview_page") };
    };

    /** Evaluates the code in the wrapper's page until it gives the expected text. */
    bool pageGives (WebViewWrapper& w, const juce::String& code, const juce::String& expected, int timeoutMs = 10000)
    {
        juce::String last;

        // Asks repeatedly, since an early answer may come from a page that has not loaded or not
        // acted yet.
        const auto ok = runMessageLoopUntil ([&]
        {
            // Shared and captured by value: an answer that takes longer than the 1000 ms below
            // arrives when this round is over. It then writes to its own pair and not to that of
            // the next round.
            auto pending = std::make_shared<bool> (true);
            auto value = std::make_shared<juce::String>();

            w.evaluateJavascript (code, [pending, value] (const juce::var& v, const juce::String&)
            {
                *value = v.toString();
                *pending = false;
            });

            // The answer is delivered by the message loop, so the wait has to run the loop; a
            // plain sleep would hold the answer back.
            runMessageLoopUntil ([&] { return ! *pending; }, 1000);
            last = *value;
            return last == expected;
        }, timeoutMs);

        // Reports the last answer here, because the caller's EXPECT_TRUE sees no more than false.
        if (! ok)
            ADD_FAILURE() << code << " gave " << last << " instead of " << expected;

        return ok;
    }

    /** A wrapper on screen in a window, so that the browser's window is embedded. */
    struct ShownWrapper
    {
        // With false, the browser is not built before refresh() is called, so a test can bind
        // functions and set content first.
        explicit ShownWrapper (WebViewData::Ptr data) : wrapper (data, false)
        {
            // The window does not own the wrapper. The wrapper is the later member, so it is
            // destroyed first, while the window still exists.
            window.setContentNonOwned (&wrapper, false);
            wrapper.setSize (400, 300);
            window.setVisible (true);
        }

        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        WebViewWrapper wrapper;
    };

    /** A wrapper on a page of a window, as a tab of the interface holds it. */
    struct WrapperOnAPage
    {
        explicit WrapperOnAPage (WebViewData::Ptr data) : wrapper (data, false)
        {
            // The chain is window, content, page, wrapper. A test can hide or move the page while
            // the wrapper's own visibility and bounds stay as they are.
            window.setContentNonOwned (&content, false);
            content.setSize (400, 300);
            content.addAndMakeVisible (page);
            page.setSize (400, 300);
            page.addAndMakeVisible (wrapper);
            wrapper.setBounds (20, 10, 200, 100);
            window.setVisible (true);
        }

        /** The browser's own X window, 0 without one: it is drawn only while the window that
            embeds it and all above are mapped. */
        unsigned long getBrowserWindow() const
        {
            // The browser exists after a refresh, so callers must expect 0 before that.
            return wrapper.getBrowser() != nullptr ? wrapper.getBrowser()->getNativeWindow() : 0;
        }

        bool browserIsViewable() const   { return testing::isWindowViewable (getBrowserWindow()); }

        juce::Point<int> getBrowserPositionOnScreen() const
        {
            juce::Point<int> p { -1, -1 };
            testing::getWindowPositionOnScreen (getBrowserWindow(), p.x, p.y);
            return p;
        }

        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        // Declared from the outside in, so that destruction runs from the wrapper outwards.
        juce::Component content, page;
        WebViewWrapper wrapper;
    };

    bool browserAvailable()
    {
        // Builds a throwaway host with default options; whether it is valid tells if a browser can
        // start here.
        return WebViewHost (WebViewHost::Options()).isValid();
    }
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in, and that
// has to be the test itself.
#define SKIP_WITHOUT_BROWSER() if (! browserAvailable()) GTEST_SKIP() << "WebKitGTK could not start (no display)"

TEST (WebViewWrapperOnScreen, APageFromTheProjectCallsABoundFunctionAndGetsItsAnswer)
{
    SKIP_WITHOUT_BROWSER();

    PageFolder project;
    // A bound function gives the page a promise, so the title changes once the answer has come
    // back from C++.
    project.write ("index.html", "<html><body><script>"
                                 "add(2, 3).then(function (r) { document.title = 'sum ' + r; });"
                                 "</script></body></html>");

    WebViewData::Ptr data (new WebViewData (project.folder));
    data->setRootDirectory (project.folder);
    data->setIndexFile ("/index.html");

    juce::var received;
    // The arguments arrive as one array: add(2, 3) gives args[0] = 2 and args[1] = 3. The function
    // is bound before refresh(), as a browser gets the functions known when it is built.
    data->bindCallback ("add", [&received] (const juce::var& args)
    {
        received = args;
        return juce::var ((int) args[0] + (int) args[1]);
    });

    ShownWrapper shown (data);
    shown.wrapper.refresh();

    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "sum 5"));
    EXPECT_EQ (juce::JSON::toString (received, true), "[2, 3]");
    EXPECT_EQ (shown.wrapper.getNumChildComponents(), 1);
}

TEST (WebViewWrapperOnScreen, ABoundFunctionMayRebuildTheBrowserThatCalledIt)
{
    SKIP_WITHOUT_BROWSER();

    PageFolder project;
    // The page calls as soon as it loads, so a rebuilt browser brings another call.
    project.write ("index.html", "<html><body><script>rebuild('x'.repeat(1000));</script></body></html>");

    WebViewData::Ptr data (new WebViewData (project.folder));
    data->setRootDirectory (project.folder);
    data->setIndexFile ("/index.html");

    ShownWrapper shown (data);
    int numCalls = 0;

    // The call deletes the browser (and with it the bound function) before it returns.
    data->bindCallback ("rebuild", [&] (const juce::var& args)
    {
        // Only the first call refreshes. The second one comes from the rebuilt browser, and
        // refreshing there as well would go on without end.
        if (++numCalls == 1)
            shown.wrapper.refresh();

        // args is read after the browser that delivered it has gone, so neither the argument nor
        // the answer may depend on that browser.
        return juce::var (args[0].toString() + std::string (1000, 'y'));
    });

    shown.wrapper.refresh();
    EXPECT_TRUE (runMessageLoopUntil ([&] { return numCalls >= 2; }, firstPageTimeoutMs));
}

TEST (WebViewWrapperOnScreen, ADeeplyNestedArgumentFromThePageIsRefusedWithoutOverflowingTheStack)
{
    SKIP_WITHOUT_BROWSER();

    PageFolder project;
    // Posts a text of its own to the handler instead of calling deep(), with 300000 arrays inside
    // each other. The empty handler swallows the refusal, then flat(1) is called and its answer
    // sets the title. "done" therefore shows that calls still work afterwards.
    project.write ("index.html", "<html><body><script>"
                                 "var text = '{\"name\": \"deep\", \"args\": ' + '['.repeat(300000) + ']'.repeat(300000) + '}';"
                                 "window.webkit.messageHandlers.orvoCall.postMessage(text)"
                                 ".then(null, function () {}).then(function () { return flat(1); }).then(function () { document.title = 'done'; });"
                                 "</script></body></html>");

    WebViewData::Ptr data (new WebViewData (project.folder));
    data->setRootDirectory (project.folder);
    data->setIndexFile ("/index.html");

    int numDeepCalls = 0, numFlatCalls = 0;
    data->bindCallback ("deep", [&] (const juce::var&) { ++numDeepCalls; return juce::var(); });
    data->bindCallback ("flat", [&] (const juce::var&) { ++numFlatCalls; return juce::var(); });

    ShownWrapper shown (data);
    shown.wrapper.refresh();

    // A page may post any text to the call handler. The deep one is refused (so the page
    // goes on) and never reaches the script.
    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "done", 20000));
    EXPECT_EQ (numDeepCalls, 0);
    EXPECT_EQ (numFlatCalls, 1);
}

TEST (WebViewWrapperOnScreen, EvaluatedCodeAndStoredCallsReachThePage)
{
    SKIP_WITHOUT_BROWSER();

    WebViewData::Ptr data (new WebViewData (juce::File{}));
    data->setHtmlContent ("<html><body><p id='p'>shown</p></body></html>");

    ShownWrapper shown (data);
    shown.wrapper.refresh();

    EXPECT_TRUE (pageGives (shown.wrapper, "document.getElementById('p').textContent", "shown"));

    // Runs the code in the open page and also stores it, under the key "title", for browsers built
    // later.
    data->evaluate ("title", "document.title = 'evaluated';");
    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "evaluated"));

    // A later browser replays the stored call when its page has loaded.
    shown.wrapper.refresh();
    // The second refresh comes before the message loop has run for the first one. The browser just
    // built must go again, so that one child is left.
    shown.wrapper.refresh();
    EXPECT_EQ (shown.wrapper.getNumChildComponents(), 1);
    // The HTML sets no title, so in the new browser "evaluated" can only come from the stored
    // call.
    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "evaluated"));
}

TEST (WebViewWrapperOnScreen, SetHtmlShowsTheText)
{
    SKIP_WITHOUT_BROWSER();

    // A std::string is the HTML of the page itself, where the tests above pass the folder to load
    // from.
    WebViewData::Ptr data (new WebViewData (std::string ("<p>start</p>")));
    ShownWrapper shown (data);
    shown.wrapper.refresh();

    EXPECT_TRUE (pageGives (shown.wrapper, "document.body.innerText", "start"));

    // No refresh() follows: setHtml alone has to bring the new text onto the page.
    shown.wrapper.setHtml ("<p>replaced</p>");
    EXPECT_TRUE (pageGives (shown.wrapper, "document.body.innerText", "replaced"));
}

TEST (WebViewWrapperOnScreen, TheScaleOfTheParentsBecomesThePageZoom)
{
    SKIP_WITHOUT_BROWSER();

    WebViewData::Ptr data (new WebViewData (std::string ("<html><body>zoom</body></html>")));

    juce::Component parent;
    // The wrapper is in no window here, so the factor of 1.5 comes from the parent's transform
    // alone.
    parent.setTransform (juce::AffineTransform::scale (1.5f));
    WebViewWrapper wrapper (data, false);
    parent.addAndMakeVisible (wrapper);
    wrapper.setSize (200, 100);

    EXPECT_FLOAT_EQ (wrapper.computeScaleFactor(), 1.5f);
    wrapper.refresh();

    EXPECT_TRUE (pageGives (wrapper, "document.body.style.zoom", "1.5"));
    // The zoom is kept as a script under the key "scaleFactor", so it reaches later pages like
    // other stored calls.
    EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "document.body.style.zoom = 1.5;");
}

TEST (WebViewWrapperOnScreen, ACallbackBoundAfterARefreshWaitsForTheNextOne)
{
    SKIP_WITHOUT_BROWSER();

    WebViewData::Ptr data (new WebViewData (std::string ("<html><body>late</body></html>")));
    ShownWrapper shown (data);
    shown.wrapper.refresh();
    // The page is loaded from here on, so "undefined" below means that the function is missing and
    // not that the page is.
    EXPECT_TRUE (pageGives (shown.wrapper, "document.body.innerText", "late"));

    data->bindCallback ("late", [] (const juce::var&) { return juce::var (1); });
    EXPECT_TRUE (pageGives (shown.wrapper, "typeof late", "undefined"));

    shown.wrapper.refresh();
    // The new browser is built with the function, which the old one did not get although the data
    // already knew it.
    EXPECT_TRUE (pageGives (shown.wrapper, "typeof late", "function"));
}

TEST (WebViewWrapperOnScreen, TheBrowserWindowIsTakenOffTheScreenWhileTheViewOrItsPageIsHidden)
{
    SKIP_WITHOUT_BROWSER();

    // hidden picks the component to hide; the checks are the same for both cases.
    struct Case { const char* what; std::function<juce::Component& (WrapperOnAPage&)> hidden; };

    const Case cases[] =
    {
        { "the view itself",            [] (WrapperOnAPage& s) -> juce::Component& { return s.wrapper; } },
        { "its page (a tab switch)",    [] (WrapperOnAPage& s) -> juce::Component& { return s.page; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        WebViewData::Ptr data (new WebViewData (std::string ("<html><body>hidden</body></html>")));
        WrapperOnAPage shown (data);
        shown.wrapper.refresh();

        // refresh() on the message thread has built the browser when it returns, so the window is
        // asked for at once. Becoming viewable does need the message loop.
        ASSERT_NE (shown.getBrowserWindow(), 0u);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return shown.browserIsViewable(); }, 5000));

        // The native window is drawn over the whole interface whatever the components say.
        c.hidden (shown).setVisible (false);
        // Hiding the page leaves the wrapper's own visible flag set, so the wrapper has to take
        // note of its parents too.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return ! shown.browserIsViewable(); }, 3000));

        c.hidden (shown).setVisible (true);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return shown.browserIsViewable(); }, 3000));
        // Showing the view again must bring back the same host and not add a second one.
        EXPECT_EQ (shown.wrapper.getNumChildComponents(), 1);
    }

    // the focus the wrapper restores after a refresh comes on a timer: let it fire before the
    // test ends, or the leak check counts its pending callback
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

TEST (WebViewWrapperOnScreen, TheBrowserWindowFollowsWhenAParentMoves)
{
    SKIP_WITHOUT_BROWSER();

    WebViewData::Ptr data (new WebViewData (std::string ("<html><body>moved</body></html>")));
    WrapperOnAPage shown (data);
    shown.wrapper.refresh();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return shown.browserIsViewable(); }, 5000));

    // Taken once the window is viewable, so that the browser is in its place when the start is
    // noted.
    const auto start = shown.getBrowserPositionOnScreen();
    const juce::Point<int> offset (30, 20);
    // The page moves from (0, 0) to (30, 20). The view stays at (20, 10) inside it and so goes
    // from (20, 10) to (50, 30) in the content.
    shown.page.setTopLeftPosition (offset);

    // Only the parent moves: the view keeps its own bounds.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return shown.getBrowserPositionOnScreen() == start + offset; }, 3000))
        << "at " << shown.getBrowserPositionOnScreen().toString() << ", from " << start.toString();

    // the focus the wrapper restores after a refresh comes on a timer: let it fire before the
    // test ends, or the leak check counts its pending callback
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

// The native window knows nothing of the components that clip the view: only the part its
// parents leave visible may show, on a smaller parent and in a scrolled viewport alike.
TEST (WebViewWrapperOnScreen, OnlyThePartOfThePageItsParentsLeaveVisibleShows)
{
    SKIP_WITHOUT_BROWSER();

    // A window with the possible parents of the view. The place function of a case joins those it
    // needs; the others stay outside the window.
    struct Clipped
    {
        explicit Clipped (WebViewData::Ptr data) : wrapper (data, false)
        {
            content.setSize (400, 300);
            // true makes the window fit the content, so the content gets its size first.
            window.setContentNonOwned (&content, true);
            window.setTopLeftPosition (40, 40);
        }

        // Looks at a pixel of the window as drawn, since the component tree does not tell what the
        // native window covers. A failed screenshot counts as transparent black, hence not red,
        // and a polling caller tries again.
        bool isRedAt (juce::Point<int> inContent)
        {
            const auto shot = testing::takeWindowScreenshot (*window.getPeer());
            // The screenshot is of the whole window, so the point is converted from the content's
            // coordinates to the window's.
            const auto p = window.getLocalPoint (&content, inContent);
            const auto c = shot.isValid() ? shot.getPixelAt (p.x, p.y) : juce::Colours::transparentBlack;
            return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60;
        }

        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        juce::Component content, parent;
        juce::Viewport viewport;
        WebViewWrapper wrapper;
    };

    struct Case { const char* what; std::function<void (Clipped&)> place; };

    const Case cases[] =
    {
        { "a parent smaller than the view", [] (Clipped& s)
          {
              s.content.addAndMakeVisible (s.parent);
              // In both cases the visible part is the 200 x 150 area in the content's top left
              // corner.
              s.parent.setBounds (0, 0, 200, 150);
              s.parent.addAndMakeVisible (s.wrapper);
              s.wrapper.setBounds (0, 0, 400, 300);
          } },
        { "a scrolled viewport", [] (Clipped& s)
          {
              s.content.addAndMakeVisible (s.viewport);
              s.viewport.setBounds (0, 0, 200, 150);
              // Scroll bars would take away some of the 200 x 150 area.
              s.viewport.setScrollBarsShown (false, false);
              s.wrapper.setSize (400, 300);
              s.viewport.setViewedComponent (&s.wrapper, false);
              // Puts the view at (-100, -50), so its 400 x 300 reach to (300, 250) in the content.
              // The points tested outside the clip lie within that, so the clip has to keep them
              // free of the page.
              s.viewport.setViewPosition (100, 50);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        WebViewData::Ptr data (new WebViewData (std::string ("<html style='background:#ff0000'><body></body></html>")));
        Clipped shown (data);
        c.place (shown);
        shown.window.setVisible (true);
        shown.wrapper.refresh();

        // the page shows inside the clip once it is drawn ...
        ASSERT_TRUE (runMessageLoopUntil ([&] { return shown.isRedAt ({ 100, 75 }); }, firstPageTimeoutMs));

        // ... and nowhere outside it, where the view's own bounds reach
        EXPECT_FALSE (shown.isRedAt ({ 250, 200 }));
        // The point before lies beyond both edges of the clip. This one is beyond the bottom edge
        // alone and the next beyond the right edge alone, so an error in one direction shows.
        EXPECT_FALSE (shown.isRedAt ({ 100, 200 }));
        EXPECT_FALSE (shown.isRedAt ({ 250, 75 }));
    }

    // the focus the wrapper restores after a refresh comes on a timer: let it fire before the
    // test ends, or the leak check counts its pending callback
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

// Components drawn above the view (a later child of its parent, or of a parent's parent) show
// over the page: the native window leaves a hole where they are, follows their moves and
// closes the hole when they hide. One below the view (an earlier child) stays covered.
TEST (WebViewWrapperOnScreen, ComponentsAboveTheViewShowOverThePage)
{
    SKIP_WITHOUT_BROWSER();

    // Plain green, so that a pixel tells a cover from the red page.
    struct Cover  : public juce::Component
    {
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colour (0xff00ff00)); }
    };

    // The order of the children decides what lies above the view. below is added before the page
    // and stays under it; the test adds the cover later, which puts it on top.
    struct Scene
    {
        explicit Scene (WebViewData::Ptr data) : wrapper (data, false)
        {
            content.setSize (400, 300);
            window.setContentNonOwned (&content, true);
            window.setTopLeftPosition (40, 40);
            content.addAndMakeVisible (below);
            below.setBounds (300, 20, 60, 60);
            content.addAndMakeVisible (page);
            // The page fills the content from (0, 0), so the cover's bounds mean the same place
            // whichever of the two is its parent.
            page.setBounds (content.getLocalBounds());
            page.addAndMakeVisible (wrapper);
            wrapper.setBounds (page.getLocalBounds());
        }

        juce::Colour colourAt (juce::Point<int> inContent)
        {
            const auto shot = testing::takeWindowScreenshot (*window.getPeer());
            const auto p = window.getLocalPoint (&content, inContent);
            return shot.isValid() ? shot.getPixelAt (p.x, p.y) : juce::Colours::transparentBlack;
        }

        bool isRedAt (juce::Point<int> p)     { const auto c = colourAt (p); return c.getRed() > 200 && c.getGreen() < 60 && c.getBlue() < 60; }
        bool isGreenAt (juce::Point<int> p)   { const auto c = colourAt (p); return c.getGreen() > 200 && c.getRed() < 60 && c.getBlue() < 60; }

        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        juce::Component content, page;
        Cover below, cover;
        WebViewWrapper wrapper;
    };

    // parentOfCover picks the component that gets the cover as its last child.
    struct Case { const char* what; std::function<juce::Component& (Scene&)> parentOfCover; };

    const Case cases[] =
    {
        { "a later child of the view's parent", [] (Scene& s) -> juce::Component& { return s.page; } },
        { "a later child of a parent's parent", [] (Scene& s) -> juce::Component& { return s.content; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        WebViewData::Ptr data (new WebViewData (std::string ("<html style='background:#ff0000'><body></body></html>")));
        Scene scene (data);
        c.parentOfCover (scene).addAndMakeVisible (scene.cover);
        // Spans x from 50 to 150 and y from 50 to 130: (100, 90) is the centre and (250, 250) is
        // free page.
        scene.cover.setBounds (50, 50, 100, 80);
        scene.window.setVisible (true);
        scene.wrapper.refresh();

        // Waits for red on a free spot first, which shows that the page is drawn and the cover can
        // be judged against it.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return scene.isRedAt ({ 250, 250 }); }, firstPageTimeoutMs));
        EXPECT_TRUE (runMessageLoopUntil ([&] { return scene.isGreenAt ({ 100, 90 }); }, 2000)) << "the cover shows over the page";
        // (330, 50) is the centre of below, which has 60 x 60 pixels at (300, 20).
        EXPECT_TRUE (scene.isRedAt ({ 330, 50 })) << "a component below the view stays under the page";

        // Now spans x from 250 to 350 and y from 150 to 230, with (300, 190) as its centre. The
        // old centre must turn red as well, otherwise a hole that merely grew would pass.
        scene.cover.setTopLeftPosition (250, 150);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return scene.isRedAt ({ 100, 90 }) && scene.isGreenAt ({ 300, 190 }); }, 2000))
            << "the hole follows the cover " << scene.colourAt ({ 100, 90 }).toString() << " " << scene.colourAt ({ 300, 190 }).toString();

        // Hidden but still a child: visibility counts here, not just the place among the children.
        scene.cover.setVisible (false);
        EXPECT_TRUE (runMessageLoopUntil ([&] { return scene.isRedAt ({ 300, 190 }); }, 2000)) << "a hidden cover leaves no hole";
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

TEST (WebViewWrapperOnScreen, WithoutZoomThePageIsResizedToTheHost)
{
    // No browser is needed: the script is stored for every later page.
    WebViewData::Ptr data (new WebViewData (juce::File{}));
    data->setScaleFactorToZoom (false);

    WebViewWrapper wrapper (data, false);
    wrapper.setSize (320, 240);
    // Without zoom the script holds the wrapper's size, and the factor of 2 does not appear in it.
    wrapper.refreshScaleFactor (2.0f);

    EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "window.resizeTo(320, 240);");

    data->setScaleFactorToZoom (true);
    wrapper.refreshScaleFactor (1.25f);
    // Both modes store their script under the same key, so the zoom replaces the resize and a
    // later page does not run both.
    EXPECT_EQ (data->getPersistentCalls().size(), 1);
    EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "document.body.style.zoom = 1.25;");
}

TEST (WebViewWrapperOnScreen, AskedToBuildAtOnceOnTheMessageThreadItHasItsViewBeforeTheConstructorReturns)
{
    SKIP_WITHOUT_BROWSER();

    WebViewData::Ptr data (new WebViewData (std::string ("<html><body>now</body></html>")));

    // With false there is no host yet, and no refresh() follows here to build one.
    const WebViewWrapper later (data, false);
    EXPECT_EQ (later.getHost(), nullptr);

    const WebViewWrapper now (data, true);
    EXPECT_NE (now.getBrowser(), nullptr);
    // An assertion, since the next line uses the host.
    ASSERT_NE (now.getHost(), nullptr);
    EXPECT_EQ (now.getHost()->getParentComponent(), &now);
}

TEST (WebViewWrapperOnScreen, AReleasedWrapperIgnoresRefreshes)
{
    WebViewData::Ptr data (new WebViewData (juce::File{}));
    WebViewWrapper wrapper (data, false);
    EXPECT_EQ (data->getNumRegisteredViews(), 1);

    // The data lets go of its views while the wrapper lives on. getData() is null from then on, so
    // refresh() has nothing to build from and must leave the wrapper without children.
    data->clearAllViews();
    EXPECT_EQ (data->getNumRegisteredViews(), 0);
    EXPECT_EQ (wrapper.getData(), nullptr);

    wrapper.refresh();
    EXPECT_EQ (wrapper.getBrowser(), nullptr);
    EXPECT_EQ (wrapper.getNumChildComponents(), 0);
}

TEST (WebViewWrapperOnScreen, APageTalksToTheEngineOverTheWebSocket)
{
    SKIP_WITHOUT_BROWSER();

    PageFolder project;
    WebViewData::Ptr data (new WebViewData (project.folder));

    // The server's threads add to both lists while the test reads them on the message thread.
    juce::CriticalSection lock;
    juce::StringArray fromPage;
    juce::StringArray log;
    data->setErrorLogger ([&] (const juce::String& m) { const juce::ScopedLock sl (lock); log.add (m); });

    // The data made above has no server yet, so the null check comes first and the loop runs at
    // least once. A round takes a new data and a port from 20000 to 59999; the loop ends when one
    // listens.
    for (int attempt = 0; attempt < 10 && (data->getServer() == nullptr || ! data->getServer()->isListening()); ++attempt)
    {
        data = new WebViewData (project.folder);
        data->setErrorLogger ([&] (const juce::String& m) { const juce::ScopedLock sl (lock); log.add (m); });
        data->setEnableWebSocket (20000 + juce::Random::getSystemRandom().nextInt (40000));
    }

    ASSERT_TRUE (data->getServer()->isListening());

    // Set after the loop, because it belongs to the data whose server listens and not to those
    // given up before.
    data->setWebSocketCallback ([&] (const juce::var& v)
    {
        const juce::ScopedLock sl (lock);
        fromPage.add (v.toString());
        return juce::var();
    });

    // Written after the server has started, since the page needs its port. The page announces
    // itself, then puts a message it receives into the title and sends it back as an echo.
    project.write ("index.html", "<html><head><script src='/orvowebsocket-min.js'></script></head><body><script>"
                                 "const server = new OrvoWebSocketServer(" + juce::String (data->getServer()->getPort()) + ");"
                                 "server.addEventListener(function (id, d) { document.title = id + ':' + d; server.send('echo ' + d); });"
                                 "server.send('hello from the page');"
                                 "</script></body></html>");

    data->setRootDirectory (project.folder);
    data->setIndexFile ("/index.html");

    ShownWrapper shown (data);
    shown.wrapper.refresh();

    const auto received = [&] (const juce::String& text)
    {
        // The lock is held for the look at the list and not while the message loop runs, so
        // messages can be added in between.
        return runMessageLoopUntil ([&] { const juce::ScopedLock sl (lock); return fromPage.contains (text); }, firstPageTimeoutMs);
    };

    // On failure the log shows how far the connection got.
    ASSERT_TRUE (received ("hello from the page")) << log.joinIntoString ("\n").toStdString();

    // One message checks both directions: the title becomes "msg:ping" and the page sends "echo
    // ping".
    data->sendToWebSocket ("msg", juce::String ("ping"));
    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "msg:ping"));
    EXPECT_TRUE (received ("echo ping"));
}

// A component above the view that leaves (taken from its parent, deleted, or put below the
// view) closes its hole in the page; a deleted one is not touched afterwards (the address
// sanitizer tree checks that).
TEST (WebViewWrapperOnScreen, ACoverThatLeavesClosesItsHole)
{
    SKIP_WITHOUT_BROWSER();

    struct Cover  : public juce::Component
    {
        void paint (juce::Graphics& g) override   { g.fillAll (juce::Colour (0xff00ff00)); }
    };

    // leave gets the owning pointer, so that a case can delete the cover.
    struct Case { const char* what; std::function<void (juce::Component& content, std::unique_ptr<Cover>&)> leave; };

    // The first case leaves the cover alive without a parent, the second destroys it while it is
    // still a child, and the third keeps it as a child but moves it under the view.
    const Case cases[] =
    {
        { "taken from its parent", [] (juce::Component& content, std::unique_ptr<Cover>& c) { content.removeChildComponent (c.get()); } },
        { "deleted",               [] (juce::Component&, std::unique_ptr<Cover>& c) { c.reset(); } },
        { "put below the view",    [] (juce::Component& content, std::unique_ptr<Cover>& c) { c->toBack(); juce::ignoreUnused (content); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        WebViewData::Ptr data (new WebViewData (std::string ("<html style='background:#ff0000'><body></body></html>")));
        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        juce::Component content;
        WebViewWrapper wrapper (data, false);
        auto cover = std::make_unique<Cover>();

        content.setSize (400, 300);
        window.setContentNonOwned (&content, true);
        window.setTopLeftPosition (40, 40);
        content.addAndMakeVisible (wrapper);
        wrapper.setBounds (content.getLocalBounds());
        // Added after the wrapper and therefore above it until the case takes it away.
        content.addAndMakeVisible (*cover);
        cover->setBounds (50, 50, 100, 80);
        window.setVisible (true);
        wrapper.refresh();

        auto colourAt = [&] (juce::Point<int> inContent)
        {
            const auto shot = testing::takeWindowScreenshot (*window.getPeer());
            const auto p = window.getLocalPoint (&content, inContent);
            return shot.isValid() ? shot.getPixelAt (p.x, p.y) : juce::Colours::transparentBlack;
        };

        auto isRedAt = [&] (juce::Point<int> p) { const auto col = colourAt (p); return col.getRed() > 200 && col.getGreen() < 60 && col.getBlue() < 60; };

        ASSERT_TRUE (runMessageLoopUntil ([&] { return isRedAt ({ 250, 250 }); }, firstPageTimeoutMs));
        // The hole has to be there first, or the red found at this point later would prove
        // nothing.
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ! isRedAt ({ 100, 90 }); }, 2000)) << "the cover shows first";

        c.leave (content, cover);
        // (100, 90) was the centre of the cover, so red there means that the page fills the place
        // again.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return isRedAt ({ 100, 90 }); }, 2000)) << colourAt ({ 100, 90 }).toString();

        // the view still follows its own moves after the cover went
        wrapper.setBounds (0, 0, 300, 300);
        // Lets the wrapper handle its new bounds with the cover gone. No position is checked; the
        // step has to run through without touching the old cover.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
}

} // namespace orvo

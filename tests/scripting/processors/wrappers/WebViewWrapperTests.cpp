/*
 * Runs interface scripts with a web view and checks the traffic between script and page: bound
 * functions, evaluated code, the WebSocket, the teardown of the browsers and the zoom. The
 * on-screen fixture puts the interface into a real window so that a browser loads the page, then
 * polls either side, pageGives for the page and scriptGives for the script, because answers arrive
 * through the message loop. The zoom test needs no window: it reads the call stored for the page
 * instead of the page itself.
 */
#include "scripting/processors/wrappers/WebViewWrapper.h"

#include "scripting/components/ScriptWebView.h"
#include "engine/markdown/web_view/WebViewTCPServer.h"
#include "engine/markdown/web_view/WebViewWrapper.h"
#include "script_editor/ZoomableViewport.h"
#include "tests/scripting/processors/wrappers/InterfaceTestFixture.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

/** An interface script with a web view "Web", shown in a window so that the browser is
    embedded as a user sees it.
*/
struct WebViewInterfaceOnScreen  : public InterfaceFixture
{
    // A skip here leaves out the test body, but TearDown still runs, so it has to cope with a
    // window and a folder that were never made.
    void SetUp() override
    {
        // A temporary host, gone again after this condition, shows whether a browser can start at
        // all.
        if (! WebViewHost (WebViewHost::Options()).isValid())
            GTEST_SKIP() << "WebKitGTK could not start (no display)";

        // createTempFile only picks an unused name, so the folder has to be made here before a
        // page is written into it.
        folder.createDirectory();
    }

    void TearDown() override
    {
        // The window shows the content without owning it, so it goes first; the folder goes last,
        // once no view is left that could read a page from it.
        window.reset();
        content.reset();
        folder.deleteRecursively();
    }

    void show (const juce::String& onInit)
    {
        build (onInit);
        window = std::make_unique<juce::DocumentWindow> ("interface", juce::Colours::black, 0);
        // The content stays owned by the fixture. The true makes the window take the content's
        // size.
        window->setContentNonOwned (content.get(), true);
        window->setVisible (true);
    }

    ::orvo::WebViewWrapper* browserView()     { return get<::orvo::WebViewWrapper> ("Web"); }

    /** Evaluates the code in the page until it gives the expected text. */
    bool pageGives (const juce::String& code, const juce::String& expected, int timeoutMs = 10000)
    {
        // Without a web view this returns false and adds no failure text; the caller's EXPECT_TRUE
        // reports it.
        auto* w = browserView();

        if (w == nullptr)
            return false;

        juce::String last;

        // The page may still be loading, so the code is evaluated again in each round until the
        // text fits or the time is up. It can run many times and should not change what it reads.
        const auto ok = runMessageLoopUntil ([&]
        {
            // Shared with the callback by value: an answer can arrive after the one-second wait
            // has given up and this round's locals are gone.
            auto done = std::make_shared<bool> (false);
            auto value = std::make_shared<juce::String>();

            w->evaluateJavascript (code, [done, value] (const juce::var& v, const juce::String&) { *value = v.toString(); *done = true; });
            // A nested loop, as the answer comes through the message loop too. With no answer in a
            // second the text counts as empty and the next round asks again.
            runMessageLoopUntil ([&] { return *done; }, 1000);
            last = *value;
            return last == expected;
        }, timeoutMs);

        if (! ok)
            ADD_FAILURE() << code << " gave \"" << last << "\" instead of \"" << expected << "\"";

        return ok;
    }

    bool scriptGives (const juce::String& expression, const juce::String& expected, int timeoutMs = 10000)
    {
        // Compares texts, so a number such as 2 is expected as "2".
        return runMessageLoopUntil ([&] { return instrument.evaluateLocked (expression).toString() == expected; }, timeoutMs);
    }

    // The page is written at once, while the statement is put together, so it exists before the
    // script that names it runs. The script must hold its web view in wv, and a second call
    // overwrites the first page.
    juce::String indexFileStatement (const juce::String& html)
    {
        const auto f = folder.getChildFile ("index.html");
        f.replaceWithText (html);
        return "wv.setIndexFile(FileSystem.fromAbsolutePath(\"" + f.getFullPathName() + "\"));\n";
    }

    juce::File folder { juce::File::createTempFile ("interface_webview") };
    std::unique_ptr<juce::DocumentWindow> window;
};

} // namespace

TEST_F (WebViewInterfaceOnScreen, APageFromTheProjectCallsABoundScriptFunction)
{
    show ("const var wv = Content.addWebView(\"Web\", 0, 0);\n"
          "wv.set(\"width\", 400); wv.set(\"height\", 300);\n"
          "var lastArgs = [];\n"
          "wv.bindCallback(\"add\", function (args) { lastArgs = args; return args[0] + args[1]; });\n"
          + indexFileStatement ("<html><body><script>"
                                "add(20, 22).then(function (r) { document.title = 'answer ' + r; });"
                                "</script></body></html>"));

    ASSERT_NE (browserView(), nullptr);
    // The page gets the bound function's result as a promise and puts it in its title: 20 + 22
    // comes back as "answer 42". Both arguments reach the script as one array, hence the length of
    // 2 below.
    EXPECT_TRUE (pageGives ("document.title", "answer 42"));
    EXPECT_TRUE (scriptGives ("lastArgs.length", "2"));
}

TEST_F (WebViewInterfaceOnScreen, EvaluatedCodeHandsAPageValueBackToTheScript)
{
    show ("const var wv = Content.addWebView(\"Web\", 0, 0);\n"
          "var fromPage = \"\";\n"
          "wv.bindCallback(\"report\", function (args) { fromPage = args[0]; return true; });\n"
          "wv.setHtmlContent(\"<html><body><p id='p'>shown by the script</p></body></html>\");");

    // Also waits until the page has loaded, so the code evaluated next finds the element it reads.
    EXPECT_TRUE (pageGives ("document.getElementById('p').textContent", "shown by the script"));

    // The page reads its own text, works out 6 * 7 and hands both to report, so the expected text
    // proves that the code ran in the page.
    instrument.evaluateLocked ("wv.evaluate(\"probe\", \"report(document.getElementById('p').textContent + ' ' + (6 * 7));\")");
    EXPECT_TRUE (scriptGives ("fromPage", "shown by the script 42"));

    instrument.evaluateLocked ("wv.callFunction(\"report\", \"by call\")");
    EXPECT_TRUE (scriptGives ("fromPage", "by call"));
}

TEST_F (WebViewInterfaceOnScreen, APageAndTheScriptTalkOverTheWebSocket)
{
    show ("const var wv = Content.addWebView(\"Web\", 0, 0);\n"
          "wv.setEnableWebSocket(-1);\n"
          "var fromPage = \"\";\n"
          "wv.setWebSocketCallback(function (m) { fromPage = m; });");

    auto* webView = dynamic_cast<ScriptingApi::Content::ScriptWebView*> (instrument.script->getContent()->getComponentById ("Web"));
    ASSERT_NE (webView, nullptr);
    auto* server = webView->getWebViewData()->getServer();
    ASSERT_NE (server, nullptr);

    // With no server listening there is nothing to connect to, so a taken port skips the test
    // rather than failing it.
    if (! server->isListening())
        GTEST_SKIP() << "the random port was taken";

    // The page is set only now because it has to contain the port, which is known once the server
    // exists. The refresh then loads it.
    instrument.evaluateLocked (indexFileStatement ("<html><head><script src='/orvowebsocket-min.js'></script></head><body><script>"
                                                   "const server = new OrvoWebSocketServer(" + juce::String (server->getPort()) + ");"
                                                   "server.addEventListener(function (id, d) { document.title = id + '=' + d; });"
                                                   "server.send('{\"from\": \"page\"}');"
                                                   "</script></body></html>"));
    browserView()->refresh();

    // The page sends JSON text and the script reads a member of it, so the message has to arrive
    // parsed. It also shows the connection is open before the script sends the other way.
    EXPECT_TRUE (scriptGives ("fromPage.from", "page"));

    instrument.evaluateLocked ("wv.sendToWebSocket(\"greeting\", \"hello page\")");
    EXPECT_TRUE (pageGives ("document.title", "greeting=hello page"));
}

TEST_F (WebViewInterfaceOnScreen, ARecompileTearsTheBrowsersDownFirst)
{
    show ("const var wv = Content.addWebView(\"Web\", 0, 0);\n"
          "wv.setHtmlContent(\"<p>x</p>\");");

    auto* webView = dynamic_cast<ScriptingApi::Content::ScriptWebView*> (instrument.script->getContent()->getComponentById ("Web"));
    ASSERT_NE (webView, nullptr);
    // Fetched before the teardown so that the count of registered views can be read afterwards.
    auto data = webView->getWebViewData();
    ASSERT_EQ (data->getNumRegisteredViews(), 1);

    webView->clearScriptReferences();
    EXPECT_EQ (data->getNumRegisteredViews(), 0);
    // The view component itself is still there; just its browser is gone.
    EXPECT_EQ (browserView()->getBrowser(), nullptr);
}

using WebViewInZoomableViewport = InterfaceFixture;

TEST_F (WebViewInZoomableViewport, AZoomOfTheViewportAroundTheInterfaceBecomesThePagesZoom)
{
    build ("const var wv = Content.addWebView(\"Web\", 0, 0);\n"
           "wv.set(\"width\", 400); wv.set(\"height\", 300);");

    auto* webView = dynamic_cast<ScriptingApi::Content::ScriptWebView*> (instrument.script->getContent()->getComponentById ("Web"));
    ASSERT_NE (webView, nullptr);
    auto data = webView->getWebViewData();
    data->setScaleFactorToZoom (true);

    auto* wrapper = dynamic_cast<ScriptCreatedComponentWrappers::WebViewWrapper*> (wrapperNamed ("Web"));
    ASSERT_NE (wrapper, nullptr);
    // No zoomable viewport surrounds the interface yet, so there is none to find.
    EXPECT_EQ (wrapper->getZoomableViewport(), nullptr);

    // The interface is placed into the viewport after its views were made.
    auto* canvas = new juce::Component();
    canvas->setSize (600, 400);
    {
        ZoomableViewport viewport (canvas);
        viewport.setSize (800, 600);
        canvas->addAndMakeVisible (*content);
        // The wrapper was made before the interface had this parent, so it has to notice the later
        // change in the hierarchy.
        EXPECT_EQ (wrapper->getZoomableViewport(), &viewport);

        viewport.setZoomFactor (1.5f, {});
        EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "document.body.style.zoom = 1.5;");

        // Taken out before the viewport's scope ends, as the fixture owns the interface and keeps
        // using it.
        canvas->removeChildComponent (content.get());
        EXPECT_EQ (wrapper->getZoomableViewport(), nullptr);

        viewport.setZoomFactor (2.0f, {});
        // The zoom of 2.0 comes after the interface has left, so the stored call has to keep the
        // 1.5 from before.
        EXPECT_EQ (data->getPersistentCalls()["scaleFactor"], "document.body.style.zoom = 1.5;");
    }
}

} // namespace orvo::testing

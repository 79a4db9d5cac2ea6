#include "engine/markdown/web_view/WebViewWrapper.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

namespace orvo::navigation_tests
{

using testing::runMessageLoopFor;
using testing::runMessageLoopUntil;

namespace
{
    /** A one-page web site on the loopback interface; it counts the browsers that reach it. */
    class RemoteSite  : private juce::Thread
    {
    public:
        explicit RemoteSite (juce::String pageToServe)
            : juce::Thread ("remote site"), page (std::move (pageToServe))
        {
            listener.createListener (0, "127.0.0.1");
            startThread();
        }

        ~RemoteSite() override
        {
            signalThreadShouldExit();
            listener.close();
            stopThread (4000);
        }

        juce::String getAddress() const   { return "http://127.0.0.1:" + juce::String (listener.getBoundPort()) + "/away.html"; }
        int getNumVisits() const          { return visits.load(); }

    private:
        void run() override
        {
            while (! threadShouldExit())
            {
                std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

                if (client == nullptr)
                    return;

                ++visits;
                char request[4096];

                if (client->waitUntilReady (true, 2000) == 1)
                    client->read (request, (int) sizeof (request), false);

                const auto body = page.toStdString();
                const auto answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                    + std::to_string (body.size()) + "\r\nConnection: close\r\n\r\n" + body;
                client->write (answer.data(), (int) answer.size());
            }
        }

        juce::StreamingSocket listener;
        juce::String page;
        std::atomic<int> visits { 0 };
    };

    const char* const callingPage = "<html><body><script>"
                                    "add(1, 2).then(function (r) { document.title = 'answered ' + r; },"
                                    "               function () { document.title = 'refused'; });"
                                    "</script></body></html>";

    juce::String evaluate (WebViewWrapper& w, const juce::String& code)
    {
        auto pending = std::make_shared<bool> (true);
        auto value = std::make_shared<juce::String>();

        w.evaluateJavascript (code, [pending, value] (const juce::var& v, const juce::String&)
        {
            *value = v.toString();
            *pending = false;
        });

        runMessageLoopUntil ([&] { return ! *pending; }, 2000);
        return *value;
    }

    bool pageGives (WebViewWrapper& w, const juce::String& code, const juce::String& expected)
    {
        juce::String last;
        const auto ok = runMessageLoopUntil ([&] { return (last = evaluate (w, code)) == expected; }, 10000);

        if (! ok)
            ADD_FAILURE() << code << " gave " << last << " instead of " << expected;

        return ok;
    }

    struct ShownWrapper
    {
        explicit ShownWrapper (WebViewData::Ptr data) : wrapper (data, false)
        {
            window.setContentNonOwned (&wrapper, false);
            wrapper.setSize (400, 300);
            window.setVisible (true);
        }

        juce::DocumentWindow window { "web view", juce::Colours::black, 0 };
        WebViewWrapper wrapper;
    };

    struct Project
    {
        Project()  { folder.createDirectory(); }
        ~Project() { folder.deleteRecursively(); }

        WebViewData::Ptr makeData (const juce::String& indexPage, int& numCalls) const
        {
            folder.getChildFile ("index.html").replaceWithText (indexPage);

            WebViewData::Ptr data (new WebViewData (folder));
            data->setRootDirectory (folder);
            data->setIndexFile ("/index.html");
            data->bindCallback ("add", [&numCalls] (const juce::var& args)
            {
                ++numCalls;
                return juce::var ((int) args[0] + (int) args[1]);
            });

            return data;
        }

        juce::File folder { juce::File::createTempFile ("webview_navigation") };
    };

    bool browserAvailable()
    {
        return WebViewHost (WebViewHost::Options()).isValid();
    }
}

#define SKIP_WITHOUT_BROWSER() if (! browserAvailable()) GTEST_SKIP() << "WebKitGTK could not start (no display)"

TEST (WebViewNavigationOnScreen, APageThatSendsItselfToAnotherSiteStaysWithTheProject)
{
    SKIP_WITHOUT_BROWSER();

    RemoteSite remote (callingPage);
    Project project;
    int numCalls = 0;

    const auto leave = "location.href = " + juce::JSON::toString (remote.getAddress()) + ";";
    ShownWrapper shown (project.makeData ("<html><body><script>document.title = 'home';"
                                          "setTimeout (function () { " + leave + " }, 0);"
                                          "</script><a id='out' href='" + remote.getAddress() + "'>out</a>"
                                          "<a id='blank' target='_blank' href='" + remote.getAddress() + "'>new</a>"
                                          "</body></html>", numCalls));
    shown.wrapper.refresh();

    ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "home"));

    // A link, a link to a new window and a script-set location: none of them leaves.
    evaluate (shown.wrapper, "document.getElementById ('out').click(); 1");
    evaluate (shown.wrapper, "document.getElementById ('blank').click(); 1");
    evaluate (shown.wrapper, leave + " 1");
    runMessageLoopFor (1500);

    EXPECT_EQ (remote.getNumVisits(), 0);
    EXPECT_EQ (numCalls, 0);
    EXPECT_TRUE (evaluate (shown.wrapper, "location.href").startsWith ("orvo://webview/"));
    EXPECT_EQ (evaluate (shown.wrapper, "document.title"), "home");
}

TEST (WebViewNavigationOnScreen, APageOfAnotherOriginGetsNoAnswerFromTheBoundFunctions)
{
    SKIP_WITHOUT_BROWSER();

    RemoteSite remote (callingPage);
    Project project;
    int numCalls = 0;

    ShownWrapper shown (project.makeData (callingPage, numCalls));
    shown.wrapper.refresh();

    ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "answered 3"));
    ASSERT_EQ (numCalls, 1);

    // The program itself may open another site, but that site's page calls in vain.
    ASSERT_NE (shown.wrapper.getBrowser(), nullptr);
    shown.wrapper.getBrowser()->navigate (remote.getAddress());

    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "refused"));
    EXPECT_EQ (remote.getNumVisits(), 1);
    EXPECT_EQ (numCalls, 1);
}

TEST (WebViewNavigationOnScreen, ALeavingPageOfAnotherOriginGetsNoAnswerWhileTheOwnPageLoads)
{
    SKIP_WITHOUT_BROWSER();

    // The other site calls without pause and once more as it is left: until the own page has
    // replaced it, the answers must not reach it.
    RemoteSite remote ("<html><body><script>"
                       "function call() { add(1, 2).then (function() {}, function() {}); }"
                       "setInterval (call, 0);"
                       "addEventListener ('pagehide', call); addEventListener ('unload', call);"
                       "addEventListener ('beforeunload', call);"
                       "document.title = 'away';"
                       "</script></body></html>");
    Project project;
    int numCalls = 0;

    ShownWrapper shown (project.makeData ("<html><body><script>document.title = 'home';</script></body></html>", numCalls));
    shown.wrapper.refresh();
    ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "home"));

    for (int round = 0; round < 5; ++round)
    {
        shown.wrapper.getBrowser()->navigate (remote.getAddress());
        ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "away"));
        runMessageLoopFor (100);

        shown.wrapper.getBrowser()->navigate ({});
        ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "home"));
    }

    runMessageLoopFor (300);
    EXPECT_EQ (numCalls, 0);
}

TEST (WebViewNavigationOnScreen, AFrameOfAnotherSiteInsideTheOwnPageDoesNotLoad)
{
    SKIP_WITHOUT_BROWSER();

    RemoteSite remote (callingPage);
    Project project;
    int numCalls = 0;

    ShownWrapper shown (project.makeData ("<html><body><iframe src='" + remote.getAddress() + "'></iframe>"
                                          "<script>document.title = 'home';</script></body></html>", numCalls));
    shown.wrapper.refresh();

    ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "home"));
    runMessageLoopFor (1500);

    EXPECT_EQ (remote.getNumVisits(), 0);
    EXPECT_EQ (numCalls, 0);
}

TEST (WebViewNavigationOnScreen, OnlyTheViewsOwnPagesReadTheProjectsResources)
{
    SKIP_WITHOUT_BROWSER();

    const juce::String readSecret = "<html><body><script>"
                                    "fetch ('orvo://webview/secret.txt')"
                                    "  .then (function (r) { return r.text(); })"
                                    "  .then (function (t) { document.title = 'read ' + t; },"
                                    "         function () { document.title = 'blocked'; });"
                                    "</script></body></html>";

    RemoteSite remote (readSecret);
    Project project;
    int numCalls = 0;

    auto data = project.makeData (readSecret, numCalls);
    project.folder.getChildFile ("secret.txt").replaceWithText ("secret");

    ShownWrapper shown (data);
    shown.wrapper.refresh();

    ASSERT_TRUE (pageGives (shown.wrapper, "document.title", "read secret"));

    ASSERT_NE (shown.wrapper.getBrowser(), nullptr);
    shown.wrapper.getBrowser()->navigate (remote.getAddress());

    EXPECT_TRUE (pageGives (shown.wrapper, "document.title", "blocked"));
    EXPECT_GE (remote.getNumVisits(), 1);
}

} // namespace orvo::navigation_tests

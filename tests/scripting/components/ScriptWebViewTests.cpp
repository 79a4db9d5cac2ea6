/*
 * Runs small scripts against a scripted web view and checks what they leave in the WebViewData
 * behind it: properties, bound callbacks, stored calls, page content and web-socket traffic. A
 * test compiles through the fixture first, because view() looks the component up in the script's
 * present content and data() needs that view to be there. After that run() executes further
 * statements under the script lock and eval() reads script values back. Stored calls and socket
 * clients arrive by message, so the tests pump the message loop until they show up instead of
 * asserting straight after the script call.
 */
#include "scripting/components/ScriptWebView.h"

#include "engine/markdown/web_view/WebViewTCPServer.h"

#include "tests/scripting/processors/ScriptProcessorFixture.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

namespace orvo::testing
{
namespace
{

using WebView = ScriptingApi::Content::ScriptWebView;

/** A script with the web view "Web" and the statements after it. */
struct ScriptWebViewRig  : public ::testing::Test
{
    // Puts the web view line first, so the statements in more can use wv. A failed compile ends
    // this helper only, not the test that called it, because a fatal assertion returns from the
    // function it stands in.
    void compileInterface (const juce::String& more = {})
    {
        const auto r = instrument.compile (ScriptProcessorInstrument::makeScript ("const var wv = Content.addWebView (\"Web\", 3, 4);\n" + more,
                                                                                  {}, {}, {}, {}, {}));
        ASSERT_TRUE (r.r.wasOk()) << r.r.getErrorMessage();
    }

    // Null when there is no content, no component of that name, or a component of another type.
    WebView* view (const juce::String& name = "Web")
    {
        auto* content = instrument.script->getContent();
        return content != nullptr ? dynamic_cast<WebView*> (content->getComponentById (juce::Identifier (name))) : nullptr;
    }

    // Looks the view up anew on each call, so after a recompile it gives the data of the present
    // view. Keep the returned pointer to compare data across compiles.
    WebViewData::Ptr data()     { return view()->getWebViewData(); }

    // Works in the engine that is already compiled, so wv and the script's other variables keep
    // their values.
    void run (const juce::String& statements)
    {
        const juce::ScopedLock sl (instrument.instrument.getLockForType (LockHelpers::ScriptLock));
        const auto r = instrument.script->getScriptEngine()->execute (statements, false, "test");
        EXPECT_TRUE (r.wasOk()) << statements << ": " << r.getErrorMessage();
    }

    juce::var eval (const juce::String& expression)     { return instrument.evaluateLocked (expression); }

    ScriptProcessorInstrument instrument;
};

} // namespace

TEST_F (ScriptWebViewRig, HasItsPropertiesAndDefaults)
{
    compileInterface();
    auto* v = view();
    ASSERT_NE (v, nullptr);

    EXPECT_EQ (v->getObjectName().toString(), "ScriptWebView");
    EXPECT_EQ ((int) eval ("wv.get(\"width\")"), 200);
    EXPECT_EQ ((int) eval ("wv.get(\"height\")"), 100);
    EXPECT_FALSE ((bool) eval ("wv.get(\"enableCache\")"));
    EXPECT_TRUE ((bool) eval ("wv.get(\"enablePersistence\")"));
    EXPECT_TRUE ((bool) eval ("wv.get(\"scaleFactorToZoom\")"));
    EXPECT_FALSE ((bool) eval ("wv.get(\"enableDebugMode\")"));

    // Sets each flag to the opposite of the default checked above, so a property that did not
    // reach the data fails one of the four checks below.
    run ("wv.set(\"enableCache\", true); wv.set(\"enablePersistence\", false); wv.set(\"scaleFactorToZoom\", false); wv.set(\"enableDebugMode\", true);");
    EXPECT_TRUE (data()->isCacheEnabled());
    EXPECT_FALSE (data()->isUsingPersistentCalls());
    EXPECT_FALSE (data()->shouldScaleFactorBeZoom());
    EXPECT_TRUE (data()->isDebugModeEnabled());
}

TEST_F (ScriptWebViewRig, TwoViewsOfOneNameShareTheirData)
{
    compileInterface ("wv.bindCallback(\"twice\", function (args) { return args[0] * 2; });");
    auto first = data();

    // A recompiled script finds the bound function and the data again.
    compileInterface();
    // Compares pointers: the second view must hold the same data object, not an equal copy.
    ASSERT_EQ (data(), first);

    // The second script binds nothing, so the one callback found here was bound before the
    // recompile.
    const auto callbacks = first->getCallbacks();
    ASSERT_EQ (callbacks.size(), 1u);
    EXPECT_EQ (callbacks[0].name, "twice");
}

TEST_F (ScriptWebViewRig, ARestoredViewKeepsItsEmbeddedResourcesAndOnlyItsIndexChanges)
{
    juce::ValueTree stored ("WebViewResources");
    juce::ValueTree view ("WebViewResources");
    // The same name as the view in compileInterface, which ties this entry to the view compiled
    // later.
    view.setProperty ("ID", "Web", nullptr);
    view.setProperty ("IndexFile", "/index.html", nullptr);
    juce::ValueTree resource ("Resource");
    resource.setProperty ("path", "/index.html", nullptr);
    resource.setProperty ("mime-type", "text/html", nullptr);
    // 15 is the length of the text without its terminating zero (3 + 8 + 4), so the served bytes
    // can be compared with the plain text.
    resource.setProperty ("data", juce::var (juce::MemoryBlock ("<p>embedded</p>", 15)), nullptr);
    view.appendChild (resource, nullptr);
    stored.appendChild (view, nullptr);
    // Has to come before the compile, so that the resources are in place when the script creates
    // its view.
    instrument.instrument.restoreWebViewResources (stored);

    // The test does not create this file: just its path matters, since the content keeps coming
    // from the embedded resources.
    const auto other = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("elsewhere").getChildFile ("other.html");
    compileInterface ("wv.setIndexFile(FileSystem.fromAbsolutePath(\"" + other.getFullPathName() + "\"));");

    EXPECT_EQ (data()->getContentMode(), WebViewData::Embedded);
    EXPECT_EQ (data()->getIndexFile(), "/other.html");
    EXPECT_NE (data()->getRootDirectory(), other.getParentDirectory());

    // The restored resource still answers under its old path, although the index file is now
    // "/other.html".
    const auto served = data()->fetch ("/index.html");
    EXPECT_EQ (std::string (served.data.begin(), served.data.end()), "<p>embedded</p>");
}

TEST_F (ScriptWebViewRig, ABoundFunctionAnswersThePageAndAThrowingOneGivesUndefined)
{
    compileInterface ("wv.bindCallback(\"add\", function (args) { return args[0] + args[1]; });\n"
                      "wv.bindCallback(\"fails\", function (args) { return notAFunction(1); });");

    const auto callbacks = data()->getCallbacks();
    ASSERT_EQ (callbacks.size(), 2u);
    // Arguments and answer both travel as JSON text: "[2, 3]" becomes args[0] = 2 and args[1] = 3,
    // and the sum comes back as "5".
    EXPECT_EQ (callbacks[0].callWithJson ("[2, 3]"), "5");
    // The script defines no notAFunction, so the call fails. JSON has no undefined, and the page's
    // text is "null".
    EXPECT_EQ (callbacks[1].callWithJson ("[]"), "null");
}

TEST_F (ScriptWebViewRig, ASelfHoldingAnswerGivesNullAndTooDeepPageArgumentsArriveAsNone)
{
    // The array a contains itself, so writing it out would never reach an end. The variable kept
    // holds on to it so that the test can break the cycle at the end.
    compileInterface ("var kept = [];\n"
                      "wv.bindCallback(\"selfHolding\", function (args) { var a = [1]; a.push (a); kept = a; return a; });\n"
                      "wv.bindCallback(\"count\", function (args) { return Array.isArray (args) ? args.length : -1; });");

    const auto callbacks = data()->getCallbacks();
    ASSERT_EQ (callbacks.size(), 2u);

    // The answer is written as JSON text level by level; the page's text is read the same way.
    EXPECT_EQ (callbacks[0].callWithJson ("[]"), "null");
    // 200000 nested brackets are well-formed but too deep to be read. The function still runs,
    // finds no array in args and answers -1.
    EXPECT_EQ (callbacks[1].callWithJson (juce::String::repeatedString ("[", 200000) + juce::String::repeatedString ("]", 200000)), "-1");
    EXPECT_EQ (callbacks[1].callWithJson ("[1, 2]"), "2");

    // The cycle would keep the list alive for ever.
    run ("kept.clear();");
}

TEST_F (ScriptWebViewRig, CallsAndEvaluationsAreStoredOnTheMessageThread)
{
    compileInterface ("wv.callFunction(\"update\", [1, 2]);\n"
                      "wv.evaluate(\"title\", \"first();\");\n"
                      "wv.evaluate(\"title\", \"second();\");");

    // Three script calls leave two entries, "update" and "title", because the second evaluate
    // replaces the first under the same key.
    runMessageLoopUntil ([&] { return data()->getPersistentCalls().size() == 2; });

    const auto calls = data()->getPersistentCalls();
    // Whitespace is removed first, so the check does not depend on how the arguments are laid out.
    EXPECT_EQ (calls["update"].removeCharacters (" \r\n"), "update([1,2]);");
    EXPECT_EQ (calls["title"], "second();");
}

TEST_F (ScriptWebViewRig, ResetWhileCachingKeepsEverything)
{
    compileInterface ("wv.set(\"enableCache\", true);\n"
                      "wv.bindCallback(\"f\", function (args) { return 1; });\n"
                      "wv.reset();");
    EXPECT_EQ (data()->getCallbacks().size(), 1u);

    // The same reset() with the cache off does clear the callback that survived it before.
    run ("wv.set(\"enableCache\", false); wv.reset();");
    EXPECT_TRUE (data()->getCallbacks().empty());
}

TEST_F (ScriptWebViewRig, HtmlContentAndIndexFilesChooseThePage)
{
    // createTempFile only picks an unused name, so the folder has to be created before the page is
    // written into it.
    auto folder = juce::File::createTempFile ("script_webview");
    folder.createDirectory();
    folder.getChildFile ("index.html").replaceWithText ("<p>file</p>");

    // The second call passes a number instead of a file. The checks below show that the first
    // index file stays in force.
    compileInterface ("wv.setIndexFile(FileSystem.fromAbsolutePath(\"" + folder.getChildFile ("index.html").getFullPathName() + "\"));\n"
                      "wv.setIndexFile(5);");

    EXPECT_EQ (data()->getContentMode(), WebViewData::RootDirectory);
    EXPECT_EQ (data()->getIndexFile(), "/index.html");
    const auto served = data()->fetch ("/");
    EXPECT_EQ (std::string (served.data.begin(), served.data.end()), "<p>file</p>");

    run ("wv.setHtmlContent(\"<p>literal</p>\");");
    EXPECT_EQ (data()->getContentMode(), WebViewData::HtmlContent);
    const auto literal = data()->fetch ("/");
    EXPECT_EQ (std::string (literal.data.begin(), literal.data.end()), "<p>literal</p>");

    folder.deleteRecursively();
}

TEST_F (ScriptWebViewRig, OnlyTextsBuffersAndObjectsAreSentToTheWebSocket)
{
    // Sending before there is a server must neither fail the compile nor start one.
    compileInterface ("wv.sendToWebSocket(\"early\", \"nothing without a server\");\n"
                      "wv.setWebSocketCallback(function (m) {});");
    EXPECT_EQ (data()->getServer(), nullptr);

    run ("wv.setEnableWebSocket(-1);");
    auto* server = data()->getServer();
    ASSERT_NE (server, nullptr);

    // A client on the loopback interface sees what the script sends.
    juce::StreamingSocket client;

    if (! server->isListening() || ! client.connect ("127.0.0.1", server->getPort(), 2000))
        GTEST_SKIP() << "the random port was taken";

    // A handwritten upgrade request with the page's own origin; the empty line ends its header.
    const juce::String request ("GET / HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + WebViewData::getPageOrigin() + "\r\n\r\n");
    client.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    // Sending waits until the server counts the client, as anything sent earlier could miss it.
    ASSERT_TRUE (runMessageLoopUntil ([&] { return server->getNumClients() == 1; }, 3000));

    // The buffer goes last, so once it has arrived the number and the array have had their turn
    // and their absence means something.
    run ("wv.sendToWebSocket(\"number\", 5);\n"
         "wv.sendToWebSocket(\"array\", [1, 2]);\n"
         "wv.sendToWebSocket(\"text\", \"hi\");\n"
         "wv.sendToWebSocket(\"object\", { \"a\": 1 });\n"
         "const var b = Buffer.create(2); b[0] = 0.5;\n"
         "wv.sendToWebSocket(\"buffer\", b);");

    juce::MemoryOutputStream received;
    char chunk[4096];

    runMessageLoopUntil ([&]
    {
        while (client.waitUntilReady (true, 10) == 1)
        {
            const auto n = client.read (chunk, sizeof (chunk), false);

            // A readable socket that gives no bytes is closed or broken; without the break this
            // loop would keep spinning on it.
            if (n <= 0)
                break;

            received.write (chunk, (size_t) n);
        }

        return std::string ((const char*) received.getData(), received.getDataSize()).find ("buffer") != std::string::npos;
    }, 3000);

    // The frames hold zero bytes: search them as bytes.
    const std::string bytes ((const char*) received.getData(), received.getDataSize());
    const auto has = [&bytes] (const char* t) { return bytes.find (t) != std::string::npos; };

    EXPECT_TRUE (has ("text"));
    EXPECT_TRUE (has ("{\"a\": 1}") || has ("{\"a\":1}"));
    EXPECT_TRUE (has ("buffer"));
    EXPECT_FALSE (has ("number"));
    EXPECT_FALSE (has ("array"));
}

TEST_F (ScriptWebViewRig, AWebSocketMessageReachesTheScriptAndNeverARecompiledView)
{
    compileInterface ("wv.setEnableWebSocket(-1);\n"
                      "var received = \"\";\n"
                      "wv.setWebSocketCallback(function (m) { received = m; });");

    auto* server = data()->getServer();
    ASSERT_NE (server, nullptr);

    juce::StreamingSocket client;

    if (! server->isListening() || ! client.connect ("127.0.0.1", server->getPort(), 2000))
        GTEST_SKIP() << "the random port was taken";

    const juce::String request ("GET / HTTP/1.1\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: " + WebViewData::getPageOrigin() + "\r\n\r\n");
    client.write (request.toRawUTF8(), (int) request.getNumBytesAsUTF8());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return server->getNumClients() == 1; }, 3000));

    const auto sendText = [&] (const std::string& text)
    {
        // 0x81 marks a final text frame and the next byte is its length, 5 for "hello". This
        // one-byte form covers texts of up to 125 bytes.
        std::string frame { (char) 0x81, (char) text.size() };
        frame += text;
        client.write (frame.data(), (int) frame.size());
    };

    sendText ("hello");
    EXPECT_TRUE (runMessageLoopUntil ([&] { return eval ("received").toString() == "hello"; }, 3000));

    // The recompiled script's view has no callback: the old function must not reach anything.
    compileInterface ("var received = \"\";");
    sendText ("after recompile");
    // No arrival is expected, so there is no condition to wait for; 200 ms of message loop give a
    // late delivery the chance to show.
    testing::runMessageLoopFor (200);
    EXPECT_EQ (eval ("received").toString(), "");
}

} // namespace orvo::testing

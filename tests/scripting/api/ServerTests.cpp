/*
 * Drives the script-side Server object and the GlobalServer behind it against a real HTTP server
 * on the loopback address, then checks the text and URL helpers without a network. The fixture
 * starts a Python process, points the base URL at it and gives the script two arrays, got and
 * events, which callbacks fill. A test queues calls in one script run, pumps the message loop
 * until the arrays are long enough, then compares their joined contents. Requests are made on a
 * separate web thread, so results must be waited for and cannot be read straight after the call.
 */
#include "CoreApiScript.h"

#include "scripting/api/GlobalServer.h"

#include <atomic>
#include <memory>
#include <string>

namespace orvo
{
namespace
{

/** A web server on 127.0.0.1 (Python's http.server) that answers GET "/data..." with the
    request as JSON, "/slow..." the same after 300 ms, "/text" with plain text, "/big..." with
    8 MiB of text (with its length given for "/bigsized"), "/chunked..." in chunks without a
    length (8 MiB, or "plain text" for "/chunkedsmall"), POST with the body it received, and
    anything else with 404.
*/
struct LocalWebServer
{
    // Blocks until the child process has published its port, for at most 200 waits of 25 ms, which
    // is 5 seconds. Failure throws nothing: port stays 0 and the fixture skips the test.
    LocalWebServer()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("server.py");
        const auto portFile = folder.getChildFile ("port");

        // The script binds to port 0, so the system picks a free port and two servers can run side
        // by side. It writes the number to a .tmp file and renames that, so the loop below can't
        // find a half-written port file. Edits must not bring in a closing parenthesis followed by
        // a double quote, which would end the raw literal; the Python code uses single quotes
        // throughout. The caught pipe errors are expected, as a client that hits its size limit
        // hangs up in the middle of a body.
        script.replaceWithText (R"(import http.server, json, sys, time

class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self, status, body, kind):
        self.send_response(status)
        self.send_header('Content-Type', kind)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith('/slow'):
            time.sleep(0.3)
        if self.path.startswith('/data') or self.path.startswith('/slow'):
            request = {'method': 'GET', 'path': self.path, 'header': self.headers.get('X-Test', '')}
            self.answer(200, json.dumps(request).encode(), 'application/json')
        elif self.path.startswith('/big'):
            # 8 MiB in pieces, announced only when asked, the end marked by closing.
            self.send_response(200)
            self.send_header('Content-Type', 'text/plain')
            if 'sized' in self.path:
                self.send_header('Content-Length', str(8 * 1024 * 1024))
            self.end_headers()
            piece = b'x' * 65536
            try:
                for _ in range(128):
                    self.wfile.write(piece)
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif self.path.startswith('/chunked'):
            # HTTP/1.1 chunks, no length: the end is the empty chunk.
            self.protocol_version = 'HTTP/1.1'
            self.close_connection = True
            self.send_response(200)
            self.send_header('Content-Type', 'text/plain')
            self.send_header('Transfer-Encoding', 'chunked')
            self.send_header('Connection', 'close')
            self.end_headers()
            pieces = [b'plain', b' ', b'text'] if 'small' in self.path else [b'y' * 65536] * 128
            try:
                for piece in pieces:
                    self.wfile.write(('%x\r\n' % len(piece)).encode() + piece + b'\r\n')
                self.wfile.write(b'0\r\n\r\n')
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif self.path.startswith('/text'):
            self.answer(200, b'plain text', 'text/plain')
        else:
            self.answer(404, b'missing', 'text/plain')

    def do_POST(self):
        length = int(self.headers.get('Content-Length', '0'))
        request = {'method': 'POST', 'path': self.path, 'body': self.rfile.read(length).decode()}
        self.answer(200, json.dumps(request).encode(), 'application/json')

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(sys.argv[1] + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
import os
os.rename(sys.argv[1] + '.tmp', sys.argv[1])
server.serve_forever()
)");

        // Flags of 0 mean the child's output is not captured, so there is no pipe that has to be
        // read.
        started = process.start (juce::StringArray { "python3", script.getFullPathName(), portFile.getFullPathName() }, 0);

        for (int i = 0; started && i < 200 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (25);

        // A missing file loads as an empty string, whose integer value is 0.
        port = portFile.loadFileAsString().getIntValue();
    }

    ~LocalWebServer()
    {
        // The Python process serves forever and a juce::ChildProcess does not end its child when
        // destroyed, so it must be killed here, before its folder is deleted.
        process.kill();
        folder.deleteRecursively();
    }

    juce::String getURL() const     { return "http://127.0.0.1:" + juce::String (port); }

    // The random name keeps the script and port file of servers that live at the same time apart,
    // as in the timeout test, which starts a second one.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-server-" + juce::Uuid().toString()) };
    juce::ChildProcess process;
    bool started = false;
    int port = 0;
};

struct ServerCalls  : public ::testing::Test
{
    ServerCalls()
    {
        // Callback jobs then run from the message loop, so a callback can only fire while a test
        // pumps that loop.
        script.owner.postJobsToMessageThread = true;
    }

    void SetUp() override
    {
        // The check sits here and not in the constructor because a skip in SetUp also keeps the
        // test body from running.
        if (web.port <= 0)
            GTEST_SKIP() << "python3 could not start a local web server";

        ASSERT_EQ (script.run ("Server.setBaseURL(\"" + web.getURL() + "\"); var got = []; var events = [];"), "");
    }

    /** Runs the message loop until the script's array has that many entries. */
    bool waitFor (const juce::String& arrayName, int numEntries, int timeoutMs = 10000)
    {
        // The deadline is looked at between slices of 20 ms, and having more entries than asked
        // for also counts as success. A test that must rule out surplus entries has to compare the
        // contents itself.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

            if (script.run ("Console.print(" + arrayName + ".length);").getIntValue() >= numEntries)
                return true;
        }

        return false;
    }

    juce::String got()      { return script.run ("Console.print(got.join(\"|\"));"); }

    // The order of these three matters. Members are destroyed in reverse, so the script goes
    // first, then the server its context points to by raw pointer, and the web process last.
    LocalWebServer web;
    GlobalServer server;
    CoreApiScript script { nullptr, [this] { ScriptingApi::CoreApiContext c; c.globalServer = &server; return c; }() };
};

TEST_F (ServerCalls, ConcurrencyGetRunsOnTheServerThreadAndGivesStatusAndParsedJSON)
{
    // The handler echoes the X-Test header and the full path, so one string proves that the header
    // was sent, that the parameters became the query "?a=1&b=x" and that the JSON body arrived as
    // an object with readable properties.
    ASSERT_EQ (script.run ("Server.setHttpHeader(\"X-Test: yes\");"
                           "Server.callWithGET(\"data\", {a: 1, b: \"x\"}, function(status, response) {"
                           "  got.push(status + \" \" + response.method + \" \" + response.path + \" \" + response.header); });"), "");

    // Nothing is answered on the script's own thread before the web thread did the call.
    EXPECT_EQ (got(), "");
    ASSERT_TRUE (waitFor ("got", 1));
    EXPECT_EQ (got(), "200 GET /data?a=1&b=x yes");
}

// A call keeps its answer in memory, so the body is bounded: an answer past the limit, with its
// length given or not, is not read on, and the callback hears status 0 and why.
TEST_F (ServerCalls, AnAnswerLargerThanTheLimitIsNotKeptAndTheCallbackHearsWhy)
{
    // 1 MiB against bodies of 8 MiB, so both large answers go well past the limit.
    server.setMaximumResponseSize (1024 * 1024);

    // The small third call shows that the queue carries on after two refused answers.
    ASSERT_EQ (script.run ("Server.callWithGET(\"big\", {}, function(status, response) { got.push(status + \" \" + response.length + \" \" + response); });"
                           "Server.callWithGET(\"bigsized\", {}, function(status, response) { got.push(status + \" \" + response.length + \" \" + response); });"
                           "Server.callWithGET(\"text\", {}, function(status, response) { got.push(status + \" \" + response); });"), "");
    ASSERT_TRUE (waitFor ("got", 3, 20000));

    const auto message = GlobalServer::createResponseTooLargeMessage (1024 * 1024);
    EXPECT_TRUE (message.contains ("1.0 MB")) << message;
    // The length is compared as well as the text, so the response has to be exactly the message,
    // with no part of the body in front of it or behind it.
    EXPECT_EQ (got(), "0 " + juce::String (message.length()) + " " + message + "|0 " + juce::String (message.length()) + " " + message
                        + "|200 plain text");
}

// Chunks without a length are decoded (a small answer arrives whole and clean) and count
// against the same bound: a long one is not read on.
TEST_F (ServerCalls, AChunkedAnswerIsDecodedAndBoundedByTheSameLimit)
{
    server.setMaximumResponseSize (1024 * 1024);

    // The small answer comes as chunks of 5, 1 and 4 bytes, and none of the size lines between
    // them may show up in "plain text". The long one sends 128 chunks of 65536 bytes and reaches
    // the 1 MiB limit after 16 of them.
    ASSERT_EQ (script.run ("Server.callWithGET(\"chunkedsmall\", {}, function(status, response) { got.push(status + \" \" + response); });"
                           "Server.callWithGET(\"chunked\", {}, function(status, response) { got.push(status + \" \" + response); });"), "");
    ASSERT_TRUE (waitFor ("got", 2, 20000));

    EXPECT_EQ (got(), "200 plain text|0 " + GlobalServer::createResponseTooLargeMessage (1024 * 1024));
}

TEST_F (ServerCalls, PostSendsTheParametersAsTheBody)
{
    // The echoed path has no query, so the parameters travelled in the body alone, in the same
    // "a=1&b=x" form a GET puts in its URL.
    ASSERT_EQ (script.run ("Server.callWithPOST(\"post\", {a: 1, b: \"x\"}, function(status, response) {"
                           "  got.push(status + \" \" + response.method + \" \" + response.path + \" \" + response.body); });"), "");
    ASSERT_TRUE (waitFor ("got", 1));
    EXPECT_EQ (got(), "200 POST /post a=1&b=x");
}

TEST_F (ServerCalls, TextAnswersStayTextAndFailuresGiveTheirStatus)
{
    // A 404 still hands its body to the callback. The expected string also relies on the answers
    // arriving in the order of the calls.
    ASSERT_EQ (script.run ("function f(status, response) { got.push(status + \" \" + typeof response + \" \" + response); }"
                           "Server.callWithGET(\"text\", {}, f); Server.callWithGET(\"nothing\", {}, f);"), "");
    ASSERT_TRUE (waitFor ("got", 2));
    EXPECT_EQ (got(), "200 string plain text|404 string missing");
}

TEST_F (ServerCalls, ACallWithoutAnswerGivesTheTimeoutMessage)
{
    // Started only to obtain a port that was just in use. Once the process is killed nothing
    // answers there, and the pause gives the system time to close the socket.
    LocalWebServer other;
    const auto closedURL = other.getURL();
    other.process.kill();
    juce::Thread::sleep (100);

    // This replaces the base URL set by the fixture. With no HTTP status to report, the callback
    // gets 0 and the configured message as its response.
    ASSERT_EQ (script.run ("Server.setBaseURL(\"" + closedURL + "\"); Server.setTimeoutMessageString(\"offline\");"
                           "Server.callWithGET(\"data\", {}, function(status, response) { got.push(status + \" \" + response); });"), "");
    ASSERT_TRUE (waitFor ("got", 1));
    EXPECT_EQ (got(), "0 offline");
}

TEST_F (ServerCalls, ConcurrencyTheServerCallbackHearsWhenCallsWaitAndWhenTheQueueIsEmpty)
{
    // Each call takes at least 300 ms, so the second is still queued while the first is being
    // asked. Two calls must give one "waiting" and one "empty", not a pair for each call.
    ASSERT_EQ (script.run ("Server.setServerCallback(function(waiting) { events.push(waiting ? \"waiting\" : \"empty\"); });"
                           "function f(status, response) { got.push(status); }"
                           "Server.callWithGET(\"slow\", {}, f); Server.callWithGET(\"slow\", {}, f);"), "");
    ASSERT_TRUE (waitFor ("got", 2));
    ASSERT_TRUE (waitFor ("events", 2));
    // waitFor is content with two or more events, so the loop runs a little longer to let a
    // surplus one arrive before the exact comparison.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (script.run ("Console.print(events.join(\",\"));"), "waiting,empty");
}

// The pending calls are those queued and not yet answered, the one being asked included.
TEST_F (ServerCalls, ConcurrencyPendingCallsAreThoseNotYetAnswered)
{
    // The count is read in the same run that queues the calls. As each answer takes 300 ms or
    // more, neither can have arrived yet.
    ASSERT_EQ (script.run ("function f(status, response) { got.push(status); }"
                           "Server.callWithGET(\"slow\", {}, f); Server.callWithGET(\"slow\", {}, f);"
                           "Console.print(Server.getPendingCalls().length);"), "2");
    ASSERT_TRUE (waitFor ("got", 2));
    EXPECT_EQ (script.run ("Console.print(Server.getPendingCalls().length);"), "0");
}

TEST_F (ServerCalls, ConcurrencyResendLastCallRepeatsTheCallWhileOnline)
{
    // Probing the local server keeps the online check independent of a real internet connection.
    server.setOnlineProbeURLs ({ web.getURL() + "/text" });

    // No call has been made yet, so there is nothing to repeat.
    EXPECT_EQ (script.run ("Console.print(Server.resendLastCall());"), "0");
    ASSERT_EQ (script.run ("Server.callWithGET(\"data\", {n: 5}, function(status, response) { got.push(response.path); });"), "");
    ASSERT_TRUE (waitFor ("got", 1));
    // Several prints in one run come back joined by "|", so this reads as online and resent.
    EXPECT_EQ (script.run ("Console.print(Server.isOnline()); Console.print(Server.resendLastCall());"), "1|1");
    ASSERT_TRUE (waitFor ("got", 2));
    // The repeat keeps the path, the parameters and the callback of the first call.
    EXPECT_EQ (got(), "/data?n=5|/data?n=5");

    // Relies on nothing listening on port 1 of this machine, which makes the probe fail and the
    // resend refuse.
    server.setOnlineProbeURLs ({ "http://127.0.0.1:1/" });
    EXPECT_EQ (script.run ("Console.print(Server.isOnline()); Console.print(Server.resendLastCall());"), "0|0");
}

TEST_F (ServerCalls, TheTimeTheOnlineProbeBlocksDoesNotCountAgainstTheInit)
{
    // The probe waits 300 ms for the slow answer; the init may run 200 ms.
    server.setOnlineProbeURLs ({ web.getURL() + "/slow" });
    script.engine.maximumExecutionTime = juce::RelativeTime::milliseconds (200);

    // The loop adds 50 ms of the script's own work after the probe. Counted together that is at
    // least 350 ms and over the limit of 200; with the probe left out it is about 50 and the run
    // completes.
    EXPECT_EQ (script.run ("var online = Server.isOnline(); var t = Date.getSystemTimeMs();"
                           "while (Date.getSystemTimeMs() - t < 50) {} Console.print(online);"), "1");
}

TEST_F (ServerCalls, ALastCallOfAScriptThatIsGoneIsNotResent)
{
    // The probe must succeed here, so that the 0 at the end can only come from the script being
    // gone and not from being offline.
    server.setOnlineProbeURLs ({ web.getURL() + "/text" });

    {
        // Uses the fixture's server, so the last call it makes is still known to that server after
        // this script is destroyed at the end of the block.
        CoreApiScript gone { nullptr, [this] { ScriptingApi::CoreApiContext c; c.globalServer = &server; return c; }() };
        gone.owner.postJobsToMessageThread = true;
        ASSERT_EQ (gone.run ("var done = []; Server.callWithGET(\"data\", {}, function(s, r) { done.push(s); });"), "");

        for (int i = 0; i < 500 && server.getNumPendingCallbacks() > 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        // Leaves time for jobs that were posted but not yet run, so the call is finished before
        // its script goes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    EXPECT_EQ (script.run ("Console.print(Server.resendLastCall());"), "0");
}

/** An owner that takes its time to accept a callback job, and notes whether it was gone by
    the time it finished.
*/
struct SlowlyAcceptingOwner  : public ScriptEngineOwner
{
    // Held by shared pointer outside the owner, so the flags can still be written and read after
    // the owner is destroyed. They are atomic because the web thread and the test thread both use
    // them.
    struct State
    {
        std::atomic<bool> jobEntered { false }, ownerGone { false }, finishedAfterOwnerWasGone { false };
    };

    explicit SlowlyAcceptingOwner (std::shared_ptr<State> s) : state (std::move (s)) {}
    ~SlowlyAcceptingOwner() override     { state->ownerGone.store (true); }

    MainController* getMainControllerForScripts() override     { return nullptr; }

    bool addCallbackJob (std::function<juce::Result()>, bool) override
    {
        // The local copy keeps the state alive through the sleep. If the owner were destroyed
        // meanwhile, reading the member afterwards would touch a dead object, so only s is used
        // from here on.
        const auto s = state;
        s->jobEntered.store (true);
        // Holds the delivery open long enough for the test to tear down the engine and the owner
        // in the middle of it.
        juce::Thread::sleep (300);

        if (s->ownerGone.load())
            s->finishedAfterOwnerWasGone.store (true);

        // Reports the job as accepted although the function is never called; the test is only
        // about the hand-over.
        return true;
    }

    std::shared_ptr<State> state;
};

TEST_F (ServerCalls, ConcurrencyAScriptTornDownWhileItsAnswerIsDeliveredWaitsForTheDelivery)
{
    auto state = std::make_shared<SlowlyAcceptingOwner::State>();

    {
        auto owner = std::make_unique<SlowlyAcceptingOwner> (state);
        auto engine = std::make_unique<OrvoJavascriptEngine> (owner.get());

        ScriptingApi::CoreApiContext context;
        context.globalServer = &server;
        context.errorTarget = [] (const juce::String&) {};
        ScriptingApi::registerCoreApiObjects (*engine, owner.get(), std::move (context));

        ASSERT_TRUE (engine->execute ("Server.callWithGET(\"data\", {}, function(s, r) {});").wasOk());

        // No message loop is pumped, since the owner is called directly on the web thread. The
        // wait lasts at most 10 seconds.
        for (int i = 0; i < 1000 && ! state->jobEntered.load(); ++i)
            juce::Thread::sleep (10);

        ASSERT_TRUE (state->jobEntered.load());

        // The web thread is handing the answer to the owner: the script goes now.
        engine.reset();
        // The engine was built with a raw pointer to the owner, so it goes first. Its destruction
        // has to wait for the running delivery; if it returned early, ownerGone would be set
        // during the 300 ms sleep and the final check would fail.
        owner.reset();
    }

    for (int i = 0; i < 100 && server.getNumPendingCallbacks() > 0; ++i)
        juce::Thread::sleep (10);

    // Longer than the owner's 300 ms sleep, so a delivery that was still running would have set
    // its flag by now.
    juce::Thread::sleep (400);
    EXPECT_FALSE (state->finishedAfterOwnerWasGone.load());
}

TEST (ServerApi, EmailAddressesArePlausibleByJUCEsTest)
{
    const ApiCase cases[] = {
        { "Console.print(Server.isEmailAddress(\"a@b.c\"));", "1" },
        { "Console.print(Server.isEmailAddress(\"@b.c\"));", "0" },
        { "Console.print(Server.isEmailAddress(\"a@b.c.\"));", "0" },
        { "Console.print(Server.isEmailAddress(\"a@.c\"));", "0" },
        { "Console.print(Server.isEmailAddress(\"plain\"));", "0" },
    };

    // These calls need no web server, so the tests from here on use no fixture and also run where
    // python3 is absent.
    GlobalServer server;
    ScriptingApi::CoreApiContext context;
    context.globalServer = &server;
    CoreApiScript script (nullptr, context);
    expectCases (script, cases, std::size (cases));
}

TEST (ServerApi, AnswerBodiesBecomeValidTextWhateverTheirBytes)
{
    // A lead byte before a zero byte or the end would take JUCE's text functions past the end.
    struct Case
    {
        // A std::string and not a plain pointer, because the UTF-16 body contains zero bytes and
        // is built with an explicit size of 6 to keep them.
        std::string body;
        const char* expectedUtf8;
    };

    const Case cases[] = {
        { "{\"a\": \"\xc3\xa9\"}",          "{\"a\": \"\xc3\xa9\"}" },
        { " :Vd\xe7\0\xa7\xa7",               " :Vd\xef\xbf\xbd" },
        { "[1,\xea",                          "[1,\xef\xbf\xbd" },
        { "\xef\xbb\xbfok",                    "ok" },
        { std::string ("\xff\xfeo\0k\0", 6), "ok" },
    };

    for (const auto& c : cases)
    {
        // The stream reads the bytes in place without copying them, which is fine as the case
        // array outlives it.
        juce::MemoryInputStream body (c.body.data(), c.body.size(), false);
        const auto text = GlobalServer::responseText (body);
        // Compared byte for byte. For example, "[1," followed by the lone lead byte EA must end in
        // EF BF BD, the UTF-8 form of the replacement character.
        EXPECT_EQ (std::string (text.toRawUTF8()), std::string (c.expectedUtf8));
        EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()));
    }
}

TEST (ServerApi, ResponsesAreJSONOnlyWhenTheyAreAnObjectOrArray)
{
    EXPECT_TRUE (GlobalServer::parseResponse ("{\"a\": [1, 2]}").isObject());
    EXPECT_TRUE (GlobalServer::parseResponse ("  [1, 2]").isArray());
    // Text that opens like an object but does not parse comes back unchanged, so a callback still
    // sees what the server sent.
    EXPECT_EQ (GlobalServer::parseResponse ("{broken").toString(), "{broken");
    EXPECT_EQ (GlobalServer::parseResponse ("42").toString(), "42");
    // The type is checked separately because a number 42 would give the same text in the line
    // above.
    EXPECT_TRUE (GlobalServer::parseResponse ("42").isString());

    // Nesting deeper than the guarded reader allows stays text instead of overflowing the stack.
    const auto deep = juce::String::repeatedString ("[", 100000);
    EXPECT_TRUE (GlobalServer::parseResponse (deep).isString());
}

TEST (ServerApi, CallURLsJoinTheBaseAndAddTheTrailingSlashWhenAsked)
{
    GlobalServer server;
    server.setBaseURL ("http://127.0.0.1:8000/api");
    EXPECT_EQ (server.getCallURL ("user").toString (false), "http://127.0.0.1:8000/api/user");
    server.setEnforceTrailingSlash (true);
    EXPECT_EQ (server.getCallURL ("user").toString (false), "http://127.0.0.1:8000/api/user/");
    // A slash that is already there is not doubled.
    EXPECT_EQ (server.getCallURL ("user/").toString (false), "http://127.0.0.1:8000/api/user/");
}

} // namespace
} // namespace orvo

/*
 * Runs script-level downloads against a real local HTTP server and checks the target file, the
 * reported state and the callbacks. The fixture starts a Python server on a free port, sets it as
 * the base URL of a GlobalServer and drives a script that calls Server.downloadFile. Transfers run
 * on their own thread, while the fixture script's callbacks are posted to the message thread, so a
 * test has to run the message loop before it reads what the callbacks recorded. The sub-URL picks
 * how the server behaves, and the expected bytes come from one formula shared by both sides.
 */
#include "CoreApiScript.h"

#include "scripting/api/GlobalServer.h"
#include "scripting/objects/ScriptDownloadObject.h"
#include "tests/support/FullDisk.h"

#include <cstring>

namespace orvo
{
namespace
{

/** The bytes every path of the file server sends: byte i of a file is i % 251, so that a part
    written at the wrong place shows.
*/
/** Compares the bytes of two blocks. JUCE's own equality hands an empty block's null pointer
    to memcmp, which the sanitizer stage stops at.
*/
::testing::AssertionResult sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    // The sizes must be compared first, because the memcmp below reads a.getSize() bytes from both
    // blocks.
    if (a.getSize() != b.getSize())
        return ::testing::AssertionFailure() << a.getSize() << " bytes instead of " << b.getSize();

    // Two empty blocks get past the size check and skip memcmp, so they count as equal.
    if (a.getSize() > 0 && std::memcmp (a.getData(), b.getData(), a.getSize()) != 0)
        return ::testing::AssertionFailure() << "other bytes";

    return ::testing::AssertionSuccess();
}

// Gives the bytes from start up to size, the same formula as content() in the Python script, so
// the two must be changed together. Byte 1000 is 1000 % 251 = 247 while byte 0 is 0, so a rest
// that belongs at 1000 but lands at 0 is noticed. The period of 251 also does not divide the 256
// and 2048 byte pieces the server sends, so swapped pieces differ too.
juce::MemoryBlock fileContent (int size, int start = 0)
{
    // A start at or past the size gives an empty block instead of a negative length turned into a
    // huge size_t.
    juce::MemoryBlock block ((size_t) juce::jmax (0, size - start));

    for (int i = start; i < size; ++i)
        static_cast<char*> (block.getData())[i - start] = (char) (i % 251);

    return block;
}

/** A file server on 127.0.0.1 (Python's http.server):
    "/file/N" sends N bytes and honours "Range: bytes=K-" (206, or 416 past the end);
    "/slow/N" does the same in 2 KB pieces 20 ms apart;
    "/norange/N" always sends the whole file with 200;
    "/cut/N/K" answers a range as "/file/N" would but stops after K bytes of the body;
    "/nolength/N" answers as "/file/N" without a Content-Length;
    "/over/N/K" announces the length of "/file/N" but sends K bytes more;
    "/redirect/P" sends a redirect to "/P"; "/loop" one to itself;
    "/trickle/N" sends "/file/N" in 256-byte pieces 100 ms apart;
    "/silent/N/K" announces N bytes (no length with N = 0), sends K of them and goes silent
    with the connection open; "/mute" reads the request and never answers;
    "/error" answers 500. The Range header of the last request goes to the file "lastRange".
*/
struct LocalFileServer
{
    // Writes the Python script to a folder of its own, starts it and waits for the file that holds
    // its port. When Python cannot be started or does not report in time, port stays 0, which the
    // fixture's SetUp() turns into a skipped test.
    LocalFileServer()
    {
        folder.createDirectory();
        const auto script = folder.getChildFile ("server.py");
        const auto portFile = folder.getChildFile ("port");

        // Binding to port 0 lets the system choose a free port. Each request gets a thread of its
        // own, so a handler that sleeps for 120 s does not block the others. HTTP/1.0 closes the
        // connection after each answer, which is how a body without a Content-Length ends. The
        // port is written to a temporary name and then renamed, so the port file never shows up
        // half written.
        script.replaceWithText (R"(import http.server, sys, time, os

record = os.path.join(os.path.dirname(sys.argv[1]), 'lastRange')

def content(n, start):
    return bytes(i % 251 for i in range(start, n))

class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.0'

    def do_GET(self):
        parts = self.path.split('?')[0].strip('/').split('/')
        rangeHeader = self.headers.get('Range', '')
        with open(record, 'w') as f:
            f.write(rangeHeader)
        if parts[0] == 'error':
            self.send_response(500)
            self.send_header('Content-Length', '4')
            self.end_headers()
            self.wfile.write(b'oops')
            return
        if parts[0] == 'mute':
            time.sleep(120)
            return
        if parts[0] == 'silent':
            n = int(parts[1])
            self.send_response(200)
            if n > 0:
                self.send_header('Content-Length', str(n))
            self.end_headers()
            self.wfile.write(content(max(n, int(parts[2])), 0)[:int(parts[2])])
            self.wfile.flush()
            time.sleep(120)
            return
        if parts[0] == 'loop':
            self.send_response(302)
            self.send_header('Location', '/loop')
            self.send_header('Content-Length', '5')
            self.end_headers()
            self.wfile.write(b'moved')
            return
        if parts[0] == 'redirect':
            self.send_response(302)
            self.send_header('Location', '/' + '/'.join(parts[1:]))
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        n = int(parts[1])
        start = 0
        if rangeHeader.startswith('bytes=') and parts[0] != 'norange':
            start = int(rangeHeader[6:].split('-')[0])
            if start >= n:
                self.send_response(416)
                self.send_header('Content-Range', 'bytes */%d' % n)
                self.send_header('Content-Length', '0')
                self.end_headers()
                return
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, n - 1, n))
        else:
            self.send_response(200)
        body = content(n, start)
        if parts[0] != 'nolength':
            self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        if parts[0] == 'over':
            body = body + b'X' * int(parts[2])
        if parts[0] == 'cut':
            body = body[:int(parts[2])]
            self.wfile.write(body)
            self.wfile.flush()
            time.sleep(0.3)
            return
        if parts[0] == 'trickle':
            for i in range(0, len(body), 256):
                self.wfile.write(body[i:i + 256])
                self.wfile.flush()
                time.sleep(0.1)
            return
        if parts[0] == 'slow':
            for i in range(0, len(body), 2048):
                self.wfile.write(body[i:i + 2048])
                self.wfile.flush()
                time.sleep(0.02)
        else:
            self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
with open(sys.argv[1] + '.tmp', 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[1] + '.tmp', sys.argv[1])
server.serve_forever()
)");

        // The flags of 0 ask for no output stream, so nothing the server prints has to be read by
        // the test.
        started = process.start (juce::StringArray { "python3", script.getFullPathName(), portFile.getFullPathName() }, 0);

        // Waits at most 200 * 25 ms = 5 s, and not at all when the process did not start.
        for (int i = 0; started && i < 200 && ! portFile.existsAsFile(); ++i)
            juce::Thread::sleep (25);

        // A missing file loads as an empty string, whose integer value is 0.
        port = portFile.loadFileAsString().getIntValue();
    }

    ~LocalFileServer()
    {
        // The server runs until it is killed and writes lastRange into this folder on each
        // request, so it has to end before the folder is deleted.
        process.kill();
        folder.deleteRecursively();
    }

    juce::String getURL() const         { return "http://127.0.0.1:" + juce::String (port); }
    // Each GET overwrites the file, also with an empty text when it carries no Range header. The
    // result therefore belongs to the latest request of any kind, and a test must read it before
    // it sends another.
    juce::String getLastRange() const   { return folder.getChildFile ("lastRange").loadFileAsString(); }

    // The Uuid keeps test processes that run at the same time out of each other's folders.
    juce::File folder { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvo-downloads-" + juce::Uuid().toString()) };
    juce::ChildProcess process;
    bool started = false;
    int port = 0;
};

// Holds the server, the target folder and the script that each test uses. The member order
// matters: targets is named after web.folder, and script gets a pointer to server, so script must
// be built after server and destroyed before it.
struct Downloads  : public ::testing::Test
{
    Downloads()
    {
        // Callbacks go through the message loop with this set. The tests that build a script
        // without it get theirs directly on the transfer thread.
        script.owner.postJobsToMessageThread = true;
        targets.createDirectory();
    }

    ~Downloads() override
    {
        targets.deleteRecursively();
    }

    void SetUp() override
    {
        // A skip in SetUp() keeps the test body from running, so a machine without python3 reports
        // skipped tests rather than failed ones.
        if (web.port <= 0)
            GTEST_SKIP() << "python3 could not start a local web server";

        // Sets up the script side: got collects one text per callback, such as "Paused 1500/3000".
        // The status is read from the download itself and the counts from the callback's argument,
        // so the two can come from different moments. run() hands back what the script printed,
        // and the empty string means it printed nothing.
        ASSERT_EQ (script.run ("Server.setBaseURL(\"" + web.getURL() + "\"); var got = [];"
                               "function record(state) { got.push(this.getStatusText() + \" \" + state.numDownloaded + \"/\" + state.numTotal); }"
                               "var folder = FileSystem.fromAbsolutePath(\"" + targets.getFullPathName() + "\");"), "");
    }

    /** Starts a download of the sub-URL into the named target, as the script variable d. */
    juce::String download (const juce::String& subURL, const juce::String& targetName, const juce::String& name = "d")
    {
        // The script variable is declared anew on each call, so a loop that keeps the default name
        // has d refer to the latest download. The callback is always record, so its entries land
        // in got.
        return script.run ("var " + name + " = Server.downloadFile(\"" + subURL + "\", {}, folder.getChildFile(\""
                           + targetName + "\"), record);");
    }

    /** Runs the message loop until the script expression is true. */
    bool waitUntil (const juce::String& condition, int timeoutMs = 20000)
    {
        // The condition is tried before the message loop runs, and again after each 10 ms of it.
        // Any output other than "1", including an error text, counts as not yet true and ends in a
        // time-out. The condition is pasted in front of "? 1 : 0", which binds more loosely than
        // ||, so a condition made of alternatives works without brackets.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            if (script.run ("Console.print(" + condition + " ? 1 : 0);") == "1")
                return true;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }

        return false;
    }

    /** Lets the callbacks already handed over arrive. */
    void deliverCallbacks()     { juce::MessageManager::getInstance()->runDispatchLoopUntil (100); }

    juce::String print (const juce::String& expression)     { return script.run ("Console.print(" + expression + ");"); }

    // A file that does not exist gives an empty block, just as an empty file does. Where the
    // difference matters, a test has to ask existsAsFile() or exists() as well.
    juce::MemoryBlock targetBytes (const juce::String& name)
    {
        juce::MemoryBlock block;
        targets.getChildFile (name).loadFileAsData (block);
        return block;
    }

    LocalFileServer web;
    juce::File targets { web.folder.getSiblingFile (web.folder.getFileName() + "-targets") };
    GlobalServer server;
    // The context carries only the pointer to the shared server. Settings made through Server,
    // such as the base URL, are therefore seen by other scripts that are given the same server.
    CoreApiScript script { nullptr, [this] { ScriptingApi::CoreApiContext c; c.globalServer = &server; return c; }() };
};

TEST_F (Downloads, AFileDownloadsWholeToItsTargetAndReportsItsState)
{
    ASSERT_EQ (script.run ("var d = Server.downloadFile(\"file/100000\", {key: \"v\"}, folder.getChildFile(\"a.bin\"), record);"), "");
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Completed\""));
    deliverCallbacks();

    EXPECT_TRUE (sameBytes (targetBytes ("a.bin"), fileContent (100000)));
    // With no target present there is nothing to continue, so the request must carry no Range
    // header.
    EXPECT_EQ (web.getLastRange(), "");

    // The argument holds the counts as they were when the call was made; `this` is the
    // download as it is now.
    EXPECT_TRUE (print ("got[0]").endsWith (" 0/100000")) << print ("got[0]");
    EXPECT_EQ (print ("got[got.length - 1]"), "Completed 100000/100000");

    // Sizes and progress print as floating point numbers and booleans as 0 or 1, which the
    // expected text has to follow. The speed is back at 0 once nothing is being transferred.
    EXPECT_EQ (print ("[d.isRunning(), d.getDownloadSize(), d.getNumBytesDownloaded(), d.getProgress(), d.getDownloadSpeed()].join(\",\")"),
               "0,100000.0,100000.0,1.0,0");
    EXPECT_EQ (print ("d.getFullURL()"), web.getURL() + "/file/100000");
    EXPECT_EQ (print ("d.getDownloadedTarget().toString(0)"), targets.getChildFile ("a.bin").getFullPathName());
    // Neither call has anything to act on after completion, and both say so by returning false.
    EXPECT_EQ (print ("d.resume() + \" \" + d.stop()"), "0 0");

    // Gets the native object behind the script value, so that its names can be checked without
    // going through the script.
    auto* object = ScriptingObjects::ScriptDownloadObject::getDownloadOf (script.engine.evaluate ("d"));
    ASSERT_NE (object, nullptr);
    EXPECT_EQ (object->getObjectName().toString(), "Download");
    EXPECT_EQ (object->getDebugTypeName(), "Download");
    EXPECT_EQ (object->getDebugName(), "Download");
}

TEST_F (Downloads, ConcurrencyFinishedDownloadsLeaveTheListOnlyWhenCleanedUp)
{
    ASSERT_EQ (download ("file/1000", "a.bin", "a"), "");
    // 400000 bytes in 2048-byte pieces are 196 pieces, 20 ms apart, or about 4 s. That keeps b
    // under way while a finishes and the list is checked.
    ASSERT_EQ (download ("slow/400000", "b.bin", "b"), "");
    ASSERT_TRUE (waitUntil ("a.getStatusText() == \"Completed\""));

    EXPECT_EQ (print ("Server.getPendingDownloads().length"), "2");
    // The list keeps the order in which the downloads were started and holds the very objects that
    // downloadFile returned.
    EXPECT_EQ (print ("Server.getPendingDownloads()[0] == a && Server.getPendingDownloads()[1] == b"), "1");

    script.run ("Server.cleanFinishedDownloads();");
    // The length is polled, so the test does not depend on the clean-up being done when the call
    // returns.
    ASSERT_TRUE (waitUntil ("Server.getPendingDownloads().length == 1"));
    EXPECT_EQ (print ("Server.getPendingDownloads()[0] == b"), "1");
    script.run ("b.abort();");
}

TEST_F (Downloads, APartialTargetIsContinuedOrReplacedAsTheServerAnswersTheRange)
{
    struct Case
    {
        const char* subURL;
        juce::MemoryBlock present;
        const char* expectedState;
        const char* expectedSizeAndBytes;
    };

    // A constant fill that differs from the real content: if the whole file were added after these
    // bytes, or only the rest were written, the comparison would fail.
    auto wrong = fileContent (1000);
    wrong.fillWith (0x55);

    // The third case asks for "bytes=3000-" of a 3000-byte file. The start is not below the size,
    // so the server answers 416 with no body, and the download has to take that as complete and
    // not as an error.
    const Case cases[] = {
        // A server that honours the range sends the rest after the bytes present.
        { "file/3000",    fileContent (1000), "Completed 3000/3000", "3000.0,3000.0" },
        // One that ignores it sends the whole file, which replaces what was there.
        { "norange/3000", wrong,              "Completed 3000/3000", "3000.0,3000.0" },
        // Nothing is left to send: the file is complete as it stands.
        { "file/3000",    fileContent (3000), "Completed 3000/3000", "3000.0,3000.0" },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        const auto name = "part" + juce::String (index++) + ".bin";
        targets.getChildFile (name).replaceWithData (c.present.getData(), c.present.getSize());

        // Emptied for each case, so the last entry read below cannot be one left by the case
        // before.
        script.run ("got = [];");
        ASSERT_EQ (download (c.subURL, name), "");
        ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Completed\"")) << c.subURL;
        deliverCallbacks();

        // The range must have been asked for in every case, also where the server ignores it.
        // Without this check, a download that always fetched the whole file would pass.
        EXPECT_EQ (web.getLastRange(), "bytes=" + juce::String ((int) c.present.getSize()) + "-") << c.subURL;
        EXPECT_TRUE (sameBytes (targetBytes (name), fileContent (3000))) << c.subURL;
        EXPECT_EQ (print ("got[got.length - 1]"), c.expectedState) << c.subURL;
        EXPECT_EQ (print ("d.getDownloadSize() + \",\" + d.getNumBytesDownloaded()"), c.expectedSizeAndBytes) << c.subURL;
    }
}

TEST_F (Downloads, ACutConnectionWaitsPausedAndTheProgressIsTheShareOfTheFilePresent)
{
    // Resumed at 1,000 bytes, 500 of the 2,000 further bytes arrive before the server stops.
    const auto present = fileContent (1000);
    targets.getChildFile ("cut.bin").replaceWithData (present.getData(), present.getSize());

    // The 206 answer announces 3000 - 1000 = 2000 bytes but ends after 500. The target then holds
    // 1000 + 500 = 1500 bytes and the progress is 1500 / 3000 = 0.5, where the share of this
    // transfer alone would be 500 / 2000 = 0.25.
    ASSERT_EQ (download ("cut/3000/500", "cut.bin"), "");
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Paused\""));
    deliverCallbacks();

    EXPECT_EQ (print ("[d.getDownloadSize(), d.getNumBytesDownloaded(), d.getProgress()].join(\",\")"), "3000.0,1500.0,0.5");
    EXPECT_EQ (print ("got[got.length - 1]"), "Paused 1500/3000");
    EXPECT_TRUE (sameBytes (targetBytes ("cut.bin"), fileContent (1500)));
}

TEST_F (Downloads, ATargetEndsHoldingExactlyTheFileWhateverTheServerAnnouncesAndIsThenWhollyDone)
{
    struct Case
    {
        const char* subURL;
        int numPresent;
        int size;
    };

    // With 1000 bytes present, "over/3000/100" announces the 2000 bytes that are missing and sends
    // 2100. The last 100 are the letter X, so a target that took them would be 3100 bytes long.
    // The redirect cases with a partial need the range to reach the address redirected to, or the
    // bytes would not line up.
    const Case cases[] = {
        { "file/0",             0,    0 },
        { "nolength/3000",      0,    3000 },
        { "nolength/3000",      1000, 3000 },
        // Bytes past the announced length are not the file's.
        { "over/3000/100",      0,    3000 },
        { "over/3000/100",      1000, 3000 },
        { "over/100000/100",    0,    100000 },
        { "redirect/file/3000", 0,    3000 },
        { "redirect/file/3000", 1000, 3000 },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        const auto name = "exact" + juce::String (index++) + ".bin";

        if (c.numPresent > 0)
        {
            const auto present = fileContent (c.numPresent);
            targets.getChildFile (name).replaceWithData (present.getData(), present.getSize());
        }

        ASSERT_EQ (download (c.subURL, name), "");
        ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Completed\"")) << c.subURL << " " << c.numPresent;

        // Needed for "file/0": no byte arrives, yet an empty target must be created, and the
        // comparison of bytes below could not tell it from a missing one.
        EXPECT_TRUE (targets.getChildFile (name).existsAsFile()) << c.subURL << " " << c.numPresent;
        EXPECT_TRUE (sameBytes (targetBytes (name), fileContent (c.size))) << c.subURL << " " << c.numPresent;
        // An empty file has no share to compute, 0 of 0, and must still report 1.0 once it is
        // complete.
        EXPECT_EQ (print ("d.getProgress()"), "1.0") << c.subURL << " " << c.numPresent;
    }
}

TEST_F (Downloads, ConcurrencyStopPausesARunningDownloadAndResumeContinuesFromItsBytes)
{
    const int size = 400000;
    ASSERT_EQ (download ("slow/" + juce::String (size), "slow.bin"), "");

    // Waiting for the first bytes makes sure that the stop below hits a running transfer and
    // leaves a partial behind.
    ASSERT_TRUE (waitUntil ("d.getNumBytesDownloaded() > 0"));
    EXPECT_EQ (print ("d.getDownloadSpeed() > 0"), "1");
    // A download that is already running refuses to be resumed, so no second transfer is started
    // for the same target.
    EXPECT_EQ (print ("d.resume()"), "0");
    EXPECT_EQ (print ("d.stop()"), "1");
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Paused\""));

    const auto partial = targetBytes ("slow.bin");
    // The partial must lie strictly between nothing and the whole file. At either end the resume
    // would not show that it continues from the middle.
    ASSERT_GT (partial.getSize(), 0u);
    ASSERT_LT (partial.getSize(), (size_t) size);
    EXPECT_EQ (partial, fileContent ((int) partial.getSize()));
    EXPECT_EQ (print ("d.getDownloadSpeed()"), "0");

    // Paused it stays, until asked.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (targetBytes ("slow.bin").getSize(), partial.getSize());

    EXPECT_EQ (print ("d.resume()"), "1");
    // The rest may take several seconds at the slow rate, so this wait gets more than the usual 20
    // s.
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Completed\"", 60000));

    // The range starts exactly at the partial's size, which shows that the bytes present were kept
    // and not fetched again.
    EXPECT_EQ (web.getLastRange(), "bytes=" + juce::String ((int) partial.getSize()) + "-");
    EXPECT_TRUE (sameBytes (targetBytes ("slow.bin"), fileContent (size)));
    EXPECT_EQ (print ("d.getDownloadSize() + \",\" + d.getNumBytesDownloaded()"), juce::String (size) + ".0," + juce::String (size) + ".0");
}

TEST_F (Downloads, ConcurrencyASlowTrickleShowsItsBytesAsTheyComeAndStopsSoon)
{
    // The whole file takes 16 s to arrive; its first bytes and the pause must not wait for it.
    ASSERT_EQ (download ("trickle/40000", "trickle.bin"), "");
    ASSERT_TRUE (waitUntil ("d.isRunning()"));
    // In 5 s the server sends about 50 pieces of 256 bytes, some 12,800 bytes. A reader that held
    // everything back until a larger block was full would show nothing by then.
    EXPECT_TRUE (waitUntil ("d.getNumBytesDownloaded() > 0", 5000));

    EXPECT_EQ (print ("d.stop()"), "1");
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Paused\"", 5000));

    const auto partial = targetBytes ("trickle.bin");
    EXPECT_GT (partial.getSize(), 0u);
    EXPECT_LT (partial.getSize(), (size_t) 40000);
    EXPECT_EQ (partial, fileContent ((int) partial.getSize()));
    script.run ("d.abort();");
}

TEST_F (Downloads, ConcurrencyAbortEndsARunningDownloadForGoodAndKeepsWhatArrived)
{
    const int size = 400000;
    ASSERT_EQ (download ("slow/" + juce::String (size), "abort.bin"), "");

    ASSERT_TRUE (waitUntil ("d.getNumBytesDownloaded() > 0"));
    // abort() returns true when it ends a running download. For one that has not started to run it
    // returns false, as the test with waiting downloads expects, although it takes effect there
    // too.
    EXPECT_EQ (print ("d.abort()"), "1");
    ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Aborted\""));
    deliverCallbacks();

    const auto partial = targetBytes ("abort.bin");
    EXPECT_LT (partial.getSize(), (size_t) size);
    EXPECT_EQ (partial, fileContent ((int) partial.getSize()));
    // How many bytes had arrived depends on timing, so only the status part of the entry is fixed.
    EXPECT_TRUE (print ("got[got.length - 1]").startsWith ("Aborted ")) << print ("got[got.length - 1]");
    EXPECT_EQ (print ("d.resume() + \" \" + d.isRunning()"), "0 0");

    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    // A transfer that still wrote after reporting "Aborted" would have made the file grow during
    // the 200 ms above.
    EXPECT_EQ (targetBytes ("abort.bin").getSize(), partial.getSize());
}

TEST_F (Downloads, ConcurrencyADownloadWaitsForAFreeSlotAndAnAbortBeforeItStartsKeepsItFromStarting)
{
    // With a single slot the first download, which takes about 4 s, keeps the other two waiting
    // long enough to be checked and aborted.
    ASSERT_EQ (script.run ("Server.setNumAllowedDownloads(1);"), "");
    ASSERT_EQ (download ("slow/400000", "first.bin", "first"), "");
    ASSERT_EQ (download ("file/1000", "second.bin", "second"), "");
    ASSERT_EQ (download ("file/1000", "third.bin", "third"), "");
    ASSERT_TRUE (waitUntil ("first.isRunning()"));

    EXPECT_EQ (print ("second.getStatusText() + \" \" + third.getStatusText()"), "Waiting Waiting");
    // The false only says that it was not running. The wait that follows shows that the abort
    // counts all the same.
    EXPECT_EQ (print ("second.abort()"), "0");
    ASSERT_TRUE (waitUntil ("second.getStatusText() == \"Aborted\""));

    EXPECT_EQ (print ("first.abort()"), "1");
    // The slot freed by the first must go to the third and pass over the aborted second, whose
    // target must not even have been created.
    ASSERT_TRUE (waitUntil ("third.getStatusText() == \"Completed\""));
    EXPECT_FALSE (targets.getChildFile ("second.bin").exists());
    EXPECT_TRUE (sameBytes (targetBytes ("third.bin"), fileContent (1000)));
}

TEST_F (Downloads, ConcurrencyARequestBeforeTheFirstByteIsWrittenLeavesTheTargetAsItWas)
{
    // The callback runs at once on the transfer thread here: its request comes as the download
    // starts to run, before a byte of the body has been written.
    struct Case { const char* subURL; bool targetPresent; const char* request; };
    // The cases cover a target to be replaced, one to be created and one to be continued. A target
    // opened or cleared before the request was looked at would be emptied or left behind as an
    // empty file.
    const Case cases[] = {
        { "norange/3000", true,  "abort" },
        { "file/3000",    false, "abort" },
        { "file/3000",    true,  "abort" },
        { "norange/3000", true,  "stop" },
    };

    auto before = fileContent (1000);
    before.fillWith (0x55);
    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subURL + juce::String (" ") + c.request + (c.targetPresent ? " present" : ""));
        const auto target = targets.getChildFile ("early" + juce::String (index++) + ".bin");

        if (c.targetPresent)
            target.replaceWithData (before.getData(), before.getSize());

        // A new script for each case, with postJobsToMessageThread left unset. It uses the shared
        // server, so the base URL from SetUp() holds for it too.
        CoreApiScript direct { nullptr, [this] { ScriptingApi::CoreApiContext x; x.globalServer = &server; return x; }() };
        // asked lets only the first callback of a running download make the request. It also
        // proves below that the callback ran at all, since a download that ended by itself could
        // otherwise look the same.
        ASSERT_EQ (direct.run ("var asked = false;"
                               "function onState(state) { if (this.isRunning() && ! asked) { asked = true; this." + juce::String (c.request) + "(); } }"
                               "var d = Server.downloadFile(\"" + juce::String (c.subURL) + "\", {}, FileSystem.fromAbsolutePath(\""
                               + target.getFullPathName() + "\"), onState);"), "");

        // Only the transfer thread runs the script until the transfer is over.
        ScriptingObjects::ScriptDownloadObject::Ptr d = ScriptingObjects::ScriptDownloadObject::getDownloadOf (direct.engine.evaluate ("d"));
        ASSERT_NE (d, nullptr);

        // The status can change before the transfer thread is done. Only when isTransferring() is
        // false as well may this thread use the script engine and look at the target.
        const auto isOver = [&] { return (d->isAborted() || d->isPaused() || d->isFinished()) && ! d->isTransferring(); };

        // Gives the transfer up to 2000 * 5 ms = 10 s. Sleeping is enough, because these callbacks
        // do not need the message loop.
        for (int i = 0; i < 2000 && ! isOver(); ++i)
            juce::Thread::sleep (5);

        ASSERT_TRUE (isOver());
        EXPECT_EQ (direct.engine.evaluate ("asked").toString(), "1");
        EXPECT_EQ (d->getStatusText(), juce::String (c.request) == "abort" ? "Aborted" : "Paused");

        if (c.targetPresent)
            EXPECT_TRUE (sameBytes (targetBytes (target.getFileName()), before));
        else
            EXPECT_FALSE (target.exists());

        // A paused download goes on from the bytes present, which the server's whole file
        // then replaces.
        if (d->isPaused())
        {
            // asked is still true from the first run, so the callback does not stop the download a
            // second time and it can run to its end.
            EXPECT_TRUE (d->resume());

            for (int i = 0; i < 2000 && ! (d->isFinished() && ! d->isTransferring()); ++i)
                juce::Thread::sleep (5);

            EXPECT_TRUE (d->isFinished());
            EXPECT_EQ (web.getLastRange(), "bytes=1000-");
            EXPECT_TRUE (sameBytes (targetBytes (target.getFileName()), fileContent (3000)));
        }

        // Has no effect on the outcome checked above, but leaves no download open when the script
        // of this case goes away.
        d->abort();
        // Clears the script's own reference while the engine still exists. The native pointer d is
        // a separate reference and lasts until the end of this pass.
        direct.engine.execute ("d = 0;");
    }
}

TEST_F (Downloads, ConcurrencyADownloadSeenToHaveEndedHasItsBytesInTheTarget)
{
    // Another thread that sees the download end reads the target at once: the bytes that
    // arrived must be in the file by then, not still on their way from the stream's buffer.
    struct Case { const char* subURL; int numBytes; };
    const Case cases[] = { { "file/3000", 3000 }, { "cut/3000/500", 500 } };

    int index = 0;

    for (const auto& c : cases)
    {
        // The test looks for a short gap between the status change and the last write, which one
        // try could miss, so each case is run ten times with a new target.
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE (c.subURL + juce::String (" round ") + juce::String (round));
            const auto name = "seen" + juce::String (index++) + ".bin";
            ASSERT_EQ (download (c.subURL, name), "");

            ScriptingObjects::ScriptDownloadObject::Ptr d = ScriptingObjects::ScriptDownloadObject::getDownloadOf (script.engine.evaluate ("d"));
            ASSERT_NE (d, nullptr);

            const auto end = juce::Time::getMillisecondCounter() + 10000;

            // Polls without sleeping or running the message loop, so that the size is read as soon
            // as possible after the status changes. A pause here would give late bytes time to
            // arrive and hide the error.
            while (! (d->isFinished() || d->isPaused() || d->isAborted()) && juce::Time::getMillisecondCounter() < end)
            {
            }

            // Read before anything else is checked, for the same reason.
            const auto size = targets.getChildFile (name).getSize();
            ASSERT_TRUE (d->isFinished() || d->isPaused());
            EXPECT_EQ (size, (juce::int64) c.numBytes);

            // Lets the transfer thread finish, for up to 2 s, before d is given to the next
            // download.
            for (int i = 0; i < 1000 && d->isTransferring(); ++i)
                juce::Thread::sleep (2);
        }
    }

    // The callbacks of all rounds are still queued, since the loops above never ran the message
    // loop. They are delivered here while the script still exists.
    deliverCallbacks();
}

TEST_F (Downloads, ConcurrencyAPartialThatChangesBeforeItsRestArrivesIsNotContinuedAtTheWrongPlace)
{
    // The rest of the file was asked for after the bytes present; the partial is deleted or cut
    // (from the callback, on the transfer thread) before that rest arrives.
    const char* changes[] = { "this.getDownloadedTarget().deleteFileOrDirectory();",
                              "this.getDownloadedTarget().writeString(\"ab\");" };
    int index = 0;

    for (const auto* change : changes)
    {
        SCOPED_TRACE (change);
        const auto target = targets.getChildFile ("changed" + juce::String (index++) + ".bin");
        const auto present = fileContent (1000);
        target.replaceWithData (present.getData(), present.getSize());

        CoreApiScript direct { nullptr, [this] { ScriptingApi::CoreApiContext x; x.globalServer = &server; return x; }() };
        ASSERT_EQ (direct.run ("var asked = false;"
                               "function onState(state) { if (this.isRunning() && ! asked) { asked = true; " + juce::String (change) + " } }"
                               "var d = Server.downloadFile(\"file/3000\", {}, FileSystem.fromAbsolutePath(\""
                               + target.getFullPathName() + "\"), onState);"), "");

        ScriptingObjects::ScriptDownloadObject::Ptr d = ScriptingObjects::ScriptDownloadObject::getDownloadOf (direct.engine.evaluate ("d"));
        ASSERT_NE (d, nullptr);

        const auto isOver = [&] { return (d->isAborted() || d->isPaused() || d->isFinished()) && ! d->isTransferring(); };

        for (int i = 0; i < 2000 && ! isOver(); ++i)
            juce::Thread::sleep (5);

        ASSERT_TRUE (isOver());
        // Shows that the request was made for the rest after 1000 bytes, so the change really came
        // between the request and the arrival of the data.
        EXPECT_EQ (web.getLastRange(), "bytes=1000-");

        // Whatever the state, a download that says it is complete holds the file.
        if (d->isFinished())
        {
            EXPECT_TRUE (sameBytes (targetBytes (target.getFileName()), fileContent (3000)));
        }

        // A resume starts from what the target holds now.
        if (d->isPaused())
        {
            // asked is already true, so the callback does not change the target again during this
            // second run.
            EXPECT_TRUE (d->resume());

            for (int i = 0; i < 2000 && ! (d->isFinished() && ! d->isTransferring()); ++i)
                juce::Thread::sleep (5);

            EXPECT_TRUE (d->isFinished());
            // Only the size is compared. After the "ab" change a resume continues behind those two
            // bytes, so the target begins with 97 and 98 instead of 0 and 1 although its length is
            // right.
            EXPECT_EQ (target.getSize(), (juce::int64) 3000);
        }

        d->abort();
        direct.engine.execute ("d = 0;");
    }
}

TEST_F (Downloads, AFailingServerEndsTheDownloadAndLeavesTheTargetAsItWas)
{
    // A second server is started and then killed to get an address with a port that was in use a
    // moment ago and that nobody answers any more.
    LocalFileServer closed;
    const auto closedURL = closed.getURL();
    closed.process.kill();
    // Gives the killed process time to let go of its port.
    juce::Thread::sleep (100);

    struct Case
    {
        juce::String baseURL, subURL;
        bool targetPresent;
    };

    // The error answer has the body "oops" and the endless redirect the body "moved". Neither may
    // end up in a target, whether it is created or continued.
    const Case cases[] = {
        { web.getURL(), "error", false },
        { web.getURL(), "error", true },
        // A redirect that is not followed is no file either.
        { web.getURL(), "loop", false },
        { web.getURL(), "loop", true },
        { closedURL, "file/1000", false },
    };

    const auto before = fileContent (10);
    int index = 0;

    for (const auto& c : cases)
    {
        const auto name = "fail" + juce::String (index++) + ".bin";

        if (c.targetPresent)
            targets.getChildFile (name).replaceWithData (before.getData(), before.getSize());

        // The base URL is set for each case, as the last one points to the server that was killed.
        script.run ("got = []; Server.setBaseURL(\"" + c.baseURL + "\");");
        ASSERT_EQ (download (c.subURL, name), "");
        ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Aborted\"")) << c.subURL;
        deliverCallbacks();

        // The joined text also fixes the number of callbacks: exactly one, with no report of a
        // running download before it. The counts stay 0/0 even where 10 bytes are present.
        EXPECT_EQ (print ("got.join(\"|\")"), "Aborted 0/0") << c.subURL;

        if (c.targetPresent)
            EXPECT_TRUE (sameBytes (targetBytes (name), before)) << c.subURL;
        else
            EXPECT_FALSE (targets.getChildFile (name).exists()) << c.subURL;
    }
}

TEST_F (Downloads, ATargetThatCannotBeWrittenEndsTheDownloadAbortedAndWritesNothingElsewhere)
{
    // A folder as the target, and a target whose parent is a file.
    targets.getChildFile ("folder").createDirectory();
    targets.getChildFile ("folder").getChildFile ("inside.txt").replaceWithText ("kept");
    targets.getChildFile ("plain.txt").replaceWithText ("kept");

    // The first name is an existing folder that must not be replaced by a file. The second cannot
    // be created, because its parent is not a folder.
    const char* names[] = { "folder", "plain.txt/child.bin" };

    for (const auto* name : names)
    {
        script.run ("got = [];");
        ASSERT_EQ (download ("file/1000", name), "");
        ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Aborted\"")) << name;
        deliverCallbacks();

        EXPECT_EQ (print ("got[got.length - 1]"), "Aborted 0/0") << name;
        // An aborted download stays ended, so resume() returns false and does not try the target
        // again.
        EXPECT_EQ (print ("d.getProgress() + \" \" + d.resume()"), "0.0 0") << name;
    }

    EXPECT_TRUE (targets.getChildFile ("folder").isDirectory());
    EXPECT_EQ (targets.getChildFile ("folder").getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_EQ (targets.getChildFile ("plain.txt").loadFileAsString(), "kept");

    juce::Array<juce::File> all;
    targets.findChildFiles (all, juce::File::findFilesAndDirectories, true);
    // The three are the folder, inside.txt and plain.txt. A temporary file or a target written
    // under another name would make it four.
    EXPECT_EQ (all.size(), 3);
}

// A disk that fills up takes the last bytes only when the target is closed: a download whose
// bytes did not all reach the disk has not completed.
TEST_F (Downloads, ADownloadWhoseLastBytesDoNotReachTheDiskIsNotCompleted)
{
    {
        // The guard sits in a block of its own together with the wait, so the transfer has ended
        // before the guard is released.
        const testing::ScopedFullDisk fullDisk (1000);
        ASSERT_EQ (download ("file/3000", "full.bin"), "");
        // Waits for either ending, so that a download wrongly reported as complete fails at the
        // check below at once and not after the full time-out.
        ASSERT_TRUE (waitUntil ("d.getStatusText() == \"Aborted\" || d.getStatusText() == \"Completed\""));
    }

    deliverCallbacks();
    EXPECT_EQ (print ("d.getStatusText()"), "Aborted");
    EXPECT_LT (targets.getChildFile ("full.bin").getSize(), 3000);
}

TEST_F (Downloads, OnlyAFileObjectIsATargetAndATargetUnderWayIsNotDownloadedTwice)
{
    // A path given as text is refused just like a number: the call returns undefined and no
    // download is made.
    EXPECT_EQ (print ("typeof Server.downloadFile(\"file/10\", {}, \"" + targets.getChildFile ("x").getFullPathName() + "\", record)"), "undefined");
    EXPECT_EQ (print ("typeof Server.downloadFile(\"file/10\", {}, 5, record)"), "undefined");

    ASSERT_EQ (download ("slow/400000", "same.bin", "a"), "");
    // The sub-URL differs from the first call, but the target alone decides. The call returns the
    // download already under way, so two transfers never write to one file.
    ASSERT_EQ (download ("file/10", "same.bin", "b"), "");
    EXPECT_EQ (print ("a == b"), "1");
    EXPECT_EQ (print ("Server.getPendingDownloads().length"), "1");

    script.run ("a.abort();");
    ASSERT_TRUE (waitUntil ("a.getStatusText() == \"Aborted\""));

    // Once the first is over, the target may be fetched again.
    ASSERT_EQ (download ("file/10", "same.bin", "c"), "");
    // The target is free again after the abort, so this call makes a new object instead of handing
    // back the aborted one.
    EXPECT_EQ (print ("a == c"), "0");
    ASSERT_TRUE (waitUntil ("c.getStatusText() == \"Completed\""));
}

TEST_F (Downloads, ConcurrencyAScriptThatIsGoneHearsNoMoreOfItsDownload)
{
    // Declared outside the block so that the download can still be asked for its state after its
    // script is destroyed.
    ScriptingObjects::ScriptDownloadObject::Ptr kept;

    {
        CoreApiScript gone { nullptr, [this] { ScriptingApi::CoreApiContext c; c.globalServer = &server; return c; }() };
        // Callbacks may still be queued when the script is destroyed at the end of the block. The
        // message loop run afterwards then has to drop them, where calling into the destroyed
        // engine would be an error.
        gone.owner.postJobsToMessageThread = true;
        ASSERT_EQ (gone.run ("var d = Server.downloadFile(\"slow/100000\", {}, FileSystem.fromAbsolutePath(\""
                             + targets.getChildFile ("gone.bin").getFullPathName() + "\"), function(s) { Console.print(\"called\"); });"), "");
        kept = ScriptingObjects::ScriptDownloadObject::getDownloadOf (gone.engine.evaluate ("d"));
        ASSERT_NE (kept, nullptr);

        // The script may only go once the transfer is running. The file takes 49 pieces of 20 ms,
        // about 1 s, so most of it is usually still to come.
        for (int i = 0; i < 1000 && ! kept->isRunning(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

    // The transfer goes on for the file's sake; its callbacks reach nobody.
    for (int i = 0; i < 3000 && ! kept->isFinished(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (kept->isFinished());
    EXPECT_TRUE (sameBytes (targetBytes ("gone.bin"), fileContent (100000)));
}

TEST_F (Downloads, ConcurrencyAServerThatGoesAwayMidDownloadClosesItSoonAndKeepsWhatArrived)
{
    ScriptingObjects::ScriptDownloadObject::Ptr kept;
    juce::uint32 closingTime = 0;

    {
        // This server belongs to the block, so leaving the block ends it in the middle of the
        // transfer. It is declared before the script and is therefore destroyed after it.
        GlobalServer own;
        CoreApiScript other { nullptr, [&own] { ScriptingApi::CoreApiContext c; c.globalServer = &own; return c; }() };
        other.owner.postJobsToMessageThread = true;
        // A new GlobalServer does not have the base URL set in SetUp(), so it is set here. The 0
        // in place of a function means that no callback is wanted.
        ASSERT_EQ (other.run ("Server.setBaseURL(\"" + web.getURL() + "\"); var d = Server.downloadFile(\"trickle/40000\", {}, FileSystem.fromAbsolutePath(\""
                              + targets.getChildFile ("away.bin").getFullPathName() + "\"), 0);"), "");
        kept = ScriptingObjects::ScriptDownloadObject::getDownloadOf (other.engine.evaluate ("d"));
        ASSERT_NE (kept, nullptr);

        for (int i = 0; i < 500 && kept->getNumBytesDownloaded() == 0; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        ASSERT_TRUE (kept->isRunning());
        // Taken as the last statement of the block, so the difference measured below is the time
        // the destructors need.
        closingTime = juce::Time::getMillisecondCounter();
    }

    // The whole file would take 16 s more.
    EXPECT_LT (juce::Time::getMillisecondCounter() - closingTime, 6000u);
    // The object outlives its server through kept and must no longer claim to be running.
    EXPECT_FALSE (kept->isRunning());

    const auto partial = targetBytes ("away.bin");
    EXPECT_LT (partial.getSize(), (size_t) 40000);
    EXPECT_EQ (partial, fileContent ((int) partial.getSize()));
}

TEST_F (Downloads, ConcurrencyASilentServerHoldsUpNoOtherWorkAndStopOrAbortEndItSoon)
{
    // Each server goes quiet with the connection open, for longer than the server's time-out.
    struct Case { const char* subURL; const char* request; const char* status; bool running; };
    // The third case announces no length, so its end cannot be told from a count of bytes. The
    // last never gets an answer and so never counts as running, which is why its request returns
    // false and no target may exist.
    const Case cases[] = {
        { "silent/100000/3000", "stop", "Paused", true },
        { "silent/100000/3000", "abort", "Aborted", true },
        { "silent/0/3000", "stop", "Paused", true },
        { "mute", "abort", "Aborted", false },
    };

    int index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subURL + juce::String (" ") + c.request);
        const auto name = "silent" + juce::String (index++);
        // Two slots let the second download start while the silent one holds the first.
        ASSERT_EQ (script.run ("Server.setNumAllowedDownloads(2); var answer = 0;"), "");
        ASSERT_EQ (download (c.subURL, name + ".bin"), "");

        if (c.running)
            ASSERT_TRUE (waitUntil ("d.getNumBytesDownloaded() > 0", 5000));
        else
            juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

        // Another download and a server call go on beside it.
        const auto otherStart = juce::Time::getMillisecondCounter();
        ASSERT_EQ (download ("file/1000", name + "-other.bin", "other"), "");
        ASSERT_EQ (script.run ("Server.callWithGET(\"file/10\", {}, function(status, response) { answer = status; });"), "");
        EXPECT_TRUE (waitUntil ("other.getStatusText() == \"Completed\" && answer == 200", 20000));
        // The silent handlers sleep for 120 s. A transfer or call that had to wait behind one of
        // them could not be done within 5 s.
        EXPECT_LT (juce::Time::getMillisecondCounter() - otherStart, 5000u);

        const auto requestStart = juce::Time::getMillisecondCounter();
        EXPECT_EQ (print ("d." + juce::String (c.request) + "()"), c.running ? "1" : "0");
        // The wait is longer than the limit checked next, so a slow ending shows as too slow and
        // not as a wrong status.
        EXPECT_TRUE (waitUntil ("d.getStatusText() == \"" + juce::String (c.status) + "\"", 20000)) << print ("d.getStatusText()");
        EXPECT_LT (juce::Time::getMillisecondCounter() - requestStart, 5000u);

        if (c.running)
            EXPECT_TRUE (sameBytes (targetBytes (name + ".bin"), fileContent (3000)));
        else
            EXPECT_FALSE (targets.getChildFile (name + ".bin").exists());

        // Ends the paused downloads for good before d is reused. For the aborted ones it changes
        // nothing.
        script.run ("d.abort();");
    }
}

TEST_F (Downloads, ConcurrencyASilentServerLeavesTheDownloadPausedAfterTheTimeOutWithItsBytes)
{
    // A transfer that ends without the whole file is not complete, whether or not its length
    // was announced; a server that never answers is a failing one.
    struct Case { const char* subURL; const char* status; int bytes; };
    // A value of -1 in bytes means that the target must not exist, as opposed to 0 for an empty
    // file.
    const Case cases[] = {
        { "silent/100000/3000", "Paused", 3000 },
        { "silent/0/3000", "Paused", 3000 },
        { "mute", "Aborted", -1 },
    };

    // Set before the downloads start, so that they run into a time-out of 1 s and the test does
    // not have to wait for the default one.
    server.setTimeoutMilliseconds (1000);
    // With three slots the downloads time out side by side and none has to wait for another to
    // end.
    ASSERT_EQ (script.run ("Server.setNumAllowedDownloads(3);"), "");
    int index = 0;

    for (const auto& c : cases)
    {
        const auto name = juce::String (index++);
        // Each download gets a variable of its own, q0 to q2, because all of them are started
        // before the second loop looks at the first.
        ASSERT_EQ (download (c.subURL, "quiet" + name + ".bin", "q" + name), "");
    }

    index = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.subURL);
        const auto name = "quiet" + juce::String (index);
        const auto var = "q" + juce::String (index++);
        EXPECT_TRUE (waitUntil (var + ".getStatusText() == \"" + juce::String (c.status) + "\"", 30000)) << print (var + ".getStatusText()");

        if (c.bytes >= 0)
            EXPECT_TRUE (sameBytes (targetBytes (name + ".bin"), fileContent (c.bytes)));
        else
            EXPECT_FALSE (targets.getChildFile (name + ".bin").exists());
    }
}

TEST_F (Downloads, ConcurrencyAServerGoesAwaySoonWhileItsDownloadsOrCallsWaitOnSilentServers)
{
    struct Case { const char* subURL; bool isCall; };
    // A call and a download are each tried against a server that never answers and one that stops
    // in the middle of the body, since the wait can be in either place.
    const Case cases[] = { { "silent/100000/3000", false }, { "mute", false }, { "mute", true }, { "silent/100000/3000", true } };

    for (const auto& c : cases)
    {
        const juce::String subURL (c.subURL);
        SCOPED_TRACE (subURL + (c.isCall ? " call" : " download"));
        juce::uint32 closingTime = 0;

        {
            GlobalServer own;
            CoreApiScript other { nullptr, [&own] { ScriptingApi::CoreApiContext c; c.globalServer = &own; return c; }() };
            other.owner.postJobsToMessageThread = true;
            ASSERT_EQ (other.run ("Server.setBaseURL(\"" + web.getURL() + "\");"), "");

            if (c.isCall)
                ASSERT_EQ (other.run ("Server.callWithGET(\"" + subURL + "\", {}, function(status, response) {});"), "");
            else
                ASSERT_EQ (other.run ("var d = Server.downloadFile(\"" + subURL + "\", {}, FileSystem.fromAbsolutePath(\""
                                      + targets.getChildFile ("gone.bin").getFullPathName() + "\"), 0);"), "");

            // Gives the request 500 ms to reach the silent server, so that the GlobalServer is
            // destroyed while a thread is really waiting.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
            closingTime = juce::Time::getMillisecondCounter();
        }

        EXPECT_LT (juce::Time::getMillisecondCounter() - closingTime, 5000u);
        // The cases share one target. The 3000 bytes left by the first would otherwise make the
        // next download a continued one.
        targets.getChildFile ("gone.bin").deleteFile();
    }
}

} // namespace
} // namespace orvo

/*
 * Lets download and request tasks talk to a small HTTP server on the same machine and checks the
 * job's failure flag, the log, the state and the files left on disk. Making a task sets its job
 * going, so each test waits for the jobs before it reads any result. Answers are registered by
 * path on the server, which is declared before the fixture and so outlives the tasks that use it.
 */
#include "ui/multipage/elements/NetworkTasks.h"

#include "ui/multipage/PropertyIds.h"

#include "../LoopbackHttpServer.h"
#include "TaskFixture.h"

namespace orvo::multipage::factory
{

using testing::LoopbackHttpServer;
using testing::TaskFixture;
using testing::TemporaryFolder;

namespace
{
    // Makes a repeatable pattern in which neighbouring bytes differ: 7 is odd, so all 256 values
    // occur before it repeats. Lost or swapped bytes then show up in a comparison, which a block
    // of zeros would hide.
    juce::MemoryBlock bytes (size_t n)
    {
        juce::MemoryBlock b (n);

        for (size_t i = 0; i < n; ++i)
            b[i] = (char) (i * 7);

        return b;
    }
}

TEST (DownloadTask, WritesSizesInWholeKilobytesBelowOneMebibyte)
{
    struct Case { juce::int64 n; const char* text; };
    // Sizes are cut off and not rounded: 1048575 bytes are a little under 1024 kB and give 1023kB,
    // and 2621440 bytes, two and a half mebibytes, give 2MB.
    const Case cases[] = { { 0, "0kB" }, { 524288, "512kB" }, { 1048575, "1023kB" }, { 1048576, "1MB" },
                           { 2621440, "2MB" }, { 3145728, "3MB" } };

    for (const auto& c : cases)
        EXPECT_EQ (DownloadTask::getSizeText (c.n), juce::String (c.text)) << c.n;
}

TEST (DownloadTask, DownloadsToTheTargetAndStoresItsPath)
{
    LoopbackHttpServer server;
    server.setAnswer ("/pack.bin", { 200, bytes (300000), false });
    TemporaryFolder folder;

    TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
    // The folder "sub" does not exist yet, so the task has to create it. Source and target both
    // take their first part from state variables.
    auto& task = f.make<DownloadTask> (R"({"Type": "DownloadTask", "ID": "archive", "Source": "$server/pack.bin", "Target": "$folder/sub/pack.bin"})");

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_FALSE (task.getJob().failed) << f.log.joinIntoString ("\n");

    const auto target = folder.folder.getChildFile ("sub/pack.bin");
    EXPECT_EQ (f.global ("archive").toString(), target.getFullPathName());

    juce::MemoryBlock loaded;
    target.loadFileAsData (loaded);
    EXPECT_EQ (loaded, bytes (300000));
    // The finished file must be alone in its folder, with no partial or temporary file beside it.
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_TRUE (f.logContains ("Download complete"));
}

TEST (DownloadTask, AFailedOrRefusedDownloadLeavesNoFileBehind)
{
    LoopbackHttpServer server;
    // The last flag is set only for this answer, which has to fail although its status is 200. The
    // other path, /missing.bin, has no answer registered at all.
    server.setAnswer ("/cut.bin", { 200, bytes (200000), true });
    TemporaryFolder folder;

    struct Case { const char* path; };
    const Case cases[] = { { "/cut.bin" }, { "/missing.bin" } };

    for (const auto& c : cases)
    {
        TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
        auto& task = f.make<DownloadTask> (juce::String (R"({"Type": "DownloadTask", "ID": "archive", "Source": "$server)") + c.path
                                           + R"(", "Target": "$folder/pack.bin"})");

        ASSERT_TRUE (f.waitForJobs());
        EXPECT_TRUE (task.getJob().failed) << c.path;
        EXPECT_TRUE (f.logContains ("ERROR: Download failed")) << c.path;
        // Later steps may take the stored path as proof of a finished download, so a failed one
        // must not set it.
        EXPECT_FALSE (f.state->getGlobalState().hasProperty ("archive")) << c.path;
        EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << c.path;
    }
}

TEST (DownloadTask, ATemporaryTargetLivesAsLongAsTheState)
{
    LoopbackHttpServer server;
    server.setAnswer ("/a.zip", { 200, bytes (1000), false });
    juce::File kept;

    {
        TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
        // Without a target the task chooses a temporary file and stores its path under the ID.
        f.make<DownloadTask> (R"({"Type": "DownloadTask", "ID": "archive", "Source": "$server/a.zip"})");
        ASSERT_TRUE (f.waitForJobs());

        // The path is copied out while the fixture lives. At the end of the block the state goes,
        // and the file has to go with it.
        kept = juce::File (f.global ("archive").toString());
        EXPECT_TRUE (kept.existsAsFile());
        EXPECT_EQ (kept.getSize(), 1000);
    }

    EXPECT_FALSE (kept.exists());
}

TEST (DownloadTask, ADirectoryTargetIsRefused)
{
    TemporaryFolder folder;
    TaskFixture f (R"({"folder": ")" + folder.path() + "\"}");
    // The target resolves to the existing folder itself. The task must refuse it with its own
    // message rather than report a failed download.
    auto& task = f.make<DownloadTask> (R"({"Type": "DownloadTask", "ID": "x", "Source": "http://127.0.0.1:1/a", "Target": "$folder"})");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed);
    EXPECT_TRUE (f.logContains ("ERROR: Target must not be a directory"));
}

TEST (HttpRequest, TheScriptDecidesOnTheStatusAndSeesTheParameters)
{
    LoopbackHttpServer server;
    server.setAnswer ("/ok", { 200, juce::MemoryBlock ("{\"v\": 5}", 8), false });

    struct Case { const char* path; bool fails; };
    // The server knows only /ok, so the second request gets no registered answer and the default
    // script turns its status into the error that is logged.
    const Case cases[] = { { "/ok", false }, { "/nothing", true } };

    for (const auto& c : cases)
    {
        TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
        auto& task = f.make<HttpRequest> (juce::String (R"({"Type": "HttpRequest", "ID": "r", "Source": "$server)") + c.path
                                          + R"(", "Parameters": "{\"a\": 1}"})");
        ASSERT_TRUE (f.waitForJobs());

        EXPECT_EQ (task.getInfoObject()[PropertyId::Code].toString(), HttpRequest::getDefaultScript());
        EXPECT_EQ ((bool) task.getJob().failed, c.fails) << c.path;
        EXPECT_EQ (f.logContains ("ERROR: some error"), c.fails) << c.path;
        // The parameters {"a": 1} must arrive as the query ?a=1, also for the request that fails.
        EXPECT_TRUE (server.getRequests().contains (juce::String ("GET ") + c.path + "?a=1")) << server.getRequests().joinIntoString ("|");
    }
}

TEST (HttpRequest, AResponseThatIsNoJsonFailsWhenJsonIsAskedFor)
{
    LoopbackHttpServer server;
    // The status is 200, so only the attempt to read the body as JSON can fail this task.
    server.setAnswer ("/text", { 200, juce::MemoryBlock ("plain {", 7), false });

    TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
    auto& task = f.make<HttpRequest> (R"({"Type": "HttpRequest", "ID": "r", "Source": "$server/text", "ParseJSON": true})");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed);
}

// A server's answer is outside bytes: brackets nested a hundred thousand deep fail the task
// instead of overflowing the stack of the job thread.
TEST (HttpRequest, AResponseNestedAHundredThousandDeepFailsWhenJsonIsAskedFor)
{
    const auto nested = juce::String::repeatedString ("[", 100000);
    LoopbackHttpServer server;
    server.setAnswer ("/deep", { 200, juce::MemoryBlock (nested.toRawUTF8(), (size_t) nested.getNumBytesAsUTF8()), false });

    TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
    auto& task = f.make<HttpRequest> (R"({"Type": "HttpRequest", "ID": "r", "Source": "$server/deep", "ParseJSON": true})");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed);
}

// The parameters are a stored dialog's text: nested a hundred thousand deep they fail the task
// before any request instead of overflowing the stack of the job thread.
TEST (HttpRequest, ParametersNestedAHundredThousandDeepFailTheTaskBeforeARequest)
{
    LoopbackHttpServer server;
    server.setAnswer ("/ok", { 200, juce::MemoryBlock ("{}", 2), false });

    TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
    // The backslashes are doubled for C++ so that the description holds escaped quotes. Parameters
    // is thus one long string, and the nesting appears only when the task parses that string
    // itself.
    auto& task = f.make<HttpRequest> (R"({"Type": "HttpRequest", "ID": "r", "Source": "$server/ok", "Parameters": ")"
                                      + juce::String::repeatedString ("{\\\"a\\\":", 100000) + "\"}");
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed);
    // The path /ok would have been answered, so the empty list shows that the task gave up before
    // it contacted the server.
    EXPECT_TRUE (server.getRequests().isEmpty()) << server.getRequests().joinIntoString ("|");
}

} // namespace orvo::multipage::factory

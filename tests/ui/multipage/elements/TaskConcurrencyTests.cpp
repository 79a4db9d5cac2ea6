#include "ui/multipage/elements/ArchiveTasks.h"
#include "ui/multipage/elements/NetworkTasks.h"

#include "ui/multipage/PropertyIds.h"

#include "../LoopbackHttpServer.h"
#include "TaskFixture.h"

#include <atomic>
#include <functional>

namespace orvo::multipage::factory
{

using testing::LoopbackHttpServer;
using testing::makeZip;
using testing::TaskFixture;
using testing::TemporaryFolder;

namespace
{
    /** A download, an unzip and a copy, each with what it needs in the folder and the server. */
    struct FileTaskCase
    {
        const char* name;
        std::function<BackgroundTask& (TaskFixture&, const TemporaryFolder&)> make;
        const char* resultFile;
    };

    juce::MemoryBlock payload()
    {
        juce::MemoryBlock b (2000000);

        for (size_t i = 0; i < b.getSize(); ++i)
            b[i] = (char) (i * 13);

        return b;
    }

    std::vector<FileTaskCase> fileTaskCases()
    {
        return {
            { "download", [] (TaskFixture& f, const TemporaryFolder&) -> BackgroundTask&
              {
                  return f.make<DownloadTask> (R"({"Type": "DownloadTask", "ID": "result", "Source": "$server/pack.bin", "Target": "$folder/pack.bin"})");
              }, "pack.bin" },
            { "unzip", [] (TaskFixture& f, const TemporaryFolder& folder) -> BackgroundTask&
              {
                  const auto zip = makeZip ({ { "a.txt", "alpha" }, { "b.txt", "beta" }, { "c.txt", "gamma" } });
                  folder.folder.getChildFile ("pack.zip").replaceWithData (zip.getData(), zip.getSize());
                  return f.make<UnzipTask> (R"({"Type": "UnzipTask", "ID": "result", "Source": "$folder/pack.zip", "Target": "$folder/out"})");
              }, "out/c.txt" },
            { "copy", [] (TaskFixture& f, const TemporaryFolder& folder) -> BackgroundTask&
              {
                  folder.folder.getChildFile ("Presets/one.preset").create();
                  folder.folder.getChildFile ("T").createDirectory();
                  return f.make<CopySiblingFile> (R"({"Type": "CopySiblingFile", "ID": "result", "Source": "$folder/Presets", "Target": "$folder/T"})");
              }, "T/Presets/one.preset" } };
    }
}

// While a download, unzip or copy runs on the job thread, the message thread shows its progress
// and status and reads the state's values, as a shown dialog does. Before, the progress bar read
// the job's progress value as the job thread wrote it, the download's own thread shared its
// counters and stream with the job thread, and the download wrote its path into the state from
// the job thread (ThreadSanitizer: data races on the progress in ProgressBar::timerCallback and
// inside juce::URL::DownloadTask).
TEST (FileTaskConcurrency, TheDialogShowsTheProgressAndReadsTheStateWhileTheJobRuns)
{
    LoopbackHttpServer server;
    server.setAnswer ("/pack.bin", { 200, payload(), false });

    for (const auto& c : fileTaskCases())
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
        auto& task = c.make (f, folder);

        int numReads = 0;
        const auto end = juce::Time::getMillisecondCounter() + 20000;

        while (f.state->isThreadRunning() && juce::Time::getMillisecondCounter() < end)
        {
            numReads += task.getProgressBar().getProperties().size() >= 0 ? 1 : 0;
            numReads += task.getJob().getMessage().length() >= 0 ? 1 : 0;
            numReads += f.global ("result").toString().length() >= 0 ? 1 : 0;
            task.getProgressBar().repaint();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        ASSERT_TRUE (f.waitForJobs());
        EXPECT_GT (numReads, 0);
        EXPECT_FALSE (task.getJob().failed) << f.log.joinIntoString ("\n");
        EXPECT_DOUBLE_EQ (task.getJob().getShownProgress(), 1.0);
        EXPECT_TRUE (folder.folder.getChildFile (c.resultFile).existsAsFile());
    }

    // The download's path reaches the state on the message thread.
    TemporaryFolder folder;
    TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
    fileTaskCases()[0].make (f, folder);
    ASSERT_TRUE (f.waitForJobs());
    EXPECT_EQ (f.global ("result").toString(), folder.folder.getChildFile ("pack.bin").getFullPathName());

    juce::MemoryBlock loaded;
    folder.folder.getChildFile ("pack.bin").loadFileAsData (loaded);
    EXPECT_EQ (loaded, payload());
}

// The dialog closes (its task elements go) while the job still runs; the job finishes or stops
// without touching them.
TEST (FileTaskConcurrency, TheDialogClosesWhileTheJobRuns)
{
    LoopbackHttpServer server;
    server.setAnswer ("/pack.bin", { 200, payload(), false });

    for (const auto& c : fileTaskCases())
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
        c.make (f, folder);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        f.elements.clear();
        EXPECT_TRUE (f.waitForJobs());
    }
}

// The user stops a download whose server has gone silent in the middle of the body. The job
// must end at once, as the stop waits only briefly before it kills the job thread. Before, the
// job thread sat in the socket read until the server spoke again.
TEST (FileTaskConcurrency, AStopEndsADownloadWhoseServerHasGoneSilent)
{
    LoopbackHttpServer server;
    server.setAnswer ("/pack.bin", { 200, payload(), false, 6000 });

    TemporaryFolder folder;
    TaskFixture f (R"({"server": ")" + server.getURL ("") + R"(", "folder": ")" + folder.path() + "\"}");
    auto& task = fileTaskCases()[0].make (f, folder);

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (task.getJob().getShownProgress() < 0.4 && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_GE (task.getJob().getShownProgress(), 0.4);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto started = juce::Time::getMillisecondCounter();
    f.state->signalThreadShouldExit();
    EXPECT_TRUE (f.state->waitForThreadToExit (State::stopTimeoutMs));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) State::stopTimeoutMs);

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_FALSE (folder.folder.getChildFile ("pack.bin").existsAsFile());
    EXPECT_TRUE (f.global ("result").isVoid());
}

// The same for a request whose answer stalls halfway: the job reads the whole answer before
// the script sees it. Before, the read sat in the socket until the server spoke again, past
// the stop's wait.
TEST (FileTaskConcurrency, AStopEndsAnHttpRequestWhoseServerHasGoneSilent)
{
    LoopbackHttpServer server;
    server.setAnswer ("/answer", { 200, payload(), false, 6000 });

    TaskFixture f (R"({"server": ")" + server.getURL ("") + "\"}");
    auto& task = f.make<HttpRequest> (R"({"Type": "HttpRequest", "ID": "r", "Source": "$server/answer"})");

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (server.getRequests().isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_FALSE (server.getRequests().isEmpty());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);

    const auto started = juce::Time::getMillisecondCounter();
    f.state->signalThreadShouldExit();
    EXPECT_TRUE (f.state->waitForThreadToExit (State::stopTimeoutMs));
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, (juce::uint32) State::stopTimeoutMs);

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (task.getJob().failed) << "a cut answer never reaches the script as a whole one";
}

// A lambda ends when its job is asked to stop and then stores its result, while the message
// thread waits for the job and serves no lock request: the store must give up, not hang.
TEST (LambdaTaskConcurrency, AResultStoredAfterAStopGivesUpWhileTheMessageThreadWaits)
{
    TaskFixture f;
    std::atomic<bool> called { false };

    f.state->bindCallback ("untilStopped", [&f, &called] (const juce::var::NativeFunctionArgs&)
    {
        called = true;

        while (! f.state->threadShouldExit())
            juce::Thread::sleep (1);

        return juce::var (42);
    });

    f.make<LambdaTask> (R"({"Type": "LambdaTask", "ID": "r", "Function": "untilStopped"})");

    const auto end = juce::Time::getMillisecondCounter() + 10000;

    while (! called && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    ASSERT_TRUE (called.load());

    f.state->signalThreadShouldExit();
    EXPECT_TRUE (f.state->waitForThreadToExit (State::stopTimeoutMs));

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_TRUE (f.global ("r").isVoid());
    f.state->bindCallback ("untilStopped", {});
}

// Lambdas store their results while the message thread reads and writes the state, as a shown
// dialog does when the user types. Before, the job thread wrote each result into the state
// itself (ThreadSanitizer: data race in the state object's property set between the lambda's
// write on the job thread and the message thread's).
TEST (LambdaTaskConcurrency, ResultsReachTheStateWhileTheDialogWritesIt)
{
    TaskFixture f;
    f.state->bindCallback ("slow", [] (const juce::var::NativeFunctionArgs&)
    {
        juce::Thread::sleep (2);
        return juce::var (42);
    });

    constexpr int numLambdas = 10;

    for (int i = 0; i < numLambdas; ++i)
        f.make<LambdaTask> (R"({"Type": "LambdaTask", "ID": "r)" + juce::String (i) + R"(", "Function": "slow"})");

    int numEdits = 0;
    const auto end = juce::Time::getMillisecondCounter() + 20000;

    while (f.state->isThreadRunning() && juce::Time::getMillisecondCounter() < end)
    {
        auto* g = f.state->getGlobalState().getDynamicObject();
        g->setProperty ("typed", ++numEdits);
        numEdits += f.global ("r0").isVoid() ? 0 : 1;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    ASSERT_TRUE (f.waitForJobs());
    EXPECT_GT (numEdits, 0);

    for (int i = 0; i < numLambdas; ++i)
        EXPECT_EQ ((int) f.state->getGlobalState()[juce::Identifier ("r" + juce::String (i))], 42) << i;

    f.state->bindCallback ("slow", {});
}

} // namespace orvo::multipage::factory

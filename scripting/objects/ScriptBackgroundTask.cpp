#include "scripting/objects/ScriptBackgroundTask.h"
#include "scripting/objects/ScriptBackgroundTaskViewer.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/midi/MidiProcessor.h"

#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptBackgroundTask& taskOf (ApiClass* a)      { return *static_cast<ScriptBackgroundTask*> (a); }

    bool isCallable (const juce::var& v)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (v.getObject()) != nullptr;
    }

    /** The task's thread runs at the priority of the engine's other worker threads. */
    constexpr auto taskPriority = juce::Thread::Priority::high;
}

//==============================================================================
ScriptBackgroundTask::ChildProcessData::ChildProcessData (const juce::String& command, const juce::var& args,
                                                          WeakCallbackHolder log)
    : logFunction (std::move (log))
{
    // Without a command nothing runs: an argument never moves up to be the program.
    if (command.isEmpty())
        return;

    commandLine.add (command);

    if (auto* list = args.getArray())
    {
        // An empty argument is one too (as in `grep "" file`): it stays.
        for (const auto& a : *list)
            commandLine.add (a.toString());
    }
    else if (! args.isVoid() && ! args.isUndefined())
    {
        juce::StringArray words;
        words.addTokens (args.toString(), true);
        words.removeEmptyStrings();
        commandLine.addArray (words);
    }
}

//==============================================================================
ScriptBackgroundTask::ScriptBackgroundTask (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse, const juce::String& name)
    : ConstScriptingObject (owner, 0),
      juce::Thread (name),
      engine (engineToUse),
      finishCallback (owner, engineToUse, V(), 2),
      taskFunction (owner, engineToUse, V(), 1)
{
    statusLock.setEnabled (true);

    if (engineToUse != nullptr)
        engineToUse->addShutdownListener (this);

    addFunction1 ("callOnBackgroundThread", [] (ApiClass* a, V f) -> V { taskOf (a).callOnBackgroundThread (f); return V::undefined(); });
    addFunction0 ("getProgress", [] (ApiClass* a) -> V { return taskOf (a).getProgress(); });
    addFunction1 ("getProperty", [] (ApiClass* a, V id) -> V
    {
        return id.toString().isEmpty() ? V::undefined() : taskOf (a).getProperty (juce::Identifier (id.toString()));
    });
    addFunction0 ("getStatusMessage", [] (ApiClass* a) -> V { return taskOf (a).getStatusMessage(); });
    addFunction1 ("killVoicesAndCall", [] (ApiClass* a, V f) -> V { return taskOf (a).killVoicesAndCall (f); });
    addFunction3 ("runProcess", [] (ApiClass* a, V command, V args, V log) -> V { taskOf (a).runProcess (command.toString(), args, log); return V::undefined(); });
    addFunction1 ("sendAbortSignal", [] (ApiClass* a, V block) -> V { taskOf (a).sendAbortSignal ((bool) block); return V::undefined(); });
    addFunction1 ("setFinishCallback", [] (ApiClass* a, V f) -> V { taskOf (a).setFinishCallback (f); return V::undefined(); });
    addFunction1 ("setForwardStatusToLoadingThread", [] (ApiClass* a, V b) -> V { taskOf (a).setForwardStatusToLoadingThread ((bool) b); return V::undefined(); });
    addFunction1 ("setProgress", [] (ApiClass* a, V p) -> V { taskOf (a).setProgress ((double) p); return V::undefined(); });
    addFunction2 ("setProperty", [] (ApiClass* a, V id, V value) -> V
    {
        if (id.toString().isNotEmpty())
            taskOf (a).setProperty (juce::Identifier (id.toString()), value);

        return V::undefined();
    });
    addFunction1 ("setStatusMessage", [] (ApiClass* a, V m) -> V { taskOf (a).setStatusMessage (m.toString()); return V::undefined(); });
    addFunction1 ("setTimeOut", [] (ApiClass* a, V ms) -> V { taskOf (a).setTimeOut ((int) ms); return V::undefined(); });
    addFunction0 ("shouldAbort", [] (ApiClass* a) -> V { return taskOf (a).shouldAbort(); });
}

ScriptBackgroundTask::~ScriptBackgroundTask()
{
    // Not through the engine: another thread may be deleting it, having told this object.
    stopListeningForShutdown();

    // A running task holds itself (runArgument), so a run has ended here or is ending.
    if (! isOwnThread())
        stopRunAndWait();

    masterReference.clear();

    const juce::ScopedLock sl (callbackLock);
    finishCallback.clear();
    taskFunction.clear();
    childProcess = nullptr;
}

juce::Identifier ScriptBackgroundTask::getObjectName() const
{
    static const juce::Identifier id ("BackgroundTask");
    return id;
}

MainController* ScriptBackgroundTask::getController() const
{
    auto* owner = getScriptProcessor();
    return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
}

//==============================================================================
void ScriptBackgroundTask::callOnBackgroundThread (const juce::var& backgroundTaskFunction)
{
    if (! isCallable (backgroundTaskFunction))
        return;

    callFinishCallback (false, false);
    stopRun();

    WeakCallbackHolder f (getScriptProcessor(), this, currentEngine(), backgroundTaskFunction, 1);
    f.refreshFunction();
    f.registerSource (this, "backgroundFunction", true);

    {
        const juce::ScopedLock sl (callbackLock);
        childProcess = nullptr;
        std::swap (taskFunction, f);
    }

    startRun();
}

void ScriptBackgroundTask::runProcess (const juce::String& command, const juce::var& args, const juce::var& logFunction)
{
    if (! isCallable (logFunction))
        return;

    callFinishCallback (false, false);
    stopRun();

    WeakCallbackHolder log (getScriptProcessor(), this, currentEngine(), logFunction, 1);
    log.refreshFunction();

    auto record = std::make_shared<ChildProcessData> (command, args, std::move (log));

    {
        const juce::ScopedLock sl (callbackLock);
        taskFunction.clear();
        childProcess = std::move (record);
    }

    startRun();
}

bool ScriptBackgroundTask::killVoicesAndCall (const juce::var& loadingFunction)
{
    auto* owner = getScriptProcessor();
    auto* mc = getController();

    if (owner == nullptr || mc == nullptr || owner->getScriptMidiProcessor() == nullptr || ! isCallable (loadingFunction))
        return false;

    auto holder = std::make_shared<WeakCallbackHolder> (owner, this, currentEngine(), loadingFunction, 0);
    holder->refreshFunction();
    holder->registerSource (this, "backgroundFunction", true);

    return mc->getKillStateHandler().killVoicesAndCall (owner->getScriptMidiProcessor(), [holder] (Processor* p)
    {
        if (p == nullptr)
            return SafeFunctionCall::ProcessorDeleted;

        LockHelpers::ScopedTypeLock sl (p->getMainController(), LockHelpers::ScriptLock);
        holder->callSync (nullptr, 0);
        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);
}

void ScriptBackgroundTask::sendAbortSignal (bool blockUntilStopped)
{
    if (! isThreadRunning())
        return;

    signalThreadShouldExit();
    notify();

    // The task's own thread can't wait for itself; a wait that outlasts the time-out leaves the
    // run going (it is never killed).
    if (blockUntilStopped && ! isOwnThread())
        waitForThreadToExit (timeOut.load());
}

void ScriptBackgroundTask::setFinishCallback (const juce::var& newFinishCallback)
{
    if (! isCallable (newFinishCallback))
        return;

    WeakCallbackHolder f (getScriptProcessor(), this, currentEngine(), newFinishCallback, 2);
    f.refreshFunction();
    f.registerSource (this, "onTaskFinished", true);

    const juce::ScopedLock sl (callbackLock);
    std::swap (finishCallback, f);
}

//==============================================================================
void ScriptBackgroundTask::setProgress (double p)
{
    progress.store (juce::jlimit (0.0, 1.0, p));

    if (forwardStatus.load())
        if (auto* mc = getController())
            mc->getSampleManager().getPreloadProgressValue().store (p);
}

void ScriptBackgroundTask::setStatusMessage (const juce::String& m)
{
    {
        SpinReadWriteLock::ScopedWriteLock sl (statusLock);
        statusMessage = m;
    }

    if (forwardStatus.load())
        if (auto* mc = getController())
            mc->getSampleManager().setCurrentPreloadMessage (m);
}

juce::String ScriptBackgroundTask::getStatusMessage() const
{
    SpinReadWriteLock::ScopedReadLock sl (statusLock);
    return statusMessage;
}

void ScriptBackgroundTask::setProperty (const juce::Identifier& id, const juce::var& value)
{
    SpinReadWriteLock::ScopedWriteLock sl (statusLock);
    properties.set (id, value);
}

juce::var ScriptBackgroundTask::getProperty (const juce::Identifier& id) const
{
    SpinReadWriteLock::ScopedReadLock sl (statusLock);

    if (auto* v = properties.getVarPointer (id))
        return *v;

    return juce::var::undefined();
}

juce::NamedValueSet ScriptBackgroundTask::getProperties() const
{
    SpinReadWriteLock::ScopedReadLock sl (statusLock);
    return properties;
}

juce::Component* ScriptBackgroundTask::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    auto* mc = getController();
    return new TaskViewer (this, mc != nullptr ? mc->getGlobalUIUpdater() : nullptr);
}

//==============================================================================
void ScriptBackgroundTask::run()
{
    juce::var self;
    std::shared_ptr<WeakCallbackHolder> function;
    std::shared_ptr<ChildProcessData> process;

    {
        const juce::ScopedLock sl (callbackLock);
        self = runArgument;
        process = childProcess;

        if (process == nullptr)
            function = std::make_shared<WeakCallbackHolder> (taskFunction);
    }

    auto* mc = getController();
    const bool showsLoading = forwardStatus.load() && mc != nullptr;

    if (showsLoading)
        mc->getSampleManager().setPreloadFlag();

    callFinishCallback (false, false);

    if (process != nullptr)
        runChildProcess (*process);
    else if (function != nullptr && function->isCallable())
        function->callSync (&self, 1);

    callFinishCallback (true, threadShouldExit());

    if (showsLoading)
        mc->getSampleManager().clearPreloadFlag();
}

namespace
{
    /** A program may write zero bytes or another encoding than UTF-8: zero bytes are dropped,
        and a line that is no valid UTF-8 is read as Latin-1, so that no text holds bytes a
        UTF-8 reader would run past.
    */
    /** Strict UTF-8: an overlong form (0xc0 0x8a for a line end), a surrogate or a value past
        U+10FFFF is none, so that no line decodes to a line end or a zero.
    */
    bool isStrictUtf8 (const juce::uint8* s, size_t n) noexcept
    {
        for (size_t i = 0; i < n;)
        {
            const auto b = s[i];

            if (b < 0x80)
            {
                ++i;
                continue;
            }

            size_t extra = 0;
            juce::uint32 cp = 0, smallest = 0;

            if ((b & 0xe0) == 0xc0)      { extra = 1; cp = b & 0x1fu; smallest = 0x80; }
            else if ((b & 0xf0) == 0xe0) { extra = 2; cp = b & 0x0fu; smallest = 0x800; }
            else if ((b & 0xf8) == 0xf0) { extra = 3; cp = b & 0x07u; smallest = 0x10000; }
            else                         return false;

            if (n - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                if ((s[i + k] & 0xc0) != 0x80)
                    return false;

                cp = (cp << 6) | (s[i + k] & 0x3fu);
            }

            if (cp < smallest || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }

    juce::String decodeOutputLine (const char* data, size_t numBytes)
    {
        juce::MemoryBlock clean;

        for (size_t i = 0; i < numBytes; ++i)
            if (data[i] != 0)
                clean.append (data + i, 1);

        auto* text = static_cast<const char*> (clean.getData());
        const auto size = (int) clean.getSize();

        if (size == 0)
            return {};

        if (isStrictUtf8 (reinterpret_cast<const juce::uint8*> (text), (size_t) size))
            return juce::String::fromUTF8 (text, size);

        juce::String latin1;
        latin1.preallocateBytes ((size_t) size * 2);

        for (int i = 0; i < size; ++i)
            latin1 << juce::String::charToString ((juce::juce_wchar) (juce::uint8) text[i]);

        return latin1;
    }
}

juce::StringArray ScriptBackgroundTask::OutputLineSplitter::takeCompleteLines()
{
    juce::StringArray lines;
    auto* data = static_cast<const char*> (bytes.getData());
    const auto size = bytes.getSize();
    size_t lineStart = 0;

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] != '\n')
            continue;

        auto end = i;

        if (end > lineStart && data[end - 1] == '\r')
            --end;

        lines.add (decodeOutputLine (data + lineStart, end - lineStart));
        lineStart = i + 1;
    }

    while (size - lineStart > maxLineBytes)
    {
        // Cut before a UTF-8 continuation byte never: the character goes whole to the next piece.
        auto cut = lineStart + maxLineBytes;

        for (int back = 0; back < 3 && (((juce::uint8) data[cut]) & 0xc0) == 0x80; ++back)
            --cut;

        lines.add (decodeOutputLine (data + lineStart, cut - lineStart));
        lineStart = cut;
    }

    if (lineStart > 0)
        bytes.removeSection (0, lineStart);

    return lines;
}

juce::String ScriptBackgroundTask::OutputLineSplitter::takeRest()
{
    const auto rest = decodeOutputLine (static_cast<const char*> (bytes.getData()), bytes.getSize());
    bytes.reset();
    return rest;
}

//==============================================================================
/** The program runs with its standard output and error on one pipe. The pipe is polled with a
    short time-out, so that the task's thread sees a stop request while the program is silent; a
    program still running when the run stops is killed, and every program is reaped.
*/
class ScriptBackgroundTask::RunningProcess
{
public:
    explicit RunningProcess (const juce::StringArray& commandLine)
    {
        int fds[2] = { -1, -1 };

        if (commandLine.isEmpty() || ::pipe2 (fds, O_CLOEXEC) != 0)
            return;

        // The words go to the program as they are: no shell reads them.
        std::vector<std::string> words;
        std::vector<char*> argv;

        for (const auto& w : commandLine)
            words.push_back (w.toStdString());

        for (auto& w : words)
            argv.push_back (w.data());

        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], STDERR_FILENO);

        // Nothing else of the host goes along: a descriptor some other part opened without
        // closing it on exec (JUCE's message queue, another program's pipe) would stay open
        // for as long as the program or what it leaves running, and keep its reader waiting.
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

        pid_t child = 0;
        const auto started = ::posix_spawnp (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        ::close (fds[1]);

        if (! started)
        {
            ::close (fds[0]);
            return;
        }

        pid = child;
        readEnd = fds[0];
    }

    ~RunningProcess()
    {
        if (readEnd >= 0)
            ::close (readEnd);

        if (pid > 0)
        {
            if (::waitpid (pid, nullptr, WNOHANG) == 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, nullptr, 0);
            }
        }
    }

    bool wasStarted() const noexcept        { return pid > 0; }

    /** Bytes read (above 0), 0 when nothing came within the time-out, -1 once the output ended. */
    int read (char* dest, int maxBytes, int timeoutMs)
    {
        if (readEnd < 0)
            return -1;

        pollfd p { readEnd, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, timeoutMs);

        if (ready == 0 || (ready < 0 && errno == EINTR))
            return 0;

        const auto n = ready > 0 ? ::read (readEnd, dest, (size_t) maxBytes) : -1;

        if (n > 0)
            return (int) n;

        if (n < 0 && errno == EINTR)
            return 0;

        return -1;
    }

    /** False once the program has ended (it is reaped then). */
    bool isRunning()
    {
        if (pid <= 0)
            return false;

        if (::waitpid (pid, nullptr, WNOHANG) == 0)
            return true;

        pid = 0;
        return false;
    }

private:
    pid_t pid = 0;
    int readEnd = -1;

    JUCE_DECLARE_NON_COPYABLE (RunningProcess)
};

void ScriptBackgroundTask::runChildProcess (ChildProcessData& data)
{
    RunningProcess process (data.commandLine);

    if (! process.wasStarted())
        return;

    OutputLineSplitter splitter;
    char buffer[4096];

    auto send = [&data] (const juce::String& text)
    {
        const juce::var line (text);
        data.logFunction.callSync (&line, 1);
    };

    while (! threadShouldExit())
    {
        const auto numRead = process.read (buffer, (int) sizeof (buffer), 50);

        // Silent or at the end of its output: the run lasts as long as the program (one that
        // ended while something it started keeps the pipe open is done as well).
        if (numRead <= 0)
        {
            if (! process.isRunning())
                break;

            if (numRead < 0)
                wait (10);

            continue;
        }

        splitter.append (buffer, (size_t) numRead);

        for (const auto& line : splitter.takeCompleteLines())
            send (line);
    }

    for (const auto& line : splitter.takeCompleteLines())
        send (line);

    if (const auto rest = splitter.takeRest(); rest.isNotEmpty())
        send (rest);
}

void ScriptBackgroundTask::callFinishCallback (bool isFinished, bool wasCancelled)
{
    std::optional<WeakCallbackHolder> f;

    {
        const juce::ScopedLock sl (callbackLock);

        if (! finishCallback.isCallable())
            return;

        f.emplace (finishCallback);
    }

    f->call ({ isFinished, wasCancelled });
}

//==============================================================================
bool ScriptBackgroundTask::stopRun()
{
    if (! isThreadRunning())
        return true;

    signalThreadShouldExit();
    notify();

    if (isOwnThread())
        return false;

    return waitForThreadToExit (timeOut.load());
}

void ScriptBackgroundTask::stopRunAndWait()
{
    if (! stopRun() && ! isOwnThread())
        waitForThreadToExit (-1);
}

void ScriptBackgroundTask::startRun()
{
    {
        const juce::ScopedLock sl (callbackLock);

        if (runArgument.isVoid())
            runArgument = juce::var (this);
    }

    startThread (taskPriority);
}

OrvoJavascriptEngine* ScriptBackgroundTask::currentEngine()
{
    // Another task's run may call this task while the engine goes on another thread.
    const juce::ScopedLock sl (callbackLock);
    return engine.get();
}

void ScriptBackgroundTask::scriptEngineShuttingDown()
{
    {
        const juce::ScopedLock sl (callbackLock);
        engine = nullptr;
    }

    stopRunAndWait();

    // The functions belong to the engine that goes; a function that holds the task (through
    // its captured values) would otherwise keep both alive for ever.
    juce::var lastSelfReference;
    WeakCallbackHolder oldFinish (nullptr, nullptr, juce::var(), 2), oldTask (nullptr, nullptr, juce::var(), 1);
    std::shared_ptr<ChildProcessData> oldProcess;

    {
        const juce::ScopedLock sl (callbackLock);
        std::swap (lastSelfReference, runArgument);
        std::swap (oldFinish, finishCallback);
        std::swap (oldTask, taskFunction);
        std::swap (oldProcess, childProcess);
    }

    // The task may be deleted here: nothing of it is touched afterwards.
}

} // namespace ScriptingObjects
} // namespace orvo

/*
 * Checks an undo step that calls a script function with a flag for do or undo, and on which
 * threads that call happens. The fixture's script writes every call into a log; the tests perform
 * and undo a step on a thread registered as a certain kind, then read the log. They also cover a
 * function that fails and a step that outlives its engine.
 */
#include "CoreApiScript.h"

#include "scripting/api/ScriptUndoableAction.h"

#include "engine/main_controller/threading/KillStateHandler.h"
#include "tests/engine/main_controller/support/SettingsTestController.h"

#include <thread>

namespace orvo
{
namespace
{

using Handler = MainController::KillStateHandler;

/** A script whose function "f" records what it was called with; the step's this-object has
    a name, so that the record shows which this-value the call saw.
*/
struct UndoStepScript  : public ::testing::Test
{
    UndoStepScript()
    {
        mc.prepareToPlay (48000.0, 512);
        script = std::make_unique<CoreApiScript> (&mc);
        // "broken" calls a number and so fails only when it is run, not when it is compiled. The
        // empty result means that the script printed nothing and raised no error.
        EXPECT_EQ (script->run ("var log = []; var f = function(isUndo) { log.push((isUndo ? \"undo \" : \"do \") + this.name); };"
                                "var broken = function(isUndo) { var n = 5; n(); };"
                                "var owner = { name: \"me\" };"), "");
    }

    // The script must have defined the function under this name. The step gets "owner" as its
    // this-object, which puts "me" into the log.
    std::unique_ptr<ScriptUndoableAction> makeStep (const char* functionName)
    {
        return std::make_unique<ScriptUndoableAction> (&script->owner, &script->engine,
                                                       script->engine.getScriptVariableFromRootNamespace ("owner"),
                                                       script->engine.getScriptVariableFromRootNamespace (functionName));
    }

    juce::String getLog()   { return script->run ("Console.print(log.join(\",\"));"); }

    /** Runs fn on a thread of its own that the controller counts as the given kind. */
    template <typename Fn>
    void runAs (Handler::TargetThread kind, Fn&& fn)
    {
        auto& handler = mc.getKillStateHandler();

        std::thread worker ([&]
        {
            const auto id = juce::Thread::getCurrentThreadId();

            if (kind == Handler::ScriptingThread)       handler.setScriptingThreadId (id);
            if (kind == Handler::SampleLoadingThread)   handler.setSampleLoadingThreadId (id);
            if (kind == Handler::AudioThread)           handler.addThreadIdToAudioThreadList();

            // Leaves the lambda on a mismatch, so fn does not run on a thread of the wrong kind.
            // UnknownThread is the kind of a thread that was not registered.
            ASSERT_EQ (handler.getCurrentThread(), kind);
            fn();

            // Withdrawn before the thread ends, since the system may give its id to a later
            // thread.
            if (kind == Handler::ScriptingThread)       handler.setScriptingThreadId (nullptr);
            if (kind == Handler::SampleLoadingThread)   handler.setSampleLoadingThreadId (nullptr);
            if (kind == Handler::AudioThread)           handler.removeThreadIdFromAudioThreadList();
        });

        // Joined before returning, so fn may safely use the caller's locals by reference.
        worker.join();
    }

    // The order matters: members are destroyed in reverse, so the script goes before the
    // controller it uses, and the folder last.
    testing::ScopedSettingsFolder folder;
    testing::SettingsTestController mc { false };
    std::unique_ptr<CoreApiScript> script;
};

} // namespace

TEST_F (UndoStepScript, WorkerThreadsCallTheFunctionAtOnceAndOtherThreadsNotAtAll)
{
    const struct { Handler::TargetThread thread; const char* log; } cases[] = {
        { Handler::ScriptingThread,     "do me,undo me" },
        { Handler::SampleLoadingThread, "do me,undo me" },
        { Handler::AudioThread,         "" },
        { Handler::UnknownThread,       "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.thread);
        // Empties the log that all cases share.
        EXPECT_EQ (script->run ("log = [];"), "");

        auto step = makeStep ("f");
        bool performed = false, undone = false;
        runAs (c.thread, [&] { performed = step->perform(); undone = step->undo(); });

        // True whether or not the thread may call it: the step still exists.
        EXPECT_TRUE (performed);
        EXPECT_TRUE (undone);
        EXPECT_EQ (getLog(), c.log);
    }
}

TEST_F (UndoStepScript, TheMessageThreadHandsTheCallToTheScriptThread)
{
    script->owner.postJobsToMessageThread = true;

    auto step = makeStep ("f");
    EXPECT_TRUE (step->perform());
    EXPECT_TRUE (step->undo());
    // Nothing has run yet, although both calls reported true; the calls arrive, in order, once the
    // message loop runs.
    EXPECT_EQ (getLog(), "");

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (getLog(), "do me,undo me");
}

TEST_F (UndoStepScript, AFailingFunctionOnTheScriptingThreadIsThrownAsItsErrorMessage)
{
    auto step = makeStep ("broken");
    juce::String thrown;

    runAs (Handler::ScriptingThread, [&]
    {
        // Caught on the worker itself: an exception that leaves a std::thread's function ends the
        // program.
        try
        {
            step->perform();
        }
        catch (const juce::String& message)
        {
            thrown = message;
        }
    });

    EXPECT_TRUE (thrown.contains ("This expression is not a function!")) << thrown;
}

TEST_F (UndoStepScript, AScriptOnTheScriptingThreadSeesTheErrorOfTheStepItPerforms)
{
    juce::String result;
    runAs (Handler::ScriptingThread, [&] { result = script->run ("Engine.performUndoAction(owner, broken);"); });
    EXPECT_TRUE (result.contains ("This expression is not a function!")) << result;

    // The step that failed is not kept.
    EXPECT_FALSE (mc.getControlUndoManager()->canUndo());
}

TEST_F (UndoStepScript, AStepWhoseEngineIsGoneDoesNothingAndReportsFalse)
{
    auto step = makeStep ("f");
    // Destroys the engine and its owner while the step still exists.
    script.reset();

    // Start as true, so that false can only come from the calls.
    bool performed = true, undone = true;
    runAs (Handler::ScriptingThread, [&] { performed = step->perform(); undone = step->undo(); });
    EXPECT_FALSE (performed);
    EXPECT_FALSE (undone);
    EXPECT_FALSE (step->undo());
}

} // namespace orvo

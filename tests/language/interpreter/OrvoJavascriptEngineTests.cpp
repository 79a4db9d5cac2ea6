#include "language/interpreter/parser/ScriptParser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>

namespace orvo
{
namespace
{

/** Runs a script and answers the value of an expression evaluated afterwards. */
juce::var run (const juce::String& code, const juce::String& expression, juce::String* error = nullptr)
{
    OrvoJavascriptEngine engine;
    auto r = engine.execute (code);

    if (r.failed())
    {
        if (error != nullptr)
            *error = r.getErrorMessage();

        return juce::var ("error");
    }

    juce::Result er = juce::Result::ok();
    auto v = engine.evaluate (expression, &er);

    if (er.failed() && error != nullptr)
        *error = er.getErrorMessage();

    return v;
}

} // namespace

TEST (OrvoJavascriptEngine, RunsASimpleScript)
{
    juce::String error;
    EXPECT_EQ ((int) run ("var x = 1 + 2;", "x", &error), 3) << error;
}

} // namespace orvo

namespace orvo
{
namespace
{

/** Reads a script variable when its engine goes, and may remove another listener meanwhile. */
struct ReadingShutdownListener  : public OrvoJavascriptEngine::ShutdownListener
{
    void scriptEngineShuttingDown() override
    {
        valueSeen = engine->evaluate ("x");
        ++numCalls;

        if (other != nullptr)
            engine->removeShutdownListener (other);

        // A listener added while the engine goes (an object made by a run that is ending) is
        // told as well: it would otherwise keep its thread and the engine's functions.
        if (lateOne != nullptr)
            engine->addShutdownListener (lateOne);
    }

    OrvoJavascriptEngine* engine = nullptr;
    OrvoJavascriptEngine::ShutdownListener* other = nullptr;
    OrvoJavascriptEngine::ShutdownListener* lateOne = nullptr;
    juce::var valueSeen;
    int numCalls = 0;
};

} // namespace

TEST (OrvoJavascriptEngine, ShutdownListenersAreToldOnceWhileTheScriptsValuesStillExist)
{
    ReadingShutdownListener first, second, removed, late;

    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute ("var x = 42;").wasOk());

        for (auto* l : { &first, &second, &removed })
        {
            l->engine = &engine;
            engine.addShutdownListener (l);
        }

        // Registering twice still tells it once; a removed listener hears nothing.
        engine.addShutdownListener (&first);
        engine.removeShutdownListener (&removed);

        // A listener that removes another one during the call does not leave it a call.
        first.other = &second;
        first.lateOne = &late;
        late.engine = &engine;
    }

    EXPECT_EQ (first.numCalls, 1);
    EXPECT_EQ ((int) first.valueSeen, 42);
    EXPECT_EQ (second.numCalls, 0);
    EXPECT_EQ (removed.numCalls, 0);
    EXPECT_EQ (late.numCalls, 1);
}

// A listener that takes itself off the list inside its own call (as an object does that its
// call lets go of) must not wait for that very call; one that ends after its engine is gone
// takes itself off a list that outlived the engine.
TEST (OrvoJavascriptEngine, AListenerLeavingDuringItsOwnCallOrAfterItsEngineWentNeitherWaitsNorReachesIt)
{
    struct LeavingListener  : public OrvoJavascriptEngine::ShutdownListener
    {
        void scriptEngineShuttingDown() override
        {
            ++numCalls;

            if (throughEngine)
                engine->removeShutdownListener (this);
            else
                stopListeningForShutdown();
        }

        OrvoJavascriptEngine* engine = nullptr;
        bool throughEngine = false;
        int numCalls = 0;
    };

    std::promise<void> done;
    std::thread watchdog ([finished = done.get_future()]
    {
        if (finished.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
        {
            std::fprintf (stderr, "a listener leaving during its own call waits for itself\n");
            std::_Exit (1);
        }
    });

    LeavingListener viaEngine, viaList, afterwards;

    {
        OrvoJavascriptEngine engine;
        viaEngine.engine = &engine;
        viaEngine.throughEngine = true;

        for (auto* l : { &viaEngine, &viaList })
            engine.addShutdownListener (l);

        afterwards.engine = &engine;
        engine.addShutdownListener (&afterwards);
        afterwards.stopListeningForShutdown();
        engine.addShutdownListener (&afterwards);
    }

    // The engine is gone: this reaches only the list the listener still holds.
    afterwards.stopListeningForShutdown();
    done.set_value();
    watchdog.join();

    EXPECT_EQ (viaEngine.numCalls, 1);
    EXPECT_EQ (viaList.numCalls, 1);
    EXPECT_EQ (afterwards.numCalls, 1);
}

} // namespace orvo

#pragma once

#include "ApiCase.h"

#include "scripting/api/CoreApiObjects.h"

namespace orvo
{

/** A script processor as the global objects see it: its main controller, or none. */
struct ControllerOwner  : public ScriptEngineOwner
{
    explicit ControllerOwner (MainController* controller = nullptr) : mc (controller) {}
    MainController* getMainControllerForScripts() override     { return mc; }

    /** With the flag set, callback jobs run on the message thread, as a script thread pool
        would run them apart from the thread that hands them over.
    */
    bool addCallbackJob (std::function<juce::Result()> job, bool highPriority) override
    {
        if (! postJobsToMessageThread)
            return ScriptEngineOwner::addCallbackJob (std::move (job), highPriority);

        juce::MessageManager::callAsync ([job = std::move (job)] { job(); });
        return true;
    }

    MainController* mc = nullptr;
    bool postJobsToMessageThread = false;
};

/** An engine with Console (print lines joined by "|"), Date and the core objects bound to a
    controller; errors the objects report are collected apart.
*/
struct CoreApiScript
{
    explicit CoreApiScript (MainController* mc = nullptr, ScriptingApi::CoreApiContext context = {})
        : owner (mc)
    {
        context.errorTarget = [this] (const juce::String& t) { errors.add (t); };

        engine.setKeepsConsoleCalls (true);
        engine.registerApiClass (new ScriptingApi::Console (&owner, [this] (const juce::String& t) { lines.add (t); }));
        engine.registerApiClass (new ScriptingApi::Date (&owner));
        ScriptingApi::registerCoreApiObjects (engine, &owner, std::move (context));
    }

    /** Runs the code; the printed text, or the error message when it fails. */
    juce::String run (const juce::String& code)
    {
        lines.clear();
        const auto r = engine.execute (code);
        return r.failed() ? r.getErrorMessage() : lines.joinIntoString ("|");
    }

    ControllerOwner owner;
    OrvoJavascriptEngine engine { &owner };
    juce::StringArray lines, errors;
};

/** Runs each case in one engine and compares what it prints. */
inline void expectCases (CoreApiScript& script, const ApiCase* cases, size_t numCases)
{
    for (size_t i = 0; i < numCases; ++i)
        EXPECT_EQ (script.run (cases[i].code), juce::String (cases[i].printed)) << cases[i].code;
}

} // namespace orvo

#pragma once

#include "scripting/api/Console.h"
#include "scripting/api/Date.h"

#include <gtest/gtest.h>

namespace orvo
{

/** Runs a script with Console (its print lines joined by "|") and Date in a fresh engine that
    keeps the Console calls, as the script runner does; answers the printed text or the error.
*/
inline juce::String runApiScript (const juce::String& code)
{
    juce::StringArray lines;
    ScriptEngineOwner owner;
    OrvoJavascriptEngine engine (&owner);
    engine.setKeepsConsoleCalls (true);
    engine.registerApiClass (new ScriptingApi::Console (&owner, [&] (const juce::String& t) { lines.add (t); }));
    engine.registerApiClass (new ScriptingApi::Date (&owner));

    const auto r = engine.execute (code);

    if (r.failed())
        return r.getErrorMessage();

    return lines.joinIntoString ("|");
}

struct ApiCase
{
    const char* code;
    const char* printed;
};

} // namespace orvo

/*
 * Runs a script in a fresh engine and compares the value of an expression evaluated afterwards
 * with the expected one.
 */
#include "scripting/engine/parser/ScriptParser.h"

#include <gtest/gtest.h>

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

        // As an int this text reads as 0, so a failed script cannot pass for the expected 3.
        return juce::var ("error");
    }

    juce::Result er = juce::Result::ok();
    auto v = engine.evaluate (expression, &er);

    // A failed evaluation still returns v; only the message tells.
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

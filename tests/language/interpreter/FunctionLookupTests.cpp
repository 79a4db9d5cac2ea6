#include "language/interpreter/OrvoJavascriptEngine.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace function_lookup_tests
{

/** Runs the code in a fresh engine, then evaluates the expression: its text, or the error. */
juce::String evaluateAfter (const juce::String& code, const juce::String& expression)
{
    OrvoJavascriptEngine engine;
    auto r = engine.execute (code);

    if (r.failed())
        return r.getErrorMessage();

    auto result = juce::Result::ok();
    const auto v = engine.evaluate (expression, &result);
    return result.failed() ? result.getErrorMessage() : v.toString();
}

TEST (ScriptFunctionLookup, AMethodIsFoundOnTheObjectItsPrototypesThenTheRootClasses)
{
    const juce::String objects = "var p = { f: function() { return \"proto\"; }, clone: function() { return \"mine\"; } };\n"
                                 "var own = { prototype: p, f: function() { return \"own\"; } };\n"
                                 "var inherits = { prototype: { prototype: p } };\n"
                                 "var plain = { a: 1 };\n";

    struct Case { const char* expression; const char* expected; };
    const Case cases[] = {
        { "own.f()", "own" },                              // the object's own beats its prototype
        { "inherits.f()", "proto" },                       // found two prototypes up
        { "inherits.clone()", "mine" },                    // a prototype's beats the root's "Object"
        { "plain.clone().a", "1" },                        // the root's "Object"
        { "\"abc\".toUpperCase()", "ABC" },                // the root's "String"
        { "[3, 1].indexOf(1)", "1" },                      // the root's "Array"
    };

    for (const auto& c : cases)
        EXPECT_EQ (evaluateAfter (objects, c.expression), juce::String (c.expected)) << c.expression;

    EXPECT_TRUE (evaluateAfter (objects, "plain.nope()").contains ("Unknown function 'nope'"));
}

TEST (ScriptFunctionLookup, ACallByNameFindsAFunctionInNestedObjectsDepthFirst)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var first = { inner: { deep: function() { return \"first\"; } } };\n"
                                 "var second = { deep: function() { return \"second\"; }, only: function() { return \"only\"; } };\n").wasOk());

    struct Case { const char* name; const char* expected; };
    const Case cases[] = { { "deep", "first" }, { "only", "only" } };

    for (const auto& c : cases)
    {
        auto result = juce::Result::ok();
        const auto v = engine.callFunction (c.name, juce::var::NativeFunctionArgs ({}, nullptr, 0), &result);
        EXPECT_TRUE (result.wasOk()) << c.name << ": " << result.getErrorMessage();
        EXPECT_EQ (v.toString(), juce::String (c.expected)) << c.name;
    }
}

} // namespace function_lookup_tests
} // namespace orvo

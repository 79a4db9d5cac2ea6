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

    EXPECT_EQ (evaluateAfter (objects, "typeof plain.nope()"), "undefined");
}

/** An owner that keeps the reports of the script errors that don't stop the script. */
struct ReportRecorder  : public ScriptEngineOwner
{
    void reportScriptError (const juce::String& message) override    { reports.add (message); }

    juce::StringArray reports;
};

// The methods of the root's "Object" serve every value: a string or an array that lacks one in
// its own class falls back to them instead of reporting an unknown function.
TEST (ScriptFunctionLookup, StringsAndArraysFallBackToTheRootObjectClass)
{
    struct Case { const char* expression; const char* expected; };
    const Case cases[] = {
        { "\"abc\".clone()", "abc" },
        { "[4, 5].clone()[1]", "5" },
        { "typeof \"abc\".dump()", "undefined" },
        { "\"abc\".indexOf(\"c\")", "2" },          // the own class still comes first
    };

    for (const auto& c : cases)
    {
        ReportRecorder owner;
        OrvoJavascriptEngine engine (&owner);
        auto result = juce::Result::ok();
        const auto v = engine.evaluate (c.expression, &result);

        EXPECT_TRUE (result.wasOk()) << c.expression << ": " << result.getErrorMessage();
        EXPECT_EQ (v.toString(), juce::String (c.expected)) << c.expression;
        EXPECT_TRUE (owner.reports.isEmpty()) << c.expression << ": " << owner.reports.joinIntoString ("|");
    }
}

// A call of a method its target lacks is told to the owner and answers undefined; the script
// goes on with the next statement.
TEST (ScriptFunctionLookup, AnUnknownMethodIsReportedAndTheScriptGoesOnWithUndefined)
{
    struct Case { const char* target; };
    const Case cases[] = {
        { "plain" },                  // a script object
        { "inherits" },               // one with a prototype chain
        { "\"abc\"" },               // a string
        { "[1, 2]" },                 // an array
        { "(5)" },                    // a number
        { "constPlain" },             // a script object in a const variable
        { "other.f" },                // a script function
    };

    for (const auto& c : cases)
    {
        ReportRecorder owner;
        OrvoJavascriptEngine engine (&owner);
        const juce::String target (c.target);

        const auto r = engine.execute ("var plain = { a: 1 }; var inherits = { prototype: { b: 2 } };\n"
                                       "var other = { f: function() {} }; const var constPlain = { a: 1 };\n"
                                       "var answer = 1; var after = 0;\n"
                                       "answer = " + target + ".nope(4);\n"
                                       "after = 1;\n");

        EXPECT_TRUE (r.wasOk()) << c.target << ": " << r.getErrorMessage();
        EXPECT_TRUE (engine.evaluate ("answer").isUndefined()) << c.target;
        EXPECT_EQ ((int) engine.evaluate ("after"), 1) << c.target;
        EXPECT_EQ (owner.reports.joinIntoString ("|"), "Unknown function 'nope'") << c.target;
    }
}

// A property that holds no function is still an error, as is a plain call of one.
TEST (ScriptFunctionLookup, CallingAValueThatIsNoFunctionStillStopsTheScript)
{
    for (auto* code : { "var o = { a: 1 }; o.a();", "var x = 1; x();" })
    {
        ReportRecorder owner;
        OrvoJavascriptEngine engine (&owner);
        const auto r = engine.execute (code);

        EXPECT_TRUE (r.getErrorMessage().contains ("This expression is not a function!")) << code;
        EXPECT_TRUE (owner.reports.isEmpty()) << code;
    }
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

/*
 * Checks what remains visible after a script is stopped by a breakpoint or an error. A native
 * "stop" method throws a Breakpoint from inside running script code, and the tests then read the
 * error text, the listener's hits and the values of arguments and locals through evaluate(). The
 * same hit is sent through several entry points to compare what each one reports. The last test
 * covers the call stack text of an ordinary script error.
 */
#include "language/interpreter/RootObject.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

struct CountingListener  : public OrvoJavascriptEngine::Breakpoint::Listener
{
    // Keeps the indices in order, so a test sees both how often it was told and for which
    // breakpoint.
    void breakpointWasHit (int index) override     { hits.add (index); }
    juce::Array<int> hits;
};

/** A native object whose "stop" raises breakpoint 2, as a debugging tool would. */
juce::DynamicObject* createDebugger()
{
    auto* o = new juce::DynamicObject();
    o->setMethod ("stop", [] (const juce::var::NativeFunctionArgs&) -> juce::var
    {
        throw OrvoJavascriptEngine::Breakpoint ("onNoteOn", {}, 3, 1, 0, 2);
    });
    return o;
}

} // namespace

TEST (Breakpoint, AHitInACallbackShowsItsArgumentsAndLocalsAtTheRoot)
{
    OrvoJavascriptEngine engine;
    CountingListener listener;
    engine.addBreakpointListener (&listener);
    engine.registerNativeObject ("Debugger", createDebugger());
    engine.registerCallbackName ("onNoteOn", 1, 0.0);
    ASSERT_TRUE (engine.execute ("function onNoteOn(n) { local x = n + 1; Debugger.stop(); }").wasOk());

    // The argument must be in place before the callback runs: 41 gives n, and x becomes 41 + 1 =
    // 42 before stop() throws.
    engine.setCallbackParameter (0, 0, 41);
    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);

    EXPECT_TRUE (result.getErrorMessage().contains ("Breakpoint 3 was hit"));
    EXPECT_EQ (listener.hits, juce::Array<int> ({ 2 }));
    EXPECT_EQ ((int) engine.evaluate ("args.n"), 41);
    EXPECT_EQ ((int) engine.evaluate ("locals.x"), 42);
}

TEST (Breakpoint, AHitInsideAnInlineFunctionCarriesItsValues)
{
    OrvoJavascriptEngine engine;
    engine.registerNativeObject ("Debugger", createDebugger());
    ASSERT_TRUE (engine.execute ("inline function f(a) { local t = a * 2; Debugger.stop(); }").wasOk());

    const auto r = engine.execute ("f(5);", false, "onInit");
    EXPECT_TRUE (r.getErrorMessage().contains ("Breakpoint 3 was hit"));
    // Unlike the callback's values, which are read through "args" and "locals", these are found by
    // their bare names: a is 5 and t is 5 * 2 = 10.
    EXPECT_EQ ((int) engine.evaluate ("t"), 10);
    EXPECT_EQ ((int) engine.evaluate ("a"), 5);
}

// Every entry point catches a hit breakpoint and formats it as a script error at the
// breakpoint's place; only the calls made for the script's objects (external calls) also show
// the locals at the root and tell the listeners.
TEST (Breakpoint, EachEntryPointFormatsAHitAndOnlyExternalCallsReportIt)
{
    const juce::String expected = "Line 3, column 1: Breakpoint 3 was hit ";

    struct Case { const char* name; bool reported; };
    const Case cases[] = { { "evaluate", false }, { "callFunction", false }, { "callExternalFunction", true } };

    for (const auto& c : cases)
    {
        // A new engine and listener for each case, so that no hit or value left at the root by one
        // entry point can pass for the result of the next.
        OrvoJavascriptEngine engine;
        CountingListener listener;
        engine.addBreakpointListener (&listener);
        engine.registerNativeObject ("Debugger", createDebugger());
        ASSERT_TRUE (engine.execute ("function f() { Debugger.stop(); }\n"
                                     "inline function g(a) { local t = a * 2; Debugger.stop(); }").wasOk());

        auto result = juce::Result::ok();
        const juce::String name (c.name);
        juce::var arguments[] = { 5 };

        if (name == "evaluate")
            engine.evaluate ("Debugger.stop()", &result);
        else if (name == "callFunction")
            engine.callFunction ("f", juce::var::NativeFunctionArgs ({}, nullptr, 0), &result);
        else
            engine.callExternalFunction (engine.getInlineFunction ("g"), juce::var::NativeFunctionArgs ({}, arguments, 1), &result);

        EXPECT_EQ (result.getErrorMessage(), expected) << c.name;
        // The entry points that do not report must leave the list empty, even though their error
        // text is the same.
        EXPECT_EQ (listener.hits, c.reported ? juce::Array<int> ({ 2 }) : juce::Array<int>()) << c.name;

        if (c.reported)
        {
            EXPECT_EQ ((int) engine.evaluate ("t"), 10) << c.name;
        }
    }
}

TEST (CallStack, ErrorTextsListTheCallsFromTheInnermostOut)
{
    OrvoJavascriptEngine engine;
    engine.setCallStackEnabled (true);
    // Subtracting from a string is the error here; it is raised two calls deep, so both function
    // names have to appear in the text.
    ASSERT_TRUE (engine.execute ("function inner() { return '5' - 1; }\nfunction outer() { return inner(); }").wasOk());

    auto result = juce::Result::ok();
    engine.evaluate ("outer()", &result);

    const auto text = result.getErrorMessage();
    EXPECT_TRUE (text.startsWith ("'-' is not allowed on the String type \n")) << text;
    EXPECT_LT (text.indexOf ("inner()"), text.indexOf ("outer()")) << text;
    // The failed calls must not leave their entries behind, or a later error would list them too.
    EXPECT_TRUE (engine.getRootObject()->callStack.isEmpty());
}

} // namespace orvo

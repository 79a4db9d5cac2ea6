/*
 * Runs scripts in an engine on threads whose stack size the test picks, and checks that deep
 * values, deep recursion and deeply nested source end normally or with a script error, not with a
 * native stack overflow. The code under test goes into a job; the job writes its error text into a
 * string captured by reference, and the test reads that string after the thread has been waited
 * for. An empty string means success. Callback tests register the callback name first, then
 * execute the source that defines the function, then run the callback. Where the engine is created
 * decides which stack pays for what: inside the job, parsing, running and teardown share the small
 * stack; outside it, the callback alone does.
 */
#include "language/interpreter/OrvoJavascriptEngine.h"

#include "engine/foundation/helpers/SanitizerBuild.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvo
{
namespace
{

/** Runs the job on a juce::Thread with a stack of the given size and waits for it. */
void runOnThreadWithStack (size_t stackBytes, std::function<void()> job)
{
    struct JobThread  : public juce::Thread
    {
        // The byte count goes to the juce::Thread base as the requested stack size, so it has to
        // be known at construction.
        JobThread (size_t bytes, std::function<void()> j) : juce::Thread ("script stack test", bytes), job (std::move (j)) {}
        void run() override   { job(); }
        std::function<void()> job;
    };

    JobThread thread (stackBytes, std::move (job));
    thread.startThread();
    // The wait comes before the return because jobs capture the caller's locals by reference. A
    // failed assertion here leaves just this helper; the test carries on and checks its error
    // string.
    ASSERT_TRUE (thread.waitForThreadToExit (120000));
}

constexpr size_t oneMiB = 1024 * 1024;

/** The error text of running the code in a fresh engine (empty when it ran), then of evaluating
    the expression; the engine ends on the same thread.
*/
juce::String runScript (const juce::String& code, const juce::String& expression = {})
{
    OrvoJavascriptEngine engine;
    const auto r = engine.execute (code);

    // Parse errors and errors raised while the top-level code runs both come back through this
    // result.
    if (r.failed())
        return r.getErrorMessage();

    if (expression.isEmpty())
        return {};

    auto result = juce::Result::ok();
    const auto v = engine.evaluate (expression, &result);
    // An evaluation error comes back in place of the value, so a comparison with an expected value
    // such as "65" fails and prints the error.
    return result.failed() ? result.getErrorMessage() : v.toString();
}

/** The error text of the engine's first callback, empty when it ran. */
juce::String runCallback (OrvoJavascriptEngine& engine)
{
    auto result = juce::Result::ok();
    // Index 0 is the callback registered first, so callers must register a name before they
    // execute the script and call this.
    engine.executeCallback (0, &result);
    return result.getErrorMessage();
}

} // namespace

// Each script builds a chain 200000 or 300000 levels deep in which every value holds the previous
// one, then lets it go by a different route. Releasing it by one native call per level cannot work
// here: 1 MiB over 200000 levels leaves about 5 bytes for each.
TEST (ScriptStack, DeeplyNestedValuesAreReleasedWithoutOverflowingTheStack)
{
    struct Case { const char* what; const char* code; };

    const Case cases[] = {
        { "a linked list dropped by the engine's end", "var head = 0; for (i = 0; i < 200000; i++) head = { v: i, next: head };" },
        { "a linked list overwritten", "var head = 0; for (i = 0; i < 200000; i++) head = { v: i, next: head }; head = 0;" },
        { "nested arrays dropped by the engine's end", "var a = []; for (i = 0; i < 300000; i++) a = [a];" },
        { "nested arrays overwritten by an object", "var a = []; for (i = 0; i < 300000; i++) a = [a]; a = {};" },
        { "a list in an object's property overwritten", "var o = {}; var h = 0; for (i = 0; i < 200000; i++) h = [i, h]; o.x = h; h = 0; o.x = 1;" },
        { "a list local to a function", "function f() { var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; return 1; } var r = f();" },
        { "a returned list the statement ignores", "function mk() { var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; return h; } mk();" },
        { "a list element overwritten", "var a = [0]; var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; a[0] = h; h = 0; a[0] = 1;" },
        { "a list popped and ignored", "var a = []; var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; a.push(h); h = 0; a.pop();" },
        { "a list cleared", "var a = []; var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; a.push(h); h = 0; a.clear();" },
        { "a list element removed", "var a = []; var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; a.push(h); h = 0; a.removeElement(0);" },
        { "an assignment inside an expression", "var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; var x = (h = 0);" },
        { "a constant dropped by the engine's end", "var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; const var c = [h]; h = 0;" },
        { "a register overwritten", "reg r = 0; for (i = 0; i < 200000; i++) r = { next: r }; r = 0;" },
        { "a namespace's constant and register dropped by the engine's end",
          "var h = 0; for (i = 0; i < 200000; i++) h = { next: h }; namespace N { const var c = [h]; reg q = [h]; } h = 0;" },
    };

    for (const auto& c : cases)
    {
        // Starts non-empty so that a job that never ran fails the comparison below instead of
        // passing as a success.
        juce::String error = "did not run";
        // The engine lives inside runScript, so chains still held when the script ends are
        // released on this 1 MiB stack too.
        runOnThreadWithStack (oneMiB, [&] { error = runScript (c.code); });
        EXPECT_EQ (error, juce::String()) << c.what;
    }
}

// The first body drops the chain by overwriting the local, the second leaves the local holding it
// when the callback returns.
TEST (ScriptStack, ACallbackLocalHoldingADeepListIsReleasedWithoutOverflowingTheStack)
{
    for (auto body : { "local h = 0; for (i = 0; i < 200000; i++) h = { next: h }; h = 0;",
                       "local h = 0; for (i = 0; i < 200000; i++) h = { next: h };" })
    {
        juce::String error = "did not run";

        runOnThreadWithStack (oneMiB, [&]
        {
            OrvoJavascriptEngine engine;
            engine.registerCallbackName ("onNoteOn", 0, 0.0);
            // Executing this defines the function; the list is not built until runCallback calls
            // it.
            const auto r = engine.execute (juce::String ("function onNoteOn() { ") + body + " }");
            error = r.failed() ? r.getErrorMessage() : runCallback (engine);
        });

        EXPECT_EQ (error, juce::String()) << body;
    }
}

// Covers a plain function, an inline function and one with a heavy body. h stays cheap in value
// while deep in calls: h(0) is 0, and h(1) is 1 + 2 * (0 + max(0, 0 - 1)) = 1, as is h of any
// larger n that fits.
TEST (ScriptStack, DeepRecursionRaisesStackOverflowOnSmallStacks)
{
    // h's recursive call sits inside a loop, a condition and nested operators and literals, as
    // a real script's does: each level takes several times the native stack of f's.
    const char* code = "function f(n) { return n <= 0 ? 0 : 1 + f(n - 1); }"
                       "inline function g(n) { if (n <= 0) return 0; return 1 + g(n - 1); }"
                       "function h(n) { var r = 0; for (i = 0; i < 1; i++) { if (n > 0) { switch (n % 2) { default:"
                       " r = [0, { v: 1 + (2 * (0 + (Math.max(0, h(n - 1) - 1)))) }][1].v; } } } return r; }";

    for (auto stack : { oneMiB, 2 * oneMiB })
    {
        // A depth of 250 may fit or not, depending on the size of a level: on 1 MiB it has about 4
        // KiB for each.
        for (auto call : { "f(250)", "g(250)", "h(250)", "f(100000)", "g(100000)", "h(100000)" })
        {
            juce::String error = "did not run";

            runOnThreadWithStack (stack, [&]
            {
                OrvoJavascriptEngine engine;
                engine.registerCallbackName ("onNoteOn", 0, 0.0);
                const auto r = engine.execute (juce::String (code) + "function onNoteOn() { var r = " + call + "; }");
                error = r.failed() ? r.getErrorMessage() : runCallback (engine);
            });

            // Either the recursion fits, or it stops with the script error: never a crash.
            EXPECT_TRUE (error.isEmpty() || error.contains ("Stack overflow")) << call << " on " << (int) (stack / oneMiB) << " MiB: " << error;

            // 100000 levels cannot fit: even 2 MiB leaves about 20 bytes for each, so here an
            // empty error would be wrong as well.
            if (juce::String (call).contains ("100000"))
            {
                EXPECT_TRUE (error.contains ("Stack overflow")) << call;
            }
        }
    }
}

TEST (ScriptStack, OrdinaryNestingParsesAndDeepNestingStopsWithAnError)
{
    // 65 nested calls, 65 brackets, 190 else-if branches in a loop of an inline function.
    juce::String calls ("function f(a) { return a + 1; } var x = ");
    // Each of the 65 calls adds 1 to the innermost 0, which gives 65.
    calls << juce::String::repeatedString ("f(", 65) << "0" << juce::String::repeatedString (")", 65) << ";";

    juce::String brackets ("var x = ");
    // 65 brackets add 1 each to the innermost 1, which gives 66.
    brackets << juce::String::repeatedString ("(1 + ", 65) << "1" << juce::String::repeatedString (")", 65) << ";";

    juce::String elseIfs ("namespace N { inline function f(x) { local r = 0; for (i = 0; i < 1; i++) { if (x == 1) r = 1;");

    // Starts at 2 because the branch for 1 is already written, and ends at 191, the last value
    // with a branch of its own.
    for (int i = 2; i < 192; ++i)
        elseIfs << " else if (x == " << i << ") { r = Math.max(" << i << ", 1); }";

    // One number checks both ends of the chain: f(0) matches no branch and gives -1, f(191)
    // matches the last one and gives 191, so r is -1 * 1000 + 191 = -809.
    elseIfs << " else r = -1; } return r; } } var r = N.f(0) * 1000 + N.f(191);";

    EXPECT_EQ (runScript (calls, "x"), "65");
    EXPECT_EQ (runScript (brackets, "x"), "66");
    EXPECT_EQ (runScript (elseIfs, "r"), "-809");

    // The brackets are never closed, so the depth limit has to stop the parser before it reaches
    // the end of the text and reports a different error.
    const auto tooDeep = "var x = " + juce::String::repeatedString ("(", 100000);
    juce::String error;
    runOnThreadWithStack (oneMiB, [&] { error = runScript (tooDeep); });
    EXPECT_EQ (error, "Nesting too deep");
}

TEST (ScriptStack, TheDeepestTreeTheParserTakesRunsInACallbackOnASmallStack)
{
    // Parsed where the stack is large, run on a thread the interpreter knows nothing of.
    juce::String code ("function onNoteOn() { var x = 0;");

    // Each else holds the next if, so the source nests one level further per pass, up to 2000.
    for (int i = 0; i < 2000; ++i)
        code << " if (x == " << i << ") x = 1; else";

    code << " x = 2; }";

    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    const auto parsed = engine.execute (code);

    // The parser may refuse this depth, but then with the nesting error and no other; there is no
    // callback to run in that case.
    if (parsed.failed())
    {
        EXPECT_EQ (parsed.getErrorMessage(), "Nesting too deep");
        return;
    }

    juce::String error = "did not run";
    runOnThreadWithStack (oneMiB, [&] { error = runCallback (engine); });
    EXPECT_EQ (error, juce::String());
}

} // namespace orvo

namespace orvo
{

// The engine is built and the script parsed on the test's thread, so the recursion limit has to
// follow the stack of the thread that runs the callback. At 100000 levels, 512 KiB leaves about 5
// bytes for each, so the error is the one acceptable outcome.
TEST (ScriptStack, ACallbackOnASmallHostThreadStopsDeepRecursionWithAnError)
{
    // Compiled here, run on a thread the interpreter never saw (as a host's audio thread).
    const char* code = "function f(n) { return n <= 0 ? 0 : 1 + f(n - 1); }"
                       "inline function g(n) { if (n <= 0) return 0; return 1 + g(n - 1); }";

    for (auto call : { "f(100000)", "g(100000)" })
    {
        for (size_t stack : { (size_t) 256 * 1024, (size_t) 512 * 1024 })
        {
            OrvoJavascriptEngine engine;
            engine.registerCallbackName ("onNoteOn", 0, 0.0);
            // The recursion sits in the callback body, so this has to succeed; the overflow
            // belongs to runCallback below.
            ASSERT_TRUE (engine.execute (juce::String (code) + "function onNoteOn() { var r = " + call + "; }").wasOk());

            juce::String error = "did not run";
            runOnThreadWithStack (stack, [&] { error = runCallback (engine); });
            EXPECT_TRUE (error.contains ("Stack overflow")) << call << " on " << (int) (stack / 1024) << " KiB: " << error;
        }
    }
}

// Tries a depth of 3990 first. If the error names a limit, the test reads that number and runs
// again just inside it, which checks that the reported limit is one the same stack size really
// takes.
TEST (ScriptStack, ValueRoutinesRefuseValuesDeeperThanTheThreadsStackTakes)
{
    // DEPTH in the build text is a placeholder for the loop count; use is the call that has to
    // walk the finished value.
    struct Case { const char* what; const char* build; const char* use; };

    const Case cases[] = {
        { "JSON text", "var a = []; for (i = 0; i < DEPTH; i++) a = [a];", "var r = JSON.stringify(a);" },
        { "trace", "var a = []; for (i = 0; i < DEPTH; i++) a = [a];", "var r = trace(a);" },
        { "a deep copy", "var a = {}; for (i = 0; i < DEPTH; i++) a = { n: a };", "var r = a.clone();" },
    };

    for (size_t stack : { (size_t) 256 * 1024, (size_t) 512 * 1024, oneMiB })
    {
        for (const auto& c : cases)
        {
            // Returns the error text for one depth, with a new thread and a new engine per call so
            // that the second run starts under the same conditions as the first.
            auto run = [&] (int depth)
            {
                juce::String error = "did not run";

                runOnThreadWithStack (stack, [&]
                {
                    OrvoJavascriptEngine engine;
                    engine.registerCallbackName ("onNoteOn", 0, 0.0);
                    const auto code = juce::String (c.build).replace ("DEPTH", juce::String (depth));
                    const auto r = engine.execute ("function onNoteOn() { " + code + c.use + " }");
                    error = r.failed() ? r.getErrorMessage() : runCallback (engine);
                });

                return error;
            };

            // Either it fits, or the error names how deep this thread allows; that depth fits.
            const auto error = run (3990);
            const auto where = juce::String (c.what) + " on " + juce::String ((int) (stack / 1024)) + " KiB: " + error;

            if (error.isEmpty())
                continue;

            // With a sanitizer's larger frames the parser's own guard may stop the text first.
            if (error.contains ("Nesting too deep"))
                continue;

            ASSERT_TRUE (error.contains ("The value is nested more than")) << where;
            // Takes the text after "more than " and reads its leading digits, so "more than 500"
            // followed by other words gives 500.
            const auto allowed = error.fromFirstOccurrenceOf ("more than ", false, false).getIntValue();
            // A sanitizer's frames are several times larger: the same stack holds fewer levels.
            EXPECT_GT (allowed, isSanitizerBuild ? 20 : 100) << where;
            // The loop wraps a value that is already one level deep, so a count of allowed - 1
            // builds exactly the allowed number of levels: 499 passes make 500 nested arrays.
            EXPECT_EQ (run (allowed - 1), juce::String()) << where;
        }
    }
}

} // namespace orvo

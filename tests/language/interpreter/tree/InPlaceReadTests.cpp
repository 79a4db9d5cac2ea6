#include "language/interpreter/OrvoJavascriptEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace orvo
{

// Properties of plain objects, elements of arrays and array lengths are read where they are
// stored when an operator or a condition uses them: each must still give what a copy gives,
// whatever the value is and however the operand is reached.
TEST (InPlaceRead, PropertiesElementsAndLengthsGiveWhatACopyGives)
{
    // RESULT stands for the value the case gives.
    const struct { const char* code; const char* expected; } cases[] = {
        { "var o = { x: 2, y: 1.5 }; RESULT o.x * 3 + o.y;", "7.5" },
        { "var o = { s: 'ab' }; RESULT o.s + 1;", "ab1" },
        { "var o = { b: true }; RESULT o.b + 1;", "2" },
        { "var o = { length: 7 }; RESULT o.length * 2;", "14" },
        { "var o = { p: { q: 5 } }; RESULT o.p.q - 1;", "4" },
        { "var o = { x: 1 }; o.x = o.x + 1; o.x = o.x * 10; RESULT o.x;", "20" },
        { "var o = { x: 1 }; var r = 0; if (o.x) r = 1; RESULT r;", "1" },
        { "var a = [1, 2, 3]; RESULT a[0] + a[2] * a.length;", "10" },
        { "var a = ['x', 2]; RESULT a[0] + a[1];", "x2" },
        { "var a = [[1, 2], [3, 4]]; RESULT a[1][0] * a[0][1];", "6" },
        { "var a = [{ v: 3 }]; RESULT a[0].v + a.length;", "4" },
        { "var a = [1, 2]; a.push (3); RESULT a.length + a[2];", "6" },
        { "var a = [3]; var k = 0; RESULT a[k++] + k;", "4" },
        { "var a = [0]; var r = 0; if (a[0]) r = 1; RESULT r;", "0" },
        { "var a = [1, 2]; RESULT a[5] == undefined;", "1" },
        { "var a = [1, 2]; RESULT a[-1] == undefined;", "1" },
        { "var s = 'abc'; RESULT s.length + 1;", "4" },
    };

    for (const auto& c : cases)
    {
        // Inside a function, where the names are the function's locals, and at the top level.
        const juce::String code (c.code);

        for (const auto& program : { "function f() { " + code.replace ("RESULT", "return") + " } var result = f();",
                                     code.replace ("RESULT", "var result =") })
        {
            OrvoJavascriptEngine engine;
            const auto result = engine.execute (program);
            ASSERT_TRUE (result.wasOk()) << program << ": " << result.getErrorMessage();
            EXPECT_EQ (engine.evaluate ("result").toString(), juce::String (c.expected)) << program;
        }
    }
}

} // namespace orvo

namespace orvo
{

// A subscript remembers on its first run whether its index is pure and which key a constant
// index names; threads running one function meet there first. (Checked under ThreadSanitizer.)
TEST (InPlaceReadConcurrency, ThreadsRunningOneSubscriptForTheFirstTimeReadWhatItRemembers)
{
    for (int round = 0; round < 20; ++round)
    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute ("function f(a) { var l = [a, 2, 3]; var o = { k: 4 }; var t = 0;"
                                     "  for (var i = 0; i < 3; i++) t += l[i] + o['k']; return t; }").wasOk());

        std::atomic<int> waiting { 4 }, wrong { 0 };

        auto caller = [&] (int a)
        {
            // All start together, so that the first runs of the nodes overlap.
            --waiting;

            while (waiting.load() > 0)
                std::this_thread::yield();

            for (int i = 0; i < 20; ++i)
            {
                juce::var args[] = { a + i };
                auto result = juce::Result::ok();
                const auto v = engine.callFunction ("f", juce::var::NativeFunctionArgs ({}, args, 1), &result);

                if (result.failed() || (int) v != a + i + 5 + 12)
                    ++wrong;
            }
        };

        std::vector<std::thread> threads;

        for (int t = 0; t < 4; ++t)
            threads.emplace_back (caller, t * 1000);

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (wrong.load(), 0);
    }
}

} // namespace orvo

// Feeds arbitrary bytes, as script text, to the script engine: parses and runs them as the
// onInit code of a fresh engine under a short time limit, then evaluates them as an expression.
// Whatever the text, the engine must answer with a result: no crash, no hang, no runaway memory.
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "fuzz/FuzzCorpus.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    using orvo::fuzzing::FuzzCorpus;

    FuzzCorpus::writeSeeds (*argc, *argv, {
        FuzzCorpus::fromText ("var x = 1 + 2 * 3; function f(a, b) { return a - b; } var y = f(x, 2);"),
        FuzzCorpus::fromText ("namespace N { const var c = 2; reg r = 1; inline function g(a) { local t = a * c; return t + r; } }\n"
                              "var s = ''; for (i = 0; i < 10; i++) { s += N.g(i); }"),
        FuzzCorpus::fromText ("var o = {a: [1, 2, {b: 3}], 'c': 'text'}; for (k in o) { o[k] = k; }\n"
                              "switch (o.a) { case 1: case 2: break; default: x = 0; }"),
        FuzzCorpus::fromText ("var f = x => x * 2; var g = function [f] (y) { return f(y) >>> 1; };\n"
                              "{ .set(f, 1) .call(g, 2) } do { var z = 0x1F % 0.5; } while (false)"),
        FuzzCorpus::fromText ("/** doc */ const var k = 017; while (true) { k; }"),
        FuzzCorpus::fromText ("var t = \"secret\".encrypt(\"key\"); var u = t.decrypt(\"key\") + \"8.AAAA\".decrypt(\"k\");\n"
                              "var p = \"a,b,,c\".split(\",\"); p.sort(function(a, b) { return a - b; }); p.sortNatural();\n"
                              "var c = \"camelCaseText\".splitCamelCase().join(\"-\").substring(2, 7).charCodeAt(1);"),
        FuzzCorpus::fromText ("var r = Rectangle(0, 0, 10, 10); var q = r.removeFromTop(3).getIntersection([1, 2, 3, 4]);\n"
                              "var m = Math.from0To1(0.5, { min: 0, max: 10, middlePosition: 2 }) + Math.wrap(-1, 4) + Math.round(2.5);\n"
                              "[3, 1, 2].forEach(function(x, i, a) { a.pop(); }); var f = [1, 2].filter(function(x) { return x > 1; });"),
    });

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto* start = reinterpret_cast<const char*> (data);
    const juce::String text (juce::CharPointer_UTF8 (start), juce::CharPointer_UTF8 (start + size));

    orvo::OrvoJavascriptEngine engine;
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (50);
    engine.registerCallbackName ("onNoteOn", 1, 0.0);
    engine.setCompiling (true);
    engine.execute (text);

    juce::Result result = juce::Result::ok();
    engine.evaluate (text, &result);
    return 0;
}

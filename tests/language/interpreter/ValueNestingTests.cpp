/*
 * Runs scripts over values that hold themselves, are shared along many paths or nest deeply, and
 * checks that converting, cloning and comparing them ends in a result or a script error. Each
 * script case gets an engine of its own, in which the code first builds the values and a later
 * call evaluates them or cuts them apart. The last test needs no engine: it builds the same shapes
 * from juce::var and asks for their classification directly.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/ValueNesting.h"

#include <gtest/gtest.h>

namespace orvo
{
namespace
{

// The two lists are separate objects of the same endless shape, so comparing them by identity says
// nothing, and plain recursion into their elements would never return.
const juce::String selfHoldingPair = "var a = []; a.push (a); var b = []; b.push (b);";
const juce::String cutSelfHoldingPair = "a.clear(); b.clear();";

// Two lists built apart, each holding the one before it twice: 2^40 paths as trees.
const juce::String sharedPair = "var c = [1]; var d = [1]; var f = [2];"
                                "for (i = 0; i < 40; i++) { c = [c, c]; d = [d, d]; f = [f, f]; }";

} // namespace

TEST (ScriptValueWalks, ValuesThatHoldThemselvesOrNestTooDeepGiveAScriptErrorNotACrash)
{
    // The cycles are cut afterwards, or their reference counts keep them alive. The depth the
    // message names is what the thread's stack allows, at most 4000.
    struct Case { const char* code; juce::String expectedError; const char* cut; };

    // The first four rows close a cycle directly or through a list inside an object. The last two
    // hold no cycle, so they need no cut; their 10000 levels exceed the limit whatever stack the
    // thread has.
    const Case cases[] = {
        { "var a = []; a.push (a); var s = JSON.stringify (a);",          "The value holds itself", "a.clear();" },
        { "var o = {}; o.me = o; var s = trace (o);",                     "The value holds itself", "o.me = 0;" },
        { "var o = { x: [1] }; o.x.push (o); var s = JSON.stringify (o);", "The value holds itself", "o.x = 0;" },
        { "var o = {}; o.me = o; var c = o.clone();",                     "The value holds itself", "o.me = 0;" },
        { "var a = []; for (i = 0; i < 10000; i++) a = [a]; var s = JSON.stringify (a);",
          "The value is nested more than", "" },
        { "var o = {}; for (i = 0; i < 10000; i++) o = { x: o }; var c = o.clone();",
          "The value is nested more than", "" },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        const auto r = engine.execute (c.code);
        ASSERT_TRUE (r.failed()) << c.code;
        // Only part of the message is compared, because the depth in it varies with the thread.
        EXPECT_TRUE (r.getErrorMessage().contains (c.expectedError)) << c.code << " -> " << r.getErrorMessage();
        // The cut has to run in the same engine, since the cycle hangs on that engine's variables.
        engine.execute (c.cut);
    }
}

TEST (ScriptValueWalks, SharedAndDeepButFiniteValuesStillConvertAndCopy)
{
    OrvoJavascriptEngine engine;
    // The leaf is reached three times, as shared.a, shared.b[0] and shared.b[1], without any
    // cycle. A walk that took every object met twice for a cycle would fail here.
    const auto r = engine.execute ("var leaf = { n: 1 }; var shared = { a: leaf, b: [leaf, leaf] };"
                                   "var deep = 1; for (i = 0; i < 1000; i++) deep = [deep];"
                                   "var s = JSON.stringify (shared); var t = JSON.stringify (deep);"
                                   "var c = shared.clone();");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ (engine.evaluate ("s").toString().removeCharacters (" \r\n"), "{\"a\":{\"n\":1},\"b\":[{\"n\":1},{\"n\":1}]}");
    EXPECT_EQ (engine.evaluate ("t").toString().removeCharacters (" \r\n"),
               juce::String::repeatedString ("[", 1000) + "1" + juce::String::repeatedString ("]", 1000));
    EXPECT_EQ ((int) engine.evaluate ("c.b[1].n"), 1);
}

TEST (ScriptValueWalks, ListComparisonsEndOnListsThatHoldThemselvesOrAreShared)
{
    struct Case { juce::String code; const char* expression; bool expected; };

    // In the row with [[1]], a is compared with [[1]], then its element a with [1], then a with 1,
    // which differ. c and f differ only in the innermost 1 and 2, so the answer needs the full
    // depth without following every path. In the indexOf row, f has to be found unequal before c
    // matches at index 1.
    const Case cases[] = {
        { selfHoldingPair, "a == b",                       true },
        { selfHoldingPair, "a != b",                       false },
        { selfHoldingPair, "a === b",                      true },
        { selfHoldingPair, "[a].indexOf (b) == 0",         true },
        { selfHoldingPair, "[a].contains (b)",             true },
        { selfHoldingPair, "a == [[1]]",                   false },
        { sharedPair,      "c == d",                       true },
        { sharedPair,      "c == f",                       false },
        { sharedPair,      "[f, c].indexOf (d) == 1",      true },
        { sharedPair,      "[f].contains (c)",             false },
        { "",              "[1, [2, 3]] == [1, [2, 3]]",   true },
        { "",              "[1, [2, 3]] == [1, [2, 4]]",   false },
        { "",              "[1, 2] == [1, 2, 3]",          false },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        const auto r = engine.execute (c.code);
        ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

        juce::Result er = juce::Result::ok();
        const auto v = engine.evaluate (c.expression, &er);
        // A failed evaluation is ruled out first, as its value could otherwise pass for an
        // expected false.
        ASSERT_TRUE (er.wasOk()) << c.expression << ": " << er.getErrorMessage();
        EXPECT_EQ ((bool) v, c.expected) << c.code << " / " << c.expression;

        if (c.code == selfHoldingPair)
            engine.execute (cutSelfHoldingPair);
    }
}

TEST (ScriptValueWalks, ListsRemovedAndPushedOnceCompareThroughCycles)
{
    OrvoJavascriptEngine engine;
    // Since b equals a, remove takes both outer entries of [a, 1, a] and leaves [1], and the push
    // adds nothing to [a].
    const auto r = engine.execute (selfHoldingPair + "var list = [a, 1, a]; list.remove (b);"
                                   "var unique = [a]; unique.pushIfNotAlreadyThere (b);");
    ASSERT_TRUE (r.wasOk()) << r.getErrorMessage();

    EXPECT_EQ ((int) engine.evaluate ("list.length"), 1);
    EXPECT_EQ ((int) engine.evaluate ("unique.length"), 1);
    engine.execute (cutSelfHoldingPair);
}

TEST (ScriptValueWalks, ShapeOfAValueTellsTreesFromCyclesAndDeepNesting)
{
    juce::var leaf (new juce::DynamicObject());
    juce::var shared (juce::Array<juce::var> { leaf, leaf, juce::var (juce::Array<juce::var> { leaf }) });
    EXPECT_EQ (ValueNesting::getShape (shared), ValueNesting::Shape::tree);
    EXPECT_EQ (ValueNesting::getShape (juce::var (3)), ValueNesting::Shape::tree);

    // Copies of an array var share one array, so this closes a real cycle: shared holds leaf, and
    // leaf holds shared.
    leaf.getDynamicObject()->setProperty ("back", shared);
    EXPECT_EQ (ValueNesting::getShape (shared), ValueNesting::Shape::holdsItself);
    // Without this the two would keep each other alive after the test.
    leaf.getDynamicObject()->removeProperty ("back");

    juce::var deep (1);
    // The limit itself is still allowed: maxDepth lists around the number count as a tree, and one
    // more list is too deep.
    for (int i = 0; i < ValueNesting::maxDepth; ++i)
        deep = juce::Array<juce::var> { deep };

    EXPECT_EQ (ValueNesting::getShape (deep), ValueNesting::Shape::tree);
    deep = juce::Array<juce::var> { deep };
    EXPECT_EQ (ValueNesting::getShape (deep), ValueNesting::Shape::tooDeep);
}

} // namespace orvo

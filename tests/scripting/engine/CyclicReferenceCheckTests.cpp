/*
 * Exercises the search for reference cycles, from an engine's variables and from a single value. A
 * false answer has two causes, told apart by ThreadData: a cycle leaves its path as text, while
 * nesting that is too deep sets overflowHit and leaves the text empty.
 */
#include "scripting/engine/CyclicReferenceCheck.h"
#include "scripting/engine/RootObject.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (CyclicReferenceCheck, NamesTheEndsOfASelfReference)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = {}; a.b = a;").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_FALSE (CyclicReferenceCheck::check (engine, data));
    EXPECT_EQ (data.cyclicReferenceString, "Reference: a -> a.b.b");

    engine.execute ("a.b = 0;");    // frees the cycle
}

TEST (CyclicReferenceCheck, TwoVariablesHoldingOneArrayAreNoCycle)
{
    OrvoJavascriptEngine engine;
    // The outer array is reached through x, y and k.q, yet no path leads from it back to itself.
    ASSERT_TRUE (engine.execute ("var x = [[1], {c: [2]}]; var y = x; const var k = {q: x};").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_TRUE (CyclicReferenceCheck::check (engine, data));
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());
}

TEST (CyclicReferenceCheck, DeepNestingStopsTheRunWithoutAResult)
{
    juce::var deepest (new juce::DynamicObject());
    juce::var outer = deepest;

    // Each round wraps the previous object, so 251 objects end up nested.
    for (int i = 0; i < 250; ++i)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("inner", outer);
        outer = o;
    }

    CyclicReferenceCheck::ThreadData data;
    EXPECT_FALSE (CyclicReferenceCheck::checkVar (data, outer, "deep"));
    EXPECT_TRUE (data.overflowHit);
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());
}

} // namespace orvo

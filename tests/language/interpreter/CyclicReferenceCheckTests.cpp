/*
 * Runs scripts that leave values in an engine, then asks CyclicReferenceCheck whether any of those
 * values can reach itself; one test skips the script and passes checkVar a structure built in C++.
 * A check answers true when it finds no cycle, and its ThreadData then holds the path text, the
 * number of values checked and the overflow flag. Each check gets a fresh ThreadData, so nothing
 * carries over from an earlier run. Objects are reference counted, so a test that builds a cycle
 * breaks it again afterwards; otherwise its members would keep each other alive.
 */
#include "language/interpreter/CyclicReferenceCheck.h"
#include "language/interpreter/tree/FunctionNodes.h"

#include <gtest/gtest.h>

namespace orvo
{

TEST (CyclicReferenceCheck, NamesTheEndsOfASelfReference)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = {}; a.b = a;").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_FALSE (CyclicReferenceCheck::check (engine, data));
    // a.b already leads back to a, yet the expected path carries the closing step twice. The list
    // case l[1][1] and g.l.self.self further down have the same form.
    EXPECT_EQ (data.cyclicReferenceString, "Reference: a -> a.b.b");

    engine.execute ("a.b = 0;");    // frees the cycle
}

TEST (CyclicReferenceCheck, TwoVariablesHoldingOneArrayAreNoCycle)
{
    OrvoJavascriptEngine engine;
    // One array is reachable as x, y and k.q, but nothing inside it leads back to it. Meeting a
    // value twice is therefore not enough to report a cycle.
    ASSERT_TRUE (engine.execute ("var x = [[1], {c: [2]}]; var y = x; const var k = {q: x};").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_TRUE (CyclicReferenceCheck::check (engine, data));
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());
}

TEST (CyclicReferenceCheck, ListsInsideAnObjectHeldTwiceAreNoCycle)
{
    // Every two lists were taken for the same value, so this read as "x.a.a -> x.a.b[0]".
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = {n: [1]}; for (i = 0; i < 3; i++) x = {a: x, b: [x]};").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_TRUE (CyclicReferenceCheck::check (engine, data)) << data.cyclicReferenceString;
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());

    // The counterpart to the shared lists above: index 0 holds 1, so the pushed reference to l
    // itself sits at index 1.
    ASSERT_TRUE (engine.execute ("var l = [1]; l.push (l);").wasOk());
    CyclicReferenceCheck::ThreadData second;
    EXPECT_FALSE (CyclicReferenceCheck::check (engine, second));
    EXPECT_EQ (second.cyclicReferenceString, "Reference: l -> l[1][1]");
    engine.execute ("l.clear();");
}

TEST (CyclicReferenceCheck, DataSharedManyTimesOverIsCheckedInLinearTime)
{
    // Each level holds the one below twice: 2^40 paths when walked as a tree.
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var x = {n: [1]}; for (i = 0; i < 40; i++) x = {a: x, b: [x]};").wasOk());

    CyclicReferenceCheck::ThreadData data;
    EXPECT_TRUE (CyclicReferenceCheck::check (engine, data));
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());
    // The 40 rounds create 40 objects and 40 lists on top of the first pair, 82 containers in all.
    // Visiting each one once stays far below the limit, which leaves room for the other values the
    // engine holds.
    EXPECT_LT (data.numChecked, 1000);

    // A cycle that closes below the shared part is still found.
    ASSERT_TRUE (engine.execute ("var s = {}; var t = {p: s, q: s}; s.back = t;").wasOk());
    CyclicReferenceCheck::ThreadData second;
    EXPECT_FALSE (CyclicReferenceCheck::check (engine, second));
    // The cycle can be entered at s or at t, but either way it passes through the property back,
    // so only that step is required in the text.
    EXPECT_TRUE (second.cyclicReferenceString.contains ("back")) << second.cyclicReferenceString;

    engine.execute ("s.back = 0;");
}

TEST (CyclicReferenceCheck, DeepNestingStopsTheRunWithoutAResult)
{
    juce::var deepest (new juce::DynamicObject());
    juce::var outer = deepest;

    for (int i = 0; i < 250; ++i)
    {
        // The new object takes a reference to the previous level before outer is reassigned, so
        // the inner chain stays alive while it grows.
        auto* o = new juce::DynamicObject();
        o->setProperty ("inner", outer);
        outer = o;
    }

    CyclicReferenceCheck::ThreadData data;
    // False alone doesn't mean a cycle. Here the walk gave up on the nesting, which overflowHit
    // tells apart from a found cycle, and no path is written.
    EXPECT_FALSE (CyclicReferenceCheck::checkVar (data, outer, "deep"));
    EXPECT_TRUE (data.overflowHit);
    EXPECT_TRUE (data.cyclicReferenceString.isEmpty());
}

} // namespace orvo

namespace orvo
{

TEST (CyclicReferenceCheck, FunctionCapturesTakePartInTheCheck)
{
    // In the first case o holds f and f has captured o, which closes a circle through the
    // function's scope. In the other two the function refers to k, but k doesn't refer back, even
    // when two variables hold the same function.
    const struct { const char* code; const char* result; const char* cleanup; } cases[] = {
        { "var o = {}; o.f = function [o] () { return 1; };", "Reference: o -> o.f.scope.o", "o.f = 0;" },
        { "var k = {}; var f = function [k] () { return k; };", "", "" },
        { "var k = [1]; var f = function [k] () { return k; }; var g = f;", "", "" },
    };

    for (auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute (c.code).wasOk()) << c.code;

        CyclicReferenceCheck::ThreadData data;
        EXPECT_EQ (CyclicReferenceCheck::check (engine, data), juce::String (c.result).isEmpty()) << c.code;
        EXPECT_EQ (data.cyclicReferenceString, juce::String (c.result)) << c.code;

        engine.execute (c.cleanup);    // frees the cycle
    }
}

TEST (CyclicReferenceCheck, TheLocalsOfARunningInlineFunctionAreCheckedAndThenReleased)
{
    OrvoJavascriptEngine engine;
    CyclicReferenceCheck::ThreadData data;
    bool answer = true;
    bool localsReleased = false;

    // The check runs from inside the call, while the function still holds its locals.
    engine.getRootObject()->setProperty ("runCheck", juce::var::NativeFunction ([&] (const juce::var::NativeFunctionArgs& a)
    {
        answer = CyclicReferenceCheck::check (engine, data);

        auto* f = dynamic_cast<OrvoJavascriptEngine::RootObject::InlineFunction::Object*> (engine.getInlineFunction ("g").getObject());
        // Slot 0 belongs to l, the only local of g. It is read after the check but still inside
        // the call, so a void value shows that the check itself let go of the local.
        localsReleased = f != nullptr && f->getLocalValue (0) != nullptr && f->getLocalValue (0)->isVoid();

        // The argument still refers to the object after the local slot has been emptied, so the
        // cycle can be broken from here.
        a.arguments[0].getDynamicObject()->removeProperty ("self");    // frees the cycle
        return juce::var();
    }));

    ASSERT_TRUE (engine.execute ("inline function g() { local l = {}; l.self = l; runCheck(l); }\ng();").wasOk());

    EXPECT_FALSE (answer);
    EXPECT_EQ (data.cyclicReferenceString, "Reference: g.l -> g.l.self.self");
    EXPECT_TRUE (localsReleased);
}

} // namespace orvo

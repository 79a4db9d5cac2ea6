#include "tests/scripting/api/CoreApiScript.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/objects/fixobj/Factory.h"
#include "scripting/objects/fixobj/FixObjectStack.h"

namespace orvo
{
namespace fixobj_script_tests
{

/** A script engine with Engine, Console and Buffer, where "f" is a factory of {id, gain}, "arr"
    an array of 4 and "st" a stack of 4 made from it, and make (id, gain) a new single object.
*/
struct FixScript
{
    FixScript()
    {
        script.engine.registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (0));
        const auto r = script.engine.execute (
            "const var f = Engine.createFixObjectFactory({ id: 0, gain: 0.0 });"
            "const var arr = f.createArray(4);"
            "const var st = f.createStack(4);"
            "inline function make(i, g) { local o = f.create(); o.id = i; o.gain = g; return o; }"
            "inline function ids(a) { local s = []; for (i = 0; i < a.size(); i++) s.push(a[i].id); return s.join(\",\"); }");
        EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    }

    fixobj::Factory& factory()
    {
        auto* f = dynamic_cast<fixobj::Factory*> (script.engine.evaluate ("f").getObject());
        EXPECT_NE (f, nullptr);
        return *f;
    }

    fixobj::Array& array (const char* name)
    {
        auto* a = dynamic_cast<fixobj::Array*> (script.engine.evaluate (name).getObject());
        EXPECT_NE (a, nullptr);
        return *a;
    }

    CoreApiScript script;
};

void expectFixCases (const ApiCase* cases, size_t numCases)
{
    for (size_t i = 0; i < numCases; ++i)
    {
        FixScript s;
        EXPECT_EQ (s.script.run (cases[i].code), juce::String (cases[i].printed)) << cases[i].code;
    }
}

} // namespace fixobj_script_tests

using fixobj_script_tests::FixScript;

//==============================================================================
TEST (FixObjectScript, ObjectsReadAndWriteTheirRecordsThroughMembers)
{
    const ApiCase cases[] = {
        { "var o = Engine.createFixObjectFactory({a: 1, b: [0.0, 0.0], c: false}).create();"
          "Console.print([o.a, o.b[0], o.b[1], o.c].join(\" \"));", "1 0.0 0.0 0" },
        { "var o = Engine.createFixObjectFactory({a: 1, b: [0.0, 0.0], c: false}).create();"
          "o.b = 3; o.b[1] = 0.25; o.b[2] = 7; Console.print([o.b[0], o.b[1], o.b[2]].join(\" \"));", "0.0 0.25 " },
        { "var o = make(0, 0); o.id = 2.7; o.gain = true; Console.print([o.id, o.gain].join(\" \"));", "2 1.0" },
        { "var o = make(0, 0); o.id = -2.7; Console.print(o.id);", "-2" },
        { "var o = make(0, 0); Console.print(o.volume);", "can't find property volume" },
        { "var o = make(0, 0); o.volume = 1;", "Can't find property volume" },
        // A dot name on an array member's handle assigns the member, which takes no whole value.
        { "var o = Engine.createFixObjectFactory({a: 1, b: [0.5, 0.0]}).create(); o.b.x = 3; Console.print(o.b[0]);", "0.5" },
        // Two objects of one factory hold different records.
        { "var a = make(1, 0.5); var b = make(2, 0.25); a.id = 5; Console.print([a.id, b.id, b.gain].join(\" \"));", "5 2 0.25" },
    };

    for (const auto& c : cases)
    {
        FixScript s;
        EXPECT_TRUE (s.script.run (c.code).contains (c.printed)) << c.code << " -> " << s.script.run (c.code);
    }
}

TEST (FixObjectScript, ARejectedPrototypeMakesNothing)
{
    const ApiCase cases[] = {
        { "var g = Engine.createFixObjectFactory({}); Console.print([typeof g.create(), typeof g.createArray(2), typeof g.createStack(2)].join(\" \"));",
          "undefined undefined undefined" },
        { "var g = Engine.createFixObjectFactory({name: \"text\"}); Console.print(typeof g.create());", "undefined" },
        { "var g = Engine.createFixObjectFactory(12); Console.print(typeof g.createArray(1));", "undefined" },
        { "var g = Engine.createFixObjectFactory({x: 1}); Console.print([g.prototype.x, typeof g.create()].join(\" \"));", "1 object" },
    };

    fixobj_script_tests::expectFixCases (cases, std::size (cases));
}

TEST (FixObjectScript, ArraysIndexCopyAndExportTheirBlock)
{
    const ApiCase cases[] = {
        { "Console.print([arr.size(), arr.length, arr.toBase64().substring(0, 3)].join(\" \"));", "4 4 32." },
        { "arr[1] = make(7, 0.5); var b = f.createArray(4); var c = f.createArray(3);"
          "Console.print([b.fromBase64(arr.toBase64()), b[1].id, b[1].gain, b.indexOf(arr[1]), c.fromBase64(arr.toBase64())].join(\" \"));",
          "1 7 0.5 1 0" },
        { "var b = f.createArray(4); b[0].id = 3; Console.print([b.fromBase64(\"31.\" + arr.toBase64().substring(3, 999)), b[0].id].join(\" \"));",
          "0 3" },
        { "arr[0] = 5; arr[9] = make(1, 1); Console.print([arr[0].id, typeof arr[9], typeof arr[-1]].join(\" \"));", "0 undefined undefined" },
        { "arr.fill(make(3, 0.75)); Console.print(ids(arr) + \" \" + arr[3].gain); arr.clear(); Console.print(ids(arr));", "3,3,3,3 0.75|0,0,0,0" },
        { "arr.fill(make(3, 0.75)); arr.fill(17); Console.print(ids(arr));", "0,0,0,0" },
        { "for (i = 0; i < 4; i++) arr[i].gain = i * 0.5; var t = [9, 9];"
          "Console.print([arr.copy(\"gain\", t), t.length, t[0], t[1], t[3], arr.copy(\"gain\", 5)].join(\" \"));", "1 4 0.0 0.5 1.5 0" },
        { "for (i = 0; i < 4; i++) arr[i].gain = i + 1; var b = Buffer.create(4);"
          "Console.print([arr.copy(\"gain\", b), b[0], b[3]].join(\" \"));", "1 1.0 4.0" },
        // The copy follows the element order, which a sort changes.
        { "var g = [0.5, 0.25, 1.0, 0.75]; for (i = 0; i < 4; i++) arr[i].gain = g[i]; f.setCompareFunction(\"gain\"); arr.sort();"
          "var t = []; arr.copy(\"gain\", t); Console.print(t.join(\",\"));", "0.25,0.5,0.75,1.0" },
        { "var e = f.createArray(0); Console.print([e.size(), e.length, e.toBase64(), typeof e[0]].join(\" \"));", "0 0 0. undefined" },
        { "var n = f.createArray(-3); Console.print([n.size(), n.toBase64(), n.fromBase64(\"0.\")].join(\" \"));", "0 0. 1" },
    };

    fixobj_script_tests::expectFixCases (cases, std::size (cases));
}

TEST (FixObjectScript, CopyIntoAShortBufferWritesWhatFitsThenRaisesTheBufferError)
{
    FixScript s;
    const auto result = s.script.run ("for (i = 0; i < 4; i++) arr[i].id = i + 1; var b = Buffer.create(2); arr.copy(\"id\", b);");
    EXPECT_NE (result, "");
    EXPECT_EQ ((double) s.script.engine.evaluate ("b[1]"), 2.0);
    EXPECT_EQ (s.array ("arr").getLastReport(), "buffer size mismatch");

    FixScript unknown;
    EXPECT_EQ (unknown.script.run ("var b = Buffer.create(4); b[0] = 5; Console.print([arr.copy(\"volume\", b), b[0]].join(\" \"));"), "1 0.0");
    EXPECT_EQ (unknown.array ("arr").getLastReport(), "Can't find property volume");
}

TEST (FixObjectScript, FromBase64RefusesSizesItCannotHoldWithoutTakingMemory)
{
    // The size prefix is what a decoder would size its block from.
    const char* const texts[] = { "-1.", "4294967328.", "99999999999999.", "2000000000.", "32", "", ".", "abc.def" };

    for (auto* text : texts)
    {
        FixScript s;
        s.script.engine.evaluate ("arr[2].id = 9");
        EXPECT_EQ (s.script.run ("Console.print([arr.fromBase64(\"" + juce::String (text) + "\"), arr[2].id].join(\" \"));"), "0 9") << text;
    }
}

TEST (FixObjectScript, SortOrdersElementsButLeavesTheBlock)
{
    const ApiCase cases[] = {
        { "var g = [0.5, 0.25, 1.0, 0.75]; for (i = 0; i < 4; i++) { arr[i].gain = g[i]; arr[i].id = i; }"
          "var before = arr.toBase64(); f.setCompareFunction(\"gain\"); arr.sort();"
          "Console.print(ids(arr) + \" \" + (before == arr.toBase64()));", "1,0,3,2 1" },
        { "var d = [[2, 0.5], [1, 0.75], [2, 0.25], [1, 0.5]]; for (i = 0; i < 4; i++) { arr[i].id = d[i][0]; arr[i].gain = d[i][1]; }"
          "f.setCompareFunction(\"id,gain\"); arr.sort(); Console.print(ids(arr) + \" \" + arr[0].gain + \" \" + arr[2].gain);",
          "1,1,2,2 0.5 0.25" },
        { "var d = [3, 1, 4, 2]; for (i = 0; i < 4; i++) arr[i].id = d[i];"
          "f.setCompareFunction(function(a, b) { return a.id - b.id; }); arr.sort(); Console.print(ids(arr));", "1,2,3,4" },
        { "var d = [3, 1, 4, 2]; for (i = 0; i < 4; i++) arr[i].id = d[i];"
          "f.setCompareFunction(function(a, b) { return 0.5; }); Console.print([arr.indexOf(arr[3]), arr.contains(make(9, 9))].join(\" \"));", "0 1" },
        // An array made after the comparison was set takes it too.
        { "f.setCompareFunction(\"id\"); var b = f.createArray(3); b[0].id = 5; b[1].id = -1; b[2].id = 2; b.sort(); Console.print(ids(b));",
          "-1,2,5" },
    };

    fixobj_script_tests::expectFixCases (cases, std::size (cases));
}

TEST (FixObjectScript, CompareByNamesKeepsTheComparisonWhenTheNamesDoNotFit)
{
    struct Case { const char* names; const char* ids; const char* report; };

    // Elements (id, gain): (2, 0.25) (1, 0.75) (2, 0.5) (1, 0.5); with the gain comparison set first.
    const Case cases[] = {
        { "id,volume", "0,0,0,0", "Redundant comma" },
        { "volume", "0,0,0,0", "Can't find property volume" },
        { "id,gain,volume", "1,1,2,2", "unknown properties: id,gain,volume" },
        { "id,gain,id,gain,id", "0,0,0,0", "At this point you might want to use a custom function" },
        { "id,gain", "1,1,2,2", "" },
    };

    for (const auto& c : cases)
    {
        FixScript s;
        const auto code = juce::String ("var d = [[2, 0.25], [1, 0.75], [2, 0.5], [1, 0.5]]; for (i = 0; i < 4; i++) { arr[i].id = d[i][0]; arr[i].gain = d[i][1]; }"
                                        "f.setCompareFunction(\"gain\"); f.setCompareFunction(\"") + c.names + "\"); arr.sort();"
                                        "var s = []; for (i = 0; i < 4; i++) s.push(arr[i].gain); Console.print(ids(arr) + \" \" + s.join(\",\"));";
        const auto printed = s.script.run (code);

        // Left unchanged, the gain comparison sorts by gain (ids then follow no fixed order).
        if (juce::String (c.ids) == "0,0,0,0")
            EXPECT_TRUE (printed.endsWith ("0.25,0.5,0.5,0.75")) << c.names << " -> " << printed;
        else
            EXPECT_TRUE (printed.startsWith (c.ids)) << c.names << " -> " << printed;

        EXPECT_EQ (s.factory().getLastReport(), juce::String (c.report)) << c.names;
    }
}

TEST (FixObjectScript, ASingleMemberComparesAtAnyOffsetAndLength)
{
    // One name sorts by that member wherever it lies and however many elements it has: a
    // member past 64 KB of record, and one of 300 elements (compared element by element).
    const char* const cases[] = {
        "var p = { pad: [], k: 0 }; for (i = 0; i < 16400; i++) p.pad.push(0); var name = \"k\";",
        "var p = { k: [] }; for (i = 0; i < 300; i++) p.k.push(0); var name = \"k\";",
    };

    for (auto* setup : cases)
    {
        FixScript s;
        EXPECT_EQ (s.script.run (juce::String (setup)
                                 + "var g = Engine.createFixObjectFactory(p); var a = g.createArray(3); var keys = [2, 0, 1];"
                                   "for (i = 0; i < 3; i++) { if (isDefined(a[i].k[0])) { a[i].k[0] = 1; a[i].k[299] = keys[i]; } else a[i].k = keys[i]; }"
                                   "g.setCompareFunction(name); a.sort(); var s = [];"
                                   "for (i = 0; i < 3; i++) s.push(isDefined(a[i].k[0]) ? a[i].k[299] : a[i].k);"
                                   "Console.print(s.join(\",\"));"),
                   "0,1,2") << setup;
    }
}

TEST (FixObjectScript, MemberComparisonsRefuseRecordsOfAnotherLayout)
{
    FixScript s;

    // A smaller record of another factory is never read at this layout's offsets.
    EXPECT_EQ (s.script.run ("var g = Engine.createFixObjectFactory({id: 0}); f.setCompareFunction(\"gain\");"
                             "var o = g.create(); Console.print([arr.indexOf(o), st.insert(o), st.size()].join(\" \"));"),
               "-1 1 1");

    // The stack took the object, but not its bytes: the records of different layouts do not mix.
    EXPECT_EQ ((int) s.script.engine.evaluate ("st[0].id"), 0);
}

TEST (FixObjectScript, AnUnboundElementNeverViewsARecordOfAnotherFactory)
{
    FixScript s;

    // An object whose factory is gone unbinds the element it is assigned to; the element then
    // must not take the record of an object of another factory, which may go at any time.
    ASSERT_EQ (s.script.run ("var g = Engine.createFixObjectFactory({ id: 0, gain: 0.0 }); var dead = g.create(); g = 0;"
                             "arr[0] = dead; arr[1].id = 7;"
                             "var h = Engine.createFixObjectFactory({ id: 0, gain: 0.0 }); var q = h.create(); q.id = 9;"
                             "arr[0] = q; f.setCompareFunction(\"id\"); Console.print(arr.indexOf(q));"),
               "-1");

    // With the other factory and its object gone, nothing of theirs is read.
    EXPECT_EQ (s.script.run ("h = 0; q = 0; var t = []; arr.copy(\"id\", t); Console.print([typeof t[0], t[1], arr.indexOf(arr[1])].join(\" \"));"),
               "undefined 7 1");

    // A record of its own factory it takes, and views from then on.
    EXPECT_EQ (s.script.run ("arr[0] = arr[1]; arr[1].id = 4; var t = []; arr.copy(\"id\", t); Console.print([t[0], arr.indexOf(arr[1])].join(\" \"));"),
               "4 0");
}

TEST (FixObjectScript, AnElementsMembersReadAndWriteTheRecordItViews)
{
    // "dead" is an object whose factory is gone: assigning it unbinds the element, and an
    // unbound element takes the record of the next object of its own factory assigned to it.
    // What obj.member reads and writes must follow, as copy(), indexOf() and JSON text do.
    const char* const dead = "var g = Engine.createFixObjectFactory({ id: 0, gain: 0.0 }); var dead = g.create(); g = 0;";

    const ApiCase cases[] = {
        { "arr[0].id = 7; arr[0] = dead; var t = []; arr.copy(\"id\", t); Console.print([typeof arr[0].id, typeof t[0]].join(\" \"));",
          "undefined undefined" },
        { "arr[0] = dead; arr[0].id = 7; Console.print([typeof arr[0].id, arr.toBase64() == f.createArray(4).toBase64()].join(\" \"));",
          "undefined 1" },
        { "arr[0] = dead; arr[0] = arr[1]; arr[1].id = 4; var t = []; arr.copy(\"id\", t);"
          "Console.print([arr[0].id, t[0], arr.indexOf(arr[1])].join(\" \"));", "4 4 0" },
        { "arr[0] = dead; arr[0] = arr[1]; arr[0].id = 6; arr[0].gain = 0.5; Console.print([arr[1].id, arr[1].gain].join(\" \"));",
          "6 0.5" },
        { "var h = Engine.createFixObjectFactory({ v: [0, 0] }); var b = h.createArray(2); var old = h.create(); h = 0;"
          "b[0] = old; b[0] = b[1]; b[1].v[1] = 3; b[0].v[0] = 2; Console.print([b[0].v[1], b[1].v[0]].join(\" \"));", "3 2" },
    };

    for (const auto& c : cases)
    {
        FixScript s;
        EXPECT_EQ (s.script.run (juce::String (dead) + c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (FixObjectScript, ContainersSurviveCallbacksThatChangeOrDropThem)
{
    // Compare functions and loop bodies that change the container being searched, sorted or
    // visited, or drop the last script values holding it and its factory.
    const char* const make4 = "var g = Engine.createFixObjectFactory({ id: 0 }); var a = g.createArray(4); var s = g.createStack(5);"
                              "for (i = 0; i < 4; i++) { a[i].id = 4 - i; var o = g.create(); o.id = i; s.insert(o); }";

    const ApiCase cases[] = {
        { "g.setCompareFunction(function(x, y) { a = 0; s = 0; g = 0; return x.id - y.id; }); a.sort(); Console.print(\"sorted\");", "sorted" },
        { "var o = g.create(); o.id = 9; g.setCompareFunction(function(x, y) { a = 0; s = 0; g = 0; return x.id - y.id; });"
          "Console.print(s.insert(o));", "1" },
        { "var n = 0; for (e in a) { a = 0; s = 0; g = 0; n += e.id; } Console.print(n);", "10" },
        { "var t = []; var b = g.createArray(3); g.setCompareFunction(function(x, y) { b.sort(); a.fill(x); a.copy(\"id\", t);"
          " a.fromBase64(a.toBase64()); a.clear(); s.clear(); return x.id - y.id; }); a.sort(); Console.print(a.indexOf(a[2]));", "0" },
        { "g.setCompareFunction(function(x, y) { s.removeElement(0); return x.id - y.id; }); var q = g.create(); q.id = 3;"
          "Console.print([s.remove(q), s.size()].join(\" \"));", "1 2" },
        { "var one = g.createStack(1); var o = g.create(); o.id = 1;"
          "g.setCompareFunction(function(x, y) { one.clearQuick(); one.set(o); one.insert(o); return 1; });"
          "Console.print([one.set(o), one.insert(o), one.set(o), one.insert(o), one.size()].join(\" \"));", "1 0 0 0 1" },
        { "var t = []; for (e in s) { t.push(e.id); s.removeElement(0); s.insert(e); s.clear(); } Console.print(t.join(\",\"));", "0,0,0,0" },
    };

    for (const auto& c : cases)
    {
        FixScript f;
        EXPECT_EQ (f.script.run (juce::String (make4) + c.code), juce::String (c.printed)) << c.code;
    }
}

TEST (FixObjectScript, ForInLoopsVisitTheArrayLengthAndTheStackElementsInUse)
{
    const ApiCase cases[] = {
        { "for (i = 0; i < 4; i++) arr[i].id = i + 1; var s = []; for (e in arr) s.push(e.id); Console.print(s.join(\",\"));", "1,2,3,4" },
        { "st.insert(make(5, 0)); st.insert(make(6, 0)); var s = []; for (e in st) s.push(e.id); Console.print(s.join(\",\"));", "5,6" },
        { "var n = 0; for (e in st) n++; for (e in f.createArray(0)) n++; Console.print(n);", "0" },
        // The loop variable assigns the element from a fixed object, and nothing from anything else.
        { "var o = make(9, 0.5); for (e in arr) e = o; for (e in arr) e = 3; Console.print(ids(arr));", "9,9,9,9" },
        // The count is taken once: a stack emptied inside the loop still gives its slots' elements.
        { "st.insert(make(1, 0)); st.insert(make(2, 0)); var s = []; for (e in st) { s.push(e.id); st.clearQuick(); } Console.print(s.join(\",\"));", "1,2" },
    };

    fixobj_script_tests::expectFixCases (cases, std::size (cases));

    // Objects and their array members are no loop targets.
    for (auto* code : { "for (x in make(1, 0)) Console.print(x);",
                        "var o = Engine.createFixObjectFactory({ b: [1, 2] }).create(); for (x in o.b) Console.print(x);" })
    {
        FixScript s;
        EXPECT_TRUE (s.script.run (code).contains ("no iterable type")) << code << " -> " << s.script.run (code);
    }
}

TEST (FixObjectScript, ScriptJsonTextOfObjectsArraysAndStacksIsTheirOwn)
{
    FixScript s;
    s.script.run ("arr[0].id = 3; arr[0].gain = 0.5; st.insert(arr[0]);");

    auto textOf = [&s] (const char* name, bool oneLine)
    {
        juce::MemoryOutputStream out;
        dynamic_cast<juce::ObjectWithJSONConverter*> (s.script.engine.evaluate (name).getObject())->writeAsJSON (out, 0, oneLine, 15);
        return out.toString();
    };

    const auto object = textOf ("arr[0]", false);
    ASSERT_TRUE (object.startsWith ("{")) << object;

    EXPECT_EQ (s.script.engine.evaluate ("JSON.stringify(arr[0])").toString(), object);
    EXPECT_EQ (s.script.engine.evaluate ("trace(st)").toString(), textOf ("st", false));
    EXPECT_EQ (s.script.engine.evaluate ("JSON.stringify(arr)").toString(), textOf ("arr", false));

    // Inside arrays and objects they write themselves at their place.
    EXPECT_TRUE (s.script.engine.evaluate ("JSON.stringify([1, arr[0]])").toString().contains ("\"id\": 3,")) ;
    EXPECT_TRUE (s.script.engine.evaluate ("JSON.stringify({ list: [st], n: 2 })").toString().contains ("\"gain\": 0.5"));

    // Values without them keep their usual text.
    EXPECT_EQ (s.script.engine.evaluate ("JSON.stringify({ a: [1, 2.5], b: \"x\" })").toString(),
               juce::JSON::toString (s.script.engine.evaluate ("({ a: [1, 2.5], b: \"x\" })"), false, 15));
}

TEST (FixObjectScript, SortSurvivesComparisonsThatAreNoOrder)
{
    const char* const setups[] = {
        "f.setCompareFunction(\"gain\"); for (i = 0; i < 40; i++) big[i].gain = (i % 3 == 0) ? Math.sqrt(-1) : (i * 7) % 11;",
        "f.setCompareFunction(function(a, b) { return Math.random() - 0.5; });",
        // The function replaces the comparison (and so the holder it runs from) mid-sort.
        "f.setCompareFunction(function(a, b) { f.setCompareFunction(\"id\"); return b.id - a.id; });",
    };

    for (auto* setup : setups)
    {
        FixScript s;
        const auto printed = s.script.run (juce::String ("const var big = f.createArray(40); for (i = 0; i < 40; i++) big[i].id = i;")
                                           + setup + "big.sort(); var sum = 0; for (i = 0; i < 40; i++) sum += big[i].id; Console.print(sum);");
        EXPECT_EQ (printed, "780") << setup;
    }
}

TEST (FixObjectScript, ASortStartedFromItsOwnCompareFunctionLeavesEveryElementOnce)
{
    FixScript s;

    // The function sorts the same array again now and then, while the outer sort holds
    // elements aside: no element may end up twice in the array, or vanish from it.
    const auto printed = s.script.run (
        "const var big = f.createArray(40); for (i = 0; i < 40; i++) big[i].id = (i * 17) % 40;"
        "reg inner = false; reg calls = 0;"
        "f.setCompareFunction(function(a, b) { calls++; if (! inner && calls % 5 == 0) { inner = true; big.sort(); inner = false; } return a.id - b.id; });"
        "big.sort(); var seen = []; var distinct = 0;"
        "for (i = 0; i < 40; i++) { if (seen.indexOf(big[i]) == -1) distinct++; seen.push(big[i]); }"
        "var sum = 0; for (i = 0; i < 40; i++) sum += big[i].id; Console.print([distinct, sum].join(\" \"));");

    EXPECT_EQ (printed, "40 780");
}

TEST (FixObjectScript, StacksKeepASetOfDifferentElements)
{
    const ApiCase cases[] = {
        { "Console.print([st.insert(make(1, 0)), st.insert(make(2, 0)), st.insert(make(3, 0)), st.size(),"
          "st.insert(make(4, 0)), st.size(), st.insert(make(2, 0)), st[3].id].join(\" \"));", "1 1 1 3 1 3 0 4" },
        { "st.insert(make(1, 0.5)); st.insert(make(2, 0.5)); f.setCompareFunction(\"id\");"
          "Console.print([st.set(make(2, 0.75)), st.size(), st[1].gain, st.set(make(5, 0)), st.size(), st[2].id].join(\" \"));",
          "1 2 0.75 1 3 5" },
        { "st.insert(make(1, 0)); st.insert(make(2, 0)); st.insert(make(3, 0));"
          "Console.print([st.removeElement(0), st.size(), ids(st), st[2].id, st.removeElement(2), st.removeElement(-1)].join(\" \"));",
          "1 2 3,2 0 0 0" },
        { "st.insert(make(1, 0)); st.insert(make(2, 0));"
          "Console.print([st.remove(make(1, 0)), st.remove(make(1, 0)), st.size(), st[0].id].join(\" \"));", "1 0 1 2" },
        { "st.insert(make(1, 0)); st.insert(make(2, 0)); st.clearQuick();"
          "Console.print([st.isEmpty(), st[0].id, st[1].id].join(\" \")); st.insert(make(3, 0)); st.clear(); Console.print([st.isEmpty(), st[0].id].join(\" \"));",
          "1 1 2|1 0" },
        { "Console.print([st.contains(make(0, 0)), st.indexOf(make(0, 0)), st.insert(5), st.size()].join(\" \"));", "0 -1 0 0" },
        { "st.insert(make(1, 0)); st.fill(make(6, 0)); Console.print([st.size(), st[3].id].join(\" \"));", "1 6" },
        { "var one = f.createStack(1); Console.print([one.insert(make(1, 0)), one.size(), one.set(make(2, 0)), one.size(), one[0].id].join(\" \"));",
          "1 0 1 1 2" },
        // set() copies only fixed objects, but counts the slot it was given anything for.
        { "Console.print([st.set(5), st.size(), st[0].id].join(\" \"));", "1 1 0" },
        // A stack of one slot that set() put in use has no slot left for an insert.
        { "var one = f.createStack(1); Console.print([one.set(make(2, 0)), one.size(), one.insert(make(3, 0)), one.size(), one[0].id].join(\" \"));",
          "1 1 0 1 2" },
        // A stack without slots has no place to put anything.
        { "var none = f.createStack(0); Console.print([none.insert(make(1, 0)), none.set(make(1, 0)), none.size()].join(\" \"));", "0 0 0" },
    };

    fixobj_script_tests::expectFixCases (cases, std::size (cases));
}

TEST (FixObjectScript, ComparisonFallsBackToTheBuiltInOrderOnceTheFactoryIsGone)
{
    FixScript s;
    ASSERT_EQ (s.script.run ("var g = Engine.createFixObjectFactory({n: 0}); var a = g.createArray(3); a[0].n = 2; a[2].n = 2;"
                             "var probe = g.create(); probe.n = 2; g = 0; Console.print(a.indexOf(probe));"),
               "0");
}

} // namespace orvo

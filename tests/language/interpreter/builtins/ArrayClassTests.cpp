/*
 * Checks the script array methods through a table of small scripts, and the native sort directly.
 * A table row holds setup code, an expression and the expected answer as text, and the whole table
 * goes through expectBuiltinCases. The remaining tests need more than a text can show: whether
 * storage is kept, whether tied elements keep the same places in both sorts, and what happens when
 * a comparison changes the array being sorted.
 */
#include "BuiltinCase.h"

#include "language/interpreter/builtins/ArrayClass.h"

namespace orvo
{
namespace
{

// Booleans read as 1 and 0, a missing result as void, and a script error as its message. remove
// goes by value and removeElement by index. concat changes the array itself and skips arguments
// that are not arrays: [1] with [2, 3], 4 and [5] gives 1,2,3,5. forEach fixes its upper limit at
// the start, so pushing two elements still gives 2 calls, but it also stops at a shrunken end:
// popping on each call over [1, 2, 3, 4] visits only 1 and 2. A comparison counts by its sign
// without rounding, so -0.5 swaps [2, 1].
const BuiltinCase arrayCases[] = {
    // contains compares by value
    { "var a = [1, 2];", "a.contains(1.0)", "1" },
    { "var a = [1, 2];", "a.contains(3)", "0" },
    { "var a = \"x\";", "Array.contains.call === undefined", "1" },

    // removing
    { "var a = [1, 2, 1]; a.remove(1);", "a.join(\",\")", "2" },
    { "var a = [1, 2, 3]; a.removeElement(5);", "a.join(\",\")", "1,2,3" },
    { "var a = [1, 2, 3]; a.removeElement(1);", "a.join(\",\")", "1,3" },
    { "var a = [1, 2, 3];", "a.pop() + \":\" + a.join(\",\")", "3:1,2" },
    { "var a = [1, 2, 3];", "a.shift() + \":\" + a.join(\",\")", "1:2,3" },
    { "var a = [];", "typeof a.pop()", "void" },
    { "var a = [1, 2]; a.clear();", "a.length", "0" },

    // adding
    { "var a = [1];", "a.push(2, 3) + \":\" + a.join(\",\")", "3:1,2,3" },
    { "var a = [1, 2];", "a.pushIfNotAlreadyThere(2, 3, 3) + \":\" + a.join(\",\")", "3:1,2,3" },
    { "var a = [3, 1]; a.insert(-1, 7);", "a.join(\",\")", "3,1,7" },
    { "var a = [3, 1]; a.insert(1, 7, 8);", "a.join(\",\")", "3,7,8,1" },
    { "var a = [1]; var r = a.concat([2, 3], 4, [5]);", "typeof r + \":\" + a.join(\",\")", "void:1,2,3,5" },
    { "var a = [1, 2]; a.concat(a);", "a.join(\",\")", "1,2,1,2" },
    { "var a = [1, 2]; var b = a; b.push(3);", "a.length", "3" },

    // searching
    { "var a = [1, \"1\"];", "a.indexOf(\"1\", 0, true)", "1" },
    { "var a = [1, \"1\"];", "a.indexOf(\"1\")", "0" },
    { "var a = [5, 6, 5];", "a.indexOf(5, 1)", "2" },
    { "var a = [5, 6, 5];", "a.indexOf(5, -4)", "0" },
    { "var a = [5, 6];", "a.indexOf(7)", "-1" },
    { "var a = [];", "a.isArray([1]) + \":\" + a.isArray(3)", "1:0" },

    // order
    { "var a = [1, 2, 3]; a.reverse();", "a.join(\"\")", "321" },
    { "var a = [\"file10\", \"File9\", \"file1\"]; a.sortNatural();", "a.join(\",\")", "file1,File9,file10" },
    { "var a = [1, 2]; a.reserve(100);", "a.length", "2" },
    { "var a = [1, 2, 3];", "a.join()", "123" },

    // callback methods
    { "var a = [1, 3, 5];", "a.find(function(x) { return x == 3; })", "3" },
    { "var a = [1, 3, 5];", "typeof a.find(function(x) { return x == 4; })", "void" },
    { "var a = [1, 3, 5];", "a.findIndex(function(x) { return x == 1; })", "0" },
    { "var a = [1, 3, 5];", "typeof a.findIndex(function(x) { return x == 4; })", "void" },
    { "var a = [1, 2, 3, 4]; var e = a.filter(function(x) { return x % 2 == 0; });", "e.join(\",\") + \":\" + a.length", "2,4:4" },
    { "var a = [];", "typeof a.filter(function(x) { return true; })", "void" },
    { "var a = [];", "typeof a.every(function(x) { return true; })", "void" },
    { "var a = [2, 4];", "a.every(function(x) { return x % 2 == 0; })", "1" },
    { "var n = 0; var a = [1, 2, 3]; var r = a.every(function(x) { n++; return x < 2; });", "r + \":\" + n", "0:2" },
    { "var a = [1, 2];", "a.map(function(x) { return x * 10; }).join(\",\")", "10,20" },
    { "var a = [1, 2];", "a.some(function(x) { return x == 2; })", "1" },
    { "var s = \"\"; var a = [1, undefined, 3]; a.forEach(function(x, i) { s += i; });", "s", "02" },
    { "var n = 0; var a = [1, 2]; a.forEach(function(x) { a.push(x); n++; });", "n + \":\" + a.length", "2:4" },
    { "var a = [1, 2];", "typeof a.forEach(function(x) {})", "void" },
    { "var a = [1, 2]; var r = 0;", "a.forEach(5)", "Line 1, column 10: not a function " },
    { "var x = 5;", "typeof x.forEach(5)", "void" },
    { "var s = \"\"; var a = [1, 2, 3, 4]; a.forEach(function(x, i) { s += x; a.pop(); });", "s", "12" },
    { "var a = [1, 2, 3]; var r = a.every(function(x) { return true; });", "r", "1" },
    { "var n = 0; var a = [1, 2, 3]; a.find(function(x) { n++; return true; });", "n", "1" },
    { "var a = [1]; var r = a.map(function(x, i, arr) { return arr.length + i; });", "r[0]", "1" },
    { "var a = [1, 2]; var r = a.filter(function(x, i, arr, extra) { return typeof extra == \"undefined\"; });", "r.length", "2" },
    { "var o = { k: 7 }; var r = 0; [1].forEach(function(x) { r = this.k; }, o);", "r", "7" },
    { "var a = [\"b\", \"a\", \"c\"]; a.sort();", "a.join(\"\")", "bac" },
    { "var a = [[1], [2]];", "a.sort()", "Line 1, column 7: Can't compare arrays or objects " },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { return 0; });", "a.join(\"\")", "312" },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { });", "a.join(\"\")", "312" },
    { "var a = [2, 1]; a.sort(function(x, y) { return -0.5; });", "a.join(\"\")", "12" },
    { "var a = [0.7, 0.5, 0.6]; a.sort(function(x, y) { return x - y; });", "a.join(\",\")", "0.5,0.6,0.7" },
    { "var a = [3, 1, 2]; a.sort();", "a.join(\"\")", "123" },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { return y - x; });", "a.join(\"\")", "321" },
    // the comparison runs with one object of its own as "this", kept for the whole sort
    { "var c = 0; var a = [3, 1, 2]; a.sort(function(x, y) { if (this.n == undefined) this.n = 0; this.n++; c = this.n; return x - y; });",
      "(c > 1) + \":\" + a.join(\"\")", "1:123" },
    // answers that are not finite: +inf and NaN are not negative, -inf is
    { "var a = [1 / 0, 2, 1]; a.sort(function(x, y) { return x - y; });", "a.join(\",\")", "1,2,inf" },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { return (x - y) / 0; });", "a.join(\"\")", "312" },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { return (1 / 0) - (1 / 0); });", "a.join(\"\")", "312" },
    { "var a = [3, 1, 2]; a.sort(function(x, y) { return x < y ? -(1 / 0) : 0; });", "a.join(\"\")", "123" },
    { "var a = [2, 1]; a.sort(function(x, y) { return -1.0; });", "a.join(\"\")", "12" },
    { "var a = [2, 1]; a.sort(function(x, y) { return -9.9e99; });", "a.join(\"\")", "12" },
};

TEST (ArrayClass, MethodsAnswerAsTheirTableSays)
{
    expectBuiltinCases (arrayCases);
}

// Compares the address of the first element before and after a clear and a refill. The refill has
// the same 100 elements, so it needs no more room than the first fill did.
TEST (ArrayClass, ClearKeepsTheStorageForTheNextFill)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("var a = []; for (var i = 0; i < 100; i++) a.push(i);").wasOk());

    // The var shares the script's array instead of copying it, so the refill done by the second
    // script is visible through v.
    auto v = engine.evaluate ("a");
    ASSERT_TRUE (v.isArray());
    const auto* before = v.getArray()->begin();

    // The script uses a without declaring it, so it depends on the array left by the first run.
    ASSERT_TRUE (engine.execute ("a.clear(); for (var i = 0; i < 100; i++) a.push(i);", false).wasOk());
    // An equal address means that the elements were written into the storage already there. Had
    // clear released it, the refill would have had to allocate again.
    EXPECT_EQ (v.getArray()->begin(), before);
    EXPECT_EQ (v.getArray()->size(), 100);
}

// The sort that may not allocate (the audio thread's, for arrays past the stack's room) against
// the copying one, on keys with many ties: the same elements in the same places.
TEST (ArrayClass, TheSortThatMayNotAllocateGivesTheCopyingSortsOrder)
{
    using ArrayClass = OrvoJavascriptEngine::RootObject::ArrayClass;

    // numKeys sets how many elements tie: 1000 elements on 2 keys give about 500 equal ones per
    // key, while 1000 on 1000 keys give few.
    struct Case { int size; int numKeys; };
    const Case cases[] = { { 65, 3 }, { 100, 50 }, { 257, 7 }, { 1000, 1000 }, { 1000, 2 } };

    // A strict less-than: for equal keys it answers false in both directions, which leaves the
    // order of ties to the sort.
    auto byKey = [] (const juce::var& a, const juce::var& b) { return (int) a["k"] < (int) b["k"]; };

    for (const auto& c : cases)
    {
        // The seed comes from the case itself, for example 65 * 31 + 3 = 2018, so a failure
        // repeats with the same keys on the next run.
        juce::Random random (c.size * 31 + c.numKeys);
        juce::Array<juce::var> copied, inPlace;

        for (int i = 0; i < c.size; ++i)
        {
            // Each element is an object of its own, so two elements with the same key can still be
            // told apart by their address.
            auto* o = new juce::DynamicObject();
            o->setProperty ("k", random.nextInt (c.numKeys));
            copied.add (juce::var (o));
        }

        // Copies the vars but not the objects behind them. Both arrays then hold the same objects
        // in the same starting order, which the comparison by address below relies on.
        inPlace = copied;
        ArrayClass::sortElements (copied, byKey, true);
        // The last argument is the only difference between the two calls: true lets the sort
        // allocate, false forbids it.
        ArrayClass::sortElements (inPlace, byKey, false);

        // Stops here if the size is wrong, because the loop below indexes both arrays up to
        // c.size.
        ASSERT_EQ (inPlace.size(), c.size);

        // Comparing object addresses instead of keys also detects two tied elements that have
        // changed places.
        for (int i = 0; i < c.size; ++i)
            EXPECT_EQ (inPlace.getReference (i).getObject(), copied.getReference (i).getObject()) << c.size << "/" << c.numKeys << " at " << i;
    }
}

// A comparison may empty or refill the array it sorts: the sort stops touching it and reads
// nothing past its end (the address sanitizer's tree shows a stray read).
TEST (ArrayClass, TheSortThatMayNotAllocateSurvivesAComparisonThatChangesTheArray)
{
    using ArrayClass = OrvoJavascriptEngine::RootObject::ArrayClass;

    // The three values select what the comparison does to the array: 0 empties it, 1 removes the
    // first 250 elements, 2 appends 2000 more.
    for (const auto change : { 0, 1, 2 })
    {
        juce::Array<juce::var> a;

        // Fills in a scrambled but fixed order: 0, 37, 74, then 111 % 101 = 10. The values repeat
        // after 101 steps, so 300 elements contain each value two or three times.
        for (int i = 0; i < 300; ++i)
            a.add ((i * 37) % 101);

        int calls = 0;

        ArrayClass::sortElements (a, [&] (const juce::var& x, const juce::var& y)
        {
            // The change happens once, at the 500th comparison, when the sort of the 300 elements
            // is already under way.
            if (++calls == 500)
            {
                if (change == 0)        a.clear();
                else if (change == 1)   a.removeRange (0, 250);
                else                    for (int i = 0; i < 2000; ++i) a.add (i);
            }

            // Both values are read after the array has been changed, so the sort must not pass
            // references to elements inside the array's own storage.
            return (int) x < (int) y;
        }, false);

        // 300 elements become 0 after the clear, 50 after the removal and 2300 after the
        // additions. The sort must leave these sizes as the comparison made them.
        const auto expectedSize = change == 0 ? 0 : (change == 1 ? 50 : 2300);
        EXPECT_EQ (a.size(), expectedSize) << change;
        // The count stays at 500 only if the sort asks for no further comparison once the array
        // has changed, even when the array has grown and its old positions still exist.
        EXPECT_EQ (calls, 500) << change;
    }
}

} // namespace
} // namespace orvo

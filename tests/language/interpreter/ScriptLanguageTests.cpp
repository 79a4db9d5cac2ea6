/*
 * Short scripts are compiled and run, and the text of a value or of an error is compared with a
 * literal, so that many rules of the language are kept as rows of code, expression and expected
 * text. runCase() builds an engine with the same host objects for each row it gets, so no row sees
 * names left by another. Tests that need a value's kind, a callback, a line number or several
 * threads set up their own engine and run execute() before they call into the script. Worker
 * threads count mismatches in atomics and are joined before the engine goes out of scope; the
 * checks then run on the test's own thread.
 */
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/tree/FunctionNodes.h"
#include "engine/foundation/variant/VariantBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo
{
namespace
{

/** A small API class for the tests: Calc.add (a, b), Calc.twice (a), the constant Calc.PI. */
class CalcApi  : public ApiClass
{
public:
    // Functions are numbered separately for each argument count. add takes two arguments and so
    // uses no slot of the one-argument table, where twice gets slot 0 and fail slot 1. The slot
    // test further down relies on this order, so a new one-argument function here changes its
    // numbers.
    CalcApi() : ApiClass (1)
    {
        addConstant ("PI", 3);
        // Both arguments are cast to double and the sum stays a double, which shows in the text:
        // Calc.add(1, 2) reads "3.0", while the integer constant PI reads "3".
        addFunction2 ("add", [] (ApiClass*, juce::var a, juce::var b) -> juce::var { return (double) a + (double) b; });
        addFunction1 ("twice", [] (ApiClass*, juce::var a) -> juce::var { return (double) a * 2.0; });
        // A juce::String thrown from a native function ends the script, and its text becomes the
        // error message that the row for Calc.fail(1) expects.
        addFunction1 ("fail", [] (ApiClass*, juce::var) -> juce::var { throw juce::String ("failed on purpose"); });
    }

    // The static keeps the identifier's string lookup to the first call; later calls copy the
    // finished one.
    juce::Identifier getObjectName() const override   { static const juce::Identifier id ("Calc"); return id; }
};

/** A scripting object reached as Holder.doubler: doubler.twice (a). */
class Doubler  : public ConstScriptingObject
{
public:
    Doubler() : ConstScriptingObject (nullptr, 0)
    {
        // This does the same as Calc.twice but is called through an object value, which takes
        // another path in the engine. A wrong argument count shows the difference: here the text
        // is "argument amount mismatch: 2, Expected: 1", while Calc.twice held in a variable gives
        // "Expected num arguments: 1".
        addFunction1 ("twice", [] (ApiClass*, juce::var a) -> juce::var { return (double) a * 2.0; });
    }

    juce::Identifier getObjectName() const override   { static const juce::Identifier id ("Doubler"); return id; }
};

// The row holds bare pointers and copies no text. Rows made from a juce::String therefore need
// that string to stay alive until runCase() has returned.
struct ScriptCase
{
    // It may be empty when the expression alone is under test; an empty script runs without an
    // error.
    const char* code;
    const char* expression;     // evaluated after the code ran
    const char* expected;       // the value's text, or the error text
};

/** Runs the code in a fresh engine with Calc and a Globals object, then evaluates the expression;
    answers the value's text, or the error message of whichever failed.
*/
juce::String runCase (const ScriptCase& c)
{
    OrvoJavascriptEngine engine;
    engine.registerApiClass (new CalcApi());
    engine.registerGlobalStorage (new GlobalVariableObject());
    engine.registerCallbackName ("onNoteOn", 1, 0.0);

    auto* holder = new juce::DynamicObject();
    // The property's var counts a reference to the new object, so the Doubler lives at least as
    // long as the holder keeps it. Scripts reach it as Holder.doubler.
    holder->setProperty ("doubler", new Doubler());
    engine.registerNativeObject ("Holder", holder);
    engine.registerNativeObject ("Buffer", new juce::VariantBuffer::Factory (0));

    auto r = engine.execute (c.code);

    // A failing script ends the case here and its expression is never evaluated, which is why rows
    // for script errors can leave the expression empty. The returned text does not say whether the
    // script or the expression failed.
    if (r.failed())
        return r.getErrorMessage();

    auto result = juce::Result::ok();
    auto v = engine.evaluate (c.expression, &result);

    if (result.failed())
        return result.getErrorMessage();

    // The text shows part of the value's kind: a whole double ends in ".0", a bool reads "1" or
    // "0", a void value is empty and an undefined one reads "undefined". An int and an int64 look
    // the same here, so rows that care about that belong in the table with kinds.
    return v.toString();
}

// Modulo with a double operand rounds both sides to int first: 7.5 % 2 is 8 % 2 = 0, 0.4 % 0.4 is
// 0 % 0 and gives inf as other modulos by zero do, and 1e10 % 7.0 is 2147483647 % 7 = 1. A switch
// without break does not fall into the next case's body: for the value 2 the row adds 'b', passes
// over case 3, whose label does not match, and then runs default, which gives "bd". Labels that
// share one body, as in case 1: case 2:, both lead to it.
const ScriptCase valueCases[] = {
    // operators and values
    { "", "undefined + undefined", "0" },
    { "", "true + true", "2" },
    { "", "7 / 2", "3.5" },
    { "", "-1 / 0", "inf" },
    { "", "5 % 0", "inf" },
    { "", "-7 % 3", "-1" },
    { "", "7.5 % 2", "0" },
    { "", "2.5 % 2", "0" },
    { "", "0.4 % 0.4", "inf" },
    // doubles beyond the int range round to its nearest end, not to 0
    { "", "5.0 % 1e10", "5" },
    { "", "1e10 % 7.0", "1" },
    { "", "-1e10 % 7.0", "-2" },
    { "", "1 << 33", "2" },
    { "", "-8 >> 1", "-4" },
    { "", "-1 >>> 0", "-1" },
    { "", "'5' + 1", "51" },
    { "", "1 + '5'", "15" },
    { "", "'abc' < 'abd'", "1" },
    { "", "'B' < 'a'", "1" },
    { "", "5 == '5'", "1" },
    { "", "1 === 1.0", "0" },
    { "", "1 == 1.0", "1" },
    { "", "1 && 2", "1" },
    { "", "!'0'", "1" },
    { "", "!''", "0" },
    { "", "1 - 2 - 3", "-4" },
    { "", "0x1F", "31" },
    { "", "017", "15" },
    { "", "08.5", "8.5" },
    { "", ".5", "0.5" },
    { "", "1e3", "1000.0" },
    { "", "typeof(true)", "number" },
    { "", "typeof('a')", "string" },
    { "", "typeof([])", "object" },
    { "", "true ? 'a' : 'b'", "a" },
    { "", "isDefined(undefined)", "0" },
    { "", "parseInt(3.9)", "3" },
    { "", "parseInt(' 42 ')", "42" },
    { "", "parseInt('0x1F')", "31" },
    { "", "parseInt('0X1F')", "1" },
    { "", "parseInt('017')", "15" },
    { "", "parseInt('0129')", "10" },
    { "", "parseInt('abc')", "0" },
    { "", "parseFloat('2.5e2')", "250.0" },
    { "", "parseFloat()", "0.0" },
    { "", "parseFloat(7)", "7.0" },
    { "var o = '{\"a\": 1}'.parseAsJSON();", "o.a", "1" },
    { "", "Integer.parseInt('12')", "12" },
    // a number shifted into a buffer fills it with that number as it is, while b << x sanitises
    { "var b = Buffer.create(2); Math.sqrt(-1) >> b;", "b[0] == b[0]", "0" },
    { "var b = Buffer.create(2); 1e39 >> b;", "b[1] > 1e38", "1" },
    { "var b = Buffer.create(2); b << Math.sqrt(-1);", "b[0] == b[0]", "1" },
    // a shift with a buffer on the right gives its left value itself, an int staying an int
    { "var b = Buffer.create(2); var n = b.length;", "(n >> b) === n", "1" },
    { "var b = Buffer.create(2); var n = b.length;", "(n << b) === n", "1" },
    // between buffers a longer source gives its first samples; a shorter one is an error below
    { "var b = Buffer.create(2); var c = Buffer.create(3); c[1] = 5; b << c;", "b[1]", "5.0" },
    { "var b = Buffer.create(2); var c = Buffer.create(3); b[1] = 5; b >> c;", "c[1]", "5.0" },

    // statements and control flow
    { "var x = 0; for (i = 0; i < 4; i++) x += i;", "x", "6" },
    { "var x = 0; while (x < 10) x++;", "x", "10" },
    { "var n = 0; do { n++; if (n < 3) continue; } while (false);", "n", "3" },
    { "var r = ''; switch (2) { case 1: r += 'a'; case 2: r += 'b'; case 3: r += 'c'; default: r += 'd'; }", "r", "bd" },
    { "var r = ''; switch (2) { case 1: case 2: r = 'x'; break; default: r = 'y'; }", "r", "x" },
    { "var a = [1, 2, 3]; var s = 0; for (x in a) s += x;", "s", "6" },
    { "var o = {a: 1, 'b': 2,}; var s = ''; for (k in o) s += k;", "s", "ab" },
    { "var a = []; a[5] = 1;", "a.length", "6" },
    { "var a = [1]; a[-1] = 5;", "a.length", "1" },
    { "var a = [1, 2, 3];", "a[10]", "" },
    { "var x = 5; var y = x++;", "y * 10 + x", "56" },
    { "var x = 5; var y = ++x;", "y * 10 + x", "66" },
    { "var s = 'hello';", "s.length", "5" },

    // functions
    { "function f(a, b) { return a + b; } var r = f(1, 2);", "r", "3" },
    { "function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); } var r = fib(15);", "r", "610" },
    { "function f(a, b) { return isDefined(b); } var r = f(1);", "r", "0" },
    { "var f = function(x) { return x * 2; }; var r = f(4);", "r", "8" },
    { "var k = 3; var f = function [k] (x) { return x * k; }; var r = f(2);", "r", "6" },
    // a call's scope starts clean, also when an earlier call's scope is used again
    { "function f(a, b) { return isDefined(b); } var r1 = f(1, 2); var r = r1 + \":\" + f(1);", "r", "1:0" },
    { "var y = 7; function g(x) { if (x) { var y = 5; } return y; } var r = g(1) + \":\" + g(0);", "r", "5:7" },
    { "var k = 3; var f = function [k] (x) { return x * k; }; var a = f(2); k = 4; f = function [k] (x) { return x * k; }; var r = a + f(2);", "r", "14" },
    { "function h(n) { return n < 1 ? 0 : n + h(n - 1); } var r = h(10) + h(3);", "r", "61" },
    { "var f = x => x * 2; var r = f(21);", "r", "42" },
    // one capturing function expression is one function: the last run's captures are its own
    { "var fs = []; for (k = 1; k < 3; k++) fs.push(function [k] (x) { return x * k; });",
      "fs[0](10) + ':' + (fs[0] === fs[1])", "20:1" },
    // === evaluates its right operand first, == its left; && and || skip calls they need not make
    { "var log = ''; function f() { log += 'f'; return 1; } function g() { log += 'g'; return 1; } var r = f() === g(); r = f() == g();",
      "log", "gffg" },
    { "var n = 0; function f() { n++; return 1; } var a = false && f(); var b = true || f();", "n", "0" },
    { "var f = (a, b) => a + b; var r = f(1, 2);", "r", "3" },
    // a function value gets 16 arguments at most: the expressions after them are not evaluated
    { "var t = 0; function f() { return 0; } f(t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++, t++);", "t", "16" },
    { "function f(a, b) { return b; }", "f(1)", "undefined" },
    { "var marker = 5; function f() { return this.marker; } var r = f();", "r", "5" },
    { "var o = { v: 3, f: function() { return this.v; } };", "o.f()", "3" },
    { "var fs = [function(x) { return x + 1; }];", "fs[0](1)", "2" },
    { "const var d = Holder.doubler;", "d.twice(4)", "8.0" },
    { "var d = Holder.doubler;", "d.twice(5)", "10.0" },
    // a name an API object has no constant for reads as any unknown member does
    { "var d = Holder.doubler;", "d.nothing", "undefined" },
    { "const var d = Holder.doubler;", "typeof(d.nothing)", "undefined" },
    // a copied object's functions are made again from their source, a named one's too
    { "var o = { f: function(x) { return x * 2; } }; var c = o.clone();", "c.f(3)", "6" },
    { "function h(x) { return x + 1; } var o = { g: h }; var c = o.clone();", "c.g(1)", "2" },

    // the functional array methods
    { "var r = [1, 2, 3].map(function(x) { return x * 2; });", "r[2]", "6" },
    { "var r = [1, 2, 3].filter(function(x) { return x > 1; });", "r.length", "2" },
    { "var r = [4, 5, 6].findIndex(function(x) { return x == 5; });", "r", "1" },
    { "var r = [4, 5].find(function(x) { return x == 9; });", "isDefined(r)", "0" },
    // no match is void (an empty text), not undefined nor -1
    { "", "[4, 5].find(function(x) { return x == 9; })", "" },
    { "", "[4, 5].findIndex(function(x) { return x == 9; })", "" },
    // the arguments after the callback and its this-value are still evaluated, in order
    { "var t = ''; [1].forEach(function(x) { t += 'c'; }, undefined, t += 'a', t += 'b');", "t", "abc" },
    { "var r = [].some(function(x) { return true; });", "isDefined(r)", "0" },
    { "var r = [].map(function(x) { return x; });", "isDefined(r)", "0" },
    { "var n = 0; [undefined, 1].forEach(function(x) { n++; });", "n", "1" },
    { "var r = [1, 2].every(function(x, i) { return i < 1; });", "r", "0" },
    { "var r = [3, 1, 2].sort(function(a, b) { return a - b; });", "r[0] * 100 + r[1] * 10 + r[2]", "123" },
    { "var r = [3, 1, 2].sort();", "r[0]", "1" },
    { "inline function big(x) { return x > 1; } var r = [1, 2, 3].filter(big);", "r.length", "2" },

    // storage: registers, consts, globals, namespaces, inline functions
    { "reg r = 5; r += 1;", "r", "6" },
    { "const var c = 7;", "c", "7" },
    { "const a = 1, b = 2;", "a + b", "3" },
    { "var r = c; const var c = 1;", "r", "undeclared" },
    { "global g; g = 5;", "Globals.g", "5" },
    { "namespace N { const var a = 4; inline function f(x) { return x + a; } } var r = N.f(1) + N.a;", "r", "9" },
    { "inline function f(a, b) { local t = a * b; return t; } var r = f(3, 4);", "r", "12" },
    { "var r = g(2); inline function g(x) { return x * 3; }", "r", "6" },
    { "inline function f() { local x = 1; }", "f()", "" },
    // through a value an inline function without a return gives undefined
    { "inline function f() { local x = 1; } var g = f;", "g()", "undefined" },
    { "inline function f() { local x = 1; } var o = {}; o.g = f;", "o.g()", "undefined" },
    { "inline function f(a, b) { return isDefined(b); } var g = f;", "g(1)", "0" },

    // API tables
    { "var r = Calc.add(1, 2);", "r", "3.0" },
    { "var r = Calc.PI;", "r", "3" },
    { "var f = Calc.twice; var r = f(5);", "r", "10.0" },

    // scoped block statements
    { "var x = 1; var seen = 0; function f() { { .set(x, 5); seen = x; return 0; } } f();", "seen * 10 + x", "51" },
    { "var x = 1; { .if(false): set(x, 5); }", "x", "1" },
    { "var n = 0; function inc() { n++; } { .call(inc); n += 10; }", "n", "12" },
    // A recursive call runs the same block again inside it: each run restores what it saved.
    { "var x = 1; function f(n) { { .set(x, 5); if (n > 0) f(n - 1); } } f(1);", "x", "1" },
    { "var x = 1; var log = ''; function f(n) { { .set(x, x + 1); log += x; if (n > 0) f(n - 1); log += x; } } f(2);",
      "log + ':' + x", "234432:1" },
    { "var x = 1; function f(n) { { .if(n > 0): set(x, 5); if (n > 0) f(n - 1); } } f(1);", "x", "1" },
    { "var log = ''; function mark(v) { log += v; } function f(n) { { .call(mark, n); if (n > 0) f(n - 1); } } f(1);",
      "log", "1001" },
    // A call passes as many values as any call does (16) and still evaluates the rest, in order.
    { "var t = 0; var got = 0; function m(a, b, c, d, e, f, g, h, i, j, k, l, n, o, p, q) { got += q + t; } "
      "{ .call(m, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16, t += 1) }", "got * 10 + t", "352" },
    { "{ .print('hello') .dump(1, 2) }", "1", "1" },
    { "var x = 0; { .defer('a.b.*') x = 2; }", "x", "2" },
};

// The expected text is the whole message, without a place or a trailing space, as execute() gives
// it for these scripts. Where the two buffer rows name a number, it is the length of c, the side
// that has 3 samples, whichever way the shift points.
const ScriptCase errorCases[] = {
    { "var x = '5' - 1;", "", "'-' is not allowed on the String type" },
    { "var x = 1.5 | 0;", "", "'|' is not allowed on the Double type" },
    { "var x = [] + 1;", "", "'+' is not allowed on the Array type" },
    { "var x = {} < 1;", "", "'<' is not allowed on the Object type" },
    { "var b = Buffer.create(2); var c = Buffer.create(3); c << b;", "", "second buffer too small: 3" },
    { "var b = Buffer.create(2); var c = Buffer.create(3); c >> b;", "", "destination buffer too small: 3" },
    { "x = 5;", "", "Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions" },
    { "var x = 019;", "", "Decimal digit in octal constant" },
    { "var x = 1; $", "", "Unexpected character '$' in source" },
    { "/* open", "", "Unterminated '/*' comment" },
    { "if (x {}", "", "Found '{' when expecting ')'" },
    { "if (x", "", "Found eof when expecting ')'" },
    { "var e = Engine;", "", "" },
    { "var e = Calc;", "", "Found ';' when expecting '.'" },
    { "var r = Calc.add(1);", "", "Call to Calc.add(): argument number mismatch : 1 (Expected : 2)" },
    { "var r = Calc.add(1, 2, 3);", "", "Too many arguments in API call Calc.add(). Expected: 2" },
    { "var r = Calc.nothing(1);", "", "Function / constant not found: Calc.nothing" },
    { "var f = Calc.twice; f(1, 2);", "", "Expected num arguments: 1" },
    { "Calc.fail(1);", "", "failed on purpose" },
    { "inline function f(a, b) { return a; } f(1, 2, 3);", "", "Inline function call f: parameter amount mismatch: 3 (Expected: 2)" },
    { "const var c = 1; c = 2;", "", "Can't assign to this expression!" },
    { "function f() { const var x = 1; }", "", "const var declaration must be on global level" },
    { "namespace N { function f() { const var x = 1; } }", "", "Can't declare const var statement inside function body" },
    { "reg r; var r = 1;", "", "Identifier r is already defined as register variable" },
    { "const var c = 1; reg c;", "", "Identifier c is already defined as const variable" },
    { "local x = 1;", "", "Cannot define local variables outside of inline functions or callbacks." },
    { "namespace Engine {}", "", "Illegal namespace ID" },
    { "namespace A {} namespace A {}", "", "Duplicate namespace A" },
    { "namespace N { reg r; reg r; }", "", "N.r: error at definition" },
    { "function f() { if (true) { const var c = 1; } }", "", "const var declaration must be on global level" },
    { "var x = new Foo();", "", "new is not supported anymore" },
    { "var f = function foo() {};", "", "Inline functions definitions cannot have a name" },
    { "for (var x in obj) {}", "", "Found ')' when expecting ';'" },
    { "do f(); while (x)", "", "Found identifier when expecting '{'" },
    { "var x = 1; .set(x, 2);", "", "Scoped block statements must be added at the scope start." },
    { "{ .foo(1); }", "", "unknown scope statement type foo" },
    { "{ .dump(); }", "", "expected expressions" },
    { "{ .defer('.a'); }", "", "expected token" },
    { "{ .defer('a.*b'); }", "", "expected '.'" },
    { "var x = 1; for (k in x) {}", "", "no iterable type" },
    { "var a = [1, 2, 3]; for (x in a) { a = []; var y = x; }", "", "" },
    { "include(\"missing.js\");", "", "Include file not found: missing.js" },
    { "var x = 1; x();", "", "This expression is not a function!" },
    { "[1].map(5);", "", "not a function" },
    { "const var d = Holder.doubler; d.twice(1, 2);", "", "argument amount mismatch: 2, Expected: 1" },
    { "var d = Holder.doubler; d.twice();", "", "argument amount mismatch: 0, Expected: 1" },
    { "function f() { f(); } f();", "", "Stack overflow: too many nested function calls" },
    { "inline function g(n) { return g(n + 1); } g(0);", "", "Stack overflow: too many nested function calls" },
};

} // namespace

TEST (ScriptLanguage, SnippetsGiveTheirValues)
{
    // EXPECT lets the loop go on after a mismatch, so one run lists all the rows that differ. The
    // streamed code and expression identify the row, since they share one source line in the
    // failure report.
    for (const auto& c : valueCases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptLanguage, SnippetsRaiseTheirErrors)
{
    for (const auto& c : errorCases)
    {
        // A row with an empty expected text is passed over before its code runs, so a new row is
        // checked only once its message is filled in.
        if (juce::String (c.expected).isEmpty())
            continue;

        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code;
    }
}

// The globals are shared with other scripts, which may take a name away after this one was
// compiled: reading it then is reading any name that holds nothing.
TEST (ScriptLanguage, AGlobalTakenAwayAfterCompilingReadsAsUndefined)
{
    OrvoJavascriptEngine engine;
    // The test keeps its own counted reference, because it changes the globals behind the engine's
    // back after the script was compiled.
    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals (new GlobalVariableObject());
    engine.registerGlobalStorage (globals.get());

    ASSERT_TRUE (engine.execute ("global g = 1; function read() { return g; }").wasOk());
    // read() was compiled while g existed, so its body already refers to the global. Taking the
    // property away now leaves that reference with nothing to find.
    globals->removeProperty ("g");

    // The result must be undefined, not void and not an error. The typeof line checks the same
    // from inside the language, after the value has passed through a call.
    EXPECT_TRUE (engine.evaluate ("read()").isUndefined());
    EXPECT_EQ (engine.evaluate ("typeof(read())").toString(), "undefined");
}

// Two arrays with equal elements are still two arrays: storing a new one under a name that held
// an equal one must not leave that name sharing the old array with every other holder of it.
TEST (ScriptLanguage, ANewArrayStoredWhereAnEqualOneWasIsANewArray)
{
    // The loop rows show the harm best. With r as the outer array, each pass pushes a new n into
    // the last one, so r[0] holds the second list and r[0][0], that second list, holds the third:
    // its length is 1. If storing [] over an equal [] kept the old array, the second pass would
    // push n into itself. The last row asks the same of a parameter: f(a) adds one element to a,
    // and f([]) must not add another.
    const ScriptCase cases[] = {
        { "var a = []; var b = a; var b = []; b.push(1);", "a.length", "0" },
        { "var a = [1, 2]; var b = a; var b = [1, 2]; b.push(3);", "a.length", "2" },
        { "var q = []; for (i = 0; i < 3; i++) { var n = []; q.push(n); q = n; }", "q.length", "0" },
        { "var r = []; var q = r; for (i = 0; i < 3; i++) { var n = []; q.push(n); q = n; }", "r[0][0].length", "1" },
        { "var a = []; var o = { x: a }; o.x = []; o.x.push(1);", "a.length", "0" },
        { "var a = []; var o = { x: a }; o['x'] = []; o['x'].push(1);", "a.length", "0" },
        { "var a = []; Globals.g = a; Globals.g = []; Globals.g.push(1);", "a.length", "0" },
        { "global g = []; var a = g; global g = []; g.push(1);", "a.length", "0" },
        { "var a = []; var seen = 0; function f(p) { p.push(1); } f(a); f([]);", "a.length", "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

// The text of a value is not enough here, as a fast path could give the right number in the wrong
// kind. Each row is run in an engine of its own and is checked for both.
TEST (ScriptLanguage, NumbersKeepTheirValueAndKindThroughLocalsOperatorsAndCalls)
{
    // Function locals take the interpreter's number paths: operands read in place, results
    // written into the variable's storage. Each case also names the kind the value must keep.
    struct KindCase
    {
        const char* code;
        // Where the code ends in var w = f(), this is the second run and starts from what the
        // first one left. In the row with var g = 3 the first run raises g to 5, so the second
        // adds 0, 5.5, 12 and 19.5, which makes 37.0; a first run would give 25.0.
        const char* expression;
        const char* expected;
        // One of the names that kindOf() returns. Without it an int 8 and an int64 8 could not be
        // told apart, since both read "8".
        const char* kind;
    };

    // Adding, subtracting and multiplying whole numbers gives int64, even from bools; a shift
    // gives int; a division gives double, and so does a modulo by 0, whose value is inf. Steps
    // wrap at the int64 edge: from 9223372036854775806 the loop visits that value, the largest one
    // and the smallest one, then stops at -9223372036854775807 with n at 3, so n * 1000 + i is
    // -9223372036854772807. A counter that turns into 2.5 goes on as 3.5, 4.5 and 5.5, which gives
    // n = 5 and the sum 10.5.
    const KindCase cases[] = {
        { "function f() { var s = 0; for (var i = 0; i < 10; i++) s = (s + i * i) % 7; return s; }", "f()", "5", "int64" },
        { "function f() { var x = 'a'; x = 1 + 2; return x; }", "f()", "3", "int64" },
        { "function f() { var x = [1, 2]; var y = x; x = 5; return y.length + x; }", "f()", "7", "int64" },
        { "function f() { var x = 1; x = x + 'b'; return x; }", "f()", "1b", "string" },
        { "function f() { var x = 7.5; x = x % 2; return x; }", "f()", "0", "int" },
        { "function f() { var x = 1; x = x << 3; return x; }", "f()", "8", "int" },
        { "function f() { var b = true; var n = b + b; return n; }", "f()", "2", "int64" },
        { "function f(a) { var x = a; x += 0.5; x *= 2; return x; }", "f(1)", "3.0", "double" },
        { "function f() { var u; u++; return u; }", "f()", "1", "int64" },
        { "function f() { var a = 7; var b = 2; var c = a / b; return c; }", "f()", "3.5", "double" },
        { "function f() { var a = 3; var c = a < 4; return c; }", "f()", "1", "bool" },
        { "function f() { var a = 3; var c = 1.5; c = a - c; return c; }", "f()", "1.5", "double" },
        { "function g(a, b) { return a * b; } function f() { var r = 0; for (var i = 0; i < 3; i++) r = g(r + 1, 2); return r; }",
          "f()", "14", "int64" },
        { "function fib(n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }", "fib(15)", "610", "int64" },
        { "function f() { var o = {v: 1}; var x = o; x = x.v + 1; return x + o.v; }", "f()", "3", "int64" },
        { "function f() { var d = 0.25; var k = 0; while (d < 4) { d = d * 2; k++; } return k + d; }", "f()", "8.0", "double" },

        // counting loops: the loop variable compared and stepped, also when it stops being an integer
        { "function f() { var n = 0; for (var i = 0; i < 10; i += 3) n++; return n + i; }", "f()", "16", "int64" },
        { "function f() { var n = 0; for (var i = 10; i >= 0; i--) n += i; return n + i; }", "f()", "54", "int64" },
        { "function f() { var n = 0; for (var i = 0; i <= 4; ++i) n += i; return n * 10 + i; }", "f()", "105", "int64" },
        { "function f() { var n = 0; for (var i = 0; i < 5; i++) { if (i == 2) i = 2.5; n++; } return n + i; }", "f()", "10.5", "double" },
        { "function f() { var n = 0; for (var i = 0.5; i < 3; i++) n++; return i; }", "f()", "3.5", "double" },
        { "function f() { var n = 0; for (var i = 7; i != 0; i--) n++; return n; }", "f()", "7", "int64" },
        { "function f() { var n = 0; for (var i = 0; i > -3; i -= 1) n--; return n + i; }", "f()", "-6", "int64" },
        { "function f() { var n = 0; for (var i = 0; i < 3; i++) for (var j = 0; j < i; j++) n++; return n; }", "f()", "3", "int64" },
        { "function f() { var n = 0; for (var i = 0; i < 4; i++) { if (i == 1) continue; if (i == 3) break; n += 10; } return n + i; }", "f()", "23", "int64" },
        { "function f() { var i = true; var n = 0; for (var k = 0; i < 3; i++) n++; return n; }", "f()", "2", "int64" },

        // counting loops at the int32 and int64 edges (the step wraps as the addition does), with
        // the variable turned into a text or a bool in the body, changed by a closure, the bound
        // changed in the body, and an inner loop of the same name
        { "function f() { var n = 0; for (var i = 9223372036854775806; i != -9223372036854775807; i++) n++; return n * 1000 + i; }",
          "f()", "-9223372036854772807", "int64" },
        { "function f() { var n = 0; for (var i = 2147483646; i <= 2147483648; i++) n++; return i; }", "f()", "2147483649", "int64" },
        { "function f() { var n = 0; for (var i = 0; i < 10; i += 2147483647) n++; return n + i; }", "f()", "2147483648", "int64" },
        { "function f() { var n = 0; for (var i = -9223372036854775807; i > 0; i--) n++; return i; }", "f()", "-9223372036854775807", "int64" },
        { "function f() { var s = ''; for (var i = 0; i < 6; i++) { if (i == 2) i = 'x'; s += i; if (s.length > 8) break; } return s; }",
          "f()", "01x", "string" },
        { "function f() { var n = 0; for (var i = 0; i < 5; i++) { i = true; n++; if (n > 5) break; } return n; }", "f()", "6", "int64" },
        { "function f() { var g = function() { i = 10; }; var n = 0; for (var i = 0; i < 5; i++) { n++; g(); } return n * 100 + i; }",
          "f()", "111", "int64" },
        { "function f() { var k = 5; var n = 0; for (var i = 0; i < k; i++) { k--; n++; } return n * 100 + i * 10 + k; }", "f()", "332", "int64" },
        { "function f() { var s = 0; for (var i = 0; i < 3; i++) { for (var i = 0; i < 2; i++) s++; } return s * 10 + i; }", "f()", "23", "int64" },
        { "function r(n) { if (n == 0) return 0; var s = 0; for (var i = 0; i < 2; i++) s += r(n - 1) + i; return s; }", "r(5)", "31", "int64" },
        // a body that is one assignment, to the counter itself: the test after the step sees it
        { "function f() { var i = 0; for (i = 0; i < 10; i++) i = i * 2; return i; }", "f()", "15", "int64" },
        { "function f() { var i = 0; for (i = 0; i < 3; i++) i = i + 0.5; return i; }", "f()", "3.0", "double" },
        { "function f() { var n = 0; for (var i = 0; i < 3; i++) n = n + 'x'; return n + i; }", "f()", "0xxx3", "string" },

        // trees of integer arithmetic that meet other values: a modulo by 0 or -1, a bool, a
        // text, int32 edges, int64 wrapping, and a variable that turns into a double mid-loop
        { "function f() { var a = 3; var b = 0; return (a + 1) % b; }", "f()", "inf", "double" },
        { "function f() { var a = -9223372036854775807 - 1; return a % (0 - 1); }", "f()", "0", "int64" },
        { "function f() { var a = 5; var r = 0; for (var i = 0; i < 4; i++) r = r + (a - i) % (i - 1); return r; }", "f()", "inf", "double" },
        { "function f() { var t = true; return (t + 1) * 2; }", "f()", "4", "int64" },
        { "function f() { var a = 'x'; var b = 2; return (a + b) + b * 3; }", "f()", "x26", "string" },
        { "function f() { var x = 2147483647; return (x + 1) * 2 - 3; }", "f()", "4294967293", "int64" },
        { "function f() { var x = 9223372036854775807; return (x + 1) - 1; }", "f()", "9223372036854775807", "int64" },
        { "function f() { var a = 12; var b = 10; return (a & b) | (a ^ b); }", "f()", "14", "int64" },
        { "function f() { var s = 0; for (var i = 0; i < 6; i++) { s = (s * 3 + i) % 11; if (i == 2) s = s + 0.5; } return s; }",
          "f()", "10", "int64" },
        { "function f() { var s = 0; for (var i = 0; i < 8; i++) { var v = i % 2 == 0 ? i : i + 0.25; s = s + (v * 2 + 1) % 5; } return s; }",
          "f()", "18", "int64" },

        // run twice (the second run finds kept scopes and remembered places): reg and const
        // operands in integer trees, globals that turn into doubles, 64-bit and negative bit
        // operations, recursion deeper than the owning thread's own scopes after a shallow run,
        // a body that turns the value into a text, and name arguments at the int32 edges
        { "reg r = 5; function f() { var s = 0; for (var i = 0; i < 4; i++) s = s + r * i - r % 3; return s; } var w = f();",
          "f()", "22", "int64" },
        { "const var C = 7; function f() { var s = 0; for (var i = 0; i < 4; i++) s = s + C * i + C % -4; return s; } var w = f();",
          "f()", "54", "int64" },
        { "var g = 3; function f() { var s = 0; for (var i = 0; i < 4; i++) { s = s + g * i; g = g + 0.5; } return s; } var w = f();",
          "f()", "37.0", "double" },
        { "function f() { var a = 4294967296 + 5; var b = -3; return ((a & b) | (a ^ b)) - (a % b) * (b % a); } var w = f();",
          "f()", "-3", "int64" },
        { "function f() { var a = -2147483648; var b = 2147483647; return (a - 1) * (b + 1) + (a * b) % 1000; } var w = f();",
          "f()", "-4611686020574871808", "int64" },
        { "function r(n) { if (n == 0) return 0; var k = n * 2 % 7 - n; return k + r(n - 1); } var w = r(3);",
          "r(40)", "-699", "int64" },
        { "function r(n) { var a = n; if (n > 0) { var b = r(n - 1); return a * 1000 + b % 1000; } return a; } var w = r(3);",
          "r(25)", "25000", "int64" },
        { "function f() { var v = 1; for (var i = 0; i < 6; i++) v = (i == 4 ? 'q' : v) + i; return v; } var w = f();",
          "f()", "q45", "string" },
        { "function f() { var v = 1; for (var i = 0; i < 6; i++) v = v * 3 + (i == 2 ? 0.5 : i); return v; } var w = f();",
          "f()", "867.5", "double" },
        { "function f(a, b) { return a * b + a % b - (a | b); } function g() { var x = 2147483647; var y = -2; return f(x, y) * 10 + f(y, x); } var w = g();",
          "g()", "-47244640215", "int64" },
        { "function f() { var i = 0; var k = 0; for (i = 0; i < 10; i++) k = (i = i + 3); return k * 100 + i; } var w = f();",
          "f()", "1112", "int64" },

        // values of every kind written over numbers in place and back
        { "function f() { var x = 9223372036854775807; x += 1; return x; }", "f()", "-9223372036854775808", "int64" },
        { "function f() { var a = 1; var b = a + (a = 5); return b * 10 + a; }", "f()", "65", "int64" },
        { "function f(a) { a++; return a; }", "f(true)", "2", "int64" },
        { "function f(a) { a += 1; return a; }", "f('5')", "51", "string" },
        { "function f() { var x = [1]; x = 2; x = 'y'; x = 3.5; x = {a: 1}; x = 4; return x; }", "f()", "4", "int64" },
    };

    // The checks exclude one another, because each var type answers to its own test alone, so
    // their order does not matter. A void, undefined or object value becomes "other", which no row
    // expects.
    auto kindOf = [] (const juce::var& v) -> juce::String
    {
        if (v.isBool())     return "bool";
        if (v.isInt())      return "int";
        if (v.isInt64())    return "int64";
        if (v.isDouble())   return "double";
        if (v.isString())   return "string";
        return "other";
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        // ASSERT leaves the whole test, so a script that fails to run hides the rows after it; a
        // wrong value or kind below does not.
        ASSERT_TRUE (engine.execute (c.code).wasOk()) << c.code;

        auto result = juce::Result::ok();
        const auto v = engine.evaluate (c.expression, &result);

        ASSERT_TRUE (result.wasOk()) << c.code << ": " << result.getErrorMessage();
        EXPECT_EQ (v.toString(), juce::String (c.expected)) << c.code;
        EXPECT_EQ (kindOf (v), juce::String (c.kind)) << c.code;
    }
}

TEST (ScriptLanguage, NumbersWithHugeExponentsOrManyDigitsSaturate)
{
    // With ".0" appended these 1500 digits form a double literal far above the largest double,
    // which is about 1.8e308, so the value has to become inf.
    const auto manyDigits = juce::String::repeatedString ("1", 1500);

    // 4294967297 is 2 to the power of 32 plus 1. An exponent cut to 32 bits would be 1, and
    // 1e4294967297 would read as 10 instead of inf. parseFloat() takes the longest number at the
    // start of the text: it stops at the x in ' -2.5e3x' and drops an exponent that has no digits,
    // so '1e+' is 1.0.
    const ScriptCase cases[] = {
        { "", "1e4294967297", "inf" },
        { "", "1e-4294967297", "0.0" },
        { "", "-1e99999999999999999999", "-inf" },
        { "", "2.5e3", "2500.0" },
        { "", "parseFloat('1e4294967297')", "inf" },
        { "", "parseFloat(' -2.5e3x')", "-2500.0" },
        { "", "parseFloat('+3')", "3.0" },
        { "", "parseFloat('1e+')", "1.0" },
        { "", "parseFloat('.5')", "0.5" },
        { "", "parseFloat('abc')", "0.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.expression;

    // The row stores a pointer into this string, so the string gets a variable that outlives the
    // call.
    const auto literal = manyDigits + ".0";
    EXPECT_EQ (runCase ({ "", literal.toRawUTF8(), "" }), "inf");
}

TEST (ScriptLanguage, LongOperatorChainsAreBoundedInsteadOfOverflowingTheStack)
{
    // Gives numOperators operators between one more operand than that: chain (2, "+") is "1+1+1".
    auto chain = [] (int numOperators, const char* op)
    {
        return "1" + juce::String::repeatedString (juce::String (op) + "1", numOperators);
    };

    // One operator less than the limit leaves exactly maxOperatorChainLength ones to add, so the
    // sum checked below equals the limit itself.
    const auto longest = chain (ScriptParser::maxOperatorChainLength - 1, "+");
    const auto tooLong = chain (300000, "+");
    // The product of ones is 1 and the second group is 1 - 1500 = -1499, which add up to -1498.
    // Long chains in separate parentheses must still be accepted and must keep their left-to-right
    // order.
    const auto mixed = "(" + chain (1000, "*") + ") + (" + chain (1500, "-") + ")";
    const auto inFunction = "function f() { return " + chain (300000, "|") + "; }";

    EXPECT_EQ (runCase ({ "", longest.toRawUTF8(), "" }), juce::String (ScriptParser::maxOperatorChainLength));
    EXPECT_EQ (runCase ({ "", mixed.toRawUTF8(), "" }), "-1498");
    // The chain stands in the expression, so the error comes from evaluate(), whose message ends
    // in a space and may have text in front. The next line has its chain in a function body:
    // execute() reports that one while compiling, without the space, although the function is
    // never called.
    EXPECT_TRUE (runCase ({ "", tooLong.toRawUTF8(), "" }).endsWith ("Nesting too deep "));
    EXPECT_EQ (runCase ({ inFunction.toRawUTF8(), "", "" }), "Nesting too deep");
}

// Each scoped statement of a block starts inside the frame of the one before: a block of very
// many must fail with an error instead of running the thread off the end of its stack.
TEST (ScriptLanguage, BlocksOfVeryManyScopedStatementsAreBoundedInsteadOfOverflowingTheStack)
{
    const auto block = [] (int n)
    {
        // The statements stand directly behind the opening brace, since scoped statements are
        // accepted only at the start of a block. Each one saves x and sets it one higher until the
        // block ends.
        return "var x = 0; var y = 0; function f() { { " + juce::String::repeatedString (".set(x, x + 1) ", n)
               + "y = x; } } f();";
    };

    const auto few = block (100);
    // Inside the block x has climbed to 100, and y keeps that number. On the way out the 100 saved
    // values are restored in turn, so x is 0 again and y * 1000 + x is 100000.
    EXPECT_EQ (runCase ({ few.toRawUTF8(), "y * 1000 + x", "" }), "100000");

    const auto many = block (200000);
    // Only the start is compared: what matters is that the script ends in a stack error that can
    // be caught, and the rest of the message is left open.
    EXPECT_TRUE (runCase ({ many.toRawUTF8(), "x", "" }).startsWith ("Stack overflow"));
}

TEST (ScriptLanguage, ElementIndicesOutsideTheIntRangeReachNoElement)
{
    // 4294967296 cut to 32 bits would be 0 and reach the first element, so such an index has to
    // miss instead. Reading outside gives a void value, which has an empty text. Writing far above
    // the end is an error that names the index held at 2147483647, while writing below 0 does
    // nothing: the length 2 and the first element 1 still give 21. A fraction is cut off, so 1.9
    // reads element 1.
    const ScriptCase cases[] = {
        { "var a = [1, 2];", "a[4294967296]", "" },
        { "var a = [1, 2];", "a[1e20]", "" },
        { "var a = [1, 2];", "a[-1e20]", "" },
        { "var a = [1, 2];", "a[0 / 0]", "" },
        { "var a = [1, 2];", "a[1.9]", "2" },
        { "var a = [1, 2]; a[4294967296] = 7;", "a[0]", "Array index out of range: 2147483647" },
        { "var a = [1, 2]; a[1e20] = 7;", "a[0]", "Array index out of range: 2147483647" },
        { "var a = [1, 2]; a[-1e20] = 7;", "a.length * 10 + a[0]", "21" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptLanguage, SortingSurvivesComparisonsThatChangeTheArrayOrAnswerInconsistently)
{
    // In the first row the 50 elements sorted while the comparison wrote a[5000] replace the grown
    // array: 50 * 1000 + 1 * 100 + 50 is 50150. In the second the order means nothing, but every
    // element must still be there once: 0 to 299 add up to 44850, and 44850 * 10 + 300 is 448800.
    // The third row checks nothing but the length, as mixed values have no order to compare with.
    const ScriptCase cases[] = {
        // the comparison grows the array while it is sorted: the sorted elements replace it
        { "var a = []; for (i = 0; i < 50; i++) a[i] = 50 - i;"
          "a.sort(function(x, y) { a[5000] = 1; return x - y; });",
          "a.length * 1000 + a[0] * 100 + a[49]", "50150" },
        // an answer that depends on a counter, not on the elements: no order, but no harm either
        { "var n = 0; var a = []; for (i = 0; i < 300; i++) a[i] = i;"
          "a.sort(function(x, y) { n++; return (n % 3) - 1; }); var s = 0; for (x in a) s += x;",
          "s * 10 + a.length", "448800" },
        // NaN and texts mixed with numbers in the default order
        { "var a = []; for (i = 0; i < 300; i++) a[i] = (i % 3 == 0) ? (1/0 - 1/0) : ((i % 5 == 0) ? 'x' + i : i);"
          "a.sort();",
          "a.length", "300" },
        // ties keep their order
        { "var a = [[1, 'a'], [0, 'b'], [1, 'c'], [0, 'd']]; a.sort(function(x, y) { return x[0] - y[0]; });",
          "a[0][1] + a[1][1] + a[2][1] + a[3][1]", "bdac" },
    };

    // Inconsistent comparisons break the rules that std::sort needs and could make it read outside
    // its range, so reaching this check without a crash is part of the result.
    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code;
}

TEST (ScriptLanguage, NotANumberHasATextWhereverAScriptUsesOne)
{
    // 1 / 0 is inf here, and inf minus inf is not a number. Its text also serves as a property
    // name: the value stored under o[n] is found again under '-nan'.
    const ScriptCase cases[] = {
        { "var n = 1 / 0 - 1 / 0;", "'' + n", "-nan" },
        { "var n = 1 / 0 - 1 / 0;", "n == 'x'", "0" },
        { "var n = 1 / 0 - 1 / 0; var o = {}; o[n] = 3;", "o['-nan']", "3" },
        // the default order keeps texts where they are (they compare equal to everything)
        { "var n = 1 / 0 - 1 / 0; var a = ['b', n, 'a']; a.sort();", "a[2]", "a" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptLanguage, ParseIntSaturatesNumbersOutsideTheIntRange)
{
    // Doubles are held at the ends of the int range, not a number becomes 0, and fractions are cut
    // towards zero, so -3.7 gives -3. A text with a leading 0 is read as octal and is not held at
    // the end: its digits are all sevens, so every bit that is kept is a one, and that reads as
    // -1.
    const ScriptCase cases[] = {
        { "", "parseInt(1e20)", "2147483647" },
        { "", "parseInt(-1e20)", "-2147483648" },
        { "", "parseInt(1 / 0 - 1 / 0)", "0" },
        { "", "parseInt(-3.7)", "-3" },
        { "", "parseInt('07777777777777777777777')", "-1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.expression;
}

TEST (ScriptLanguage, AnEndlessLoopInOnInitTimesOut)
{
    OrvoJavascriptEngine engine;
    // The limit has to be set before execute(), which is the call it cuts off.
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (200);

    const auto start = juce::Time::getMillisecondCounter();
    const auto r = engine.execute ("while (true) {}");

    EXPECT_EQ (r.getErrorMessage(), "Execution timed-out");
    // The unsigned difference stays right even if the millisecond counter wraps in between. The
    // bound is 25 times the limit, so a slow machine does not fail the test.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 5000u);
}

TEST (ScriptLanguage, ConcurrencyAbortEverythingStopsARunningCompile)
{
    OrvoJavascriptEngine engine;
    // This limit lies far above the 10 seconds checked at the end, so the time limit cannot be
    // what stops the loop in a passing run.
    engine.maximumExecutionTime = juce::RelativeTime::seconds (60.0);

    std::thread aborter ([&]
    {
        // The pause gives the main thread time to get into spin(), so that the abort meets running
        // code.
        juce::Thread::sleep (100);
        engine.abortEverything();
    });

    const auto start = juce::Time::getMillisecondCounter();
    const auto r = engine.execute ("function spin() { while (true) {} } spin();");
    // The thread's lambda refers to the engine on this stack frame, so it must have ended before
    // the engine is destroyed. A std::thread destroyed while still joinable would end the whole
    // program.
    aborter.join();

    // An abort is reported with the same text as a timeout; the elapsed time is what tells the two
    // apart.
    EXPECT_EQ (r.getErrorMessage(), "Execution timed-out");
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, 10000u);
}

TEST (ScriptLanguage, CallbacksAreNotCutOffByTime)
{
    OrvoJavascriptEngine engine;
    // One millisecond applies to execute(), which here only declares a register and a callback.
    // The 200000 steps run later in the callback, where the same limit must not count.
    engine.maximumExecutionTime = juce::RelativeTime::milliseconds (1);
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    ASSERT_TRUE (engine.execute ("reg n = 0; function onNoteOn() { for (i = 0; i < 200000; i++) n++; }").wasOk());

    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The full count shows that the loop was not left early without an error.
    EXPECT_EQ ((int) engine.evaluate ("n"), 200000);
}

TEST (ScriptLanguage, CallbacksRunWithTheirArgumentsAndResetThem)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 1, 0.0);
    ASSERT_TRUE (engine.execute ("reg last = 0; function onNoteOn(n) { local twice = n * 2; last = twice; }").wasOk());

    // The arguments are the callback's index, the parameter's index and the value. The index is 0
    // because onNoteOn is the first name registered.
    engine.setCallbackParameter (0, 0, 21);
    // Starting from a failure makes wasOk() below prove that the engine wrote a result, and that
    // it did not just leave an old success in place.
    auto result = juce::Result::fail ("not run");
    engine.executeCallback (0, &result);

    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("last"), 42);
    // The value is cleared once the callback has run, so a later run without a new
    // setCallbackParameter() cannot see the 21 again.
    EXPECT_TRUE (engine.getRootObject()->getSpecialData().callbacks[0]->parameterValues[0].isUndefined());

    // No callback has index 5. Such a call returns undefined and leaves the caller's result alone,
    // so a caller that starts with ok() would not notice the wrong index.
    auto untouched = juce::Result::fail ("untouched");
    EXPECT_TRUE (engine.executeCallback (5, &untouched).isUndefined());
    EXPECT_EQ (untouched.getErrorMessage(), "untouched");
}

TEST (ScriptLanguage, CallbackErrorsNameTheCallbackAndLine)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 0, 0.0);
    ASSERT_TRUE (engine.execute ("function onNoteOn()\n{\n  var x = '5' - 1;\n}").wasOk());

    auto result = juce::Result::ok();
    engine.executeCallback (0, &result);
    EXPECT_EQ (result.getErrorMessage(), "onNoteOn() - onNoteOn() (3): '-' is not allowed on the String type ");
}

TEST (ScriptLanguage, InlineFunctionsRunThroughTheEngine)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function f(a, b, c) { return a + b + c; }").wasOk());

    juce::var args[] = { 1, 2, 3 };
    auto result = juce::Result::ok();
    EXPECT_EQ ((int) engine.executeInlineFunction (engine.getInlineFunction ("f"), args, &result), 6);

    // The optional last argument is the number of values passed. It is compared with the
    // function's three parameters, so 2 is refused with an error.
    engine.executeInlineFunction (engine.getInlineFunction ("f"), args, &result, 2);
    EXPECT_EQ (result.getErrorMessage(), "Argument amount mismatch.");

    // A void value holds no function. The same result object is used again, so its text must now
    // be this error and not the mismatch from the call before.
    engine.executeInlineFunction (juce::var(), args, &result);
    EXPECT_EQ (result.getErrorMessage(), "No valid function");
}

TEST (ScriptLanguage, ApiTablesResolveLowerSlotsFirstAndRefuseA97thMethod)
{
    CalcApi calc;
    int slot, numArgs;
    ASSERT_TRUE (calc.findFunction ("twice", slot, numArgs));
    // twice is the second function that CalcApi adds but the first with one argument, and slots
    // are counted per argument count.
    EXPECT_EQ (slot, 0);
    EXPECT_EQ (numArgs, 1);
    // Slot 96 lies one past the last, and six arguments are more than a function can take. Both
    // calls pass a null argument array, so they have to be turned away before a value is read from
    // it.
    EXPECT_TRUE (calc.callFunction (96, nullptr, 0).isVoid());
    EXPECT_TRUE (calc.callFunction (0, nullptr, 6).isVoid());
    EXPECT_EQ (calc.getConstantName (5), juce::Identifier());

    // Starts at 2 because twice and fail already fill slots 0 and 1 of the one-argument table. The
    // loop fills the rest without an exception, and the next name then has no slot left and
    // throws.
    for (int i = 2; i < ApiClass::numSlots; ++i)
        calc.addFunction1 (juce::Identifier ("m" + juce::String (i)), [] (ApiClass*, juce::var) { return juce::var(); });

    EXPECT_THROW (calc.addFunction1 ("oneTooMany", [] (ApiClass*, juce::var) { return juce::var(); }), juce::String);
}

TEST (ScriptLanguage, RegisterTableKeepsSlotsAndIgnoresA33rdName)
{
    RegisterTable t;

    // Adds r0 to r32, each with its number as the value. The 33rd name finds the table full and is
    // dropped without an exception, so callers learn of it only from the index -1.
    for (int i = 0; i < 33; ++i)
        t.addRegister (juce::Identifier ("r" + juce::String (i)), i);

    EXPECT_EQ (t.getNumUsedRegisters(), 32);
    EXPECT_EQ (t.getRegisterIndex ("r32"), -1);
    // Adding a name that is already there writes the new value into its old slot. The slot number
    // must not move, since index 3 is used to read the value back.
    t.addRegister ("r3", 99);
    EXPECT_EQ ((int) t.getValue (3), 99);
    // Indices above and below the range give the same pointer. The two are compared only with each
    // other, so this does not settle what the pointer refers to.
    EXPECT_EQ (t.getVarPointer (40), t.getVarPointer (-1));
    EXPECT_EQ (t.getRegisterId (40), juce::Identifier());
}

} // namespace orvo

namespace orvo
{

TEST (ScriptCompaction, UglifyKeepsTheSpacesThatSeparateTokens)
{
    // A space survives only where two words would otherwise run together, as in "var x" and "else
    // if"; next to brackets and operators it goes.
    EXPECT_EQ (ScriptParser::uglify ("var x = 1;\nif (x) {} else if (x) {}"), "var x=1;if(x){}else if(x){}");
    // The script contains a backslash and an n, not a line break. The escape must be written out
    // again as an escape, because a real line break would split the literal. The quotes change
    // from single to double.
    EXPECT_EQ (ScriptParser::uglify ("var s = 'a\\nb';"), "var s=\"a\\nb\";");
    EXPECT_EQ (ScriptParser::uglify ("for (k in o) {}"), "for(k in o){}");
}

TEST (ScriptCompaction, UnusedNamespacesAreRemovedAndUsedOnesStay)
{
    int counter = 0;
    // B is mentioned only inside itself, by B.c, and that does not count as a use. A is used by
    // the last line and stays. The counter is raised by the number of namespaces removed, here 1.
    const auto result = ScriptParser::removeUnusedNamespaces ("namespace A { const var a = 1; }\nnamespace B { const var b = B.c; }\nvar x = A.a;", counter);

    EXPECT_EQ (counter, 1) << result;
    EXPECT_TRUE (result.contains ("namespace A")) << result;
    EXPECT_FALSE (result.contains ("namespace B"));
}

} // namespace orvo

namespace orvo
{

TEST (ScriptInlineFunctions, ACallInsideTheArgumentsOfTheSameFunctionKeepsTheOuterCall)
{
    // In f(1, f(2, 3)) the inner call gives 23 and the outer one 1 * 10 + 23 = 33. If both calls
    // kept their arguments in the same place, the inner 2 would replace the outer 1 and the result
    // would be 43. In the last row g(2) is 3, and f(3) calls g again and gives 4 * 3 = 12.
    const ScriptCase cases[] = {
        { "inline function f(n) { return n + 1; }", "f(f(1))", "3" },
        { "inline function f(a, b) { return a * 10 + b; }", "f(1, f(2, 3))", "33" },
        { "inline function f(n) { local x = n * 2; return x; } var r = f(f(1));", "r", "4" },
        { "inline function g(n) { return n + 1; } inline function f(n) { return g(n) * n; }", "f(g(2))", "12" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptInlineFunctions, ConcurrencyTwoThreadsCallTheSameFunctionThroughTheEngine)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function f(a, b) { local t = a * b; return t + a; }").wasOk());
    // The function value is fetched once and then only read by both threads, so whatever they
    // disturb lies in the call itself: its arguments and its local t.
    const auto f = engine.getInlineFunction ("f");

    std::atomic<int> wrong { 0 };

    auto caller = [&] (int base)
    {
        for (int i = 0; i < 20000; ++i)
        {
            juce::var args[] = { base + i, 3 };
            auto result = juce::Result::ok();
            const auto v = engine.executeInlineFunction (f, args, &result);

            // With b at 3 the function returns a * 3 + a, which is a * 4. The two threads use
            // number ranges that never meet, so an argument or local taken from the other thread
            // gives a wrong product.
            if (result.failed() || (int) v != (base + i) * 4)
                ++wrong;
        }
    };

    std::thread a (caller, 0), b (caller, 1000000);
    a.join();
    b.join();

    EXPECT_EQ (wrong.load(), 0);
}

// Hosts run the audio callback on whichever of their many worker threads is free: a function
// called by more threads over its life than may run it at once still runs on each of them.
TEST (ScriptInlineFunctions, ConcurrencyMoreThreadsThanRunAtOnceEachGetTheirCall)
{
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("inline function f(a) { local t = a * 2; return t; }").wasOk());
    const auto f = engine.getInlineFunction ("f");

    // Three times as many threads as may run the function at once, so places given to earlier
    // threads have to become free again for the later ones.
    constexpr int numThreads = 3 * OrvoJavascriptEngine::RootObject::InlineFunction::Object::maxThreads;
    std::mutex oneAtATime;
    std::atomic<int> numCalled { 0 }, wrong { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < numThreads; ++t)
    {
        // t is captured by value because the loop changes it while the threads start; the rest is
        // shared by reference and outlives them through the join.
        threads.emplace_back ([&, t]
        {
            {
                // The lock makes the calls come one after another, so the limit on simultaneous
                // calls is never reached. Its scope ends before the wait below: a thread that held
                // it while waiting would keep the others from calling, and the count would never
                // be complete.
                const std::lock_guard<std::mutex> sl (oneAtATime);
                juce::var args[] = { t };
                auto result = juce::Result::ok();
                const auto v = engine.executeInlineFunction (f, args, &result);

                if (result.failed() || (int) v != t * 2)
                    ++wrong;
            }

            // Every thread stays alive until all have called, so none is given a former one's id.
            ++numCalled;

            while (numCalled.load() < numThreads)
                std::this_thread::yield();
        });
    }

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

} // namespace orvo

namespace orvo
{

TEST (ScriptFunctions, ConcurrencyThreadsCallingOneFunctionKeepTheirOwnScopesAndThis)
{
    // Every call takes a scope from the function's pool and gives it back; the callee g() and
    // the method m() are called from all threads at once too, with a this-value of their own.
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("function g(x, y) { var r = x; for (var i = 0; i < y; i++) r += 'k'; return r.length; }"
                                 "function f(a, b) { var o = { v: a, m: function(k) { return this.v * k; } };"
                                 "  var t = 0; for (var i = 0; i < 4; i++) t += o.m(b) + g('' + a, i); return t; }").wasOk());

    auto expected = [] (int a, int b)
    {
        // g() starts with the text of a and appends i letters, so its length is the number of
        // digits plus i. For a = 12 and b = 2 the four passes give 24 + 2 + i each, which is 104 +
        // 6 = 110.
        const auto digits = juce::String (a).length();
        juce::int64 t = 0;

        for (int i = 0; i < 4; ++i)
            t += (juce::int64) a * b + digits + i;

        return t;
    };

    std::atomic<int> wrong { 0 };

    auto caller = [&] (int base)
    {
        for (int i = 0; i < 3000; ++i)
        {
            // The array lives in this pass of the loop, and the call gets a pointer to it with the
            // count 2. The count must match the number of elements.
            juce::var args[] = { base + i, i % 7 };
            auto result = juce::Result::ok();
            const auto v = engine.callFunction ("f", juce::var::NativeFunctionArgs ({}, args, 2), &result);

            if (result.failed() || (juce::int64) v != expected (base + i, i % 7))
                ++wrong;
        }
    };

    std::vector<std::thread> threads;

    // The starting numbers lie 100000 apart, so both the product and the digit count differ
    // between the threads, and a scope or this-value from another call shows up in the sum.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back (caller, t * 100000);

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

} // namespace orvo

namespace orvo
{

TEST (ScriptFunctions, ConcurrencyRecursionDeeperThanTheOwnScopesWithErrorsOnSeveralThreads)
{
    // This thread calls first and owns the function's own scopes; the others share the pool.
    // Depths go past the own scopes, and calls that end in an error drop theirs on the way.
    OrvoJavascriptEngine engine;
    ASSERT_TRUE (engine.execute ("function r(n, a, fails) { if (n == 0) return fails ? missing() : a;"
                                 "  var k = (a * 3 + n) % 1000003 - (n & 5); return r(n - 1, k, fails); }").wasOk());

    // Repeats the script's arithmetic in C++ without recursion. From n = 2 and a = 10 the first
    // step gives 32 - 0 = 32 and the second 97 - 1 = 96. The script passes k down as the next a,
    // so any call that loses its own k or n changes the end value.
    auto expected = [] (int n, juce::int64 a)
    {
        for (; n > 0; --n)
            a = (a * 3 + n) % 1000003 - (n & 5);

        return a;
    };

    std::atomic<int> wrong { 0 };

    auto caller = [&] (int base)
    {
        for (int i = 0; i < 1500; ++i)
        {
            // Depths run from 0 to 40 in mixed order, so shallow and deep calls follow one another
            // and scopes are taken and given back in changing numbers.
            const auto depth = (i * 7) % 41;
            // Every seventh call ends in missing(), a name the script never declares, at the
            // deepest level. The error has to unwind all the levels, and the calls after it must
            // still find usable scopes.
            const auto fails = i % 7 == 3;
            juce::var args[] = { depth, base + i, fails };
            auto result = juce::Result::ok();
            const auto v = engine.callFunction ("r", juce::var::NativeFunctionArgs ({}, args, 3), &result);

            // A call meant to fail must report an error; its value is not looked at. The other
            // calls must succeed and match the C++ result.
            if (fails ? result.wasOk() : (result.failed() || (juce::int64) v != expected (depth, base + i)))
                ++wrong;
        }
    };

    caller (0);

    std::vector<std::thread> threads;

    for (int t = 1; t < 3; ++t)
        threads.emplace_back (caller, t * 100000);

    // Runs on the main thread while the other two are busy, which mixes the thread that called
    // first with those that came later.
    caller (7);

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (wrong.load(), 0);
}

TEST (ScriptLanguage, CompoundAssignmentEvaluatesItsTargetOnce)
{
    // Evaluating a target twice would move i++ on twice, so a value could be read from one element
    // and written to another. In the second row i must be 1 afterwards, and a[0] and r both 10.
    // The postfix row returns the old value: b[0] falls from 1 to 0 and r is 1. A function in the
    // target, such as get() or key(), counts its own calls for the same reason.
    const ScriptCase cases[] = {
        { "var a = [1, 2, 3]; var i = 0; a[i++] += 5;", "a.join(',') + ':' + i", "6,2,3:1" },
        { "var a = [1, 2, 3]; var i = 0; var r = (a[i++] *= 10);", "a.join(',') + ':' + i + ':' + r", "10,2,3:1:10" },
        { "var n = 0; var o = { n: 1 }; function get() { n++; return o; } get().n += 1;", "o.n + ':' + n", "2:1" },
        { "var b = [1, 2]; var j = 0; b[j++]++;", "b.join(',') + ':' + j", "2,2:1" },
        { "var b = [1, 2]; var j = 0; var r = b[j++]--;", "b.join(',') + ':' + j + ':' + r", "0,2:1:1" },
        { "var b = [1, 2]; var j = 1; ++b[j--];", "b.join(',') + ':' + j", "1,3:0" },
        { "var o = { s: 'a' }; var k = 0; function key() { k++; return 's'; } o[key()] += 'b';", "o.s + ':' + k", "ab:1" },
        // targets without effects of their own keep the ordinary path
        { "var a = [1, 2]; var i = 1; a[i] += 2; a[0] -= 1;", "a.join(',')", "0,4" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptLanguage, RecursiveFunctionsKeepTheValuesOfEachCall)
{
    // f(3) must give 6, though the nested f(2) sets its own x to 4 before the outer call returns.
    // In count() the keys a, b, c, d and e make 5, and the two elements of the array under e are
    // counted as well, which makes 7. The nested lists in sum() add up to 1 + 2 + 3 + 4 + 5 = 15,
    // which needs a loop position for each running call.
    const ScriptCase cases[] = {
        { "inline function fact(n) { if (n <= 1) return 1; return n * fact(n - 1); }", "fact(5)", "120" },
        { "inline function fib(n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }", "fib(12)", "144" },
        { "inline function f(n) { local x = n * 2; if (n > 0) f(n - 1); return x; }", "f(3)", "6" },
        { "function count(o) { var n = 0; for (k in o) { n++; if (typeof(o[k]) == 'object') n += count(o[k]); } return n; }"
          "var r = count({ a: { b: 1, c: { d: 2 } }, e: [1, 2] });", "r", "7" },
        { "function sum(a) { var s = 0; for (x in a) s += (typeof(x) == 'object') ? sum(x) : x; return s; }"
          "var r = sum([1, [2, [3, 4]], 5]);", "r", "15" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

TEST (ScriptLanguage, TextsBeyondAsciiSurviveJsonDatesAndCaseChanges)
{
    // The backslashes are halved twice, first by C++ and then by the script's own literal, so four
    // of them reach the JSON parser as one. The pair d83d de00 stands for the single code point
    // 128512. In the second row the parser sees an escaped backslash followed by plain letters, so
    // the text keeps ud83d and no character is formed.
    const ScriptCase cases[] = {
        // an escaped surrogate pair is one character beyond the first plane
        { "var o = '{\"a\": \"\\\\ud83d\\\\ude00\"}'.parseAsJSON();", "o.a.length + ':' + o.a.charCodeAt(0)", "1:128512" },
        { "var o = '{\"a\": \"x\\\\\\\\ud83d\"}'.parseAsJSON();", "o.a", "x\\ud83d" },
        { "var o = '{\"a\": \"\\\\ud83d\\\\ude00\"}'.parseAsJSON(); var p = JSON.stringify(o).parseAsJSON();", "p.a == o.a", "1" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;

    // The sharp s has no single capital and becomes two letters, so changing the case may make a
    // text longer.
    const ScriptCase caseChanges[] = {
        { "", "'straße ÀÉÎ ωσ яё'.toUpperCase()", "STRASSE ÀÉÎ ΩΣ ЯЁ" },
        { "", "'ÀÉÎ ΩΣ ЯЁ ABC'.toLowerCase()", "àéî ωσ яё abc" },
        { "", "'élan vital'.capitalize()", "Élan Vital" },
    };

    for (const auto& c : caseChanges)
    {
        OrvoJavascriptEngine engine;
        auto result = juce::Result::ok();
        // These rows do not go through runCase(), which hands its bytes on without decoding them;
        // text beyond ASCII has to be read as UTF-8 here, on both the expression and the expected
        // side.
        const auto v = engine.evaluate (juce::String::fromUTF8 (c.expression), &result);
        EXPECT_EQ (result.failed() ? result.getErrorMessage() : v.toString(), juce::String::fromUTF8 (c.expected)) << c.expression;
    }
}

TEST (ScriptLanguage, AnOperatorsErrorPointsAtItsExpression)
{
    // The expression starts on line 3; the token after it is on line 5.
    const struct { const char* body; const char* expected; } cases[] = {
        { "  var x = '5' -\n   1\n  ;", "onNoteOn() - onNoteOn() (3): '-' is not allowed on the String type " },
        { "  var x = 1 + [] *\n   2\n  ;", "onNoteOn() - onNoteOn() (3): '*' is not allowed on the Array type " },
        { "  var a = ['x']; a[0] -=\n   1\n  ;", "onNoteOn() - onNoteOn() (3): '-' is not allowed on the String type " },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        engine.registerCallbackName ("onNoteOn", 0, 0.0);
        ASSERT_TRUE (engine.execute ("function onNoteOn()\n{\n" + juce::String (c.body) + "\n}").wasOk()) << c.body;

        auto result = juce::Result::ok();
        engine.executeCallback (0, &result);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected)) << c.body;
    }
}

namespace
{
    /** Knows one member, "gain", and refuses every other name with a text, as fixed-layout
        objects do.
    */
    struct OneMemberObject  : public juce::ReferenceCountedObject,
                              public AssignableDotObject
    {
        // Its refusal starts with a capital letter and that of getDotProperty() with a small one,
        // so the text alone tells whether a write or a read was refused.
        bool assign (const juce::Identifier& id, const juce::var& v) override
        {
            if (id.toString() != "gain")
                throw juce::String ("Can't find property " + id.toString());

            gain = v;
            return true;
        }

        juce::var getDotProperty (const juce::Identifier& id) const override
        {
            if (id.toString() != "gain")
                throw juce::String ("can't find property " + id.toString());

            return gain;
        }

        juce::var gain;
    };
}

TEST (ScriptLanguage, ADotObjectsRefusalPointsAtTheAccess)
{
    // The access starts on line 3; the token after it is on line 4.
    const struct { const char* body; const char* expected; } cases[] = {
        { "  var g = Holder.fixed.gain + Holder.fixed.volume\n  ;", "onNoteOn() - onNoteOn() (3): can't find property volume " },
        { "  Holder.fixed.gain = 1; Holder.fixed.volume = 1\n  ;", "onNoteOn() - onNoteOn() (3): Can't find property volume " },
    };

    for (const auto& c : cases)
    {
        OrvoJavascriptEngine engine;
        auto* holder = new juce::DynamicObject();
        holder->setProperty ("fixed", new OneMemberObject());
        engine.registerNativeObject ("Holder", holder);
        engine.registerCallbackName ("onNoteOn", 0, 0.0);
        ASSERT_TRUE (engine.execute ("function onNoteOn()\n{\n" + juce::String (c.body) + "\n}").wasOk()) << c.body;

        auto result = juce::Result::ok();
        engine.executeCallback (0, &result);
        EXPECT_EQ (result.getErrorMessage(), juce::String (c.expected)) << c.body;
    }
}

namespace
{
    /** One stored value reached by subscripts; a handle also takes it whole through any dot
        name, as the member handles of fixed objects do.
    */
    struct OneValueObject  : public juce::ReferenceCountedObject,
                             public AssignableObject
    {
        explicit OneValueObject (bool isHandle_) : isHandle (isHandle_) {}

        // The index is ignored here and in assign(), so every subscript reaches the one value.
        juce::var getAssignedValue (int) const override         { return value; }
        void assign (int, const juce::var& v) override          { value = v; }
        // The return value says whether the object took the assignment. False leaves the value as
        // it was, and the engine then reports that the expression cannot be assigned to.
        bool assignWhole (const juce::var& v) override
        {
            if (isHandle)
                value = v;

            return isHandle;
        }

        const bool isHandle;
        juce::var value;
    };
}

TEST (ScriptLanguage, AssigningADotNameOfAValueHandleSetsItsValue)
{
    OrvoJavascriptEngine engine;
    auto* holder = new juce::DynamicObject();
    holder->setProperty ("handle", new OneValueObject (true));
    holder->setProperty ("list", new OneValueObject (false));
    engine.registerNativeObject ("Holder", holder);

    // The name after the dot is not looked at: a handle takes the value under any name, and
    // subscript 0 reads it back.
    const auto r = engine.execute ("Holder.handle.anything = 5;");
    EXPECT_TRUE (r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ ((int) engine.evaluate ("Holder.handle[0]"), 5);

    EXPECT_EQ (engine.execute ("Holder.list.anything = 5;").getErrorMessage(), "Cannot assign to this expression!");
    // Still void, so the refused assignment did not change the stored value before the error was
    // raised.
    EXPECT_TRUE (engine.evaluate ("Holder.list[0]").isVoid());
}

} // namespace orvo

namespace orvo
{

// A note callback on the audio thread and a timer on another thread run the same code at once:
// each run keeps its own loop position and its own inline-call arguments.
TEST (ScriptLanguage, ConcurrencyANoteCallbackAndATimerRunTheSameLoopsAndInlineCalls)
{
    OrvoJavascriptEngine engine;
    engine.registerCallbackName ("onNoteOn", 0, 0.0);

    // helper(x, k) is x * 2 + k * 3, and data adds up to 36, so sumAll(k) is 36 * 2 + 8 * 3 * k:
    // 96 for the note's k of 1 and 192 for the timer's 5. The outer i and noteWrong are script
    // variables, but only the callback touches them; what the threads share is sumAll, helper and
    // scale.
    ASSERT_TRUE (engine.execute ("const var data = [1, 2, 3, 4, 5, 6, 7, 8];"
                                 "inline function scale(x, k) { return x * k; }"
                                 "inline function helper(a, b) { local t = scale(a, 2) + scale(b, 3); return t; }"
                                 "function sumAll(k) { var s = 0; for (x in data) s += helper(x, k); return s; }"
                                 "var noteWrong = 0;"
                                 "var i = 0;"
                                 "function onNoteOn() { for (i = 0; i < 50; i++) if (sumAll(1) != 36 * 2 + 8 * 3) noteWrong++; }").wasOk());

    std::atomic<bool> stop { false };
    std::atomic<int> timerWrong { 0 }, timerRuns { 0 };

    std::thread timer ([&]
    {
        while (! stop.load())
        {
            juce::var args[] = { 5 };
            auto result = juce::Result::ok();
            const auto v = engine.callFunction ("sumAll", juce::var::NativeFunctionArgs ({}, args, 1), &result);

            // The timer passes another k than the callback does, so an argument or loop position
            // from the other thread changes the sum.
            if (result.failed() || (int) v != 36 * 2 + 8 * 15)
                ++timerWrong;

            ++timerRuns;
        }
    });

    juce::String noteErrors;

    for (int i = 0; i < 200; ++i)
    {
        auto result = juce::Result::ok();
        engine.executeCallback (0, &result);

        // Only the last error is kept; one is enough to make the comparison with the empty text
        // fail and to show its message.
        if (result.failed())
            noteErrors = result.getErrorMessage();
    }

    // The timer loops until it sees this flag, so setting it after the join would wait for ever.
    stop = true;
    timer.join();

    EXPECT_EQ (noteErrors, juce::String());
    EXPECT_EQ ((int) engine.evaluate ("noteWrong"), 0);
    EXPECT_EQ (timerWrong.load(), 0);
    // Without a single timer run the test would pass with no second thread at work in the script.
    EXPECT_GT (timerRuns.load(), 0);
}

} // namespace orvo

namespace orvo
{

// A name no function declares is read from the root directly; names that a function declares,
// takes as a parameter or sets through "this" are still found in the scopes of the running calls.
TEST (ScriptLanguage, NamesOfTheRunningCallsAreFoundBeforeRootNames)
{
    // A function sees the locals of the calls that are still running. g() called from f() finds
    // f's y and gives 'f', while g() called alone gives 'root', so the first row reads "froot". In
    // the third, this.z stores into the caller's scope, where g() then finds it. The fourth reads
    // q from the root at each level: f(10) adds eleven ones, and after q = 2 f(2) adds three twos,
    // which makes 17.
    const ScriptCase cases[] = {
        { "var y = 'root'; function g() { return y; } function f() { var y = 'f'; return g(); } var r = f() + g();", "r", "froot" },
        { "var p = 'root'; function g() { return p; } function f(p) { return g(); } var r = f('arg');", "r", "arg" },
        { "var z = 'root'; function set() { this.z = 'set'; } function g() { return z; } function f() { set(); return g(); } var r = f();", "r", "set" },
        { "var q = 1; function f(n) { return n <= 0 ? q : f(n - 1) + q; } var r = f(10); q = 2; r = r + f(2);", "r", "17" },
        { "var count = 0; function inc() { count += 1; } function f() { inc(); inc(); } f();", "count", "2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

} // namespace orvo

namespace orvo
{

// A call holds the function it runs and the caller's scope it gets as "this" for as long as it
// runs, whatever the call stores under the function's name or into "this" meanwhile.
TEST (ScriptLanguage, AFunctionThatReplacesItsOwnNameOrThisWhileRunningFinishesItsCall)
{
    // In the first row f = 0 drops the variable's hold on the function while its body still runs,
    // yet pad must still be made and 1 + 3 returned. In f(f = 5) the function to call is settled
    // before its argument replaces the name, so the call returns 5 and then leaves 0 in f.
    // Assigning to this inside h() must not disturb the caller: both calls return 1 and the sum is
    // 2.
    const ScriptCase cases[] = {
        { "function run() { var f = function(n) { f = 0; var pad = [1, 2, 3]; return n + pad.length; }; return f(1); } var r = run();", "r", "4" },
        { "var g = function(n) { g = 'gone'; return n * 2; }; var r = g(21);", "r + ':' + g", "42:gone" },
        { "function run() { var f = function(n) { f = 0; return n; }; return f(f = 5) + ':' + f; } var r = run();", "r", "5:0" },
        { "function h() { this = 5; return 1; } function run() { var a = h(); var b = h(); return a + b; } var r = run();", "r", "2" },
        { "function set() { this.seen = 'yes'; } function run() { var seen = 'no'; set(); return seen; } var r = run();", "r", "yes" },
        { "var depth = 0; function rec(n) { depth++; if (n > 0) rec(n - 1); return depth; } var r = rec(30);", "r", "31" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

} // namespace orvo

namespace orvo
{

// Each run of a declaration stores its own new value, an equal list too, and lets go of the last.
TEST (ScriptLanguage, AVariableDeclaredAgainInALoopTakesEachNewValue)
{
    // The first row keeps three lists made by one declaration and changes only the first, so the
    // lengths are 1 for the second and 2 for the first. If an equal list were not stored anew, all
    // three entries would be the same list. In the second row the four objects add up to 0 + 1 + 2
    // + 3 = 6, and o is the last one, with v at 3.
    const ScriptCase cases[] = {
        { "function run() { var keep = []; for (var i = 0; i < 3; i++) { var a = [1]; keep.push(a); } keep[0].push(2); return keep[1].length + ':' + keep[0].length; } var r = run();", "r", "1:2" },
        { "function run() { var s = 0; for (var i = 0; i < 4; i++) { var o = { v: i }; s += o.v; } return s + ':' + o.v; } var r = run();", "r", "6:3" },
        { "function run() { for (var i = 0; i < 3; i++) { var deep = [[[i]]]; } return deep[0][0][0]; } var r = run();", "r", "2" },
        { "var keep = []; for (var i = 0; i < 2; i++) { var b = [7]; keep.push(b); } keep[0][0] = 8;", "keep[1][0]", "7" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

} // namespace orvo

namespace orvo
{

// A case evaluates its labels on its first run; threads that run one switch for the first time
// together must each match as one thread alone would. (Checked under ThreadSanitizer.)
TEST (ScriptSwitch, ConcurrencyThreadsRunningOneSwitchForTheFirstTimeMatchItsLabels)
{
    // Labels are evaluated on the first run only, so each round needs a new engine and a newly
    // compiled switch to meet that moment again.
    for (int round = 0; round < 20; ++round)
    {
        OrvoJavascriptEngine engine;
        ASSERT_TRUE (engine.execute ("const var K = 7;"
                                     "function f(a) { switch (a % 4) { case 0: return 'zero'; case 1: case K - 5: return 'low';"
                                     "  default: return 'other'; } }").wasOk());

        // waiting must equal the number of threads started below. With a higher number they would
        // spin for ever, and with a lower one some would start before the rest had arrived.
        std::atomic<int> waiting { 4 }, wrong { 0 };

        auto caller = [&] (int base)
        {
            // All start together, so that the first runs of the cases overlap.
            --waiting;

            while (waiting.load() > 0)
                std::this_thread::yield();

            for (int i = 0; i < 20; ++i)
            {
                const auto a = base + i;
                juce::var args[] = { a };
                auto result = juce::Result::ok();
                const auto v = engine.callFunction ("f", juce::var::NativeFunctionArgs ({}, args, 1), &result);
                // K - 5 is 2, so the remainders 1 and 2 are 'low', 0 is 'zero' and 3 falls to the
                // default.
                const auto expected = a % 4 == 0 ? "zero" : (a % 4 < 3 ? "low" : "other");

                if (result.failed() || v.toString() != expected)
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

namespace orvo
{

// A label is evaluated on the case's first run; a label that runs the same switch again must
// leave the cases matching as their labels say.
TEST (ScriptSwitch, ALabelThatRunsItsOwnSwitchAgainStillMatches)
{
    // The first f(1) evaluates the label g(), which calls f(1) again, and that one calls it once
    // more; at depth 3 g() stops calling and returns 1. All three levels then match 'one'. The
    // later f(1) and f(2) use the label's kept value without calling g(), so depth is still 3 at
    // the end, and 2 matches no label.
    const ScriptCase cases[] = {
        { "var depth = 0; function g() { depth++; if (depth < 3) f(1); return 1; }"
          "function f(a) { switch (a) { case 0: return 'zero'; case g(): return 'one'; default: return 'other'; } }"
          "var r = f(1) + ',' + f(1) + ',' + f(2);", "r + ':' + depth", "one,one,other:3" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (runCase (c), juce::String (c.expected)) << c.code << " -> " << c.expression;
}

} // namespace orvo

/*
 * Checks the script Math class from two sides. A table of script rows goes through the engine and
 * compares printed values, where the text also tells an integer (3) from a double (3.0). The
 * remaining tests call the C++ side: which functions may be folded into constants, and how a Range
 * is built from plain floats whose meaning is chosen by a layout hash.
 */
#include "BuiltinCase.h"

#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/builtins/MathClass.h"

#include <vector>

namespace orvo
{
namespace
{

// The range rows show that snapping goes down, not to the nearest step: 55 with stepSize 20
// becomes 40, so to0To1 gives 0.4, and 0.5 of 0 to 10 with StepSize 2 gives 4. A skew or a middle
// position switches snapping off: with Skew 0.5, 0.5 becomes 0.5 ^ (1 / 0.5) = 0.25, so the answer
// is 25 although StepSize is 30. Inversion is applied to the normalised side, so 0.25 reads as
// 0.75 and gives 75.
const BuiltinCase mathCases[] = {
    // abs keeps integers, reads anything else as a double
    { "", "Math.abs(-3)", "3" },
    { "", "Math.abs(-3.5)", "3.5" },
    { "", "Math.abs(\"-2\")", "2.0" },
    { "var x = Math.abs(-0.0);", "1.0 / x", "inf" },
    { "", "Math.isnan(Math.abs(Math.sqrt(-1)))", "1" },

    // the whole-number functions answer doubles
    { "", "Math.floor(2.7)", "2.0" },
    { "", "Math.floor(-0.5)", "-1.0" },
    { "", "Math.ceil(-0.5)", "-0.0" },
    { "", "Math.fmod(-7, 3)", "-1.0" },
    { "", "Math.isnan(Math.fmod(7, 0))", "1" },

    // round: halves go to the even neighbour
    { "", "Math.round(2.5)", "2" },
    { "", "Math.round(3.5)", "4" },
    { "", "Math.round(-2.5)", "-2" },
    { "", "Math.round(2.6)", "3" },

    // min, max, range: the integer path and the double path
    { "", "Math.max(3, 4)", "4" },
    { "", "Math.max(3, 4.0)", "4.0" },
    { "", "Math.min(3, 4)", "3" },
    { "", "Math.min(2.5, 1)", "1.0" },
    { "", "Math.range(5, 0.5, 2.5)", "2" },
    { "", "Math.range(5.0, 0.5, 2.5)", "2.5" },
    { "", "Math.range(-1.0, 0.5, 2.5)", "0.5" },

    // sign
    { "", "Math.sign(-7)", "-1" },
    { "", "Math.sign(0)", "0" },
    { "", "Math.sign(2.5)", "1.0" },
    { "", "Math.sign(-0.0)", "0.0" },
    { "", "Math.sign(Math.sqrt(-1))", "0.0" },

    // random numbers
    { "", "Math.randInt(5, 5)", "5" },
    { "", "Math.randInt(5, 2)", "5" },
    { "var ok = true; for (var i = 0; i < 200; i++) { var r = Math.randInt(2, 4); if (r < 2 || r > 3) ok = false; }", "ok", "1" },
    { "var ok = true; for (var i = 0; i < 200; i++) { var r = Math.random(); if (r < 0 || r >= 1) ok = false; }", "ok", "1" },

    // wrap, smoothstep, skew
    { "", "Math.wrap(-1, 4)", "3.0" },
    { "", "Math.wrap(-4, 4)", "0.0" },
    { "", "Math.wrap(5, 4)", "1.0" },
    { "", "Math.smoothstep(0.5, 1, 1)", "0.0" },
    { "", "Math.smoothstep(0.5, 0, 1)", "0.5" },
    { "", "Math.smoothstep(2, 0, 1)", "1.0" },
    { "", "Math.skew(0, 1, 0.5)", "1.0" },

    // ranges: the three JSON forms, inversion, intervals, skew
    { "", "Math.from0To1(0.5, { min: 0, max: 100 })", "50.0" },
    { "", "Math.from0To1(0.5, { min: 0, max: 100, stepSize: 20 })", "40.0" },
    { "", "Math.from0To1(0.25, { min: 0, max: 100, Inverted: true })", "75.0" },
    { "", "Math.from0To1(0.25, { MinValue: 0, MaxValue: 100, Inverted: true })", "75.0" },
    { "", "Math.from0To1(0.25, { Start: 0, End: 100, Inverted: true })", "75.0" },
    { "", "Math.from0To1(0.5, { Start: 0, End: 100, Skew: 0.5 })", "25.0" },
    { "", "Math.from0To1(0.5, { min: 0, max: 100, middlePosition: 10, stepSize: 7 })", "10.0" },
    { "", "Math.from0To1(2.0, { min: 0, max: 100 })", "200.0" },
    { "", "Math.from0To1(0.5, 7)", "0.5" },
    { "", "Math.to0To1(50, { min: 0, max: 100 })", "0.5" },
    { "", "Math.to0To1(10, { min: 0, max: 100, middlePosition: 10 })", "0.5" },

    // each key set needs its end key; the others default
    { "", "Math.from0To1(0.5, { MinValue: 10 })", "0.5" },
    { "", "Math.from0To1(0.5, { min: 2 })", "0.5" },
    { "", "Math.from0To1(0.5, { End: 100 })", "0.5" },
    { "", "Math.from0To1(0.5, { max: 10 })", "5.0" },
    { "", "Math.from0To1(0.5, { MaxValue: 10, StepSize: 2 })", "4.0" },
    { "", "Math.from0To1(0.25, { Inverted: true })", "0.75" },
    { "", "Math.from0To1(0.5, { Start: 0, End: 100, StepSize: 30 })", "30.0" },
    { "", "Math.from0To1(0.5, { Start: 0, End: 100, StepSize: 30, Skew: 0.5 })", "25.0" },

    // to0To1 snaps to the interval and extrapolates
    { "", "Math.to0To1(55, { min: 0, max: 100, stepSize: 20 })", "0.4" },
    { "", "Math.to0To1(150, { Start: 0, End: 100 })", "1.5" },
    { "", "Math.to0To1(25, { Start: 0, End: 100, Skew: 0.5 })", "0.5" },
    { "", "Math.to0To1(25, { MinValue: 0, MaxValue: 100, Inverted: true })", "0.75" },

    // the other functions
    { "", "Math.sqr(3)", "9.0" },
    { "", "Math.sqrt(9)", "3.0" },
    { "", "Math.pow(2, 10)", "1024.0" },
    { "", "Math.toDegrees(Math.PI)", "180.0" },
    { "", "Math.exp(0)", "1.0" },
    { "", "Math.log10(1000)", "3.0" },
    { "", "Math.cos(0)", "1.0" },
    { "", "Math.isinf(Math.atanh(1))", "1" },
    { "", "Math.isnan(Math.acos(2))", "1" },
    { "", "Math.isnan(Math.acosh(0.5))", "1" },
    { "", "Math.sanitize(Math.sqrt(-1))", "0.0" },
    { "", "Math.sanitize(1.0e-310)", "0.0" },
    { "", "Math.sanitize(0.25)", "0.25" },

    // constants
    { "", "Math.PI", "3.141592653589793" },
    { "", "Math.E", "2.718281828459045" },
    { "", "Math.SQRT2", "1.414213562373095" },
    { "", "Math.LN10", "2.302585092994046" },
    { "", "Math.LOG2E", "1.442695040888963" },

    // the engine refuses a wrong argument count before the binding runs
    { "var x = Math.abs();", "x", "Call to Math.abs(): argument number mismatch : 0 (Expected : 1)" },
    { "var x = Math.abs(1, 2);", "x", "Too many arguments in API call Math.abs(). Expected: 1" },
};

// A failing row does not stop the loop, so one run reports all the rows that differ, with their
// code and expression.
TEST (MathClass, FunctionsAnswerAsTheirTableSays)
{
    expectBuiltinCases (mathCases);
}

TEST (MathClass, EveryMethodButTheRandomOnesFoldsIntoAConstant)
{
    OrvoJavascriptEngine engine;
    // Takes the first registered API class, so the test depends on Math being registered ahead of
    // the others.
    auto math = engine.getRootObject()->getSpecialData().apiClasses.getFirst();
    ASSERT_NE (math, nullptr);

    juce::Array<juce::Identifier> names;
    math->getAllFunctionNames (names);
    // Adding or removing a Math function changes this count, which is a reminder to decide whether
    // the new function may be folded.
    EXPECT_EQ (names.size(), 39);

    // random and randInt have to run at every call: folded into a constant, a loop would see the
    // same number each time. The other functions depend on their arguments alone.
    for (const auto& n : names)
        EXPECT_EQ (math->isConstantMethod (n), n != juce::Identifier ("random") && n != juce::Identifier ("randInt")) << n.toString();
}

} // namespace
} // namespace orvo

// The hash decides what the floats after start and end mean, so the same three numbers can be a
// skew, an interval or a middle position. The test stands outside namespace orvo, hence the full
// name of Range.
TEST (MathClass, FixedLayoutRangesAreReadByTheirLayoutHash)
{
    using Range = orvo::OrvoJavascriptEngine::RootObject::MathClass::Range;

    // The members are a vector because the layouts differ in length: three floats or five.
    struct Case { int hash; std::vector<float> members; double normalised, expected; };
    // First row: 0.25 is inverted to 0.75, which is 75 in 0 to 100 and snaps down to 60 with
    // interval 20. Third row: a skew of 0.5 gives 25, and the interval of 20 is ignored, as in the
    // script rows. With a middle position of 10, the normalised 0.5 lands on 10 where a linear
    // range would give 50.
    const Case cases[] = {
        // start, end, skew, interval, inverted
        { 1207537023, { 0.0f, 100.0f, 1.0f, 20.0f, 1.0f }, 0.25, 60.0 },
        { -748746349, { 0.0f, 100.0f, 1.0f, 20.0f, 0.0f }, 0.25, 20.0 },
        { 1207537023, { 0.0f, 100.0f, 0.5f, 20.0f, 0.0f }, 0.5, 25.0 },
        // the third member a middle position
        { -1419086716, { 0.0f, 100.0f, 10.0f, 0.0f, 0.0f }, 0.5, 10.0 },
        { 1468876904, { 0.0f, 100.0f, 10.0f }, 0.5, 10.0 },
        // start, end, skew
        { 2138798677, { 0.0f, 100.0f, 0.5f }, 0.5, 25.0 },
        { -575529029, { 10.0f, 20.0f, 1.0f }, 0.5, 15.0 },
        // start, end, interval
        { 1610048532, { 0.0f, 100.0f, 30.0f }, 0.5, 30.0 },
        { -1567604795, { 0.0f, 10.0f, 0.0f }, 0.5, 5.0 },
        { -1126239209, { 0.0f, 100.0f, 20.0f }, 0.5, 40.0 },
    };

    for (const auto& c : cases)
    {
        // The last argument supplies the object's text for the error message, so it can stay empty
        // for layouts that are known.
        const auto r = Range::fromFixedLayout (c.hash, c.members.data(), (int) c.members.size(), {});
        // The members are floats and a skew goes through a power, so the comparison needs a
        // tolerance.
        EXPECT_NEAR (r.convertFrom0To1 (c.normalised), c.expected, 1e-4) << c.hash;
    }
}

// The error is thrown as a juce::String, so the handler must catch that type; another exception
// type would leave the test by a different way.
TEST (MathClass, AnUnknownFixedLayoutRaisesAnErrorWithTheObjectsText)
{
    using Range = orvo::OrvoJavascriptEngine::RootObject::MathClass::Range;

    // The same two numbers are passed as an object and as floats: the object is what the message
    // prints, the floats are what a known layout would read.
    juce::Array<juce::var> members { 1.5, 2 };
    const float values[] = { 1.5f, 2.0f };

    try
    {
        Range::fromFixedLayout (42, values, 2, juce::var (members));
        // Reached only when nothing was thrown; without it a call that returned normally would
        // pass the test.
        FAIL() << "no error";
    }
    catch (const juce::String& error)
    {
        EXPECT_EQ (error, "unknown type layout [1.5, 2]");
    }
}

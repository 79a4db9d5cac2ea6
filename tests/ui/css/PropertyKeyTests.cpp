/*
 * Checks the text side of the CSS layer: building and comparing property keys, filling in var()
 * references, matching transition names, printing values as CSS, and turning timing function text
 * into callable curves. No component or image is involved, just strings and numbers. Several tests
 * run a table of inputs and expected results and stream the input text into the failure message,
 * so a new case is one more row.
 */
#include "ui/css/PropertyKey.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvo::simple_css;

TEST (PropertyKey, SuffixesAreAppendedOnce)
{
    // The suffix is joined with a hyphen unless the name already ends in it, and an empty suffix
    // must not leave a trailing hyphen.
    EXPECT_EQ (PropertyKey ("margin", 0).withSuffix ("top").name, "margin-top");
    EXPECT_EQ (PropertyKey ("margin-top", 0).withSuffix ("top").name, "margin-top");
    EXPECT_EQ (PropertyKey ("margin", 0).withSuffix ("").name, "margin");
    // Equality covers the state as well as the name, and in the next check the pseudo-element too:
    // both keys there have state 0 and differ just in After.
    EXPECT_FALSE (PropertyKey ("a", 8) == PropertyKey ("a", 16));
    EXPECT_FALSE (PropertyKey ("a", PseudoState (0, PseudoElementType::After)) == PropertyKey ("a", 0));
}

TEST (PropertyKey, VariablesResolveOneNameAtATime)
{
    // The Ptr owns the object while the table holds raw pointers to it, so it has to outlive the
    // loop below.
    juce::DynamicObject::Ptr vars = new juce::DynamicObject();
    vars->setProperty ("size", "10px");
    vars->setProperty ("a", "1px");
    vars->setProperty ("b", "2px");
    // A variable that refers to itself must end as an empty text; the words around the reference
    // are kept, which gives "calc(1px + )".
    vars->setProperty ("self", "var(--self)");

    struct Case { const char* text; const juce::DynamicObject* vars; const char* expected; };
    // A null variable object acts like an unknown name: the reference becomes empty. In
    // "calc(var(--a) + 1px)" that empties the whole result. A fallback is not used, and "var(--a,
    // 4px)" is empty although a is set. An unclosed reference comes back unchanged.
    const Case cases[] = { { "var(--size)", vars.get(), "10px" },
                           { "calc(var(--a) + var(--b))", vars.get(), "calc(1px + 2px)" },
                           { "calc(var(--a) + var(--a))", vars.get(), "calc(1px + 1px)" },
                           { "var(--unknown)", vars.get(), "" },
                           { "var(--a, 4px)", vars.get(), "" },
                           { "calc(var(--a) + 1px)", nullptr, "" },
                           { "var(--size)", nullptr, "" },
                           { "12px", nullptr, "12px" },
                           { "calc(1px + var(--self))", vars.get(), "calc(1px + )" },
                           { "calc(1px + var(--broken", vars.get(), "calc(1px + var(--broken" } };

    for (auto& c : cases)
        EXPECT_EQ (resolveVariables (c.text, c.vars), c.expected) << c.text;
}

TEST (PropertyKey, VariablesThatDoubleEachOtherResolveToAnEmptyTextInsteadOfGrowingWithoutEnd)
{
    // Each pass doubles the references: without a bound this ran for minutes and took all memory.
    juce::DynamicObject::Ptr vars = new juce::DynamicObject();
    // Starting from one reference, ten passes would give 1024 of them and twenty more than a
    // million.
    vars->setProperty ("a", "calc(var(--b)+var(--b))");
    vars->setProperty ("b", "calc(var(--a)+var(--a))");
    // This one doubles as well but ends after "1px", so it shows that the bound leaves finite
    // nesting alone.
    vars->setProperty ("small", "calc(var(--one)+var(--one))");
    vars->setProperty ("one", "1px");

    EXPECT_EQ (resolveVariables ("calc(var(--a))", vars.get()), "");
    EXPECT_EQ (resolveVariables ("calc(var(--small))", vars.get()), "calc(calc(1px+1px))");
}

TEST (PropertyKey, TransitionsApplyToPropertiesThatShareAPrefix)
{
    // "all" matches without a shared prefix. Otherwise the order does not matter: the shorthand
    // may be on either side.
    EXPECT_TRUE (transitionPropertyMatches ("all", "width"));
    EXPECT_TRUE (transitionPropertyMatches ("border", "border-top-width"));
    EXPECT_TRUE (transitionPropertyMatches ("border-top-width", "border"));
    EXPECT_FALSE (transitionPropertyMatches ("margin", "padding"));
}

TEST (PropertyKey, ValuesAndPropertiesPrintAsCssText)
{
    EXPECT_EQ (PropertyValue (PropertyType::Font, "Open Sans").toString(), "'Open Sans'");
    EXPECT_EQ (PropertyValue (PropertyType::Font, "").toString(), "''");

    PropertyValue timed (PropertyType::Layout, "10px");
    timed.transition.active = true;
    timed.transition.duration = 0.5;
    // Times print with two decimals, the delay is left out until it is set, and %TR% stays in the
    // text as it is.
    EXPECT_EQ (timed.toString(), "10px;\n  transition: %TR% 0.50s");
    timed.transition.delay = 0.1;
    EXPECT_EQ (timed.toString(), "10px;\n  transition: %TR% 0.50s 0.10s");

    Property colour;
    colour.name = "color";
    colour.entries = { { 0, PropertyValue (PropertyType::Colour, "red") }, { 8, PropertyValue (PropertyType::Colour, "blue") } };
    // The name is printed once; later entries are indented by its width so that the brackets line
    // up. State 0 prints as [] and state 8 as [:hover].
    EXPECT_EQ (colour.toString(), "  color[]: red\n       [:hover]: blue\n");

    Property unset;
    unset.name = "width";
    unset.entries = { { 0, PropertyValue (PropertyType::Layout, "default") } };
    // A lone "default" value prints nothing, except under the name "all".
    EXPECT_EQ (unset.toString(), "");
    unset.name = "all";
    EXPECT_EQ (unset.toString(), "  all[]: default\n");
}

TEST (TimingFunction, NamedCurvesStepsAndBeziers)
{
    auto ease = parseTimingFunction ("ease");
    ASSERT_TRUE ((bool) ease);
    EXPECT_NEAR (ease (0.0), 0.0, 1.0e-4);
    EXPECT_NEAR (ease (1.0), 1.0, 1.0e-4);
    // Input beyond 1 is passed through, not clamped.
    EXPECT_EQ (parseTimingFunction ("linear") (1.5), 1.5);

    struct Case { const char* text; double t; double expected; };
    // With jump-start, 0.1 * 4 = 0.4 already counts as the first of four steps, hence 0.25. The
    // Bezier has both control points on the diagonal, so it returns its input.
    const Case cases[] = { { "steps(4, jump-start)", 0.1, 0.25 }, { "steps(4, end)", 0.3, 0.25 },
                           { "steps(4)", 0.3, 0.25 }, { "steps(4)", 0.4, 0.5 }, { "steps(4, jump-none)", 0.4, 0.5 },
                           { "cubic-bezier(0, 0, 1, 1)", 0.3, 0.3 } };

    for (auto& c : cases)
    {
        auto f = parseTimingFunction (c.text);
        ASSERT_TRUE ((bool) f) << c.text;
        EXPECT_NEAR (f (c.t), c.expected, 1.0e-4) << c.text;
    }

    // Text that cannot be used gives an empty function, not a default curve, so callers have to
    // test the result before calling it.
    EXPECT_FALSE ((bool) parseTimingFunction ("steps(0)"));
    EXPECT_FALSE ((bool) parseTimingFunction ("cubic-bezier(0.1, 0.2, 0.3)"));
    EXPECT_FALSE ((bool) parseTimingFunction ("wobble"));
}

// A style sheet of outside origin may give the curve any numbers: digit runs and exponents that
// JUCE's readers overflowed an int on are held, so the curve stays a usable, finite one.
TEST (TimingFunction, HostileNumbersGiveAFiniteCurveOrNone)
{
    // hasSteps applies to steps() alone; the Bezier built from the same number must exist in each
    // row.
    struct Case { const char* number; bool hasSteps; };
    const Case cases[] = {
        { "99999999999999999999", true }, { "-99999999999999999999", false }, { "1e66666666666666612", true },
        { "-1e66666666666666612", false }, { "nan", false }, { "inf", true }, { "-", false }, { "", false },
    };

    for (const auto& c : cases)
    {
        const juce::String n (c.number);
        auto steps = parseTimingFunction ("steps(" + n + ", end)");
        EXPECT_EQ ((bool) steps, c.hasSteps) << c.number;

        if (steps)
        {
            // A curve with few steps could miss 0.5 by up to one step, so the held count must be
            // large or have a step right there.
            EXPECT_NEAR (steps (0.5), 0.5, 1.0e-6) << c.number;
        }

        auto curve = parseTimingFunction ("cubic-bezier(" + n + ", " + n + ", " + n + ", " + n + ")");
        // Unreadable or even empty numbers still give a curve as long as there are four places;
        // three numbers were refused above.
        ASSERT_TRUE ((bool) curve) << c.number;

        for (auto t : { 0.0, 0.5, 1.0 })
            EXPECT_TRUE (std::isfinite (curve (t))) << c.number << " at " << t;
    }
}

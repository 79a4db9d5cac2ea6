/*
 * Exercises the style sheet parser from source text to stored sheets: error messages, warnings,
 * shorthands, stored value forms, states, variables and the merging of rules with equal selectors.
 * The helper parse runs the steps in their order, first parse() and then the reading of sheets and
 * warnings, and valueOf reads the stored text of one property. Several tests limit the running
 * time for large input, so that work per rule, warning or character which grows with the whole
 * text is noticed.
 */
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    struct Parsed
    {
        juce::Result result = juce::Result::ok();
        StyleSheet::Collection collection;
        juce::StringArray warnings;
    };

    // Collects the sheets whether or not parsing succeeded, which lets tests look at what was read
    // before an error.
    Parsed parse (const juce::String& code)
    {
        Parser p (code);
        Parsed out;
        out.result = p.parse();
        out.collection = p.getCSSValues();
        out.warnings = p.getWarnings();
        return out;
    }

    // The flags are the state bits a value is stored under: 0 is the plain state, 8 is hover and
    // 512 is empty.
    juce::String valueOf (const StyleSheet::Ptr& sheet, const juce::String& name, int flags = 0)
    {
        return sheet->getPropertyValue ({ name, flags }).valueText;
    }
}

TEST (Parser, SyntaxErrorsNameTheExpectedTokenAndItsPlace)
{
    struct Case { const char* code; const char* message; };
    // Lines and columns count from 1, and the column is where the missing token was looked for,
    // after any blanks. In the second case that is the "r" of red, column 11. At the end of the
    // text it is one past the last character: "a b" has three, so column 4.
    const Case cases[] = {
        { "{ color: red; }", "Line 1, column 1: Expected token: EOF" },
        { "a { color red; }", "Line 1, column 11: Expected token: :" },
        { "a { color: ; }", "Line 1, column 12: Expected token: value" },
        { "a { color: red }", "Line 1, column 16: Expected ;" },
        { "@import 'x.css'", "Line 1, column 16: Expected token: ;" },
        { "a\n  b { content: '' ; }", "Line 2, column 18: Expected token: value" },
        { "a b", "Line 1, column 4: Expected token: {" },
    };

    for (auto& c : cases)
    {
        auto parsed = parse (c.code);
        EXPECT_TRUE (parsed.result.failed()) << c.code;
        EXPECT_EQ (parsed.result.getErrorMessage(), c.message) << c.code;
    }

    // Text without a rule is no error, even when a comment is left open; it gives an empty
    // collection.
    for (auto* ok : { "", "  /* only a comment */ \n", "/* unterminated" })
    {
        auto parsed = parse (ok);
        EXPECT_TRUE (parsed.result.wasOk()) << ok;
        EXPECT_FALSE (parsed.collection.isNotEmpty());
    }
}

TEST (Parser, RulesReadBeforeAFailureStillMakeSheets)
{
    // The third rule lacks its colon. The two complete ones before it must survive the failure.
    auto parsed = parse ("a { width: 1px; } b { width: 2px; } c { width 3px; }");
    EXPECT_TRUE (parsed.result.failed());
    EXPECT_EQ (parsed.collection.getSheets().size(), 2);
}

TEST (Parser, ExpandsShorthandsInTopBottomLeftRightOrder)
{
    auto parsed = parse ("a { margin: 1px 2px 3px 4px; padding: 5px 6px; border-radius: 1px 2px; "
                         "border: 1px solid red; transform: translateX(4px) rotate(5deg); }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    auto sheet = parsed.collection.getFirst();

    struct Case { const char* name; const char* value; };
    // Four margin values are handed out to top, bottom, left and right in that order, so 2px is
    // the bottom margin. Of two padding values the first serves top and bottom, the second left
    // and right. Of two radii the first goes to the top left and bottom right corners. A border is
    // split by the sort of its parts, and the functions of a transform are stored without the
    // blank between them.
    const Case cases[] = { { "margin-top", "1px" }, { "margin-bottom", "2px" }, { "margin-left", "3px" }, { "margin-right", "4px" },
                           { "padding-top", "5px" }, { "padding-bottom", "5px" }, { "padding-left", "6px" },
                           { "border-top-left-radius", "1px" }, { "border-top-right-radius", "2px" },
                           { "border-bottom-left-radius", "2px" }, { "border-bottom-right-radius", "1px" },
                           { "border-width", "1px" }, { "border-style", "solid" }, { "border-color", "0xFFFF0000" },
                           { "transform", "translateX(4px)rotate(5deg)" } };

    for (auto& c : cases)
        EXPECT_EQ (valueOf (sheet, c.name), c.value) << c.name;
}

TEST (Parser, NormalisesValuesAndKeepsQuotedTextTogether)
{
    auto parsed = parse ("a { color: red; background: linear-gradient(to right, red, blue); margin: 10px\n20px;"
                         " font-family: 'Open Sans'; content: ''; width: calc(100% - 10px); font-size: 12px 14px; }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    auto sheet = parsed.collection.getFirst();

    // A named colour is stored as its ARGB number, whereas the names inside a gradient, checked
    // next, stay as written.
    EXPECT_EQ (valueOf (sheet, "color"), "0xFFFF0000");
    EXPECT_EQ (valueOf (sheet, "background-color"), "linear-gradient(to right, red, blue)");
    EXPECT_EQ (valueOf (sheet, "margin-left"), "10px20px");
    // The quotes keep the two words together and are not stored themselves.
    EXPECT_EQ (valueOf (sheet, "font-family"), "Open Sans");
    EXPECT_EQ (valueOf (sheet, "width"), "calc(100% - 10px)");
    EXPECT_EQ (sheet->getPropertyValue ({ "font-size", 0 }).valueText, "");   // two font sizes are dropped

    // An empty text value looks just like a missing property in valueOf, so the stored list is
    // searched for the name instead.
    bool hasContent = false;

    for (auto& p : sheet->properties[0])
        hasContent = hasContent || p.name == "content";

    EXPECT_TRUE (hasContent);
}

TEST (Parser, ImportantValuesSurviveLaterPlainOnes)
{
    auto parsed = parse ("a { color: red !important; } a { color: blue; width: 2px; }");
    // Equal selectors share one sheet. Within it the later blue does not replace the important
    // red, but the width from the second rule is added.
    ASSERT_EQ (parsed.collection.getSheets().size(), 1);
    auto sheet = parsed.collection.getFirst();
    EXPECT_EQ (valueOf (sheet, "color"), "0xFFFF0000");
    EXPECT_TRUE (sheet->getPropertyValue ({ "color", 0 }).important);
    EXPECT_EQ (valueOf (sheet, "width"), "2px");
}

TEST (Parser, StatesPseudoElementsAndSeparatorsFormTheSelectors)
{
    auto parsed = parse ("button:hover .x { width: 1px; } button .x { width: 2px; } div::before { width: 3px; }"
                         " button:hover:checked { width: 4px; }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    auto& sheets = parsed.collection.getSheets();
    ASSERT_EQ (sheets.size(), 4);

    // With a state in between, both parts are kept among the element's own selectors. In the
    // second rule, without one, the blank makes button a parent selector.
    EXPECT_TRUE (sheets[0]->selectors[0]->parentSelectors.empty());
    EXPECT_EQ (sheets[0]->selectors[0]->thisSelectors.size(), 2u);
    // The width is stored under the hover bit, 8, so the plain state would not be the place to
    // look.
    EXPECT_EQ (valueOf (sheets[0], "width", 8), "1px");

    EXPECT_EQ (sheets[1]->selectors[0]->parentSelectors.size(), 1u);
    EXPECT_EQ (sheets[2]->getPropertyValue ({ "width", PseudoState (0, PseudoElementType::Before) }).valueText, "3px");
    // Both states of the last rule are joined in one entry: 8 for hover plus 256 for checked.
    EXPECT_EQ (sheets[3]->properties[0][0].entries[0].stateFlags, 264);
}

TEST (Parser, ImportsAndTransitionsAreRead)
{
    auto parsed = parse ("@import 'theme.css';\nbutton { color: red; transition: color 0.5s ease 250ms; }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    auto& sheets = parsed.collection.getSheets();
    // The import becomes a sheet of its own, named "import", which comes first and holds its path
    // under "src".
    ASSERT_EQ (sheets.size(), 2);
    EXPECT_EQ (sheets[0]->getSelectorName(), "import");
    EXPECT_EQ (valueOf (sheets[0], "src"), "theme.css");

    // The transition is attached to the value of the property it names. Times are kept in seconds,
    // so 250ms becomes 0.25.
    auto t = sheets[1]->getPropertyValue ({ "color", 0 }).transition;
    EXPECT_TRUE (t.active);
    EXPECT_DOUBLE_EQ (t.duration, 0.5);
    EXPECT_DOUBLE_EQ (t.delay, 0.25);
    // Ends the test if no curve was set, so that the next line does not call an empty function.
    ASSERT_TRUE ((bool) t.f);
    EXPECT_NEAR (t.f (0.5), 0.8024, 0.001);   // the standard "ease" curve at half time
}

TEST (Parser, UnknownNamesOnlyWarn)
{
    auto parsed = parse ("banana:wobble { font-style: italic; }");
    EXPECT_TRUE (parsed.result.wasOk());
    // One warning each for the type, the pseudo-class and the property, in the order of the text.
    // The rule is still accepted.
    ASSERT_EQ (parsed.warnings.size(), 3);
    EXPECT_EQ (parsed.warnings[0], "Line 1, column 1: unsupported type: banana");
    EXPECT_TRUE (parsed.warnings[1].endsWith ("unsupported pseudo-class: wobble"));
    EXPECT_TRUE (parsed.warnings[2].endsWith ("unsupported property: font-style"));
}

TEST (Parser, ShadowsAreStoredInTheirTextForm)
{
    auto parsed = parse ("a { box-shadow: 0px 2px 4px red; text-shadow: var(--s) 1px; }");
    auto sheet = parsed.collection.getFirst();
    // The spread left out in the source is filled in as a fourth length of 0px, and the colour is
    // written as ARGB digits. A shadow with a variable is kept in its separate parts, since the
    // variable has no value yet.
    EXPECT_EQ (valueOf (sheet, "box-shadow"), "t:outer;c:ffff0000;p:[ 0px 2px 4px 0px ]|");
    EXPECT_EQ (valueOf (sheet, "text-shadow"), "|var(--s)|1px");
}

TEST (Parser, EveryImportAndFontFaceRuleKeepsItsOwnSheet)
{
    auto parsed = parse ("@import 'a.css'; @import 'b.css'; @font-face { font-family: A; } @font-face { font-family: B; }"
                         " x { width: 1px; } x { height: 1px; }");
    auto& sheets = parsed.collection.getSheets();
    // Two imports and two font faces keep a sheet each although their selectors are alike; the two
    // rules for x share one: 2 + 2 + 1 = 5.
    ASSERT_EQ (sheets.size(), 5);
    EXPECT_EQ (valueOf (sheets[0], "src"), "a.css");
    EXPECT_EQ (valueOf (sheets[1], "src"), "b.css");
    EXPECT_EQ (valueOf (sheets[2], "font-family"), "A");
    EXPECT_EQ (valueOf (sheets[3], "font-family"), "B");
    EXPECT_EQ (valueOf (sheets[4], "height"), "1px");
}

TEST (Parser, AnEmptyPseudoClassInARuleSetsItsBitBesideThePlainState)
{
    auto parsed = parse ("label { color: red; } label:empty { color: blue; }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    auto sheet = parsed.collection.getFirst();

    // Both rules end up in one sheet, where the colour for the empty state stands beside the plain
    // one without replacing it.
    EXPECT_EQ (valueOf (sheet, "color", 0), "0xFFFF0000");
    EXPECT_EQ (valueOf (sheet, "color", 512), "0xFF0000FF");
}

TEST (Parser, SheetsKnowWhetherTheyHoldSomethingToDraw)
{
    struct Case { const char* code; bool drawable; };
    // A width alone leaves nothing to paint; a background, a radius or a shadow sets the flag.
    const Case cases[] = { { "div { width: 10px; }", false }, { "div { background-color: red; }", true },
                           { "div { border-radius: 3px; }", true }, { "div { box-shadow: 1px 1px 2px black; }", true } };

    for (auto& c : cases)
        EXPECT_EQ (parse (c.code).collection.getFirst()->drawableFlags[0], c.drawable) << c.code;
}

TEST (Parser, LongValuesAreReadInTimeGrowingWithTheirLength)
{
    // Eight values just below the length limit: read a character at a time into a string whose
    // length was counted at each step, these took about twenty seconds.
    juce::String code = "a {";

    // Stays 100 characters under the limit, so that the values are accepted and the time for
    // reading them is what gets measured.
    for (int i = 0; i < 8; ++i)
        code << " --v" << i << ": " << juce::String::repeatedString ("x", Parser::maxValueLength - 100) << ";";

    code << " }";

    auto start = juce::Time::getMillisecondCounterHiRes();
    auto parsed = parse (code);
    auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    EXPECT_LT (elapsed, 2000.0);

    // One character over the limit must fail the parse. The next case does the same inside
    // parentheses, to show that the limit holds there too.
    auto tooLong = parse ("a { width: " + juce::String::repeatedString ("x", Parser::maxValueLength + 1) + "; }");
    EXPECT_TRUE (tooLong.result.getErrorMessage().endsWith ("Value too long"));

    auto tooLongInParentheses = parse ("a { width: calc(" + juce::String::repeatedString ("x", Parser::maxValueLength + 1) + "); }");
    EXPECT_TRUE (tooLongInParentheses.result.getErrorMessage().endsWith ("Value too long"));
}

TEST (Parser, ASheetFullOfUnknownNamesIsReadInTimeGrowingWithItsLength)
{
    // Every warning counted its line and column from the start of the text: 20,000 such rules
    // (240 KB) took 48 seconds.
    juce::String code;

    for (int i = 0; i < 20000; ++i)
        code << "x { y: 1; }\n";

    auto start = juce::Time::getMillisecondCounterHiRes();
    Parser p (code);
    auto result = p.parse();
    auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_TRUE (result.wasOk());
    EXPECT_LT (elapsed, 15000.0);   // generous for the sanitizer trees: the fault took a minute
    ASSERT_EQ (p.getWarnings().size(), 40000);
    EXPECT_EQ (p.getWarnings()[0], "Line 1, column 1: unsupported type: x");
    EXPECT_EQ (p.getWarnings()[1], "Line 1, column 5: unsupported property: y");
    EXPECT_EQ (p.getWarnings()[39999], "Line 20000, column 5: unsupported property: y");

    // A single error behind all the rules shows that its line is still counted correctly after so
    // many.
    auto failed = parse (code + "a b");
    EXPECT_EQ (failed.result.getErrorMessage(), "Line 20001, column 4: Expected token: {");
}

TEST (Parser, ManyRulesFindTheirSheetsInTimeGrowingWithTheirNumber)
{
    // Each rule's selectors were compared with every earlier sheet's: 20,000 rules took 86 seconds.
    juce::String code;

    // Each of these rules has a selector of its own and so needs its own sheet; they fill the
    // places 0 to 19,999.
    for (int i = 0; i < 20000; ++i)
        code << ".a" << i << " { color: red; }\n";

    code << ".a5, .a5 { width: 1px; }\n"     // a repeated selector keeps a sheet of its own
         << ".a6, .a5 { width: 2px; }\n"     // which a list of the same length containing it shares
         << ".a7::before, .a8 { width: 3px; }\n.a8, .a7 { width: 4px; }\n.a8, .a7::before { width: 5px; }\n";

    Parser p (code);
    p.parse();
    // The clock starts after parse(), because rules are matched to sheets in getCSSValues.
    auto start = juce::Time::getMillisecondCounterHiRes();
    auto collection = p.getCSSValues();
    auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_LT (elapsed, 15000.0);   // generous for the sanitizer trees: the fault took a minute
    // The five rules added at the end need three more sheets: the first two share one, and so do
    // the third and the fifth.
    ASSERT_EQ (collection.getSheets().size(), 20000 + 3);
    EXPECT_EQ (valueOf (collection.getSheets()[20000], "width"), "2px");
    // The order of the selectors does not matter for sharing, but the pseudo-element does: the
    // fifth rule overrides the 3px of the third, while the fourth, without ::before, keeps its 4px
    // in a separate sheet.
    EXPECT_EQ (collection.getSheets()[20001]->getPropertyValue ({ "width", PseudoState (0, PseudoElementType::Before) }).valueText, "5px");
    EXPECT_EQ (valueOf (collection.getSheets()[20002], "width"), "4px");
}

TEST (Parser, UnicodeWhiteSpaceSeparatesLikeASpace)
{
    // No-break spaces (as text copied from a web page brings) and line separators were read as
    // part of the names, so the sheet failed to parse; the C library's test depends on the locale.
    const juce::String nbsp = juce::String::charToString (0xa0), lineSeparator = juce::String::charToString (0x2028);

    auto parsed = parse ("div" + nbsp + ".a" + lineSeparator + "{" + nbsp + "color:" + nbsp + "red;" + lineSeparator + "}");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();

    auto sheet = parsed.collection.getFirst();
    ASSERT_TRUE (sheet != nullptr);
    EXPECT_EQ (valueOf (sheet, "color"), "0xFFFF0000");
    // The no-break space has separated the two selectors just as a blank would, and it is printed
    // as one.
    EXPECT_EQ (sheet->selectors[0]->toString(), "div .a");
}

TEST (Parser, NamesMayHoldCharactersOutsideAscii)
{
    // The letter test of the C library made these no names in the C locale.
    auto parsed = parse (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 .\xe9\x9f\xb3 { color: red; }")));
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
    EXPECT_EQ (parsed.collection.getFirst()->selectors[0]->toString(), juce::String (juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 .\xe9\x9f\xb3")));
    // The type is accepted as a name but is not in the vocabulary, so it gives the usual warning.
    EXPECT_EQ (parsed.warnings[0], juce::String (juce::CharPointer_UTF8 ("Line 1, column 1: unsupported type: \xc3\xa9t\xc3\xa9")));
}

TEST (Parser, AVariableInTheBackgroundOrBorderShorthandFillsTheLonghandItsValueBelongsTo)
{
    // In the first sheet the values are known, so a length goes to the border width and a colour
    // to the border colour. In the second, the variable has no value while the rule is read.
    auto parsed = parse (".a { --c: #ff0000; --w: 3px; background: var(--c); border: var(--w) solid var(--c); }"
                         ".b { border: 2px solid var(--later); border-top: 1px solid var(--later); background: var(--later); }");
    ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();

    auto a = parsed.collection.getSheets()[0];
    EXPECT_EQ (a->getColourOrGradient ({}, { "background", 0 }).colour, juce::Colours::red);
    EXPECT_EQ (a->getColourOrGradient ({}, { "border-color", 0 }).colour, juce::Colours::red);
    EXPECT_FLOAT_EQ (a->getPixelValue ({ 0, 0, 10, 10 }, { "border-width", 0 }), 3.0f);

    // A variable the sheet does not know yet is taken for the colour, set later by a script.
    auto b = parsed.collection.getSheets()[1];
    // The name is given without its dashes, and the colour as an ARGB number in text form, the
    // form in which colours are stored.
    b->setPropertyVariable ("later", "0xFF00FF00");
    EXPECT_EQ (b->getColourOrGradient ({}, { "background", 0 }).colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (b->getColourOrGradient ({}, { "border-color", 0 }).colour, juce::Colour (0xff00ff00));
    EXPECT_EQ (b->getColourOrGradient ({}, { "border-top-color", 0 }).colour, juce::Colour (0xff00ff00));
    // The width stays that of the border shorthand; the 1px of border-top does not reach it.
    EXPECT_FLOAT_EQ (b->getPixelValue ({ 0, 0, 10, 10 }, { "border-width", 0 }), 2.0f);
}

TEST (Parser, ARuleOfManySelectorsIsBuiltInTimeGrowingWithTheirNumber)
{
    // 100,000 selectors in one rule took 12 seconds to build: the time grew with the square of
    // their number. Five times as many selectors take about five times as long now, not 25.
    double elapsed[2] = {};
    const int counts[] = { 20000, 100000 };

    for (int run = 0; run < 2; ++run)
    {
        juce::StringArray selectors;

        for (int i = 0; i < counts[run]; ++i)
            selectors.add (".c" + juce::String (i) + (i % 3 == 0 ? ":hover" : ""));

        auto code = selectors.joinIntoString (", ") + " { color: red; margin: 1px; transition: color 1s; }";
        auto start = juce::Time::getMillisecondCounterHiRes();
        auto parsed = parse (code);
        elapsed[run] = juce::Time::getMillisecondCounterHiRes() - start;

        ASSERT_TRUE (parsed.result.wasOk()) << parsed.result.getErrorMessage();
        ASSERT_EQ (parsed.collection.getSheets().size(), 1);
        auto sheet = parsed.collection.getFirst();
        // The one sheet has to hold all the selectors, and its colour must be found for the plain
        // state as well as for hover.
        EXPECT_EQ (sheet->selectors.size(), counts[run]);
        EXPECT_EQ (valueOf (sheet, "color"), "0xFFFF0000");
        EXPECT_EQ (valueOf (sheet, "color", PseudoClassState::Hover), "0xFFFF0000");
    }

    // Linear growth gives a ratio of about 5 and quadratic growth about 25, so a factor of 12
    // separates the two. The extra 50 ms cover the jitter of a first run that is very short.
    EXPECT_LT (elapsed[1], 12.0 * elapsed[0] + 50.0);
}

/*
 * Checks how a sheet collection picks, merges, caches and prints the rules for a component, and
 * how it handles at-rules and markdown styles. The usual path is to parse CSS text into a
 * collection, store it in a root component's css member, write selectors into the properties of
 * components below that root, and inspect the sheet that getForComponent returns. Expected colours
 * are strings of the form 0xAARRGGBB. The later tests build very deep trees or thousands of
 * short-lived components, to hold the lookup to limits on time, stack and cached sheets.
 */
#include "ui/css/CSSRootComponent.h"
#include "ui/css/ComponentStyleProperties.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>
#include <new>
#include <type_traits>

using namespace orvo::simple_css;

namespace
{
    // The outcome of parse() isn't checked here, so a typo in a test's CSS shows up only as a
    // failed expectation further on.
    StyleSheet::Collection parseCollection (const juce::String& code)
    {
        Parser p (code);
        p.parse();
        return p.getCSSValues();
    }

    // The component base gives the tree its top node, and the CSS base brings the css collection
    // and the animator that the tests reach through it.
    struct Root  : public juce::Component, public CSSRootComponent {};

    // A fixed tree of root, panel and button. The button is a real TextButton, so rules for the
    // type "button" reach it without a type being set, besides those for ".primary" and "#ok".
    struct Tree
    {
        Tree (const juce::String& code)
        {
            root.css = parseCollection (code);
            root.addAndMakeVisible (panel);
            panel.addAndMakeVisible (button);
            ComponentStyleProperties::writeSelectorsToProperties (panel, { ".panel" });
            ComponentStyleProperties::writeSelectorsToProperties (button, { ".primary", "#ok" });
        }

        // Reads the colour for the plain state: the 0 in the key means no pseudo-class such as
        // :hover. A missing sheet gives "null", so that a test fails with a readable mismatch
        // instead of dereferencing a null pointer.
        juce::String colourOf (juce::Component& c)
        {
            auto sheet = root.css.getForComponent (&c);
            return sheet != nullptr ? sheet->getPropertyValueString ({ "color", 0 }) : juce::String ("null");
        }

        // Declared from parent to child, so that destruction runs button, panel, root and each
        // child leaves its parent while that parent still exists.
        Root root;
        juce::Component panel;
        juce::TextButton button;
    };

    // Serves imports from memory and records the font requests, so the at-rule tests need neither
    // files nor fonts.
    struct ImportProvider  : public StyleSheet::Collection::DataProvider
    {
        juce::Font loadFont (const juce::String& name, const juce::String& url) override
        {
            // Name and address are joined into one entry, so a single comparison checks both
            // arguments.
            loadedFonts.add (name + "|" + url);
            return juce::Font (12.0f);
        }

        // Looking up an unknown name in the map adds an empty string and returns it, so an import
        // that a test didn't register reads as an empty sheet.
        juce::String importStyleSheet (const juce::String& url) override   { return files[url]; }
        juce::Image loadImage (const juce::String&) override                { return {}; }

        std::map<juce::String, juce::String> files;
        juce::StringArray loadedFonts;
    };
}

TEST (StyleSheetCollection, TheRuleThatWinsIsTheOneChromiumApplies)
{
    // Rules without an ancestor part are ordered as in a browser: ids, then classes, then types,
    // and the later of equal rules. Each row: the sheet, the element's type and selectors, and
    // the colour Chromium computed for it.
    auto file = juce::File (ORVO_TEST_DATA_DIR).getChildFile ("css/chromium-computed-values.tsv");
    int numRows = 0;

    for (auto& line : juce::StringArray::fromLines (file.loadFileAsString()))
    {
        if (! line.startsWith ("winner\t"))
            continue;

        // The first cell is the "winner" marker, so the sheet is cells[1], the type cells[2], the
        // selectors, separated by spaces, cells[3], and the colour cells[4].
        auto cells = juce::StringArray::fromTokens (line, "\t", "");
        Root root;
        juce::Component element;
        root.addAndMakeVisible (element);
        root.css = parseCollection (cells[1]);
        // A bare component stands in for any element a row names; this property supplies the type
        // that type rules are matched against.
        element.getProperties().set ("custom-type", cells[2]);
        ComponentStyleProperties::writeSelectorsToProperties (element, juce::StringArray::fromTokens (cells[3], " ", ""));

        auto sheet = root.css.getForComponent (&element);
        ASSERT_TRUE (sheet != nullptr) << cells[1];

        // Takes the numbers between the parentheses: "rgb(255, 0, 0)" becomes "255", " 0" and "
        // 0", and the trims below remove the leading spaces.
        auto rgb = juce::StringArray::fromTokens (cells[4].fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ",", "");
        auto expected = juce::Colour ((juce::uint8) rgb[0].trim().getIntValue(), (juce::uint8) rgb[1].trim().getIntValue(),
                                      (juce::uint8) rgb[2].trim().getIntValue());

        EXPECT_EQ (sheet->getColourOrGradient ({}, { "color", 0 }, {}).colour.getARGB(), expected.getARGB()) << cells[1];
        ++numRows;
    }

    // A file that can't be read loads as an empty string and the loop then checks nothing, so the
    // row count is what makes the test fail in that case.
    EXPECT_EQ (numRows, 7);
}

// Three sheets for the same button: a class beats a type, an id beats a type and class combined,
// and among equal rules the last one wins.
TEST (StyleSheetCollection, TheMoreSpecificOrLaterRuleWins)
{
    Tree tree ("button { color: red; } .primary { color: blue; }");
    EXPECT_EQ (tree.colourOf (tree.button), "0xFF0000FF");

    // "#ok" is neither the last rule nor the longest selector, yet it wins: one id outranks a type
    // and a class together.
    Tree equal (".primary { color: red; } #ok { color: green; } button.primary { color: blue; }");
    EXPECT_EQ (equal.colourOf (equal.button), "0xFF008000");

    // The two other rules between the red and the white one must not disturb the order of the
    // equal ".primary" rules.
    Tree later (".primary { color: red; } .primary { width: 1px; } button { color: blue; } .primary { color: white; }");
    EXPECT_EQ (later.colourOf (later.button), "0xFFFFFFFF");
}

TEST (StyleSheetCollection, AClassWrittenTwiceCountsOnceForTheRulesThatNameIt)
{
    // ".b.c" names two of the component's classes and outranks ".a", however often the
    // component's list repeats "a".
    Tree tree (".b.c { color: blue; } .a { color: red; }");
    // Written as a raw property to get the repeated "a" into the list. If repeats counted, ".a"
    // would score two classes like ".b.c" and win as the later rule, giving red.
    tree.button.getProperties().set ("class", juce::Array<juce::var> { "a", "a", "b", "c" });
    // The button's selectors were already written once by the fixture, so anything remembered from
    // them has to go before the lookup.
    ComponentStyleProperties::invalidateCache (tree.button);

    EXPECT_EQ (tree.colourOf (tree.button), "0xFF0000FF");
}

TEST (ComponentStyleProperties, ASelectorJoinsAListOnlyWhenNothingThereCoversIt)
{
    // a and a2 are separate objects with the same content, which shows that the list compares
    // selectors by type and name and not by identity. "#a" shares only the name with them.
    const Selector all (SelectorType::All, "*"), a (".a"), a2 (".a"), b (".b"), idA ("#a");

    struct Case { std::vector<Selector> list; Selector added; bool expected; size_t sizeAfter; };

    const Case cases[] = {
        { {},        a,   true,  1 },
        { { a },     a2,  false, 1 },   // same type and name
        { { a },     idA, true,  2 },   // same name, other type
        { { a },     b,   true,  2 },
        { { all },   a,   false, 1 },   // the list already matches everything
        { { a },     all, false, 1 },   // match-all joins only an empty list
        { {},        all, true,  1 },
    };

    for (const auto& c : cases)
    {
        // The cases are const and addSelectorUnique changes the list it is given, so each case
        // works on a copy.
        auto list = c.list;
        EXPECT_EQ (ComponentStyleProperties::addSelectorUnique (list, c.added), c.expected) << c.added.toString();
        EXPECT_EQ (list.size(), c.sizeAfter) << c.added.toString();
    }
}

// Under CSS rules color is inherited and background-color is not. One universal rule sets both, so
// the sheet has to keep the first and drop the second.
TEST (StyleSheetCollection, TheUniversalRuleGivesOnlyInheritedProperties)
{
    Tree tree ("* { color: red; background-color: blue; }");
    auto sheet = tree.root.css.getForComponent (&tree.button);
    ASSERT_NE (sheet, nullptr);
    EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
    EXPECT_FALSE (sheet->getPropertyValue ({ "background-color", 0 }).isValid());
}

TEST (StyleSheetCollection, AncestorRulesAndInlineStylesApplyInTheirOrder)
{
    // The rule with an ancestor part wins over the plain one, even though the plain one names an
    // id and comes later.
    Tree tree (".panel button { color: red; } #ok { color: blue; }");
    EXPECT_EQ (tree.colourOf (tree.button), "0xFFFF0000");

    Tree styled ("button { color: blue; }");
    // The "style" property ranks below the sheet's rules, so the button rule's blue stays;
    // "inline-style" further down ranks above them.
    styled.button.getProperties().set ("style", "color: red");
    EXPECT_EQ (styled.colourOf (styled.button), "0xFF0000FF");

    styled.button.getProperties().set ("inline-style", "color: green");
    // The lookup above has cached a sheet without the new property. Clearing just this button's
    // entry makes the next lookup build the sheet again.
    styled.root.css.clearCache (&styled.button);
    EXPECT_EQ (styled.colourOf (styled.button), "0xFF008000");
}

// The sheets are compared by pointer. Because first and second keep their sheets alive, no new
// sheet can take an old address, and unequal pointers really mean a newly built sheet.
TEST (StyleSheetCollection, LookupsAreCachedUntilCleared)
{
    Tree tree (".panel { color: red; } .primary { width: 1px; }");
    auto first = tree.root.css.getForComponent (&tree.button);
    EXPECT_EQ (tree.root.css.getForComponent (&tree.button), first);

    // Writing other selectors is enough to get a new sheet, with no call to clearCache. The width
    // came from ".primary", which no longer matches, while the panel's colour is still inherited.
    ComponentStyleProperties::writeSelectorsToProperties (tree.button, { ".other" });
    auto second = tree.root.css.getForComponent (&tree.button);
    EXPECT_NE (second, first);
    EXPECT_FALSE (second->getPropertyValue ({ "width", 0 }).isValid());
    EXPECT_EQ (second->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");   // inherited from the panel

    // Without an argument this empties the cache for all components, so even a button whose
    // selectors are unchanged gets a new sheet.
    EXPECT_TRUE (tree.root.css.clearCache());
    EXPECT_NE (tree.root.css.getForComponent (&tree.button), second);
}

TEST (StyleSheetCollection, AnInvisibleParentHandsOverToItsFirstChild)
{
    Tree tree (".primary { color: red; }");
    juce::Component wrapper;
    // The marked component has no selectors of its own. A lookup for it answers with the sheet of
    // its first child, here the red of the inner button.
    wrapper.getProperties().set ("invisibleParent", true);
    juce::TextButton inner;
    wrapper.addAndMakeVisible (inner);
    tree.panel.addAndMakeVisible (wrapper);
    ComponentStyleProperties::writeSelectorsToProperties (inner, { ".primary" });

    EXPECT_EQ (tree.colourOf (wrapper), "0xFFFF0000");

    // With no child to hand over to, the lookup ends in null instead of falling back to a sheet
    // for the marked component itself.
    juce::Component empty;
    empty.getProperties().set ("invisibleParent", true);
    EXPECT_EQ (tree.root.css.getForComponent (&empty), nullptr);
}

// The walk goes down through first children as long as the component is marked: outer leads to
// inner, and inner to plain, which has no mark and is the result.
TEST (StyleSheetCollection, SkippingInvisibleParentsEndsAtTheFirstPlainComponentOrNone)
{
    juce::Component outer, inner, plain, leaf, childless;
    outer.getProperties().set ("invisibleParent", true);
    inner.getProperties().set ("invisibleParent", true);
    childless.getProperties().set ("invisibleParent", true);
    outer.addChildComponent (inner);
    inner.addChildComponent (plain);
    // The extra child below plain shows that the walk stops at the first unmarked component and
    // doesn't go on to the deepest one.
    plain.addChildComponent (leaf);

    struct Case { juce::Component* from; juce::Component* expected; };
    const Case cases[] = { { &outer, &plain }, { &inner, &plain }, { &plain, &plain }, { &childless, nullptr },
                           { nullptr, nullptr } };

    for (const auto& c : cases)
        EXPECT_EQ (StyleSheet::Collection::skipInvisibleParents (c.from), c.expected);
}

// An import is replaced by the imported rules at its own position, so order between equal rules is
// kept. A failing import is reported in the result, but the rules that could be read stay in the
// collection.
TEST (StyleSheetCollection, ImportsAreSplicedInAndCyclesAreRefused)
{
    ImportProvider provider;
    // a.css and b.css import each other. From the main sheet the chain is a.css, b.css, then a.css
    // again, and that second a.css is refused by name.
    provider.files["a.css"] = ".a { width: 1px; } @import 'b.css';";
    provider.files["b.css"] = ".b { width: 2px; } @import 'a.css';";
    provider.files["broken.css"] = ".c { width: 3px; } .d { width 4px; }";
    provider.files["self.css"] = "@import 'self.css';";

    auto collection = parseCollection ("@import 'a.css'; .z { width: 9px; }");
    auto result = collection.performAtRules (&provider);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Error at importing a.css: the sheet imports itself");
    // The refused import adds nothing, which leaves one sheet each for .a, .b and .z, and they
    // have to print in that order.
    ASSERT_EQ (collection.getSheets().size(), 3);
    EXPECT_EQ (collection.toString().indexOf (".a"), 0);
    EXPECT_LT (collection.toString().indexOf (".b"), collection.toString().indexOf (".z"));

    auto self = parseCollection ("@import 'self.css';");
    EXPECT_TRUE (self.performAtRules (&provider).getErrorMessage().contains ("self.css"));

    // Rules on both sides of the import show where the readable part of the broken file lands:
    // ".c" goes after ".x" and before ".y".
    auto broken = parseCollection (".x { width: 1px; } @import 'broken.css'; .y { width: 1px; }");
    auto brokenResult = broken.performAtRules (&provider);
    EXPECT_TRUE (brokenResult.getErrorMessage().startsWith ("Error at importing broken.css: Line 1, column"));
    EXPECT_EQ (broken.toString().indexOf (".x"), 0);
    EXPECT_LT (broken.toString().indexOf (".c"), broken.toString().indexOf (".y"));
}

TEST (StyleSheetCollection, FontFacesReachTheProviderWithTheBareFileName)
{
    ImportProvider provider;
    auto collection = parseCollection ("@font-face { font-family: 'My Font'; src: url('fonts/my.ttf'); } a { color: red; }");
    EXPECT_TRUE (collection.performAtRules (&provider).wasOk());
    ASSERT_EQ (provider.loadedFonts.size(), 1);
    // The quotes and the url(...) wrapper are gone, while the folder in front of the file name
    // stays.
    EXPECT_EQ (provider.loadedFonts[0], "My Font|fonts/my.ttf");
    // The font must also arrive in the collection itself, so its second sheet is checked for one
    // custom font.
    EXPECT_EQ (collection.getSheets()[1]->customFonts.size(), 1u);
}

// Each pseudo-element gets its own block. A pseudo-class is left out of the printed selector and
// appears in brackets at the value instead, so "a, .c:hover" prints as "a, .c" with a plain and a
// :hover line.
TEST (StyleSheetCollection, PrintsSheetsPerPseudoElement)
{
    auto collection = parseCollection (".b::before { width: 1px; } a, .c:hover { color: red; }");
    EXPECT_EQ (collection.toString(), ".b::before {\n  width[]: 1px\n}\n"
                                      "a, .c {\n  color[]: 0xFFFF0000\n       [:hover]: 0xFFFF0000\n}\n");
}

TEST (StyleSheetCollection, SheetsThatImportEachOtherStopAtTheImportLimit)
{
    // Every file imports four others under new names: without a limit the imports multiply.
    struct BranchingProvider  : public ImportProvider
    {
        // Each address is new: "a" imports "a0" to "a3", "a0" imports "a00" to "a03", and so on.
        // No chain ever repeats a name, so the cycle check can't end this and only the count can.
        juce::String importStyleSheet (const juce::String& url) override
        {
            ++numImports;
            juce::String css;

            for (int i = 0; i < 4; ++i)
                css << "@import '" << url << i << "';\n";

            return css + ".x { width: 1px; }";
        }

        int numImports = 0;
    };

    BranchingProvider provider;
    auto collection = parseCollection ("@import 'a';");
    auto result = collection.performAtRules (&provider);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("too many imports"));
    // The provider is asked exactly as often as the limit allows. The import that would exceed it
    // is refused before its text is fetched.
    EXPECT_EQ (provider.numImports, StyleSheet::Collection::maxImports);
}

TEST (StyleSheetCollection, AMarkdownStyleTakesTheComponentsColoursFontAndHeadlineRules)
{
    Tree t (".panel { background-color: #112233; color: #445566; font-size: 20px; font-weight: normal; }"
            " h1 { color: #ff0000; font-size: 40px; margin-top: 7px; }"
            " h3 { font-size: 25px; margin-bottom: 2px; }");
    t.panel.setSize (200, 100);

    auto style = t.root.css.createMarkdownStyle (&t.panel);
    auto sheetFont = t.root.css.getForComponent (&t.panel)->getFont ({}, {});

    EXPECT_EQ (style.bgColour.getARGB(), 0xff112233u);
    EXPECT_EQ (style.textColour.getARGB(), 0xff445566u);
    EXPECT_EQ (style.font.getTypefaceName(), sheetFont.getTypefaceName());
    EXPECT_FLOAT_EQ (style.fontSize, 20.0f);
    // The bold font is bold even though the panel asks for a normal weight, and it keeps the
    // panel's size.
    EXPECT_TRUE (style.boldFont.isBold());
    EXPECT_FLOAT_EQ (style.boldFont.getHeight(), 20.0f);
    EXPECT_TRUE (style.useSpecialBoldFont);
    EXPECT_EQ (style.headlineColour.getARGB(), 0xffff0000u);

    // h1 and h3 take the first two margin records, in headline order; h2 and h4 keep their factors.
    EXPECT_FLOAT_EQ (style.headlineFontSize[0], 2.0f);
    // The sizes are factors of the panel's 20px: h1 gives 40 / 20 = 2 above and h3 gives 25 / 20 =
    // 1.25 below. 1.9375 and 1.2 are what h2 and h4 have without a rule.
    EXPECT_FLOAT_EQ (style.headlineFontSize[1], 1.9375f);
    EXPECT_FLOAT_EQ (style.headlineFontSize[2], 1.25f);
    EXPECT_FLOAT_EQ (style.headlineFontSize[3], 1.2f);

    // A record's key is 12 plus the headline level, so h1 is 13 and h3 is 15. A side that the rule
    // doesn't mention keeps that headline's default, such as 10.1 below h1 or 19.1 above h3.
    // Unused records have the key 0.
    struct Expected { int key; float top, bottom; };
    const Expected expected[] = { { 13, 7.0f, 10.1f }, { 15, 19.1f, 2.0f }, { 0, 0.0f, 0.0f }, { 0, 0.0f, 0.0f } };

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        // Adds the record's index to the message of any failure in this pass.
        SCOPED_TRACE (i);
        EXPECT_EQ (style.margins[i].elementKey, expected[i].key);
        EXPECT_FLOAT_EQ (style.margins[i].top, expected[i].top);
        EXPECT_FLOAT_EQ (style.margins[i].bottom, expected[i].bottom);
    }

    // The style text's other colours stay the defaults.
    EXPECT_EQ (style.linkColour, orvo::MarkdownStyleData().linkColour);
}

TEST (StyleSheetCollection, TheHeadlineColourComesFromTheFirstHeadlineRuleEvenWithoutAColour)
{
    // h2 is the first headline with a rule. It sets no colour, so the headline colour stays at its
    // default and the green of h3 is not used in its place.
    Tree t (".panel { color: #445566; } h2 { margin-top: 3px; } h3 { color: #00ff00; } h4 { }");
    auto style = t.root.css.createMarkdownStyle (&t.panel);

    EXPECT_EQ (style.headlineColour, orvo::MarkdownStyleData().headlineColour);
    // Records are filled without gaps: h1 has no rule, so h2 with key 12 + 2 = 14 takes the first
    // one.
    EXPECT_EQ (style.margins[0].elementKey, 14);
    EXPECT_FLOAT_EQ (style.margins[0].top, 3.0f);
    EXPECT_FLOAT_EQ (style.margins[0].bottom, 10.1f);
    EXPECT_EQ (style.margins[1].elementKey, 15);
    EXPECT_FLOAT_EQ (style.margins[1].top, 19.1f);
    // Even the empty h4 block counts as a rule and takes a record, filled with that headline's
    // defaults.
    EXPECT_EQ (style.margins[2].elementKey, 16);
    EXPECT_FLOAT_EQ (style.margins[2].top, 5.0f);
    EXPECT_EQ (style.margins[3].elementKey, 0);
}

// No rule matches the component, so it has no sheet. The h1 rule alone must then change nothing,
// not even the headline colour.
TEST (StyleSheetCollection, AComponentWithoutAStyleGetsTheDefaultMarkdownStyle)
{
    Tree t ("h1 { color: #ff0000; font-size: 40px; }");
    juce::Component unstyled;
    t.root.addAndMakeVisible (unstyled);

    auto style = t.root.css.createMarkdownStyle (&unstyled);
    orvo::MarkdownStyleData defaults;

    EXPECT_EQ (style.headlineColour, defaults.headlineColour);
    EXPECT_EQ (style.bgColour, defaults.bgColour);
    EXPECT_FLOAT_EQ (style.fontSize, 18.0f);
    EXPECT_EQ (style.font.getTypefaceName(), "Lato");
    EXPECT_FALSE (style.useSpecialBoldFont);
    EXPECT_EQ (style.margins[0].elementKey, 0);
}

TEST (StyleSheetCollection, StylingADeepTreeTakesTimeGrowingWithItsDepthAndNoStackPerLevel)
{
    // Each level asked for its parent's sheet by calling itself and collected every ancestor's
    // selectors anew: 10,000 levels took 13.5 seconds, and 2,000 overflowed the stack under ASan.
    // Five times the depth takes about five times as long now (under sanitizers too), not 25.
    double elapsedAt[2] = {};
    const int depths[] = { 2000, 10000 };

    for (int run = 0; run < 2; ++run)
    {
        auto depth = depths[run];
        Root root;
        root.css = parseCollection (".level { color: red; font-size: 11px; } .outer .level { width: 3px; }"
                                    " .level:hover { color: blue; }");
        juce::OwnedArray<juce::Component> levels;
        juce::Component* parent = &root;

        for (int i = 0; i < depth; ++i)
        {
            auto* c = levels.add (new juce::Component());
            // Only the topmost level is ".outer", so the width of the deepest level depends on an
            // ancestor thousands of levels up.
            ComponentStyleProperties::writeSelectorsToProperties (*c, { i == 0 ? ".outer" : ".level" });
            parent->addChildComponent (c);
            parent = c;
        }

        auto start = juce::Time::getMillisecondCounterHiRes();
        // Nothing has been styled yet, so this single call has to work through all the levels
        // above the last one, and that is the time measured.
        auto sheet = root.css.getForComponent (levels.getLast());
        elapsedAt[run] = juce::Time::getMillisecondCounterHiRes() - start;

        ASSERT_NE (sheet, nullptr);
        EXPECT_EQ (sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000");
        EXPECT_EQ (sheet->getPropertyValueString ({ "width", 0 }), "3px");
        EXPECT_EQ (sheet->getPropertyValueString ({ "font-size", 0 }), "11px");

        // Every level on the way was styled once and is now cached.
        EXPECT_EQ (root.css.getForComponent (levels[depth / 2]), root.css.getForComponent (levels[depth / 2]));
        EXPECT_EQ (root.css.getForComponent (levels[depth / 2])->getPropertyValueString ({ "width", 0 }), "3px");
        // ".outer" occurs only as the ancestor part of a rule. No rule is meant for that component
        // itself, so it gets no sheet.
        EXPECT_EQ (root.css.getForComponent (levels[0]), nullptr);
    }

    EXPECT_LT (elapsedAt[0], 2000.0);
    // The factor of 10 lies between linear growth, which is 5, and quadratic growth, which is 25;
    // the 50 ms absorb noise in short runs. With 20 ms for the first run, the second may take 250
    // ms, where quadratic growth would need 500.
    EXPECT_LT (elapsedAt[1], 10.0 * elapsedAt[0] + 50.0);
}

TEST (StyleSheetCollection, ADeepTreeStylesOnASmallStack)
{
    // A frame or more per level of nesting overflowed the stack: 2,000 levels did under ASan.
    // Styled on a thread of 512 KB, which a walk that recursed per level runs out of long before
    // 10,000 levels (under ASan too), while a walk that iterates needs the same stack at any depth.
    for (auto depth : { 2000, 10000 })
    {
        Root root;
        root.css = parseCollection (".level { color: red; } .outer .level { width: 3px; }");
        juce::OwnedArray<juce::Component> levels;
        juce::Component* parent = &root;

        for (int i = 0; i < depth; ++i)
        {
            auto* c = levels.add (new juce::Component());
            ComponentStyleProperties::writeSelectorsToProperties (*c, { i == 0 ? ".outer" : ".level" });
            parent->addChildComponent (c);
            parent = c;
        }

        // Runs one lookup on a thread with a small stack. The main thread reads the sheet only
        // after the thread has ended, so the member needs no lock.
        struct Styler  : public juce::Thread
        {
            Styler (StyleSheet::Collection& c, juce::Component* t)
                : juce::Thread ("Deep styling", 512 * 1024), css (c), target (t) {}

            void run() override   { sheet = css.getForComponent (target); }

            StyleSheet::Collection& css;
            juce::Component* target;
            StyleSheet::Ptr sheet;
        };

        Styler styler (root.css, levels.getLast());
        ASSERT_TRUE (styler.startThread());
        // The wait returns false after 60 seconds, which turns a lookup that hangs into a failure
        // that names the depth.
        ASSERT_TRUE (styler.waitForThreadToExit (60000)) << depth;

        ASSERT_NE (styler.sheet, nullptr) << depth;
        EXPECT_EQ (styler.sheet->getPropertyValueString ({ "width", 0 }), "3px") << depth;
        EXPECT_EQ (styler.sheet->getPropertyValueString ({ "color", 0 }), "0xFFFF0000") << depth;
    }
}

TEST (StyleSheetCollection, TheSheetsOfDeletedComponentsAreDropped)
{
    Root root;
    root.css = parseCollection (".a { color: red; } .b { color: blue; }");
    root.css.setAnimator (&root.animator);
    juce::Component keeper;
    root.addChildComponent (keeper);
    ComponentStyleProperties::writeSelectorsToProperties (keeper, { ".a", ".b" });
    // Holding this sheet lets the end of the test check that the cleanup spares the entry of a
    // component that is still alive.
    auto keptSheet = root.css.getForComponent (&keeper);

    StyleSheet::Ptr firstSheet, firstStateSheet;

    for (int i = 0; i < 1000; ++i)
    {
        // Lives for one pass only, so its two sheets lose their owner at the end of each pass
        // while the root and its cache live on.
        juce::Component c;
        root.addChildComponent (c);
        ComponentStyleProperties::writeSelectorsToProperties (c, { ".a", ".b" });
        auto sheet = root.css.getForComponent (&c);
        auto stateSheet = root.css.getWithAllStates (&c, Selector (SelectorType::Class, "a"));
        ASSERT_NE (sheet, nullptr);
        ASSERT_NE (stateSheet, nullptr);

        // Only the first pass keeps its sheets. The passes after it give the collection occasion
        // to drop what it cached for that deleted component.
        if (i == 0)
        {
            firstSheet = sheet;
            firstStateSheet = stateSheet;
        }
    }

    // Only this test holds them now; the live component keeps its cached sheet.
    EXPECT_EQ (firstSheet->getReferenceCount(), 1);
    EXPECT_EQ (firstStateSheet->getReferenceCount(), 1);
    EXPECT_EQ (root.css.getForComponent (&keeper), keptSheet);
}

TEST (StyleSheetCollection, TheCachesStayBoundedWhileComponentsComeAndGo)
{
    // Every styled component left its merged sheet and its state sheet cached for good: about
    // 250 MB after 100,000.
    Root root;
    root.css = parseCollection (".a { color: red; } .b:hover { color: blue; } .panel .a { width: 2px; }");
    juce::Component panel;
    root.addChildComponent (panel);
    ComponentStyleProperties::writeSelectorsToProperties (panel, { ".panel" });
    // The baseline, so that the limit at the end covers only what the loop adds.
    auto atStart = root.css.getNumCachedSheets();
    size_t largest = 0;

    // Each component at an address of its own: an address that comes back is recognised as a
    // new component anyway, which would hide what stays behind.
    constexpr int count = 100000;
    // Raw, suitably aligned memory for all the components at once. The vector keeps its size, so
    // every slot has a different address for the whole test.
    std::vector<std::aligned_storage_t<sizeof (juce::Component), alignof (juce::Component)>> storage (count);

    for (int i = 0; i < count; ++i)
    {
        auto* c = new (&storage[(size_t) i]) juce::Component();
        panel.addChildComponent (c);
        ComponentStyleProperties::writeSelectorsToProperties (*c, { ".a", ".b" });
        ASSERT_NE (root.css.getForComponent (c), nullptr);
        root.css.getWithAllStates (c, Selector (SelectorType::Class, "b"));
        // Measured while the component still exists and in every pass, so a peak in the middle of
        // the run isn't missed.
        largest = juce::jmax (largest, root.css.getNumCachedSheets());
        // Placement new needs an explicit destructor call. It also takes the component out of the
        // panel, while its memory stays reserved.
        c->~Component();
    }

    // Dropping may lag behind the deletions, so some slack is allowed, but 200 is far below the
    // 100,000 components styled.
    EXPECT_LE (largest, atStart + 200);
}

// A collection of component lists whose components have all gone gives merged sheets to the
// component named with them; with a list left, they join that list instead.
TEST (StyleSheetCollection, MergedSheetsWithoutAComponentListGoToTheNamedComponent)
{
    Root root;

    {
        // The inner block destroys this component after its list has been set, leaving the
        // collection with a list that has no living owner.
        juce::Component gone;
        root.addChildComponent (gone);
        root.css.setComponentStyleSheet (&gone, ".a { color: red; }", parseCollection (".a { color: red; }"));
    }

    juce::Component named, other;
    root.addChildComponent (named);
    root.addChildComponent (other);
    ComponentStyleProperties::writeSelectorsToProperties (named, { ".a" });
    ComponentStyleProperties::writeSelectorsToProperties (other, { ".a" });

    root.css.addSheetsFrom (parseCollection (".a { color: blue; }"), &named);

    // The count stays at one because the list of the deleted component is gone and the named
    // component has got a new one.
    EXPECT_EQ (root.css.getNumComponentSheetLists(), 1u);
    ASSERT_NE (root.css.getForComponent (&named), nullptr);
    EXPECT_EQ (root.css.getForComponent (&named)->getPropertyValueString ({ "color", 0 }), "0xFF0000FF");

    // This call names the other component, but the sheets join the list that named already has.
    // The count therefore stays at one, and named turns from blue to lime.
    root.css.addSheetsFrom (parseCollection (".a { color: lime; }"), &other);
    EXPECT_EQ (root.css.getNumComponentSheetLists(), 1u) << "a list is left: the sheets join it";
    EXPECT_EQ (root.css.getForComponent (&named)->getPropertyValueString ({ "color", 0 }), "0xFF00FF00");
}

TEST (StyleSheetCollection, TheSheetListsOfDeletedComponentsAreDropped)
{
    Root root;

    for (int i = 0; i < 1000; ++i)
    {
        juce::Component c;
        root.addChildComponent (c);
        root.css.setComponentStyleSheet (&c, ".a { color: red; }", parseCollection (".a { color: red; }"));
    }

    juce::Component live;
    root.addChildComponent (live);
    root.css.setComponentStyleSheet (&live, ".a { color: blue; }", parseCollection (".a { color: blue; }"));
    ComponentStyleProperties::writeSelectorsToProperties (live, { ".a" });

    // Of 1001 lists set, only the one whose component still exists is left, and the lookups below
    // show that it still works.
    EXPECT_EQ (root.css.getNumComponentSheetLists(), 1u);
    ASSERT_NE (root.css.getForComponent (&live), nullptr);
    EXPECT_EQ (root.css.getForComponent (&live)->getPropertyValueString ({ "color", 0 }), "0xFF0000FF");
}

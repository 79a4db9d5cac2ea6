/*
 * Selectors are built here by hand rather than parsed from a style sheet, and their reading,
 * splitting, matching, ranking and comparing are checked. Two helpers turn string literals into
 * the inputs: entries, from which a ComplexSelector is made, and plain lists, which stand for a
 * component or its ancestors. Matching takes the component's own list first and the ancestors'
 * list second, while Specificity takes a complex selector together with the component's list.
 */
#include "ui/css/ComplexSelector.h"

#include <gtest/gtest.h>

using namespace orvo::simple_css;

namespace
{
    // "*" gets its type spelled out, while other texts go through the constructor that reads the
    // kind from the first character, so " " becomes a separator entry. The empty second part
    // leaves the entry without a pseudo state.
    SelectorEntries entriesOf (std::initializer_list<const char*> texts)
    {
        SelectorEntries entries;

        for (auto* t : texts)
            entries.push_back ({ t[0] == '*' ? Selector (SelectorType::All, "*") : Selector (juce::String (t)), {} });

        return entries;
    }

    std::vector<Selector> listOf (std::initializer_list<const char*> texts)
    {
        std::vector<Selector> list;

        for (auto* t : texts)
            list.emplace_back (juce::String (t));

        return list;
    }
}

TEST (Selector, ReadsItsKindFromTheFirstCharacter)
{
    struct Case { const char* text; SelectorType type; const char* name; };
    const Case cases[] = { { ".primary", SelectorType::Class, "primary" }, { "#main", SelectorType::ID, "main" },
                           { "@font-face", SelectorType::AtRule, "font-face" }, { "button", SelectorType::Type, "button" },
                           { " ", SelectorType::Separator, " " } };

    for (auto& c : cases)
    {
        Selector s { juce::String (c.text) };
        EXPECT_EQ (s.type, c.type) << c.text;
        EXPECT_EQ (s.name, c.name) << c.text;
    }

    // With the type given, the first character is dropped only if it is the mark of that type:
    // ".x" gives "x" as a class but stays ".x" as an element type.
    EXPECT_EQ (Selector (SelectorType::Class, ".x").name, "x");
    EXPECT_EQ (Selector (SelectorType::Type, ".x").name, ".x");
    EXPECT_EQ (Selector (ElementType::Button).name, "button");
    EXPECT_EQ (Selector ((ElementType) 40).name, "");
    EXPECT_EQ (Selector (SelectorType::Element, "ab12").toString(), "element(ab12)");
    EXPECT_EQ (Selector (SelectorType::AtRule, "import").toString(), "@import");
}

TEST (ComplexSelector, SplitsAtTheFirstInnerSeparatorOnly)
{
    // The space after "div" splits the selector. The one between ".a" and ".b" opens no further
    // level and the last one is dropped, so the own part holds two selectors and prints without a
    // space.
    ComplexSelector s (entriesOf ({ "div", " ", ".a", " ", ".b", " " }));
    ASSERT_EQ (s.parentSelectors.size(), 1u);
    EXPECT_EQ (s.parentSelectors[0].selector.name, "div");
    ASSERT_EQ (s.thisSelectors.size(), 2u);
    EXPECT_EQ (s.toString(), "div .a.b");

    // A separator with nothing behind it does not split, so "button" stays the own part instead of
    // becoming a parent.
    ComplexSelector trailing (entriesOf ({ "button", " " }));
    EXPECT_TRUE (trailing.parentSelectors.empty());
    EXPECT_EQ (trailing.thisSelectors.size(), 1u);
}

TEST (ComplexSelector, MatchesComponentsByTypeClassAndID)
{
    auto component = listOf ({ "button", ".primary", ".big", "#ok" });

    EXPECT_TRUE (ComplexSelector (entriesOf ({ "*" })).matchesSelectorList ({}, {}));
    EXPECT_TRUE (ComplexSelector (entriesOf ({ "*" })).matchesSelectorList (component, {}));
    EXPECT_TRUE (ComplexSelector (entriesOf ({ "button", ".primary" })).matchesSelectorList (component, {}));
    // Every selector of the own part has to be found in the component's list; "button" alone lacks
    // ".primary".
    EXPECT_FALSE (ComplexSelector (entriesOf ({ "button", ".primary" })).matchesSelectorList (listOf ({ "button" }), {}));

    // ".panel" is looked for among the ancestors, where the additional "div" does no harm.
    ComplexSelector nested (entriesOf ({ ".panel", " ", "button" }));
    EXPECT_TRUE (nested.matchesSelectorList (component, listOf ({ "div", ".panel" })));
    EXPECT_FALSE (nested.matchesSelectorList (component, listOf ({ "div" })));
}

TEST (ComplexSelector, SpecificityCountsTheOwnPartAndRanksAncestorRulesHigher)
{
    auto component = listOf ({ "button", ".a", ".b", "#x" });

    Specificity full (ComplexSelector (entriesOf ({ "button", ".a", ".b", "#x" })), component);
    EXPECT_EQ (full.ids, 1);
    EXPECT_EQ (full.classes, 2);
    EXPECT_EQ (full.types, 1);

    Specificity oneClass (ComplexSelector (entriesOf ({ ".a" })), component);
    EXPECT_EQ (oneClass.classes, 1);
    EXPECT_FALSE (ComplexSelector (entriesOf ({ ".c" })).matchesSelectorList (component, {}));

    // ".panel button" holds no id and still ranks above "#x", whereas in standard CSS the id would
    // win.
    Specificity byId (ComplexSelector (entriesOf ({ "#x" })), component);
    Specificity withAncestor (ComplexSelector (entriesOf ({ ".panel", " ", "button" })), component);
    EXPECT_TRUE (byId < withAncestor);
    EXPECT_TRUE (oneClass < byId);
    EXPECT_TRUE (byId < full);
    // A value is neither below nor above itself, as sorting with a strict order requires.
    EXPECT_FALSE (byId < byId);
    EXPECT_FALSE (byId > byId);

    Specificity debug;
    debug.ids = 2; debug.classes = 1; debug.types = 3;
    EXPECT_EQ (debug.toString(), "t: 3, c: 1, i: 2");
}

TEST (ComplexSelector, EqualityIgnoresFlagsButNotPseudoElements)
{
    // The first two differ only in their flags, 8 and 32, and compare equal. The third also has
    // other flags, but those do not count, so its pseudo element alone makes it unequal.
    SelectorEntries hover { { Selector (juce::String ("button")), PseudoState (8) } };
    SelectorEntries focus { { Selector (juce::String ("button")), PseudoState (32) } };
    SelectorEntries before { { Selector (juce::String ("button")), PseudoState (0, PseudoElementType::Before) } };

    EXPECT_TRUE (ComplexSelector (hover) == ComplexSelector (focus));
    EXPECT_FALSE (ComplexSelector (hover) == ComplexSelector (before));

    auto state = findStateOfSelector (hover, Selector (juce::String ("button")));
    ASSERT_TRUE (state.has_value());
    EXPECT_EQ (state->stateFlags, 8);
    EXPECT_FALSE (findStateOfSelector (hover, Selector (juce::String ("div"))).has_value());
}

/*
 * Checks the built-in style sheet templates on two levels: the CSS text from getTemplate, which is
 * parsed and split into selectors, and the collection from getTemplateCollection, which is asked
 * for the rule and property values of a selector. The helpers turn plain strings into such
 * queries, so the tests compare only strings and booleans. The order of the text carries meaning
 * here: additional style and the bright block must win over the rules before them. The last test
 * builds a side tab component and reads the style it holds after construction.
 */
#include "ui/multipage/StyleSheetTemplates.h"

#include "ui/multipage/ComponentWithSideTab.h"
#include "ui/css/Parser.h"

#include <gtest/gtest.h>

namespace orvo::multipage
{

namespace
{
    using simple_css::Selector;

    // Compares the sheet found for the selector with the one an unknown class gets. This needs the
    // collection to give equal sheets for two selectors that match only the universal rule;
    // otherwise the rows expecting false would fail.
    bool hasRuleFor (const simple_css::StyleSheet::Collection& c, const juce::String& selector)
    {
        // A selector no template styles finds only the universal rule.
        const auto sheet = c.getForSelector (Selector (selector));
        return sheet != nullptr && sheet != c.getForSelector (Selector (".no-template-styles-this"));
    }

    // An empty string stands for "no sheet found", so a missing rule fails a comparison with an
    // expected value instead of dereferencing null.
    juce::String valueOf (const simple_css::StyleSheet::Collection& c, const juce::String& selector, const juce::String& property)
    {
        if (auto sheet = c.getForSelector (Selector (selector)))
            return sheet->getPropertyValue ({ property, 0 }).valueText;

        return {};
    }

    /** The selectors of each rule of the text, one entry per selector of a group. */
    juce::StringArray selectorsOf (const juce::String& css)
    {
        // Example: "th, td { x } .a { y }" splits at the closing braces into "th, td { x", ".a {
        // y" and a blank rest, which gives th, td and .a. This works for flat rules only, as
        // nested braces would be cut apart.
        juce::StringArray result;

        for (const auto& rule : juce::StringArray::fromTokens (css, "}", ""))
        {
            const auto head = rule.upToFirstOccurrenceOf ("{", false, false).trim();

            for (const auto& s : juce::StringArray::fromTokens (head, ",", ""))
                if (s.trim().isNotEmpty())
                    result.addIfNotAlreadyThere (s.trim());
        }

        return result;
    }
}

TEST (StyleSheetTemplates, EveryTemplateParsesWithoutFailure)
{
    // Starts at -1 and includes numTemplates itself, so numbers outside the list must also give
    // non-empty CSS that parses.
    for (int i = -1; i <= StyleSheetTemplates::numTemplates; ++i)
    {
        simple_css::Parser parser (StyleSheetTemplates::getTemplate (i));
        const auto result = parser.parse();
        EXPECT_TRUE (result.wasOk()) << i << ": " << result.getErrorMessage();
        EXPECT_TRUE (parser.getCSSValues().isNotEmpty()) << i;
    }
}

TEST (StyleSheetTemplates, EachTemplateHoldsItsBlocks)
{
    struct Case { int number; const char* selector; bool present; };

    // The rows with 99 pin down what an unknown number gives: it has "th", which None lacks, and
    // no ".toggle-button", which Dark has.
    const Case cases[] = {
        { StyleSheetTemplates::None, "#title", true },
        { StyleSheetTemplates::None, "th", false },
        { StyleSheetTemplates::None, ".popup", false },
        { StyleSheetTemplates::None, ".error", false },
        { StyleSheetTemplates::PropertyEditor, ".error", true },
        { StyleSheetTemplates::PropertyEditor, ".toggle-button", false },
        { StyleSheetTemplates::RawHTML, ".tag-list", true },
        { StyleSheetTemplates::Dark, ".toggle-button", true },
        { StyleSheetTemplates::Dark, ".no-label", true },
        { StyleSheetTemplates::Dark, ".fold-bar", true },
        { StyleSheetTemplates::Dark, ".nav-button", false },
        { StyleSheetTemplates::Bright, ".nav-button", true },
        { StyleSheetTemplates::ModalPopup, "#subtitle", true },
        { StyleSheetTemplates::ModalPopup, ".modal-popup", true },
        { 99, "th", true },
        { 99, ".toggle-button", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (hasRuleFor (StyleSheetTemplates::getTemplateCollection (c.number, {}), c.selector), c.present)
            << c.number << " " << c.selector;
}

TEST (StyleSheetTemplates, BrightHoldsEverySelectorOfDarkAndComesLast)
{
    const auto dark = StyleSheetTemplates::getTemplate (StyleSheetTemplates::Dark);
    const auto bright = StyleSheetTemplates::getTemplate (StyleSheetTemplates::Bright);

    // Bright is the text of Dark with more behind it, so a change to the dark blocks reaches both
    // templates.
    EXPECT_TRUE (bright.startsWith (dark));

    const auto brightSelectors = selectorsOf (bright);

    for (const auto& s : selectorsOf (dark))
        EXPECT_TRUE (brightSelectors.contains (s)) << s;

    // The bright block follows the common blocks, so its error tint wins over theirs.
    const auto collection = StyleSheetTemplates::getTemplateCollection (StyleSheetTemplates::Bright, {});
    const auto darkCollection = StyleSheetTemplates::getTemplateCollection (StyleSheetTemplates::Dark, {});
    EXPECT_NE (valueOf (collection, ".error", "background-color"), valueOf (darkCollection, ".error", "background-color"));
    EXPECT_EQ (valueOf (collection, "body", "background-color"), "0xFFCCCCCF");
}

TEST (StyleSheetTemplates, AdditionalStyleOverridesTheTemplate)
{
    const auto plain = StyleSheetTemplates::getTemplateCollection (StyleSheetTemplates::Dark, {});
    const auto styled = StyleSheetTemplates::getTemplateCollection (StyleSheetTemplates::Dark, "#footer { background: #123456; }");

    EXPECT_NE (valueOf (plain, "#footer", "background-color"), valueOf (styled, "#footer", "background-color"));
    // The shorthand "background" is read back as background-color. Colours come as 0x text with
    // the alpha first, so #123456 without an alpha becomes 0xff123456; lower case makes the check
    // independent of how hex digits are written.
    EXPECT_EQ (valueOf (styled, "#footer", "background-color").toLowerCase(), "0xff123456");
}

TEST (StyleSheetTemplates, NamesMatchExactly)
{
    // The numbers are positions in the name list. A different case or an empty name gives -1
    // rather than a near match.
    EXPECT_EQ (StyleSheetTemplates::getTemplateIndex ("Dark"), 3);
    EXPECT_EQ (StyleSheetTemplates::getTemplateIndex ("Property Editor"), 1);
    EXPECT_EQ (StyleSheetTemplates::getTemplateIndex ("ModalPopup"), 5);
    EXPECT_EQ (StyleSheetTemplates::getTemplateIndex ("dark"), -1);
    EXPECT_EQ (StyleSheetTemplates::getTemplateIndex (""), -1);
}

TEST (ComponentWithSideTab, HoldsThePropertyEditorStyle)
{
    struct Host  : public ComponentWithSideTab
    {
        // Both overrides do nothing, so the style checked below comes from the base class alone.
        bool setSideTab (State*, Dialog*) override { return false; }
        void refreshSideTab() override {}
    };

    Host host;
    EXPECT_EQ (host.getMainState(), nullptr);
    EXPECT_EQ (valueOf (host.propertyEditorStyle, "body", "font-size"), "14px");
    EXPECT_TRUE (hasRuleFor (host.propertyEditorStyle, "#header"));
}

} // namespace orvo::multipage

#pragma once

#include "ui/multipage/State.h"

namespace orvo::multipage
{

/** Pairs of identifiers searched in insertion order, first member before second. */
struct IdentifierPairList
{
    void add (const juce::Identifier& first, const juce::Identifier& second)   { pairs.add ({ first, second }); }

    /** 0 when the id is the first member of a pair, 1 when it is the second, 2 when neither. */
    int getSide (const juce::Identifier& id) const;

    /** The other member of the first pair holding the id, or the null identifier. */
    juce::Identifier getPartner (const juce::Identifier& id) const;

    void clear()   { pairs.clear(); }

    juce::Array<std::pair<juce::Identifier, juce::Identifier>> pairs;
};

/** The collected style and script parts of an HTML head. */
struct HtmlConversionContext
{
    void appendToHead (int part, const juce::String& text)   { (part == 0 ? styleText : scriptText) += text; }

    simple_css::StyleSheet::Collection collection;
    juce::String styleText, scriptText;
};

/** Turns well-formed HTML into element descriptions: each known tag becomes an element type,
    each known attribute a property, and the head's styles and scripts are collected. Unknown
    tags are dropped with everything inside them.
*/
class HtmlConverter
{
public:
    using LinkResolver = simple_css::StyleSheet::Collection::DataProvider;

    HtmlConverter();

    /** The description of the element, or undefined for a tag outside the table. */
    juce::var convert (const juce::XmlElement& e, LinkResolver* resolver, HtmlConversionContext& context) const;

    /** Fills Columns and Items of a Table description from the table's rows. */
    void convertTable (const juce::XmlElement& e, juce::DynamicObject& description) const;

    std::unique_ptr<HtmlConversionContext> convertHead (const juce::XmlElement& head, LinkResolver* resolver) const;

    /** Parses the styles, resolves their at-rules, then runs the script in the state's engine. */
    static juce::Result applyHead (HtmlConversionContext& context, LinkResolver* resolver, State& state);

    const IdentifierPairList& getAttributeTable() const noexcept   { return attributeTable; }

private:
    IdentifierPairList tagTable, attributeTable;
};

} // namespace orvo::multipage

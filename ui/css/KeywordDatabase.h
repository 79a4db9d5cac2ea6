#pragma once

#include <unordered_set>

#include <juce_core/juce_core.h>

#include <map>

namespace orvo::simple_css
{

/** The lists of the vocabulary; the index selects a list of the database. */
enum class KeywordType
{
    Type = 0,
    Property,
    PseudoClass,
    AtRule,
    Keywords,
    Expression,
    NumKeywords,
    Undefined
};

/** The element kinds that components map to. */
enum class ElementType
{
    Body = 0, Button, TextInput, Paragraph, Selector, Panel, Ruler, Image, Table,
    TableHeader, TableRow, TableCell, Label, Headline1, Headline2, Headline3, Headline4,
    Progress, Scrollbar, numElementTypes
};

/** The pseudo-class bits; a component in several states carries their bitwise or. */
namespace PseudoClassState
{
enum Flags : int
{
    None = 0,
    First = 1,
    Last = 2,
    Root = 4,
    Hover = 8,
    Active = 16,
    Focus = 32,
    Disabled = 64,
    Hidden = 128,
    Checked = 256,
    Empty = 512
};
}

/** The parts of an element that a rule can address after "::"; All is only a query argument. */
enum class PseudoElementType
{
    None = 0,
    Before,
    After,
    Before2,
    After2,
    All
};

//==============================================================================
/** The closed vocabulary of the style-sheet language, shared by the whole engine.

    The tokeniser colours with it, the parser warns about names outside it and the style sheets
    read keyword indexes from it. It never changes after construction; holders share one
    instance through a juce::SharedResourcePointer.
*/
class KeywordDatabase
{
public:
    KeywordDatabase();

    using KeywordMap = std::map<juce::String, juce::StringArray>;

    //==============================================================================
    /** The first of the lists 0 to 5 holding the text exactly, else Undefined. */
    KeywordType getKeywordType (const juce::String& text) const;

    /** The list of a type 0 to 5; an empty list for any other type. */
    const juce::StringArray& getList (KeywordType type) const;

    /** True when the list of the type holds the text exactly (a look-up, not a search). */
    bool isInList (KeywordType type, const juce::String& text) const;

    /** The constants of a property (or its functions when it has no constants); empty for a
        name outside the property list.
    */
    juce::StringArray getValuesForProperty (const juce::String& propertyName) const;

    static juce::String getKeywordTypeName (KeywordType type);

    const KeywordMap& getKeywordMap() const noexcept            { return keywordMap; }
    const KeywordMap& getExpressionMap() const noexcept         { return expressionMap; }
    const juce::StringArray& getInheritedProperties() const noexcept { return inheritedProperties; }

    /** The developer's listing of the whole vocabulary. */
    juce::String printPropertyReport() const;

private:
    KeywordMap keywordMap;
    KeywordMap expressionMap;
    juce::StringArray lists[(int) KeywordType::NumKeywords];
    std::unordered_set<juce::String> listSets[(int) KeywordType::NumKeywords];
    juce::StringArray inheritedProperties;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeywordDatabase)
};

/** The shared database: the first holder builds it, the last one deletes it. */
using SharedKeywordDatabase = juce::SharedResourcePointer<KeywordDatabase>;

//==============================================================================
/** The names of the set bits in the table's order (":hover:focus"); empty for 0. */
juce::String pseudoClassStateToString (int state);

/** The first nine flags whose names occur anywhere in the text; ":empty" is never read. */
int pseudoClassStateFromString (const juce::String& text);

/** "before", "after", "before2", "after2"; "Unknown" for any other value. */
juce::String getPseudoElementName (PseudoElementType type);

/** The element name of an ElementType; empty outside the table. */
juce::String getElementTypeName (ElementType type);

} // namespace orvo::simple_css

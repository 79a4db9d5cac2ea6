/*
 * Holds the CSS names known here and answers questions about them. The constructor fills an
 * ordered list for a keyword type, copies the lists into sets for lookup, and maps properties to
 * their fixed values or expression names; the query methods just read these tables. The free
 * functions at the end work without the database: they turn pseudo-class bit masks into text and
 * back, and enum values into names.
 */
#include "ui/css/KeywordDatabase.h"

namespace orvo::simple_css
{

namespace
{
    // A name's position is its bit in the state mask: ":hover" at index 3 has the value 8.
    // Reordering the array or inserting a name changes what an existing mask prints and what a
    // text is read as.
    const char* const pseudoClassNames[] = { ":first-child", ":last-child", ":root", ":hover", ":active",
                                             ":focus", ":disabled", ":hidden", ":checked", ":empty" };

    // Indexed by the value of ElementType, so the order must follow that enum. The Type list in
    // the constructor has the same names in another order and cannot stand in for this array.
    const char* const elementTypeNames[] = { "body", "button", "input", "p", "select", "div", "hr", "img",
                                             "table", "th", "tr", "td", "label", "h1", "h2", "h3", "h4",
                                             "progress", "scrollbar" };

    // ":empty" is only ever set by the renderer and the parser, never read from a state text.
    constexpr int numReadablePseudoClasses = 9;
}

KeywordDatabase::KeywordDatabase()
{
    // getValuesForProperty() returns these values in the order given here. No property has an
    // entry in both this map and expressionMap, so neither hides the other.
    keywordMap["align-content"]   = { "stretch", "flex-start", "flex-end", "center" };
    keywordMap["align-items"]     = { "stretch", "flex-start", "flex-end", "center" };
    keywordMap["align-self"]      = { "auto", "flex-start", "flex-end", "center", "stretch" };
    keywordMap["background-size"] = { "fill", "contain", "cover", "none", "scale-down" };
    keywordMap["box-sizing"]      = { "initial", "content-box", "border-box" };
    keywordMap["cursor"]          = { "default", "pointer", "wait", "crosshair", "text", "copy", "grabbing" };
    keywordMap["flex-direction"]  = { "row", "row-reverse", "column", "column-reverse" };
    keywordMap["flex-wrap"]       = { "nowrap", "wrap", "wrap-reverse" };
    keywordMap["font-style"]      = { "normal", "italic" };
    keywordMap["font-weight"]     = { "default", "normal", "unset", "400", "bold", "bolder", "500", "600", "700", "800", "900" };
    keywordMap["justify-content"] = { "flex-start", "flex-end", "center", "space-between", "space-around" };
    keywordMap["object-fit"]      = { "fill", "contain", "cover", "none", "scale-down" };
    keywordMap["position"]        = { "initial", "relative", "absolute", "fixed" };
    keywordMap["text-transform"]  = { "none", "capitalize", "uppercase", "lowercase" };
    keywordMap["transition"]      = { "linear", "ease", "ease-in", "ease-in-out" };

    expressionMap["color"]     = { "rgba", "rgb", "hsl", "linear-gradient", "color-mix" };
    expressionMap["transform"] = { "none", "matrix", "translate", "translateX", "translateY", "translateZ",
                                   "scale", "scaleX", "scaleY", "scaleZ", "rotate", "rotateX", "rotateY",
                                   "rotateZ", "skew", "skewX", "skewY" };

    lists[(int) KeywordType::Type] = { "button", "body", "div", "select", "img", "input", "hr", "label", "table",
                                       "th", "tr", "td", "p", "progress", "scrollbar", "h1", "h2", "h3", "h4" };

    // This list also gates getValuesForProperty(): a property with values in one of the maps above
    // gives an empty result unless its name is listed here too.
    lists[(int) KeywordType::Property] = {
        "::selection", "align-items", "align-content", "align-self", "background", "background-color",
        "background-size", "background-position", "background-image", "border", "border-width", "border-style",
        "border-color", "border-radius", "border-top-left-radius", "border-top-right-radius",
        "border-bottom-left-radius", "border-bottom-right-radius", "bottom", "box-shadow", "box-sizing", "color",
        "content", "caret-color", "cursor", "display", "flex-wrap", "flex-direction", "flex-grow", "flex-shrink",
        "flex-basis", "font-family", "font-size", "font-weight", "font-stretch", "gap", "height",
        "justify-content", "left", "letter-spacing", "margin", "margin-top", "margin-left", "margin-right",
        "margin-bottom", "min-width", "max-width", "min-height", "max-height", "opacity", "object-fit", "order",
        "overflow", "padding", "padding-top", "padding-left", "padding-right", "padding-bottom", "position",
        "right", "text-align", "text-transform", "text-shadow", "transition", "transform", "top",
        "vertical-align", "width" };

    // Unlike pseudoClassNames, these names have no colon, and "before" and "after" count as
    // pseudo-classes here although they also have a PseudoElementType.
    lists[(int) KeywordType::PseudoClass] = { "hover", "active", "focus", "disabled", "hidden", "before", "after",
                                              "root", "checked", "first-child", "last-child" };

    // The @ sign is part of the name, so "import" alone is not found.
    lists[(int) KeywordType::AtRule] = { "@font-face", "@import" };
    lists[(int) KeywordType::Expression] = { "calc", "clamp", "min", "max" };

    inheritedProperties = { "color", "cursor", "font-family", "font-size", "font-style", "font-variant",
                            "font-weight", "font", "letter-spacing", "opacity", "text-align", "text-transform" };

    // This must come after all lists are filled. A name added to a list later would show up in
    // getList(), but isInList() and getKeywordType() would not find it, as they search the sets.
    for (int i = 0; i < (int) KeywordType::NumKeywords; ++i)
        listSets[i].insert (lists[i].begin(), lists[i].end());
}

bool KeywordDatabase::isInList (KeywordType type, const juce::String& text) const
{
    auto index = (int) type;
    // The range check comes first, so a type outside the array gives false instead of reading past
    // its end.
    return juce::isPositiveAndBelow (index, (int) KeywordType::NumKeywords) && listSets[index].count (text) != 0;
}

KeywordType KeywordDatabase::getKeywordType (const juce::String& text) const
{
    // The lowest type number wins if a name is in several lists. "hover" gives PseudoClass and
    // "min" gives Expression, while ":hover" with its colon gives Undefined.
    for (int i = 0; i < (int) KeywordType::NumKeywords; ++i)
        if (listSets[i].count (text) != 0)
            return (KeywordType) i;

    return KeywordType::Undefined;
}

const juce::StringArray& KeywordDatabase::getList (KeywordType type) const
{
    // The result is a reference, so the fallback for a type out of range has to outlive the call;
    // hence the static.
    static const juce::StringArray empty;
    auto index = (int) type;
    return juce::isPositiveAndBelow (index, (int) KeywordType::NumKeywords) ? lists[index] : empty;
}

juce::StringArray KeywordDatabase::getValuesForProperty (const juce::String& propertyName) const
{
    // The comparison is case-sensitive, so "Color" gives nothing. An empty result does not prove
    // that a property is unknown: "width" is listed but has no entry in either map.
    if (! lists[(int) KeywordType::Property].contains (propertyName, false))
        return {};

    if (auto k = keywordMap.find (propertyName); k != keywordMap.end())
        return k->second;

    if (auto e = expressionMap.find (propertyName); e != expressionMap.end())
        return e->second;

    return {};
}

juce::String KeywordDatabase::getKeywordTypeName (KeywordType type)
{
    switch (type)
    {
        case KeywordType::Type:         return "type";
        case KeywordType::Property:     return "property";
        case KeywordType::PseudoClass:  return "pseudo-class";
        case KeywordType::AtRule:       return "at-rule";
        case KeywordType::Keywords:     return "keywords";
        case KeywordType::Expression:   return "expression";
        case KeywordType::NumKeywords:  return "numKeywords";
        case KeywordType::Undefined:    break;
    }

    return "undefined";
}

juce::String KeywordDatabase::printPropertyReport() const
{
    juce::String report;
    auto line = [&report] (const juce::String& s) { report << s << "\n"; };

    line ("CSS Property report");
    line ("-------------------");
    line ({});

    // At-rules are left out of the report.
    for (auto type : { KeywordType::Type, KeywordType::PseudoClass, KeywordType::Expression, KeywordType::Property })
    {
        line ("supported " + getKeywordTypeName (type) + " ids:");

        for (auto& name : getList (type))
            line ("- " + name);
    }

    auto writeMap = [&line] (const juce::String& title, const KeywordMap& map)
    {
        line (title);

        for (auto& [property, values] : map)
        {
            // Each property becomes one line, such as "- flex-wrap: nowrap wrap wrap-reverse".
            juce::String s = "- " + property + ":";

            for (auto& v : values)
                s << " " << v;

            line (s);
        }
    };

    writeMap ("supported property constants: ", keywordMap);
    writeMap ("supported property expressions: ", expressionMap);
    return report;
}

//==============================================================================
juce::String pseudoClassStateToString (int state)
{
    juce::String s;

    // Names are joined in bit order without a separator, as each brings its own colon: state 24 (8
    // + 16) gives ":hover:active", and 0 gives an empty string.
    for (int i = 0; i < (int) std::size (pseudoClassNames); ++i)
        if ((state & (1 << i)) != 0)
            s << pseudoClassNames[i];

    return s;
}

int pseudoClassStateFromString (const juce::String& text)
{
    int state = 0;

    // This is a plain substring search, so the order of the names and any text around them do not
    // matter: "button:active:hover" gives 16 + 8 = 24. A mask that goes through text and back
    // loses its ":empty" bit: 520 prints as ":hover:empty" and is read as 8.
    for (int i = 0; i < numReadablePseudoClasses; ++i)
        if (text.contains (pseudoClassNames[i]))
            state |= (1 << i);

    return state;
}

juce::String getPseudoElementName (PseudoElementType type)
{
    switch (type)
    {
        case PseudoElementType::Before:   return "before";
        case PseudoElementType::After:    return "after";
        case PseudoElementType::Before2:  return "before2";
        case PseudoElementType::After2:   return "after2";
        // None and All name no single pseudo-element, so they share the fallback below.
        case PseudoElementType::None:
        case PseudoElementType::All:      break;
    }

    return "Unknown";
}

juce::String getElementTypeName (ElementType type)
{
    auto index = (int) type;
    // Value 3 gives "p". A value that is negative or past the end of the array gives an empty
    // string, so callers can test for that.
    return juce::isPositiveAndBelow (index, (int) std::size (elementTypeNames)) ? juce::String (elementTypeNames[index])
                                                                               : juce::String();
}

} // namespace orvo::simple_css

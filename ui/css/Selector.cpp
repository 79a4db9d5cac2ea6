/*
 * Turns selector text or a typed name into a kind plus a bare name, compares two such selectors,
 * and looks up the pseudo state that a rule's entries attach to one. Prefixes are stripped on
 * construction because equality compares the stored names, so "#ok" and (ID, "ok") come out equal.
 */
#include "ui/css/Selector.h"

namespace orvo::simple_css
{

Selector::Selector (const juce::String& text)
{
    auto first = text[0];

    switch (first)
    {
        case ' ': type = SelectorType::Separator; name = " "; return;
        case '#': type = SelectorType::ID; break;
        case '.': type = SelectorType::Class; break;
        case '@': type = SelectorType::AtRule; break;
        default:  type = SelectorType::Type; name = text; return;
    }

    // Keeps at most 999 characters after the prefix; ".box " gives "box".
    name = text.substring (1, 1000).trim();
}

Selector::Selector (SelectorType t, const juce::String& n)
    : type (t), name (n)
{
    if ((type == SelectorType::Class && name.startsWithChar ('.'))
         || (type == SelectorType::ID && name.startsWithChar ('#')))
        name = name.substring (1);
}

Selector::Selector (ElementType t)
    : type (SelectorType::Type), name (getElementTypeName (t))
{
}

juce::String Selector::toString() const
{
    switch (type)
    {
        case SelectorType::Class:     return "." + name;
        case SelectorType::ID:        return "#" + name;
        case SelectorType::Element:   return "element(" + name + ")";
        case SelectorType::AtRule:    return "@" + name;
        case SelectorType::Separator: return " " + name;
        case SelectorType::None:
        case SelectorType::Type:
        case SelectorType::All:       break;
    }

    return name;
}

bool selectorMatches (const Selector& a, const Selector& b)
{
    if (a.type == SelectorType::All || b.type == SelectorType::All)
        return true;

    return a == b;
}

// Entry order decides: the scan stops at the first match, so a universal entry hides the states of
// those behind it. The optional keeps a match without flags apart from no match.
std::optional<PseudoState> findStateOfSelector (const SelectorEntries& entries, const Selector& s)
{
    for (auto& e : entries)
        if (selectorMatches (e.selector, s))
            return e.state;

    return std::nullopt;
}

} // namespace orvo::simple_css

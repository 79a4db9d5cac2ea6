#pragma once

#include "ui/css/KeywordDatabase.h"

#include <optional>

namespace orvo::simple_css
{

enum class SelectorType
{
    None = 0,
    Type,
    Class,
    ID,
    Element,
    AtRule,
    All,
    Separator
};

/** The pseudo-class flags and pseudo element that a rule's selector entry (or a query) names. */
struct PseudoState
{
    PseudoState() = default;
    PseudoState (int flags) noexcept : stateFlags (flags) {}
    PseudoState (int flags, PseudoElementType e) noexcept : stateFlags (flags), element (e) {}

    bool operator== (const PseudoState& other) const noexcept  { return stateFlags == other.stateFlags && element == other.element; }

    int stateFlags = 0;
    PseudoElementType element = PseudoElementType::None;
};

//==============================================================================
/** One simple selector: an element type, class, ID, at-rule, the universal selector or the
    space between the ancestor part and the own part of a rule. Names hold no prefix and
    compare case-sensitively.
*/
struct Selector
{
    Selector() = default;

    /** Reads the kind from the first character: " ", "#", "." and "@"; anything else is a type. */
    explicit Selector (const juce::String& text);

    /** Drops a leading "." of a class name and "#" of an ID. */
    Selector (SelectorType type, const juce::String& name);

    explicit Selector (ElementType type);

    juce::String toString() const;

    bool operator== (const Selector& other) const noexcept   { return type == other.type && name == other.name; }

    SelectorType type = SelectorType::None;
    juce::String name;
};

/** True when either selector is the universal one, else when kinds and names are equal. */
bool selectorMatches (const Selector& a, const Selector& b);

/** One entry of a compound selector. */
struct SelectorEntry
{
    Selector selector;
    PseudoState state;
};

using SelectorEntries = std::vector<SelectorEntry>;

/** The state of the first entry whose selector matches, or nothing. */
std::optional<PseudoState> findStateOfSelector (const SelectorEntries& entries, const Selector& s);

} // namespace orvo::simple_css

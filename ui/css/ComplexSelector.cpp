#include "ui/css/ComplexSelector.h"

namespace orvo::simple_css
{

ComplexSelector::ComplexSelector (const SelectorEntries& entries)
{
    SelectorEntries collected;
    bool hasSplit = false;

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];

        if (e.selector.type == SelectorType::Separator)
        {
            if (! hasSplit && i + 1 < entries.size())
            {
                parentSelectors = std::move (collected);
                collected = {};
                hasSplit = true;
            }

            continue;
        }

        collected.push_back (e);
    }

    thisSelectors = std::move (collected);
}

ComplexSelector::ComplexSelector (const Selector& s)
{
    thisSelectors.push_back ({ s, {} });
}

bool ComplexSelector::partMatches (const SelectorEntries& part, const std::vector<Selector>& list)
{
    for (auto& e : part)
    {
        if (e.selector.type == SelectorType::All)
            continue;

        bool found = false;

        for (auto& s : list)
        {
            if (s.type == SelectorType::All || s == e.selector)
            {
                found = true;
                break;
            }
        }

        if (! found)
            return false;
    }

    return true;
}

bool ComplexSelector::matchesSelectorList (const std::vector<Selector>& componentSelectors,
                                           const std::vector<Selector>& parents) const
{
    if (! partMatches (thisSelectors, componentSelectors))
        return false;

    return parentSelectors.empty() || partMatches (parentSelectors, parents);
}

bool ComplexSelector::operator== (const ComplexSelector& other) const
{
    auto samePart = [] (const SelectorEntries& a, const SelectorEntries& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (! (a[i].selector == b[i].selector) || a[i].state.element != b[i].state.element)
                return false;

        return true;
    };

    return samePart (parentSelectors, other.parentSelectors) && samePart (thisSelectors, other.thisSelectors);
}

juce::String ComplexSelector::toString() const
{
    juce::String s;

    for (auto& e : parentSelectors)
        s << e.selector.toString();

    if (! parentSelectors.empty())
        s << " ";

    for (auto& e : thisSelectors)
        s << e.selector.toString();

    return s;
}

//==============================================================================
ComplexSelector::Specificity::Specificity (const ComplexSelector& selector, const std::vector<Selector>& list)
    : hasParentSelectors (! selector.parentSelectors.empty())
{
    auto firstOfType = [&selector] (SelectorType t) -> const Selector*
    {
        for (auto& e : selector.thisSelectors)
            if (e.selector.type == t)
                return &e.selector;

        return nullptr;
    };

    for (auto& s : list)
    {
        if (s.type == SelectorType::ID)
        {
            if (auto id = firstOfType (SelectorType::ID); id != nullptr && id->name == s.name)
                ++ids;
        }
        else if (s.type == SelectorType::Type)
        {
            if (auto t = firstOfType (SelectorType::Type); t != nullptr && t->name == s.name)
                ++types;
        }
        else if (s.type == SelectorType::Class)
        {
            for (auto& e : selector.thisSelectors)
            {
                if (e.selector.type == SelectorType::Class && e.selector.name == s.name)
                {
                    ++classes;
                    break;
                }
            }
        }
    }
}

bool ComplexSelector::Specificity::operator< (const Specificity& other) const noexcept
{
    if (hasParentSelectors != other.hasParentSelectors)
        return ! hasParentSelectors;

    if (ids != other.ids)         return ids < other.ids;
    if (classes != other.classes) return classes < other.classes;
    return types < other.types;
}

juce::String ComplexSelector::Specificity::toString() const
{
    return "t: " + juce::String (types) + ", " + "c: " + juce::String (classes) + ", " + "i: " + juce::String (ids);
}

} // namespace orvo::simple_css

#pragma once

#include "ui/css/Selector.h"

namespace orvo::simple_css
{

/** The compound selector of one rule: an optional ancestor part and the part that must match
    the component itself. The collection matches it against a component's selectors and ranks
    the matches by their Specificity.
*/
class ComplexSelector  : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComplexSelector>;
    using List = juce::ReferenceCountedArray<ComplexSelector>;

    /** Entries before the first separator that is not the last entry form the ancestor part;
        later separators are dropped.
    */
    explicit ComplexSelector (const SelectorEntries& entries);
    explicit ComplexSelector (const Selector& s);

    //==============================================================================
    /** How well one compound selector fits one component; the collection applies the matches
        of a component in ascending order so that the more specific rule wins.
    */
    struct Specificity
    {
        Specificity() = default;
        Specificity (const ComplexSelector& selector, const std::vector<Selector>& componentSelectors);

        bool operator< (const Specificity& other) const noexcept;
        bool operator> (const Specificity& other) const noexcept   { return other < *this; }

        juce::String toString() const;

        int ids = 0, classes = 0, types = 0;
        bool hasParentSelectors = false;
    };

    //==============================================================================
    /** The own part against the component's selectors and, when there is one, the ancestor part
        against the selectors of its ancestors.
    */
    bool matchesSelectorList (const std::vector<Selector>& componentSelectors,
                              const std::vector<Selector>& parentSelectors) const;

    /** The same parts with the same kinds, names and pseudo elements; flags are not compared. */
    bool operator== (const ComplexSelector& other) const;

    juce::String toString() const;

    /** True when the part is matched by the list (an empty part matches anything). */
    static bool partMatches (const SelectorEntries& part, const std::vector<Selector>& list);

    SelectorEntries parentSelectors;
    SelectorEntries thisSelectors;

private:
    JUCE_LEAK_DETECTOR (ComplexSelector)
};

using Specificity = ComplexSelector::Specificity;

} // namespace orvo::simple_css

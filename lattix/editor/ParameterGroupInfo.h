#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

namespace lattix
{

/** How the parameters of a "Parameters" tree fall into pages and titled sub-groups, from their
    "Page" and "SubGroup" names: pages and sub-groups in the order they first appear, and the
    parameter indexes of each (page, sub-group). A parameter without a page belongs to the page
    with the empty name. A snapshot; build a new one when the tree changes.
*/
struct ParameterGroupInfo
{
    struct SubGroup
    {
        juce::String name;
        juce::Array<int> parameterIndexes;
    };

    struct Page
    {
        juce::String name;
        std::vector<SubGroup> subGroups;
    };

    ParameterGroupInfo() = default;
    explicit ParameterGroupInfo (const juce::ValueTree& parametersTree);

    /** Some parameter names a page or a sub-group. */
    bool hasGroups = false;

    /** Some parameter names a sub-group. */
    bool hasSubGroups = false;

    std::vector<Page> pages;
};

} // namespace lattix

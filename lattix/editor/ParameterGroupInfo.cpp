/*
 * Sorts a tree's parameters into pages and sub-groups in one pass, adding a page or sub-group the
 * first time its name turns up.
 */
#include "lattix/editor/ParameterGroupInfo.h"

namespace lattix
{

ParameterGroupInfo::ParameterGroupInfo (const juce::ValueTree& parametersTree)
{
    for (int i = 0; i < parametersTree.getNumChildren(); ++i)
    {
        const auto p = parametersTree.getChild (i);
        const auto pageName = p["Page"].toString();
        const auto subGroupName = p["SubGroup"].toString();

        hasGroups = hasGroups || pageName.isNotEmpty() || subGroupName.isNotEmpty();
        hasSubGroups = hasSubGroups || subGroupName.isNotEmpty();

        // Names match across the whole list, not just neighbours: pages A, B, A give A the indexes
        // 0 and 2 and B the index 1.
        auto page = std::find_if (pages.begin(), pages.end(), [&] (const Page& pg) { return pg.name == pageName; });

        if (page == pages.end())
            page = pages.insert (pages.end(), Page { pageName, {} });

        auto sub = std::find_if (page->subGroups.begin(), page->subGroups.end(), [&] (const SubGroup& s) { return s.name == subGroupName; });

        if (sub == page->subGroups.end())
            sub = page->subGroups.insert (page->subGroups.end(), SubGroup { subGroupName, {} });

        sub->parameterIndexes.add (i);
    }
}

} // namespace lattix

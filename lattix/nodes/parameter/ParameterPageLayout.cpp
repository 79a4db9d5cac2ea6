/*
 * Sorts a flat run of parameter descriptions into pages and sub-groups once, in the constructor,
 * and then answers lookups from the result. A first pass decides between the flat list and pages;
 * a second pass carries the current names forward and files the descriptions through
 * getOrCreateSubGroup. The lookups scan by name, with pages in order of first appearance. In a
 * flat layout the constructor leaves pages empty, so name lookups come back empty while
 * getParameters returns the whole list.
 */
#include "lattix/nodes/parameter/ParameterPageLayout.h"

#include <algorithm>

namespace lattix::parameter
{

ParameterPageLayout::ParameterPageLayout (const ParameterInfo::List& descriptions)
{
    // The whole list is checked first, since one late name is enough to put the earlier
    // descriptions on pages too.
    for (const auto& d : descriptions)
    {
        const auto [p, s] = d.getPageAndSubGroup();
        usesPages = usesPages || p.isNotEmpty() || s.isNotEmpty();
    }

    if (! usesPages)
    {
        flatList = descriptions;
        return;
    }

    // Both names outlive a page change: (A, X), ("", ""), (B, "") puts two descriptions in A/X and
    // one in B/X. Descriptions before the first name land under empty names.
    juce::String currentPage, currentSubGroup;

    for (const auto& d : descriptions)
    {
        const auto [p, s] = d.getPageAndSubGroup();

        if (p.isNotEmpty())
            currentPage = p;

        if (s.isNotEmpty())
        {
            currentSubGroup = s;
            hasSubGroups = true;
        }

        getOrCreateSubGroup (currentPage, currentSubGroup).add (d);
    }

    // Sub-groups go before pages, because a page counts as empty only once its last sub-group is
    // gone.
    for (auto& page : pages)
        page.subGroups.erase (std::remove_if (page.subGroups.begin(), page.subGroups.end(),
                                              [] (const SubGroup& g) { return g.parameters.isEmpty(); }),
                              page.subGroups.end());

    pages.erase (std::remove_if (pages.begin(), pages.end(), [] (const Page& p) { return p.subGroups.empty(); }), pages.end());
}

std::unique_ptr<ParameterPageLayout> ParameterPageLayout::createFromParameterTree (const juce::ValueTree& parametersTree)
{
    ParameterInfo::List list;

    for (auto c : parametersTree)
        list.add (ParameterInfo (ParameterData (c)));

    return std::make_unique<ParameterPageLayout> (list);
}

bool ParameterPageLayout::hasPagesOrSubGroups (const juce::ValueTree& parametersTree)
{
    for (auto c : parametersTree)
        if (c[PropertyIds::Page].toString().isNotEmpty() || c[PropertyIds::SubGroup].toString().isNotEmpty())
            return true;

    return false;
}

int ParameterPageLayout::getMaxParametersPerPage() const
{
    if (! usesPages)
        return flatList.size();

    int most = 0;

    for (const auto& page : pages)
    {
        // The count runs across sub-groups: one page with groups of 3 and 2 and another with a
        // single group of 4 give 5.
        int n = 0;

        for (const auto& g : page.subGroups)
            n += g.parameters.size();

        most = juce::jmax (most, n);
    }

    return most;
}

juce::StringArray ParameterPageLayout::getPageNames() const
{
    juce::StringArray names;

    for (const auto& p : pages)
        names.add (p.name);

    return names;
}

juce::StringArray ParameterPageLayout::getSubGroupNames (const juce::String& pageName) const
{
    juce::StringArray names;

    if (auto* p = findPage (pageName))
        for (const auto& g : p->subGroups)
            names.addIfNotAlreadyThere (g.name);

    return names;
}

ParameterInfo::List ParameterPageLayout::getParameters (const juce::String& pageName, const juce::String& subGroupName) const
{
    if (! usesPages)
        return flatList;

    if (auto* p = findPage (pageName))
        for (const auto& g : p->subGroups)
            if (g.name == subGroupName)
                return g.parameters;

    return {};
}

juce::String ParameterPageLayout::getSubGroupNameForParameter (int parameterIndex) const
{
    // A flat layout has no pages to walk, so the result is empty there. If an index occurs twice,
    // the first match in page order wins.
    for (const auto& p : pages)
        for (const auto& g : p.subGroups)
            for (const auto& d : g.parameters)
                if (d.index == parameterIndex)
                    return g.name;

    return {};
}

// The reference points into the vectors, so it holds only until another page or sub-group is
// added; the constructor adds to it at once. A name that returns later, as in pages A, B, A, finds
// its first entry again.
ParameterInfo::List& ParameterPageLayout::getOrCreateSubGroup (const juce::String& pageName, const juce::String& subGroupName)
{
    for (auto& p : pages)
    {
        if (p.name != pageName)
            continue;

        for (auto& g : p.subGroups)
            if (g.name == subGroupName)
                return g.parameters;

        p.subGroups.push_back ({ subGroupName, {} });
        return p.subGroups.back().parameters;
    }

    pages.push_back ({ pageName, { SubGroup { subGroupName, {} } } });
    return pages.back().subGroups.back().parameters;
}

const ParameterPageLayout::Page* ParameterPageLayout::findPage (const juce::String& name) const
{
    for (const auto& p : pages)
        if (p.name == name)
            return &p;

    return nullptr;
}

} // namespace lattix::parameter

#pragma once

#include "lattix/core/parameter/ParameterData.h"

#include <memory>
#include <vector>

namespace lattix::parameter
{

/** A node's parameter descriptions sorted into pages of titled sub-groups, for editors that
    show them as tabs and groups. A description without page or sub-group joins those of the
    one before it; nodes without any keep a flat list. A snapshot, built on the message thread.
*/
class ParameterPageLayout
{
public:
    struct SubGroup
    {
        juce::String name;
        ParameterInfo::List parameters;
    };

    struct Page
    {
        juce::String name;
        std::vector<SubGroup> subGroups;
    };

    explicit ParameterPageLayout (const ParameterInfo::List& descriptions);

    /** One description per child of a node's parameters tree, without callbacks or value names. */
    static std::unique_ptr<ParameterPageLayout> createFromParameterTree (const juce::ValueTree& parametersTree);

    /** True when any child names a page or a sub-group. */
    static bool hasPagesOrSubGroups (const juce::ValueTree& parametersTree);

    /** The flat list's size, or the largest number of parameters on one page. */
    int getMaxParametersPerPage() const;

    juce::StringArray getPageNames() const;

    /** Empty for a page that does not exist. */
    juce::StringArray getSubGroupNames (const juce::String& pageName) const;

    /** The sub-group's descriptions; without pages every description, whatever the names. */
    ParameterInfo::List getParameters (const juce::String& pageName, const juce::String& subGroupName) const;

    /** The sub-group holding the description of that index; empty when none does. */
    juce::String getSubGroupNameForParameter (int parameterIndex) const;

    /** The sub-group's descriptions, made (with its page) at the end when missing. */
    ParameterInfo::List& getOrCreateSubGroup (const juce::String& pageName, const juce::String& subGroupName);

    bool hasSubGroups = false;
    bool usesPages = false;
    ParameterInfo::List flatList;
    std::vector<Page> pages;

private:
    const Page* findPage (const juce::String& name) const;

    JUCE_DECLARE_NON_COPYABLE (ParameterPageLayout)
};

} // namespace lattix::parameter

/*
 * Checks how a list of parameter descriptions, or a parameter tree, is sorted into pages and
 * sub-groups. An empty page or sub-group name means the one before it, so the order of the list
 * decides where a parameter lands. The helper describe builds one description, and namesOf turns a
 * result back into names, which are compared in order.
 */
#include "lattix/nodes/parameter/ParameterPageLayout.h"

#include <gtest/gtest.h>

using lattix::parameter::ParameterInfo;
using lattix::parameter::ParameterPageLayout;

namespace
{
    // Both names are empty by default, so a test spells out a page or sub-group only where it
    // changes.
    ParameterInfo describe (const char* name, int index, const char* page = "", const char* subGroup = "")
    {
        ParameterInfo p (name);
        p.index = index;
        p.setPageAndSubGroup (page, subGroup);
        return p;
    }

    juce::StringArray namesOf (const ParameterInfo::List& list)
    {
        juce::StringArray names;

        for (const auto& p : list)
            names.add (p.getId());

        return names;
    }
}

TEST (ParameterPageLayout, UnnamedDescriptionsJoinThePageBeforeThem)
{
    const ParameterPageLayout layout ({ describe ("A", 0), describe ("B", 1, "Main"), describe ("C", 2) });
    EXPECT_TRUE (layout.usesPages);
    EXPECT_FALSE (layout.hasSubGroups);
    // A comes before any named page and stays under the empty name, which counts as a page of its
    // own.
    EXPECT_EQ (layout.getPageNames(), juce::StringArray ({ "", "Main" }));
    EXPECT_EQ (namesOf (layout.getParameters ("", "")), juce::StringArray ({ "A" }));
    EXPECT_EQ (namesOf (layout.getParameters ("Main", "")), juce::StringArray ({ "B", "C" }));
}

TEST (ParameterPageLayout, SubGroupsNamedAgainCollectTheirDescriptions)
{
    // b and c inherit page P, and c returns to X, where it joins a instead of opening a second X.
    // e, f and g inherit Q.
    const ParameterPageLayout layout ({ describe ("a", 0, "P", "X"), describe ("b", 1, "", "Y"), describe ("c", 2, "", "X"),
                                        describe ("d", 3, "Q"), describe ("e", 4), describe ("f", 5), describe ("g", 6) });
    EXPECT_TRUE (layout.hasSubGroups);
    EXPECT_EQ (layout.getSubGroupNames ("P"), juce::StringArray ({ "X", "Y" }));
    EXPECT_EQ (namesOf (layout.getParameters ("P", "X")), juce::StringArray ({ "a", "c" }));
    EXPECT_EQ (layout.getSubGroupNameForParameter (1), "Y");
    EXPECT_EQ (layout.getSubGroupNameForParameter (4), "X");    // page Q carries the current sub-group on
    EXPECT_TRUE (layout.getSubGroupNameForParameter (99).isEmpty());
    // P holds three descriptions and Q four, d to g, so the larger page decides.
    EXPECT_EQ (layout.getMaxParametersPerPage(), 4);
    EXPECT_TRUE (layout.getSubGroupNames ("Nothing").isEmpty());
    EXPECT_TRUE (layout.getParameters ("P", "Z").isEmpty());
}

TEST (ParameterPageLayout, WithoutPagesEveryNameGivesTheFlatList)
{
    const ParameterPageLayout layout ({ describe ("A", 0), describe ("B", 1) });
    EXPECT_FALSE (layout.usesPages);
    // With no pages the two names are ignored, even ones that don't exist.
    EXPECT_EQ (namesOf (layout.getParameters ("any", "thing")), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (layout.getMaxParametersPerPage(), 2);

    // a sub-group alone turns pages on
    const ParameterPageLayout grouped (ParameterInfo::List { describe ("A", 0, "", "G") });
    EXPECT_TRUE (grouped.usesPages);
    EXPECT_EQ (grouped.getPageNames(), juce::StringArray ({ "" }));
}

TEST (ParameterPageLayout, ParameterTreesGiveTheirPagesInChildOrder)
{
    juce::ValueTree parameters ("Parameters");

    // B has an empty page and joins One, which then holds two parameters; B's index 1 is its place
    // among the children.
    for (auto [id, page] : { std::pair { "A", "One" }, std::pair { "B", "" }, std::pair { "C", "Two" } })
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", id, nullptr);
        p.setProperty ("Page", page, nullptr);
        parameters.addChild (p, -1, nullptr);
    }

    EXPECT_TRUE (ParameterPageLayout::hasPagesOrSubGroups (parameters));
    auto layout = ParameterPageLayout::createFromParameterTree (parameters);
    EXPECT_EQ (layout->getPageNames(), juce::StringArray ({ "One", "Two" }));
    EXPECT_EQ (layout->getParameters ("One", "").size(), 2);
    EXPECT_EQ (layout->getParameters ("One", "")[1].index, 1);

    EXPECT_FALSE (ParameterPageLayout::hasPagesOrSubGroups (juce::ValueTree ("Parameters")));
}

/*
 * Checks how macro parameters are sorted into pages and sub-groups, and how the node component
 * shows them, all at once or as tabs. The node's "CurrentPageIndex" property selects the view:
 * without it there are no tabs and the tabs button is visible, while a stored page index hides
 * that button and gives a grouped node its pages. Tests either store the index before the
 * component is built, or change it through the buttons and the undo manager and read it back from
 * the tree. The grid and height calculations are tested without a node component.
 */
#include "lattix/editor/PageTabComponent.h"
#include "tests/lattix/editor/EditorTestRig.h"

#include <gtest/gtest.h>

using namespace lattix;
using namespace edtest;

namespace
{
/** A container whose macro parameters carry the given pages and sub-groups. */
juce::ValueTree groupedNode (const juce::String& id, std::initializer_list<std::pair<const char*, const char*>> groups)
{
    auto t = makeNode ("container.chain", id);
    juce::ValueTree parameters ("Parameters");
    int i = 0;

    // Parameters are named P0, P1 and so on by position, the same index that getSlider and
    // parameterIndexes use. An empty page or sub-group name leaves the property out altogether, so
    // tests cover a missing property and not an empty one.
    for (auto [page, sub] : groups)
    {
        juce::ValueTree p ("Parameter");
        p.setProperty ("ID", "P" + juce::String (i++), nullptr);
        p.setProperty ("MinValue", 0.0, nullptr);
        p.setProperty ("MaxValue", 1.0, nullptr);
        p.setProperty ("Value", 0.5, nullptr);

        if (juce::String (page).isNotEmpty())
            p.setProperty ("Page", page, nullptr);

        if (juce::String (sub).isNotEmpty())
            p.setProperty ("SubGroup", sub, nullptr);

        parameters.addChild (p, -1, nullptr);
    }

    t.addChild (parameters, -1, nullptr);
    return t;
}

/** A standalone node component for a node with the parameter groups (no graph). */
struct PageRig
{
    // An index of -1 writes nothing, so the tree then has no "CurrentPageIndex" at all. The
    // component is built last because it needs the finished node, index included.
    explicit PageRig (std::initializer_list<std::pair<const char*, const char*>> groups, int pageIndex = -1)
    {
        auto tree = groupedNode ("n", groups);

        if (pageIndex != -1)
            tree.setProperty ("CurrentPageIndex", pageIndex, nullptr);

        graph = std::make_unique<GraphRig> (makeNode ("container.chain", "net", { tree }));
        // Undo is enabled and its history emptied after the graph is built, so a test's first
        // undo() reverts the test's own change and not part of the setup.
        graph->network->setUndoEnabled (true);
        graph->network->getUndoManager (true)->clearUndoHistory();
        component = std::make_unique<DefaultParameterNodeComponent> (graph->node ("n"));
        component->setSize (500, 400);
    }

    juce::ValueTree tree() const    { return graph->node ("n")->getValueTree(); }

    // The component refers to a node of the graph, so it is declared second and destroyed first.
    std::unique_ptr<GraphRig> graph;
    std::unique_ptr<DefaultParameterNodeComponent> component;
};
} // namespace

TEST (ParameterGroupInfo, SortsParametersIntoPagesAndSubGroupsInOrderOfAppearance)
{
    // The last parameter joins the "Pitch" group of "Osc" although an "Env" parameter stands
    // between, which gives that group the indexes 1 and 4. Parameter 0 has no page and gets one
    // with an empty name.
    auto t = groupedNode ("n", { { "", "" }, { "Osc", "Pitch" }, { "Osc", "" }, { "Env", "Attack" }, { "Osc", "Pitch" } });
    ParameterGroupInfo info (t.getChildWithName ("Parameters"));

    EXPECT_TRUE (info.hasGroups);
    EXPECT_TRUE (info.hasSubGroups);
    ASSERT_EQ (info.pages.size(), 3u);
    EXPECT_EQ (info.pages[0].name, "");
    EXPECT_EQ (info.pages[1].name, "Osc");
    ASSERT_EQ (info.pages[1].subGroups.size(), 2u);
    EXPECT_EQ (info.pages[1].subGroups[0].parameterIndexes, juce::Array<int> ({ 1, 4 }));
    EXPECT_EQ (info.pages[2].subGroups[0].name, "Attack");

    ParameterGroupInfo flat (groupedNode ("m", { { "", "" }, { "", "" } }).getChildWithName ("Parameters"));
    EXPECT_FALSE (flat.hasGroups);
}

TEST (PageTabComponent, SevenKnobsInTwoRowsAreFourAndThreeShiftedByHalfACell)
{
    juce::OwnedArray<juce::Component> knobs;
    juce::Array<juce::Component*> list;

    for (int i = 0; i < 7; ++i)
        list.add (knobs.add (new juce::Component()));

    // Five cells of 100 would fit the width, but the rows are balanced to four and three. The
    // first starts at (500 - 400) / 2 = 50, the second at (500 - 300) / 2 = 100. Rows are 66 high
    // and 76 apart, so 76 + 66 uses up the 142 pixels.
    juce::Rectangle<int> area (0, 0, 500, 142);
    DefaultParameterNodeComponent::layoutSliderGrid (area, list);

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (knobs[i]->getBounds(), juce::Rectangle<int> (50 + 100 * i, 0, 100, 66)) << i;

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (knobs[4 + i]->getBounds(), juce::Rectangle<int> (100 + 100 * i, 76, 100, 66)) << i;

    // The area is passed by reference and the layout cuts off what it has used.
    EXPECT_EQ (area.getHeight(), 0);
}

TEST (PageTabComponent, ANodeWithoutGroupsNeverShowsPagesAndShowsItsTabsButton)
{
    // A page index is stored, but with no groups to show the node keeps its plain knobs.
    PageRig rig ({ { "", "" }, { "", "" } }, 0);
    EXPECT_EQ (rig.component->getPageTabs(), nullptr);
    EXPECT_EQ (rig.component->getNumSliders(), 2);
    EXPECT_FALSE (rig.component->getTabsButton().isVisible());   // the stored index is not -1

    PageRig all ({ { "", "" }, { "", "" } });
    EXPECT_TRUE (all.component->getTabsButton().isVisible());
    // The button's corner lies 30 pixels in from the right and bottom of the 500 x 400 component.
    EXPECT_EQ (all.component->getTabsButton().getBounds(), juce::Rectangle<int> (470, 370, 16, 16));
}

TEST (PageTabComponent, AGroupedNodeShowsPagesFromIndexZeroEvenWithOnePage)
{
    PageRig rig ({ { "Main", "" }, { "Main", "" } }, 0);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getNumTabs(), 1);
    EXPECT_TRUE (tabs->getTabButton (0)->getToggleState());
    EXPECT_EQ (rig.component->getNumSliders(), 2);
    EXPECT_FALSE (rig.component->getTabsButton().isVisible());
}

TEST (PageTabComponent, ParametersBeforeTheFirstPageGoToUnassignedAndTabsSwitch)
{
    // The parameter without a page takes tab 0, so the stored index 1 means "Osc" and not the
    // first named page.
    PageRig rig ({ { "", "" }, { "Osc", "Pitch" }, { "Env", "" } }, 1);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);
    ASSERT_EQ (tabs->getNumTabs(), 3);
    EXPECT_EQ (tabs->getTabButton (0)->getButtonText(), "Unassigned");
    EXPECT_TRUE (tabs->getTabButton (1)->getToggleState());
    EXPECT_FALSE (tabs->getTab (0)->isVisible());
    EXPECT_TRUE (tabs->getTab (1)->isVisible());

    // The titled group of the "Osc" page starts below its title strip.
    auto* knob = rig.component->getSlider (1);
    EXPECT_EQ (knob->getParentComponent(), tabs->getTab (1));
    EXPECT_GE (knob->getY(), 20);

    // triggerClick only posts a message, so the graph has to settle before the new index can be
    // read.
    tabs->getTabButton (2)->triggerClick();
    rig.graph->settle();
    EXPECT_EQ ((int) rig.tree()["CurrentPageIndex"], 2);
    EXPECT_TRUE (tabs->getTab (2)->isVisible());
    EXPECT_FALSE (tabs->getTab (1)->isVisible());
}

TEST (PageTabComponent, ExpandingAndUndoingReturnsToThePageThatWasShown)
{
    PageRig rig ({ { "A", "" }, { "B", "" } }, 1);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);

    // This direct call acts at once and needs no settling. Expanding stores -1 and does not remove
    // the property.
    tabs->buttonClicked (&tabs->getExpandButton());
    EXPECT_EQ ((int) rig.tree()["CurrentPageIndex"], -1);

    rig.graph->network->undo();
    EXPECT_EQ ((int) rig.tree()["CurrentPageIndex"], 1);

    // Undo restores the index in the tree; the rebuild then makes the component read it. The tabs
    // are fetched again because the earlier pointer need not survive a rebuild.
    rig.component->rebuildParameters();
    ASSERT_NE (rig.component->getPageTabs(), nullptr);
    EXPECT_TRUE (rig.component->getPageTabs()->getTabButton (1)->getToggleState());
}

TEST (PageTabComponent, AStoredIndexBeyondTheLastPageSelectsNoTab)
{
    // With two pages, 5 is not clamped to the last one: no button is on and both tabs stay
    // visible.
    PageRig rig ({ { "A", "" }, { "B", "" } }, 5);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);

    for (int i = 0; i < tabs->getNumTabs(); ++i)
    {
        EXPECT_FALSE (tabs->getTabButton (i)->getToggleState()) << i;
        EXPECT_TRUE (tabs->getTab (i)->isVisible()) << i;
    }
}

TEST (PageTabComponent, TheTabsButtonStartsPagesThroughTheUndoManager)
{
    PageRig rig ({ { "A", "" }, { "B", "" } });
    EXPECT_EQ (rig.component->getPageTabs(), nullptr);
    rig.component->getTabsButton().triggerClick();
    rig.graph->settle();
    EXPECT_EQ ((int) rig.tree()["CurrentPageIndex"], 0);

    // The property did not exist before the click, so undo removes it instead of setting it to -1.
    rig.graph->network->undo();
    EXPECT_FALSE (rig.tree().hasProperty ("CurrentPageIndex"));
}

TEST (PageTabComponent, TitledGroupsPaintTheirTitleStrip)
{
    PageRig rig ({ { "Osc", "Pitch" }, { "Osc", "Pitch" } }, 0);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);
    auto* tab = tabs->getTab (0);
    auto image = paint (*tab);

    const auto area = tab->groups[0].area;
    ASSERT_FALSE (area.isEmpty());
    // The title strip lies directly above the group's knob area, so a point 10 pixels over its top
    // edge must be painted.
    EXPECT_GT (image.getPixelAt (area.getCentreX(), area.getY() - 10).getAlpha(), 0);   // the strip
    EXPECT_EQ (DefaultParameterNodeComponent::NodePageTabComponent::getNodeTabHeight (tab->groups), 116);
}

TEST (PageTabComponent, TheExpandIconIsTheSameForEveryId)
{
    PageRig rig ({ { "Main", "" }, { "Main", "" } }, 0);
    auto* tabs = rig.component->getPageTabs();
    ASSERT_NE (tabs, nullptr);

    const auto expand = tabs->createPath ("expand");
    ASSERT_FALSE (expand.isEmpty());

    // The id is ignored, so even an empty or unknown one yields the expand icon. Equal bounds
    // stand for equal paths here.
    for (auto id : { "", "help", "anything" })
        EXPECT_EQ (tabs->createPath (id).getBounds(), expand.getBounds()) << id;
}

TEST (PageTabComponent, ANodeTabIsTallerForEachTitledGroupThanForAnUntitledOne)
{
    using Group = orvo::PageTabComponent::Group;
    std::vector<Group> groups (3);
    groups[0].name = "Filter";
    groups[2].name = "Envelope";

    // A titled group takes 116 and an untitled one 86, so these three need 318. No groups need no
    // height.
    EXPECT_EQ (DefaultParameterNodeComponent::NodePageTabComponent::getNodeTabHeight (groups), 116 + 86 + 116);
    EXPECT_EQ (DefaultParameterNodeComponent::NodePageTabComponent::getNodeTabHeight ({}), 0);
}

TEST (PageTabComponent, ParameterPagesAreaSumsTheGroupsOfTheLargestPageOrOfTheFirst)
{
    // page A: a titled group of 3 knobs and an untitled one of 2; page B: one titled group of 7
    auto tree = groupedNode ("c", { { "A", "x" }, { "A", "x" }, { "A", "x" }, { "A", "" }, { "A", "" },
                                    { "B", "y" }, { "B", "y" }, { "B", "y" }, { "B", "y" }, { "B", "y" }, { "B", "y" }, { "B", "y" } });
    ParameterGroupInfo info (tree.getChildWithName ("Parameters"));
    ASSERT_EQ (info.pages.size(), 2u);

    // the knob areas: 3 knobs 320 x 110, 2 knobs 220 x 110, 7 knobs 420 x 186
    const auto pageA = (110 - 14) + (110 - 14 - 20);
    const auto pageB = 186 - 14;

    // With false, the size comes from the first page: its widest group is 320, and its height is
    // 96 + 76 = 172 plus 64. With true, the largest extent of the pages counts, which widens the
    // result to 420. Page B is 172 high as well, so only the width tells the two calls apart. The
    // point becomes the rectangle's position.
    EXPECT_EQ (orvo::PageTabComponent::getParameterPagesArea (info, false, { 5, 7 }),
               juce::Rectangle<int> (5, 7, 320, pageA + 64));
    EXPECT_EQ (orvo::PageTabComponent::getParameterPagesArea (info, true, { 0, 0 }),
               juce::Rectangle<int> (0, 0, 420, juce::jmax (pageA, pageB) + 64));

    // Even without pages the fixed 64 pixels of height remain, while the width falls to 0.
    EXPECT_EQ (orvo::PageTabComponent::getParameterPagesArea (ParameterGroupInfo(), true, { 1, 2 }),
               juce::Rectangle<int> (1, 2, 0, 64));
}

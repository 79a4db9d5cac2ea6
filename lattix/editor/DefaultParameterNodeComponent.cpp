/*
 * Builds the knobs of one node and keeps them in step with the node's parameter list. The
 * constructor, and later a reported change of the list, leads to rebuildParameters, which fills
 * either a flat grid or a page view and ends in resized(). What is shown is remembered in
 * shownParameters, so a report that brings nothing new costs only a comparison. The choice between
 * grid and pages lives in the node's tree as "CurrentPageIndex".
 */
#include "lattix/editor/DefaultParameterNodeComponent.h"

#include "lattix/core/WrapperNode.h"
#include "lattix/editor/DspNetworkGraph.h"
#include "lattix/editor/TreeReadAttempt.h"

namespace lattix
{

namespace
{
juce::Path createTabsIcon()
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 4.0f, 16.0f, 12.0f, 2.0f);
    p.addRoundedRectangle (0.0f, 0.0f, 6.0f, 3.0f, 1.0f);
    p.addRoundedRectangle (7.0f, 0.0f, 6.0f, 3.0f, 1.0f);
    return p;
}

// The rebuild replaces the graph's node components, so run straight from a click it would delete
// the component whose handler is still on the stack. Posting it lets the handler return first, and
// the safe pointer turns it into nothing if the graph is gone by then or the component sits in no
// graph.
void postGraphRebuild (juce::Component& c)
{
    juce::Component::SafePointer<DspNetworkGraph> graph (c.findParentComponentOfClass<DspNetworkGraph>());

    juce::MessageManager::callAsync ([graph]
    {
        if (graph != nullptr)
            graph->rebuildNodes();
    });
}
} // namespace

//==============================================================================
DefaultParameterNodeComponent::NodePageTabComponent::NodePageTabComponent (NodeBase* n, juce::UndoManager* um)
    : PageTabComponent (um),
      nodeTree (n->getValueTree())
{
    heightFunction = getNodeTabHeight;
    layoutFunction = layoutNodeTab;
}

void DefaultParameterNodeComponent::NodePageTabComponent::onExpand()
{
    postGraphRebuild (*this);
}

int DefaultParameterNodeComponent::NodePageTabComponent::getNodeTabHeight (const std::vector<Group>& groups)
{
    int h = 0;

    for (auto& g : groups)
        h += g.name.isNotEmpty() ? 116 : 86;

    return h;
}

// The area is a copy here but goes to layoutSliderGrid by reference: each group takes its rows off
// the top and the next one starts where it ended.
void DefaultParameterNodeComponent::NodePageTabComponent::layoutNodeTab (juce::Rectangle<int> area, std::vector<Group>& groups, bool showTitles)
{
    for (auto& g : groups)
    {
        if (showTitles)
            area.removeFromTop (juce::jmin (20, area.getHeight()));

        juce::Array<juce::Component*> components;

        for (auto& c : g.components)
            if (c != nullptr)
                components.add (c.getComponent());

        layoutSliderGrid (area, components);
    }
}

//==============================================================================
void DefaultParameterNodeComponent::rebuildIfParametersChanged()
{
    auto* shown = getNode();

    if (shown == nullptr)
        return;

    // The listener also reports the children present when it attached: only a list that
    // differs from the shown one is rebuilt.
    juce::ValueTree parameters;
    juce::Array<juce::ValueTree> current;

    {
        // through a script's long edit the list is compared once the edit is over
        const TreeReadAttempt rl (getTreeLock().get());

        if (! rl.canRead())
        {
            parametersRetry.later ([this] { rebuildIfParametersChanged(); });
            return;
        }

        parameters = shown->getValueTree().getChildWithName ("Parameters");

        for (auto c : parameters)
            current.add (c);
    }

    // ValueTree's == asks whether two handles refer to the same data, so a parameter added,
    // removed, moved or replaced counts as a change, while an edited property of a parameter does
    // not.
    if (current == shownParameters)
        return;

    // Grouping first: rebuildParameters reads groupData to choose between grid and pages.
    groupData = ParameterGroupInfo (parameters);
    rebuildParameters();
}

//==============================================================================
DefaultParameterNodeComponent::DefaultParameterNodeComponent (NodeBase* n)
    : NodeComponent (n),
      groupData (n->getValueTree().getChildWithName ("Parameters"))
{
    // A script changes the parameter list on its own thread: the listener joins it and reads it
    // under the network's tree lock.
    juce::ValueTree parametersTree;

    {
        const orvo::SpinReadWriteLock::ScopedOptionalWriteLock sl (getTreeLock().get());
        // The call may add the child, hence a write lock; without an undo manager this does not
        // become an undo step.
        parametersTree = n->getValueTree().getOrCreateChildWithName ("Parameters", nullptr);
    }

    parametersListener.setTreeLock (getTreeLock());
    parametersListener.setCallback (parametersTree,
                                    orvo::valuetree::AsyncMode::Asynchronously,
                                    [this] (juce::ValueTree&, bool) { rebuildIfParametersChanged(); });

    tabsButton.setShape (createTabsIcon(), false, true, false);
    tabsButton.setTooltip ("Group parameters into pages & tabs");
    tabsButton.onClick = [this]
    {
        // An index other than -1 asks for pages, and rebuildParameters shows them if the list has
        // groups. The listener watches only the parameter list, so this change needs the rebuild
        // posted below.
        if (auto* shown = getNode())
            shown->getValueTree().setProperty ("CurrentPageIndex", 0, shown->getUndoManager());

        postGraphRebuild (*this);
    };
    addAndMakeVisible (tabsButton);

    rebuildParameters();
}

DefaultParameterNodeComponent::~DefaultParameterNodeComponent()
{
    // Detached first, so that no report reaches a component that is half gone.
    parametersListener.reset();
    pageTabs = nullptr;
    sliders.clear();
}

int DefaultParameterNodeComponent::getNumColumns (int n) noexcept
{
    return WrapperNode::getNumCanvasColumns (n);
}

juce::Rectangle<int> DefaultParameterNodeComponent::getDefaultBounds (int n, juce::Point<int> topLeft) noexcept
{
    return WrapperNode::getDefaultCanvasBounds (n, topLeft);
}

// Worked example: five knobs in an area 500 wide and 150 high. Five columns would fit, but the
// height holds two rows, (150 + 10) / 76 = 2, so c becomes 3 and the margin m is (500 - 300) / 2 =
// 100. The first row has cells at 100, 200 and 300; r = 5 % 3 = 2 says the last row is not full,
// so the second row starts at 150 and its two cells sit centred below. One row is taken from the
// area even without components.
void DefaultParameterNodeComponent::layoutSliderGrid (juce::Rectangle<int>& area, const juce::Array<juce::Component*>& components)
{
    const auto n = components.size();
    const auto a = area.getWidth();

    // An area narrower than one cell still gets one column: at a width of 80, m is -10 and the
    // cell hangs over by 10 on both sides.
    auto c = 1;

    if (a / cellWidth > 0)
        c = juce::jmin (juce::jmax (n, 1), a / cellWidth);

    // Room for exactly two rows: the knobs are split evenly between them.
    if ((area.getHeight() + 10) / cellHeight == 2 && c > 3)
        c = (n + 1) / 2;

    const auto r = c < 2 ? 0 : n % c;
    const auto m = (a - c * cellWidth) / 2;

    auto row = area.removeFromTop (juce::jmin (area.getHeight(), cellHeight));
    row = row.withTrimmedLeft (juce::jmin (a, m)).withWidth (juce::jmax (0, a - 2 * m));
    int extraRows = 0;

    for (auto* comp : components)
    {
        if (row.getWidth() < cellWidth)
        {
            auto newRow = area.removeFromTop (juce::jmin (cellHeight, area.getHeight()));
            auto start = m;

            if (r != 0 && extraRows % 2 == 0)
                start += cellWidth / 2;

            ++extraRows;
            row = newRow.withTrimmedLeft (juce::jmin (newRow.getWidth(), start)).withWidth (juce::jmax (0, area.getWidth() - start - m));
        }

        auto cell = row.removeFromLeft (cellWidth);

        if (area.getHeight() > 0)
            cell.removeFromBottom (juce::jmin (cell.getHeight(), 10));

        comp->setBounds (cell);
    }
}

void DefaultParameterNodeComponent::rebuildParameters()
{
    pageTabs = nullptr;
    sliders.clear();

    auto* n = getNode();
    shownParameters.clear();

    if (n == nullptr)
        return;

    for (auto c : n->getValueTree().getChildWithName ("Parameters"))
        shownParameters.add (c);

    const auto pageIndex = (int) n->getValueTree().getProperty ("CurrentPageIndex", -1);

    if (! groupData.hasGroups || pageIndex == -1)
    {
        for (int i = 0; i < n->getNumParameters(); ++i)
            addAndMakeVisible (sliders.add (new ParameterSlider (n, i)));
    }
    else
    {
        pageTabs = std::make_unique<NodePageTabComponent> (n, n->getUndoManager());
        addAndMakeVisible (*pageTabs);
        // The factory puts the knobs into sliders, so they are owned here as in the flat grid, and
        // the clearing at the top removes them in either mode.
        pageTabs->createPages (groupData, [this] (int index) { return createSliderFor (index); });
    }

    // The component's size has not changed, so nothing else would place the new knobs.
    resized();
}

ParameterSlider* DefaultParameterNodeComponent::createSliderFor (int parameterIndex)
{
    return sliders.add (new ParameterSlider (getNode(), parameterIndex));
}

void DefaultParameterNodeComponent::setExtraComponent (juce::Component* newExtraComponent)
{
    extraComponent.reset (newExtraComponent);
    // The size is noted before the first layout, because resized() stretches the editor to the
    // width of the box and may cut its height.
    extraComponentHeight = extraComponent != nullptr ? extraComponent->getHeight() : 0;
    extraComponentWidth = extraComponent != nullptr ? extraComponent->getWidth() : 0;
    reportExtraComponentSize();

    if (extraComponent != nullptr)
        addAndMakeVisible (*extraComponent);

    resized();
}

void DefaultParameterNodeComponent::childBoundsChanged (juce::Component* child)
{
    // resized() sets the editor's bounds itself; without the layingOut check that height, possibly
    // cut by a small box, would be taken for the editor's own wish. A change of width alone is
    // ignored.
    if (layingOut || child == nullptr || child != extraComponent.get() || child->getHeight() == extraComponentHeight)
        return;

    extraComponentHeight = child->getHeight();
    extraComponentWidth = child->getWidth();
    reportExtraComponentSize();

    // the box makes room for the new height when the graph lays the nodes out again
    if (auto* graph = findParentComponentOfClass<DspNetworkGraph>())
        graph->resizeNodes();
    else
        resized();
}

void DefaultParameterNodeComponent::reportExtraComponentSize()
{
    if (auto* wrapped = dynamic_cast<WrapperNode*> (getNode()); wrapped != nullptr && extraComponent != nullptr)
        wrapped->setExtraComponentBounds ({ extraComponentWidth, extraComponentHeight });
}

void DefaultParameterNodeComponent::resized()
{
    NodeComponent::resized();

    auto area = getLocalBounds();
    area = area.withSizeKeepingCentre (juce::jmax (0, area.getWidth() - 20), juce::jmax (0, area.getHeight() - 20));
    area.removeFromTop (juce::jmin (headerHeight, area.getHeight()));

    if (extraComponent != nullptr)
    {
        const juce::ScopedValueSetter<bool> svs (layingOut, true);
        extraComponent->setBounds (area.removeFromTop (extraComponentHeight));
        area.removeFromTop (juce::jmin (10, area.getHeight()));
    }

    auto* n = getNode();
    const auto showAll = n == nullptr || (int) n->getValueTree().getProperty ("CurrentPageIndex", -1) == -1;
    tabsButton.setVisible (showAll);

    if (showAll)
    {
        // The button lies over the bottom right corner of the grid, so it has to stay above knobs
        // that were added after it.
        tabsButton.toFront (false);
        tabsButton.setBounds (getWidth() - 30, getHeight() - 30, 16, 16);
    }

    if (pageTabs != nullptr)
    {
        pageTabs->setBounds (area);
        return;
    }

    juce::Array<juce::Component*> components;

    for (auto* s : sliders)
        components.add (s);

    layoutSliderGrid (area, components);
}

} // namespace lattix

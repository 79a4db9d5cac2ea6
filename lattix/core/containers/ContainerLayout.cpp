/*
 * Computes the canvas rectangle of a node, for containers by recursion through the visible
 * children. Header width and parameter area come first, from the page layout, the toolbar and the
 * title; the children then extend the box downwards or to the right, as isVertical decides. Nodes
 * are only measured, never moved.
 */
#include "lattix/core/containers/ContainerLayout.h"

#include "lattix/core/SerialNode.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/core/containers/CloneNode.h"

namespace lattix
{

namespace
{
const juce::Identifier layoutLockedId ("Locked");
const juce::Identifier layoutPageIndexId ("CurrentPageIndex");
// These two names must match the ones CloneNode.cpp uses for the same stored properties.
const juce::Identifier layoutShowClonesId ("ShowClones");
const juce::Identifier layoutDisplayedClonesId ("DisplayedClones");
} // namespace

// Counts the parameters on each named page. Pages A, A and B give two pages with a largest page of
// 2.
ContainerLayout::PageLayout ContainerLayout::getPageLayout (const juce::ValueTree& parameterTree)
{
    PageLayout l;
    juce::StringArray pages;
    juce::Array<int> counts;

    for (const auto& p : parameterTree)
    {
        const auto page = p[PropertyIds::Page].toString();

        if (p[PropertyIds::SubGroup].toString().isNotEmpty())
            l.hasSubGroups = true;

        if (page.isEmpty())
            continue;

        auto index = pages.indexOf (page);

        if (index < 0)
        {
            pages.add (page);
            counts.add (0);
            index = pages.size() - 1;
        }

        counts.set (index, counts[index] + 1);
    }

    l.numPages = pages.size();

    // Without named pages all parameters are shown together, so their total stands in for the
    // largest page.
    if (l.numPages == 0)
        l.largestPage = parameterTree.getNumChildren();
    else
        for (auto c : counts)
            l.largestPage = juce::jmax (l.largestPage, c);

    return l;
}

int ContainerLayout::getToolbarWidth (const NodeBase& container)
{
    // the layout only reads the node; the component is made for it as the editor would
    auto* c = dynamic_cast<NodeContainer*> (const_cast<NodeBase*> (&container));
    const auto toolbar = c != nullptr ? c->createToolbarComponent() : nullptr;
    return toolbar != nullptr ? toolbar->getWidth() : 0;
}

// Only serial containers can be vertical, and they are unless "IsVertical" says otherwise.
bool ContainerLayout::isVertical (const NodeBase& container)
{
    if (dynamic_cast<const SerialNode*> (&container) == nullptr)
        return false;

    if (! container.hasNodeProperty (PropertyIds::IsVertical))
        return true;

    return (bool) container.getNodePropertyValue (PropertyIds::IsVertical);
}

juce::Rectangle<int> ContainerLayout::getPositionInCanvas (const NodeBase& node, juce::Point<int> topLeft, const Metrics& metrics)
{
    auto* container = dynamic_cast<const NodeContainer*> (&node);
    const auto tree = node.getValueTree();

    // every box grows by its node's comment, so that the containers above make room for it
    if (container == nullptr || (bool) tree[layoutLockedId])
    {
        auto r = node.getPositionInCanvas (topLeft);

        // a box of knobs is wide enough for its header: the buttons and the title
        if (dynamic_cast<const WrapperNode*> (&node) != nullptr)
        {
            const auto titleWidth = (int) ((metrics.titleWidth ? metrics.titleWidth (node.getName()) : 0.0f) + 96.0f);
            r.setWidth (juce::jmax (r.getWidth(), minimumNodeWidth, titleWidth));
        }

        return node.addHelpArea (r);
    }

    const bool vertical = isVertical (node);
    const auto pages = getPageLayout (tree.getChildWithName (PropertyIds::Parameters));
    // A page index of -1 shows every page at once, so the width below counts all parameters.
    const bool allShown = tree.hasProperty (layoutPageIndexId) && (double) tree[layoutPageIndexId] == -1.0;

    // header: its component, then 100 per parameter shown
    const int toolbar = getToolbarWidth (node);
    // A toolbar of 60 and a largest page of 3 give 60 + 300 = 360; with neither, 128 is the
    // minimum.
    int headerWidth = juce::jmax (128, toolbar + 100 * (allShown ? node.getNumParameters() : pages.largestPage));

    auto title = tree[PropertyIds::Name].toString();

    if (title.isEmpty())
        title = tree[PropertyIds::ID].toString();

    const int titleWidth = (int) ((metrics.titleWidth ? metrics.titleWidth (title) : 0.0f) + 96.0f);
    int contentWidth = juce::jmax (headerWidth, titleWidth);

    // parameter area
    int parameterHeight = vertical ? 34 : 58;

    if ((bool) tree[PropertyIds::ShowParameters])
    {
        // A vertical container with two pages and subgroups needs 140 + 20 + 20 = 180.
        parameterHeight = vertical ? 140 : 164;

        if (pages.numPages > 1 && ! allShown)
            parameterHeight += 20;

        if (pages.numPages > 0 && pages.hasSubGroups && ! allShown)
            parameterHeight += 20;
    }

    int heightTotal = parameterHeight + (vertical ? 24 : 0);

    // children
    auto* clone = dynamic_cast<const CloneNode*> (&node);
    bool skippedClone = false;
    // Vertical stacking uses only the children's sizes, but the horizontal branch also reads their
    // right and bottom edges, so there the start must lie below the parameter area.
    juce::Point<int> running = vertical ? juce::Point<int> (10, 10) : juce::Point<int> (10, parameterHeight);
    int bottom = parameterHeight;
    int index = 0;

    for (auto& w : container->getNodeList())
    {
        auto* child = w.get();
        // Advanced before any child is skipped, so that it stays the list position isShowingClone
        // expects.
        const int childIndex = index++;

        if (child == nullptr)
            continue;

        if (clone != nullptr && ! clone->isShowingClone (childIndex))
        {
            skippedClone = true;
            continue;
        }

        const auto r = getPositionInCanvas (*child, running, metrics);

        if (vertical)
        {
            running = running.translated (0, r.getHeight());
            // Each child adds its height and a gap of 10: heights of 100 and 60 add 180.
            heightTotal += r.getHeight() + 10;
            contentWidth = juce::jmax (contentWidth, r.getWidth());
        }
        else
        {
            // A child at x 10 with a width of 200 puts the next one at 220.
            running.x = r.getX() + r.getWidth() + 10;
            contentWidth = juce::jmax (contentWidth, running.x);
            bottom = juce::jmax (bottom, r.getBottom());
        }
    }

    bool moreClones = skippedClone;

    // With no clone hidden at present, the extra 128 is still reserved if "ShowClones" is off and
    // a selection is stored.
    if (! skippedClone)
        moreClones = ! (bool) tree.getProperty (layoutShowClonesId, false) && tree.hasProperty (layoutDisplayedClonesId);

    // A content width of 300 and a height of 200 give 320 by 224, or 320 by 352 with the clone
    // space.
    if (vertical)
        return node.getBoundsToDisplay ({ topLeft.x, topLeft.y, contentWidth + 20, heightTotal + (moreClones ? 128 : 0) + 24 });

    return node.getBoundsToDisplay ({ topLeft.x, topLeft.y, contentWidth + (moreClones ? 128 : 0), bottom + 34 });
}

} // namespace lattix

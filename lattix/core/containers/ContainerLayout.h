#pragma once

#include "lattix/core/NodeBase.h"

#include <functional>

namespace lattix
{

/** The rectangle of a container in the network editor's canvas, from its header, its
    parameter area and its children's rectangles (containers among them laid out the same
    way). A container's header is as wide as the component its createToolbarComponent makes;
    the editor supplies the width of a title in its title typeface.
*/
struct ContainerLayout
{
    struct Metrics
    {
        /** The width of a title text at height 14 in the editor's title typeface. */
        std::function<float (const juce::String&)> titleWidth;
    };

    /** How the parameters of a node fall into pages. */
    struct PageLayout
    {
        int numPages = 0;              ///< distinct "Page" values (0: not grouped)
        bool hasSubGroups = false;     ///< any parameter carries a "SubGroup" label
        int largestPage = 0;           ///< the most parameters on one page (all when not grouped)
    };

    static PageLayout getPageLayout (const juce::ValueTree& parameterTree);

    /** The width of the container's header component, made to be measured and thrown away
        (0 without one). Message thread.
    */
    static int getToolbarWidth (const NodeBase& container);

    /** Whether a container is laid out top to bottom (serial containers with "IsVertical"). */
    static bool isVertical (const NodeBase& container);

    /** The narrowest box of a wrapped node: its header's buttons and a short title. */
    static constexpr int minimumNodeWidth = 128;

    /** The container's rectangle with its top-left corner at the point; a node that is not a
        container, or a locked container, gets its own rectangle, which for a wrapped node is
        at least 128 wide and as wide as its title (at height 14) plus 96.
    */
    static juce::Rectangle<int> getPositionInCanvas (const NodeBase& node, juce::Point<int> topLeft, const Metrics& metrics);
};

} // namespace lattix

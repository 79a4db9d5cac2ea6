#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lattix
{

class NodeComponent;

/** A component that takes node components dragged by their header: the graph view tells the
    one under the mouse where the node would go, and hands the dragged component over on release.
*/
class NodeDropTarget
{
public:
    virtual ~NodeDropTarget() = default;

    /** (0, 0) means no target; any other point marks the insert position under it. */
    virtual void setDropTarget (juce::Point<int> position) = 0;

    /** A drag starts: the dragged component leaves a placeholder behind. */
    virtual void removeDraggedNode (NodeComponent* dragged) = 0;

    /** The drag ends over this target: the node moves (or a copy goes) to the marked position. */
    virtual void insertDraggedNode (NodeComponent* dragged, bool copyNode) = 0;

    virtual void clearDropTarget() = 0;
};

} // namespace lattix

#pragma once

#include "lattix/core/InterpretedCableNode.h"
#include "lattix/nodes/control/CloneNodes.h"

namespace lattix::control
{

/** Connects a clone node's output to its target in every clone: the first of the node's
    "ModulationTargets" names a parameter; when it lies inside a clone container, clone i's
    copy of that parameter becomes connection i, and the node follows the container's clone
    count from then on. A target outside any clone container, or in another clone than the
    first, leaves the node unconnected and is reported (error 23) on the node.
    Message thread.
*/
struct CloneTargetFiller
{
    static void fill (parameter::clone_holder& holder, wrap::clone_manager::Listener& listener,
                      juce::WeakReference<NodeBase>& connectedContainer, InterpretedCableNode& node);

    /** The factory's target builder for a clone node type T. */
    template <typename T>
    static void build (void* object, InterpretedCableNode& node)
    {
        // a data-wrapped clone node keeps its clone holder in the wrapped object
        auto* t = &wrap::innermostObject (*static_cast<T*> (object));
        fill (t->getParameter(), *t, t->connectedContainer, node);
    }
};

} // namespace lattix::control

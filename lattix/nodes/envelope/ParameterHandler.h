#pragma once

#include "engine/modules/modulators/flex_ahdsr_base.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/Parameter.h"

namespace lattix::envelope
{

/** The drag handler of a flexible AHDSR node in a network: a drag on the envelope's graph goes
    to the owning node's parameter, so that it is stored and shown like any other change and
    reaches the envelope through its parameter callback. Without an owner, or for an index the
    owner has no parameter at, it declines and the envelope applies the drag itself.
*/
struct parameter_handler  : public orvo::flex_ahdsr_base::DragHandlerBase
{
    /** Keeps a weak reference to the node that hosts the envelope. */
    void initialise (NodeBase* node)        { owner = node; }

    bool onDrag (int parameterIndex, float newValue) override
    {
        auto* n = owner.get();

        if (n == nullptr || ! juce::isPositiveAndBelow (parameterIndex, n->getNumParameters()))
            return false;

        n->getParameterFromIndex (parameterIndex)->setValueSync ((double) newValue);
        return true;
    }

    juce::WeakReference<NodeBase> owner;
};

} // namespace lattix::envelope

#pragma once

#include "lattix/core/MotherNode.h"
#include "lattix/core/NodeBase.h"
#include "lattix/nodes/envelope/KeyTracker.h"

namespace lattix::envelope::pimpl
{

/** What the envelope nodes share: the two outputs ("CV" is the envelope value, "Gate" 1 while
    it runs) and the tracker of held keys that opens and closes a one-voice gate.
*/
template <typename ParameterType>
struct envelope_base  : public mothernode
{
    /** Binds the outputs to the owning node and sets it to two of them. */
    void initialise (NodeBase* node)
    {
        outputs.initialise (node);

        auto pt = node->getPropertyTree().getChildWithProperty (PropertyIds::ID, "NumParameters");

        if (pt.isValid())
            pt.setProperty (PropertyIds::Value, 2, nullptr);
    }

    /** Follows a key event; true when the gate changed, with the new gate. Audio thread. */
    bool handleKeyEvent (const orvo::OrvoEvent& e, bool& gate) noexcept   { return keys.track (e, gate); }

    ParameterType& getOutputs() noexcept                { return outputs; }

protected:
    ParameterType outputs;
    KeyTracker keys;
};

} // namespace lattix::envelope::pimpl

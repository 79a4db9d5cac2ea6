#pragma once

#include "lattix/core/NodeBase.h"
#include "lattix/core/WrapperNode.h"
#include "lattix/nodes/core/GainNode.h"

namespace nettest
{

/** The node when it is a "core.gain" node, else null. */
inline lattix::NodeBase* asGain (lattix::NodeBase* n)
{
    auto* w = dynamic_cast<lattix::WrapperNode*> (n);
    return w != nullptr && w->getObjectPtr() != nullptr && n->getValueTree()["FactoryPath"].toString() == "core.gain" ? n : nullptr;
}

/** The gain object of a "core.gain" node, in its voice form. */
template <int NV>
lattix::core::gain<NV>& gainObjectOf (lattix::NodeBase* n)
{
    return *static_cast<lattix::core::gain<NV>*> (dynamic_cast<lattix::WrapperNode*> (n)->getObjectPtr());
}

/** The linear gain a "core.gain" node moves the voice being rendered to (the first voice
    outside voice rendering).
*/
inline float linearGainOf (lattix::NodeBase* n)
{
    return n->isPolyphonic() ? gainObjectOf<256> (n).getRamp().target : gainObjectOf<1> (n).getRamp().target;
}

} // namespace nettest

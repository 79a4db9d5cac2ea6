#include "lattix/nodes/control/CloneTargetFiller.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/containers/CloneNode.h"

namespace lattix::control
{

namespace
{
CloneNode* findCloneContainer (NodeBase* n)
{
    for (auto* p = n != nullptr ? n->getParentNode() : nullptr; p != nullptr; p = p->getParentNode())
        if (auto* c = dynamic_cast<CloneNode*> (p))
            return c;

    return nullptr;
}
} // namespace

void CloneTargetFiller::fill (parameter::clone_holder& holder, wrap::clone_manager::Listener& listener,
                              juce::WeakReference<NodeBase>& connectedContainer, InterpretedCableNode& node)
{
    if (auto* old = dynamic_cast<CloneNode*> (connectedContainer.get()))
        old->removeNumClonesListener (&listener);

    connectedContainer = nullptr;

    for (int i = 0; i < parameter::clone_holder::maxClones; ++i)
        holder.setConnection (i, nullptr);

    auto* network = node.getRootNetwork();
    auto targets = node.getConnectionTree();

    if (network == nullptr || targets.getNumChildren() == 0)
        return;

    auto c = targets.getChild (0);
    auto* targetNode = network->findNodeById (c[PropertyIds::NodeId].toString());
    auto* targetParameter = targetNode != nullptr ? targetNode->getParameterFromName (c[PropertyIds::ParameterId].toString()) : nullptr;

    if (targetParameter == nullptr)
        return;

    auto& errors = network->getErrorHandler();
    errors.removeError (&node, Error::CloneMismatch);

    if (auto* clone = findCloneContainer (targetNode))
    {
        // The connection is made to the first clone and copied from there. The network reports
        // a parameter of another clone on the container; it is reported on this node as well,
        // since the container clears its code-23 entries whenever it checks its clones.
        const auto cloneTargets = network->collectCloneTargets (targetParameter);

        if (cloneTargets.isEmpty())
        {
            errors.addError (&node, (uint32_t) Error::CloneMismatch, "You need to connect the first clone");
            return;
        }

        const auto numTargets = juce::jmin (cloneTargets.size(), parameter::clone_holder::maxClones);

        for (int i = 0; i < numTargets; ++i)
            holder.setConnection (i, cloneTargets[i]);

        connectedContainer = clone;
        clone->addNumClonesListener (&listener);
    }
    else
    {
        errors.addError (&node, (uint32_t) Error::CloneMismatch, "Can't connect clone source to uncloned node");
        return;
    }

    // the clones now connected get what was sent before they were there
    for (int i = 0; i < holder.getNumValues(); ++i)
        holder.callEachClone (i, holder.getLastValue (i));
}

} // namespace lattix::control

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

parameter::dynamic_base::Ptr findParameterTarget (DspNetwork& network, const juce::ValueTree& parameterTree)
{
    // "Parameter" below "Parameters" below the node's tree
    auto nodeTree = parameterTree.getParent().getParent();

    if (auto* n = network.findNodeById (nodeTree[PropertyIds::ID].toString()))
        if (auto* p = n->getParameterFromName (parameterTree[PropertyIds::ID].toString()))
            return p->getDynamicParameter();

    return nullptr;
}
} // namespace

void CloneTargetFiller::fill (parameter::clone_holder& holder, wrap::clone_manager::Listener& listener,
                              juce::WeakReference<NodeBase>& connectedContainer, InterpretedCableNode& node)
{
    if (auto* old = dynamic_cast<CloneNode*> (connectedContainer.get()))
        old->removeCloneListener (&listener);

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
        const auto path = clone->getIndexPath (targetParameter->getTreeData());
        // The connection is made to the first clone and copied from there. Reported on this
        // node: the container clears its code-23 entries whenever it checks its clones.
        if (path.isEmpty() || path.getFirst() != 0)
        {
            errors.addError (&node, (uint32_t) Error::CloneMismatch, "You need to connect the first clone");
            return;
        }

        const auto numTotal = juce::jmin (clone->getTotalNumClones(), parameter::clone_holder::maxClones);

        for (int i = 0; i < numTotal; ++i)
            holder.setConnection (i, findParameterTarget (*network, clone->followPath (path, i)));

        connectedContainer = clone;
        clone->addCloneListener (&listener);
        listener.numClonesChanged (clone->getNumClones());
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

/*
 * Lists the entries of a registry as node types and turns an entry into a live node on request.
 * The constructor binds each item to its registry index; createEntry later uses that index to pick
 * the wrapper class and to have the registry fill the node, so the registry's order must not
 * change after construction.
 */
#include "lattix/nodes/project/FrontendHostFactory.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/InterpretedNode.h"
#include "lattix/nodes/dll/StaticLibraryHostFactory.h"
#include "lattix/nodes/project/ProjectFactory.h"

namespace orvo
{

FrontendHostFactory::FrontendHostFactory (lattix::DspNetwork* n)
    : FrontendHostFactory (n, project::createProjectFactory())
{
}

FrontendHostFactory::FrontendHostFactory (lattix::DspNetwork* n, std::unique_ptr<lattix::dll::FactoryBase> registry)
    : NodeFactory (n),
      projectFactory (std::move (registry))
{
    if (projectFactory == nullptr)
        return;

    for (int i = 0; i < projectFactory->getNumNodes(); ++i)
        addMonoItem ({ [this, i] (lattix::DspNetwork* owner, juce::ValueTree d) { return createEntry (owner, d, i); },
                       juce::Identifier (projectFactory->getId (i)) });
}

FrontendHostFactory::~FrontendHostFactory() = default;

lattix::NodeBase* FrontendHostFactory::createEntry (lattix::DspNetwork* n, juce::ValueTree d, int index) const
{
    // an entry with an auxiliary text is not a node type of its own
    if (auto* s = dynamic_cast<lattix::dll::StaticLibraryHostFactory*> (projectFactory.get()))
        if (s->getItem (index).text.isNotEmpty())
            return nullptr;

    // A null network counts as monophonic.
    const auto polyphonic = n != nullptr && n->isPolyphonic();

    // The unique_ptr deletes the node when filling it fails. initialise and postInit run only on a
    // created opaque node, in that order, and release then hands ownership to the caller.
    const auto build = [&] (auto node) -> lattix::NodeBase*
    {
        if (! projectFactory->initOpaqueNode (&node->getOpaqueNode(), index, polyphonic) || ! node->getOpaqueNode().isCreated())
            return nullptr;

        node->getOpaqueNode().initialise (node.get());
        node->postInit();
        return node.release();
    };

    if (projectFactory->getWrapperType (index) == 1)
        return build (std::make_unique<lattix::InterpretedModNode> (n, d));

    return build (std::make_unique<lattix::InterpretedNode> (n, d));
}

} // namespace orvo

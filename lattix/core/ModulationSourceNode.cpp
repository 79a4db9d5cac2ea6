#include "lattix/core/ModulationSourceNode.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"

#include <optional>

namespace lattix
{

namespace
{
juce::ValueTree getOrCreateTargets (juce::ValueTree nodeTree, juce::UndoManager* um)
{
    auto t = nodeTree.getChildWithName (PropertyIds::ModulationTargets);

    if (! t.isValid())
    {
        t = juce::ValueTree (PropertyIds::ModulationTargets);
        nodeTree.addChild (t, -1, um);
    }

    return t;
}
} // namespace

ModulationSourceNode::ModulationSourceNode (DspNetwork* n, const juce::ValueTree& d)
    : WrapperNode (n, d),
      ConnectionSourceManager (n, getOrCreateTargets (d, nullptr))
{
    initConnectionSourceListener();
}

ModulationSourceNode::~ModulationSourceNode()
{
    masterReference.clear();
}

void ModulationSourceNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepared = true;
    rebuildCallback();
}

juce::var ModulationSourceNode::addModulationConnection (const juce::var& source, Parameter* target)
{
    if (data.getChildWithName (PropertyIds::SwitchTargets).isValid())
        return WrapperNode::addModulationConnection (source, target);

    if (target == nullptr)
        return {};

    return addTarget (target);
}

void ModulationSourceNode::rebuildCallback()
{
    if (! prepared)
        return;

    auto* holder = getParameterHolder();

    if (holder == nullptr)
        return;

    auto targets = getConnectionTree();
    auto newTarget = createDynamicChain (this, targets, isUsingNormalisedRange());

    // a first target the network can't find keeps the previous output
    if (targets.getNumChildren() > 0)
        if (auto* n = getRootNetwork(); n == nullptr || n->findNodeById (targets.getChild (0)[PropertyIds::NodeId].toString()) == nullptr)
            return;

    // the network processes only under the read side of its holder's connection lock: taking
    // the write side here makes the audio thread skip a block instead of waiting on the output
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* n = getRootNetwork())
        if (auto* h = n->getParentHolder())
            sl.emplace (h->getConnectionLock(), n->isPrepared());

    holder->setTarget (newTarget);
}

} // namespace lattix

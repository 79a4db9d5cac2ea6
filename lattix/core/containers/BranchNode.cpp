/*
 * Runs one child of a parallel container, looked up again from the stored index on every block,
 * frame and event. Preparing takes no notice of the index, and changing the index prepares
 * nothing. When no child matches, the data passes through unchanged.
 */
#include "lattix/core/containers/BranchNode.h"

#include "lattix/core/containers/FixedParameterList.h"

namespace lattix
{

BranchNode::BranchNode (DspNetwork* n, const juce::ValueTree& d)
    : ParallelNode (n, d)
{
}

BranchNode::~BranchNode()
{
    // The callback holds a raw pointer to this node, so it goes before the rest of the node is
    // torn down.
    branchListener.reset();
}

parameter::ParameterInfo::List BranchNode::createFixedParameterList()
{
    return { fixedParameter ("Index", ParameterRange (0.0, 10.0, 1.0, 1.0), 0.0,
                             parameter::ParameterCallback::forMember<BranchNode, &BranchNode::setIndex> (this)) };
}

NodeBase* BranchNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new BranchNode (n, d);
    c->initListeners (false);
    c->createFixedParameters();

    // Set up after the fixed parameters, since the callback works on parameter 0.
    c->branchListener.setCallback (c->getNodeTree(), orvo::valuetree::AsyncMode::Synchronously,
                                   [c] (juce::ValueTree&, bool) { c->updateIndexRange(); });
    return c;
}

void BranchNode::updateIndexRange()
{
    const int k = getNodeTree().getNumChildren();

    // With four children the limit becomes 3 and a value of 5 drops to 3; with one or none the
    // range stays, as a limit of 0 would leave it no width.
    if (k <= 1 || getNumParameters() == 0)
        return;

    auto* p = getParameterFromIndex (0);
    auto pt = p->getTreeData();
    pt.setProperty (PropertyIds::MaxValue, k - 1, getUndoManager());

    if (p->getValue() > (double) (k - 1))
        pt.setProperty (PropertyIds::Value, k - 1, getUndoManager());
}

NodeBase* BranchNode::getCurrentChild() const noexcept
{
    auto& list = getNodeList();
    // Read once, so the range check and the access use the same value even if the setter runs in
    // between.
    const int index = currentIndex.load();

    if (juce::isPositiveAndBelow (index, list.size()))
        return list.getReference (index).get();

    return nullptr;
}

void BranchNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
}

void BranchNode::process (BlockData& d)
{
    if (isBypassed())
        return;

    if (auto* c = getCurrentChild())
    {
        // only the chosen child's output is metered
        const auto m = getMeasuring();
        // The child's own signal metering is off here; its peaks are taken below, once d holds its
        // output.
        c->processMeasured (d, { false, m.time });

        if (m.signal)
            c->measureSignalPeaks (1, d);
    }
}

void BranchNode::processFrame (FrameSamples& f)
{
    if (auto* c = getCurrentChild())
        c->processFrame (f);
}

void BranchNode::handleOrvoEvent (orvo::OrvoEvent& e)
{
    if (auto* c = getCurrentChild())
        c->handleOrvoEvent (e);
}

} // namespace lattix

#include "lattix/core/containers/DynamicBlockSizeNode.h"

#include "lattix/core/containers/FixedParameterList.h"

namespace lattix
{

NodeBase* DynamicBlockSizeNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    auto* c = new DynamicBlockSizeNode (n, d);
    c->initListeners (false);
    c->createFixedParameters();
    return c;
}

parameter::ParameterInfo::List DynamicBlockSizeNode::createFixedParameterList()
{
    // a new size prepares the children again under the holder's write lock
    return { fixedParameterWithNames ("BlockSize", { "1", "8", "16", "32", "64", "128", "256", "512" }, 4.0,
                                      parameter::ParameterCallback::forMember<DynamicBlockSizeNode, &DynamicBlockSizeNode::setBlockSize> (this)
                                          .appliedOnCallingThread()) };
}

void DynamicBlockSizeNode::setBlockSize (double v)
{
    static constexpr int sizes[] = { 1, 8, 16, 32, 64, 128, 256, 512 };
    const int i = juce::roundToInt (v);

    if (! juce::isPositiveAndBelow (i, 8))
        return;

    // processing keeps chunking with the applied size until the children are prepared for
    // the new one, so nothing waits here (the setter may run inside this container's block)
    requestedBlockSize.store (sizes[i]);

    if (requestedBlockSize.load() != appliedBlockSize.load() && storedSpecs.sampleRate > 0.0)
        blocksize::rePrepare (*this, storedSpecs);
}

void DynamicBlockSizeNode::prepare (PrepareSpecs specs)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);   // a block in progress finishes first

    // applied first: preparing re-sends the parameter values, which must not re-prepare again
    appliedBlockSize.store (requestedBlockSize.load());
    storedSpecs = specs;
    NodeBase::prepare (specs);
    appliedBlockSize.store (requestedBlockSize.load());
    preparedForWholeBlock = isBypassed() || specs.blockSize == 1;
    prepareContainer (specs);
}

void DynamicBlockSizeNode::process (BlockData& d)
{
    blocksize::noteAudioThread();

    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if (! sl.isHeld())
        return;

    const int size = appliedBlockSize.load();

    if (preparedForWholeBlock)
        obj.process (d);   // the children were prepared for the whole block
    else if (size == 1)
        blocksize::processPerSample (obj, *this, d);
    else
        blocksize::processInChunks (obj, d, size);
}

void DynamicBlockSizeNode::processStereoFrame (float& l, float& r)
{
    obj.processStereoSamples (l, r);
}

} // namespace lattix

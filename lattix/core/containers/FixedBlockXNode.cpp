/*
 * Cuts blocks into chunks whose size comes from a text property. A change of the text stores the
 * requested size and prepares the children again; prepare then makes that size the applied one,
 * which is the only one process reads. A change of the bypass state takes the same route.
 */
#include "lattix/core/containers/FixedBlockXNode.h"

namespace lattix
{

namespace
{
const juce::Identifier blockSizeId ("BlockSize");
}

FixedBlockXNode::FixedBlockXNode (DspNetwork* n, const juce::ValueTree& d)
    : SerialNode (n, d)
{
    // The property must exist before the listener is attached to it, so a node without one gets
    // "64" first, outside the undo history.
    auto props = getPropertyTree();
    auto pt = props.getChildWithProperty (PropertyIds::ID, blockSizeId.toString());

    if (! pt.isValid())
    {
        pt = juce::ValueTree (PropertyIds::Property);
        pt.setProperty (PropertyIds::ID, blockSizeId.toString(), nullptr);
        pt.setProperty (PropertyIds::Value, "64", nullptr);
        props.addChild (pt, -1, nullptr);
    }

    blockSizeListener.setCallback (pt, { PropertyIds::Value }, orvo::valuetree::AsyncMode::Synchronously,
                                   [this] (const juce::Identifier&, const juce::var& v) { onBlockSizeChange (v); });
}

FixedBlockXNode::~FixedBlockXNode()
{
    blockSizeListener.reset();
}

NodeBase* FixedBlockXNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<FixedBlockXNode> (n, d);
}

int FixedBlockXNode::parseBlockSize (const juce::String& text) noexcept
{
    // "128" gives 128, while "100", "4" and a text without a number (read as 0) give 64.
    const auto v = text.getIntValue();
    return (v < 8 || ! juce::isPowerOfTwo (v)) ? 64 : v;
}

void FixedBlockXNode::onBlockSizeChange (const juce::var& v)
{
    const auto text = v.toString();
    const auto size = parseBlockSize (text);
    blockSize.store (size);

    // Without usable specs there is nothing to prepare with, so the size is simply adopted. Once
    // prepared, "128" equals its parsed size and re-prepares; "100" parses to 64, differs, and
    // leaves the applied size alone.
    const bool prepared = lastPreparedSpecs.sampleRate > 0.0 && lastPreparedSpecs.blockSize > 0 && lastPreparedSpecs.numChannels > 0;

    // an invalid text only falls back to 64: the children keep running at the size they have
    if (prepared && size == text.getIntValue())
        blocksize::rePrepare (*this, lastPreparedSpecs);
    else if (! prepared)
        appliedBlockSize.store (size);
}

void FixedBlockXNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);
    lastPreparedSpecs = specs;
    // Set after the children's preparation, so process doesn't cut to a size they aren't ready
    // for.
    appliedBlockSize.store (blockSize.load());
}

void FixedBlockXNode::process (BlockData& d)
{
    blocksize::noteAudioThread();

    switch (const int size = appliedBlockSize.load())
    {
        case 8: case 16: case 32: case 64: case 128: case 256: case 512:
            // bypassed, the children were prepared for the whole block, which holds any chunk
            blocksize::processInChunks (obj, d, size);
            break;

        default:
            break;
    }
}

void FixedBlockXNode::setBypassed (bool shouldBeBypassed)
{
    // Compared before the base class takes the new state. The children's block size depends on
    // bypass, hence the new preparation.
    const bool changed = shouldBeBypassed != isBypassed();
    NodeBase::setBypassed (shouldBeBypassed);

    if (changed && lastPreparedSpecs.sampleRate > 0.0)
        blocksize::rePrepare (*this, lastPreparedSpecs);
}

} // namespace lattix

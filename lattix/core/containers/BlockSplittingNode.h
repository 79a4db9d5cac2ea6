#pragma once

#include "lattix/core/containers/BlockSizeHelpers.h"

namespace lattix
{

/** The base of the serial containers whose children see shorter blocks than they do (fixed
    chunks, single frames) unless the container is bypassed, when they see its own blocks.

    A bypass change prepares the children again. Processing follows the bypass state they were
    last prepared with (`preparedBypassed`), so a change that could not re-prepare at once (on
    the rendering thread) never hands chunks to children prepared for whole blocks, or the
    reverse.
*/
class BlockSplittingNode  : public SerialNode
{
public:
    BlockSplittingNode (DspNetwork* n, const juce::ValueTree& d) : SerialNode (n, d) {}

    void prepare (PrepareSpecs specs) override
    {
        NodeBase::prepare (specs);
        preparedBypassed = isBypassed();
        prepareContainer (specs);
    }

    void processFrame (FrameSamples& f) override        { obj.processFrame (f); }
    void handleOrvoEvent (orvo::OrvoEvent& e) override  { obj.handleOrvoEvent (e); }
    void reset() override                               { obj.reset(); }

    void setBypassed (bool shouldBeBypassed) override
    {
        const bool changed = shouldBeBypassed != isBypassed();
        NodeBase::setBypassed (shouldBeBypassed);

        if (changed && hasBeenPrepared())
            blocksize::rePrepare (*this, lastSpecs);
    }

    bool bypassChangeReprepares() const noexcept override   { return true; }

    void setNumChannels (int numChannels) override
    {
        NodeBase::setNumChannels (numChannels);

        if (hasBeenPrepared())
        {
            blocksize::rePrepare (*this, lastSpecs);
            checkValid();
        }
    }

protected:
    /** Whether the children have specs to be prepared again with. */
    virtual bool hasBeenPrepared() const                { return containerSpecs.blockSize != 0; }

    bool preparedBypassed = false;
};

} // namespace lattix

/*
 * Crossfades between the untouched signal and the children's output when the bypass state changes.
 * setBypassed() and the property listener raise atomic flags, and process() or processFrame()
 * consumes them through applyPendingChanges() before using the ramp. While steps remain, the
 * children work on a wet copy that is mixed with the dry signal by a per-sample gain, 0 being
 * bypassed and 1 active. Without a ramp they run in place or not at all. prepare() must come
 * first, because it sets the ramp length and allocates the wet buffer.
 */
#include "lattix/core/containers/SoftBypassNode.h"

#include <algorithm>
#include <cmath>

namespace lattix
{

SoftBypassNode::SoftBypassNode (DspNetwork* n, const juce::ValueTree& d)
    : SerialNode (n, d)
{
    auto props = getPropertyTree();
    auto p = props.getChildWithProperty (PropertyIds::ID, PropertyIds::SmoothingTime.toString());

    // A tree without the property gets a default of 20 before the listener is attached to it.
    if (! p.isValid())
    {
        p = juce::ValueTree (PropertyIds::Property);
        p.setProperty (PropertyIds::ID, PropertyIds::SmoothingTime.toString(), nullptr);
        p.setProperty (PropertyIds::Value, 20, nullptr);
        props.addChild (p, -1, nullptr);
    }

    smoothingListener.setCallback (p, { PropertyIds::Value }, orvo::valuetree::AsyncMode::Synchronously,
                                   [this] (const juce::Identifier&, const juce::var& v)
                                   {
                                       // Non-finite values count as 0, which means switching
                                       // without a ramp.
                                       smoothingTime.store ((int) juce::jlimit (0.0, (double) maxSmoothingTime, std::isfinite ((double) v) ? (double) v : 0.0));
                                       smoothingChanged.store (true);
                                   });

    // the node base applied the stored flag before this class existed
    rampBypassed = isBypassed();
    rampValue = rampTarget = rampBypassed ? 0.0f : 1.0f;
}

SoftBypassNode::~SoftBypassNode()
{
    // The callback captures this, so it is detached before the members it writes to are destroyed.
    smoothingListener.reset();
}

NodeBase* SoftBypassNode::createNode (DspNetwork* n, juce::ValueTree d)
{
    return createWithListeners<SoftBypassNode> (n, d);
}

void SoftBypassNode::updateRampLength() noexcept
{
    if (sampleRate > 0.0)
    {
        // The time is in milliseconds: 20 at 48000 Hz gives 960 steps and a divider of 1/960.
        numSteps = juce::roundToInt ((double) smoothingTime.load() / (1000.0 / sampleRate));
        stepDivider = numSteps > 0 ? 1.0f / (float) numSteps : 0.0f;
    }
    else
    {
        numSteps = 0;
        stepDivider = 0.0f;
    }
}

void SoftBypassNode::resetRamp() noexcept
{
    rampValue = rampTarget = rampBypassed ? 0.0f : 1.0f;
    stepsToDo = 0;
    rampDelta = 0.0f;
}

void SoftBypassNode::prepare (PrepareSpecs specs)
{
    NodeBase::prepare (specs);
    prepareContainer (specs);

    sampleRate = specs.sampleRate;
    // The flag is cleared before the time is read, so a change arriving in between is still
    // applied by the next block.
    smoothingChanged.store (false);
    updateRampLength();

    bypassChanged.store (false);
    rampBypassed = isBypassed();
    resetRamp();

    const auto needed = juce::jmax (1, specs.blockSize) * juce::jmax (1, specs.numChannels);

    if (wetCapacity < needed)
    {
        wetBuffer.assign ((size_t) needed, 0.0f);
        wetCapacity = needed;
    }
}

void SoftBypassNode::setBypassed (bool shouldBeBypassed)
{
    NodeBase::setBypassed (shouldBeBypassed);
    // Raised after the base call, so that the audio side finds the new state when it sees the
    // flag.
    bypassChanged.store (true);
}

void SoftBypassNode::applyPendingChanges() noexcept
{
    if (smoothingChanged.exchange (false) && sampleRate > 0.0)
    {
        updateRampLength();
        // A new length ends a running ramp at once at its target.
        resetRamp();
    }

    if (! bypassChanged.exchange (false))
        return;

    const bool b = isBypassed();

    // Two toggles between blocks cancel out and start no ramp.
    if (b == rampBypassed)
        return;

    rampBypassed = b;
    const float target = b ? 0.0f : 1.0f;

    if (numSteps > 0)
    {
        // Starts from the current gain, so reversing a fade halfway does not jump: from 0.5 to 0
        // over 960 steps, the delta is -0.5/960.
        rampDelta = (target - rampValue) * stepDivider;
    }
    else
    {
        rampValue = target;
        rampDelta = 0.0f;
    }

    rampTarget = target;
    stepsToDo = numSteps;

    // Children fading back in start from a cleared state, not from what they held when they last
    // ran.
    if (! b)
        obj.reset();
}

float SoftBypassNode::nextGain() noexcept
{
    // Returns the gain before stepping, so a ramp's first sample still has the old level.
    const auto g = rampValue;

    if (stepsToDo > 0)
    {
        rampValue += rampDelta;
        --stepsToDo;
    }

    return g;
}

void SoftBypassNode::process (BlockData& d)
{
    applyPendingChanges();

    if (stepsToDo <= 0)
    {
        if (! rampBypassed)
            obj.process (d);

        return;
    }

    // The wet copy is processed in pieces of the prepared block size, each with the events
    // that fall inside it. The children get the signal at full level: the two paths' gains
    // then sum to 1, so content that passes the signal unchanged keeps its level.
    const int numChannels = juce::jmin (d.numChannels, (int) BlockData::maxChannels);
    // The prepared capacity is shared among the channels. With 1024 floats and two channels this
    // is 512, which the gains array then cuts to pieces of 256.
    const int chunkLength = juce::jmax (1, wetCapacity / juce::jmax (1, numChannels));
    float* wetPointers[BlockData::maxChannels];
    float gains[256];
    int eventIndex = 0;

    for (int offset = 0; offset < d.numSamples;)
    {
        const int length = std::min ({ chunkLength, d.numSamples - offset, (int) std::size (gains) });

        // Computed once per sample, ahead of the channel loops, so all channels share the same
        // gain. The clamp absorbs rounding summed up over the steps.
        for (int i = 0; i < length; ++i)
            gains[i] = juce::jlimit (0.0f, 1.0f, nextGain());

        for (int c = 0; c < numChannels; ++c)
        {
            wetPointers[c] = wetBuffer.data() + (size_t) c * (size_t) chunkLength;
            auto* src = d.channels[c] + offset;

            for (int i = 0; i < length; ++i)
                wetPointers[c][i] = src[i];
        }

        // events before the piece went to an earlier piece or lie before the block
        while (eventIndex < d.numEvents && d.events[eventIndex].getTimeStamp() < offset)
            ++eventIndex;

        int eventEnd = eventIndex;

        while (eventEnd < d.numEvents && d.events[eventEnd].getTimeStamp() < offset + length)
            ++eventEnd;

        // Times become relative to the piece: an event at 300 in the piece starting at 256 is seen
        // at 44. They are shifted back after the call because the events belong to the caller.
        for (int i = eventIndex; i < eventEnd; ++i)
            d.events[i].addToTimeStamp (-offset);

        BlockData wet { wetPointers, eventEnd > eventIndex ? d.events + eventIndex : nullptr, length, eventEnd - eventIndex, numChannels };
        obj.process (wet);

        for (int i = eventIndex; i < eventEnd; ++i)
            d.events[i].addToTimeStamp (offset);

        eventIndex = eventEnd;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* dst = d.channels[c] + offset;

            for (int i = 0; i < length; ++i)
                dst[i] = (1.0f - gains[i]) * dst[i] + gains[i] * wetPointers[c][i];
        }

        offset += length;
    }
}

void SoftBypassNode::processFrame (FrameSamples& f)
{
    applyPendingChanges();

    // The limit matches the size of wetData.
    if (f.numChannels < 1 || f.numChannels > 8)
        return;

    if (stepsToDo <= 0)
    {
        if (! rampBypassed)
            obj.processFrame (f);

        return;
    }

    const auto g = nextGain();
    float wetData[8];

    for (int c = 0; c < f.numChannels; ++c)
        wetData[c] = f.data[c];

    FrameSamples wet { f.numChannels, wetData };
    obj.processFrame (wet);

    for (int c = 0; c < f.numChannels; ++c)
        f.data[c] = (1.0f - g) * f.data[c] + g * wetData[c];
}

void SoftBypassNode::reset()
{
    // Jumps to the end of a running fade.
    rampValue = rampTarget;
    stepsToDo = 0;
    rampDelta = 0.0f;
    obj.reset();
}

} // namespace lattix

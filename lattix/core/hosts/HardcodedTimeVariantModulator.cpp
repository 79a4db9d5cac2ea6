/*
 * Runs a compiled network as a modulator that works on one channel of control-rate values. The
 * constructor and checkHardcodedChannelCount() fix the channel layout, prepareOpaqueNode() sets
 * the node up at the reduced rate, and calculateBlock() then lets it write into the value buffer.
 * prepareToPlay() and handleEvent() reach the node under nodeLock, the first waiting for it and
 * the second only trying. State is the base class's tree with the network's data written into it.
 */
#include "lattix/core/hosts/HardcodedTimeVariantModulator.h"

namespace orvo
{

HardcodedTimeVariantModulator::HardcodedTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      TimeVariantModulator (mc, id, modulationMode),
      HardcodedSwappableEffect (mc, false)
{
    checkHardcodedChannelCount();
}

HardcodedTimeVariantModulator::~HardcodedTimeVariantModulator()
{
    stopNetworkChanges();

    // the node gives its runtime sources back while this module is still whole
    disconnectAllRuntimeTargets (this);
}

bool HardcodedTimeVariantModulator::checkHardcodedChannelCount()
{
    // The layout is set even when there is no node yet; only the return value depends on one.
    channelIndexes[0] = 0;
    numChannelIndexes = 1;
    // The null test comes first and guards the count queries. A negative channel count passes as
    // well as 1.
    return opaqueNode != nullptr && (getNetworkChannelCount() < 0 || getNetworkChannelCount() == 1);
}

juce::Result HardcodedTimeVariantModulator::prepareOpaqueNode (lattix::OpaqueNode* node)
{
    // With no node, or before rate and block size are known, nothing is prepared and the result is
    // still ok; prepareToPlay() calls this again later.
    if (node != nullptr && getSampleRate() > 0.0 && getBlockSize() > 0)
    {
        lattix::PrepareSpecs specs;
        // At 48000 Hz and 512 samples the node is prepared for 6000 Hz and blocks of 64 values.
        specs.sampleRate = getSampleRate() * 0.125;
        specs.blockSize = getBlockSize() / 8;
        specs.numChannels = 1;
        specs.voiceIndex = &voiceIndexHandler;

        // An exception from the node's setup becomes a failed Result, so none leaves this method.
        try
        {
            node->prepare (specs);
            node->reset();
        }
        catch (...)
        {
            return juce::Result::fail ("The network could not be prepared");
        }
    }

    return juce::Result::ok();
}

void HardcodedTimeVariantModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // The base class goes first because prepareOpaqueNode() takes rate and block size from the
    // getters, not from these arguments.
    TimeVariantModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    SpinReadWriteLock::ScopedReadLock sl (nodeLock);
    prepareOpaqueNode (opaqueNode.get());
}

void HardcodedTimeVariantModulator::handleEvent (const OrvoEvent& e)
{
    // The audio thread doesn't wait here: if the lock can't be had at once, the network misses
    // this event.
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (sl.isHeld() && opaqueNode != nullptr)
    {
        // The handler gets a copy it may change, as the caller's event is const.
        auto copy = e;
        opaqueNode->handleOrvoEvent (copy);
    }
}

void HardcodedTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    // Without a network (or with one of the wrong channel count) the range keeps its values.
    float* values = getValueBuffer() + startSample;

    if (hasNode() && areChannelsOk())
    {
        juce::FloatVectorOperations::clear (values, numSamples);
        processValues (values, numSamples, -1);
    }
}

juce::ValueTree HardcodedTimeVariantModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();
    writeHardcodedData (v);
    return v;
}

void HardcodedTimeVariantModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);
    restoreHardcodedData (v);
}

} // namespace orvo

#include "lattix/core/hosts/HardcodedMasterFX.h"

namespace orvo
{

HardcodedMasterFX::HardcodedMasterFX (MainController* mc, const juce::String& id)
    : MasterEffectProcessor (mc, id),
      HardcodedSwappableEffect (mc, false)
{
    completeChainSetup();
    extraModulatorSource.initialise (getChainSlots(), 0);
    getMatrix().setChannelCountLimit (lattix::BlockData::maxChannels);
    checkHardcodedChannelCount();
}

HardcodedMasterFX::~HardcodedMasterFX()
{
    stopNetworkChanges();

    SpinReadWriteLock::ScopedWriteLock sl (nodeLock);

    // the node gives its runtime sources back while this module is still whole
    disconnectAllRuntimeTargets (this);
}

void HardcodedMasterFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    MasterEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    SpinReadWriteLock::ScopedReadLock sl (nodeLock);
    prepareOpaqueNode (opaqueNode.get());
}

void HardcodedMasterFX::clearEffectState()
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (sl.isHeld() && opaqueNode != nullptr)
        opaqueNode->reset();
}

bool HardcodedMasterFX::isFadedBypassComplete() const
{
    return numChannelIndexes == 2 && MasterEffectProcessor::isFadedBypassComplete();
}

void HardcodedMasterFX::processWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    if (numChannelIndexes != 2)
    {
        // No soft bypass for such routings, so no fade ever ends in the off state: a bypass
        // takes the network out at once, its state cleared as a faded-out effect's is.
        if (isBypassed())
        {
            if (! bypassedWithoutFade)
                clearEffectState();

            bypassedWithoutFade = true;
            return;
        }

        // The network still rests through silence and its channels show on the matrix's meters.
        bypassedWithoutFade = false;
        processWholeBufferWithoutFade (buffer);
        return;
    }

    // The master effect hands over a view of the two routed channels.
    channelIndexes[0] = 0;
    channelIndexes[1] = 1;
    MasterEffectProcessor::processWholeBuffer (buffer);
}

void HardcodedMasterFX::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    processHardcoded (buffer, getEventBuffer(), startSample, numSamples);
}

juce::ValueTree HardcodedMasterFX::exportState() const
{
    auto v = MasterEffectProcessor::exportState();
    writeHardcodedData (v);
    return v;
}

void HardcodedMasterFX::restoreState (const juce::ValueTree& previouslyExportedState)
{
    MasterEffectProcessor::restoreState (previouslyExportedState);
    restoreHardcodedData (previouslyExportedState);
}

} // namespace orvo

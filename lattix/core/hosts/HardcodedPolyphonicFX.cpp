/*
 * Runs one network for many voices by setting the voice index around each voice's render, so that
 * the network works on that voice's state. startVoiceInChains gives the network the note-on,
 * handleEvent the later events, and applyEffect renders the voice in place between two suspension
 * checks. A voice ends in the list through resetChainsForVoice or onVoiceReset. The routing matrix
 * decides which channels the network gets; when their number does not suit it, the signal passes
 * unchanged.
 */
#include "lattix/core/hosts/HardcodedPolyphonicFX.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

namespace
{
// Must equal the type name of the tree the matrix exports, as restoreState finds it by this name.
const juce::Identifier routingMatrixId ("RoutingMatrix");
}

HardcodedPolyphonicFX::HardcodedPolyphonicFX (MainController* mc, const juce::String& id, int numVoices)
    : VoiceEffectProcessor (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    // the network's voice nodes end voices through this host
    voiceIndexHandler.setVoiceResetter (this);
    voiceIndexHandler.setNumVoices (numVoices);

    completeChainSetup();
    extraModulatorSource.initialise (getChainSlots(), 0);
    getMatrix().setChannelCountLimit (lattix::BlockData::maxChannels);
    getMatrix().setSourceProcessor (this);
    getMatrix().resetToDefault();
    checkHardcodedChannelCount();
}

HardcodedPolyphonicFX::~HardcodedPolyphonicFX()
{
    stopNetworkChanges();

    // the node gives its runtime sources back while this module is still whole
    disconnectAllRuntimeTargets (this);
}

void HardcodedPolyphonicFX::prepareToPlay (double newSampleRate, int newBlockSize)
{
    VoiceEffectProcessor::prepareToPlay (newSampleRate, newBlockSize);

    SpinReadWriteLock::ScopedReadLock sl (nodeLock);
    prepareOpaqueNode (opaqueNode.get());
}

void HardcodedPolyphonicFX::connectionChanged()
{
    // A network with a negative channel count takes any number of routed channels, one with a
    // count of 2 needs exactly two.
    channelsOk.store (checkHardcodedChannelCount());
}

void HardcodedPolyphonicFX::processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    applyEffect (voiceIndex, buffer, startSample, numSamples);
}

void HardcodedPolyphonicFX::applyEffect (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    if (checkPreSuspension (voiceIndex, buffer, startSample, numSamples))
        return;

    voiceIndexHandler.setVoiceIndex (voiceIndex);
    // The block carries no events, since startVoiceInChains and handleEvent hand them over; false
    // means the network was left out and the buffer is unchanged.
    const auto processed = processHardcoded (buffer, nullptr, startSample, numSamples);
    voiceIndexHandler.setVoiceIndex (-1);

    if (processed)
    {
        checkPostSuspension (voiceIndex, buffer, startSample, numSamples);
        tailActive = voices.isPlaying (voiceIndex);
    }
    else
    {
        tailActive = false;
    }

    reportVoicePeaks (buffer, startSample, numSamples);
}

void HardcodedPolyphonicFX::reportVoicePeaks (const juce::AudioSampleBuffer& buffer, int startSample, int numSamples) noexcept
{
    auto& matrix = getMatrix();

    if (! matrix.anyEditorShown())
        return;

    float levels[RoutableProcessor::MatrixData::maxChannels] = {};
    const auto numChannels = juce::jmin (buffer.getNumChannels(), RoutableProcessor::MatrixData::maxChannels);

    // A cleared buffer needs no scan, and unrouted channels stay at 0: with channels 0 and 1
    // connected out of four, levels 2 and 3 are 0.
    if (! buffer.hasBeenCleared())
        for (int c = 0; c < numChannels; ++c)
            if (matrix.getConnectionForSourceChannel (c) != -1)
                levels[c] = buffer.getMagnitude (c, startSample, numSamples);

    matrix.setGainValues (levels, true);
}

void HardcodedPolyphonicFX::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);
    // The module's own chains start even while a network change holds the lock; the network then
    // gets no start for this voice.
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    if (sl.isHeld() && opaqueNode != nullptr)
        voices.startVoice (*opaqueNode, voiceIndexHandler, voiceIndex, e);
}

void HardcodedPolyphonicFX::resetChainsForVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetChainsForVoice (voiceIndex);
    voices.endVoice (voiceIndex);
}

void HardcodedPolyphonicFX::handleEvent (const OrvoEvent& e)
{
    // startVoiceInChains hands the note-on over together with its voice, so it is not forwarded
    // here a second time.
    if (e.isNoteOn())
        return;

    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (sl.isHeld() && opaqueNode != nullptr)
        voices.forwardEvent (*opaqueNode, voiceIndexHandler, e);
}

void HardcodedPolyphonicFX::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
        getMainController()->allNotesOff (false);
    else
        voices.endVoice (voiceIndex);
}

juce::ValueTree HardcodedPolyphonicFX::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();
    v.addChild (getMatrix().exportState(), -1, nullptr);
    writeHardcodedData (v);
    return v;
}

void HardcodedPolyphonicFX::restoreState (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreState (v);

    // The routing comes back before the network, whose channel check reads it; a state without a
    // matrix keeps the current connections.
    const auto matrix = v.getChildWithName (routingMatrixId);

    if (matrix.isValid())
        getMatrix().restoreState (matrix);

    restoreHardcodedData (v);
}

} // namespace orvo

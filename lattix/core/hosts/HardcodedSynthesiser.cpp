/*
 * Renders each synthesiser voice by running one shared network node under that voice's index. A
 * note-on only marks the voice as pending; its first rendered block starts it in the network, and
 * the network's output then gets the voice gain and the polyphonic effects. Other events are
 * forwarded to the network's voices, and the network can end voices through the reset callback.
 * The audio side only try-locks the node, so it never waits for a network exchange. Attributes,
 * child processors and stored state begin with the base synthesiser's, followed by the network's
 * or the extra chains'.
 */
#include "lattix/core/hosts/HardcodedSynthesiser.h"

#include "engine/main_controller/MainController.h"
#include "engine/processors/effects/EffectProcessorChain.h"

namespace orvo
{

namespace
{
const juce::Colour extraChainColour (0xff888888);
}

//==============================================================================
HardcodedSynthesiser::Voice::Voice (HardcodedSynthesiser* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      synth (ownerSynth)
{
}

void HardcodedSynthesiser::Voice::computeBlock (int startSample, int numSamples)
{
    // Both flags are atomics, so this exit needs no node lock. The node can still leave right
    // afterwards, which is why the pointer is tested again under the lock.
    if (! synth->areChannelsOk() || ! synth->hasNode())
        return;

    if (startPending)
    {
        SpinReadWriteLock::ScopedTryReadLock sl (synth->nodeLock);

        if (sl.isHeld() && synth->opaqueNode != nullptr)
            synth->voices.startVoice (*synth->opaqueNode, synth->voiceIndexHandler, getVoiceIndex(), getCurrentOrvoEvent());

        startPending = false;
    }

    voiceBuffer.clear();

    std::array<float*, lattix::BlockData::maxChannels> channels {};
    // The smallest of three limits: the buffer's channels, the routed channels and the pointer
    // array's size. A buffer still holding two channels while four are routed gives two, so no
    // pointer is taken from a channel that does not exist.
    const auto numChannels = juce::jmin (voiceBuffer.getNumChannels(), synth->numChannelIndexes, (int) channels.size());

    for (int c = 0; c < numChannels; ++c)
        channels[(size_t) c] = voiceBuffer.getWritePointer (c, startSample);

    if (! synth->processChannels (channels.data(), numChannels, numSamples, getVoiceIndex(), startSample))
        return;

    applyGainModulationToVoice (startSample, numSamples, false);
    synth->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void HardcodedSynthesiser::Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    // Without a node nothing is left pending, so a network installed later does not start this
    // note in its voice list.
    startPending = synth->hasNode();
}

void HardcodedSynthesiser::Voice::resetVoice()
{
    ModulatorSynthVoice::resetVoice();
    synth->voices.endVoice (getVoiceIndex());
}

void HardcodedSynthesiser::Voice::prepareToPlay (double sampleRate, int blockSize)
{
    // At least one channel, so the buffer stays usable when nothing is routed.
    const auto numChannels = juce::jmax (1, synth->numChannelIndexes);

    // Whole groups of four samples per channel, for vector code that renders into the voice.
    const auto numSamples = (juce::jmax (0, blockSize) + 3) & ~3;

    // A block size of 441 needs 444 samples, while 512 stays 512. Any other channel count
    // reallocates the buffer, but only a greater length does, so a smaller block size keeps the
    // memory.
    if (numChannels != voiceBuffer.getNumChannels() || numSamples > voiceBuffer.getNumSamples())
        voiceBuffer.setSize (numChannels, numSamples);

    voiceBuffer.clear();
    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
}

//==============================================================================
HardcodedSynthesiser::HardcodedSynthesiser (MainController* mc, const juce::String& id, int numVoices)
    : ModulatorSynth (mc, id, numVoices),
      HardcodedSwappableEffect (mc, true)
{
    // the network's voice nodes end voices through this host
    voiceIndexHandler.setVoiceResetter (this);
    voiceIndexHandler.setNumVoices (numVoices);

    auto& slots = getChainSlots();
    // The order fixes the indexes: gain and pitch take slots 0 and 1, so Extra1 lands on
    // firstExtraChain (2) and Extra2 on 3. getModulationSlotIndex() relies on this when it maps
    // the network's modulation slot 0 to 2.
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Extra1", ModulatorChain::NormalChain, Modulation::CombinedMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Extra2", ModulatorChain::NormalChain, Modulation::CombinedMode));

    completeChainSetup();
    extraModulatorSource.initialise (slots, firstExtraChain);

    for (int i = firstExtraChain; i < (int) slots.size(); ++i)
        slots[(size_t) i].getChain()->setColour (extraChainColour);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new Voice (this));

    addSound (new Sound());
    getMatrix().setChannelCountLimit (lattix::BlockData::maxChannels);
    getMatrix().setAllowResizing (true);
    channelsOk = checkHardcodedChannelCount();
}

HardcodedSynthesiser::~HardcodedSynthesiser()
{
    stopNetworkChanges();

    // the node gives its runtime sources back while this module is still whole
    disconnectAllRuntimeTargets (this);
}

Processor* HardcodedSynthesiser::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const HardcodedSynthesiser*> (this)->getChildProcessor (index));
}

const Processor* HardcodedSynthesiser::getChildProcessor (int index) const
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    // Child indexes run two ahead of the chain slots: child 4 is slot 2 (Extra1) and child 5 is
    // slot 3 (Extra2). An index past the last slot gives null.
    const auto slot = index - 2;
    auto& slots = const_cast<HardcodedSynthesiser*> (this)->getChainSlots();
    return juce::isPositiveAndBelow (slot, (int) slots.size()) ? slots[(size_t) slot].getChain() : nullptr;
}

int HardcodedSynthesiser::getNumChildProcessors() const
{
    // The 2 must match the offset in getChildProcessor(), or the last chains could not be reached:
    // four slots make six children.
    return (int) const_cast<HardcodedSynthesiser*> (this)->getChainSlots().size() + 2;
}

float HardcodedSynthesiser::getAttribute (int index) const
{
    // With four attributes of the generator in front, index 5 is network parameter 1.
    // applyAttribute() splits the range at the same place.
    return index < getParameterOffset() ? ModulatorSynth::getAttribute (index)
                                        : getHardcodedAttribute (index - getParameterOffset());
}

float HardcodedSynthesiser::getDefaultValue (int index) const
{
    return index < getParameterOffset() ? ModulatorSynth::getDefaultValue (index)
                                        : getHardcodedAttribute (index - getParameterOffset());
}

void HardcodedSynthesiser::applyAttribute (int index, float newValue)
{
    if (index < getParameterOffset())
        ModulatorSynth::applyAttribute (index, newValue);
    else
        setHardcodedAttribute (index - getParameterOffset(), newValue);
}

void HardcodedSynthesiser::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    // A waiting read lock, unlike the try-locks on the audio path: preparation must not be
    // skipped, and the node cannot be exchanged while it runs.
    SpinReadWriteLock::ScopedReadLock sl (nodeLock);
    prepareOpaqueNode (opaqueNode.get());
}

void HardcodedSynthesiser::networkChanged()
{
    // The extra chains follow the network's modulation slots, as in the effect hosts.
    updateModulationTargetSource (extraModulatorSource);

    // A new network may have another channel count: the voices' buffers follow.
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

void HardcodedSynthesiser::connectionChanged()
{
    // Voice buffers are not resized here but in prepareToPlay(), so computeBlock() has to limit
    // its channel count by the buffer as well.
    channelsOk = checkHardcodedChannelCount();
}

void HardcodedSynthesiser::handleEventBeforeVoices (const OrvoEvent& e)
{
    ModulatorSynth::handleEventBeforeVoices (e);

    // The network gets a note-on from startVoice() in the voice's first block; forwarding it here
    // too would deliver it twice.
    if (e.isNoteOn())
        return;

    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (sl.isHeld() && opaqueNode != nullptr)
        voices.forwardEvent (*opaqueNode, voiceIndexHandler, e);
}

// Reached through the voice index handler, where the constructor registered this host. A reset for
// voice 3 calls that voice's resetVoice(), which also ends voice 3 in the network's voice list.
void HardcodedSynthesiser::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
    {
        getMainController()->allNotesOff (false);
        return;
    }

    // the voice list itself: getVoice() takes the synthesiser's lock, on the audio thread here
    for (auto* sv : juce::Synthesiser::voices)
        if (auto* v = dynamic_cast<ModulatorSynthVoice*> (sv))
            if (! v->isInactive() && v->getVoiceIndex() == voiceIndex)
                v->resetVoice();
}

juce::ValueTree HardcodedSynthesiser::exportState() const
{
    auto v = ModulatorSynth::exportState();
    writeHardcodedData (v);
    return v;
}

void HardcodedSynthesiser::restoreState (const juce::ValueTree& v)
{
    ModulatorSynth::restoreState (v);
    restoreHardcodedData (v);
}

} // namespace orvo

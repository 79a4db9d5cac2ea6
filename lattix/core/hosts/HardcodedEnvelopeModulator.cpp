/*
 * Lets a compiled network write an envelope's values per voice, one value for every eight audio
 * samples. handleEvent stores each event and forwards it, so it must see the note-on before
 * startVoice hands that stored event to the network and takes one frame. calculateBlock then has
 * the network fill the voice's values. stopVoice does nothing: a voice plays until reset ends it
 * in the voice list, which the network can bring about through onVoiceReset. The audio calls only
 * try the node lock and go without the network while a change holds it.
 */
#include "lattix/core/hosts/HardcodedEnvelopeModulator.h"

#include "engine/main_controller/MainController.h"

namespace orvo
{

HardcodedEnvelopeModulator::HardcodedEnvelopeModulator (MainController* mc, const juce::String& id, int numVoices, int modulationMode)
    : Modulation (modulationMode),
      EnvelopeModulator (mc, id, numVoices, modulationMode),
      HardcodedSwappableEffect (mc, true)
{
    // the network's voice nodes end voices through this host
    voiceIndexHandler.setVoiceResetter (this);
    voiceIndexHandler.setNumVoices (numVoices);

    // The base's render reads a state per voice; the network keeps the real one.
    for (int i = 0; i < numVoices; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));
    checkHardcodedChannelCount();
}

HardcodedEnvelopeModulator::~HardcodedEnvelopeModulator()
{
    // Waits for a running network change and turns queued ones into no-ops, since a change calls
    // overrides of this class that are gone after its destructor.
    stopNetworkChanges();

    // the node gives its runtime sources back while this module is still whole
    disconnectAllRuntimeTargets (this);
}

float HardcodedEnvelopeModulator::getAttribute (int index) const
{
    // Indexes below the offset are the envelope's own: with an offset of 2, index 3 is network
    // parameter 1.
    return index < getParameterOffset() ? EnvelopeModulator::getAttribute (index)
                                        : getHardcodedAttribute (index - getParameterOffset());
}

float HardcodedEnvelopeModulator::getDefaultValue (int index) const
{
    return index < getParameterOffset() ? EnvelopeModulator::getDefaultValue (index)
                                        : getHardcodedAttribute (index - getParameterOffset());
}

void HardcodedEnvelopeModulator::applyAttribute (int index, float newValue)
{
    if (index < getParameterOffset())
        EnvelopeModulator::applyAttribute (index, newValue);
    else
        setHardcodedAttribute (index - getParameterOffset(), newValue);
}

bool HardcodedEnvelopeModulator::checkHardcodedChannelCount()
{
    channelIndexes[0] = 0;
    numChannelIndexes = 1;
    return opaqueNode != nullptr && (getNetworkChannelCount() < 0 || getNetworkChannelCount() == 1);
}

juce::Result HardcodedEnvelopeModulator::prepareOpaqueNode (lattix::OpaqueNode* node)
{
    linkRoutingManager();

    if (node != nullptr && getSampleRate() > 0.0 && getBlockSize() > 0)
    {
        lattix::PrepareSpecs specs;
        // The network runs at control rate: 48000 Hz with blocks of 512 samples becomes 6000 Hz
        // with blocks of 64.
        specs.sampleRate = getSampleRate() * 0.125;
        specs.blockSize = getBlockSize() / 8;
        specs.numChannels = 1;
        specs.voiceIndex = &voiceIndexHandler;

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

void HardcodedEnvelopeModulator::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (newSampleRate, samplesPerBlock);

    SpinReadWriteLock::ScopedReadLock sl (nodeLock);
    prepareOpaqueNode (opaqueNode.get());
}

float HardcodedEnvelopeModulator::startVoice (int voiceIndex)
{
    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (! sl.isHeld() || opaqueNode == nullptr || ! channelsOk.load())
        return 0.0f;

    voices.startVoice (*opaqueNode, voiceIndexHandler, voiceIndex, lastEvent);

    float frame = 0.0f;
    // The frame is computed with the state of the voice set here; -1 afterwards ties later calls
    // to no voice.
    voiceIndexHandler.setVoiceIndex (voiceIndex);
    opaqueNode->processMonoFrame (&frame);
    voiceIndexHandler.setVoiceIndex (-1);
    return frame;
}

void HardcodedEnvelopeModulator::calculateBlock (int startSample, int numSamples)
{
    float* values = getValueBuffer() + startSample;

    if (hasNode() && areChannelsOk())
    {
        // Cleared first, so that a network change that takes the lock after the check above leaves
        // zeros, not old values.
        juce::FloatVectorOperations::clear (values, numSamples);
        processValues (values, numSamples, getCurrentVoice());
    }
}

void HardcodedEnvelopeModulator::handleEvent (const OrvoEvent& e)
{
    EnvelopeModulator::handleEvent (e);
    // Stored before the lock is tried: startVoice needs the note-on even when the network misses
    // this event.
    lastEvent = e;

    SpinReadWriteLock::ScopedTryReadLock sl (nodeLock);

    if (sl.isHeld() && opaqueNode != nullptr)
        voices.forwardEvent (*opaqueNode, voiceIndexHandler, e);
}

void HardcodedEnvelopeModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);
    voices.endVoice (voiceIndex);
}

void HardcodedEnvelopeModulator::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
        getMainController()->allNotesOff (false);
    else
        reset (voiceIndex);
}

juce::ValueTree HardcodedEnvelopeModulator::exportState() const
{
    auto v = EnvelopeModulator::exportState();
    writeHardcodedData (v);
    return v;
}

void HardcodedEnvelopeModulator::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);
    // Builds the stored network first and then sets its values, as a new network starts from its
    // defaults.
    restoreHardcodedData (v);
}

} // namespace orvo

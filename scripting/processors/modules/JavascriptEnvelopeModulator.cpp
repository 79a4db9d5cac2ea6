#include "scripting/processors/modules/JavascriptEnvelopeModulator.h"

#include "scripting/api/Message.h"

namespace orvo
{

JavascriptEnvelopeModulator::JavascriptEnvelopeModulator (MainController* mc, const juce::String& id, int voiceAmount, int modulationMode)
    : Modulation (modulationMode),
      ScriptModule (mc),
      EnvelopeModulator (mc, id, voiceAmount, modulationMode)
{
    setVoiceResetter (this);

    // the networks the script builds make their costly voice data for this many voices
    setNetworkVoiceCount (voiceAmount);

    initContent();

    addSnippet ("onInit");
    addSnippet ("onControl", "number value");

    for (int i = 0; i < voiceAmount; ++i)
        states.add (createState (i));

    monophonicState.reset (createState (-1));

    appendScriptEditorStates (editorStateIdentifiers);
}

JavascriptEnvelopeModulator::~JavascriptEnvelopeModulator()
{
    cleanupEngine();

    // the nodes give their runtime sources back and the networks go while the module they
    // may reach into is whole
    closeRuntimeTargets();
    clearAllNetworks();
}

void JavascriptEnvelopeModulator::registerApiClasses()
{
    registerModuleApi (ApiSet::envelopeModulator, *this, this);
}

void JavascriptEnvelopeModulator::postCompileCallback()
{
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

//==============================================================================
float JavascriptEnvelopeModulator::getAttribute (int index) const
{
    if (index < numEnvelopeAttributes)
        return EnvelopeModulator::getAttribute (index);

    return getScriptAttribute (index - numEnvelopeAttributes);
}

void JavascriptEnvelopeModulator::applyAttribute (int index, float newValue)
{
    if (index < numEnvelopeAttributes)
        EnvelopeModulator::applyAttribute (index, newValue);
    else
        setScriptAttribute (index - numEnvelopeAttributes, newValue);
}

juce::Identifier JavascriptEnvelopeModulator::getParameterId (int index) const
{
    if (index < numEnvelopeAttributes)
        return EnvelopeModulator::getParameterId (index);

    return getIdentifierForParameterIndex (index - numEnvelopeAttributes);
}

int JavascriptEnvelopeModulator::getParameterIndex (const juce::Identifier& id) const
{
    const auto own = EnvelopeModulator::getParameterIndex (id);

    if (juce::isPositiveAndBelow (own, numEnvelopeAttributes))
        return own;

    const auto scriptIndex = getNetworkOrScriptParameterIndex (id);
    return scriptIndex >= 0 ? scriptIndex + numEnvelopeAttributes : -1;
}

int JavascriptEnvelopeModulator::getNumAttributes() const
{
    if (auto* h = getForwardingNetworkHandler())
        return h->getNumParameters() + numEnvelopeAttributes;

    return const_cast<JavascriptEnvelopeModulator*> (this)->getContentParameterHandler().getNumParameters() + numEnvelopeAttributes;
}

void JavascriptEnvelopeModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    EnvelopeModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // the network computes the chain's values, one per eight samples of audio
    if (auto* n = getActiveNetwork())
    {
        n->prepareToPlay (sampleRate / 8.0, juce::jmax (1, samplesPerBlock / 8));
        n->setChannelCount (1);
    }
}

//==============================================================================
void JavascriptEnvelopeModulator::handleEvent (const OrvoEvent& e)
{
    if (messageObject != nullptr)
        messageObject->setMessageReadOnly (e);

    if (e.isNoteOn())
        lastNoteOn = e;

    handleAudioEvent (voiceStack, e);
}

JavascriptEnvelopeModulator::ScriptEnvelopeState* JavascriptEnvelopeModulator::getState (int voiceIndex) const noexcept
{
    return static_cast<ScriptEnvelopeState*> (states[voiceIndex]);
}

void JavascriptEnvelopeModulator::clearState (int voiceIndex) noexcept
{
    if (auto* s = getState (voiceIndex))
    {
        s->unused = 0;
        s->voiceActive = false;
        s->noteOffReceived = false;
    }
}

EnvelopeModulator::ModulatorState* JavascriptEnvelopeModulator::createState (int voiceIndex) const
{
    return new ScriptEnvelopeState (voiceIndex);
}

bool JavascriptEnvelopeModulator::isPlaying (int voiceIndex) const
{
    auto* s = getState (voiceIndex);
    return s != nullptr && s->voiceActive;
}

void JavascriptEnvelopeModulator::reset (int voiceIndex)
{
    EnvelopeModulator::reset (voiceIndex);
    clearState (voiceIndex);
    voiceStack.reset (voiceIndex);
}

float JavascriptEnvelopeModulator::startVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
    {
        s->unused = 0;
        s->voiceActive = true;
        s->noteOffReceived = false;
    }

    const auto use = withAudioNetwork ([this, voiceIndex] (lattix::DspNetwork& n)
    {
        voiceStack.startVoice (n, voiceIndex, lastNoteOn);
    });

    // During another thread's edit the network can't take the start: the voice is recorded
    // owing it, and the network starts it once it is reached again (before the voice's next
    // block or event), or the voice would never hear its release and never end.
    if (use == AudioNetworkUse::skipped)
        voiceStack.recordVoice (voiceIndex, lastNoteOn);

    return 0.0f;
}

void JavascriptEnvelopeModulator::stopVoice (int voiceIndex)
{
    if (auto* s = getState (voiceIndex))
        s->noteOffReceived = true;
}

void JavascriptEnvelopeModulator::calculateBlock (int startSample, int numSamples)
{
    // The chain hands over its shared scratch, which holds another module's values: without
    // a network the block is the 0 that a network's block starts from.
    float* values = getValueBuffer() + startSample;
    juce::FloatVectorOperations::clear (values, numSamples);

    // held for the block: clearing the networks on another thread waits for it
    withAudioNetwork ([this, values, numSamples] (lattix::DspNetwork& n)
    {
        voiceStack.handOverOwedEvents (n);

        auto& voices = n.getVoiceIndexHandler();
        voices.setVoiceIndex (getCurrentVoice());

        float* channels[1] = { values };
        lattix::BlockData d { channels, nullptr, numSamples, 0, 1 };
        n.process (d);

        voices.setVoiceIndex (-1);
    });
}

//==============================================================================
void JavascriptEnvelopeModulator::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (! allVoices)
    {
        clearState (voiceIndex);
        voiceStack.reset (voiceIndex);
        return;
    }

    for (int i = 0; i < states.size(); ++i)
    {
        clearState (i);
        voiceStack.reset (i);
    }
}

int JavascriptEnvelopeModulator::getNumActiveVoices() const
{
    int numActive = 0;

    for (auto* s : states)
        if (static_cast<const ScriptEnvelopeState*> (s)->voiceActive)
            ++numActive;

    return numActive;
}

//==============================================================================
juce::ValueTree JavascriptEnvelopeModulator::exportState() const
{
    auto v = EnvelopeModulator::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptEnvelopeModulator::restoreState (const juce::ValueTree& v)
{
    EnvelopeModulator::restoreState (v);
    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo

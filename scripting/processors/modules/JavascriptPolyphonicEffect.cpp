#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"

namespace orvo
{

JavascriptPolyphonicEffect::JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices)
    : ScriptModule (mc),
      VoiceEffectProcessor (mc, id, numVoices)
{
    // the networks the script builds make their costly voice data for this many voices
    setNetworkVoiceCount (numVoices);

    addSnippet ("onInit");
    addSnippet ("onControl");

    initContent();
    completeChainSetup();
    extraModulatorSource.initialise (getChainSlots(), 0);
    appendScriptEditorStates (editorStateIdentifiers);
}

JavascriptPolyphonicEffect::~JavascriptPolyphonicEffect()
{
    cleanupEngine();

    // the nodes give their runtime sources back and the networks go while the module they
    // may reach into is whole
    closeRuntimeTargets();
    clearAllNetworks();
}

void JavascriptPolyphonicEffect::registerApiClasses()
{
    registerModuleApi (ApiSet::effectOrSynth, *this, nullptr);
}

void JavascriptPolyphonicEffect::postCompileCallback()
{
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

void JavascriptPolyphonicEffect::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    VoiceEffectProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    auto* n = getActiveNetwork();

    if (sampleRate == -1.0 || n == nullptr)
        return;

    setVoiceResetter (this);

    if (auto* parent = dynamic_cast<RoutableProcessor*> (findParentProcessor (true)))
        n->setChannelCount (parent->getMatrix().getNumSourceChannels());

    n->prepareToPlay (sampleRate, samplesPerBlock);
}

// The voices ask these on the audio thread: the network is read under the read count. While
// another thread edits it the voices keep their tail, and the silence answer stays the last.
bool JavascriptPolyphonicEffect::hasTail() const
{
    bool tail = false;
    const auto use = withAudioNetwork ([&tail] (lattix::DspNetwork& n) { tail = n.getHasTail(); });
    return use == AudioNetworkUse::skipped || tail;
}

bool JavascriptPolyphonicEffect::canSuspendOnSilence() const
{
    bool answer = true;
    const auto use = withAudioNetwork ([&answer] (lattix::DspNetwork& n) { answer = n.getSuspendOnSilence(); });

    if (use == AudioNetworkUse::skipped)
        return lastSuspendAnswer.load (std::memory_order_relaxed);

    lastSuspendAnswer.store (answer, std::memory_order_relaxed);
    return answer;
}

void JavascriptPolyphonicEffect::handleEvent (const OrvoEvent& e)
{
    if (e.isNoteOn())
        return;

    handleAudioEvent (voiceStack, e);
}

void JavascriptPolyphonicEffect::startVoiceInChains (int voiceIndex, const OrvoEvent& e)
{
    VoiceEffectProcessor::startVoiceInChains (voiceIndex, e);

    const auto use = withAudioNetwork ([this, voiceIndex, &e] (lattix::DspNetwork& n)
    {
        voiceStack.startVoice (n, voiceIndex, e);
    });

    // During another thread's edit the network can't take the start: the voice is recorded
    // owing it, and the network starts it once it is reached again (before the voice's next
    // block or event), or the voice would keep its tail for good.
    if (use == AudioNetworkUse::skipped)
        voiceStack.recordVoice (voiceIndex, e);
}

void JavascriptPolyphonicEffect::resetChainsForVoice (int voiceIndex)
{
    VoiceEffectProcessor::resetChainsForVoice (voiceIndex);
    voiceStack.reset (voiceIndex);
}

void JavascriptPolyphonicEffect::onVoiceReset (bool allVoices, int voiceIndex)
{
    if (allVoices)
        voiceStack.clear();
    else
        voiceStack.reset (voiceIndex);
}

void JavascriptPolyphonicEffect::processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // The base computes the voice's chain values and then runs applyEffect(), which leaves
    // the audio as it is: the network takes over from here.
    VoiceEffectProcessor::processVoice (voiceIndex, buffer, startSample, numSamples);

    // held for the block: clearing the networks on another thread waits for it
    withAudioNetwork ([&] (lattix::DspNetwork& n)
    {
        voiceStack.handOverOwedEvents (n);

        if (checkPreSuspension (voiceIndex, buffer, startSample, numSamples))
            return;

        float* channels[lattix::BlockData::maxChannels];
        const int numChannels = juce::jmin (buffer.getNumChannels(), (int) lattix::BlockData::maxChannels);

        for (int c = 0; c < numChannels; ++c)
            channels[c] = buffer.getWritePointer (c, startSample);

        lattix::BlockData d { channels, nullptr, numSamples, 0, numChannels };

        {
            // the network's per-voice state follows the voice while it renders
            auto& voices = n.getVoiceIndexHandler();
            voices.setVoiceIndex (voiceIndex);
            n.process (d, startSample);
            voices.setVoiceIndex (-1);
        }

        checkPostSuspension (voiceIndex, buffer, startSample, numSamples);

        // a voice keeps its tail until the network's envelope resets it
        tailActive = voiceStack.containsVoice (voiceIndex);
    });
}

//==============================================================================
juce::ValueTree JavascriptPolyphonicEffect::exportState() const
{
    auto v = VoiceEffectProcessor::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptPolyphonicEffect::restoreState (const juce::ValueTree& v)
{
    VoiceEffectProcessor::restoreState (v);
    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo

#include "scripting/processors/modules/JavascriptPolyphonicEffect.h"

namespace orvo
{

JavascriptPolyphonicEffect::JavascriptPolyphonicEffect (MainController* mc, const juce::String& id, int numVoices)
    : ScriptModule (mc),
      VoiceEffectProcessor (mc, id, numVoices)
{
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

    // the networks go while the module they may reach into is whole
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

void JavascriptPolyphonicEffect::processVoice (int voiceIndex, juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // The base computes the voice's chain values and then runs applyEffect(), which leaves
    // the audio as it is: the network would take over from here.
    VoiceEffectProcessor::processVoice (voiceIndex, buffer, startSample, numSamples);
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

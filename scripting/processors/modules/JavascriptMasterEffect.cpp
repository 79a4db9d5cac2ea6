#include "scripting/processors/modules/JavascriptMasterEffect.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/debug/DebugLogger.h"

namespace orvo
{

namespace
{
    /** Room for every channel twice over, so that rebuilding the lists never allocates. */
    constexpr int channelListCapacity = 32;

    /** The kind of "other" change that tells filter displays to redraw. */
    constexpr int filterChangeKind = 4;
}

JavascriptMasterEffect::JavascriptMasterEffect (MainController* mc, const juce::String& id)
    : ScriptModule (mc),
      MasterEffectProcessor (mc, id)
{
    for (int i = 0; i < maxChannels; ++i)
    {
        channelBuffers[i] = new juce::VariantBuffer (0);
        channelBufferVars[i] = juce::var (channelBuffers[i].get());
    }

    addSnippet ("onInit");
    addSnippet ("prepareToPlay", "sampleRate blockSize");
    addSnippet ("processBlock", "channels");
    addSnippet ("onControl", "number value");

    initContent();
    completeChainSetup();
    extraModulatorSource.initialise (getChainSlots(), 0);
    appendScriptEditorStates (editorStateIdentifiers);

    getMatrix().setChannelCountLimit (maxChannels);

    connectedChannels.ensureStorageAllocated (channelListCapacity);
    channelIndexes.ensureStorageAllocated (channelListCapacity);
    channelsVar = juce::var (connectedChannels);

    connectionChanged();
}

JavascriptMasterEffect::~JavascriptMasterEffect()
{
    cleanupEngine();

    // the nodes give their runtime sources back and the networks go while the module they
    // may reach into is whole
    closeRuntimeTargets();
    clearAllNetworks();
}

void JavascriptMasterEffect::registerApiClasses()
{
    registerModuleApi (ApiSet::effectOrSynth, *this, nullptr);
}

void JavascriptMasterEffect::postCompileCallback()
{
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

void JavascriptMasterEffect::applyAttribute (int index, float newValue)
{
    setScriptAttribute (index, newValue);

    if (getFilterStatisticsDescription().isObject())
        notifyOtherChange (filterChangeKind, dispatch::DispatchType::async);
}

//==============================================================================
void JavascriptMasterEffect::connectionChanged()
{
    connectedChannels.clearQuick();
    channelIndexes.clearQuick();

    const auto& matrix = getMatrix();

    for (int i = 0; i < matrix.getNumSourceChannels() && connectedChannels.size() < maxChannels; ++i)
    {
        if (matrix.getConnectionForSourceChannel (i) != -1)
        {
            connectedChannels.add (channelBufferVars[connectedChannels.size()]);
            channelIndexes.add (i);
        }
    }

    channelsVar = juce::var (connectedChannels);

    for (int i = 0; i < getNumNetworks(); ++i)
        getNetwork (i)->setChannelCount (connectedChannels.size());
}

void JavascriptMasterEffect::prepareToPlay (double sampleRate, int blockSize)
{
    MasterEffectProcessor::prepareToPlay (sampleRate, blockSize);
    connectionChanged();

    if (auto* n = getActiveNetwork())
        n->prepareToPlay (sampleRate, blockSize);

    if (canRunAudioCallback (prepareToPlayCallback))
    {
        setCallbackArgument (prepareToPlayCallback, 0, sampleRate);
        setCallbackArgument (prepareToPlayCallback, 1, blockSize);
        runCallback (prepareToPlayCallback);
    }
}

void JavascriptMasterEffect::processWholeBuffer (juce::AudioSampleBuffer& buffer)
{
    if (connectedChannels.size() == 2)
    {
        MasterEffectProcessor::processWholeBuffer (buffer);
        return;
    }

    // Only the stereo path runs the bypass ramp, and only the ramp ends a fade: here a fade
    // ends at once, or a bypassed effect would go on processing.
    if (getFadeState() == Fading)
    {
        const bool towardsOff = isFadedBypassComplete();
        setFadedBypass (towardsOff, false);

        if (towardsOff)
            clearEffectState();
    }

    if (isFadedOut())
        return;

    // held for the block: clearing the networks on another thread waits for it (the script's
    // callback below runs outside it); a block that meets an edit passes unprocessed
    const auto use = withAudioNetwork ([this, &buffer] (lattix::DspNetwork& n)
    {
        // at most 16 channels: the buffer refers to them without allocating
        float* channels[maxChannels];
        int numChannels = 0;

        for (auto channel : channelIndexes)
        {
            if (channel >= buffer.getNumChannels())
                return;

            channels[numChannels++] = buffer.getWritePointer (channel);
        }

        juce::AudioBuffer<float> routed (channels, numChannels, buffer.getNumSamples());
        const auto numEvents = copyEventsForNetwork (0);
        n.process (routed, numEvents > 0 ? networkEvents.data() : nullptr, numEvents);
    });

    if (use != AudioNetworkUse::none)
        return;

    if (! canRunAudioCallback (processBlockCallback))
        return;

    auto& logger = getMainController()->getDebugLogger();

    for (int k = 0; k < connectedChannels.size(); ++k)
    {
        const auto channel = channelIndexes.getUnchecked (k);

        if (channel >= buffer.getNumChannels())
            return;

        // What reaches the script, so that a log tells a broken input from a broken script.
        logger.checkAudioBuffer (this, DebugLogger::ScriptFXRendering, k % 2 == 0,
                                 buffer.getReadPointer (channel), buffer.getNumSamples());

        channelBuffers[k]->referToData (buffer.getWritePointer (channel), buffer.getNumSamples());
    }

    setCallbackArgument (processBlockCallback, 0, channelsVar);
    runCallback (processBlockCallback);
}

int JavascriptMasterEffect::copyEventsForNetwork (int startSample) noexcept
{
    auto* events = getEventBuffer();

    if (events == nullptr)
        return 0;

    const auto numEvents = juce::jmin (events->getNumUsed(), (int) networkEvents.size());

    for (int i = 0; i < numEvents; ++i)
    {
        auto e = events->getEvent (i);
        e.setTimeStamp (juce::jmax (0, (int) e.getTimeStamp() - startSample));
        networkEvents[(size_t) i] = e;
    }

    return numEvents;
}

void JavascriptMasterEffect::applyEffect (juce::AudioSampleBuffer& buffer, int startSample, int numSamples)
{
    // held for the block: clearing the networks on another thread waits for it (the script's
    // callback below runs outside it); a block that meets an edit passes unprocessed
    const auto use = withAudioNetwork ([this, &buffer, startSample, numSamples] (lattix::DspNetwork& n)
    {
        if (! n.isPrepared())
            return;

        float* channels[2];
        const int numChannels = juce::jmin (2, buffer.getNumChannels());

        for (int c = 0; c < numChannels; ++c)
            channels[c] = buffer.getWritePointer (c, startSample);

        juce::AudioBuffer<float> range (channels, numChannels, numSamples);
        const auto numEvents = copyEventsForNetwork (startSample);
        n.process (range, numEvents > 0 ? networkEvents.data() : nullptr, numEvents, startSample);
    });

    if (use != AudioNetworkUse::none)
        return;

    if (! canRunAudioCallback (processBlockCallback))
        return;

    // The script gets the channels from their first sample: a later start means the script
    // processes samples outside the range it was asked for, which the log should show.
    getMainController()->getDebugLogger().checkAssertion (this, DebugLogger::ScriptFXRendering, startSample == 0, startSample);

    channelBuffers[0]->referToData (buffer.getWritePointer (0), numSamples);

    if (connectedChannels.size() >= 2 && buffer.getNumChannels() >= 2)
        channelBuffers[1]->referToData (buffer.getWritePointer (1), numSamples);

    setCallbackArgument (processBlockCallback, 0, channelsVar);
    runCallback (processBlockCallback);
}

// The chains ask these on the audio thread: the network is read under the read count, and
// while another thread edits it the effect keeps running (a tail, no suspension).
bool JavascriptMasterEffect::hasTail() const
{
    bool tail = false;
    const auto use = withAudioNetwork ([&tail] (lattix::DspNetwork& n) { tail = n.getHasTail(); });
    return use == AudioNetworkUse::skipped || tail;
}

bool JavascriptMasterEffect::canSuspendOnSilence() const
{
    bool answer = false;
    withAudioNetwork ([&answer] (lattix::DspNetwork& n) { answer = n.getSuspendOnSilence(); });
    return answer;
}

void JavascriptMasterEffect::setBypassed (bool shouldBeBypassed, dispatch::DispatchType dispatchType)
{
    MasterEffectProcessor::setBypassed (shouldBeBypassed, dispatchType);

    if (! shouldBeBypassed)
        if (auto* n = getActiveNetwork())
            n->resetBeforeNextBlock();
}

void JavascriptMasterEffect::clearEffectState()
{
    // the end of a bypass fade calls this on the audio thread
    withAudioNetwork ([] (lattix::DspNetwork& n) { n.resetBeforeNextBlock(); });
}

//==============================================================================
juce::ValueTree JavascriptMasterEffect::exportState() const
{
    auto v = MasterEffectProcessor::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptMasterEffect::restoreState (const juce::ValueTree& v)
{
    MasterEffectProcessor::restoreState (v);
    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo

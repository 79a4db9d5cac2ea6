#include "scripting/processors/modules/JavascriptTimeVariantModulator.h"

#include "scripting/api/Message.h"
#include "scripting/api/Synth.h"

namespace orvo
{

JavascriptTimeVariantModulator::JavascriptTimeVariantModulator (MainController* mc, const juce::String& id, int modulationMode)
    : Modulation (modulationMode),
      ScriptModule (mc),
      TimeVariantModulator (mc, id, modulationMode),
      buffer (new juce::VariantBuffer (0))
{
    initContent();

    addSnippet ("onInit");
    addSnippet ("prepareToPlay", "sampleRate samplesPerBlock");
    addSnippet ("processBlock", "buffer");
    addSnippet ("onNoteOn");
    addSnippet ("onNoteOff");
    addSnippet ("onController");
    addSnippet ("onControl", "number value");

    appendScriptEditorStates (editorStateIdentifiers);
}

JavascriptTimeVariantModulator::~JavascriptTimeVariantModulator()
{
    cleanupEngine();

    // the nodes give their runtime sources back and the networks go while the module they
    // may reach into is whole
    closeRuntimeTargets();
    clearAllNetworks();
}

void JavascriptTimeVariantModulator::registerApiClasses()
{
    registerModuleApi (ApiSet::timeVariantModulator, *this, this);
}

void JavascriptTimeVariantModulator::postCompileCallback()
{
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

//==============================================================================
void JavascriptTimeVariantModulator::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    TimeVariantModulator::prepareToPlay (sampleRate, samplesPerBlock);

    // the network computes the chain's values, one per eight samples of audio
    if (auto* n = getActiveNetwork())
    {
        n->prepareToPlay (sampleRate / 8.0, juce::jmax (1, samplesPerBlock / 8));
        n->setChannelCount (1);
    }

    if (valueBuffer.getNumChannels() > 0)
        buffer->referToData (valueBuffer.getWritePointer (0), juce::jmin (samplesPerBlock, valueBuffer.getNumSamples()));

    // The chain lends the value buffer only while it renders; the buffer is re-pointed in
    // every block, so the script's argument is set here once, whether or not it has one yet.
    bufferVar = juce::var (buffer.get());

    if (isSnippetActive (prepareToPlayCallback))
    {
        setCallbackArgument (prepareToPlayCallback, 0, sampleRate);
        setCallbackArgument (prepareToPlayCallback, 1, samplesPerBlock);
        runCallback (prepareToPlayCallback);
    }
}

void JavascriptTimeVariantModulator::handleEvent (const OrvoEvent& e)
{
    // an event that meets another thread's edit is dropped, as the network drops it, but a
    // release stays owed
    const auto use = withAudioNetwork ([this, &e] (lattix::DspNetwork& n)
    {
        handOverOwedReleases (n);
        auto copy = e;
        n.handleOrvoEvent (copy);
    });

    if (use == AudioNetworkUse::skipped)
    {
        if (e.isAllNotesOff())
        {
            // it ends whatever was owed before it
            owedReleases[0] = e;
            numOwedReleases = 1;
        }
        else if (e.isNoteOff())
        {
            if (numOwedReleases < maxOwedReleases)
            {
                owedReleases[(size_t) numOwedReleases++] = e;
            }
            else
            {
                // more than the list holds: releasing every note is better than holding one
                owedReleases[0] = OrvoEvent (OrvoEvent::Type::AllNotesOff, 0, 0, e.getChannel());
                numOwedReleases = 1;
            }
        }
    }

    if (messageObject != nullptr)
        messageObject->setMessageReadOnly (e);

    if (synthObject != nullptr)
        synthObject->updateKeyState (e);

    if (e.isNoteOn())
        runCallback (onNoteOn);
    else if (e.isNoteOff())
        runCallback (onNoteOff);
    else if (e.isController())
        runCallback (onController);
}

void JavascriptTimeVariantModulator::handOverOwedReleases (lattix::DspNetwork& n) noexcept
{
    for (int i = 0; i < numOwedReleases; ++i)
    {
        auto copy = owedReleases[(size_t) i];
        n.handleOrvoEvent (copy);
    }

    numOwedReleases = 0;
}

void JavascriptTimeVariantModulator::calculateBlock (int startSample, int numSamples)
{
    auto fillFromNetwork = [this, startSample, numSamples] (lattix::DspNetwork* n)
    {
        float* values = getValueBuffer() + startSample;
        juce::FloatVectorOperations::clear (values, numSamples);

        // a block the network skips (another thread edits it, or it has errors) stays at 0
        if (n != nullptr)
        {
            float* channels[1] = { values };
            lattix::BlockData d { channels, nullptr, numSamples, 0, 1 };
            n->process (d);
        }

        juce::FloatVectorOperations::clip (values, values, 0.0f, 1.0f, numSamples);
    };

    // held for the block: clearing the networks on another thread waits for it (the script's
    // callback below runs outside it)
    switch (withAudioNetwork ([this, &fillFromNetwork] (lattix::DspNetwork& n) { handOverOwedReleases (n); fillFromNetwork (&n); }))
    {
        case AudioNetworkUse::used:     return;
        case AudioNetworkUse::skipped:  fillFromNetwork (nullptr); return;
        case AudioNetworkUse::none:     break;
    }

    if (! canRunAudioCallback (processBlockCallback))
        return;

    // Set by prepareToPlay, which every compile repeats once the module is prepared.
    if (bufferVar.isVoid())
        return;

    buffer->referToData (getValueBuffer() + startSample, numSamples);

    setCallbackArgument (processBlockCallback, 0, bufferVar);
    runCallback (processBlockCallback);
}

//==============================================================================
juce::ValueTree JavascriptTimeVariantModulator::exportState() const
{
    auto v = TimeVariantModulator::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptTimeVariantModulator::restoreState (const juce::ValueTree& v)
{
    TimeVariantModulator::restoreState (v);
    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo

/*
 * Renders a synthesiser's voices through a node network and passes the result on to the gain
 * modulation and the effects. A note is only marked as pending when it starts; the voice enters
 * the network in its first block that gets hold of it, and a release that arrives earlier waits in
 * the voice until then. Later events reach the network through the shared voice stack, and
 * resetting a voice takes it out of that stack. Attributes and child processors use one index
 * range, with the synth's own entries ahead of the script's. The network is prepared again after a
 * compile or a change of channel count.
 */
#include "scripting/processors/modules/JavascriptSynthesiser.h"

#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "scripting/processors/modules/LattixVoiceKiller.h"

namespace orvo
{

namespace
{
    const juce::Colour extraChainColour (0xff888888);
}

//==============================================================================
JavascriptSynthesiser::Voice::Voice (JavascriptSynthesiser* ownerSynth)
    : ModulatorSynthVoice (ownerSynth),
      synth (ownerSynth)
{
}

void JavascriptSynthesiser::Voice::computeBlock (int startSample, int numSamples)
{
    // The flag means that the whole buffer is silent, not just this block's range, so it still
    // holds when the next block begins at another start sample.
    if (! bufferCleared)
    {
        voiceBuffer.clear();
        bufferCleared = true;
    }

    // held for the network's part of the block: clearing the networks on another thread
    // waits for it
    const auto use = synth->withAudioNetwork ([this, startSample, numSamples] (lattix::DspNetwork& n)
    {
        // Runs ahead of the start below, so events owed from earlier reach the network before this
        // voice does.
        synth->voiceStack.handOverOwedEvents (n);

        if (startPending)
        {
            synth->voiceStack.startVoice (n, getVoiceIndex(), getCurrentOrvoEvent());
            startPending = false;

            // Start and release can fall into the same block: a note switched on and off before
            // its first block is started here and released at once, instead of sounding on without
            // a release.
            if (releasePending)
            {
                releasePending = false;
                synth->voiceStack.releaseVoice (n, getVoiceIndex(), pendingRelease);
            }
        }

        float* channels[lattix::BlockData::maxChannels];
        const int numChannels = juce::jmin (voiceBuffer.getNumChannels(), (int) lattix::BlockData::maxChannels);

        // The pointers already begin at startSample, so sample 0 of the block data is the first
        // sample to render. Buffer channels beyond maxChannels get no pointer and stay silent from
        // the clear above.
        for (int c = 0; c < numChannels; ++c)
            channels[c] = voiceBuffer.getWritePointer (c, startSample);

        lattix::BlockData d { channels, nullptr, numSamples, 0, numChannels };

        auto& voices = n.getVoiceIndexHandler();
        // The index tells the network's per-voice data which voice is rendering. It is set just
        // around process() and goes back to -1, so nothing that runs afterwards is taken for this
        // voice.
        voices.setVoiceIndex (getVoiceIndex());
        n.process (d, startSample);
        voices.setVoiceIndex (-1);
    });

    // a network being edited skips the block, which goes on silent through the effects (and
    // a pending start waits for the next block)
    if (use == lattix::NetworkHolder::AudioNetworkUse::none)
        return;

    // Set after a skipped block too: the effects may have written into the buffer, so the next
    // block has to clear it again.
    bufferCleared = false;
    applyGainModulationToVoice (startSample, numSamples, false);
    synth->getEffectChain()->renderVoice (getVoiceIndex(), voiceBuffer, startSample, numSamples);
}

void JavascriptSynthesiser::Voice::startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int pitchWheel)
{
    ModulatorSynthVoice::startNote (midiNoteNumber, velocity, s, pitchWheel);
    startPending = synth->getActiveNetwork() != nullptr;
    // Voices are reused, so a release left from the previous note must not end the new one in its
    // first block.
    releasePending = false;
}

void JavascriptSynthesiser::Voice::releaseIfStartPending (const OrvoEvent& e) noexcept
{
    if (! startPending || isInactive())
        return;

    const auto& started = getCurrentOrvoEvent();

    if (e.isAllNotesOff())
    {
        // An all-notes-off names no note. A copy of the starting event, retyped as a note-off,
        // keeps that note's event id and so releases just this voice.
        pendingRelease = started;
        pendingRelease.setType (OrvoEvent::Type::NoteOff);
        pendingRelease.setVelocity (0);
    }
    else if (e.isNoteOff() && e.getEventId() == started.getEventId())
    {
        // Matched by event id, not by key: if the same key sounds twice with ids 7 and 8, the
        // note-off with id 7 leaves the voice of id 8 alone.
        pendingRelease = e;
    }
    else
    {
        return;
    }

    releasePending = true;
}

void JavascriptSynthesiser::Voice::resetVoice()
{
    ModulatorSynthVoice::resetVoice();
    // getNumActiveVoices() reports the stack's size, so an entry left behind would still count the
    // ended voice.
    synth->voiceStack.reset (getVoiceIndex());
}

void JavascriptSynthesiser::Voice::prepareToPlay (double sampleRate, int blockSize)
{
    const auto numChannels = synth->getMatrix().getNumSourceChannels();

    // Whole groups of four samples per channel, for vector code that renders into the voice.
    const auto numSamples = (juce::jmax (0, blockSize) + 3) & ~3;

    // The length only grows while the channel count stays the same. After a block size of 512, one
    // of 510 rounds up to 512 and one of 256 needs less, so both keep the buffer.
    if (numChannels != voiceBuffer.getNumChannels() || numSamples > voiceBuffer.getNumSamples())
        voiceBuffer.setSize (numChannels, numSamples);

    // A buffer that was kept may still hold old audio, and the flag below promises silence.
    voiceBuffer.clear();
    bufferCleared = true;

    ModulatorSynthVoice::prepareToPlay (sampleRate, blockSize);
}

//==============================================================================
JavascriptSynthesiser::JavascriptSynthesiser (MainController* mc, const juce::String& id, int numVoices)
    : ScriptModule (mc),
      ModulatorSynth (mc, id, numVoices)
{
    // the networks the script builds make their costly voice data for this many voices
    setNetworkVoiceCount (numVoices);

    initContent();

    addSnippet ("onInit");
    addSnippet ("onControl", "number value");
    appendScriptEditorStates (editorStateIdentifiers, false);

    auto& slots = getChainSlots();
    // The gain and pitch chains hold slots 0 and 1, so these two land in 2 and 3, where
    // firstExtraChain expects them. They must exist before the setup completes and the modulation
    // source takes over the slots.
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Extra1", ModulatorChain::NormalChain, Modulation::CombinedMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Extra2", ModulatorChain::NormalChain, Modulation::CombinedMode));

    completeChainSetup();
    extraModulatorSource.initialise (slots, firstExtraChain);

    for (int i = firstExtraChain; i < (int) slots.size(); ++i)
        slots[(size_t) i].getChain()->setColour (extraChainColour);

    for (int i = 0; i < numVoices; ++i)
        addVoice (new Voice (this));

    addSound (new Sound());
    getMatrix().setAllowResizing (true);
}

JavascriptSynthesiser::~JavascriptSynthesiser()
{
    cleanupEngine();

    // the nodes give their runtime sources back and the networks go while the module they
    // may reach into is whole
    closeRuntimeTargets();
    clearAllNetworks();
}

Processor* JavascriptSynthesiser::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const JavascriptSynthesiser*> (this)->getChildProcessor (index));
}

const Processor* JavascriptSynthesiser::getChildProcessor (int index) const
{
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    // Two of the synth's own children have no chain slot, hence the offset: child 4 is slot 2
    // (Extra1), child 5 is slot 3 (Extra2), and child 6 gives slot 4, which is out of range and
    // returns null.
    const auto slot = index - 2;
    auto& slots = const_cast<JavascriptSynthesiser*> (this)->getChainSlots();
    return juce::isPositiveAndBelow (slot, (int) slots.size()) ? slots[(size_t) slot].getChain() : nullptr;
}

int JavascriptSynthesiser::getNumChildProcessors() const
{
    return (int) const_cast<JavascriptSynthesiser*> (this)->getChainSlots().size() + 2;
}

void JavascriptSynthesiser::registerApiClasses()
{
    registerModuleApi (ApiSet::effectOrSynth, *this, nullptr);
}

void JavascriptSynthesiser::postCompileCallback()
{
    // The script may have just created a network, which still needs the rate and block size.
    // Without a sample rate there is nothing to prepare it with yet.
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

//==============================================================================
float JavascriptSynthesiser::getAttribute (int index) const
{
    if (index < numSynthAttributes)
        return ModulatorSynth::getAttribute (index);

    return getScriptAttribute (index - numSynthAttributes);
}

void JavascriptSynthesiser::applyAttribute (int index, float newValue)
{
    if (index < numSynthAttributes)
        ModulatorSynth::applyAttribute (index, newValue);
    else
        setScriptAttribute (index - numSynthAttributes, newValue);
}

float JavascriptSynthesiser::getDefaultValue (int index) const
{
    return index < numSynthAttributes ? ModulatorSynth::getDefaultValue (index) : 0.0f;
}

juce::Identifier JavascriptSynthesiser::getParameterId (int index) const
{
    if (index < numSynthAttributes)
        return ModulatorSynth::getParameterId (index);

    return getIdentifierForParameterIndex (index - numSynthAttributes);
}

int JavascriptSynthesiser::getParameterIndex (const juce::Identifier& id) const
{
    const auto own = ModulatorSynth::getParameterIndex (id);

    // The synth's own ids win over script parameters of the same name. Otherwise the script index
    // moves up by four, so script parameter 2 becomes attribute 6, which getAttribute() turns back
    // into 2.
    if (juce::isPositiveAndBelow (own, numSynthAttributes))
        return own;

    const auto scriptIndex = getScriptParameterIndex (id);
    return scriptIndex >= 0 ? scriptIndex + numSynthAttributes : -1;
}

int JavascriptSynthesiser::getNumAttributes() const
{
    // While the network takes the controls, its parameters are counted in place of the script's.
    if (auto* h = getForwardingNetworkHandler())
        return h->getNumParameters() + numSynthAttributes;

    return getNumScriptParameters() + numSynthAttributes;
}

void JavascriptSynthesiser::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    ModulatorSynth::prepareToPlay (sampleRate, samplesPerBlock);

    auto* n = getActiveNetwork();

    if (sampleRate == -1.0 || n == nullptr)
        return;

    setVoiceResetter (this);
    n->prepareToPlay (sampleRate, samplesPerBlock);
    // The same count that sizes the voice buffers, so the network renders as many channels as a
    // voice offers it.
    n->setChannelCount (getMatrix().getNumSourceChannels());
}

void JavascriptSynthesiser::handleEventBeforeVoices (const OrvoEvent& e)
{
    ModulatorSynth::handleEventBeforeVoices (e);

    // The network learns of a new note from computeBlock(), which starts the voice there.
    if (e.isNoteOn())
        return;

    // the voice list itself: getVoice() takes the synthesiser's lock
    if (e.isNoteOff() || e.isAllNotesOff())
        for (auto* v : voices)
            if (auto* voice = dynamic_cast<Voice*> (v))
                voice->releaseIfStartPending (e);

    handleAudioEvent (voiceStack, e);
}

void JavascriptSynthesiser::numSourceChannelsChanged()
{
    // The base sizes the internal buffer and hands the count on to the effects.
    ModulatorSynth::numSourceChannelsChanged();

    // The network still has the old channel count, and prepareToPlay() is what gives it the new
    // one.
    if (getSampleRate() > 0.0)
        prepareToPlay (getSampleRate(), getBlockSize());
}

//==============================================================================
void JavascriptSynthesiser::onVoiceReset (bool allVoices, int voiceIndex)
{
    // the voice list itself: getVoice() takes the synthesiser's lock, on the audio thread here
    for (auto* sv : voices)
    {
        if (auto* v = dynamic_cast<ModulatorSynthVoice*> (sv))
        {
            // The loop runs over the synth's voices and not over the stack, because resetVoice()
            // removes entries from the stack.
            if (v->isInactive())
                continue;

            if (allVoices || v->getVoiceIndex() == voiceIndex)
                v->resetVoice();
        }
    }
}

//==============================================================================
juce::ValueTree JavascriptSynthesiser::exportState() const
{
    auto v = ModulatorSynth::exportState();
    saveContent (v);
    saveScript (v);
    return v;
}

void JavascriptSynthesiser::restoreState (const juce::ValueTree& v)
{
    ModulatorSynth::restoreState (v);

    // The walk snapshots the chain under the iterator lock, so a module added or removed on
    // another thread meanwhile can't pull the list from under the search.
    if (auto* gainChain = getChildProcessor (GainModulation))
    {
        // The search follows the base's restore, so it sees the gain chain as restored.
        ProcessorIterator<LattixVoiceKiller> it (gainChain);

        if (auto* killer = it.next())
            killer->registerWith (*this);
    }

    restoreScript (v);
    restoreContent (v);
}

} // namespace orvo

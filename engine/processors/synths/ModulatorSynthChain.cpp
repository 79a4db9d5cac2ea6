#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/foundation/helpers/AudioHotPath.h"
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/automation/MidiControllerAutomationHandler.h"
#include "engine/main_controller/automation/MacroSection.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/HotswappableProcessor.h"
#include "engine/processors/midi/MidiProcessorChain.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/processors/synths/factory/NoMidiInputConstrainer.h"

namespace orvo
{

namespace
{
    const juce::Identifier packageNameId ("packageName");
    const juce::Identifier interfaceShownId ("InterfaceShown");

    /** The most destination channels a child of a container gets. */
    constexpr int maxChildDestinationChannels = 16;

    /** Gives the child's matrix the container's channel count (at least one). */
    void matchChildDestinationChannels (ModulatorSynth& child, int numParentChannels)
    {
        const auto n = juce::jmin (maxChildDestinationChannels, numParentChannels);
        auto& childMatrix = child.getMatrix();

        if (n != childMatrix.getNumDestinationChannels())
            childMatrix.setNumDestinationChannels (juce::jmax (1, n), juce::sendNotification);

        child.numDestinationChannelsChanged();
    }

    /** The bypass that the render path skips generators for: the base keeps its render flag
        to itself, and the processor's bypass is what drives that flag.
    */
    bool isBypassedForRendering (const ModulatorSynth& s) noexcept
    {
        return s.isBypassed();
    }

    void linkChildrenRecursively (Processor* p)
    {
        for (int i = 0; i < p->getNumChildProcessors(); ++i)
        {
            if (auto* c = p->getChildProcessor (i))
            {
                c->linkToParent (p);
                linkChildrenRecursively (c);
            }
        }
    }
}

//==============================================================================
void ModulatorSynthChain::ModulatorSynthChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    std::unique_ptr<Processor> owned (newProcessor);
    auto* synth = dynamic_cast<ModulatorSynth*> (newProcessor);

    // Only sound generators belong in a container.
    jassert (synth != nullptr);

    if (synth == nullptr)
        return;

    const auto position = chain->synths.indexOf (dynamic_cast<ModulatorSynth*> (siblingToInsertBefore));

    matchChildDestinationChannels (*synth, chain->getMatrix().getNumSourceChannels());
    synth->getMatrix().setTargetProcessor (chain);

    if (chain->getBlockSize() > 0)
        synth->prepareToPlay (chain->getSampleRate(), chain->getBlockSize());

    synth->linkToParent (chain);
    linkChildrenRecursively (synth);

    {
        LockHelpers::ScopedTypeLock il (chain->getMainController(), LockHelpers::IteratorLock, chain->isLive());
        LockHelpers::ScopedTypeLock al (chain->getMainController(), LockHelpers::AudioLock, chain->isLive());

        synth->setLive (chain->isLive());
        chain->synths.insert (position, synth);
        owned.release();
    }

    notifyListeners (ProcessorAdded, synth);
}

void ModulatorSynthChain::ModulatorSynthChainHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* synth = dynamic_cast<ModulatorSynth*> (processorToBeRemoved);

    if (synth == nullptr || ! chain->synths.contains (synth))
        return;

    notifyListeners (ProcessorRemoved, synth);

    {
        LockHelpers::ScopedTypeLock il (chain->getMainController(), LockHelpers::IteratorLock, chain->isLive());
        LockHelpers::ScopedTypeLock al (chain->getMainController(), LockHelpers::AudioLock, chain->isLive());

        synth->setLive (false);
        chain->synths.removeFirstMatchingValue (synth);
    }

    // Deleted only once the audio thread can no longer reach it, neither through the chain
    // nor through a weak reference that a module of another synth holds to it, and once a job
    // that runs on it on another thread is over (outside the locks, which that job may need).
    if (deleteProcessor)
    {
        synth->prepareForDeletion();
        delete synth;
    }
}

Processor* ModulatorSynthChain::ModulatorSynthChainHandler::getProcessor (int processorIndex)
{
    return juce::isPositiveAndBelow (processorIndex, chain->synths.size()) ? chain->synths.getUnchecked (processorIndex)
                                                                           : nullptr;
}

const Processor* ModulatorSynthChain::ModulatorSynthChainHandler::getProcessor (int processorIndex) const
{
    return juce::isPositiveAndBelow (processorIndex, chain->synths.size()) ? chain->synths.getUnchecked (processorIndex)
                                                                           : nullptr;
}

int ModulatorSynthChain::ModulatorSynthChainHandler::getNumProcessors() const
{
    return chain->synths.size();
}

void ModulatorSynthChain::ModulatorSynthChainHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    auto* mc = chain->getMainController();
    auto* mainChain = mc != nullptr ? mc->getMainSynthChain() : nullptr;

    if (mainChain != nullptr && mainChain != chain)
    {
        clearAsync (nullptr);
        return;
    }

    jassert (mc != nullptr);

    juce::Array<ModulatorSynth*> removed;

    {
        LockHelpers::ScopedTypeLock il (mc, LockHelpers::IteratorLock);
        LockHelpers::ScopedTypeLock al (mc, LockHelpers::AudioLock);

        for (int i = chain->synths.size(); --i >= 0;)
            removed.add (chain->synths.removeAndReturn (i));

        chain->synths.clear();
        chain->synths.minimiseStorageOverheads();
    }

    // Deleted outside the locks, as a single removal deletes: a deleted module empties its
    // own chains, whose handlers take their listener locks and then these locks, and a job
    // that runs on it on another thread may need them; the preparation waits for such a job.
    // One at a time, so that a module still reaches the others it is connected to while it
    // disconnects.
    for (auto* synth : removed)
    {
        synth->prepareForDeletion();
        delete synth;
    }
}

//==============================================================================
ModulatorSynthChain::ModulatorSynthChain (MainController* mc, const juce::String& id, int numVoicesToUse)
    : ModulatorSynth (mc, id, numVoicesToUse),
      MacroControlBroadcaster (this),
      numVoices (numVoicesToUse),
      handler (this)
{
    completeChainSetup();

    auto newFactoryType = std::make_unique<ModulatorSynthChainFactoryType> (numVoices, this);
    getMatrix().setAllowResizing (true);
    setGain (1.0f);
    editorStateIdentifiers.add (interfaceShownId);
    setFactoryType (std::move (newFactoryType));
    setEditorState (1, false, juce::dontSendNotification);

    getPitchChain()->setBypassed (true, dispatch::DispatchType::sync);

    constrainer = std::make_unique<NoMidiInputConstrainer>();

    if (auto* f = getGainChain()->getFactoryType())
        f->setConstrainer (constrainer.get(), false);

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (constrainer.get(), false);

    getEffectChain()->setComputeVoiceZeroInMonophonicPass (true);
    setChainDisabled (PitchModulation, true);
}

ModulatorSynthChain::~ModulatorSynthChain()
{
    handler.clear();

    // The constrainer is held by the chains' factories without ownership.
    if (auto* f = getGainChain()->getFactoryType())
        f->setConstrainer (nullptr, false);

    if (auto* f = getEffectChain()->getFactoryType())
        f->setConstrainer (nullptr, false);

    constrainer = nullptr;
    factoryType = nullptr;
}

//==============================================================================
int ModulatorSynthChain::getNumChildProcessors() const
{
    return synths.size() + numInternalChains;
}

Processor* ModulatorSynthChain::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const ModulatorSynthChain*> (this)->getChildProcessor (index));
}

const Processor* ModulatorSynthChain::getChildProcessor (int index) const
{
    if (juce::isPositiveAndBelow (index, (int) numInternalChains))
        return ModulatorSynth::getChildProcessor (index);

    return handler.getProcessor (index - numInternalChains);
}

void ModulatorSynthChain::prepareToPlay (double newSampleRate, int newBlockSize)
{
    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    for (auto* s : synths)
        s->prepareToPlay (newSampleRate, newBlockSize);
}

bool ModulatorSynthChain::isTheMainSynthChain() const
{
    auto* mc = getMainController();
    return mc != nullptr && mc->getMainSynthChain() == this;
}

juce::ValueTree ModulatorSynthChain::exportState() const
{
    auto v = ModulatorSynth::exportState();

    if (isTheMainSynthChain())
    {
        v.setProperty (packageNameId, packageName, nullptr);
        storeMacros (v);

        auto* automation = getMainController()->getMacroManager().getMidiControlAutomationHandler();
        v.appendChild (automation->exportState(), nullptr);
        v.appendChild (automation->getMPEData().exportState(), nullptr);
    }

    return v;
}

void ModulatorSynthChain::restoreState (const juce::ValueTree& previouslyExportedState)
{
    packageName = previouslyExportedState.getProperty (packageNameId, juce::String()).toString();
    ModulatorSynth::restoreState (previouslyExportedState);

    auto* mc = getMainController();
    auto* automation = mc->getMacroManager().getMidiControlAutomationHandler();

    // While a preset load builds the tree, the automation is restored after the scripts.
    if (! mc->isCompilationDeferred())
    {
        const auto automationState = previouslyExportedState.getChildWithName (UserPresetIds::MidiAutomation);

        if (automationState.isValid())
            automation->restoreState (automationState);
    }

    // A nested container has no MPE data: restoring it resets them, and the main chain,
    // restored last, leaves its own.
    const auto mpeState = previouslyExportedState.getChildWithName (UserPresetIds::MPEData);

    if (mpeState.isValid())
        automation->getMPEData().restoreState (mpeState);
    else
        automation->getMPEData().resetState();
}

void ModulatorSynthChain::numSourceChannelsChanged()
{
    const auto n = getMatrix().getNumSourceChannels();

    if (isTheMainSynthChain())
        getMainController()->setNumChannels (n);

    for (auto* s : synths)
        matchChildDestinationChannels (*s, n);

    ModulatorSynth::numSourceChannelsChanged();
}

//==============================================================================
ORVO_AUDIO_HOT_PATH void ModulatorSynthChain::renderSynthBlock (juce::AudioBuffer<float>& outputBuffer, const OrvoEventBuffer& inputEvents)
{
    if (isBypassedForRendering (*this))
        return;

    const auto numSamples = outputBuffer.getNumSamples();

    if (isTheMainSynthChain() && ! activeChannelData.areAllChannelsEnabled())
    {
        // The controller's buffer is not const; marking in place keeps the events away from
        // the MIDI chain too.
        OrvoEventBuffer::Iterator it (const_cast<OrvoEventBuffer&> (inputEvents));

        while (auto* e = it.getNextEventPointer (false, false))
        {
            const auto channelIndex = e->getChannel() - 1;

            if (juce::isPositiveAndBelow (channelIndex, MidiChannelFilterData::numChannels)
                 && ! activeChannelData.isChannelEnabled (channelIndex))
                e->ignoreEvent (true);
        }
    }

    auto& prepared = getInternalBuffer();

    // Nothing renders into a buffer that was not prepared for the block.
    if (numSamples > prepared.getNumSamples())
        return;

    clearInternalBuffer();
    preprocessBuffer (inputEvents, numSamples);

    // A view of the buffer prepareToPlay sized: resizing the buffer itself to each block
    // would reallocate whenever a block is longer than the one before it.
    juce::AudioBuffer<float> internal (prepared.getArrayOfWritePointers(),
                                       juce::jmin (prepared.getNumChannels(), getMatrix().getNumSourceChannels()),
                                       numSamples);

    for (auto* child : synths)
        if (! isBypassedForRendering (*child))
            child->renderSynthBlock (internal, getEventBuffer());

    {
        OrvoEventBuffer::Iterator it (getEventBuffer());
        OrvoEvent e;
        int timeStamp = 0;

        while (it.getNextEvent (e, timeStamp, true, false))
            if (e.isController() || e.isPitchBend())
                handleOrvoEvent (e);
    }

    getChainSlots()[0].computeMonophonicValues (0, numSamples);
    applyGainModulation (0, numSamples);

    getEffectChain()->renderMasterEffects (internal);

    const auto g = getGain();
    const auto numDestinations = getMatrix().getNumDestinationChannels();
    const auto numSources = juce::jmin (internal.getNumChannels(), getMatrix().getNumSourceChannels());

    for (int c = 0; c < numSources; ++c)
    {
        const auto d = getMatrix().getConnectionForSourceChannel (c);

        if (juce::isPositiveAndBelow (d, numDestinations) && d < outputBuffer.getNumChannels())
            outputBuffer.addFrom (d, 0, internal, c, 0, numSamples, g * getBalanceGain (c % 2));
    }

    getMatrix().updatePeakValues (internal, outputBuffer, true);
    updateOutputPeaks (numSamples);
}

void ModulatorSynthChain::reset()
{
    if (getMainController()->isBeingDeleted())
    {
        ProcessorIterator<Processor> it (this);

        while (auto* p = it.next())
            p->notifyDeleteListeners();
    }

    // The hosts of compiled networks stop listening to the tempo and let go of their networks
    // now: the asynchronous clear deletes them only later.
    juce::Array<juce::WeakReference<Processor>> hosts;

    {
        LockHelpers::ScopedTypeLock itLock (getMainController(), LockHelpers::IteratorLock, isLive());
        ProcessorIterator<Processor> it (this);

        while (auto* p = it.next())
            if (dynamic_cast<HotswappableProcessor*> (p) != nullptr)
                hosts.add (p);
    }

    for (auto& host : hosts)
        if (auto* h = dynamic_cast<HotswappableProcessor*> (host.get()))
            h->shutdownForRemoval();

    for (int i = 0; i < numInternalChains; ++i)
    {
        if (i == PitchModulation)
            continue;

        auto* internalChain = getChildProcessor (i);

        if (auto* c = dynamic_cast<Chain*> (internalChain))
            c->getHandler()->clearAsync (internalChain);
    }

    handler.clearAsync (nullptr);

    auto& matrix = getMatrix();
    matrix.resetToDefault();

    if (matrix.getNumSourceChannels() != 2)
        matrix.setNumSourceChannels (2, juce::sendNotification);

    setIconColour (juce::Colour (0x00000000));

    for (int i = 0; i < numInternalChains; ++i)
        getChildProcessor (i)->setEditorState (getEditorStateIdentifier (2), false);

    // After the child chains and before the attributes: a reset instrument has no macros.
    resetAllMacroControls();

    for (int i = 0; i < (int) numModulatorSynthParameters; ++i)
        setAttribute (i, getDefaultValue (i), dispatch::DispatchType::async);

    // Every macro becomes a fresh one: default name, no value, controller or connections.
    for (int i = 0; i < numMacroControls; ++i)
    {
        const MacroControlData defaultMacro (i, *this, getMainController());
        getMacroControlData (i)->restoreState (defaultMacro.exportState());
        notifyOtherChange (macroChange, dispatch::DispatchType::async);
    }

    for (int i = 0; i < getNumParameters(); ++i)
        setAttribute (i, getDefaultValue (i), dispatch::DispatchType::async);

    notifyOtherChange (2, dispatch::DispatchType::async);
}

//==============================================================================
int ModulatorSynthChain::getNumActiveVoices() const
{
    int n = 0;

    for (auto* s : synths)
        n += s->getNumActiveVoices();

    return n;
}

bool ModulatorSynthChain::areVoicesActive() const
{
    if (isBypassedForRendering (*this))
        return false;

    for (auto* s : synths)
        if (s->areVoicesActive())
            return true;

    return getEffectChain()->hasTailingMasterEffects();
}

void ModulatorSynthChain::killAllVoices()
{
    // Silent tails are not faded: with nothing sounding, the kill is over at once instead of
    // after the tail length.
    bool anythingSounds = getEffectChain()->areMasterTailsSounding();

    for (auto* s : synths)
    {
        anythingSounds = anythingSounds || s->areVoicesActive();
        s->killAllVoices();
    }

    // A running tail keeps counting; a second kill does not restart it.
    if (anythingSounds && getEffectChain()->getTailCountdown() < 1)
        getEffectChain()->startMasterEffectTails();
}

void ModulatorSynthChain::resetAllVoices()
{
    for (auto* s : synths)
        s->resetAllVoices();

    getEffectChain()->killMasterEffects();
}

} // namespace orvo

/*
 * Plays several child generators as one instrument: a note starts one group voice, and the group
 * passes events, chain computation, resets and kills on to its children. The handler edits the
 * child list and the group voices' records of it together, under the iterator and audio locks. FM
 * and unison settings are atomics written by applyAttribute(); checkFmState() derives the FM flags
 * from them on the loading thread once the voices are killed. Whatever changes the children or the
 * FM settings must therefore run that check afterwards, and must do so without holding the locks.
 */
#include "engine/processors/synths/group/ModulatorSynthGroup.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/documentation/ProcessorDocumentation.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/VoiceEffectProcessor.h"
#include "engine/processors/modulator_chain/ModulatorChainQueryFunctions.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/factory/ModulatorSynthChainFactoryType.h"
#include "engine/processors/synths/factory/SynthGroupConstrainer.h"
#include "engine/processors/synths/group/ModulatorSynthGroupVoice.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace
{
    // These names are the property keys that exportState() writes and restoreState() looks up.
    // Renaming one makes the setting in an already stored tree read as 0.
    const juce::Identifier enableFmId ("EnableFM");
    const juce::Identifier carrierIndexId ("CarrierIndex");
    const juce::Identifier modulatorIndexId ("ModulatorIndex");
    const juce::Identifier unisonoVoiceAmountId ("UnisonoVoiceAmount");
    const juce::Identifier unisonoDetuneId ("UnisonoDetune");
    const juce::Identifier unisonoSpreadId ("UnisonoSpread");
    const juce::Identifier forceMonoId ("ForceMono");
    const juce::Identifier killSecondVoicesId ("KillSecondVoices");

    const juce::String removedEffectsTitle ("Removed non-polyphonic FX");
    const juce::String removedEffectsText ("A child of a synth group can only render polyphonic effects");

    const juce::String voiceAmountTitle ("Different Voice Amount detected");
    const juce::String voiceAmountText ("StreamingSamplers that are added to a SynthGroup must have the same voice number as the SynthGroup\n Press OK to resize the voice amount.");

    /** The sampler is a module of an area above this one: it is known by its type id and its
        voice amount by its attribute index.
    */
    const juce::Identifier samplerType ("StreamingSampler");
    constexpr int samplerVoiceAmountAttribute = 6;

    // Returns false for null, so the result of a child lookup can be passed in without a check.
    bool isSampler (const Processor* p) noexcept
    {
        return p != nullptr && p->getType() == samplerType;
    }

    /** The other-change kind that tells editors the group's children or FM state changed. */
    constexpr int childOrFmChange = 4;

    /** The settings a saved group keeps, in their stored order; "ForceMono" is never stored. */
    constexpr ModulatorSynthGroup::SpecialParameters storedParameters[] =
    {
        ModulatorSynthGroup::EnableFM, ModulatorSynthGroup::CarrierIndex, ModulatorSynthGroup::ModulatorIndex,
        ModulatorSynthGroup::UnisonoVoiceAmount, ModulatorSynthGroup::UnisonoDetune,
        ModulatorSynthGroup::UnisonoSpread, ModulatorSynthGroup::KillSecondVoices
    };

    /** A new sample rate stops every playing voice, which puts it on the pending list; a group
        child is never rendered on its own, so that list is emptied here.
    */
    void prepareChild (ModulatorSynth& child, double sampleRate, int blockSize)
    {
        child.prepareToPlay (sampleRate, blockSize);

        // The pending list is emptied after the prepare call because that call is what fills it;
        // the other way round the stopped voices would stay on the list.
        LockHelpers::ScopedTypeLock sl (child.getMainController(), LockHelpers::AudioLock, child.isLive());
        child.removePendingVoices();
    }

    // The array has to follow the enum order from EnableFM to KillSecondVoices without gaps, as
    // the index is only shifted by EnableFM: EnableFM reads entry 0 and KillSecondVoices entry 7.
    // There is no range check, so callers may pass group parameters only, not those of the base
    // class.
    const juce::Identifier& getParameterIdentifier (int index)
    {
        static const juce::Identifier* ids[] = { &enableFmId, &carrierIndexId, &modulatorIndexId, &unisonoVoiceAmountId,
                                                 &unisonoDetuneId, &unisonoSpreadId, &forceMonoId, &killSecondVoicesId };

        return *ids[index - ModulatorSynthGroup::EnableFM];
    }
}

//==============================================================================
void ModulatorSynthGroup::ModulatorSynthGroupHandler::add (Processor* newProcessor, Processor*)
{
    // Takes ownership at once, so each early return below deletes the processor. The caller must
    // not touch its pointer after a refused add.
    std::unique_ptr<Processor> owned (newProcessor);
    auto* child = dynamic_cast<ModulatorSynth*> (newProcessor);

    // Only sound generators belong in a group.
    jassert (child != nullptr);

    if (child == nullptr || group->children.size() >= maxChildren)
        return;

    // Read before the loop removes anything: a child that arrives with effects counts as having
    // had them even when all of them are taken out, and then skips the voice amount question.
    bool hadEffects = false;

    if (auto* fx = child->getEffectChain())
    {
        hadEffects = ! fx->getAllEffects().isEmpty();

        // The group renders its children voice by voice: only voice effects can work there.
        bool removedAny = false;

        // Runs from the end because each removal shortens the list; counting upwards would skip
        // the effect that moves into the freed place.
        for (int i = fx->getAllEffects().size(); --i >= 0;)
        {
            auto* effect = fx->getAllEffects()[i];

            if (dynamic_cast<VoiceEffectProcessor*> (effect) == nullptr)
            {
                fx->getHandler()->remove (effect, true);
                removedAny = true;
            }
        }

        if (removedAny)
            MessageWithIcon::showMessageWindow (removedEffectsTitle, removedEffectsText);
    }

    // Each group voice starts one voice of every child: a sampler needs as many voices as the
    // group. One that brings effects keeps its own amount.
    if (! hadEffects && isSampler (child)
         && (int) child->getAttribute (samplerVoiceAmountAttribute) != group->getNumVoices())
    {
        // Declining refuses the child altogether. It is not linked to the group or listed yet, so
        // deleting it through the owner above leaves nothing to undo.
        if (! MessageWithIcon::showYesNoWindow (voiceAmountTitle, voiceAmountText, MessageWithIcon::Warning))
            return;

        child->setAttribute (samplerVoiceAmountAttribute, (float) group->getNumVoices(), dispatch::DispatchType::async);
    }

    child->setGroup (group);

    // A group that has not been prepared has no block size to hand on. Its own prepareToPlay()
    // reaches the child later, through the loop over all children.
    if (group->getBlockSize() > 0)
        prepareChild (*child, group->getSampleRate(), group->getBlockSize());

    child->linkToParent (group);

    {
        // The child list, the enabled bit and the records in the group voices change as one step
        // under both locks. Otherwise the audio thread could meet a child that is in the list but
        // unknown to the voices, or the reverse.
        auto* mc = group->getMainController();
        LockHelpers::ScopedTypeLock il (mc, LockHelpers::IteratorLock, group->isLive());
        LockHelpers::ScopedTypeLock al (mc, LockHelpers::AudioLock, group->isLive());

        child->setLive (group->isLive());
        group->children.add (child);
        // The list owns the child from here on, so the local owner has to let go or the child
        // would be deleted twice.
        owned.release();
        // A new child starts enabled. Its bit is the index it has just been given: the third child
        // sets bit 2.
        group->childEnabledStates.set ((size_t) (group->children.size() - 1));

        for (int i = 0; i < group->getNumVoices(); ++i)
            group->getGroupVoice (i)->addChildSynth (child);
    }

    // Outside the locks: the FM check may wait for the audio side to suspend.
    group->checkFmState();

    group->notifyOtherChange (childOrFmChange, dispatch::DispatchType::async);
    // Comes last, so listeners find the child linked, prepared and known to every voice. Removal
    // notifies in the opposite order, before anything is taken apart.
    notifyListeners (ProcessorAdded, child);
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* child = dynamic_cast<ModulatorSynth*> (processorToBeRemoved);

    // A processor that is not a child of this group is left alone, and it is not deleted either,
    // whatever deleteProcessor says.
    if (child == nullptr || ! group->children.contains (child))
        return;

    // Listeners are told while the child is still complete and in the list, so they can let go of
    // it before it leaves.
    notifyListeners (ProcessorRemoved, child);

    {
        auto* mc = group->getMainController();
        LockHelpers::ScopedTypeLock il (mc, LockHelpers::IteratorLock, group->isLive());
        LockHelpers::ScopedTypeLock al (mc, LockHelpers::AudioLock, group->isLive());

        // The voices drop their records before the list lets go of the child, all inside the same
        // locked section, so no voice is left pointing at a generator that may be deleted below.
        for (int i = 0; i < group->getNumVoices(); ++i)
            group->getGroupVoice (i)->removeChildSynth (child);

        child->setLive (false);
        // The second argument keeps the child alive while the locks are held. With deleteProcessor
        // false it stays alive after the call as well, and the caller then owns it.
        group->children.removeObject (child, false);
    }

    group->checkFmState();

    // Deleted only once the audio thread can no longer reach it, neither through the group
    // nor through a weak reference that a module of another synth holds to it, and once a job
    // that runs on it on another thread is over.
    if (deleteProcessor)
    {
        child->prepareForDeletion();
        delete child;
    }
}

Processor* ModulatorSynthGroup::ModulatorSynthGroupHandler::getProcessor (int processorIndex)
{
    // An index outside the list gives null, which getChildAtFmIndex() and getChildProcessor() pass
    // on to their own callers.
    return group->children[processorIndex];
}

const Processor* ModulatorSynthGroup::ModulatorSynthGroupHandler::getProcessor (int processorIndex) const
{
    return group->children[processorIndex];
}

int ModulatorSynthGroup::ModulatorSynthGroupHandler::getNumProcessors() const
{
    return group->children.size();
}

void ModulatorSynthGroup::ModulatorSynthGroupHandler::clear()
{
    notifyListeners (Cleared, nullptr);

    // Collects the children taken out of the list. These raw pointers own them until the loop at
    // the end deletes them, so nothing may return in between.
    juce::Array<ModulatorSynth*> removed;

    {
        auto* mc = group->getMainController();
        LockHelpers::ScopedTypeLock il (mc, LockHelpers::IteratorLock);
        LockHelpers::ScopedTypeLock al (mc, LockHelpers::AudioLock);

        // Walks backwards, so removing child i does not move the children still to be visited.
        for (int i = group->children.size(); --i >= 0;)
        {
            // No voice may keep a record of a deleted child.
            for (int v = 0; v < group->getNumVoices(); ++v)
                group->getGroupVoice (v)->removeChildSynth (group->children[i]);

            group->children[i]->setLive (false);
            removed.add (group->children.removeAndReturn (i));
        }

        group->children.minimiseStorageOverheads();
    }

    // Deleted outside the locks, as a single removal deletes: a deleted module empties its
    // own chains, whose handlers take their listener locks and then these locks.
    for (auto* child : removed)
    {
        child->prepareForDeletion();
        delete child;
    }
}

//==============================================================================
ModulatorSynthGroup::ChildSynthIterator::ChildSynthIterator (const ModulatorSynthGroup& g, int iteratorMode) noexcept
    : group (g), mode (iteratorMode)
{
}

ModulatorSynth* ModulatorSynthGroup::ChildSynthIterator::next() noexcept
{
    // Asked again on each call, so the loop bound follows the list's current size. The iterator
    // takes no lock of its own; the caller has to keep the list from changing while it runs.
    const auto numChildren = group.handler.getNumProcessors();

    // With working FM only the carrier is handed out, once, and then null ends the loop. When FM
    // doesn't work, this mode falls through and visits all children, disabled ones included.
    if (mode == CarrierWhenFmWorks && group.isFMWorking())
    {
        if (carrierDone)
            return nullptr;

        carrierDone = true;
        return group.getFMCarrier();
    }

    while (index < numChildren)
    {
        // Advances before the enabled test, so a skipped child cannot be looked at again. With
        // children 0 to 2 and child 1 disabled, SkipDisabledChildren returns children 0 and 2,
        // then null.
        const auto i = index++;

        if (mode == SkipDisabledChildren && ! group.isChildEnabled (i))
            continue;

        return group.children[i];
    }

    return nullptr;
}

//==============================================================================
ModulatorSynthGroup::ModulatorSynthGroup (MainController* mc, const juce::String& id, int numVoicesToUse)
    : ModulatorSynth (mc, id, numVoicesToUse),
      numVoices (numVoicesToUse),
      handler (this)
{
    // The two unison chains are appended behind the slots of the base class and land at indices 2
    // and 3. The chain getters and the modulation value getters use these numbers directly, so the
    // order of the two lines matters, as would any slot added in front of them.
    auto& slots = getChainSlots();
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Detune Mod", ModulatorChain::NormalChain, Modulation::GainMode));
    slots.emplace_back (ModulatorChain::ChainDescription (this, "Spread Mod", ModulatorChain::NormalChain, Modulation::GainMode));

    completeChainSetup();

    // Each group voice expands these values in place, as it does the pitch values: it works
    // on a copy, so that the shared monophonic values stay intact for the next voice.
    slots[2].setCopyMonophonicValues (true);
    slots[3].setCopyMonophonicValues (true);

    getDetuneChain()->linkToParent (this);
    getSpreadChain()->linkToParent (this);

    // The factory gets the group's voice count, so children created through it have a voice for
    // each group voice. The constrainer keeps other containers out of the list.
    auto newFactoryType = std::make_unique<ModulatorSynthChainFactoryType> (numVoices, this);
    newFactoryType->setConstrainer (new SynthGroupConstrainer());
    setFactoryType (std::move (newFactoryType));

    getDetuneChain()->setColour (juce::Colour (0xff880022));
    getSpreadChain()->setColour (juce::Colour (0xff22aa88));

    setGain (1.0f);

    // Names are added in enum order, so each lands behind the previous parameter's name, after
    // those that are already in the list.
    for (int i = EnableFM; i < numSynthGroupParameters; ++i)
        parameterNames.add (getParameterIdentifier (i));

    getDispatcher().setNumAttributes ((juce::uint16) getNumParameters());

    // One amount of 1 leaves the extra chains off until unison is asked for.
    setUnisonoVoiceAmount (1);
    // Has to follow the call above, which sets a limit of its own derived from the unison amount;
    // this one replaces it with the group's real voice count.
    setVoiceLimit (numVoices);

    // Only group voices are ever added here, which is what allows getGroupVoice() to cast without
    // a check.
    for (int i = 0; i < numVoices; ++i)
        addVoice (new ModulatorSynthGroupVoice (this));

    // The group's one sound starts every note; it stays in the list that note-ons start.
    addSound (new ModulatorSynthGroupSound());
    getSoundsToStart().add (getSound (0).get());
}

ModulatorSynthGroup::~ModulatorSynthGroup()
{
    // The children leave without an FM check: it would queue a call on a group whose weak
    // references are already cleared.
    beingDestroyed = true;
    // The handler empties the group first, then the list deletes whatever it still holds. Both
    // happen here, while the group's voices and chains still exist.
    handler.clearAsync (this);
    children.clear (true);
    factoryType = nullptr;
}

juce::String ModulatorSynthGroup::getDescription() const
{
    return "A container for other Sound generators that allows FM and other additional synthesis types.";
}

ProcessorDocumentation* ModulatorSynthGroup::createDocumentation() const
{
    auto* doc = new ProcessorDocumentation();
    doc->setName ("Synthesiser Group");

    using Row = ProcessorDocumentation::Row;

    const Row parameters[] =
    {
        { EnableFM,           "EnableFM",           "Enable FM",          "Enables FM synthesis for this group." },
        { CarrierIndex,       "CarrierIndex",       "Carrier Index",      "the index for the FM carrier." },
        { ModulatorIndex,     "ModulatorIndex",     "Modulator Index",    "the index for the FM Modulator" },
        { UnisonoVoiceAmount, "UnisonoVoiceAmount", "Unisono Voices",     "the number of unisono voices" },
        { UnisonoDetune,      "UnisonoDetune",      "Unisono Detune",     "The detune amount for the unisono voices" },
        { UnisonoSpread,      "UnisonoSpread",      "Unisono Spread",     "the spread amount for the unisono voices" },
        { ForceMono,          "ForceMono",          "Force Mono",         "if enabled, the voices will be rendered as mono voice" },
        { KillSecondVoices,   "KillSecondVoices",   "Kill second voices", "kills the second voices" }
    };

    const Row chains[] =
    {
        { DetuneModulation, "DetuneModulation", "Detune Mod", "Modulates the unisono detune amount." },
        { SpreadModulation, "SpreadModulation", "Spread mod", "Modulates the unisono stereo spread amount." }
    };

    for (const auto& r : parameters)
        doc->addParameter (ProcessorDocumentation::createEntry (r));

    for (const auto& r : chains)
        doc->addChain (ProcessorDocumentation::createEntry (r));

    return doc;
}

//==============================================================================
int ModulatorSynthGroup::getNumChildProcessors() const
{
    // The chains come first and the children follow, so child 0 has processor index numGroupChains
    // and child 2 has numGroupChains + 2.
    return numGroupChains + handler.getNumProcessors();
}

Processor* ModulatorSynthGroup::getChildProcessor (int index)
{
    return const_cast<Processor*> (static_cast<const ModulatorSynthGroup*> (this)->getChildProcessor (index));
}

const Processor* ModulatorSynthGroup::getChildProcessor (int index) const
{
    // Resolves the index in the same order that getNumChildProcessors() counts: internal chains,
    // the two unison chains, then the children. An index past the last child gives null.
    if (index < numInternalChains)
        return ModulatorSynth::getChildProcessor (index);

    if (index == DetuneModulation)
        return getDetuneChain();

    if (index == SpreadModulation)
        return getSpreadChain();

    return handler.getProcessor (index - numGroupChains);
}

ModulatorChain* ModulatorSynthGroup::getDetuneChain() const noexcept
{
    return const_cast<ModulatorSynthGroup*> (this)->getChainSlots()[2].getChain();
}

ModulatorChain* ModulatorSynthGroup::getSpreadChain() const noexcept
{
    return const_cast<ModulatorSynthGroup*> (this)->getChainSlots()[3].getChain();
}

//==============================================================================
float ModulatorSynthGroup::getAttribute (int index) const
{
    // The base class's parameters occupy the lower indices and the group's own start after them.
    // The same split is used for reading, defaults and writing, and the three have to agree.
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getAttribute (index);

    switch (index)
    {
        case EnableFM:              return fmEnabled.load() ? 1.0f : 0.0f;
        case CarrierIndex:          return (float) carrierIndex.load();
        case ModulatorIndex:        return (float) modulatorIndex.load();
        case UnisonoVoiceAmount:    return (float) unisonoVoiceAmount.load();
        case UnisonoDetune:         return (float) unisonoDetune.load();
        case UnisonoSpread:         return unisonoSpread.load();
        case ForceMono:             return forceMono.load() ? 1.0f : 0.0f;
        case KillSecondVoices:      return killSecondVoices.load() ? 1.0f : 0.0f;
        default:                    return -1.0f;
    }
}

// These defaults are what a new group reports. They are not the fallback for a stored tree:
// restoreState() uses 0 for a missing property.
float ModulatorSynthGroup::getDefaultValue (int index) const
{
    if (index < numModulatorSynthParameters)
        return ModulatorSynth::getDefaultValue (index);

    switch (index)
    {
        case EnableFM:              return 0.0f;
        case CarrierIndex:          return -1.0f;
        case ModulatorIndex:        return -1.0f;
        case UnisonoVoiceAmount:    return 1.0f;
        case UnisonoDetune:         return 0.0f;
        case UnisonoSpread:         return 1.0f;
        case ForceMono:             return 0.0f;
        case KillSecondVoices:      return 0.0f;
        default:                    return -1.0f;
    }
}

void ModulatorSynthGroup::applyAttribute (int index, float newValue)
{
    if (index < numModulatorSynthParameters)
    {
        ModulatorSynth::applyAttribute (index, newValue);
        return;
    }

    switch (index)
    {
        case EnableFM:
        {
            const auto shouldBeEnabled = newValue > 0.5f;

            // exchange() hands back the previous value, so the check runs only on a real change.
            // That matters because checkFmState() kills the voices: setting the same value again
            // must not interrupt playing notes.
            if (fmEnabled.exchange (shouldBeEnabled) != shouldBeEnabled)
                checkFmState();

            break;
        }

        case CarrierIndex:
        {
            // The cast cuts off the fraction, so 2.9 selects child 2. The index counts from 1, and
            // -1 means no carrier.
            const auto newIndex = (int) newValue;

            // The carrier's sampler flag is found with the rest of the FM state, off the audio
            // thread: asking a module its type takes the string pool's lock.
            if (carrierIndex.exchange (newIndex) != newIndex)
                checkFmState();

            break;
        }

        case ModulatorIndex:
        {
            const auto newIndex = (int) newValue;

            if (modulatorIndex.exchange (newIndex) != newIndex)
                checkFmState();

            break;
        }

        case UnisonoVoiceAmount:    setUnisonoVoiceAmount ((int) newValue); break;
        case UnisonoDetune:         setUnisonoDetuneAmount (newValue); break;
        case UnisonoSpread:         setUnisonoSpreadAmount (newValue); break;
        case ForceMono:             forceMono.store (newValue > 0.5f); break;
        case KillSecondVoices:      killSecondVoices.store (newValue > 0.5f); break;
        default:                    break;
    }
}

ModulationDisplayValue::QueryFunction::Ptr ModulatorSynthGroup::getModulationQueryFunction (int attributeIndex) const
{
    // Only these two group parameters have a modulation chain to display; for every other index
    // the result is null.
    if (attributeIndex == UnisonoDetune)
        return new ModulatorChain::SelfQueryFunction (getDetuneChain());

    if (attributeIndex == UnisonoSpread)
        return new ModulatorChain::SelfQueryFunction (getSpreadChain());

    return nullptr;
}

void ModulatorSynthGroup::prepareToPlay (double newSampleRate, int newBlockSize)
{
    // A rate of -1 stands for a group that has not been prepared. Passing it on would prepare the
    // children with an unusable rate.
    if (newSampleRate == -1.0)
        return;

    ModulatorSynth::prepareToPlay (newSampleRate, newBlockSize);

    // Disabled children are prepared too, so enabling one later needs no further preparation.
    ChildSynthIterator it (*this, ChildSynthIterator::AllChildren);

    while (auto* child = it.next())
        prepareChild (*child, newSampleRate, newBlockSize);
}

juce::ValueTree ModulatorSynthGroup::exportState() const
{
    auto v = ModulatorSynth::exportState();

    for (auto index : storedParameters)
        v.setProperty (getParameterIdentifier (index), (double) getAttribute (index), nullptr);

    return v;
}

void ModulatorSynthGroup::restoreState (const juce::ValueTree& previouslyExportedState)
{
    // The values below go through applyAttribute(), so a restored setting gets the same clamping,
    // chain bypass and FM check as one changed by hand. An unison amount of 0 from a tree without
    // that property becomes 1.
    ModulatorSynth::restoreState (previouslyExportedState);

    // A missing property reads 0, so an old tree without a spread restores a spread of 0.
    for (auto index : storedParameters)
        applyAttribute (index, (float) (double) previouslyExportedState.getProperty (getParameterIdentifier (index), 0.0));
}

//==============================================================================
ModulatorSynthGroupVoice* ModulatorSynthGroup::getGroupVoice (int index) const noexcept
{
    return static_cast<ModulatorSynthGroupVoice*> (voices.getUnchecked (index));
}

int ModulatorSynthGroup::getNumActiveVoices() const
{
    // Counts child voices rather than group voices: two active group voices that report three
    // child voices each give 6. Inactive group voices add nothing.
    int n = 0;

    for (int i = 0; i < voices.size(); ++i)
        if (auto* v = getGroupVoice (i); ! v->isInactive())
            n += v->getChildVoiceAmount();

    return n;
}

void ModulatorSynthGroup::computeChainsBeforeVoices (int startSample, int numSamples)
{
    ModulatorSynth::computeChainsBeforeVoices (startSample, numSamples);

    // Includes disabled children, unlike the event handling below, so their monophonic chains keep
    // running while they are switched off.
    ChildSynthIterator it (*this, ChildSynthIterator::AllChildren);

    while (auto* child = it.next())
        child->computeChainsBeforeVoices (startSample, numSamples);
}

void ModulatorSynthGroup::handleEventBeforeVoices (const OrvoEvent& e)
{
    ModulatorSynth::handleEventBeforeVoices (e);

    // The children's MIDI chains are off: their modulators get the group's events here.
    ChildSynthIterator it (*this, ChildSynthIterator::SkipDisabledChildren);

    while (auto* child = it.next())
        child->handleEventBeforeVoices (e);
}

void ModulatorSynthGroup::resetAllVoices()
{
    ModulatorSynth::resetAllVoices();

    // Disabled children are reset as well: one that was switched off in the middle of a note may
    // still have voices sounding.
    ChildSynthIterator it (*this, ChildSynthIterator::AllChildren);

    while (auto* child = it.next())
        child->resetAllVoices();
}

void ModulatorSynthGroup::killAllVoices()
{
    for (int i = 0; i < voices.size(); ++i)
    {
        auto* v = getGroupVoice (i);

        if (v->isInactive())
            continue;

        v->killVoice();

        // The child voice is found by the group voice's own index, as both voice lists run in
        // parallel. Records that are not enabled are left out, and a child without a voice at that
        // index is skipped.
        for (const auto& record : v->getChildSynths())
            if (record.enabled)
                if (auto* childVoice = record.synth->getVoiceOnAudioThread (v->getVoiceIndex()))
                    childVoice->killVoice();
    }

    // A running tail keeps counting; a second kill does not restart it.
    if (getEffectChain()->getTailCountdown() < 1)
        getEffectChain()->startMasterEffectTails();
}

int ModulatorSynthGroup::gatherMatchingSounds (const OrvoEvent& e)
{
    // The records are rebuilt for each event and read by enforceVoiceLimit(), so this has to run
    // before the limit is enforced for the same note. A stale list would count the sounds of an
    // earlier event.
    numChildSoundRecords = 0;

    ChildSynthIterator it (*this, ChildSynthIterator::SkipDisabledChildren);

    while (auto* child = it.next())
    {
        const auto n = child->gatherMatchingSounds (e);
        childSoundRecords[(size_t) numChildSoundRecords] = { child, n };
        numChildSoundRecords = juce::jmin (numChildSoundRecords + 1, maxChildSoundRecords - 1);
    }

    // The group's own sound stays in its list: every note starts one group voice.
    return 1;
}

void ModulatorSynthGroup::clearInternalBuffer()
{
    ModulatorSynth::clearInternalBuffer();

    // Reaches disabled children too, so no old samples wait in a buffer when a child is enabled
    // again.
    ChildSynthIterator it (*this, ChildSynthIterator::AllChildren);

    while (auto* child = it.next())
        child->clearInternalBuffer();
}

void ModulatorSynthGroup::markVoiceForKilling (ModulatorSynthVoice* v)
{
    if (v == nullptr)
        return;

    // In this mode the voice passed in keeps playing and only older voices of the same note are
    // killed. For a voice started at uptime 300, those from 100 and 200 end; the strict comparison
    // spares the voice itself and any other started at the same moment.
    if (killSecondVoices.load())
    {
        const auto note = v->getCurrentlyPlayingNote();

        for (int i = 0; i < voices.size(); ++i)
        {
            auto* other = getGroupVoice (i);

            if (! other->isInactive() && other->getCurrentlyPlayingNote() == note
                 && other->getStartUptime() < v->getStartUptime())
                other->killVoice();
        }

        return;
    }

    // The sampler carrier's own rule applies only while that carrier still exists.
    if (carrierIsSampler.load())
    {
        if (auto* carrier = getFMCarrier())
        {
            // The carrier decides alone what happens to the voice; the group's retrigger rule
            // below is not applied on top.
            carrier->markVoiceForKilling (v);
            return;
        }
    }

    if (killRetriggeredNote)
        v->killVoice();
}

bool ModulatorSynthGroup::enforceVoiceLimit (int numVoicesToStart)
{
    // When the base class had to kill something, the children are not examined for this note.
    // Their own shortage is handled only if the group's limit was not reached.
    if (ModulatorSynth::enforceVoiceLimit (numVoicesToStart))
        return true;

    // Read once, so every child in this pass is measured against the same unison amount even if
    // the setting changes meanwhile.
    const auto amount = unisonoVoiceAmount.load();
    bool killedAny = false;

    for (int i = 0; i < numChildSoundRecords; ++i)
    {
        const auto& record = childSoundRecords[(size_t) i];
        auto numFree = record.synth->getNumFreeVoices();

        // A note needs its matching sounds times the unison amount, and the loop goes on until
        // more voices than that are free. With 2 sounds and 4 unison voices it needs 8: from 6
        // free voices, kills of 2 raise the count to 8, which still isn't enough, and then to 10,
        // which ends the loop.
        while (record.numSoundsToStart * amount >= numFree)
        {
            const auto numKilled = killOldestVoice (numFree != 0);

            // Without this exit the loop would never end when nothing is left to kill, since the
            // free count would stop growing.
            if (numKilled == 0)
                break;

            killedAny = true;
            numFree += numKilled;
        }
    }

    return killedAny;
}

//==============================================================================
void ModulatorSynthGroup::setChildEnabled (int index, bool shouldBeEnabled) noexcept
{
    // Indices outside the bit set are ignored here and read as disabled in isChildEnabled(), so
    // neither needs a check by its caller.
    if (juce::isPositiveAndBelow (index, (int) childEnabledStates.size()))
        childEnabledStates.set ((size_t) index, shouldBeEnabled);
}

void ModulatorSynthGroup::setAllChildrenEnabled (bool shouldBeEnabled) noexcept
{
    for (int i = 0; i < juce::jmin (numVoices, (int) childEnabledStates.size()); ++i)
        childEnabledStates.set ((size_t) i, shouldBeEnabled);
}

bool ModulatorSynthGroup::isChildEnabled (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, (int) childEnabledStates.size()) && childEnabledStates[(size_t) index];
}

//==============================================================================
ModulatorSynth* ModulatorSynthGroup::getChildAtFmIndex (int oneBasedIndex) const noexcept
{
    // The FM settings count children from 1: index 1 is the first child in the list. 0, -1 and
    // numbers beyond the last child all give null.
    return oneBasedIndex >= 1 ? children[oneBasedIndex - 1] : nullptr;
}

ModulatorSynth* ModulatorSynthGroup::getFMCarrier() const noexcept
{
    // Doesn't depend on FM being set up: with FM off, a valid carrier index still names the child
    // that getFMState() reports as soloed. Callers have to expect null.
    return getChildAtFmIndex (carrierIndex.load());
}

ModulatorSynth* ModulatorSynthGroup::getFMModulator() const noexcept
{
    // Unlike the carrier, the modulator is only available while the whole FM setup is valid, so a
    // leftover index has no effect when FM is off.
    return fmCorrectlySetup.load() ? getChildAtFmIndex (modulatorIndex.load()) : nullptr;
}

void ModulatorSynthGroup::checkFmState()
{
    // Must come before the call is queued, because the queued function would run on a group that
    // is going away.
    if (beingDestroyed)
        return;

    // The flags change only after the voices have been killed, so no voice switches between FM and
    // normal rendering in the middle of a note. Callers must not hold the audio lock, which the
    // queued function takes itself.
    getMainController()->getKillStateHandler().killVoicesAndCall (this, [] (Processor* p)
    {
        auto* g = static_cast<ModulatorSynthGroup*> (p);
        LockHelpers::ScopedTypeLock sl (g->getMainController(), LockHelpers::AudioLock, g->isLive());

        // Reads the settings when the function runs, not when it was requested, so after several
        // quick changes the last run sees the latest values.
        const auto carrier = g->carrierIndex.load();
        const auto modulator = g->modulatorIndex.load();

        g->carrierIsSampler.store (isSampler (g->getChildAtFmIndex (carrier)));

        // FM needs the switch on and two different, existing children. With two children, carrier
        // 1 and modulator 2 work; 1 and 1 fail, and so do 1 and 3, as there is no third child.
        g->fmCorrectlySetup.store (g->fmEnabled.load()
                                    && carrier != -1 && g->getChildAtFmIndex (carrier) != nullptr
                                    && modulator != -1 && g->getChildAtFmIndex (modulator) != nullptr
                                    && carrier != modulator);

        return SafeFunctionCall::OK;
    }, MainController::KillStateHandler::SampleLoadingThread);

    notifyOtherChange (childOrFmChange, dispatch::DispatchType::async);
}

juce::String ModulatorSynthGroup::getFMState() const
{
    // Works from the settings themselves, not from the flag that checkFmState() stores, so the
    // text is right even if the queued check has yet to run. The tests repeat that check's
    // conditions one at a time, to name the first that fails.
    const auto carrier = carrierIndex.load();
    const auto modulator = modulatorIndex.load();

    if (fmEnabled.load())
    {
        if (carrier == -1 || getChildAtFmIndex (carrier) == nullptr)
            return "The carrier syntesizer is not valid.";

        if (modulator == -1 || getChildAtFmIndex (modulator) == nullptr)
            return "The modulation synthesizer is not valid.";

        if (carrier == modulator)
            return "You can't use the same synthesiser as carrier and modulator.";

        return "FM is working.";
    }

    // The test for a positive index leaves out both 0 and -1, neither of which selects a child.
    if (auto* soloed = carrier > 0 ? getChildAtFmIndex (carrier) : nullptr)
        return soloed->getId() + " is soloed (no FM)";

    return "FM is deactivated";
}

//==============================================================================
void ModulatorSynthGroup::setUnisonoVoiceAmount (int newAmount)
{
    static_assert (maxUnisonoVoiceAmount == ModulatorSynthGroupVoice::numUnisonSlots,
                   "every unison voice of a note needs a slot of its own");

    // More voices than slots would share slots: they would be mixed and advanced twice.
    const auto amount = newAmount < 2 ? 1 : juce::jmin (newAmount, maxUnisonoVoiceAmount);
    // The stored amount is between 1 and maxUnisonoVoiceAmount: 0 and negative values become 1,
    // larger ones are cut to the maximum. The division below therefore cannot divide by zero.
    unisonoVoiceAmount.store (amount);

    // A single voice has nothing to detune or spread, so both chains are bypassed at an amount of
    // 1 and switched on again from 2 upwards.
    getDetuneChain()->setBypassed (amount == 1, dispatch::DispatchType::ignore);
    getSpreadChain()->setBypassed (amount == 1, dispatch::DispatchType::ignore);

    // Each note costs as many voices as the unison amount, so the number of notes shrinks with it.
    // The division rounds down: a ceiling of 100 voices with an amount of 3 would allow 33 notes.
    setVoiceLimit (maxUnisonVoiceLimit / amount);
}

float ModulatorSynthGroup::getSlotValueAt (int slotIndex, int startSample) const noexcept
{
    // The voice pass has already expanded the values of the voice now rendering to audio
    // rate, so the value of the range's first sample sits at its own index.
    const auto& slot = const_cast<ModulatorSynthGroup*> (this)->getChainSlots()[(size_t) slotIndex];

    // The index is the sample position within the block, not an offset from the start of the
    // rendered range: a range that begins at sample 64 reads entry 64.
    if (auto* values = slot.getModulationValues (0))
        return values[startSample];

    // Without a value buffer the chain has one value for the whole block, so the position doesn't
    // matter.
    return slot.getConstantValue();
}

float ModulatorSynthGroup::getDetuneModValue (int startSample) const noexcept
{
    // Slots 2 and 3 are the ones the constructor appended; this number has to match the one in
    // getDetuneChain().
    return getSlotValueAt (2, startSample);
}

float ModulatorSynthGroup::getSpreadModValue (int startSample) const noexcept
{
    return getSlotValueAt (3, startSample);
}

} // namespace orvo

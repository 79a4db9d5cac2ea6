/*
 * Adds, removes and clears the modulators of a chain, and re-sorts them when their bypass state
 * changes. The chain keeps its children in one array in chain order and in one array per kind;
 * beside these the handler keeps active lists of the modulators that are not bypassed. Changes to
 * them are made under the iterator and audio locks when the chain is live, and refreshLists() runs
 * before the locks are released. Listeners are told outside these locks, and the bypass listener
 * of a child has to go before the child is deleted.
 */
#include "engine/processors/modulator_chain/ModulatorChain.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/TimeVariantModulator.h"
#include "engine/processors/modulators/VoiceStartModulator.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

namespace
{
    bool isVoiceStart (const Modulator* m) noexcept     { return dynamic_cast<const VoiceStartModulator*> (m) != nullptr; }
    bool isTimeVariant (const Modulator* m) noexcept    { return dynamic_cast<const TimeVariantModulator*> (m) != nullptr; }
    bool isEnvelope (const Modulator* m) noexcept       { return dynamic_cast<const EnvelopeModulator*> (m) != nullptr; }

    /** Suspends the controller's audio processing (when it is an audio processor) for a scope. */
    struct ScopedProcessingSuspender
    {
        explicit ScopedProcessingSuspender (MainController* mc)
            : processor (dynamic_cast<juce::AudioProcessor*> (mc))
        {
            if (processor != nullptr)
            {
                // The earlier state is put back at the end of the scope, so a processor that was
                // already suspended stays suspended and nested scopes don't resume it too early.
                wasSuspended = processor->isSuspended();
                processor->suspendProcessing (true);
            }
        }

        ~ScopedProcessingSuspender()
        {
            if (processor != nullptr)
                processor->suspendProcessing (wasSuspended);
        }

        juce::AudioProcessor* processor;
        bool wasSuspended = false;
    };

    /** The iterator lock and then the audio lock of the controller, each only when asked. */
    struct ScopedTreeLocks
    {
        ScopedTreeLocks (MainController* mc, bool shouldLock)
            : iteratorLock (mc, LockHelpers::IteratorLock, shouldLock && mc != nullptr),
              audioLock (mc, LockHelpers::AudioLock, shouldLock && mc != nullptr)
        {}

        // Members are constructed in the order of their declaration and destroyed in reverse: the
        // iterator lock is taken first and released last. Swapping these two lines would swap the
        // lock order.
        LockHelpers::ScopedTypeLock iteratorLock;
        LockHelpers::ScopedTypeLock audioLock;
    };

    /** Hands the constrainer (not owned) down to the modulator chains below the processor. */
    void setConstrainerOnChildChains (Processor* p, FactoryType::Constrainer* constrainer)
    {
        for (int i = 0; i < p->getNumChildProcessors(); ++i)
        {
            auto* child = p->getChildProcessor (i);

            if (child == nullptr)
                continue;

            if (auto* chain = dynamic_cast<ModulatorChain*> (child))
                if (auto* f = chain->getFactoryType())
                    f->setConstrainer (constrainer, false);

            // The search goes on below every child, chain or not, so it also reaches chains nested
            // deeper inside other modulators.
            setConstrainerOnChildChains (child, constrainer);
        }
    }

    /** The text of a table value of a modulator in a chain with the chain's converter function:
        the value the modulator makes of it with its intensity i at the time of asking. A gain
        chain gives 1 - i + i * v; in pitch and pan chains a bipolar modulator gives
        (v - 0.5) * 2i (a table value 0..1 stands for -i..i) and any other i * v.
    */
    LookupTableProcessor::ValueConverter makeTableConverter (Modulator* m,
                                                             const ModulatorChain::ModulatorChainHandler::TableConverterFunction& f,
                                                             bool isPitchOrPan)
    {
        // The converter may be called after the modulator is gone, so it holds a weak reference
        // and falls back to the default text. The function and the pitch-or-pan choice are copied
        // here; a later change to either doesn't reach a converter already made.
        return [modulator = juce::WeakReference<Processor> (m), f, isPitchOrPan] (float value)
        {
            auto* modulation = dynamic_cast<Modulation*> (modulator.get());

            if (modulation == nullptr || ! f)
                return Table::getDefaultValueText (value);

            // Read on each call, so the text follows the intensity. With i = 0.5 and v = 0.2 a
            // gain chain passes 0.5 + 0.1 = 0.6 to the function, a bipolar pitch modulator (0.2 -
            // 0.5) * 0.5 * 2 = -0.3 and a unipolar one 0.1.
            const auto i = modulation->getIntensity();

            if (! isPitchOrPan)
                return f (1.0f - i + i * value);

            return f (modulation->isBipolar() ? (value - 0.5f) * i * 2.0f : i * value);
        };
    }
}

//==============================================================================
ModulatorChain::ModulatorChainHandler::ModulatorChainHandler (ModulatorChain* handledChain)
    : Processor::BypassListener (handledChain->getMainController()->getRootDispatcher()),
      chain (handledChain)
{
}

ModulatorChain::ModulatorChainHandler::~ModulatorChainHandler()
{
    getDispatchListener().disconnectAllSignals();
    // Destroying these listeners calls into their modulators, which therefore must still exist at
    // this point.
    childBypassListeners.clear();
}

ModulatorChain::ModulatorChainHandler::ChildBypassListener::ChildBypassListener (ModulatorChainHandler& h, Modulator& m)
    : Processor::BypassListener (m.getMainController()->getRootDispatcher()),
      handler (h),
      child (m)
{
    child.addBypassListener (this, dispatch::DispatchType::sync);
}

ModulatorChain::ModulatorChainHandler::ChildBypassListener::~ChildBypassListener()
{
    // Sync bypass changes arrive on the thread that makes them: none may reach this listener
    // once its destruction has begun.
    getDispatchListener().disconnectAllSignals();
    child.removeBypassListener (this);
}

void ModulatorChain::ModulatorChainHandler::startListeningTo (Modulator* m)
{
    // The new listener registers itself with the modulator and keeps references to it and to this
    // handler, so it must not outlive either.
    childBypassListeners.push_back (std::make_unique<ChildBypassListener> (*this, *m));
}

void ModulatorChain::ModulatorChainHandler::stopListeningTo (Modulator* m)
{
    auto isFor = [m] (const std::unique_ptr<ChildBypassListener>& l) { return &l->child == m; };
    // Erasing the entry destroys the listener, which unregisters it from the modulator. Nothing
    // happens for a modulator without a listener.
    childBypassListeners.erase (std::remove_if (childBypassListeners.begin(), childBypassListeners.end(), isFor),
                                childBypassListeners.end());
}

bool ModulatorChain::ModulatorChainHandler::isMonophonicEnvelope (const Modulator* m) noexcept
{
    if (auto* env = dynamic_cast<const EnvelopeModulator*> (m))
        return env->isMonophonic();

    return false;
}

// Picks the list by kind, and for an envelope by whether it is monophonic at the time of the call.
// Null means that the modulator is of none of the three kinds and belongs in activeAll alone.
ModulatorChain::ActiveList<ModulatorChain::ModulatorChainHandler::listCapacity>*
ModulatorChain::ModulatorChainHandler::getActiveListFor (const Modulator* m) noexcept
{
    if (isVoiceStart (m))    return &activeVoiceStart;
    if (isTimeVariant (m))   return &activeTimeVariant;
    if (isEnvelope (m))      return isMonophonicEnvelope (m) ? &activeMonoEnvelopes : &activePolyEnvelopes;

    return nullptr;
}

void ModulatorChain::ModulatorChainHandler::insertIntoActiveLists (Modulator* m) noexcept
{
    activeAll.insert (m);

    if (auto* list = getActiveListFor (m))
        list->insert (m);
}

void ModulatorChain::ModulatorChainHandler::removeFromActiveLists (Modulator* m) noexcept
{
    // The modulator may be missing from some or all of these lists, as a bypassed one is; removing
    // it must then change nothing.
    activeAll.remove (m);

    // Every list of one kind: an envelope may have moved between mono and poly since it was listed.
    activeVoiceStart.remove (m);
    activeTimeVariant.remove (m);
    activePolyEnvelopes.remove (m);
    activeMonoEnvelopes.remove (m);
}

// Brings everything derived from the active lists up to date: the flags, the sort order and the
// combined offsets. It has to follow each change to the lists within the same lock scope, or a
// flag could still announce a list that has become empty.
void ModulatorChain::ModulatorChainHandler::refreshLists()
{
    activeVoiceStartFlag = ! activeVoiceStart.isEmpty();
    activePolyEnvelopesFlag = ! activePolyEnvelopes.isEmpty();
    activeTimeVariantFlag = ! activeTimeVariant.isEmpty();
    activeMonoEnvelopesFlag = ! activeMonoEnvelopes.isEmpty();
    anyActiveFlag = ! activeAll.isEmpty();

    // The sort key is the position in allModulators, so that array must be up to date before this
    // runs. A modulator un-bypassed after its neighbours gets its chain position back in the lists
    // sorted here.
    auto chainOrder = [this] (Modulator* m) { return chain->indexOfModulator (m); };

    activeVoiceStart.sort (chainOrder);
    activeTimeVariant.sort (chainOrder);
    activePolyEnvelopes.sort (chainOrder);
    activeAll.sort (chainOrder);

    chain->updateCombinedOffsets();
}

//==============================================================================
juce::Result ModulatorChain::ModulatorChainHandler::canAdd (const Processor* newProcessor) const
{
    // The cast also yields null for a null pointer, so adding null is refused like a processor of
    // the wrong type.
    auto* m = dynamic_cast<const Modulator*> (newProcessor);

    if (m == nullptr)
        return juce::Result::fail ("Only modulators can be added to " + chain->getId());

    // Counted over every child of the kind, bypassed or not: a child that is un-bypassed or
    // switched between monophonic and polyphonic later must still find a place in its list.
    int numOfKind = 0;

    if (isVoiceStart (m))
        numOfKind = chain->voiceStartModulators.size();
    else if (isTimeVariant (m))
        numOfKind = chain->timeVariantModulators.size();
    else if (isEnvelope (m))
        numOfKind = chain->envelopeModulators.size();

    const bool kindFull = numOfKind >= ActiveList<listCapacity>::maxNumEntries;
    const bool chainFull = chain->allModulators.size() >= ActiveList<allListCapacity>::maxNumEntries;

    if (kindFull || chainFull)
    {
        // When both limits are reached, the message names the one for the kind.
        const int limit = kindFull ? ActiveList<listCapacity>::maxNumEntries : ActiveList<allListCapacity>::maxNumEntries;

        return juce::Result::fail ("Can't add " + m->getId() + " to " + chain->getId() + ": the chain already holds "
                                   + juce::String (limit) + (kindFull ? " modulators of this kind" : " modulators"));
    }

    return juce::Result::ok();
}

// Takes ownership of the processor in every case: it is deleted when refused and belongs to the
// chain when accepted. The outcome stays in lastAddResult, since nothing is returned. Setup that
// doesn't touch the chain's arrays comes before the locks, which keeps the locked part short.
void ModulatorChain::ModulatorChainHandler::add (Processor* newProcessor, Processor* siblingToInsertBefore)
{
    std::unique_ptr<Processor> owned (newProcessor);

    lastAddResult = canAdd (newProcessor);

    if (lastAddResult.failed())
    {
        // The chain owns what it is given: a refused modulator goes away without ever having
        // been part of the tree.
        juce::Logger::writeToLog (lastAddResult.getErrorMessage());
        return;
    }

    // canAdd() has already proved that this is a modulator, so the cast can't lose the released
    // pointer.
    auto* m = dynamic_cast<Modulator*> (owned.release());
    auto* mc = chain->getMainController();

    // Lasts until the method returns, so processing stays suspended while the listeners are told
    // as well.
    ScopedProcessingSuspender suspender (mc);

    const auto chainColour = chain->getColour();
    m->setColour (chainColour);

    for (int i = 0; i < m->getNumChildProcessors(); ++i)
        if (auto* childModulator = dynamic_cast<Modulator*> (m->getChildProcessor (i)))
            childModulator->setColour (chainColour);

    if (auto* f = chain->getFactoryType())
        if (auto* constrainer = f->getConstrainer())
            setConstrainerOnChildChains (m, constrainer);

    // A bypass change that arrives before the modulator is in allModulators is ignored by
    // bypassStateChanged(). Nothing is lost, because the bypass state is read further down, under
    // the locks.
    startListeningTo (m);

    // Prepared before it enters the lists, so rendering doesn't meet an unprepared modulator. A
    // sample rate of 0 means that the chain itself hasn't been prepared yet.
    if (chain->getSampleRate() > 0.0)
        m->prepareToPlay (chain->getSampleRate(), chain->getBlockSize());

    // Stays -1 without a sibling or when the sibling isn't in this chain, and inserting at -1
    // appends. Before the second of three modulators the index is 1, and the old second becomes
    // the third.
    const int siblingIndex = siblingToInsertBefore != nullptr
                                 ? chain->allModulators.indexOf (dynamic_cast<Modulator*> (siblingToInsertBefore))
                                 : -1;

    m->linkToParent (chain);

    if (auto* mod = m->getModulation())
        mod->setAuxiliaryValue (chain->getAuxiliaryValue());

    {
        ScopedTreeLocks locks (mc, chain->isLive());

        m->setLive (chain->isLive());

        if (isVoiceStart (m))
            chain->voiceStartModulators.add (m);
        else if (isEnvelope (m))
            chain->envelopeModulators.add (m);
        else if (isTimeVariant (m))
            chain->timeVariantModulators.add (m);

        chain->allModulators.insert (siblingIndex, m);

        // A bypassed modulator is part of the chain but enters the active lists only once it is
        // un-bypassed.
        if (! m->isBypassed())
            insertIntoActiveLists (m);

        refreshLists();
    }

    if (auto* tables = dynamic_cast<LookupTableProcessor*> (m))
    {
        const auto mode = chain->getMode();
        tables->addValueConverter (makeTableConverter (m, tableConverterFunction,
                                                       mode == Modulation::PitchMode || mode == Modulation::PanMode), m);
    }

    chain->sendChildListChange (false);

    notifyListeners (ProcessorAdded, m);
    notifySecondaryListeners (ProcessorAdded, m);
}

// Tells the listeners twice: first while the modulator is still in the chain, then after it has
// left, with null if it was deleted. Without deletion the modulator is just detached, and the
// caller has to take care of it. A processor that isn't in this chain is ignored without any
// notification.
void ModulatorChain::ModulatorChainHandler::remove (Processor* processorToBeRemoved, bool deleteProcessor)
{
    auto* m = dynamic_cast<Modulator*> (processorToBeRemoved);

    if (m == nullptr || ! chain->allModulators.contains (m))
        return;

    notifyListeners (ProcessorRemoved, m);
    notifySecondaryListeners (ProcessorRemoved, m);

    {
        ScopedTreeLocks locks (chain->getMainController(), chain->isLive());

        m->setLive (false);
        // Has to happen before the deletion below, because the listener's destructor calls the
        // modulator.
        stopListeningTo (m);

        removeFromActiveLists (m);
        chain->allModulators.removeFirstMatchingValue (m);
        chain->voiceStartModulators.removeFirstMatchingValue (m);
        chain->envelopeModulators.removeFirstMatchingValue (m);
        chain->timeVariantModulators.removeFirstMatchingValue (m);

        refreshLists();
    }

    // A deleted modulator must not reach the listeners a second time.
    Processor* removed = m;

    if (deleteProcessor)
    {
        // Deleted once a job that runs on it on another thread is over.
        m->prepareForDeletion();
        // No array or active list of the chain holds the modulator any more, so it can be deleted
        // without keeping the locks.
        delete m;
        removed = nullptr;
    }

    notifyListeners (ProcessorRemoved, removed);
    notifySecondaryListeners (ProcessorRemoved, removed);
}

Processor* ModulatorChain::ModulatorChainHandler::getProcessor (int processorIndex)
{
    // An index out of range gives null, because juce::Array checks its bounds here.
    return chain->allModulators[processorIndex];
}

const Processor* ModulatorChain::ModulatorChainHandler::getProcessor (int processorIndex) const
{
    return chain->allModulators[processorIndex];
}

int ModulatorChain::ModulatorChainHandler::getNumProcessors() const
{
    return chain->allModulators.size();
}

void ModulatorChain::ModulatorChainHandler::clear()
{
    // Sent while the modulators still exist and are still in the chain, so listeners can let go of
    // them first.
    notifyListeners (Cleared, nullptr);
    notifySecondaryListeners (Cleared, nullptr);

    juce::Array<Modulator*> toDelete;

    {
        ScopedTreeLocks locks (chain->getMainController(), chain->isLive());

        // Swapping moves the pointers out without copying them or freeing memory, so the locks are
        // held briefly and the deletion can wait until they are released.
        toDelete.swapWith (chain->allModulators);
        // clearQuick() keeps the storage, so nothing is freed under the locks; the clear() calls
        // after this scope release it.
        chain->voiceStartModulators.clearQuick();
        chain->envelopeModulators.clearQuick();
        chain->timeVariantModulators.clearQuick();

        activeVoiceStart.clear();
        activeTimeVariant.clear();
        activePolyEnvelopes.clear();
        activeAll.clear();
        activeMonoEnvelopes.clear();

        refreshLists();
    }

    chain->voiceStartModulators.clear();
    chain->envelopeModulators.clear();
    chain->timeVariantModulators.clear();

    // Must come before the loop below: each listener unregisters from its modulator when
    // destroyed.
    childBypassListeners.clear();

    for (auto* m : toDelete)
        delete m;
}

// Rebuilds the modulator's list membership from the state passed in. The call is also valid when
// that state hasn't changed, which is how an envelope gets from the polyphonic to the monophonic
// list.
void ModulatorChain::ModulatorChainHandler::bypassStateChanged (Processor* p, bool isBypassed)
{
    auto* m = dynamic_cast<Modulator*> (p);

    if (m == nullptr || ! chain->allModulators.contains (m))
        return;

    // Voices must not keep an envelope's values that are no longer (or not yet) computed.
    if (isEnvelope (m))
        chain->getMainController()->allNotesOff (false);

    {
        ScopedTreeLocks locks (chain->getMainController(), chain->isLive());

        // Taken out of every list first: the same call re-sorts an envelope that switched
        // between monophonic and polyphonic.
        removeFromActiveLists (m);

        if (! isBypassed)
            insertIntoActiveLists (m);

        refreshLists();
    }

    notifyListeners (ProcessorBypassChanged, m);
    notifySecondaryListeners (ProcessorBypassChanged, m);
}

} // namespace orvo

#include "lattix/core/data/dynamic_base.h"

#include "engine/foundation/notification/PooledUIUpdater.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/PropertyHelpers.h"

#include <functional>
#include <optional>

namespace lattix::data
{

namespace pimpl
{

using orvo::valuetree::AsyncMode;

namespace
{
const juce::Identifier indexId ("Index");
const juce::Identifier embeddedDataId ("EmbeddedData");
const juce::Identifier numParametersId ("NumParameters");

juce::String embeddedText (const juce::var& v)
{
    const auto s = v.toString();
    return s == "-1" ? juce::String() : s;
}

juce::ValueTree getOrCreateChild (juce::ValueTree parent, const juce::Identifier& type, juce::UndoManager* um)
{
    auto c = parent.getChildWithName (type);

    if (! c.isValid())
    {
        c = juce::ValueTree (type);
        parent.addChild (c, -1, um);
    }

    return c;
}

/** Asked without the lock the message manager's own check takes. */
bool isOnMessageThread() noexcept
{
    const auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId();
}

/** True while this thread delivers a data object's event, holding its listener lock (to a
    slot, or to another listener whose tree change reaches a slot): a writer of the holder's
    lock may be waiting for that listener lock, so nothing reached from there (the tree changes
    the event writes, the other slots' forced rebuilds) waits for the render or the slot.
*/
bool isUnderListenerLock() noexcept
{
    return orvo::ComplexDataUIUpdaterBase::isDeliveringOnCurrentThread();
}
} // namespace

/** Brings a deferred hand-over to the message thread, where no lock is held while timers
    are called; it stops itself when it has nothing to do.
*/
struct dynamic_base::DeferredHandOverTimer  : public orvo::PooledUIUpdater::SimpleTimer
{
    DeferredHandOverTimer (dynamic_base& s, orvo::PooledUIUpdater* u)
        : SimpleTimer (u, false), slot (s)
    {
    }

    ~DeferredHandOverTimer() override     { detachFromUpdater(); }

    void timerCallback() override
    {
        stop();
        slot.runDeferredHandOver();
    }

    dynamic_base& slot;
};

dynamic_base::dynamic_base (data::base& d, DataType t, int slotIndex)
    : nodeData (d), dataType (t), index (slotIndex)
{
}

dynamic_base::~dynamic_base()
{
    detach();
    masterReference.clear();
}

void dynamic_base::detach()
{
    // any change or pending work that takes the slot's lock after this sees it and stops
    detached.store (true);

    leaveForcedUpdateSource();
    leaveTypeListeners();
    treeListener.reset();

    {
        // Waits for a change of the slot on another thread (its hand-over included), then for
        // a notification being delivered (the data object delivers under its listener lock,
        // which leaving takes). A notifier that holds that lock only tries the slot's lock, so
        // holding it here can't keep the notifier waiting.
        const juce::ScopedLock sl (slotLock);

        if (auto* d = currentlyUsedData.get())
            d->getUpdater().removeEventListener (this);
    }

    // Last: those deliveries and changes may have asked for the timer. No tick reaches the slot
    // once this returns.
    if (deferredHandOverTimer != nullptr)
        deferredHandOverTimer->detachFromUpdater();

    handOverDeferred.store (false);
}

void dynamic_base::leaveForcedUpdateSource()
{
    if (auto* s = forcedUpdateSource.get())
        s->removeForcedUpdateListener (this);

    forcedUpdateSource = nullptr;
}

juce::Identifier dynamic_base::getListId (DataType t)
{
    return kurn::ExternalData::getDataTypeName (t, true);
}

juce::Identifier dynamic_base::getSlotId (DataType t)
{
    return kurn::ExternalData::getDataTypeName (t, false);
}

orvo::ProcessorWithExternalData* dynamic_base::getProcessor() const
{
    if (auto* n = parentNode.get())
        if (auto* network = n->getRootNetwork())
            return dynamic_cast<orvo::ProcessorWithExternalData*> (network->getParentHolder());

    return nullptr;
}

orvo::ComplexDataUIBase* dynamic_base::chooseObject (int newIndex) const
{
    if (newIndex != -1 && parentNode.get() != nullptr)
        if (auto* p = getProcessor())
            if (juce::isPositiveAndBelow (newIndex, p->getNumDataObjects (dataType)))
                if (auto* o = p->getComplexDataObject (dataType, newIndex))
                    return o;

    return getInternalData();
}

void dynamic_base::initialise (NodeBase* node)
{
    // bound again, perhaps into another processor: the old one must not reach it any more,
    // nor the new one before it is bound
    leaveForcedUpdateSource();

    // the slot's data notifications still come from other threads, and read what this binds
    changeSlot ([&] { bind (node); });

    // reachable by other threads' updates only once every part of it is bound
    if (auto* s = forcedUpdateSource.get())
        s->addForcedUpdateListener (this);
}

void dynamic_base::bind (NodeBase* node)
{
    // Data notifications ask without the slot's lock which node renders: a slot bound again
    // to its node (the only node it ever has) leaves the reference as it is.
    if (parentNode.get() != node)
        parentNode = node;
    auto* um = node->getUndoManager();

    if (auto* p = getProcessor())
        forcedUpdateSource = dynamic_cast<kurn::ExternalDataHolderWithForcedUpdate*> (p);

    auto complexData = getOrCreateChild (node->getValueTree(), PropertyIds::ComplexData, um);
    auto list = getOrCreateChild (complexData, getListId (dataType), um);

    while (list.getNumChildren() <= index)
    {
        juce::ValueTree slot (getSlotId (dataType));
        slot.setProperty (indexId, -1, nullptr);
        slot.setProperty (embeddedDataId, -1, nullptr);
        list.addChild (slot, -1, um);
    }

    dataTree = list.getChild (index);
    storedIndex = PropertyHelpers::toIntClamped (dataTree.getProperty (indexId, -1), -1);

    if (auto* p = getProcessor())
    {
        if (auto* updater = p->getUpdater())
        {
            getInternalData()->setGlobalUIUpdater (updater);

            // the tick reads the slot: the timer is made once, before it can be asked to start
            if (deferredHandOverTimer == nullptr)
                deferredHandOverTimer = std::make_unique<DeferredHandOverTimer> (*this, updater);
        }
    }

    treeListener.setCallback (dataTree, { indexId, embeddedDataId }, AsyncMode::Synchronously,
                              [this] (const juce::Identifier& id, const juce::var& v) { onTreeChange (id, v); });

    // the listener's first delivery has chosen the object already; this only covers a tree
    // without "Index"
    setIndex (PropertyHelpers::toIntClamped (dataTree.getProperty (indexId, -1), -1), false);
}

void dynamic_base::useObject (orvo::ComplexDataUIBase* newObject)
{
    if (auto* old = currentlyUsedData.get(); old != newObject)
    {
        if (old != nullptr)
            old->getUpdater().removeEventListener (this);

        currentlyUsedData = newObject;
        usingEmbeddedData = newObject != nullptr && newObject == getInternalData();

        if (newObject != nullptr)
            newObject->getUpdater().addEventListener (this);
    }

    updateDataLocked();
}

void dynamic_base::setIndex (int newIndex, bool force)
{
    changeSlot ([&] { applyIndex (newIndex, force); });
}

void dynamic_base::applyIndex (int newIndex, bool force)
{
    auto* chosen = chooseObject (newIndex);

    if (chosen == currentlyUsedData.get() && ! force)
        return;

    useObject (chosen);
}

void dynamic_base::updateData()
{
    if (isOnRenderingThread())
    {
        deferHandOver();
        return;
    }

    changeSlot ([this] { updateDataLocked(); });
}

orvo::SpinReadWriteLock* dynamic_base::getRenderLockToTake() const noexcept
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    auto* h = network != nullptr ? network->getParentHolder() : nullptr;

    if (h == nullptr || h->getConnectionLock().isWriteLockedByCurrentThread() || isOnRenderingThread())
        return nullptr;

    return &h->getConnectionLock();
}

bool dynamic_base::writesRenderLock() const noexcept
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;
    auto* h = network != nullptr ? network->getParentHolder() : nullptr;
    return h == nullptr || h->getConnectionLock().isWriteLockedByCurrentThread();
}

bool dynamic_base::isOnRenderingThread() const noexcept
{
    auto* n = parentNode.get();
    auto* network = n != nullptr ? n->getRootNetwork() : nullptr;

    if (network == nullptr)
        return false;

    // the message thread renders only in tests that drive a network by hand, never from inside
    // a render (asked without the lock the message manager's own check takes)
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        mm != nullptr && mm->getCurrentMessageThread() == juce::Thread::getCurrentThreadId())
        return false;

    if (auto* mc = network->getMainController())
    {
        using KSH = orvo::MainController::KillStateHandler;
        auto& ks = mc->getKillStateHandler();

        if (ks.isOfflineRenderThread())
            return true;

        const auto t = ks.getCurrentThread();

        if (t == KSH::AudioThread)
            return true;

        // these threads never render
        if (t == KSH::MessageThread || t == KSH::SampleLoadingThread || t == KSH::ScriptingThread)
            return false;
    }

    // prepared: a thread has prepared or rendered it; not handing over then means this one did
    // last (or it writes the holder's lock, which its callers rule out first)
    return network->isPrepared() && network->getRootNode() != nullptr && ! network->mustHandValuesOver();
}

void dynamic_base::deferHandOver() noexcept
{
    handOverDeferred.store (true);

    if (deferredHandOverTimer != nullptr)
        deferredHandOverTimer->requestStart();
}

void dynamic_base::runDeferredHandOver()
{
    // the type's work left to this thread may be pending after a hand-over another thread did;
    // the hand-over itself may have been done by a change of the slot meanwhile
    if (! handOverDeferred.load() && ! typeWorkPending.load())
    {
        if (embeddedTextPending.load())
            writeEmbeddedDataToTree();

        return;
    }

    writeEmbeddedDataToTree();
    updateData();
}

void dynamic_base::updateDataLocked()
{
    auto* d = currentlyUsedData.get();

    if (d == nullptr)
        return;

    // A new object reaches the node's pointers only while no render is inside the network: as
    // the holder's writer, which this thread is already (the changes of the slot and its
    // rebuilds take it before the slot's lock), or without holder. A refresh of the object the
    // node holds (a resize or reload, under a data object's listener lock) leaves the pointer to
    // the object as it is: the object's write lock, which the render only tries, keeps it out of
    // what changes then. The rendering thread never waits: it leaves the hand-over to another.
    if (! writesRenderLock() && (d != lastHandedData.get() || isOnRenderingThread()))
    {
        deferHandOver();
        return;
    }

    handOverDeferred.store (false);
    auto* p = getProcessor();

    if (p != nullptr)
        if (auto* updater = p->getUpdater())
            d->setGlobalUIUpdater (updater);

    {
        // The audio thread may be reading the previous object under its read lock, through
        // what the node took from it and now rewrites: that lock is held as well.
        // Another slot may switch between the same two objects the other way at once: the two
        // locks are taken in the order of their objects' addresses.
        auto* previous = lastHandedData.get();
        const auto other = previous != nullptr && previous != d;
        const auto previousFirst = other && std::less<orvo::ComplexDataUIBase*>() (previous, d);
        auto* firstLocked = previousFirst ? previous : d;
        auto* secondLocked = other && ! previousFirst ? previous : d;
        orvo::SpinReadWriteLock::ScopedWriteLock firstLock (firstLocked->getDataLock());
        orvo::SpinReadWriteLock::ScopedWriteLock secondLock (secondLocked->getDataLock(), other);

        // a processor's object is shared by the slots linked to it, each under its own lock
        if (p != nullptr)
            d->setUndoManager (p->getUndoManager());

        nodeData.setExternalData (dataType, d, index);
        lastHandedData = d;
    }

    sourceWatcher.setNewSource (d);
}

void dynamic_base::runPendingWork (bool mayWaitForRender)
{
    for (;;)
    {
        // pairs with the flag's store before the asking thread tried the lock: either it got
        // the lock, or this thread sees the flag
        std::atomic_thread_fence (std::memory_order_seq_cst);

        // a deferred hand-over is done by a thread that keeps the render out
        if (handOverDeferred.load() && writesRenderLock())
            if (handOverDeferred.exchange (false))
                updatePending = true;

        // A rebuild or a switch may hand a new object over, which waits for the render: a
        // caller that must not wait leaves it to one that may (the timer or the next change of
        // the slot), so that its listener lock is never held while the render is waited for.
        const auto mayHandOver = mayWaitForRender || writesRenderLock();
        const auto indexWork = rebuildPending.load() || switchPending.load();

        if (indexWork && ! mayHandOver)
            deferHandOver();

        // the type's work writes the node's tree: the message thread's, like every edit of it
        const auto mayDoTypeWork = isOnMessageThread();

        if (! (indexWork && mayHandOver) && ! updatePending.load() && ! (mayDoTypeWork && typeWorkPending.load()))
            return;

        // the render is kept out first, in the order the changes of the slot take the two locks
        std::optional<RenderExclusion> re;

        if (indexWork && mayWaitForRender)
            re.emplace (*this);

        if (! slotLock.tryEnter())
            return;

        if (detached.load())
        {
            slotLock.exit();
            return;
        }

        if (mayHandOver)
        {
            const auto forced = rebuildPending.exchange (false);
            const auto switched = switchPending.exchange (false);

            if (forced || switched)
                if (const auto i = storedIndex.load(); i != -1 || switched)
                    applyIndex (i, forced);
        }

        if (updatePending.exchange (false))
            updateDataLocked();

        if (mayDoTypeWork && typeWorkPending.exchange (false))
            runTypeWork();

        slotLock.exit();
    }
}

void dynamic_base::askForTypeWork()
{
    typeWorkPending = true;

    // the type's work reads or writes the node's tree, which only the message thread edits
    if (! isOnMessageThread() || isOnRenderingThread())
    {
        deferHandOver();
        return;
    }

    runPendingWork (false);
}

template <typename F>
void dynamic_base::changeSlotFromTree (F&& change)
{
    // Under a data object's listener lock (another listener of it wrote the tree) neither the
    // render nor the slot is waited for: the type's work applies the tree when it may.
    if (isUnderListenerLock())
    {
        askForTypeWork();
        return;
    }

    changeSlot (std::forward<F> (change));
}

void dynamic_base::onTreeChange (const juce::Identifier& id, const juce::var& v)
{
    if (id == indexId && isUnderListenerLock())
    {
        // the switch waits for the render: it is left to a thread that may wait
        storedIndex = PropertyHelpers::toIntClamped (v, -1);
        switchPending = true;
        runPendingWork (false);
    }
    else if (id == indexId)
    {
        changeSlot ([&]
        {
            const auto index = PropertyHelpers::toIntClamped (v, -1);
            storedIndex = index;
            applyIndex (index, false);
        });
    }
    else if (id == embeddedDataId)
    {
        // loaded while a processor's object is in use too: switched back, the slot uses what
        // the tree stores (and an edit of it can't overwrite the stored text with the default)
        // The slot's own write stores what the object holds (or held a moment ago, before an
        // edit on another thread): loading that back would undo the newer edit.
        if (! writingEmbeddedText)
        {
            const auto text = embeddedText (v);

            if (text != embeddedText (getInternalData()->toBase64String()))
                getInternalData()->fromBase64String (text);
        }
    }

    // outside the slot's lock: the others rebuild now, on this thread
    if (auto* s = forcedUpdateSource.get())
        s->sendForceUpdateMessage (this, dataType, storedIndex.load());
}

void dynamic_base::forceRebuild (DataType t, int)
{
    // a slot on its own object has nothing to take again
    if (t != dataType || storedIndex.load() == -1)
        return;

    rebuildPending = true;
    runPendingWork (! isUnderListenerLock());
}

void dynamic_base::writeEmbeddedDataToTree()
{
    // a processor's object tells its slots on any thread: only the embedded object's own
    // edits reach into the node and its tree
    embeddedTextPending = false;

    if (usingEmbeddedData.load())
    {
        if (auto* node = parentNode.get(); node != nullptr && dataTree.isValid())
        {
            const auto text = getInternalData()->toBase64String();

            if (embeddedText (dataTree[embeddedDataId]) != embeddedText (text))
            {
                const juce::ScopedValueSetter<bool> own (writingEmbeddedText, true);
                dataTree.setProperty (embeddedDataId, text, node->getUndoManager());
            }
        }
    }
}

void dynamic_base::onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var)
{
    using EventType = orvo::ComplexDataUIUpdaterBase::EventType;

    if (t != EventType::ContentChange && t != EventType::ContentRedirected)
        return;

    // an edit on the rendering thread (a script's audio callback) neither waits nor allocates
    // there: the tree and the node are brought up to date by the deferred hand-over
    if (isOnRenderingThread())
    {
        deferHandOver();
        return;
    }

    // Another writer of the object may hold its write lock while it waits for the listener lock
    // that this thread holds (a resize telling its listeners): neither the text nor the refresh
    // waits for it then. Both are left to the deferred hand-over (the text also to the next
    // write of it); the writer's own message refreshes the node meanwhile.
    if (auto* d = currentlyUsedData.get())
    {
        auto& lock = d->getDataLock();
        orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

        if (! sl.isHeld() && lock.isEnabled() && ! lock.isWriteLockedByCurrentThread())
        {
            if (usingEmbeddedData.load())
                embeddedTextPending = true;

            deferHandOver();
            return;
        }
    }

    // The node's tree is the message thread's: an edit told on another thread (a script's)
    // leaves the text to the slot's next tick there, which stores what the object holds then,
    // this edit and any later one included. Without an interface updater there is no tick.
    if (isOnMessageThread() || deferredHandOverTimer == nullptr)
        writeEmbeddedDataToTree();
    else if (usingEmbeddedData.load())
    {
        embeddedTextPending = true;
        deferredHandOverTimer->requestStart();
    }

    // called while the data's listener lock is held: the refresh must not wait for the slot
    // nor for the render
    updatePending = true;
    runPendingWork (false);
}

} // namespace pimpl

namespace dynamic
{

sliderpack::sliderpack (data::base& d, int slotIndex)
    : pimpl::dynamicT<orvo::SliderPackData> (d, DataType::SliderPack, slotIndex)
{
    internalData->setNumSliders (orvo::SliderPackData::defaultNumSliders);
}

sliderpack::~sliderpack()
{
    detach();
}

void sliderpack::leaveTypeListeners()
{
    numSlidersListener.reset();
    pimpl::dynamicT<orvo::SliderPackData>::leaveTypeListeners();
}

void sliderpack::bind (NodeBase* node)
{
    pimpl::dynamic_base::bind (node);

    numSlidersListener.setCallback (dataTree, { pimpl::numParametersId }, orvo::valuetree::AsyncMode::Synchronously,
                                    [this] (const juce::Identifier&, const juce::var& v)
                                    {
                                        changeSlotFromTree ([&] { applyNumSliders (v); });
                                    });
}

void sliderpack::applyNumSliders (const juce::var& v)
{
    if (auto* sp = dynamic_cast<orvo::SliderPackData*> (currentlyUsedData.get()); sp != nullptr && ! v.isVoid())
        sp->setNumSliders (PropertyHelpers::toIntClamped (v, sp->getNumSliders()));
}

void sliderpack::runTypeWork()
{
    if (dataTree.hasProperty (pimpl::numParametersId))
        applyNumSliders (dataTree[pimpl::numParametersId]);
}

//==============================================================================
audiofile::audiofile (data::base& d, int slotIndex)
    : pimpl::dynamicT<orvo::MultiChannelAudioBuffer> (d, DataType::AudioFile, slotIndex)
{
}

audiofile::~audiofile()
{
    detach();
}

void audiofile::leaveTypeListeners()
{
    rangeListener.reset();
    pimpl::dynamicT<orvo::MultiChannelAudioBuffer>::leaveTypeListeners();
}

void audiofile::bind (NodeBase* node)
{
    if (parentNode.get() != node)
        parentNode = node;

    // the processor's controller registers the file pool and the multi-sample providers
    if (auto* p = getProcessor())
        p->initialiseAudioFileSlot (*internalData);

    pimpl::dynamic_base::bind (node);
    initialised = true;

    // the loading thread may be rebinding the slot: the buffer in use is read under its lock
    rangeListener.setCallback (dataTree, { PropertyIds::MinValue, PropertyIds::MaxValue }, orvo::valuetree::AsyncMode::Synchronously,
                               [this] (const juce::Identifier&, const juce::var&)
                               {
                                   // written back by the slot's own type work under its lock and
                                   // perhaps the buffer's listener lock: the render is not waited
                                   // for here (the buffer's change hands itself over)
                                   {
                                       const juce::ScopedLock sl (slotLock);
                                       applyRangeFromTree();
                                   }

                                   runPendingWork (false);
                               });
}

void audiofile::applyRangeFromTree()
{
    auto* b = dynamic_cast<orvo::MultiChannelAudioBuffer*> (currentlyUsedData.get());

    if (b == nullptr || ! dataTree.hasProperty (PropertyIds::MinValue) || ! dataTree.hasProperty (PropertyIds::MaxValue))
        return;

    const int min = PropertyHelpers::toIntClamped (dataTree[PropertyIds::MinValue], 0);
    const int max = juce::jmax (min, PropertyHelpers::toIntClamped (dataTree[PropertyIds::MaxValue], 0));

    if (max > min && juce::Range<int> (min, max) != b->getCurrentRange())
        b->setRange ({ min, max });
}

void audiofile::onComplexDataEvent (orvo::ComplexDataUIUpdaterBase::EventType t, juce::var newValue)
{
    pimpl::dynamic_base::onComplexDataEvent (t, newValue);

    // called while the data's listener lock is held: the write must not wait for the slot
    if (t != orvo::ComplexDataUIUpdaterBase::EventType::DisplayIndex && initialised)
    {
        // The range goes into the node's tree, which only the message thread edits: a change
        // told on another thread (a script's or the loading thread) writes it with the deferred
        // hand-over there.
        askForTypeWork();
    }
}

void audiofile::writeRangeToTree()
{
    auto* b = dynamic_cast<orvo::MultiChannelAudioBuffer*> (currentlyUsedData.get());

    if (b == nullptr || ! dataTree.isValid())
        return;

    auto* um = b->getUndoManager (true);
    const auto r = b->getCurrentRange();
    dataTree.setProperty (PropertyIds::MinValue, r.getStart(), um);
    dataTree.setProperty (PropertyIds::MaxValue, r.getEnd(), um);
}

//==============================================================================
displaybuffer::displaybuffer (data::base& d, int slotIndex)
    : pimpl::dynamicT<orvo::SimpleRingBuffer> (d, DataType::DisplayBuffer, slotIndex)
{
}

displaybuffer::~displaybuffer()
{
    detach();
}

void displaybuffer::leaveTypeListeners()
{
    ringBufferPropertyListener.reset();
    pimpl::dynamicT<orvo::SimpleRingBuffer>::leaveTypeListeners();
}

juce::Array<juce::Identifier> displaybuffer::getWatchedIds() const
{
    juce::Array<juce::Identifier> ids;

    if (auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (currentlyUsedData.get()))
        ids = rb->getIdentifiers();

    // the slot's own properties are never ring-buffer settings
    ids.removeFirstMatchingValue (juce::Identifier ("Index"));
    ids.removeFirstMatchingValue (juce::Identifier ("EmbeddedData"));
    return ids;
}

void displaybuffer::bind (NodeBase* node)
{
    pimpl::dynamic_base::bind (node);

    // the writer has given the buffer its property object during the binding: its ids are known now
    const auto ids = getWatchedIds();

    // an empty list would watch every property of the tree
    if (ids.isEmpty())
    {
        ringBufferPropertyListener.reset();
        return;
    }

    // the tree holds every setting, so that undoing the first edit of one finds its old value
    if (auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (currentlyUsedData.get()))
        for (auto& id : ids)
            if (! dataTree.hasProperty (id))
                if (auto v = rb->getProperty (id); ! v.isVoid())
                    dataTree.setProperty (id, v, nullptr);

    ringBufferPropertyListener.setCallback (dataTree, ids, orvo::valuetree::AsyncMode::Synchronously,
                                            [this] (const juce::Identifier& id, const juce::var& v)
                                            {
                                                if (v.isVoid())
                                                    return;

                                                changeSlotFromTree ([&]
                                                {
                                                    if (auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (currentlyUsedData.get()))
                                                        rb->setProperty (id, v);
                                                });
                                            });
}

void displaybuffer::runTypeWork()
{
    // the settings a change under a listener lock left to this: every one the tree stores
    if (auto* rb = dynamic_cast<orvo::SimpleRingBuffer*> (currentlyUsedData.get()))
        for (auto& id : getWatchedIds())
            if (auto v = dataTree[id]; ! v.isVoid() && v != rb->getProperty (id))
                rb->setProperty (id, v);
}

} // namespace dynamic

} // namespace lattix::data

#include "engine/modules/routing/GlobalRoutingManager.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/ProcessorChangeHandler.h"
#include "engine/foundation/threading/SpinPause.h"
#include "engine/processors/synths/ModulatorSynthChain.h"

namespace lattix
{
namespace routing
{

namespace
{
    // Deliveries under way on this thread (they nest: a target may send into another cable),
    // innermost first.
    thread_local int deliveriesOnThisThread = 0;
    thread_local GlobalRoutingManager::ScopedDelivery* innermostDelivery = nullptr;
}

GlobalRoutingManager::ScopedDelivery::ScopedDelivery (const SlotBase* slotBeingDelivered) noexcept
    : slot (slotBeingDelivered),
      previous (innermostDelivery)
{
    innermostDelivery = this;
    ++deliveriesOnThisThread;
}

GlobalRoutingManager::ScopedDelivery::~ScopedDelivery() noexcept
{
    innermostDelivery = previous;
    --deliveriesOnThisThread;

    if (postponedChanges.empty())
        return;

    // This was the slot's outermost delivery on this thread, so the changes now take the
    // write lock as they would have outside it. One may postpone nothing more here, but
    // it may add to an outer delivery of another slot.
    auto changes = std::move (postponedChanges);

    for (auto& change : changes)
        change();
}

GlobalRoutingManager::ScopedDelivery* GlobalRoutingManager::ScopedDelivery::findOutermost (const SlotBase* s) noexcept
{
    ScopedDelivery* outermost = nullptr;

    if (s != nullptr)
        for (auto* d = innermostDelivery; d != nullptr; d = d->previous)
            if (d->slot == s)
                outermost = d;

    return outermost;
}

bool GlobalRoutingManager::ScopedDelivery::holdsReadCount (const SlotBase* s) noexcept
{
    for (auto* d = innermostDelivery; d != nullptr; d = d->previous)
        if (d->slot == s && d->readCountHeld)
            return true;

    return false;
}

bool GlobalRoutingManager::isDeliveringOnThisThread() noexcept
{
    return deliveriesOnThisThread > 0;
}

//==============================================================================
GlobalRoutingManager::SlotBase::SlotBase (const juce::String& slotId, SlotType t)
    : id (slotId), type (t)
{
    lock.setEnabled (true);
}

//==============================================================================
GlobalRoutingManager::Cable::Cable (const juce::String& cableId)
    : SlotBase (cableId, SlotType::Cable)
{
}

GlobalRoutingManager::Cable::~Cable()
{
    // Owned targets never reach back into the cable, so they go after the list.
    targets.clear();
    ownedTargets.clear();
    runtimeTarget.reset();
}

GlobalRoutingManager::Cable::RuntimeTarget* GlobalRoutingManager::Cable::getRuntimeTarget()
{
    if (runtimeTarget == nullptr)
    {
        runtimeTarget = std::make_unique<RuntimeTarget> (*this);
        addTarget (*runtimeTarget);
    }

    return runtimeTarget.get();
}

orvo::runtime_target::connection GlobalRoutingManager::Cable::createConnection()
{
    auto c = source_base::createConnection();
    c.payload[0] = this;

    c.connectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
    {
        auto* cable = dynamic_cast<Cable*> (s);
        auto* receiver = dynamic_cast<RuntimeReceiver*> (t);

        if (cable == nullptr || receiver == nullptr)
            return false;

        auto* rt = cable->getRuntimeTarget();
        bool added = false;

        {
            orvo::SpinReadWriteLock::ScopedWriteLock sl (cable->lock);
            added = rt->receivers.addIfNotAlreadyThere (receiver);
        }

        cable->deliverPendingValue();

        if (added)
        {
            const auto d = cable->getLastData();

            if (d.getSize() > 0)
                receiver->receiveData (d.getData(), d.getSize());
        }

        // a receiver already registered is refused, so one disconnect always undoes a connect
        return added;
    };

    c.disconnectFunction = [] (orvo::runtime_target::source_base* s, orvo::runtime_target::target_base* t)
    {
        bool removed = false;

        if (auto* cable = dynamic_cast<Cable*> (s))
        {
            if (auto* rt = cable->runtimeTarget.get())
            {
                orvo::SpinReadWriteLock::ScopedWriteLock sl (cable->lock);
                removed = rt->receivers.removeAllInstancesOf (dynamic_cast<RuntimeReceiver*> (t)) > 0;
            }

            cable->deliverPendingValue();
        }

        return removed;
    };

    return c;
}

void GlobalRoutingManager::Cable::RuntimeTarget::sendValue (double normalisedValue)
{
    for (auto* r : receivers)
        r->receiveValue (normalisedValue);
}

void GlobalRoutingManager::Cable::RuntimeTarget::sendData (const void* data, size_t numBytes)
{
    for (auto* r : receivers)
        r->receiveData (data, numBytes);
}

juce::String GlobalRoutingManager::Cable::RuntimeTarget::getTargetId() const
{
    return "RuntimeTargets (" + juce::String (receivers.size()) + ")";
}

juce::Path GlobalRoutingManager::Cable::RuntimeTarget::getTargetIcon() const
{
    // a chip: a square body with two pins on each side
    juce::Path p;
    p.addRectangle (2.0f, 0.0f, 8.0f, 10.0f);

    for (auto y : { 2.0f, 7.0f })
    {
        p.addRectangle (0.0f, y, 2.0f, 1.0f);
        p.addRectangle (10.0f, y, 2.0f, 1.0f);
    }

    return p;
}

void GlobalRoutingManager::Cable::addOwnedTarget (CableTargetBase* newTarget)
{
    if (newTarget == nullptr)
        return;

    {
        const juce::ScopedLock sl (ownedTargetLock);
        ownedTargets.add (newTarget);
    }

    addTarget (*newTarget);
}

void GlobalRoutingManager::Cable::deleteOwnedTarget (CableTargetBase* target)
{
    if (target == nullptr)
        return;

    // Postponed, the target stays in the list being walked until then, so it goes then too.
    applyAfterDelivery ([this, target]
    {
        const juce::ScopedLock sl (ownedTargetLock);

        // Asked for twice inside one delivery, the second finds it gone.
        if (! ownedTargets.contains (target))
            return;

        removeTarget (*target);
        ownedTargets.removeObject (target);
    });
}

bool GlobalRoutingManager::Cable::isDeliveringOnThisThread() const noexcept
{
    return ScopedDelivery::findOutermost (this) != nullptr;
}

bool GlobalRoutingManager::Cable::holdsReadCountOnThisThread() const noexcept
{
    return ScopedDelivery::holdsReadCount (this);
}

void GlobalRoutingManager::Cable::applyAfterDelivery (std::function<void()> change)
{
    if (auto* delivery = ScopedDelivery::findOutermost (this))
        delivery->postponedChanges.push_back (std::move (change));
    else
        change();
}

bool GlobalRoutingManager::Cable::cleanup()
{
    bool unused = false;

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        for (int i = targets.size(); --i >= 0;)
            if (targets.getReference (i).get() == nullptr)
                targets.remove (i);

        unused = targets.isEmpty();
    }

    deliverPendingValue();
    return unused;
}

bool GlobalRoutingManager::Cable::isConnected() const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
    return ! targets.isEmpty();
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Cable::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;
    forEachTarget ([&list] (CableTargetBase& t) { list.add (&t); });
    return list;
}

void GlobalRoutingManager::Cable::addTarget (CableTargetBase& target)
{
    if (isDeliveringOnThisThread())
    {
        // The target may be gone by the time the delivery ends (a callback registered and
        // deregistered in the same call).
        applyAfterDelivery ([this, weak = juce::WeakReference<SelectableTargetBase> (&target)]
        {
            if (auto* t = weak.get())
                addTarget (*static_cast<CableTargetBase*> (t));
        });

        return;
    }

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        if (! containsTarget (&target))
            targets.add (static_cast<SelectableTargetBase*> (&target));
    }

    deliverPendingValue();

    // Outside the write lock: the target may read the cable (or send through it) in return.
    // This is a delivery too: a callback that changes the targets from here (or deregisters
    // itself) must not delete the target while it is being called.
    const auto data = getLastData();
    ScopedDelivery delivery (this);

    target.sendValue (lastValue.load());

    if (! data.isEmpty())
        target.sendData (data.getData(), data.getSize());
}

void GlobalRoutingManager::Cable::removeTarget (CableTargetBase& target)
{
    if (isDeliveringOnThisThread())
    {
        // Only the address is compared: a target already gone has a null entry, which
        // cleanup() drops.
        applyAfterDelivery ([this, address = &target] { removeTarget (*address); });
        return;
    }

    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        for (int i = targets.size(); --i >= 0;)
            if (targets.getReference (i).get() == static_cast<SelectableTargetBase*> (&target))
                targets.remove (i);

        // Array shrinks its storage on removal by itself once it is less than half used.
        targets.ensureStorageAllocated (8);
    }

    deliverPendingValue();
}

bool GlobalRoutingManager::Cable::containsTarget (const CableTargetBase* target) const
{
    for (const auto& t : targets)
        if (target != nullptr && t.get() == static_cast<const SelectableTargetBase*> (target))
            return true;

    return false;
}

template <typename F>
void GlobalRoutingManager::Cable::deliver (F&& sendToTarget)
{
    // Declared before the read guard, so that the changes postponed by the targets are made
    // after the read count has been given back.
    ScopedDelivery delivery (this);
    std::optional<orvo::SpinReadWriteLock::ScopedReadLock> sl;

    // A nested delivery (a target sends through this cable again) keeps the outer count: a
    // second one would wait for a writer that waits for the first.
    if (! holdsReadCountOnThisThread())
    {
        sl.emplace (lock);
        delivery.readCountHeld = true;
    }

    for (const auto& t : targets)
        if (auto* target = static_cast<CableTargetBase*> (t.get()))
            sendToTarget (*target);
}

void GlobalRoutingManager::Cable::sendValue (CableTargetBase* source, double value)
{
    // The clamp lets a NaN through; it would reach module parameters and macros unchecked.
    if (std::isnan (value))
        return;

    value = juce::jlimit (0.0, 1.0, value);
    lastValue.store (value);

    deliver ([source, value] (CableTargetBase& target)
    {
        if (&target != source)
            target.sendValue (value);
    });
}

bool GlobalRoutingManager::Cable::sendValueWithoutWaiting (CableTargetBase* source, double value) noexcept
{
    if (std::isnan (value))
        return true;

    value = juce::jlimit (0.0, 1.0, value);
    lastValue.store (value);

    // Inside a delivery of this cable, or while this thread changes the list itself, the walk
    // takes no new read count and so cannot wait.
    if (holdsReadCountOnThisThread() || lock.isWriteLockedByCurrentThread())
    {
        deliver ([source, value] (CableTargetBase& target)
        {
            if (&target != source)
                target.sendValue (value);
        });

        return true;
    }

    // Marked before the attempt: a writer that ends after the failed attempt finds it, and
    // one that ended before leaves the lock free for it.
    pendingSource.store (source);
    valuePending.store (true);
    return deliverPendingValue();
}

bool GlobalRoutingManager::Cable::deliverPendingValue() noexcept
{
    // One thread at a time hands held-back values on: two of them at once could let an older
    // value reach a target after a newer one. A value marked while another thread delivers is
    // picked up by that thread, which looks again once it has let go.
    while (valuePending.load())
    {
        if (pendingDelivery.exchange (true))
            return false;

        bool held = false;

        {
            ScopedDelivery delivery (this);
            orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

            if (sl.isHeld())
            {
                held = true;
                delivery.readCountHeld = true;

                while (valuePending.exchange (false))
                {
                    auto* source = pendingSource.load();
                    const auto value = lastValue.load();

                    for (const auto& t : targets)
                        if (auto* target = static_cast<CableTargetBase*> (t.get()))
                            if (target != source)
                                target->sendValue (value);
                }
            }
        }

        pendingDelivery.store (false);

        // a writer holds the list: it delivers when it is done
        if (! held)
            return false;
    }

    return true;
}

void GlobalRoutingManager::Cable::sendData (CableTargetBase* source, const void* data, size_t numBytes)
{
    {
        const juce::ScopedLock sl (dataLock);

        if (numBytes == 0)
            lastData.reset();
        else
            lastData.replaceAll (data, numBytes);
    }

    deliver ([source, data, numBytes] (CableTargetBase& target)
    {
        if (&target != source)
            target.sendData (data, numBytes);
    });
}

juce::MemoryBlock GlobalRoutingManager::Cable::getLastData() const
{
    const juce::ScopedLock sl (dataLock);
    return lastData;
}

//==============================================================================
juce::String GlobalRoutingManager::SpecError::toString() const
{
    switch (code)
    {
        case ChannelMismatch:       return "Channel amount mismatch";
        case BlockSizeMismatch:     return "Blocksize mismatch";
        case SampleRateMismatch:    return "Samplerate mismatch";
        case OK:                    break;
    }

    return {};
}

GlobalRoutingManager::Signal::Signal (const juce::String& signalId)
    : SlotBase (signalId, SlotType::Signal)
{
}

bool GlobalRoutingManager::Signal::hasLivingSender() const
{
    return sendNode.get() != nullptr;
}

bool GlobalRoutingManager::Signal::cleanup()
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

    for (int i = receiveNodes.size(); --i >= 0;)
        if (receiveNodes.getReference (i).get() == nullptr)
            receiveNodes.remove (i);

    return receiveNodes.isEmpty() && ! hasLivingSender();
}

bool GlobalRoutingManager::Signal::isConnected() const
{
    // The sender and the receivers change under the write side on the threads that prepare
    // the nodes; the editors ask from the message thread.
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
    return hasLivingSender() && ! receiveNodes.isEmpty();
}

juce::Array<juce::WeakReference<GlobalRoutingManager::SelectableTargetBase>> GlobalRoutingManager::Signal::getTargetList() const
{
    juce::Array<juce::WeakReference<SelectableTargetBase>> list;
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);

    for (const auto& r : receiveNodes)
        if (r.get() != nullptr)
            list.add (r);

    if (hasLivingSender())
        list.add (sendNode);

    return list;
}

juce::String GlobalRoutingManager::Signal::registerSender (SelectableTargetBase* node, ProcessingSpecs newSpecs)
{
    {
        orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

        // checked under the lock: two senders prepared on two threads must not both pass
        if (node != nullptr && hasLivingSender() && sendNode.get() != node)
            return "Slot already has a send node";

        sendNode = node;
        specs = newSpecs;

        if (specs.isValid())
        {
            // Channel counts without a layout of their own (7, above 8) get the same even
            // split, capped at the pointer table, so that push, pull and clear stay in bounds.
            specs.numChannels = juce::jmin (specs.numChannels, maxChannels);

            if (specs.blockSize != 1)
            {
                const auto needed = specs.blockSize * specs.numChannels;

                if (capacity < needed)
                {
                    buffer.free();
                    buffer.calloc ((size_t) needed);
                    capacity = needed;
                }
            }
            else
            {
                buffer.free();
                capacity = 0;
            }

            channelPointers.fill (nullptr);

            if (capacity > 0)
            {
                const auto channelSize = capacity / specs.numChannels;

                for (int i = 0; i < specs.numChannels; ++i)
                    channelPointers[(size_t) i] = buffer.get() + i * channelSize;
            }
        }

        // still as the writer: a receiver on the audio thread may be reading the old block
        clear();
    }

    return {};
}

juce::String GlobalRoutingManager::Signal::addReceiver (SelectableTargetBase* node, ProcessingSpecs receiverSpecs)
{
    // The sender and its specs change under this lock on other threads (a send node prepared
    // or deleted elsewhere): they are read under it too.
    orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);

    if (! receiveNodes.contains (node))
        receiveNodes.add (node);

    if (! hasLivingSender() || receiveNodes.isEmpty())
        return "Unconnected";

    return checkSpecs (receiverSpecs).toString();
}

void GlobalRoutingManager::Signal::removeReceiver (SelectableTargetBase* node)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (lock);
    receiveNodes.removeAllInstancesOf (node);
}

juce::String GlobalRoutingManager::Signal::setNode (SelectableTargetBase* node, bool add, ProcessingSpecs s, bool isSender)
{
    if (isSender)
        return registerSender (node, s);

    if (add)
        return addReceiver (node, s);

    removeReceiver (node);
    return {};
}

GlobalRoutingManager::ProcessingSpecs GlobalRoutingManager::Signal::getSpecsLocked() const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
    return specs;
}

GlobalRoutingManager::SpecError GlobalRoutingManager::Signal::checkSpecsLocked (ProcessingSpecs r) const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (lock);
    return checkSpecs (r);
}

GlobalRoutingManager::SpecError GlobalRoutingManager::Signal::checkSpecs (ProcessingSpecs r) const
{
    SpecError e;

    if (r.sampleRate != specs.sampleRate)
        e = { SpecError::SampleRateMismatch, (int) r.sampleRate, (int) specs.sampleRate };

    if (r.numChannels != specs.numChannels)
        e = { SpecError::ChannelMismatch, r.numChannels, specs.numChannels };

    if (specs.blockSize < r.blockSize)
        e = { SpecError::BlockSizeMismatch, r.blockSize, specs.blockSize };

    return e;
}

void GlobalRoutingManager::Signal::push (const AudioData& data, float gain)
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if ((! sl.isHeld() && ! lock.isWriteLockedByCurrentThread()) || ! carriesAudio())
        return;

    const auto numChannels = juce::jmin (data.numChannels, specs.numChannels);
    const auto numSamples = juce::jmin (data.numSamples, specs.blockSize);

    for (int c = 0; c < numChannels; ++c)
    {
        auto* dst = channelPointers[(size_t) c];
        const auto* src = data.channels[c];
        auto peak = numSamples > 0 ? src[0] : 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            dst[i] = src[i] * gain;
            peak = juce::jmax (peak, src[i]);
        }

        peaks[(size_t) c] = peak;
    }
}

int GlobalRoutingManager::Signal::pull (AudioData& data, float gain, int offset)
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if ((! sl.isHeld() && ! lock.isWriteLockedByCurrentThread()) || ! carriesAudio())
        return 0;

    const auto start = data.numSamples == specs.blockSize ? 0 : offset;

    // A reader that has not passed checkSpecs must not read past the slot.
    const auto numChannels = juce::jmin (data.numChannels, specs.numChannels);
    const auto numSamples = juce::jlimit (0, juce::jmax (0, specs.blockSize - start), data.numSamples);

    for (int c = 0; c < numChannels; ++c)
    {
        const auto* src = channelPointers[(size_t) c] + start;
        auto* dst = data.channels[c];

        for (int i = 0; i < numSamples; ++i)
            dst[i] += src[i] * gain;
    }

    return (start + data.numSamples) % specs.blockSize;
}

void GlobalRoutingManager::Signal::clear()
{
    orvo::SpinReadWriteLock::ScopedTryReadLock sl (lock);

    if ((sl.isHeld() || lock.isWriteLockedByCurrentThread()) && carriesAudio())
        juce::FloatVectorOperations::clear (buffer.get(), specs.numChannels * specs.blockSize);
}

//==============================================================================
GlobalRoutingManager::GlobalRoutingManager()
    : eventData (std::make_unique<std::array<EventDataEntry, numEventDataRows * numEventDataSlots>>())
{
}

GlobalRoutingManager::~GlobalRoutingManager()
{
    // Taken out under the lock, dropped outside it: the receiver waits for its thread, which
    // may be waiting for the lock.
    juce::ReferenceCountedObjectPtr<OrvoOSCReceiver> r;
    juce::ReferenceCountedObjectPtr<OrvoOSCSender> s;

    {
        const juce::ScopedLock sl (oscLock);
        r = std::move (oscReceiver);
        s = std::move (oscSender);
    }

    r = nullptr;
    s = nullptr;
    masterReference.clear();
}

namespace
{
std::atomic<GlobalRoutingManager::DebugComponentFactory>& debugComponentFactory() noexcept
{
    static std::atomic<GlobalRoutingManager::DebugComponentFactory> f { nullptr };
    return f;
}
} // namespace

void GlobalRoutingManager::setDebugComponentFactory (DebugComponentFactory f) noexcept
{
    debugComponentFactory().store (f);
}

juce::Component* GlobalRoutingManager::createDebugComponent (orvo::MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    getOrCreate (mc);

    if (auto f = debugComponentFactory().load())
        return f (mc);

    return nullptr;
}

GlobalRoutingManager::Ptr GlobalRoutingManager::getOrCreate (orvo::MainController* mc)
{
    if (mc == nullptr)
        return nullptr;

    if (auto* existing = dynamic_cast<GlobalRoutingManager*> (mc->getGlobalRoutingManager()))
        return existing;

    Ptr manager (new GlobalRoutingManager());
    mc->setGlobalRoutingManager (manager.get());
    mc->getProcessorChangeHandler().sendProcessorChangeMessage (mc->getMainSynthChain(),
                                                                orvo::MainController::ProcessorChangeHandler::ProcessorsAdded,
                                                                false);
    return manager;
}

GlobalRoutingManager::SlotBase::Ptr GlobalRoutingManager::getSlotBase (const juce::String& id, SlotType type)
{
    SlotBase::Ptr newSlot;

    {
        const juce::ScopedLock sl (slotLock);
        auto& slots = getSlots (type);

        for (auto* s : slots)
            if (s->id == id)
                return s;

        if (type == SlotType::Cable)
            newSlot = new Cable (id);
        else
            newSlot = new Signal (id);

        slots.add (newSlot);
    }

    if (type == SlotType::Cable)
        addOSCTarget (newSlot);

    slotBroadcaster.sendMessage (juce::sendNotificationSync, type, getIdList (type));
    return newSlot;
}

void GlobalRoutingManager::removeUnusedSlots (SlotType type)
{
    bool anyRemoved = false;
    juce::ReferenceCountedArray<SlotBase> removed;

    {
        const juce::ScopedLock sl (slotLock);
        auto& slots = getSlots (type);

        for (int i = 0; i < slots.size();)
        {
            if (slots[i]->cleanup())
            {
                removed.add (slots.removeAndReturn (i));
                anyRemoved = true;
            }
            else
                ++i;
        }

    }

    if (anyRemoved)
        slotBroadcaster.sendMessage (juce::sendNotificationSync, type, getIdList (type));
}

juce::StringArray GlobalRoutingManager::getIdList (SlotType type) const
{
    const juce::ScopedLock sl (slotLock);
    juce::StringArray ids;

    for (auto* s : getSlots (type))
        ids.add (s->id);

    return ids;
}

void GlobalRoutingManager::forEachRuntimeSource (const std::function<void (orvo::runtime_target::source_base&)>& f)
{
    juce::ReferenceCountedArray<SlotBase> list;

    {
        const juce::ScopedLock sl (slotLock);
        list = cables;
    }

    // outside the slot lock: a connection adds the node to the cable's targets
    for (auto* s : list)
        if (auto* c = dynamic_cast<Cable*> (s))
            f (*c);
}

//==============================================================================
int GlobalRoutingManager::getEventDataIndex (juce::uint16 eventId, int slotIndex) noexcept
{
    return ((((int) eventId & (numEventDataRows - 1)) << 4) + (slotIndex & (numEventDataSlots - 1)));
}

void GlobalRoutingManager::setEventData (juce::uint16 eventId, int slotIndex, double value)
{
    auto& e = (*eventData)[(size_t) getEventDataIndex (eventId, slotIndex)];

    // Events whose ids differ by a multiple of the row count share a row: the row's sequence
    // is odd while it is written, so a reader never pairs an id with the other event's value.
    // The script thread and the audio thread may both write: a writer owns the row by turning
    // an even count odd. One that finds it taken retries for a few stores' time; a write still
    // going on then overlaps this one and may count as the later, so this one yields to it
    // rather than wait for a thread that may have been put to sleep.
    for (int attempt = 0; attempt < maxEventDataWriteAttempts; ++attempt)
    {
        auto before = e.sequence.load();

        if ((before & 1u) == 0 && e.sequence.compare_exchange_strong (before, before + 1))
        {
            e.eventId.store (eventId);
            e.value.store (value);
            e.sequence.store (before + 2);
            break;
        }

        orvo::SpinPause::once();
    }

    eventDataBroadcaster.sendMessage (juce::sendNotificationSync, eventId, (juce::uint8) (slotIndex & 0xF), value);
}

bool GlobalRoutingManager::getEventDataValue (juce::uint16 eventId, int slotIndex, double& value) const noexcept
{
    if (eventId == 0)
        return false;

    const auto& e = (*eventData)[(size_t) getEventDataIndex (eventId, slotIndex)];

    // a write that meets the read is retried a few times; it takes a few stores
    for (int attempt = 0; attempt < maxEventDataReadAttempts; ++attempt)
    {
        const auto before = e.sequence.load();

        if ((before & 1u) != 0)
            continue;

        const auto id = e.eventId.load();
        const auto v = e.value.load();

        if (e.sequence.load() != before)
            continue;

        if (id != eventId)
            return false;

        value = v;
        return true;
    }

    return false;
}

juce::var GlobalRoutingManager::getEventData (juce::uint16 eventId, int slotIndex) const
{
    double v = 0.0;
    return getEventDataValue (eventId, slotIndex, v) ? juce::var (v) : juce::var::undefined();
}

} // namespace routing
} // namespace lattix

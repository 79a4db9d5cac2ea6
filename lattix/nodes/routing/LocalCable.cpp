/*
 * Links the cables of a network that carry the same id, so that a value set on one reaches the
 * rest. On the editing side, initialise finds or makes the network's manager and registers the
 * cable, and changes of cables or ids rebuild the lists that setValue walks. On the value side,
 * setValue claims its slot, passes the value to the listed cables, records it in the slot table
 * and calls its own output. The manager's idLock guards ids and cables, and each cable's listLock
 * guards its own list; where both are needed, idLock is taken first.
 */
#include "lattix/nodes/routing/LocalCable.h"

#include "lattix/core/DspNetwork.h"
#include "lattix/core/Parameter.h"
#include "lattix/core/PropertyIds.h"

#include <cmath>

namespace lattix::routing
{

namespace
{
    /** The live managers, one per network. Message thread (creation and destruction). */
    struct ManagerList
    {
        juce::CriticalSection lock;
        juce::Array<local_cable_base::Manager*> managers;
    };

    ManagerList& getManagerList()
    {
        static ManagerList list;
        return list;
    }
}

//==============================================================================
local_cable_base::Manager::Ptr local_cable_base::Manager::getFor (DspNetwork* n)
{
    if (n == nullptr)
        return {};

    // Held from the search to the end of the creation, so two callers can't both make a manager
    // for one network.
    auto& list = getManagerList();
    const juce::ScopedLock sl (list.lock);

    if (auto* held = dynamic_cast<Manager*> (n->getLocalCableManager()))
        return held;

    // The weak reference of a deleted network reads null and so can't match n, even if a new
    // network sits at the old address.
    for (auto* m : list.managers)
        if (m->network.get() == n)
            return m;

    // the network keeps its manager, so the cables' values outlive a moment without cables
    Ptr m (new Manager());
    m->network = n;
    list.managers.add (m.get());
    n->setLocalCableManager (m.get());
    return m;
}

local_cable_base::Manager::~Manager()
{
    auto& list = getManagerList();
    const juce::ScopedLock sl (list.lock);
    // The list holds plain pointers that don't keep a manager alive, so each one must take itself
    // out here.
    list.managers.removeFirstMatchingValue (this);
}

void local_cable_base::Manager::registerCable (local_cable_base& c)
{
    {
        // The lock ends with this block: if it were still held, the parameter calls at the end of
        // refreshIds would run under it.
        const juce::ScopedLock sl (idLock);
        cables.addIfNotAlreadyThere (&c);
    }

    refreshIds (c.getLocalId());
}

void local_cable_base::Manager::deregisterCable (local_cable_base& c)
{
    const juce::ScopedLock sl (idLock);
    cables.removeFirstMatchingValue (&c);

    // Each removal takes the other cable's write lock and so waits for a forwarding that is
    // walking that list. After the loop no list leads to the leaving cable.
    for (auto* other : cables)
        other->removeFromList (c);

    ids.clear();

    for (auto* other : cables)
        if (auto id = other->getLocalId(); id.isNotEmpty())
            ids.addIfNotAlreadyThere (id);
}

void local_cable_base::Manager::refreshIds (const juce::String& id, bool setValues)
{
    juce::Array<local_cable_base*> toSet;

    {
        const juce::ScopedLock sl (idLock);
        ids.clear();

        // The first cable with an id fixes its slot. Cables with the ids a, b, a give the list a,
        // b and the slots 0, 1, 0, and the first and third name each other.
        for (auto* c : cables)
            if (auto cid = c->getLocalId(); cid.isNotEmpty())
                ids.addIfNotAlreadyThere (cid);

        // every list is rebuilt: a renamed cable must also leave the lists of its old id
        for (auto* c : cables)
        {
            const auto cid = c->getLocalId();
            juce::Array<local_cable_base*> sameId;

            if (cid.isNotEmpty())
                for (auto* other : cables)
                    if (other != c && other->getLocalId() == cid)
                        sameId.add (other);

            // A cable without id gets slot -1 and an empty list, since empty ids are never added.
            c->refresh (ids.indexOf (cid), sameId);

            if (setValues && (id.isEmpty() || cid == id))
                toSet.add (c);
        }
    }

    // outside the id lock: the parameters' callbacks come back into setValue
    for (auto* c : toSet)
        if (auto* node = c->owner.get(); node != nullptr && node->getNumParameters() > 0)
            node->getParameterFromIndex (0)->setValueAsync (getValue (c->getSlotIndex()));
}

juce::StringArray local_cable_base::Manager::getIds() const
{
    const juce::ScopedLock sl (idLock);
    return ids;
}

double local_cable_base::Manager::getValue (int slot) const noexcept
{
    return juce::isPositiveAndBelow (slot, numSlots) ? values[(size_t) slot].load() : 0.0;
}

void local_cable_base::Manager::write (int slot, double v) noexcept
{
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return;

    // The value goes in before the counter moves, so a poller that sees the new count reads this
    // value or a later one.
    values[(size_t) slot].store (v);
    lastSlot.store (slot);
    changeCount.fetch_add (1);
}

local_cable_base::Manager::Forwarding local_cable_base::Manager::startForwarding (int slot) noexcept
{
    // A cable without a slot of its own in the table can still forward; there is just no owner to
    // record.
    if (! juce::isPositiveAndBelow (slot, numSlots))
        return Forwarding::alongside;

    const auto self = std::this_thread::get_id();
    // The default thread id stands for a free slot. A failed exchange puts the present owner into
    // this variable, which the last line compares with the calling thread.
    auto owner = std::thread::id();

    if (forwardingThreads[(size_t) slot].compare_exchange_strong (owner, self))
        return Forwarding::started;

    return owner == self ? Forwarding::comingBack : Forwarding::alongside;
}

void local_cable_base::Manager::stopForwarding (int slot) noexcept
{
    if (juce::isPositiveAndBelow (slot, numSlots))
        forwardingThreads[(size_t) slot].store (std::thread::id());
}

//==============================================================================
local_cable_base::local_cable_base (const juce::Identifier& id)
    : control::pimpl::parameter_node_base<parameter::dynamic_base_holder> (id),
      control::pimpl::no_processing (id)
{
}

local_cable_base::~local_cable_base()
{
    // before the object goes: no other cable may forward into it afterwards
    if (manager != nullptr)
        manager->deregisterCable (*this);
}

void local_cable_base::initialise (NodeBase* node)
{
    // Owner and id must be in place before registerCable, which groups the cable by its id and
    // colours its node.
    owner = node;
    localId.initialise (node);

    manager = Manager::getFor (node != nullptr ? node->getRootNetwork() : nullptr);

    // Without a network the cable works alone: setValue then just calls its own output.
    if (manager == nullptr)
        return;

    // a renamed cable takes the value of its new id; one without id keeps its value
    localId.setAdditionalCallback ([this] (const juce::Identifier&, const juce::var&)
    {
        if (manager != nullptr)
            manager->refreshIds (getLocalId(), getLocalId().isNotEmpty());
    }, false);

    manager->registerCable (*this);
}

void local_cable_base::refresh (int newSlotIndex, const juce::Array<local_cable_base*>& sameId)
{
    slotIndex.store (newSlotIndex);

    // The colour follows from the id, so it is set without an undo manager and makes no undo step
    // of its own.
    if (auto* node = owner.get())
        node->getValueTree().setProperty (PropertyIds::NodeColour, (juce::int64) getColourForId (getLocalId()).getARGB(), nullptr);

    juce::Array<Entry> newList;

    for (auto* c : sameId)
        if (c->owner != nullptr)
            newList.add ({ c->owner, c });

    // The new list is built before the lock and the old one is freed after it, because newList
    // outlives the lock object. A value thread therefore waits for no more than the swap.
    orvo::SpinReadWriteLock::ScopedWriteLock sl (listLock);
    sameIdCables.swapWith (newList);
}

void local_cable_base::removeFromList (local_cable_base& c)
{
    orvo::SpinReadWriteLock::ScopedWriteLock sl (listLock);
    sameIdCables.removeIf ([&] (const Entry& e) { return e.cable == &c || e.node == nullptr; });
}

int local_cable_base::getNumSameIdCables() const
{
    orvo::SpinReadWriteLock::ScopedReadLock sl (listLock);
    int n = 0;

    for (const auto& e : sameIdCables)
        n += e.node != nullptr ? 1 : 0;

    return n;
}

juce::Colour local_cable_base::getColourForId (const juce::String& id)
{
    if (id.isEmpty())
        return juce::Colour();

    // Saturation and brightness are fixed, which leaves the hue as what tells ids apart.
    return juce::Colour ((juce::uint32) id.hashCode()).withAlpha (1.0f).withSaturation (0.6f).withBrightness (0.7f);
}

void local_cable_base::setValue (double v) noexcept
{
    // Stops a loop through the cable's own output, also for cables without a slot, where no
    // forwarding owner can reveal it.
    if (busy.exchange (true))
        return;

    // Only the cable that was set forwards: its list already names every other cable of the
    // id, and cables forwarding in turn would send each of them the value again and again.
    // Another id reached through an output forwards as usual. A slot forwarded by another
    // thread at the same moment doesn't stop this thread's value.
    auto* m = manager.get();
    // Read once, so that claim and release name the same slot even if a rebuild changes the index
    // in between.
    const auto slot = slotIndex.load();
    const auto forwarding = m != nullptr ? m->startForwarding (slot) : Manager::Forwarding::alongside;

    // If A sends to B on this thread, B finds the slot claimed by the same thread and skips the
    // forwarding, but still records the value and calls its output.
    if (forwarding != Manager::Forwarding::comingBack)
    {
        {
            orvo::SpinReadWriteLock::ScopedReadLock sl (listLock);

            for (const auto& e : sameIdCables)
                if (auto* node = e.node.get(); node != nullptr && node->getNumParameters() > 0)
                    node->getParameterFromIndex (0)->setValueAsync (v);
        }

        // In the alongside case the claim belongs to another thread and must be left alone.
        if (forwarding == Manager::Forwarding::started)
            m->stopForwarding (slot);
    }

    if (manager != nullptr)
        manager->write (slotIndex.load(), v);

    // Called after the table is written, so whatever the output reaches can already read the new
    // value there.
    getParameter().call (v);
    busy.store (false);
}

void local_cable_base::createParameters (parameter::data::List& list)
{
    // This must stay the first parameter: forwarding and refreshIds address it as index 0.
    parameter::data d ("Value", { 0.0, 1.0 }, 0.0);
    d.callback = parameter::ParameterCallback::forMember<local_cable_base, &local_cable_base::setValue> (this);
    list.add (std::move (d));
}

} // namespace lattix::routing

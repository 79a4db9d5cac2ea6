/*
 * Keeps the list of modulators connected for MPE and the switch that turns MPE on, and passes
 * changes of either on to listeners. Modulators are converted to and from processors only through
 * a table of hooks, so without hooks nothing can be connected or found. The list holds weak
 * references under one lock, the listeners sit under another, and callbacks run without the
 * connection lock. Connection messages, resets and finished restores are queued for the message
 * thread, while setMpeMode() and sendModulatorListChange() call the listeners directly on the
 * caller's thread.
 */
#include "engine/main_controller/automation/MPEData.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockFreeDispatcher.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/helpers/ProcessorHelpers.h"

namespace orvo
{

namespace
{
    // Null until setModulatorTypeHooks() is called. The conversions below then answer null, which
    // their callers treat as "not an MPE modulator". It is atomic because the message, loading and
    // other threads read it without a lock.
    std::atomic<const MidiControllerAutomationHandler::MPEData::ModulatorTypeHooks*> modulatorTypeHooks { nullptr };

    using Hooks = MidiControllerAutomationHandler::MPEData::ModulatorTypeHooks;
    using MPEListener = MidiControllerAutomationHandler::MPEData::Listener;

    Processor* toProcessor (MPEModulator* m)
    {
        auto* hooks = modulatorTypeHooks.load();
        return (hooks != nullptr && m != nullptr) ? hooks->asProcessor (m) : nullptr;
    }

    MPEModulator* toModulator (Processor* p)
    {
        auto* hooks = modulatorTypeHooks.load();
        return (hooks != nullptr && p != nullptr) ? hooks->asMpeModulator (p) : nullptr;
    }

    MPEListener* toListener (MPEModulator* m)
    {
        auto* hooks = modulatorTypeHooks.load();
        return (hooks != nullptr && m != nullptr) ? hooks->asListener (m) : nullptr;
    }

    /** The kind of "other" change a modulator sends when its MPE settings change. */
    constexpr int mpeSettingsChange = 4;
}

//==============================================================================
class MidiControllerAutomationHandler::MPEData::Data  : public Processor::DeleteListener
{
public:
    explicit Data (MPEData& o) : owner (o) {}

    /** A connected modulator is about to be deleted: it leaves the connections. */
    void processorDeleted (Processor* p) override
    {
        auto* m = toModulator (p);

        // The listener is told of a Processor; one that the hooks don't recognise as a modulator
        // has no entry to remove.
        if (m == nullptr)
            return;

        {
            // The lock ends with this block, before the notification is posted, so that the list
            // is free again for other threads.
            const juce::ScopedLock sl (connectionLock);
            removeEntriesOf (p);
        }

        owner.postMpeNotification (m, ModulatorDisconnected);
    }

    /** Removes the entries of a module and those whose module is already being deleted: a
        module prepared for deletion no longer answers through its weak reference, so its own
        entry can only be told by being dead. Answers whether any was removed.
    */
    bool removeEntriesOf (Processor* p)
    {
        return connections.removeIf ([p] (const juce::WeakReference<Processor>& w)
        {
            auto* connected = w.get();
            return connected == nullptr || connected == p;
        }) > 0;
    }

    void childListChanged (bool) override {}

    // Callers hold connectionLock and pass a non-null pointer: a dead entry reads as null, so a
    // null argument would match it.
    int indexOf (Processor* p) const
    {
        for (int i = 0; i < connections.size(); ++i)
            if (connections.getReference (i).get() == p)
                return i;

        return -1;
    }

    MPEData& owner;

    // Menus read the connections on the message thread while a restore changes them on the
    // loading thread: the list is only touched under this lock, and never while listeners run.
    juce::CriticalSection connectionLock;
    // Weak, so a connection never keeps a module alive. An entry can be dead between a module's
    // deletion and the next removal, so each reader checks the pointer it gets.
    juce::Array<juce::WeakReference<Processor>> connections;
};

//==============================================================================
MidiControllerAutomationHandler::MPEData::Listener::~Listener() = default;

// Only the pointer is stored, so the table has to stay alive for as long as it is installed.
void MidiControllerAutomationHandler::MPEData::setModulatorTypeHooks (const ModulatorTypeHooks* hooks) noexcept
{
    modulatorTypeHooks.store (hooks);
}

const MidiControllerAutomationHandler::MPEData::ModulatorTypeHooks*
MidiControllerAutomationHandler::MPEData::getModulatorTypeHooks() noexcept
{
    return modulatorTypeHooks.load();
}

MidiControllerAutomationHandler::MPEData::MPEData (MainController* mc)
    : ControlledObject (mc),
      data (std::make_unique<Data> (*this))
{
    // Restores and notifications refer to this object weakly from other threads; the shared
    // pointer behind those references is created here, once.
    const juce::WeakReference<Dispatchable> initialReference (this);
}

MidiControllerAutomationHandler::MPEData::~MPEData()
{
    // The modules outlive this object and would otherwise keep a pointer to the destroyed Data.
    // Working on a copy leaves connectionLock free during the calls.
    for (auto& c : getConnectionsCopy())
        if (auto* p = c.get())
            p->removeDeleteListener (data.get());
}

//==============================================================================
void MidiControllerAutomationHandler::MPEData::callListeners (const std::function<void (Listener&)>& f, Listener* skipped)
{
    // Held during the callbacks, so removeListener() on another thread waits until this round is
    // over. The lock is re-entrant, which lets a listener call removeListener() from inside its
    // own callback.
    const juce::ScopedLock sl (listenerLock);

    // The size is read anew for every index: a listener may remove itself while it is called.
    for (int i = 0; i < listeners.size(); ++i)
        if (auto* l = listeners.getReference (i).get())
            if (l != skipped)
                f (*l);
}

// Lets callers run module code without holding connectionLock. The copy may hold dead entries.
juce::Array<juce::WeakReference<Processor>> MidiControllerAutomationHandler::MPEData::getConnectionsCopy() const
{
    const juce::ScopedLock sl (data->connectionLock);
    return data->connections;
}

void MidiControllerAutomationHandler::MPEData::setMpeMode (bool shouldBeOn)
{
    // Notes are stopped on every call, even if the mode stays the same, and before the switch
    // takes effect.
    getMainController()->allNotesOff();

    // exchange() returns the old value, so listeners hear only real changes: off to on calls them,
    // on to on does not.
    if (enabled.exchange (shouldBeOn) != shouldBeOn)
        callListeners ([shouldBeOn] (Listener& l) { l.onMpeSwitched (shouldBeOn); });
}

//==============================================================================
void MidiControllerAutomationHandler::MPEData::addConnection (MPEModulator* modulator, juce::NotificationType n)
{
    auto* p = toProcessor (modulator);

    if (p == nullptr)
        return;

    {
        const juce::ScopedLock sl (data->connectionLock);

        // The check and the add share one lock, so two threads connecting the same modulator can't
        // both add it. A duplicate returns here without a second delete listener or any message.
        if (data->indexOf (p) >= 0)
            return;

        data->connections.add (p);
    }

    p->addDeleteListener (data.get());

    // The modulator itself is told at once, whatever n says; n only decides whether the other
    // listeners get a message.
    if (auto* l = toListener (modulator))
        l->onModulatorConnectionChanged (modulator, true);

    if (n == juce::sendNotification)
        postMpeNotification (modulator, ModulatorConnected);
}

void MidiControllerAutomationHandler::MPEData::removeConnection (MPEModulator* modulator, juce::NotificationType n)
{
    if (modulator == nullptr)
        return;

    auto* p = toProcessor (modulator);
    bool wasConnected = false;

    {
        const juce::ScopedLock sl (data->connectionLock);

        // p stays usable below: wasConnected can only become true when p is not null.
        if (p != nullptr)
            wasConnected = data->removeEntriesOf (p);
    }

    if (! wasConnected)
    {
        // Nothing was removed, but views may show an outdated list, so they are asked to read it
        // again. This happens regardless of n.
        callListeners ([] (Listener& l) { l.onMpeModulatorListChanged(); });
        return;
    }

    p->removeDeleteListener (data.get());

    if (p->isLive())
        if (auto* l = toListener (modulator))
            l->onModulatorConnectionChanged (modulator, false);

    if (n == juce::sendNotification)
        postMpeNotification (modulator, ModulatorDisconnected);
}

bool MidiControllerAutomationHandler::MPEData::contains (MPEModulator* modulator) const
{
    auto* p = toProcessor (modulator);

    if (p == nullptr)
        return false;

    const juce::ScopedLock sl (data->connectionLock);
    return data->indexOf (p) >= 0;
}

// Counts entries whose module has died as well, so getModulator() can answer null for an index
// below this number.
int MidiControllerAutomationHandler::MPEData::getNumConnected() const
{
    const juce::ScopedLock sl (data->connectionLock);
    return data->connections.size();
}

MPEModulator* MidiControllerAutomationHandler::MPEData::getModulator (int index) const
{
    Processor* p = nullptr;

    {
        const juce::ScopedLock sl (data->connectionLock);

        // An index out of range leaves p null, which the conversion turns into a null result.
        if (juce::isPositiveAndBelow (index, data->connections.size()))
            p = data->connections.getReference (index).get();
    }

    return toModulator (p);
}

// Searches the whole module tree, connected or not. The result is null without a main synth chain,
// for an unknown ID and for a module that is no MPE modulator.
MPEModulator* MidiControllerAutomationHandler::MPEData::findMpeModulator (const juce::String& id) const
{
    auto* mc = const_cast<MainController*> (getMainController());

    if (auto* root = Processor::getMainSynthChainAsProcessor (mc))
        return toModulator (findProcessorWithId (root, id));

    return nullptr;
}

juce::StringArray MidiControllerAutomationHandler::MPEData::getUnconnectedModulatorIds (bool prettify) const
{
    juce::StringArray ids;
    auto* mc = const_cast<MainController*> (getMainController());

    ProcessorIterator<Processor> iter (Processor::getMainSynthChainAsProcessor (mc));

    while (auto* p = iter.next())
    {
        auto* m = toModulator (p);

        // contains() takes connectionLock anew for each modulator, so the list is not locked while
        // the tree is walked.
        if (m != nullptr && ! contains (m))
            ids.add (prettify ? prettifyModulatorId (p->getId()) : p->getId());
    }

    return ids;
}

// For display only, as the result may no longer match the ID that findMpeModulator() looks for.
// "PitchFilterMPE" becomes "PitchFilter", then "Pitch Filter", since the F follows a lower-case
// letter. Runs of capitals stay together: "LFOAmount" stays as it is.
juce::String MidiControllerAutomationHandler::MPEData::prettifyModulatorId (const juce::String& id)
{
    const auto stripped = id.replace ("MPE", "");
    juce::String result;

    auto previous = stripped.getCharPointer();

    for (auto c = stripped.getCharPointer(); ! c.isEmpty(); ++c)
    {
        const auto ch = *c;

        if (c != stripped.getCharPointer() && juce::CharacterFunctions::isUpperCase (ch)
             && ! juce::CharacterFunctions::isUpperCase (*previous))
            result << ' ';

        result << juce::String::charToString (ch);
        previous = c;
    }

    return result;
}

void MidiControllerAutomationHandler::MPEData::clearConnections()
{
    juce::Array<juce::WeakReference<Processor>> previous;

    {
        const juce::ScopedLock sl (data->connectionLock);
        // Swapping empties the list in one step. Other threads see no connections from here on,
        // while the modules are handled from the private copy without the lock.
        previous.swapWith (data->connections);
    }

    for (auto& c : previous)
    {
        if (auto* p = c.get())
        {
            p->removeDeleteListener (data.get());
            // The bypass change itself is sent to nobody; the settings change after it is the one
            // message per module.
            p->setBypassed (true, dispatch::DispatchType::ignore);
            p->notifyOtherChange (mpeSettingsChange, dispatch::DispatchType::async);
        }
    }

    // The snapshot is taken under the iterator lock; the modulators are reset after it.
    ProcessorIterator<Processor> iter (Processor::getMainSynthChainAsProcessor (getMainController()));

    // Resets every MPE modulator in the tree, including those that were never connected. No
    // listener is told here; reset() and the restore job each post one message afterwards.
    if (auto* hooks = modulatorTypeHooks.load())
        while (auto* p = iter.next())
            if (auto* m = hooks->asMpeModulator (p))
                hooks->resetMpeSettings (m);
}

void MidiControllerAutomationHandler::MPEData::reset()
{
    clearConnections();
    // Stored directly rather than through setMpeMode(), so no notes are stopped here and listeners
    // learn of it from the queued message.
    enabled.store (false);
    postMpeNotification (nullptr, ModeChanged);
}

//==============================================================================
void MidiControllerAutomationHandler::MPEData::addListener (Listener* l)
{
    if (l == nullptr)
        return;

    {
        const juce::ScopedLock sl (listenerLock);

        if (! listeners.contains (l))
            listeners.add (l);
    }

    // Brings a new listener up to date at once, on the caller's thread and outside the lock. A
    // listener that was already registered gets this call too.
    l->onMpeSwitched (enabled.load());
}

void MidiControllerAutomationHandler::MPEData::removeListener (Listener* l)
{
    const juce::ScopedLock sl (listenerLock);

    // Runs backwards so that a removal doesn't shift entries still to be visited.
    for (int i = listeners.size(); --i >= 0;)
        if (listeners.getReference (i).get() == l)
            listeners.remove (i);
}

void MidiControllerAutomationHandler::MPEData::sendModulatorListChange()
{
    callListeners ([] (Listener& l) { l.onMpeModulatorListChanged(); });
}

void MidiControllerAutomationHandler::MPEData::postMpeNotification (MPEModulator* modulator, int kind)
{
    // The message may run after the modulator is gone, so it travels as a weak reference. For the
    // kinds sent with a null modulator this is simply empty.
    const juce::WeakReference<Processor> weakModulator (toProcessor (modulator));

    getMainController()->getLockFreeDispatcher().enqueueForMessageThread (this, [weakModulator, kind] (Dispatchable* d)
    {
        auto& self = *static_cast<MPEData*> (d);
        MPEModulator* m = nullptr;

        if (kind == ModulatorConnected || kind == ModulatorDisconnected)
        {
            m = toModulator (weakModulator.get());

            // Connection callbacks hand the modulator to the listeners, so the message is dropped
            // when it no longer exists.
            if (m == nullptr)
                return Dispatchable::Status::OK;
        }

        // Read when the message is delivered, not when it was posted: after two quick switches
        // both messages report the latest mode.
        const auto isEnabled = self.isMpeEnabled();

        // The modulator concerned is left out, because addConnection() and removeConnection()
        // speak to it directly. With a null modulator nobody is skipped.
        self.callListeners ([kind, m, isEnabled] (Listener& l)
        {
            switch (kind)
            {
                case ModeChanged:            l.onMpeSwitched (isEnabled); break;
                case ModulatorConnected:     l.onModulatorConnectionChanged (m, true); break;
                case ModulatorDisconnected:  l.onModulatorConnectionChanged (m, false); break;
                case StateRestored:          l.onMpeStateRestored(); break;
                default:                     break;
            }
        }, toListener (m));

        return Dispatchable::Status::OK;
    });
}

//==============================================================================
juce::ValueTree MidiControllerAutomationHandler::MPEData::exportState() const
{
    juce::ValueTree v (UserPresetIds::MPEData);
    v.setProperty (MPEDataIds::Enabled, isMpeEnabled(), nullptr);

    for (auto& c : getConnectionsCopy())
    {
        if (auto* p = c.get())
        {
            auto child = p->exportState();

            // The editor states and the child processors are not part of the MPE state.
            for (int i = 0; i < 2 && child.getNumChildren() > 0; ++i)
                child.removeChild (0, nullptr);

            // Type and Intensity are left out because restoreState() writes fixed values for both
            // before it uses the child.
            child.removeProperty (ProcessorIds::Type, nullptr);
            child.removeProperty (MPEDataIds::Intensity, nullptr);
            v.addChild (child, -1, nullptr);
        }
    }

    return v;
}

void MidiControllerAutomationHandler::MPEData::restoreState (const juce::ValueTree& v)
{
    restoreTree = v;

    // The job holds its own reference to the same shared tree, since a later restore may
    // replace the member before the job runs.
    const juce::WeakReference<Dispatchable> weakThis (this);
    auto tree = restoreTree;

    // Captures only the weak reference and the tree, so the job does nothing if this object is
    // deleted before it runs. Its Processor argument is unused, which allows the direct call with
    // null below.
    auto job = [weakThis, tree] (Processor*) mutable
    {
        auto* self = static_cast<MPEData*> (weakThis.get());

        if (self == nullptr)
            return SafeFunctionCall::OK;

        // Clearing comes first: it resets all MPE modulators, and would undo restored settings and
        // connections if it ran later.
        self->clearConnections();
        self->setMpeMode (tree.getProperty (MPEDataIds::Enabled, false));

        for (auto child : tree)
        {
            // Puts back what exportState() took out, so that the module receives a complete state.
            child.setProperty (ProcessorIds::Type, MPEDataIds::ModulatorType.toString(), nullptr);
            child.setProperty (MPEDataIds::Intensity, 1.0, nullptr);
            child.appendChild (juce::ValueTree (ProcessorIds::ChildProcessors), nullptr);

            // An ID that matches no MPE modulator in the current tree is skipped and the remaining
            // children are still restored.
            if (auto* m = self->findMpeModulator (child.getProperty (ProcessorIds::ID).toString()))
            {
                toProcessor (m)->restoreState (child);
                // Connected after its state is restored, so the modulator already has its settings
                // when it hears of the connection. Other listeners get the single StateRestored
                // message at the end instead of one per modulator.
                self->addConnection (m, juce::dontSendNotification);
            }
        }

        self->postMpeNotification (nullptr, StateRestored);
        return SafeFunctionCall::OK;
    };

    auto* mc = getMainController();

    // With a synth chain the job goes to the kill-state handler with the loading thread as its
    // target. Without one there is no chain to silence, and it runs at once on the caller's
    // thread.
    if (auto* root = Processor::getMainSynthChainAsProcessor (mc))
        mc->getKillStateHandler().killVoicesAndCall (root, job, KillStateHandler::SampleLoadingThread);
    else
        job (nullptr);
}

} // namespace orvo

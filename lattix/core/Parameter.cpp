/*
 * Carries a parameter's value from scripts, the tree and other threads to the target that drives
 * the node's DSP code. A tree write runs through the value listener into `setValueAsync`, which
 * either calls the target at once or leaves the value for `applyHandedOverValue` on the rendering
 * thread. Two counters, values sent and values applied, tell both sides whether one is waiting.
 * Each sender counts itself in before it reads the target pointer, so `setDynamicParameter` can
 * swap the target and wait for the senders of the old one. The remaining methods find, make and
 * remove connections and convert the range.
 */
#include "lattix/core/Parameter.h"

#include "engine/foundation/runtime_target/NodeTraitRegistry.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/NodeContainer.h"
#include "lattix/core/MacroParameter.h"
#include "lattix/core/parameter/ParameterHandOver.h"

#include <optional>

namespace lattix
{

namespace
{
// Free-standing functions in the shape the script engine calls. The cast below is unchecked, so
// they may only be registered by a `Parameter`.
struct ParameterWrappers
{
    static Parameter* p (orvo::ApiClass* c)     { return static_cast<Parameter*> (c); }

    /** The script's stores go into the network's trees on its thread while editors join and
        leave them: under the write side of the tree lock, as the node's own edits.
    */
    struct ScopedTreeEdit
    {
        explicit ScopedTreeEdit (orvo::ApiClass* c)
            : lock (p (c)->getParentNode() != nullptr ? p (c)->getParentNode()->getTreeLock() : nullptr),
              guard (lock.get())
        {}

        // Declared before the guard: it is set first and destroyed last, so the lock object
        // outlives the guard that holds it.
        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalWriteLock guard;
    };

    /** The getters that read the parameter's tree hold the read side: the network editor
        stores into it on the message thread under the write side.
    */
    struct ScopedTreeRead
    {
        // Gives null without a node or network; otherwise the network decides which lock a
        // script's read has to take.
        static std::shared_ptr<orvo::SpinReadWriteLock> lockOf (orvo::ApiClass* c)
        {
            auto* node = p (c)->getParentNode();
            auto* network = node != nullptr ? node->getRootNetwork() : nullptr;
            return network != nullptr ? network->getTreeLockForScriptRead() : nullptr;
        }

        explicit ScopedTreeRead (orvo::ApiClass* c)
            : lock (lockOf (c)),
              guard (lock.get())
        {}

        std::shared_ptr<orvo::SpinReadWriteLock> lock;
        orvo::SpinReadWriteLock::ScopedOptionalReadLock guard;
    };

    static juce::var getValue (orvo::ApiClass* c)                                   { return p (c)->getValue(); }
    static juce::var addConnectionFrom (orvo::ApiClass* c, juce::var a)             { const ScopedTreeEdit e (c); return p (c)->addConnectionFrom (a); }
    // No tree guard here, since this call goes to the target and leaves the tree unwritten.
    static juce::var setValueAsync (orvo::ApiClass* c, juce::var a)                 { p (c)->setValueAsync ((double) a); return {}; }
    static juce::var setValueSync (orvo::ApiClass* c, juce::var a)                  { const ScopedTreeEdit e (c); p (c)->setValueSync ((double) a); return {}; }
    static juce::var setRangeProperty (orvo::ApiClass* c, juce::var a, juce::var b) { const ScopedTreeEdit e (c); p (c)->setRangeProperty (a.toString(), b); return {}; }
    static juce::var getId (orvo::ApiClass* c)                                      { const ScopedTreeRead r (c); return p (c)->getId(); }
    static juce::var setRangeFromObject (orvo::ApiClass* c, juce::var a)            { const ScopedTreeEdit e (c); p (c)->setRangeFromObject (a); return {}; }
    static juce::var getRangeObject (orvo::ApiClass* c)                             { const ScopedTreeRead r (c); return p (c)->getRangeObject(); }
};

// Needed as a function because the base class is initialised before the constructor body could
// test the node for null.
orvo::ScriptEngineOwner* ownerOf (NodeBase* n)
{
    return n != nullptr ? n->getScriptProcessor() : nullptr;
}
} // namespace

Parameter::Parameter (NodeBase* parentNode, const juce::ValueTree& parameterTree)
    : ConstScriptingObject (ownerOf (parentNode), 4),
      parent (parentNode),
      data (parameterTree)
{
    addFunction0 ("getValue", ParameterWrappers::getValue);
    addFunction1 ("addConnectionFrom", ParameterWrappers::addConnectionFrom);
    addFunction1 ("setValueAsync", ParameterWrappers::setValueAsync);
    addFunction1 ("setValueSync", ParameterWrappers::setValueSync);
    addFunction2 ("setRangeProperty", ParameterWrappers::setRangeProperty);
    addFunction0 ("getId", ParameterWrappers::getId);
    addFunction1 ("setRangeFromObject", ParameterWrappers::setRangeFromObject);
    addFunction0 ("getRangeObject", ParameterWrappers::getRangeObject);

    // Each constant's value is its own name, so `MinValue` yields the string "MinValue".
    for (auto name : { "MinValue", "MaxValue", "MidPoint", "StepSize" })
        addConstant (name, juce::String (name));

    using orvo::valuetree::AsyncMode;

    // Synchronous, so a write to "Value" has passed through `setValueAsync` by the time the write
    // returns.
    valueListener.setCallback (data, { PropertyIds::Value }, AsyncMode::Synchronously,
                               [this] (const juce::Identifier&, const juce::var& v) { onValueChange (v); });

    rangeListener.setCallback (data, ParameterRange::getRangeIds(), AsyncMode::Synchronously,
                               [this] (const juce::Identifier&, const juce::var&)
                               {
                                   // Counted as a sender, so a swap can't let go of the target
                                   // during the range update. Without a target nothing is lost:
                                   // `setDynamicParameter` gives a new one the stored range.
                                   const ScopedTargetUse use (*this);

                                   if (auto* t = use.get())
                                       t->updateRange (data);
                               });

    removeListener.setCallback (data, AsyncMode::Synchronously, true, [this] (juce::ValueTree&)
    {
        // A move takes the tree out and puts it back in; without this exit the connection would be
        // lost on the way.
        if (parent != nullptr && parent->isBeingMoved())
            return;

        // Only the cached connection is removed. It is filled by a forced
        // `getConnectionSourceTree`, so without an earlier successful search there is nothing to
        // do here.
        if (! connectionSourceTree.isValid())
            return;

        connectionSourceTree.getParent().removeChild (connectionSourceTree, parent != nullptr ? parent->getUndoManager() : nullptr);
        connectionSourceTree = {};
    });

    // A weak reference taken once. If the node has no network yet it stays null, and
    // `setValueAsync` then always calls the target directly.
    if (parent != nullptr)
        network = parent->getRootNetwork();
}

Parameter::~Parameter()
{
    // First out of the network's list, so the rendering thread no longer reaches this object, then
    // the listeners, whose callbacks capture `this`.
    leaveHandOver();
    valueListener.reset();
    rangeListener.reset();
    removeListener.reset();
    masterReference.clear();
}

bool Parameter::isUnnormalisedParameter (const juce::ValueTree& parameterTree)
{
    const auto parameterId = parameterTree[PropertyIds::ID].toString();
    // Two levels up: from the parameter to its list, and from there to the node.
    const auto nodeTree = parameterTree.getParent().getParent();
    // A path such as "group.type" gives "type"; a path without a dot gives an empty string and so
    // the answer false.
    const auto nodeTypeId = nodeTree[PropertyIds::FactoryPath].toString().fromFirstOccurrenceOf (".", false, false);

    if (parameterId.isEmpty() || nodeTypeId.isEmpty())
        return false;

    juce::SharedResourcePointer<NodeTraitRegistry> registry;
    // Held until the return, because `list` points into the shared registry.
    const juce::ScopedLock sl (registry->lock);

    if (auto* list = registry->nodeValues[juce::Identifier (nodeTypeId)].getArray())
        return list->contains (juce::var (parameterId));

    return false;
}

juce::String Parameter::getId() const
{
    return data[PropertyIds::ID].toString();
}

double Parameter::getValue() const
{
    // With 3 values sent and 2 applied, one still waits and is the newest; at 3 and 3 the target
    // is asked instead. The acquire load pairs with the release in `setValueAsync`, so the value
    // read is at least as new as the count.
    if (numHandedOver.load (std::memory_order_acquire) != numApplied.load (std::memory_order_acquire))
        return handedOverValue.load (std::memory_order_relaxed);

    {
        const ScopedTargetUse use (*this);

        if (auto* t = use.get())
            return t->getDisplayValue();
    }

    return (double) data[PropertyIds::Value];
}

void Parameter::setValueSync (double newValue)
{
    // A script stores on its own thread: the store tells the listeners of every tree above the
    // parameter's, where editors join and leave on the message thread.
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (parent != nullptr)
        if (auto* n = parent->getRootNetwork())
            sl.emplace (*n->getTreeLock());

    // The listener runs inside this call and so under the lock. Storing the value that is already
    // there changes nothing in the tree, so the target isn't called again.
    data.setProperty (PropertyIds::Value, newValue, parent != nullptr ? parent->getUndoManager() : nullptr);
}

void Parameter::setValueAsync (double newValue)
{
    // Held to the end of the method, so the target stays valid through every branch below.
    const ScopedTargetUse use (*this);
    auto* target = use.get();

    if (target == nullptr)
        return;

    // Hands over only when the parameter is in the network's list, as otherwise no block would
    // ever pick the value up.
    if (auto* n = network.get(); n != nullptr && linkedForHandOver.load (std::memory_order_acquire) && n->mustHandValuesOver())
    {
        // A setter that re-prepares, locks or allocates runs where it is called, as the audio
        // thread must not; only those do (a macro's other targets wait for the block).
        if (target->appliesOnCallingThread())
        {
            VoiceIndexHandler::ScopedRenderingThread srt (&n->getVoiceIndexHandler());
            target->callPart (newValue, true);
        }

        // The value must be stored before the count goes up, since a reader that sees the new
        // count takes the value at once. There is one place, not a queue: 0.2 and then 0.7 before
        // the next block raise the count by 2, but only 0.7 is applied.
        handedOverValue.store (newValue, std::memory_order_relaxed);
        numHandedOver.fetch_add (1, std::memory_order_release);
        n->valueHandedOver();
        return;
    }

    // sent after a value that still waits: that one is older and must not follow it
    numApplied.store (numHandedOver.load (std::memory_order_acquire), std::memory_order_release);

    // the network found that no other thread renders it, so a node's own hand-over need not wait
    std::optional<parameter::ParameterHandOver::ScopedApplyAtOnce> atOnce;

    // Stays in force until the target's call below has returned.
    if (auto* n = network.get(); n != nullptr && linkedForHandOver.load (std::memory_order_acquire))
        atOnce.emplace();

    sendToTarget (*target, newValue);
}

void Parameter::applyHandedOverValue() noexcept
{
    // Read once, before the value. If the count goes from 7 to 8 during the call, 7 is stored as
    // applied and the next block sends again, so a late value is never missed.
    const auto sent = numHandedOver.load (std::memory_order_acquire);

    if (sent == numApplied.load (std::memory_order_relaxed))
        return;

    // the part that applies on the calling thread got the value there
    {
        const ScopedTargetUse use (*this);

        if (auto* t = use.get())
            t->callPart (handedOverValue.load (std::memory_order_relaxed), false);
    }

    // Comes after the call, so `getValue` keeps returning the waiting value until the target has
    // it. It is reached without a target too, and the value is then dropped.
    numApplied.store (sent, std::memory_order_release);
}

void Parameter::joinHandOver()
{
    // The exchange lets just one of several joins through, so the parameter enters the list once.
    if (auto* n = network.get(); n != nullptr && ! linkedForHandOver.exchange (true))
        n->addParameterForHandOver (this);
}

void Parameter::leaveHandOver()
{
    // The flag falls before the removal, so new values already go straight to the target; a second
    // call does nothing.
    if (auto* n = network.get(); n != nullptr && linkedForHandOver.exchange (false))
        n->removeParameterForHandOver (this);
}

void Parameter::sendToTarget (parameter::dynamic_base& target, double newValue)
{
    VoiceIndexHandler* vh = nullptr;

    if (parent != nullptr)
        if (auto* n = parent->getRootNetwork())
            vh = &n->getVoiceIndexHandler();

    // Lasts for the whole target call, which is how the value addresses all voices.
    VoiceIndexHandler::ScopedRenderingThread srt (vh);
    target.call (newValue);
}

Parameter::ScopedTargetUse::ScopedTargetUse (const Parameter& p) noexcept
    : use (p.senders),
      // read once counted: a swap that flips the phase after this either waits for this
      // count or stored its new target before this reads it
      target (p.currentTarget.load())
{
}

// Destroying `use` takes this sender's count back.
Parameter::ScopedTargetUse::~ScopedTargetUse() noexcept = default;

// Call it after the new pointer is stored, and never from inside a `ScopedTargetUse` of this
// parameter: the thread would wait for its own count.
void Parameter::waitForSendersOfOldTarget()
{
    // New senders count in the other phase and see the new target; the old phase empties.
    senders.waitForUsersOf (senders.flip());
}

// Tree writes take the same route as direct ones, so they follow the same hand-over rules.
void Parameter::onValueChange (const juce::var& v)
{
    setValueAsync ((double) v);
}

void Parameter::setDynamicParameter (parameter::dynamic_base::Ptr newTarget)
{
    orvo::SpinReadWriteLock* lock = nullptr;
    bool acquire = false;

    if (parent != nullptr)
    {
        if (auto* n = parent->getRootNetwork())
        {
            if (auto* h = n->getParentHolder())
                lock = &h->getConnectionLock();

            // once a value was handed over, the rendering thread may be calling the target
            acquire = n->isPrepared() && (parent->isActive (true) || numHandedOver.load() != 0);
        }
    }

    parameter::dynamic_base::Ptr old;

    {
        std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

        // `acquire` is false while the network isn't prepared, and also for an inactive node to
        // which no value was ever handed over.
        if (lock != nullptr)
            sl.emplace (*lock, acquire);

        // This extra reference keeps the old target alive past the assignment; it is released at
        // the end of the method, after the wait and outside the lock.
        old = dynamicParameter;
        dynamicParameter = newTarget;
        currentTarget.store (newTarget.get());

        if (newTarget != nullptr)
        {
            // Range before value, so the first value meets a target that already has its range.
            newTarget->updateRange (data);

            // A missing property would convert to 0.0 and be sent as if it had been set.
            if (data.hasProperty (PropertyIds::Value))
                newTarget->call ((double) data[PropertyIds::Value]);
        }
    }

    // outside the write lock: a sender inside may be waiting for it
    if (old != nullptr)
        waitForSendersOfOldTarget();

    applyWaitingValueIfItMayNotWait();
}

void Parameter::applyWaitingValueIfItMayNotWait()
{
    auto* target = dynamicParameter.get();

    if (target == nullptr || ! target->appliesOnCallingThread())
        return;

    // A quick exit without the lock. The comparison is repeated under it, because the rendering
    // thread may apply the value in between.
    if (numHandedOver.load (std::memory_order_acquire) == numApplied.load (std::memory_order_acquire))
        return;

    // under the write lock, so the rendering thread isn't applying it at the same time
    std::optional<orvo::SpinReadWriteLock::ScopedWriteLock> sl;

    if (auto* n = network.get())
        if (auto* h = n->getParentHolder())
            sl.emplace (h->getConnectionLock(), n->isPrepared());

    const auto sent = numHandedOver.load (std::memory_order_acquire);

    if (sent != numApplied.load (std::memory_order_acquire))
    {
        numApplied.store (sent, std::memory_order_release);
        sendToTarget (*target, handedOverValue.load (std::memory_order_relaxed));
    }
}

juce::ValueTree Parameter::getConnectionSourceTree (bool forceUpdate)
{
    if (! forceUpdate)
        return connectionSourceTree;

    // Cleared first, so a search that finds nothing also forgets the old connection.
    connectionSourceTree = {};

    auto* n = parent != nullptr ? parent->getRootNetwork() : nullptr;

    if (n == nullptr)
        return {};

    const auto nodeId = parent->getId();
    const auto paramId = getId();

    auto matches = [&] (const juce::ValueTree& c)
    {
        return c.hasType (PropertyIds::Connection) && c[PropertyIds::NodeId].toString() == nodeId
            && c[PropertyIds::ParameterId].toString() == paramId;
    };

    for (auto* node : n->nodes)
    {
        // Nodes the network still lists but that hang outside the root's tree can't drive
        // anything, so their connections don't count.
        if (! n->isConnectedToRoot (node))
            continue;

        auto nt = node->getValueTree();

        // The three places differ in depth: parameters and switch targets hold a "Connections"
        // child, modulation targets are the connections themselves. A missing child is an invalid
        // tree, over which the loop does nothing. The first match wins and is cached by the
        // return.
        for (auto p : nt.getChildWithName (PropertyIds::Parameters))
            for (auto c : p.getChildWithName (PropertyIds::Connections))
                if (matches (c))
                    return connectionSourceTree = c;

        for (auto c : nt.getChildWithName (PropertyIds::ModulationTargets))
            if (matches (c))
                return connectionSourceTree = c;

        for (auto st : nt.getChildWithName (PropertyIds::SwitchTargets))
            for (auto c : st.getChildWithName (PropertyIds::Connections))
                if (matches (c))
                    return connectionSourceTree = c;
    }

    return {};
}

bool Parameter::matchesConnection (const juce::ValueTree& c) const
{
    if (parent == nullptr)
        return false;

    if (c.hasType (PropertyIds::Node))
    {
        // With node A inside container B inside container C, a parameter of A matches the trees of
        // A, B and C.
        auto nt = parent->getValueTree();
        return nt == c || nt.isAChildOf (c);
    }

    return c[PropertyIds::NodeId].toString() == parent->getId()
        && c[PropertyIds::ParameterId].toString() == getId();
}

juce::Array<Parameter*> Parameter::getConnectedMacroParameters() const
{
    juce::Array<Parameter*> found;

    if (parent == nullptr)
        return found;

    for (auto* container = parent->getParentNode(); container != nullptr; container = container->getParentNode())
    {
        for (int i = 0; i < container->getNumParameters(); ++i)
        {
            auto* macro = dynamic_cast<NodeContainer::MacroParameter*> (container->getParameterFromIndex (i));

            if (macro == nullptr)
                continue;

            for (auto c : macro->getConnectionTree())
            {
                if (matchesConnection (c))
                {
                    // One match is enough: a macro with two connections to this parameter is still
                    // listed once.
                    found.add (macro);
                    break;
                }
            }
        }
    }

    return found;
}

juce::var Parameter::addConnectionFrom (const juce::var& connectionData)
{
    auto* um = parent != nullptr ? parent->getUndoManager() : nullptr;

    if (! connectionData.isObject())
    {
        auto c = getConnectionSourceTree (true);

        // "Automated" is cleared only together with a connection that was really found, using the
        // same undo manager for both changes.
        if (c.isValid())
        {
            data.setProperty (PropertyIds::Automated, false, um);
            c.getParent().removeChild (c, um);
        }

        connectionSourceTree = {};
        return juce::var::undefined();
    }

    // A driven parameter takes no second source; the first must be disconnected with a non-object
    // call.
    if ((bool) data[PropertyIds::Automated])
        return juce::var::undefined();

    data.setProperty (PropertyIds::Automated, true, um);

    // Both keys describe the source, not this parameter.
    const auto nodeId = connectionData["ID"].toString();
    const auto parameterId = connectionData["ParameterId"].toString();

    if (parent != nullptr && nodeId == parent->getId() && parameterId == getId())
        return juce::var::undefined();

    if (auto* n = parent != nullptr ? parent->getRootNetwork() : nullptr)
        if (auto* source = n->findNodeById (nodeId))
            return source->addModulationConnection (parameterId, this);

    return juce::var::undefined();
}

juce::var Parameter::getRangeObject() const
{
    auto r = ParameterRange::fromTree (data);
    // A fresh object for each call, owned by the returned var. Changing it leaves the tree alone
    // until it is given to `setRangeFromObject`.
    auto* obj = new juce::DynamicObject();
    obj->setProperty (PropertyIds::MinValue, r.start);
    obj->setProperty (PropertyIds::MaxValue, r.end);
    obj->setProperty (PropertyIds::SkewFactor, r.skew);
    obj->setProperty (PropertyIds::StepSize, r.interval);
    obj->setProperty (PropertyIds::Inverted, r.inverted);
    return juce::var (obj);
}

void Parameter::setRangeFromObject (const juce::var& obj)
{
    // Replaces the range rather than merging: an object with only MinValue 20 and MaxValue 20000
    // gives skew 1, step 0 and not inverted, whatever the tree held. A value that isn't an object
    // gives the plain range 0 to 1.
    ParameterRange r;
    r.start = (double) obj.getProperty (PropertyIds::MinValue, 0.0);
    r.end = (double) obj.getProperty (PropertyIds::MaxValue, 1.0);
    r.skew = (double) obj.getProperty (PropertyIds::SkewFactor, 1.0);
    r.interval = (double) obj.getProperty (PropertyIds::StepSize, 0.0);
    r.inverted = (bool) obj.getProperty (PropertyIds::Inverted, false);
    r.checkIfIdentity();
    r.storeToTree (data, parent != nullptr ? parent->getUndoManager() : nullptr);
}

void Parameter::setRangeProperty (const juce::String& rangeId, const juce::var& value)
{
    // An `Identifier` must not be empty, so an empty id becomes a name that the check below turns
    // away.
    const juce::Identifier i (rangeId.isEmpty() ? juce::String ("_") : rangeId);

    // The write triggers the range listener, which updates the target before this returns.
    if (ParameterRange::getRangeIds().contains (i))
        data.setProperty (i, value, nullptr);
}

} // namespace lattix

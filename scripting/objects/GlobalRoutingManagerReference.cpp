/*
 * Forwards script calls to the routing manager for as long as that manager exists; once it is gone
 * the functions give back false or undefined, or do nothing. Incoming OSC runs the other way: the
 * receiver's thread enters oscMessageReceived, which matches the address against the registered
 * callbacks and queues their script functions. The callback list is shared by both sides and
 * guarded by callbackLock. A callback's pattern starts with the connection's domain, so it is
 * built when the callback is added to an existing connection and built again after a successful
 * connect that leaves the manager with a receiver.
 */
#include "scripting/objects/GlobalRoutingManagerReference.h"

#include "engine/main_controller/MainController.h"
#include "engine/modules/routing/OSCPacketReader.h"
#include "scripting/objects/GlobalCableReference.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The functions registered in the constructor are lambdas without captures, so the object
    // arrives as a plain ApiClass pointer. The unchecked cast holds because they are registered on
    // this class alone.
    GlobalRoutingManagerReference& managerRefOf (ApiClass* a)     { return *static_cast<GlobalRoutingManagerReference*> (a); }

    MainController* routingControllerOf (ScriptEngineOwner* owner)
    {
        // The constructor calls this twice in its initialiser list, before any body code could
        // test the owner, so a null owner has to be handled here.
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }

    // Floats are widened to double, the floating-point type a var stores. An argument that is
    // neither float, int nor string, such as a blob, becomes undefined rather than being dropped,
    // so the later values of a message keep their positions.
    juce::var oscArgumentToVar (const juce::OSCArgument& a)
    {
        if (a.isFloat32())
            return (double) a.getFloat32();

        if (a.isInt32())
            return a.getInt32();

        if (a.isString())
            return a.getString();

        return juce::var::undefined();
    }

    /** Builds the pattern; the OSC library's format error becomes a script error. */
    juce::OSCAddressPattern makeOSCPattern (const juce::String& address)
    {
        try
        {
            return lattix::routing::OSCPacketReader::makeAddressPattern (address);
        }
        catch (const juce::OSCException& e)
        {
            throw juce::String (e.description);
        }
    }
}

//==============================================================================
GlobalRoutingManagerReference::OSCCallback::OSCCallback (GlobalRoutingManagerReference& r, const juce::String& address,
                                                         const juce::var& function)
    : callback (r.getScriptProcessor(), &r, r.engine.get(), function, 2),
      subAddress (address)
{
    callback.refreshFunction();
    callback.setHighPriority();
}

void GlobalRoutingManagerReference::OSCCallback::invoke (const juce::OSCMessage& m)
{
    // A message without arguments has no value to hand over, so the script function isn't called
    // for it at all.
    if (m.isEmpty())
        return;

    juce::var data;

    // The script sees a bare value for one argument and an array for several: a message carrying
    // 0.5 passes 0.5, one carrying 1 and 2 passes [1, 2]. A callback that may receive both forms
    // has to tell them apart.
    if (m.size() == 1)
        data = oscArgumentToVar (m[0]);
    else
    {
        juce::Array<juce::var> values;

        for (const auto& a : m)
            values.add (oscArgumentToVar (a));

        data = values;
    }

    // The queued job keeps its own copy of both arguments.
    callback.call ({ juce::var (subAddress), data });
}

//==============================================================================
GlobalRoutingManagerReference::GlobalRoutingManagerReference (ScriptEngineOwner* owner, OrvoJavascriptEngine* e)
    : ConstScriptingObject (owner, 0),
      ControlledObject (routingControllerOf (owner)),
      errorCallback (owner, e, V(), 1),
      engine (e),
      manager (Manager::getOrCreate (routingControllerOf (owner)).get())
{
    addFunction1 ("getCable", [] (ApiClass* a, V id) -> V { return managerRefOf (a).getCable (id.toString()); });
    addFunction2 ("connectToOSC", [] (ApiClass* a, V data, V f) -> V { return managerRefOf (a).connectToOSC (data, f); });
    addFunction2 ("sendOSCMessage", [] (ApiClass* a, V address, V data) -> V { return managerRefOf (a).sendOSCMessage (address.toString(), data); });
    addFunction2 ("addOSCCallback", [] (ApiClass* a, V address, V f) -> V { managerRefOf (a).addOSCCallback (address.toString(), f); return V::undefined(); });
    addFunction1 ("removeOSCCallback", [] (ApiClass* a, V address) -> V { return managerRefOf (a).removeOSCCallback (address.toString()); });
    addFunction3 ("setEventData", [] (ApiClass* a, V id, V slot, V value) -> V
    {
        managerRefOf (a).setEventData ((int) id, (int) slot, (double) value);
        return V::undefined();
    });
    addFunction2 ("getEventData", [] (ApiClass* a, V id, V slot) -> V { return managerRefOf (a).getEventData ((int) id, (int) slot); });
}

juce::Component* GlobalRoutingManagerReference::createPopupComponent (const juce::MouseEvent&, juce::Component*)
{
    return Manager::createDebugComponent (getMainController());
}

GlobalRoutingManagerReference::~GlobalRoutingManagerReference()
{
    // The manager's OSC side stops reaching this handler before anything else goes: the
    // removal waits for an error report under way on the receiver's thread.
    if (auto* m = getManager())
        m->removeErrorHandler (this);

    // From here on, weak references to this handler read null, while the members an error report
    // would use are still alive.
    WeakErrorHandler::masterReference.clear();

    if (auto* m = getManager())
    {
        m->removeOSCListener (this);
        // This has to come before the list is cleared below, because it finds the patterns to take
        // out of the manager by walking oscCallbacks.
        removeOwnPatterns();
    }

    {
        const juce::ScopedLock sl (callbackLock);
        oscCallbacks.clear();
    }

    errorCallback.clear();
    // Released last, since getManager() reads this var and the steps above depend on it.
    manager = juce::var();
}

juce::Identifier GlobalRoutingManagerReference::getObjectName() const
{
    static const juce::Identifier id ("GlobalRoutingManager");
    return id;
}

//==============================================================================
juce::var GlobalRoutingManagerReference::getCable (const juce::String& cableId)
{
    auto* m = getManager();

    if (m == nullptr)
        return juce::var::undefined();

    juce::var cable (m->getSlotBase (cableId, Manager::SlotType::Cable).get());
    // Two calls with the same id give two separate reference objects for the slot the manager
    // finds under that id, so scripts can't compare references to tell whether the cables are the
    // same.
    return juce::var (new GlobalCableReference (getScriptProcessor(), engine.get(), cable));
}

bool GlobalRoutingManagerReference::connectToOSC (const juce::var& connectionData, const juce::var& errorFunction)
{
    auto* m = getManager();

    if (m == nullptr)
        return false;

    if (Manager::isDeliveringOnThisThread())
    {
        // The manager refuses to replace its connection from inside a delivery; the job
        // keeps this object alive until it runs.
        if (auto* owner = getScriptProcessor())
        {
            owner->addCallbackJob ([self = juce::var (this), connectionData, errorFunction]
            {
                // connectNow throws a juce::String for a bad address. Inside a job there is no
                // script call left to carry the exception, so it is turned into a failed Result.
                try
                {
                    if (auto* r = dynamic_cast<GlobalRoutingManagerReference*> (self.getObject()))
                        r->connectNow (connectionData, errorFunction);
                }
                catch (const juce::String& e)
                {
                    return juce::Result::fail (e);
                }

                return juce::Result::ok();
            }, true);
        }

        return false;
    }

    connectNow (connectionData, errorFunction);
    return false;
}

// Replaces the error function and the connection together. It runs either straight from
// connectToOSC or later from its callback job, so it looks the manager up again instead of relying
// on the caller's check.
void GlobalRoutingManagerReference::connectNow (const juce::var& connectionData, const juce::var& errorFunction)
{
    auto* m = getManager();

    if (m == nullptr)
        return;

    // The receiver's thread may be reporting to the current error function: the handler is
    // taken away first (which waits for a report under way), then the function changes.
    m->setErrorHandler (nullptr);

    // Anything that isn't callable, undefined for instance, leaves an empty holder and no
    // registered handler, so a connect without an error function also switches off the reporting
    // set up by an earlier one.
    if (dynamic_cast<WeakCallbackHolder::CallableObject*> (errorFunction.getObject()) != nullptr)
    {
        // The new holder is completed before it is moved into the member, and the handler is
        // registered after that, so a report can't meet a half-built callback.
        WeakCallbackHolder newCallback (getScriptProcessor(), this, engine.get(), errorFunction, 1);
        newCallback.refreshFunction();
        errorCallback = std::move (newCallback);
        m->setErrorHandler (this);
    }
    else
    {
        errorCallback = WeakCallbackHolder (getScriptProcessor(), engine.get(), V(), 1);
    }

    lattix::OSCConnectionData::Ptr data (new lattix::OSCConnectionData (connectionData));

    if (m->connectToOSC (data))
    {
        if (m->getOSCReceiver() != nullptr)
        {
            m->addOSCListener (this);

            // Callbacks store their address without the domain because the domain belongs to the
            // connection. With the domain "/synth", the sub-address "/gain" becomes "/synth/gain";
            // after connecting with another domain the same callback gets a new pattern.
            const auto domain = m->getOSCConnectionData()->domain;
            const juce::ScopedLock sl (callbackLock);

            for (auto* c : oscCallbacks)
            {
                c->pattern = makeOSCPattern (domain + c->subAddress);
                m->scriptCallbackPatterns.add (c->pattern);
            }
        }
    }
}

bool GlobalRoutingManagerReference::sendOSCMessage (const juce::String& oscSubAddress, const juce::var& data)
{
    if (auto* m = getManager())
        return m->sendOSCMessage (oscSubAddress, data);

    return false;
}

void GlobalRoutingManagerReference::addOSCCallback (const juce::String& oscSubAddress, const juce::var& callback)
{
    auto* m = getManager();

    if (m == nullptr)
        return;

    OSCCallback::Ptr c (new OSCCallback (*this, oscSubAddress, callback));

    // Without a connection there is no domain yet: the callback is stored with its default pattern
    // and connectNow fills in the real one later. With a connection, an invalid address throws
    // here, before the callback joins the list.
    if (auto data = m->getOSCConnectionData())
    {
        c->pattern = makeOSCPattern (data->domain + oscSubAddress);
        m->scriptCallbackPatterns.add (c->pattern);
    }

    // Taken for the insertion alone: adding can move the array's storage while the receiver's
    // thread walks it.
    const juce::ScopedLock sl (callbackLock);
    oscCallbacks.add (c);
}

bool GlobalRoutingManagerReference::removeOSCCallback (const juce::String& oscSubAddress)
{
    if (getManager() == nullptr)
        return false;

    const juce::ScopedLock sl (callbackLock);

    // Removes the first callback with this exact sub-address, compared as text and without the
    // domain. If the same address was added twice, the second stays until another call. Returning
    // at once means the shifted indices after the removal don't matter.
    for (int i = 0; i < oscCallbacks.size(); ++i)
    {
        if (oscCallbacks[i]->subAddress == oscSubAddress)
        {
            oscCallbacks.remove (i);
            return true;
        }
    }

    return false;
}

void GlobalRoutingManagerReference::setEventData (int eventId, int dataSlot, double value)
{
    if (auto* m = getManager())
        m->setEventData ((juce::uint16) eventId, dataSlot, value);
}

juce::var GlobalRoutingManagerReference::getEventData (int eventId, int dataSlot) const
{
    if (auto* m = getManager())
        return m->getEventData ((juce::uint16) eventId, dataSlot);

    return juce::var::undefined();
}

//==============================================================================
void GlobalRoutingManagerReference::handleErrorMessage (const juce::String& message)
{
    // The engine is tested separately because the holder may outlive it; a report arriving then is
    // dropped.
    if (errorCallback.isCallable() && errorCallback.getEngine() != nullptr)
        errorCallback.call ({ juce::var (message) });
}

void GlobalRoutingManagerReference::oscMessageReceived (const juce::OSCMessage& message)
{
    // Wildcards belong in the registered patterns. An incoming address must be a concrete one,
    // since juce::OSCAddress rejects wildcard characters.
    if (message.getAddressPattern().containsWildcards())
        return;

    const auto text = message.getAddressPattern().toString();

    // Checked before the address is parsed and matched, so the cost of matching on the receiver's
    // thread stays bounded by the length of the text.
    if (text.length() > lattix::routing::OSCPacketReader::maxMatchedAddressLength)
        return;

    try
    {
        const juce::OSCAddress address (text);
        const juce::ScopedLock sl (callbackLock);

        // More than one callback can match, and each match is queued. The pattern comparison
        // stands last because it costs more than the two tests before it.
        for (auto* c : oscCallbacks)
            if (c->callback.isCallable() && c->callback.getEngine() != nullptr && c->pattern.matches (address))
                c->invoke (message);
    }
    catch (const juce::OSCException&)
    {
        // An address a pattern can't be matched against reaches no callback.
    }
}

// Walks nested bundles depth first and delivers their messages in the order they are stored. The
// bundle's time tag isn't consulted, so a message dated for later is handled at once.
void GlobalRoutingManagerReference::oscBundleReceived (const juce::OSCBundle& bundle)
{
    for (const auto& e : bundle)
    {
        if (e.isMessage())
            oscMessageReceived (e.getMessage());
        else if (e.isBundle())
            oscBundleReceived (e.getBundle());
    }
}

// The manager must exist when this is called, which the destructor checks beforehand.
void GlobalRoutingManagerReference::removeOwnPatterns()
{
    auto* m = getManager();
    const juce::ScopedLock sl (callbackLock);

    for (auto* c : oscCallbacks)
        for (int i = m->scriptCallbackPatterns.size(); --i >= 0;)
            if (m->scriptCallbackPatterns.getReference (i) == c->pattern)
                m->scriptCallbackPatterns.remove (i);
}

} // namespace ScriptingObjects
} // namespace orvo

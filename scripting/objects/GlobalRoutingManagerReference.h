#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/routing/GlobalRoutingManager.h"
#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{
namespace ScriptingObjects
{

/** The script's handle on the global routing manager ("GlobalRoutingManager", made by
    Engine.getGlobalRoutingManager()): hands out cable references, connects the manager to
    OSC, sends OSC messages and calls script functions for incoming ones, and reads and writes
    the per-event data table.
*/
class GlobalRoutingManagerReference  : public ConstScriptingObject,
                                       public ControlledObject,
                                       public WeakErrorHandler,
                                       public juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    using Manager = lattix::routing::GlobalRoutingManager;

    GlobalRoutingManagerReference (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine);
    ~GlobalRoutingManagerReference() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return getManager() != nullptr; }

    /** The routing viewer of the manager, owned by the caller. */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

    //==============================================================================
    /** A new reference to the cable with this id (created when missing). */
    juce::var getCable (const juce::String& cableId);

    /** Always false: the outcome of a connection is not reported to scripts. Throws the
        OSC library's text for an invalid callback address.
        Asked for inside a cable or OSC delivery (a synchronous cable callback), the connection
        is made afterwards by a callback job of the script, when no delivery is under way.
    */
    bool connectToOSC (const juce::var& connectionData, const juce::var& errorFunction);

    /** Throws "illegal var type for OSC data" or the OSC library's address text. */
    bool sendOSCMessage (const juce::String& oscSubAddress, const juce::var& data);

    void addOSCCallback (const juce::String& oscSubAddress, const juce::var& callback);
    bool removeOSCCallback (const juce::String& oscSubAddress);

    void setEventData (int eventId, int dataSlot, double value);
    juce::var getEventData (int eventId, int dataSlot) const;

    //==============================================================================
    /** Queues the script's error function with the text. Any thread. */
    void handleErrorMessage (const juce::String& message) override;

    /** On the receiver's thread: matches the address and queues the callbacks. */
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;

    Manager* getManager() const noexcept                { return dynamic_cast<Manager*> (manager.getObject()); }

    /** One script function for an OSC sub-address below the connection's domain. */
    struct OSCCallback  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<OSCCallback>;

        OSCCallback (GlobalRoutingManagerReference& r, const juce::String& subAddress, const juce::var& function);

        /** Queues the call with a copy of the message's data. */
        void invoke (const juce::OSCMessage& m);

        WeakCallbackHolder callback;
        const juce::String subAddress;
        juce::OSCAddressPattern pattern { "/*" };
    };

private:
    void connectNow (const juce::var& connectionData, const juce::var& errorFunction);
    void removeOwnPatterns();

    WeakCallbackHolder errorCallback;
    juce::WeakReference<OrvoJavascriptEngine> engine;

    // The receiver's thread walks the callbacks while a script adds or removes one.
    juce::CriticalSection callbackLock;
    juce::ReferenceCountedArray<OSCCallback> oscCallbacks;
    juce::var manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalRoutingManagerReference)
};

} // namespace ScriptingObjects
} // namespace orvo

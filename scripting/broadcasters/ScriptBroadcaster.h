#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/CallableObjectHandle.h"
#include "language/interpreter/BypassableScriptObject.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "ui/controls/ComponentWithPreferredSize.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace orvo
{
class MainController;
class PooledUIUpdater;
class OrvoJavascriptEngine;

namespace ScriptingObjects
{

/** The script's message hub ("Broadcaster"), made by Engine.createBroadcaster().

    It carries messages of a fixed number of arguments: it keeps their default and last values,
    calls its targets (script functions, component setters, module parameters, other
    broadcasters) with every message that changed something, and is fed by its sources (other
    broadcasters, engine objects that call it back, radio groups). Messages go out synchronously
    on the sending thread, asynchronously through the script thread pool, after a delay, or
    from the audio thread in realtime mode. Items, jobs and other broadcasters hold it weakly;
    only script values keep it alive.
*/
class ScriptBroadcaster  : public ConstScriptingObject,
                           public WeakCallbackHolder::CallableObject,
                           public AssignableDotObject,
                           public BypassableScriptObject,
                           private OrvoJavascriptEngine::ShutdownListener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptBroadcaster>;

    //==============================================================================
    /** The id, comment, colour, tags, priority and visibility of a broadcaster or an item,
        parsed from a script value (an id text or an object). Two are equal when their id
        hashes are.
    */
    struct Metadata
    {
        Metadata();

        /** Parses the value; with mustBeValid an empty text, a non-object or an object without
            "id" makes the result fail (the other fields are still filled).
        */
        Metadata (const juce::var& value, bool mustBeValid);

        bool operator== (const Metadata& other) const noexcept      { return hash == other.hash; }
        bool operator!= (const Metadata& other) const noexcept      { return hash != other.hash; }

        /** A new object with "id", "comment", "colour" (unsigned ARGB) and "tags". */
        juce::var toJSON() const;

        juce::Result result;
        juce::String comment;
        juce::Identifier id;
        juce::int64 hash = 0;
        juce::Colour colour;
        int priority = 0;
        juce::Array<juce::Identifier> tags;
        bool visible = true;
    };

    //==============================================================================
    /** What targets and sources share: the metadata. Reference-counted, so that a dispatch on
        another thread keeps the items it calls while the script removes them.
    */
    /** What the creators of an item's debug bodies may need: any of them may be null. */
    struct BodyContext
    {
        MainController* mainController = nullptr;
        PooledUIUpdater* updater = nullptr;
        OrvoJavascriptEngine* engine = nullptr;
        const juce::CriticalSection* scriptLock = nullptr;
    };

    struct ItemBase  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ItemBase>;

        explicit ItemBase (const Metadata& m) : metadata (m) {}
        ~ItemBase() override = default;

        /** The kind of item, as the debug display names it. */
        virtual juce::Identifier getItemType() const = 0;

        /** The objects shown under the item in the debug display. */
        virtual juce::Array<juce::var> getDebugChildren() const = 0;

        /** Registers the creators of the bodies that show this kind's debug children in the
            broadcaster's display; the base registers none.
        */
        virtual void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const
        {
            juce::ignoreUnused (factory, context);
        }

        Metadata metadata;
    };

    /** Something the broadcaster calls with every message. */
    struct TargetBase  : public ItemBase
    {
        using Ptr = juce::ReferenceCountedObjectPtr<TargetBase>;

        TargetBase (const juce::var& targetObject, const juce::var& function, const Metadata& m);
        ~TargetBase() override;

        /** Does the target's work for one message; a failure stops the message there. */
        virtual juce::Result callTarget (const juce::Array<juce::var>& args) = 0;

        /** The elements of the target object when it is an array, else the object itself. */
        juce::Array<juce::var> getDebugChildren() const override;

        juce::var targetObject;
        DebugableObjectBase::Location location;

        JUCE_DECLARE_WEAK_REFERENCEABLE (TargetBase)
    };

    /** Something that makes the broadcaster send (a source). */
    struct ListenerBase  : public ItemBase
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ListenerBase>;

        explicit ListenerBase (const Metadata& m) : ItemBase (m) {}
        ~ListenerBase() override;

        /** The messages that bring a new target or the broadcaster up to the source's state. */
        virtual int getNumInitialMessages() const                           { return 0; }
        virtual juce::Array<juce::var> getInitialMessage (int index) const  { juce::ignoreUnused (index); return {}; }

        /** Calls the target once per piece of current state, up to the first failure. */
        virtual juce::Result sendCurrentStateTo (TargetBase& target) = 0;

        /** Takes the broadcaster out of the value listeners of the components it listens to
            (where it still is one); the broadcaster calls it under the script lock first of
            all when it goes. Nothing for the sources that aren't value listeners.
        */
        virtual void releaseValueListeners()                                {}

        JUCE_DECLARE_WEAK_REFERENCEABLE (ListenerBase)
    };

    // The kinds of items; each is a small class of its own.
    struct ScriptTarget;
    struct DelayedItem;
    struct ComponentPropertyItem;
    struct ComponentRefreshItem;
    struct ComponentValueItem;
    struct ModuleParameterSyncer;
    struct OtherBroadcasterTarget;
    class DelayedFunction;
    class Display;

    struct OtherBroadcasterListener;
    struct DebugableObjectListener;
    struct ComponentPropertyListener;
    struct ComponentVisibilityListener;
    struct ComponentValueListener;
    struct MouseEventListener;
    struct RadioGroupListener;
    struct InterfaceSizeListener;
    struct ModuleParameterListener;
    struct NonRealtimeSource;
    struct EqListener;
    struct SamplemapListener;
    struct ComplexDataListener;
    struct RoutingMatrixListener;
    struct ProcessingSpecSource;
    struct ContextMenuListener;
    struct ScriptCallListener;

    //==============================================================================
    /** The arguments come from the value as described for createBroadcaster(): an object with
        "id" and "args", another object, an array of names, or any other value as the default of
        a single unnamed argument. The functions of targets run in the engine.
    */
    ScriptBroadcaster (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine, const juce::var& defaultValues);
    ~ScriptBroadcaster() override;

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                          { return true; }

    /** A method the broadcaster lacks is reported through the error broadcaster and answers
        undefined; the script goes on.
    */
    bool reportsUnknownMethods() const noexcept override        { return true; }
    void reportUnknownMethod (const juce::Identifier& name) override;

    /** What Engine.createBroadcaster() is given at start-up: it makes a broadcaster. */
    static std::function<juce::var (ScriptEngineOwner*, OrvoJavascriptEngine*, const juce::var&)> makeFactory();

    //==============================================================================
    /** The one way every message goes out: script methods, sources, forwarding targets, the
        delayed message and callback calls. Synchronous messages run the targets on the calling
        thread; asynchronous ones are handed to the script thread pool, and without the queue
        several of them before the job runs make one delivery of the newest values.
        In realtime mode a synchronous message allocates nothing and takes no blocking lock.
    */
    void sendMessageInternal (const juce::var& args, bool isSync);

    /** The realtime synchronous send of a list that is already built (a forward between
        realtime broadcasters): no value list is made for it.
    */
    void sendRealtimeValues (const juce::Array<juce::var>& values);

    void sendMessage (const juce::var& args, bool isSync)      { sendMessageInternal (args, isSync); }
    void sendSyncMessage (const juce::var& args)                { sendMessageInternal (args, true); }
    void sendAsyncMessage (const juce::var& args)               { sendMessageInternal (args, false); }

    /** Sends asynchronously after the delay; a later call within the delay replaces the
        arguments and restarts it. With forced synchronous execution it sends at once.
    */
    void sendMessageWithDelay (const juce::var& args, int delayInMilliseconds);

    /** Sends the last values again, also when they did not change. */
    void resendLastMessage (const juce::var& isSync);

    /** Calls every target with the default values, synchronously; the last values stay. */
    void reset();

    void setBypassed (bool shouldBeBypassed, bool sendMessageIfEnabled, bool async);
    bool isBypassed() const noexcept override                   { return bypassed.load(); }

    // The ".bypass" block directive of the script language.
    void setBypassedByScope (bool shouldBeBypassed) override    { bypassed.store (shouldBeBypassed); }
    void resendAfterScope() override                            { resendLastMessage (juce::var (false)); }

    void setEnableQueue (bool shouldUseQueue) noexcept          { enableQueue = shouldUseQueue; }
    void setRealtimeMode (bool enableRealTimeMode) noexcept     { realtimeMode = enableRealTimeMode; }
    void setReplaceThisReference (bool shouldReplace) noexcept  { replaceThisReference = shouldReplace; }
    void setSendMessageForUndefinedArgs (bool shouldSend) noexcept { sendMessageForUndefinedArgs = shouldSend; }
    void setForceSynchronousExecution (bool shouldBeSync) noexcept { forceSynchronousExecution = shouldBeSync; }

    bool isRealtimeMode() const noexcept                        { return realtimeMode.load(); }
    bool isQueueEnabled() const noexcept                        { return enableQueue.load(); }

    //==============================================================================
    // Targets ("listeners" in the script API).
    bool addListener (const juce::var& object, const juce::var& metadata, const juce::var& function);
    bool addDelayedListener (int delayInMilliSeconds, const juce::var& obj, const juce::var& metadata, const juce::var& function);
    bool addComponentPropertyListener (const juce::var& object, const juce::var& propertyList, const juce::var& metadata, const juce::var& optionalFunction);
    bool addComponentValueListener (const juce::var& object, const juce::var& metadata, const juce::var& optionalFunction);
    bool addComponentRefreshListener (const juce::var& componentIds, const juce::String& refreshType, const juce::var& metadata);

    /** False, adding nothing, when no module has the id or it has no such parameter. */
    bool addModuleParameterSyncer (const juce::String& moduleId, const juce::var& parameterIndex, const juce::var& metadata);

    /** Remove the first item whose metadata id equals that of the argument; false for none. */
    bool removeListener (const juce::var& idFromMetadata);
    bool removeSource (const juce::var& metadata);
    void removeAllListeners();
    void removeAllSources();

    /** Calls the function once with the arguments after the delay; a later call replaces a
        pending one, and a call without a function or an argument array only cancels it.
    */
    void callWithDelay (int delayInMilliseconds, const juce::var& argArray, const juce::var& function);

    //==============================================================================
    // Sources.
    /** Every message of the other broadcasters (one or an array) is forwarded to this one,
        through the transform function when it returns an array.
    */
    void attachToOtherBroadcaster (const juce::var& otherBroadcaster, const juce::var& argTransformFunction, bool async, const juce::var& optionalMetadata);

    /** Changes of the components' properties arrive as [component, property, value]. */
    void attachToComponentProperties (const juce::var& componentIds, const juce::var& propertyIds, const juce::var& optionalMetadata);

    /** Visibility changes of the components (their parents' included) arrive as
        [component id, visible].
    */
    void attachToComponentVisibility (const juce::var& componentIds, const juce::var& optionalMetadata);

    /** Mouse events of the components at the callback level (its name) arrive as
        [component, event]; from now on every message is delivered, repeated or not.
    */
    void attachToComponentMouseEvents (const juce::var& componentIds, const juce::var& callbackLevel, const juce::var& optionalMetadata);

    /** Value changes of the components (ids, components or an array) arrive as
        [component, value]; the broadcaster needs those two arguments.
    */
    void attachToComponentValue (const juce::var& componentIds, const juce::var& optionalMetadata);

    /** The buttons of the radio group send their position when one is switched on, and follow
        the first value of every message.
    */
    void attachToRadioGroup (int radioGroupIndex, const juce::var& optionalMetadata);

    /** The interface size arrives as [width, height]. */
    void attachToInterfaceSize (const juce::var& optionalMetadata);

    /** Parameter changes of the modules arrive as [processorId, parameter, value]; the texts
        "Bypassed" and "Enabled" watch the bypass state instead.
    */
    void attachToModuleParameter (const juce::var& moduleIds, const juce::var& parameterIds, const juce::var& optionalMetadata);

    /** Events of the equalisers among the modules arrive as [eventType, value]; without
        event types all four are wanted.
    */
    void attachToEqEvents (const juce::var& moduleIds, const juce::var& eventTypes, const juce::var& optionalMetadata);

    /** Sample-map events of the samplers arrive as [eventType, samplerId, data]. */
    void attachToSampleMap (const juce::var& samplerIds, const juce::var& eventTypes, const juce::var& optionalMetadata);

    /** Changes of the modules' routing matrices arrive as [processorId, matrix object]. */
    void attachToRoutingMatrix (const juce::var& moduleIds, const juce::var& optionalMetadata);

    /** Complex data of modules ("Table.Content", "SliderPack.Display", ...) arrives as
        [processorId, index, value]: the Base64 content or the display position.
    */
    void attachToComplexData (const juce::String& dataTypeAndEvent, const juce::var& moduleIds, const juce::var& dataIndexes,
                              const juce::var& optionalMetadata);

    /** The offline-rendering state arrives as [isNonRealtime], in realtime mode. */
    void attachToNonRealtimeChange (const juce::var& optionalMetadata);

    /** The processing specs arrive as [sampleRate, blockSize]. */
    void attachToProcessingSpecs (const juce::var& optionalMetadata);

    /** A popup menu of the items on the components (left or right click); the chosen item
        arrives as [component, menuItemIndex]. The state function answers ("active", index),
        ("enabled", index) and ("text", index) for each item.
    */
    void attachToContextMenu (const juce::var& componentIds, const juce::var& stateFunction, const juce::var& itemList,
                              const juce::var& optionalMetadata, bool useLeftClick);

    /** Asks the state functions of every context-menu source again. */
    void refreshContextMenuState();

    //==============================================================================
    /** Delivers one message to every target in priority order, up to the first failure. */
    juce::Result sendToTargets (const juce::Array<juce::var>& args);

    /** Publishes an item's failure through the error broadcaster (asynchronously). On the
        audio thread the failure only goes into a slot made beforehand, and the next call from
        another thread publishes it: nothing is allocated or posted there.
    */
    void reportItemError (ItemBase* item, const juce::String& message);

    /** The text published (with no item) for messages that the audio thread tried to send
        other than synchronously in realtime mode; they are dropped.
    */
    static constexpr const char* refusedOnAudioThreadText = "Only synchronous messages of a realtime broadcaster can be sent from the audio thread";

    /** The number of messages dropped on the audio thread since the last report of them. */
    int getNumRefusedAudioThreadMessages() const noexcept      { return numRefusedOnAudioThread.load(); }

    /** Publishes what the audio thread left in its slots; does nothing on the audio thread. */
    void flushAudioThreadReports();

    /** Brings a new item (or a new target, below) up to the broadcaster's state. */
    void initialiseNewItem (ItemBase* item);
    void initialiseNewTarget (TargetBase* target);

    /** The failing items and their texts; listeners hear them on the message thread. */
    LambdaBroadcaster<ItemBase*, juce::String> errorBroadcaster;

    //==============================================================================
    int getNumArguments() const noexcept                        { return defaultValues.size(); }
    const juce::Array<juce::Identifier>& getArgumentIds() const noexcept { return argumentIds; }
    const Metadata& getMetadata() const noexcept                { return metadata; }

    /** A copy of the last values, read under their lock. */
    juce::Array<juce::var> getLastValues() const;

    /** The result of the last synchronous dispatch of a message, assignment or callback call. */
    juce::Result getLastResult() const;

    int getNumTargets() const;
    int getNumSources() const;

    /** The sources that send messages: all but the record of the script's call places. */
    int getNumMessageSources() const;
    TargetBase::Ptr getTarget (int index) const;
    ListenerBase::Ptr getSource (int index) const;

    OrvoJavascriptEngine* getScriptEngine() const noexcept      { return engine.get(); }

    /** The lock the script thread holds while script code runs, or none without a controller.
        Code that is told of a change under a lock of its own hands the message on without
        that lock (sendDeferred), so that the two locks are never taken in both orders.
    */
    static const juce::CriticalSection* getScriptLock (ScriptEngineOwner* owner);

    /** Holds the owner's script lock for its scope as a typed lock, so that its holder is
        recorded and the message thread waits in the way that lets a script thread holding
        the lock and asking for the message thread give up. A thread that holds a later lock
        of the lock order (the audio lock) must not wait for it: it only tries, and isHeld()
        says whether that worked. Without a controller there is no lock and isHeld() is true.
    */
    class ScopedScriptLock
    {
    public:
        explicit ScopedScriptLock (ScriptEngineOwner* owner);
        ~ScopedScriptLock();

        bool isHeld() const noexcept            { return held; }

    private:
        MainController* const controller;
        const LockHelpers::ScopedTypeLock typed;
        std::optional<LockHelpers::ScopedTrySectionLock> tried;
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedScriptLock)
    };

    /** Sends the message asynchronously from the message thread, under the script lock. */
    static void sendDeferred (ScriptBroadcaster* b, const juce::Array<juce::var>& message);

    /** True when the value is an array that holds no object and no array. */
    static bool isPlainValueArray (const juce::var& v);

    //==============================================================================
    // The conversions of the component sources' arguments.

    /** The script components that a value names, in order: an array's texts name components
        of the processor's interface, its script components stand for themselves, anything else
        gives nothing; a value that is no array counts as one element. Each list element holds
        one component.
    */
    static juce::Array<juce::var> getComponentsFromVar (ScriptEngineOwner* p, const juce::var& v);

    /** The property ids of a text or of an array's elements (as texts), in order; empty texts
        name no property and are left out.
    */
    static juce::Array<juce::Identifier> getPropertyIdsFromVar (const juce::var& v);

    /** A new array of the ids' texts, in order. */
    static juce::var toVarArray (const juce::Array<juce::Identifier>& ids);

    /** Targets beyond this many are not reached by one realtime message, which copies the
        target list onto the stack instead of allocating.
    */
    static constexpr int maxRealtimeTargets = 64;

    //==============================================================================
    // The broadcaster as the callback of another engine object.
    juce::Result call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args, juce::var* returnValue) override;
    bool isRealtimeSafe() const override                        { return realtimeMode.load(); }
    bool allowRefCount() const override                         { return false; }
    void addAsSource (DebugableObjectBase* sourceObject, const juce::Identifier& callbackId) override;
    juce::Identifier getCallId() const override                 { return metadata.id; }
    juce::ReferenceCountedObject* getAsObject() override        { return this; }

    /** Records a place in the script that sends a message ("sendMessage") or assigns an
        argument, for the debug display; other members and known places give false.
    */
    bool addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& location) override;

    // broadcaster.argument and broadcaster.argument = value.
    bool assign (const juce::Identifier& id, const juce::var& newValue) override;
    juce::var getDotProperty (const juce::Identifier& id) const override;

    //==============================================================================
    /** The debug display of the broadcaster (a new Display, owned by the caller). */
    juce::Component* createPopupComponent (const juce::MouseEvent& e, juce::Component* c) override;

    int getNumChildElements() const override                    { return getNumArguments(); }
    DebugInformationBase::Ptr getChildElement (int index) override;

private:
    class DelayedMessageTimer;
    class DeferredRetryQueue;

    void registerScriptMethods();
    void insertTarget (TargetBase* target);
    void addSource (ListenerBase* source, bool initialise);
    juce::var valueForArgument (const juce::var& args, int index) const;

    juce::ReferenceCountedArray<TargetBase> copyTargets() const;
    juce::ReferenceCountedArray<ListenerBase> copySources() const;

    void sendDelayedMessage();
    /** Delivers a copy of the last values that this thread alone reads; allocation-free on a
        thread that sent before.
    */
    juce::Result sendSnapshotOfLastValues();

    /** Sends through the error broadcaster, one thread at a time; never on the audio thread. */
    void publishError (ItemBase* item, const juce::String& message);

    /** True on an audio thread of the owner's controller. */
    bool isOnAudioThread() const noexcept;

    /** On the audio thread counts the message as dropped (for a later report) and answers
        true; elsewhere publishes earlier reports and answers false.
    */
    bool refuseOnAudioThread() noexcept;

    /** The engine went or was aborted: nothing is sent any more. */
    bool isShutDown() const noexcept;
    void scriptEngineShuttingDown() override;
    void cancelPendingWork();

    juce::WeakReference<OrvoJavascriptEngine> engine;

    std::atomic<bool> forceSynchronousExecution { false };
    std::atomic<bool> sendMessageForUndefinedArgs { false };
    Metadata metadata;
    std::atomic<bool> bypassed { false };
    std::atomic<bool> realtimeMode { false };
    std::atomic<bool> enableQueue { false };
    std::atomic<bool> forceSend { false };
    std::atomic<bool> replaceThisReference { true };

    // Set when the engine goes: nothing is sent or delivered afterwards.
    std::atomic<bool> shutDown { false };

    juce::CriticalSection delayedFunctionLock;
    DelayedFunction* currentDelayedFunction = nullptr;

    /** The delivery of the asynchronous messages sent without the queue that merge into one
        job. A message sent with the queue while one waits closes it at the values sent before
        (frozen), so that the job neither takes that message's values, which its own job
        delivers, nor any sent after it, which go in a later job.
    */
    struct MergedDelivery  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<MergedDelivery>;

        juce::Array<juce::var> frozenValues;
        bool frozen = false;
    };

    /** Takes the job's values and ends its merging; a message sent from now on goes in a new
        job. Under the values' lock.
    */
    juce::Array<juce::var> takeMergedValues (MergedDelivery& delivery);

    // The job that messages without the queue merge into, until it runs; under lastValueLock.
    MergedDelivery::Ptr pendingMerge;

    juce::CriticalSection delayedMessageLock;
    juce::var delayedMessageArgs;
    DelayedMessageTimer* delayedMessageTimer = nullptr;

    juce::Array<juce::Identifier> argumentIds;
    mutable SpinReadWriteLock lastValueLock;
    juce::Array<juce::var> defaultValues;
    juce::Array<juce::var> lastValues;

    // Guards the two item lists while they are copied or changed; never held while an item runs.
    juce::SpinLock itemLock;
    juce::ReferenceCountedArray<ListenerBase> sources;
    juce::ReferenceCountedArray<TargetBase> targets;

    // Filled by the audio thread only while audioReportState is 0 (free); then 2 (ready), and
    // the one publishing thread that claims it (3) empties it, so that the slot's old contents
    // are never freed on the audio thread.
    std::atomic<int> audioReportState { 0 };
    ItemBase::Ptr audioReportItem;
    juce::String audioReportText;
    std::atomic<int> numRefusedOnAudioThread { 0 };
    juce::CriticalSection errorLock;

    // Serialises finding or making the record of call places, which threads binding their
    // first calls may ask for at once.
    juce::CriticalSection callRecordLock;

    mutable juce::SpinLock resultLock;
    juce::Result lastResult = juce::Result::ok();

    // The owning script processor's list of callable objects, which this one is on while it lives.
    juce::WeakReference<WeakCallbackHolder::CallableObjectManager> callableObjectManager;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptBroadcaster)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptBroadcaster)
};

} // namespace ScriptingObjects
} // namespace orvo

#pragma once

#include <atomic>
#include <map>
#include <memory>

#include "engine/foundation/notification/LockfreeAsyncUpdater.h"
#include "engine/foundation/notification/LockfreeQueue.h"
#include "engine/foundation/notification/SuspendableTimer.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/processors/modulator_chain/ModulationDisplayValue.h"
#include "language/interpreter/OrvoJavascriptEngine.h"
#include "language/interpreter/PendingCallbackCall.h"
#include "language/interpreter/ScriptParameterHandler.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/objects/ScriptInterfaceSource.h"

namespace orvo
{

class JavascriptProcessor;
class MainController;

//==============================================================================
/** The second base of every processor that owns a script interface (the script MIDI processor,
    the script modules and the hardcoded script processors).

    It owns the interface object "Content", keeps the values restored before the script ran,
    turns the processor's attribute interface into operations on the components and routes
    every value change to a macro, a module attribute, an automation slot, a callback of the
    component, a routing cable or the processor's "onControl". Script code from the message
    thread is always queued for the script thread; a change that comes on the audio thread
    (host automation, a learned controller) is handed there without waiting or allocating.
    It is also the script engine's owner.
*/
class ProcessorWithScriptingContent  : public SuspendableTimer::Manager,
                                       public ContentOwner,
                                       public ScriptInterfaceSource
{
public:
    /** The parameter handler that host automation reaches. */
    struct ContentParameterHandler  : public ScriptParameterHandler
    {
        explicit ContentParameterHandler (ProcessorWithScriptingContent& p) : parent (p) {}

        juce::Identifier getParameterId (int index) const override;
        int getParameterIndexForIdentifier (const juce::Identifier& id) const override;
        int getNumParameters() const override;
        void setParameter (int index, float newValue) override;
        float getParameter (int index) const override;

        ProcessorWithScriptingContent& parent;
    };

    /** How many value changes from the audio thread may wait for the script thread. */
    static constexpr int pendingControlQueueSize = 512;

    /** How many controls may each keep their newest change while that queue is full until a
        compile makes room for every control of the interface (sizeControlOverflowToContent);
        a change beyond that room is dropped (and counted).
    */
    static constexpr int minOverflowedControls = 128;

    /** The modulation display of one interface parameter: the query of the module the
        component is connected to, held by a weak reference so that a deleted module gives the
        neutral display instead of a dangling call. Message thread (the interface asks it).
    */
    struct InterfaceQueryFunction  : public ModulationDisplayValue::QueryFunction
    {
        InterfaceQueryFunction (Processor* module, ModulationDisplayValue::QueryFunction::Ptr query);

        /** The wrapped query's answer for the module; the neutral display once it is gone. */
        ModulationDisplayValue getDisplayValue (Processor* p, double sliderValue,
                                                juce::NormalisableRange<double> range) const override;

        /** Forwarded to the wrapped query; false once the module is gone. */
        bool applyIntensityDrag (Processor* p, bool start, double delta) override;

        juce::WeakReference<Processor> module;
        ModulationDisplayValue::QueryFunction::Ptr query;
    };

    static inline const juce::Identifier contentTypeId { "Content" };
    static inline const juce::Identifier customJsonId { "CustomJSON" };

    explicit ProcessorWithScriptingContent (MainController* mc);
    ~ProcessorWithScriptingContent() override;

    //==============================================================================
    void onSuspendStateChanged (bool suspended) override;

    /** The first editor state a script processor adds after the four of every processor. */
    virtual int getCallbackEditorStateOffset() const            { return 4; }

    /** Routes a component's value change (see the cpp for the order). Any thread. */
    void controlCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& controllerValue) override;

    /** The index of the "onControl" snippet. */
    virtual int getControlCallbackIndex() const = 0;

    /** 0 without content, else every node below the content's property tree. */
    int getNumScriptParameters() const;

    //==============================================================================
    /** Makes a new content the processor's; the constructor of each processor calls it once. */
    void initContent();

    ScriptingApi::Content* getScriptingContent() const override     { return content.get(); }

    /** Whether the script runs its onInit or a control callback. Only holders of the script
        lock write it, so that a thread still waiting for the lock cannot change what the one
        running the script sees; anyone may read it.
    */
    bool isInsideCallback() const noexcept                      { return insideCallback.load(); }
    void setInsideCallback (bool isInside) noexcept             { insideCallback.store (isInside); }

    /** 1.0 without content or for an index past the components. */
    float getControlValue (int index) const;

    /** Sets the component's value (radio groups included) and routes it. Any thread: host
        automation calls it on the audio thread.
    */
    void setControlValue (int index, float newValue);

    juce::Identifier getIdentifierForParameterIndex (int parameterIndex) const;
    int getParameterIndexForIdentifier (const juce::Identifier& id) const;

    /** Runs "onControl" or the component's own callback on the calling thread, under the
        script lock.
    */
    void defaultControlCallbackIdle (ScriptingApi::Content::ScriptComponent* component, const juce::var& controllerValue, juce::Result& r);
    void customControlCallbackIdle (ScriptingApi::Content::ScriptComponent* component, const juce::var& controllerValue, juce::Result& r);

    /** While the debug logger logs, the interface script's control changes go into the log. */
    void recordControlChange (ScriptingApi::Content::ScriptComponent* component, const juce::var& controllerValue);

    /** The stored "value" of the restored component of that name, or void. */
    juce::var getRestoredValue (const juce::Identifier& name) const;

    /** Takes the component values of a restored processor state. */
    void restoreContent (const juce::ValueTree& restoredState);

    /** Appends the content's exported values to the processor state. */
    void saveContent (juce::ValueTree& savedState) const;

    ScriptParameterHandler& getContentParameterHandler() noexcept   { return contentParameterHandler; }

    //==============================================================================
    /** With a query: wraps it for the module and stores it for the parameter index, in place
        of an earlier one; without a query: clears the index. Scripting or message thread.
    */
    void setModulationQueryFunction (int parameterIndex, Processor* module, ModulationDisplayValue::QueryFunction::Ptr query) override;

    /** The stored query of the parameter index, or none. */
    ModulationDisplayValue::QueryFunction::Ptr getModulationQueryFunctionForParameter (int parameterIndex) const;

    /** Makes room for the newest overflowed change of every component of the content (never
        less than before), keeping the changes that wait. Not on the audio thread: a compile
        calls it once the script's onInit has made the interface.
    */
    void sizeControlOverflowToContent();

    /** How many value changes from the audio thread found the queue full (none are lost
        unless it was).
    */
    int getNumDroppedControlChanges() const noexcept            { return numDroppedControlChanges.load(); }

    //==============================================================================
    // ContentOwner
    Processor* getContentProcessor() override;
    OrvoJavascriptEngine* getContentScriptEngine() override;
    juce::ValueTree getRestoredContentValues() const override   { return restoredContentValues; }
    juce::ValueTree getContentInterfaceData() const override;
    bool deferPanelRepaint (ScriptingApi::Content::ScriptPanel* panel) noexcept override;

    //==============================================================================
    // ScriptEngineOwner
    MainController* getMainControllerForScripts() override      { return mainController; }
    juce::String getEmbeddedScript (const juce::String& name) override;
    bool isInOnInit() const override;
    void reportScriptError (const juce::String& message) override;

    //==============================================================================
    // ScriptInterfaceSource: what the script handles on this module read of its interface.
    juce::Array<juce::Identifier> getInterfaceComponentIds() const override;
    juce::ValueTree exportInterfaceValues() const override;
    void restoreInterfaceValues (const juce::ValueTree& values) override;
    juce::String getPluginParameterName (int componentIndex) const override;
    void updateConnectedComponentsFromModuleState() override;
    bool isRunningInsideCallback() const override               { return insideCallback.load(); }
    bool isOnAudioThread() const override;
    bool addCallbackJob (std::function<juce::Result()> job, bool highPriority) override;

    /** Audio thread: lists the callback; the message thread queues its waiting calls, as it
        hands on the audio thread's control changes, and reports the refused ones.
    */
    void addWaitingCallback (PendingCallbackCall& call) override;
    bool queueScriptThreadJob (std::function<juce::Result()> job) override;

protected:
    friend class JavascriptProcessor;

    MainController* getMainControllerOfContent() const noexcept     { return mainController; }

    /** The processor as a script processor, or none for the hardcoded ones. */
    JavascriptProcessor* getJavascriptProcessor();

    MainController* mainController;
    std::atomic<bool> insideCallback { false };
    juce::ValueTree restoredContentValues { contentTypeId };
    juce::ReferenceCountedObjectPtr<ScriptingApi::Content> content;

private:
    /** A value change that came on the audio thread, waiting for the message thread to hand
        it to the script thread.
    */
    struct PendingControlChange
    {
        // The component's serial number, looked up in the content's list where the change is
        // handed on: a restore on a loading thread may delete the component meanwhile, and
        // another may then take its address.
        juce::uint64 component = 0;
        double value = 0.0;
        bool custom = false;
    };

    /** The newest change of one control that found the queue full. Only the audio thread
        writes it; its version is odd while it does, and the message thread, which alone
        reads it, marks the version it took as consumed.
    */
    struct OverflowedControlChange
    {
        std::atomic<juce::uint32> version { 0 };
        std::atomic<juce::uint32> consumed { 0 };
        std::atomic<juce::uint64> component { 0 };   // a serial number, looked up in the content
        std::atomic<double> value { 0.0 };
        std::atomic<bool> custom { false };
    };

    /** Audio thread: the change overwrites the control's overflow slot, or takes a consumed
        one; false when every slot holds another control's change still waiting. A resize
        holds it off for the copy of the slots only.
    */
    bool keepNewestOverflowedChange (const PendingControlChange& change) noexcept;

    /** Message thread: forwards the waiting overflowed changes; false when the script thread
        had no room (the rest stay).
    */
    bool forwardOverflowedChanges();

    /** The component of that serial number while the content's list holds it, or none. Not
        on the audio thread (the last reference may go here).
    */
    ScriptingApi::Content::ScriptComponent::Ptr findListedComponent (juce::uint64 serialNumber) const;

    struct ControlChangeForwarder  : public LockfreeAsyncUpdater
    {
        explicit ControlChangeForwarder (ProcessorWithScriptingContent& p) : parent (p) {}
        void handleAsyncUpdate() override;
        ProcessorWithScriptingContent& parent;

        // The change that the script thread's queue had no room for; it goes first at the
        // next update. Message thread only.
        PendingControlChange heldChange;
        bool holdingChange = false;

        /** A change made on the message thread that found the script thread's queue full; it
            keeps the value as it came (a panel's may be an object).
        */
        struct HeldMessageThreadChange
        {
            ScriptingApi::Content::ScriptComponent::Ptr component;
            juce::var value;
            bool custom = false;
        };

        // They wait here in their order and go before the audio thread's at the next update.
        // Message thread only.
        juce::Array<HeldMessageThreadChange> heldMessageThreadChanges;
    };

    /** On the message thread: queues the callback job, or holds it until the script thread
        has made room (also when earlier ones are held, so that the order stays).
    */
    void queueOrHoldControlCallbackJob (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, bool custom);

    void deferControlCallback (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, bool custom);
    /** False when the script thread's queue was full and the job was not queued. */
    bool queueControlCallbackJob (ScriptingApi::Content::ScriptComponent* component, const juce::var& value, bool custom);

    /** Message thread: queues the waiting callback calls and reports the refused ones. */
    void queueWaitingCallbacks();

    /** Lets go of a component taken from the list; on the audio thread the last reference
        goes to the message thread.
    */
    void releaseHeldComponent (ScriptingApi::Content::ScriptComponent::Ptr& c) noexcept;

    /** Message thread: deletes the components the audio thread handed on. */
    void deleteReleasedComponents();

    ContentParameterHandler contentParameterHandler { *this };
    JavascriptProcessor* thisAsJavascriptProcessor = nullptr;
    bool javascriptProcessorResolved = false;

    LockfreeQueue<PendingControlChange> pendingControlChanges { pendingControlQueueSize };
    ControlChangeForwarder controlChangeForwarder { *this };
    std::atomic<int> numDroppedControlChanges { 0 };

    // Components the list let go of while the audio thread held them, chained through
    // themselves (never full); the message thread deletes them.
    std::atomic<ScriptingApi::Content::ScriptComponent*> componentsToRelease { nullptr };

    // Script callbacks with calls from the audio thread (or refused by the pool) waiting.
    PendingCallbackCall::List waitingCallbacks;

    // While set, the audio thread's changes go to the overflow slots, so that none waiting in
    // the queue can arrive after a newer one of its control.
    std::atomic<bool> controlChangesOverflowed { false };
    // The audio thread (which writes them) and the message thread (which takes them) use the
    // slots under the read side; a resize swaps in more under the write side. They only grow,
    // each slot keeping its index.
    SpinReadWriteLock overflowSlotLock;
    std::unique_ptr<OverflowedControlChange[]> overflowedControlChanges { std::make_unique<OverflowedControlChange[]> ((size_t) minOverflowedControls) };
    std::atomic<int> numOverflowedControlSlots { minOverflowedControls };

    // Written by the script (connecting a slider) and read by the interface.
    mutable juce::CriticalSection modulationQueryLock;
    std::map<int, ModulationDisplayValue::QueryFunction::Ptr> modulationQueries;

    JUCE_DECLARE_NON_COPYABLE (ProcessorWithScriptingContent)
};

} // namespace orvo

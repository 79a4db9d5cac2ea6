#pragma once

#include "scripting/broadcasters/BroadcasterTimer.h"
#include "scripting/broadcasters/ScriptBroadcaster.h"
#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/foundation/valuetree/RecursivePropertyListener.h"
#include "engine/foundation/complex_data/ComplexDataUIBase.h"
#include "engine/foundation/complex_data/ComplexDataUIUpdaterBase.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/modules/filters/ProcessorFilterStatistics.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ScriptComponent.h"

namespace orvo
{
class MainController;
class ModulatorSampler;
class ModulatorSamplerSound;
namespace ScriptingApi { class Content; }

namespace ScriptingObjects
{

/** Calls one script function once after a delay, from a message-thread timer, as a job of the
    script thread pool. Used by the delayed targets and by callWithDelay(); freed only through
    BroadcasterTimer::destroy(), which cancels it.
*/
class ScriptBroadcaster::DelayedFunction  : public BroadcasterTimer
{
public:
    DelayedFunction (ScriptBroadcaster* broadcaster, const juce::var& function,
                     const juce::Array<juce::var>& args, int delayInMilliseconds, const juce::var& thisObject);

    /** Waiting for its tick: neither fired nor cancelled. */
    bool isPending() const noexcept         { return ! isCancelled() && ! fired.load(); }

private:
    void tick() override;

    juce::Array<juce::var> args;
    WeakCallbackHolder callback;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    std::atomic<bool> fired { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DelayedFunction)
};

//==============================================================================
/** "Script Callback": calls a function synchronously with the target object as this. */
struct ScriptBroadcaster::ScriptTarget  : public TargetBase
{
    ScriptTarget (ScriptBroadcaster* b, const juce::var& object, const Metadata& m, const juce::var& function);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    WeakCallbackHolder callback;
};

/** "Delayed Callback": every message replaces the pending call, which then runs once with the
    broadcaster's last values after the delay.
*/
struct ScriptBroadcaster::DelayedItem  : public TargetBase
{
    DelayedItem (ScriptBroadcaster* b, const juce::var& object, const Metadata& m, const juce::var& function, int delayMs);
    ~DelayedItem() override;

    juce::Identifier getItemType() const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    /** Cancels the pending call; the broadcaster's engine goes. */
    void cancel();

    bool hasPendingCall() const;

    int delayMs;
    juce::var function;
    juce::WeakReference<ScriptBroadcaster> broadcaster;

private:
    juce::CriticalSection pendingLock;
    DelayedFunction* pending = nullptr;
};

/** "ComponentProperties": sets properties of components, to a function's result or, without
    one, to the message's third value on every component but the sender.
*/
struct ScriptBroadcaster::ComponentPropertyItem  : public TargetBase
{
    ComponentPropertyItem (ScriptBroadcaster* b, const juce::var& components, const juce::Array<juce::Identifier>& propertyIds,
                           const Metadata& m, const juce::var& function);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    juce::Array<juce::Identifier> propertyIds;
    std::unique_ptr<WeakCallbackHolder> callback;
};

/** "ComponentRefreshItem": repaints, triggers or resets components. */
struct ScriptBroadcaster::ComponentRefreshItem  : public TargetBase
{
    /** The refresh modes, from their names; unknownMode does nothing. */
    enum RefreshMode { repaintMode = 0, changedMode, updateFromProcessorMode, loseFocusMode, resetToDefaultMode, unknownMode };

    struct RefCountedTime  : public juce::ReferenceCountedObject
    {
        std::atomic<juce::int64> lastTime { 0 };
    };

    ComponentRefreshItem (ScriptBroadcaster* b, const juce::var& components, const juce::String& refreshType, const Metadata& m);

    static RefreshMode getRefreshMode (const juce::String& refreshType);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    juce::ReferenceCountedArray<RefCountedTime> timeSlots;
    juce::String refreshType;
    RefreshMode refreshMode;
};

/** "ComponentValue": sets components' values, to a function's result or the last value. */
struct ScriptBroadcaster::ComponentValueItem  : public TargetBase
{
    /** The index slot and up to this many of the broadcaster's values reach the function. */
    static constexpr int maxValueArguments = 5;

    ComponentValueItem (ScriptBroadcaster* b, const juce::var& components, const Metadata& m, const juce::var& function);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    std::unique_ptr<WeakCallbackHolder> callback;
};

/** "ModuleParameterSyncer": sets one parameter of a module to the message's last value. */
struct ScriptBroadcaster::ModuleParameterSyncer  : public TargetBase
{
    ModuleParameterSyncer (const Metadata& m, Processor* module, int parameterIndex);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override      { return {}; }
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    juce::WeakReference<Processor> module;
    int parameterIndex;
};

/** "Other Broadcaster": lives in another broadcaster and forwards its messages to the one
    that attached to it.
*/
struct ScriptBroadcaster::OtherBroadcasterTarget  : public TargetBase
{
    OtherBroadcasterTarget (ScriptBroadcaster* holder, ScriptBroadcaster* receiver, const juce::var& transformFunction,
                            bool async, const Metadata& m);

    juce::Identifier getItemType() const override;
    juce::Result callTarget (const juce::Array<juce::var>& args) override;

    /** The receiver, while it exists. It is held weakly only (no target object): broadcasters
        that forward to each other would otherwise keep each other alive for good.
    */
    juce::Array<juce::var> getDebugChildren() const override;

    bool isSync;
    juce::WeakReference<ScriptBroadcaster> holder, receiver;
    WeakCallbackHolder transform;
};

//==============================================================================
/** The other broadcasters this one forwards from; their last values are its current state. */
struct ScriptBroadcaster::OtherBroadcasterListener  : public ListenerBase
{
    OtherBroadcasterListener (const juce::Array<juce::WeakReference<ScriptBroadcaster>>& others, const Metadata& m);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase&) override         { return juce::Result::ok(); }

    juce::Array<juce::WeakReference<ScriptBroadcaster>> others;
};

/** Properties of components: a change arrives as [component, property, value]. */
struct ScriptBroadcaster::ComponentPropertyListener  : public ListenerBase
{
    struct InternalListener
    {
        juce::WeakReference<ConstScriptingObject> component;
        valuetree::PropertyListener listener;
    };

    ComponentPropertyListener (ScriptBroadcaster* b, const juce::Array<juce::var>& components,
                               const juce::Array<juce::Identifier>& propertyIds, const Metadata& m);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    juce::Array<juce::Identifier> propertyIds;

    /** The first property id a component lacks; null when every one is known. */
    juce::Identifier illegalId;
    std::vector<std::unique_ptr<InternalListener>> listeners;
};

/** The visibility of components, their parents' included: [component id, visible]. */
struct ScriptBroadcaster::ComponentVisibilityListener  : public ListenerBase
{
    struct InternalListener
    {
        juce::WeakReference<ConstScriptingObject> component;
        juce::ValueTree tree;
        valuetree::RecursivePropertyListener listener;

        /** The component id and whether it and every parent component are visible. */
        juce::Array<juce::var> getMessage() const;
    };

    ComponentVisibilityListener (ScriptBroadcaster* b, const juce::Array<juce::var>& components, const Metadata& m);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override                     { return (int) listeners.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    std::vector<std::unique_ptr<InternalListener>> listeners;
};

/** Mouse events of components, as [component, event]: the broadcaster is registered as
    their mouse listener for the callback level.
*/
struct ScriptBroadcaster::MouseEventListener  : public ListenerBase
{
    MouseEventListener (ScriptBroadcaster* b, const juce::Array<juce::var>& components, int callbackLevel, const Metadata& m);
    ~MouseEventListener() override;

    /** The level names, in level order; another text is level -1. */
    static int getCallbackLevel (const juce::String& name);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    juce::Result sendCurrentStateTo (TargetBase&) override         { return juce::Result::ok(); }

    juce::WeakReference<ConstScriptingObject> broadcaster;
    juce::Array<juce::WeakReference<ConstScriptingObject>> components;
};

/** Components whose value changes reach the broadcaster as [component, value]: the
    broadcaster is their value listener.
*/
struct ScriptBroadcaster::ComponentValueListener  : public ListenerBase
{
    ComponentValueListener (ScriptBroadcaster* b, const juce::Array<juce::var>& components, const Metadata& m);
    ~ComponentValueListener() override;

    void releaseValueListeners() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override                     { return components.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    // The broadcaster's handle, which the components keep as their value listener.
    CallableObjectHandle::Ptr handle;
    juce::Array<juce::WeakReference<ConstScriptingObject>> components;
};

/** The buttons of one radio group: a button switched on sends its position, and every
    message switches on the button at the position of its first value.
*/
struct ScriptBroadcaster::RadioGroupListener  : public ListenerBase
{
    RadioGroupListener (ScriptBroadcaster* b, int radioGroupIndex, const Metadata& m);
    ~RadioGroupListener() override;

    void releaseValueListeners() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override                     { return 1; }
    juce::Array<juce::var> getInitialMessage (int) const override  { return { selectedIndex.load() }; }
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    /** Switches the button at that position on and the others off. */
    void setSelectedIndex (int index);

    /** The position of the button, -1 when it is none of the group's. */
    int indexOf (const juce::var& component) const;

    std::atomic<int> selectedIndex { -1 };
    int radioGroupIndex;
    juce::WeakReference<ScriptBroadcaster> broadcaster;
    // The broadcaster's handle, which the buttons keep as their value listener.
    CallableObjectHandle::Ptr handle;
    juce::Array<juce::WeakReference<ConstScriptingObject>> buttons;
};

/** The interface size, as [width, height], from the content's size broadcaster. */
struct ScriptBroadcaster::InterfaceSizeListener  : public ListenerBase
{
    InterfaceSizeListener (ScriptBroadcaster* b, const Metadata& m);
    ~InterfaceSizeListener() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override       { return getInitialMessage (0); }
    int getNumInitialMessages() const override                     { return 1; }
    juce::Array<juce::var> getInitialMessage (int) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override  { return target.callTarget (getInitialMessage (0)); }

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    std::atomic<int> width { 0 }, height { 0 };
    juce::WeakReference<ScriptingApi::Content> content;
};

/** Parameters (or the bypass state) of modules: a change arrives as
    [processorId, parameter, value], one ProcessorListener per module.
*/
struct ScriptBroadcaster::ModuleParameterListener  : public ListenerBase
{
    struct ProcessorListener  : public Processor::AttributeListener,
                                public Processor::BypassListener
    {
        ProcessorListener (ScriptBroadcaster* b, Processor* module, const juce::Array<int>& indexes,
                           const juce::Identifier& specialId, bool useNumbers);
        ~ProcessorListener() override;

        void attributeChanged (Processor* p, juce::uint16 attributeIndex) override;
        void bypassStateChanged (Processor* p, bool isBypassed) override;

        /** [module id, special id, 1.0 or 0.0]; empty without a special id or module. */
        juce::Array<juce::var> getSpecialMessage() const;

        /** [module id, parameter, current value] for a watched parameter. */
        juce::Array<juce::var> getParameterMessage (int watchedIndex, bool byName) const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> module;
        juce::var moduleId;
        juce::Array<juce::uint16> indexes;
        juce::Array<juce::var> parameterIds;
        juce::Array<float> lastValues;
        juce::Identifier specialId;
        bool useNumbers;
    };

    ModuleParameterListener (const Metadata& m)  : ListenerBase (m) {}

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    std::vector<std::unique_ptr<ProcessorListener>> listeners;
};

/** The routing matrices of modules: a change arrives as [processorId, matrix object]. */
struct ScriptBroadcaster::RoutingMatrixListener  : public ListenerBase
{
    struct MatrixListener  : public SafeChangeListener
    {
        MatrixListener (ScriptBroadcaster* b, Processor* module);
        ~MatrixListener() override;

        void changeListenerCallback (SafeChangeBroadcaster*) override;
        juce::Array<juce::var> getMessage() const               { return { moduleId, matrix }; }

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::var moduleId;
        juce::var matrix;
        juce::WeakReference<Processor> module;
    };

    explicit RoutingMatrixListener (const Metadata& m)  : ListenerBase (m) {}

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    int getNumInitialMessages() const override                     { return (int) listeners.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    std::vector<std::unique_ptr<MatrixListener>> listeners;
};

/** Complex data objects (tables, slider packs, audio files, ...) of modules: a change of the
    content (as its Base64 text) or of the display position arrives as [processorId, index, value].
*/
struct ScriptBroadcaster::ComplexDataListener  : public ListenerBase
{
    struct Item  : public ComplexDataUIUpdaterBase::EventListener
    {
        Item (ScriptBroadcaster* b, Processor* module, ComplexDataUIBase* data, int index, bool displayEvents);
        ~Item() override;

        void onComplexDataEvent (ComplexDataUIUpdaterBase::EventType t, juce::var newValue) override;

        /** [processorId, index, display position or Base64 content]. */
        juce::Array<juce::var> getMessage() const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::var moduleId;
        int index;
        bool displayEvents;
        juce::WeakReference<ComplexDataUIBase> data;
    };

    ComplexDataListener (const juce::String& typeText, const Metadata& m)  : ListenerBase (m), typeId (typeText.isNotEmpty() ? typeText : juce::String ("ComplexData")) {}

    juce::Identifier getItemType() const override                  { return typeId; }
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    int getNumInitialMessages() const override                     { return (int) items.size(); }
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    juce::Identifier typeId;
    std::vector<std::unique_ptr<Item>> items;
};

/** Events of equalisers ("BandAdded", "BandRemoved", "BandSelected", "FFTEnabled"), as
    [eventType, value].
*/
struct ScriptBroadcaster::EqListener  : public ListenerBase
{
    struct InternalListener
    {
        InternalListener (ScriptBroadcaster* b, ProcessorFilterStatistics* statistics, const juce::StringArray& eventTypes);
        ~InternalListener();

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::ReferenceCountedObjectPtr<ProcessorFilterStatistics> statistics;
        juce::StringArray eventTypes;

        JUCE_DECLARE_WEAK_REFERENCEABLE (InternalListener)
    };

    explicit EqListener (const Metadata& m)  : ListenerBase (m) {}

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override       { return {}; }
    juce::Result sendCurrentStateTo (TargetBase&) override         { return juce::Result::ok(); }

    std::vector<std::unique_ptr<InternalListener>> listeners;
};

/** The sample maps of samplers: loads and clears ("SampleMapChanged", with the map's
    reference), changes of the sample count ("SamplesAddedOrRemoved") and changes of watched
    sample properties ("SampleChanged", with { sound, id, value }), as
    [eventType, samplerId, data].
*/
struct ScriptBroadcaster::SamplemapListener  : public ListenerBase
{
    /** One wanted event: 0 map changed, 1 samples added or removed, 2 a sample property
        (its id and its index in the sampler's property list).
    */
    struct EventType
    {
        int type = 0;
        juce::Identifier propertyId;
        int propertyIndex = -1;
    };

    struct SamplemapListenerItem  : public SampleMap::Listener
    {
        SamplemapListenerItem (ScriptBroadcaster* b, ModulatorSampler* sampler, const juce::Array<EventType>& events);
        ~SamplemapListenerItem() override;

        void sampleMapLoaded (PooledFileReference referenceOfLoadedMap) override;
        void sampleCountChanged() override;
        void sampleMapCleared() override;
        void samplePropertyChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& newValue) override;

        /** The event kinds of sendMessage(). */
        enum EventKind { sampleMapChanged = 0, samplesAddedOrRemoved, sampleChanged, numEventKinds };

        /** Sends [event name, sampler id, value] to the broadcaster (asynchronously) when it
            still exists and this item listens to that kind; other kinds are ignored.
        */
        void sendMessage (int eventKind, const juce::var& value);

        juce::Array<juce::var> getMapMessage() const;
        juce::Array<juce::var> getCountMessage() const;

        juce::WeakReference<ScriptBroadcaster> broadcaster;
        juce::WeakReference<Processor> sampler;
        juce::var samplerId;
        bool mapEvents = false, countEvents = false, propertyEvents = false;
        juce::Array<juce::Identifier> propertyIds;
        juce::Array<juce::var> propertyIndexes;
    };

    /** Makes the value of the "sound" key of a property event. Without one set, the key
        holds the script's "Sample" object of the sound; tests put their own in.
    */
    using SoundObjectFactory = std::function<juce::var (ScriptEngineOwner*, ModulatorSampler*, ModulatorSamplerSound*)>;
    static void setSoundObjectFactory (SoundObjectFactory f);

    explicit SamplemapListener (const Metadata& m)  : ListenerBase (m) {}

    /** The events of one value or an array: the two event names, or an index into the
        sampler's sample properties. Anything else anywhere leaves no event at all.
    */
    static juce::Array<EventType> parseEventTypes (const juce::var& eventTypes);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    int getNumInitialMessages() const override;
    juce::Array<juce::var> getInitialMessage (int index) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    std::vector<std::unique_ptr<SamplemapListenerItem>> items;
};

/** The offline-rendering state of the instrument, as [isNonRealtime], sent synchronously. */
struct ScriptBroadcaster::NonRealtimeSource  : public ListenerBase
{
    NonRealtimeSource (ScriptBroadcaster* b, MainController* mc, const Metadata& m);
    ~NonRealtimeSource() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override   { return target.callTarget (getDebugChildren()); }

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    MainController* mainController;
};

/** The sample rate and block size, as [sampleRate, blockSize]. */
struct ScriptBroadcaster::ProcessingSpecSource  : public ListenerBase
{
    ProcessingSpecSource (ScriptBroadcaster* b, MainController* mc, const Metadata& m);
    ~ProcessingSpecSource() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override       { return lastMessage(); }
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result sendCurrentStateTo (TargetBase& target) override  { return target.callTarget (lastMessage()); }

    juce::Array<juce::var> lastMessage() const                      { return { sampleRate.load(), blockSize.load() }; }

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    MainController* mainController;
    std::atomic<double> sampleRate { 0.0 };
    std::atomic<int> blockSize { 0 };
};

/** A popup menu on components: a click with the chosen button opens it, and the chosen item
    arrives as [component, menuItemIndex]. The entries are item texts with the menu markup:
    "**" starts a header and "__" a separator (neither counts as an item), "::" places an item
    in a submenu, "~~" marks it disabled and "{DYNAMIC}" is replaced by the item's dynamic text.
    The state function ("active", "enabled" or "text" and the item index) decides each item's
    tick, whether it can be chosen and its dynamic text; its answers are kept here, so that the
    menu is built on the message thread without a script call. The components hold the menu as
    a mouse-listener entry of the broadcaster: its functions answer the tick and the enabled
    state by item index and the entry text (marker replaced) by position in the list.
*/
struct ScriptBroadcaster::ContextMenuListener  : public ListenerBase
{
    /** The mouse buttons that open the menu, as the entry's modifier flags. */
    static constexpr int leftClickTrigger = juce::ModifierKeys::leftButtonModifier;
    static constexpr int rightClickTrigger = juce::ModifierKeys::rightButtonModifier;

    /** The mouse callback level of a menu entry ("Context Menu"). */
    static constexpr int menuCallbackLevel = 1;

    /** How long the entry waits before it shows the menu, so that the click ends first. */
    static constexpr int menuDelayMs = 60;

    ContextMenuListener (ScriptBroadcaster* b, const juce::Array<juce::var>& components, const juce::var& stateFunction,
                         const juce::StringArray& itemList, const Metadata& m, bool useLeftClick);
    ~ContextMenuListener() override;

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    juce::Result sendCurrentStateTo (TargetBase&) override         { return juce::Result::ok(); }

    /** Asks the state function for every item's tick, enabled state and dynamic text; a
        function that cannot be called leaves false, false and "". Script thread.
    */
    void refresh();

    /** The entries that are items: neither headers nor separators. */
    int getNumItems() const noexcept;

    /** False past the items. Any thread. */
    bool isTicked (int index) const;
    bool isEnabled (int index) const;

    /** The item's entry with "{DYNAMIC}" replaced by its dynamic text; "" past the items. */
    juce::String getItemText (int index) const;

    /** Whether the entry text is a header ("**") or a separator ("__"), which are no items. */
    static bool isHeaderOrSeparator (const juce::String& entry);

    /** Hands over the state function, leaving the source with none: at the engine's end, so
        that a function that calls the broadcaster through a const variable does not keep
        the broadcaster alive.
    */
    WeakCallbackHolder releaseStateFunction();

    /** Whether the entry is one this kind of source put into a component. */
    static bool isContextMenuEntry (const ScriptingApi::Content::ScriptComponent::MouseListenerEntry& e);

    /** Removes the listener's context-menu entries (true) or its other mouse entries (false)
        from the component; the entries of other listeners stay as they are.
    */
    static void removeEntries (ScriptingApi::Content::ScriptComponent* sc, ConstScriptingObject* listener, bool contextMenuEntries);

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::Array<juce::WeakReference<ConstScriptingObject>> components;
    juce::StringArray itemList;
    WeakCallbackHolder stateFunction;

private:
    /** The kept answers. The menu entries' functions hold them as well: a menu built on the
        message thread while the script thread removes the source still reads live state.
    */
    struct State  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<State>;

        explicit State (const juce::StringArray& items);

        bool isTicked (int index) const;
        bool isEnabled (int index) const;

        /** The entry at the position in the list with its marker replaced; "" past the end. */
        juce::String getEntryText (int position) const;

        const juce::StringArray itemList;

        // Per entry: its item index (the items before it); per item: its entry's position.
        juce::Array<int> itemIndexOfEntry, entryOfItem;

        // Cleared when the source goes: its menus have no items from then on.
        std::atomic<bool> alive { true };

        mutable juce::SpinLock lock;
        juce::Array<bool> ticked, enabled;
        juce::StringArray texts;
    };

    struct StateReader;
    static juce::var makeStateReader (State::Ptr state, juce::var (*read) (const State&, int));

    /** Whether this source put the entry in: a later source of the same broadcaster replaces
        it on the components they share.
    */
    bool isOwnEntry (const ScriptingApi::Content::ScriptComponent::MouseListenerEntry& e) const;

    State::Ptr state;
};

/** The places in the script that send messages or assign arguments; only the debug
    display reads them.
*/
struct ScriptBroadcaster::ScriptCallListener  : public ListenerBase
{
    struct ScriptCallItem  : public juce::ReferenceCountedObject
    {
        using Ptr = juce::ReferenceCountedObjectPtr<ScriptCallItem>;

        ScriptCallItem (ScriptEngineOwner* p, const juce::Identifier& method, const DebugableObjectBase::Location& l)
            : processor (p), methodName (method.toString()), location (l) {}

        bool active = false;
        int callCounter = 0;
        juce::WeakReference<ScriptEngineOwner> processor;
        juce::String methodName;
        DebugableObjectBase::Location location;
    };

    static constexpr juce::uint32 colour = 0xffc65638;

    explicit ScriptCallListener (const Metadata& m);

    juce::Identifier getItemType() const override;
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;
    juce::Result sendCurrentStateTo (TargetBase&) override         { return juce::Result::ok(); }

    /** Adds the place unless it is known; false when it was. */
    bool addCall (ScriptEngineOwner* p, const juce::Identifier& method, const DebugableObjectBase::Location& l);

    juce::ReferenceCountedArray<ScriptCallItem> items;

private:
    mutable juce::SpinLock itemLock;
};

/** An engine object that took the broadcaster as its callback; its type is the callback id. */
struct ScriptBroadcaster::DebugableObjectListener  : public ListenerBase
{
    DebugableObjectListener (ScriptBroadcaster* b, DebugableObjectBase* caller, const juce::Identifier& callbackId);

    juce::Identifier getItemType() const override                  { return callbackId; }
    juce::Array<juce::var> getDebugChildren() const override;
    void registerSpecialBodyItems (ComponentWithPreferredSize::BodyFactory& factory, const BodyContext& context) const override;

    /** The broadcaster's last values, when all are defined. */
    juce::Result sendCurrentStateTo (TargetBase& target) override;

    juce::WeakReference<ScriptBroadcaster> broadcaster;
    juce::WeakReference<DebugableObjectBase> caller;
    juce::Identifier callbackId;
};

} // namespace ScriptingObjects
} // namespace orvo

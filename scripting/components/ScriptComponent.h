#pragma once

#include "engine/foundation/dispatch/Listener.h"
#include "engine/foundation/dispatch/SingleValueSource.h"
#include "engine/foundation/notification/SafeChangeBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/UpdateDispatcher.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/RestorableObject.h"
#include "scripting/components/AudioPropertyHandOver.h"
#include "scripting/components/Content.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/CallableObjectHandle.h"
#include "language/interpreter/ScriptingObject.h"
#include "language/interpreter/WeakCallbackHolder.h"
#include "ui/controls/MacroControlledObject.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvo
{

class ContentOwner;
class Processor;
class ScriptComponentWrapperFactory;
class ScriptCreatedComponentWrapper;

namespace ScriptingApi
{

/** The base of every component that an interface script creates through "Content".

    A component is a script object with a name, an ordered list of named properties (29 common
    ones, then its type's own from index 29 on; the wrappers read them by position), a default
    for each and one value. The properties that differ from their defaults live in a value tree
    below the Content's property tree; the on-screen wrapper listens to it, so storing a property
    is how a script change reaches the screen. The value lives here: setting it queues one
    coalesced screen update on the main controller's update dispatcher.

    Properties are read and written on the scripting or the message thread. getValue() and
    setValue() may also run on the audio thread (MIDI callbacks): every write is serialised
    under the write side of the value lock and every read takes its read side, both spin locks
    that neither allocate nor block in the system.
*/
class Content::ScriptComponent  : public RestorableObject,
                                  public ConstScriptingObject,
                                  public AssignableObject,
                                  public SafeChangeBroadcaster,
                                  public dispatch::ListenerOwner,
                                  public UpdateDispatcher::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

    /** The indices of the common properties; each type's own start at numProperties. */
    struct Properties
    {
        enum Index
        {
            text = 0,
            visible,
            enabled,
            locked,
            x,
            y,
            width,
            height,
            min,
            max,
            defaultValue,
            tooltip,
            bgColour,
            itemColour,
            itemColour2,
            textColour,
            macroControl,
            saveInPreset,
            isPluginParameter,
            pluginParameterName,
            pluginParameterGroup,
            deferControlCallback,
            isMetaParameter,
            linkedTo,
            automationID,
            useUndoManager,
            parentComponent,
            processorId,
            parameterId,
            numProperties
        };
    };

    static constexpr int numCommonProperties = Properties::numProperties;

    /** The id of a common property by its index; the null identifier outside 0..28. */
    static juce::Identifier getCommonPropertyId (int index);

    //==============================================================================
    /** Finds or creates the property tree (the child of the Content's tree whose "id" is the
        name; a new "Component" tree for an empty name), registers the 29 common ids with their
        defaults and the common script methods. The types add their ids, defaults and methods
        after it, and may declare numConstants constants.
    */
    ScriptComponent (ContentOwner* owner, const juce::Identifier& name, int numTypeConstants = 0);
    ~ScriptComponent() override;

    //==============================================================================
    const juce::Identifier& getName() const noexcept                { return name; }
    juce::String getNameAsString() const                            { return name.toString(); }

    Content* getParentContent() const noexcept                      { return parent.get(); }
    ContentOwner* getContentOwner() const noexcept;

    /** The type name ("ScriptSlider"...), the "type" of the saved form; empty for the base. */
    juce::Identifier getObjectName() const override                 { return {}; }
    juce::String getDebugName() const override                      { return name.toString(); }
    /** The watch table's value column: the current value as text (a label's text, a knob's number). */
    juce::String getDebugValue() const override                     { return getValue().toString(); }
    /** The debugger's double click selects this component in the interface editor, unless the
        clicked view lies in a panel connected to a module.
    */
    void doubleClickCallback (const juce::MouseEvent& e, juce::Component* clickedComponent) override;

    /** The debugger's source reference: where in the script the component was created (file
        and character position); empty for components no script call created.
    */
    Location getLocation() const override;

    /** Set by the content when an add call creates the component, or finds it made by an
        earlier compile; generation is the content's count of init callbacks.
    */
    void setCreationLocation (const Location& where, int generation);
    int getCreationGeneration() const noexcept                      { return creationGeneration; }

    //==============================================================================
    /** The id at a property index, a null identifier past the end. */
    juce::Identifier getIdFor (int index) const;
    int getNumIds() const noexcept                                  { return propertyIds.size(); }

    /** The index of the id in the property list, or -1. */
    int getIndexForId (const juce::Identifier& id) const            { return propertyIds.indexOf (id); }

    bool hasProperty (const juce::Identifier& id) const             { return propertyIds.contains (id); }
    bool isPropertyDeactivated (const juce::Identifier& id) const   { return deactivatedProperties.contains (id); }

    /** The stored value, else the default, else undefined. */
    juce::var getScriptObjectProperty (const juce::Identifier& id) const;
    juce::var getScriptObjectProperty (int index) const             { return getScriptObjectPropertyByIndex (index); }
    juce::var getScriptObjectPropertyByIndex (int index) const;

    /** Stores a property by the storing rule: a value equal to its default is removed from the
        tree (position properties excepted); without notify an existing entry is replaced in
        place and no listener is told.
    */
    void setScriptObjectPropertyByIndex (int index, const juce::var& newValue, bool notify);

    /** The property-change dispatch: runs the side effect of the id, then stores the value.
        The types override it for their own ids and call this for the others.
    */
    virtual void setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify = true);
    void setScriptObjectPropertyByIndexWithChangeMessage (int index, const juce::var& newValue);

    /** Script "set": the dispatch, with notification only after the init callback. A name that
        is not a property does nothing.
    */
    void set (const juce::String& propertyName, const juce::var& newValue);

    /** Script "get": the stored value, else the default, else undefined. */
    juce::var get (const juce::String& propertyName) const;

    /** The names of the properties that are not deactivated, in list order. */
    juce::var getAllProperties() const;

    /** Applies the properties of a script object, the priority ones first; anything else than
        an object does nothing.
    */
    void setPropertiesFromObject (const juce::var& object);

    juce::ValueTree getPropertyValueTree() const                    { return propertyTree; }

    /** The lock of the interface's property trees (the Content's, or the component's own
        without one): stores take its write side, reads its read side; a listener of the tree
        on another thread than the script's adds and removes itself under the write side.
    */
    const std::shared_ptr<SpinReadWriteLock>& getPropertyLock() const noexcept   { return propertyLock; }
    void setPropertyValueTree (const juce::ValueTree& v)            { propertyTree = v; updateHostParameterName(); }

    /** The "pluginParameterName" as a host reads it on any thread, its audio thread too: a copy
        under a lock of its own, which the writers take only to swap a copy made before.
    */
    juce::String getHostParameterName() const;
    const juce::NamedValueSet& getDefaultProperties() const noexcept { return defaultValues; }

    //==============================================================================
    /** Script changes of properties are recorded for the interface designer. */
    void recordScriptChangedProperty (const juce::Identifier& id);
    const juce::Array<juce::Identifier>& getScriptChangedProperties() const noexcept { return scriptChangedProperties; }
    void clearScriptChangedProperties()                             { scriptChangedProperties.clearQuick(); }

    /** The designer's locate operation: recording this id throws "Here...". */
    void setSearchedProperty (const juce::Identifier& id)           { searchedProperty = id; }

    /** Switches the recording off for its lifetime. */
    struct ScriptChangeRecordingSuspender
    {
        explicit ScriptChangeRecordingSuspender (ScriptComponent* c);
        ~ScriptChangeRecordingSuspender();

        juce::WeakReference<ScriptComponent> component;
        bool previous = true;
    };

    //==============================================================================
    // AssignableObject: subscripts address the properties by index.
    juce::var getAssignedValue (int index) const override;
    void assign (int index, const juce::var& newValue) override;

    /** The index of the property named by the key, skipping deactivated ids; -1 when none. */
    int getCachedIndex (const juce::var& key) const override;

    //==============================================================================
    /** The value (a copy taken under the read side of the value lock). Any thread. */
    virtual juce::var getValue() const;

    /** Sets the value, passes it to the linked components, queues the screen update and tells
        the value listener. Any thread: writers are serialised under the value lock.
    */
    virtual void setValue (const juce::var& newValue);

    virtual void setValueNormalized (double normalizedValue)        { setValue (normalizedValue); }
    virtual double getValueNormalized() const                       { return (double) getValue(); }

    /** Sets the processor attribute of this component through the control undo manager; on
        the audio thread the change is made on the message thread.
    */
    void setValueWithUndo (const juce::var& newValue);

    /** Sets the type's default value; the base sets the int 0. */
    virtual void resetValueToDefault()                              { setValue (0); }

    /** Makes the value undefined and lets the views update, without telling the script, the
        linked components or the value listeners: the engine that set it is going away.
    */
    void resetValue();

    /** The listener that sets the value from a single value source of the dispatch library
        (none without a main controller); whoever connects the component registers it.
    */
    dispatch::SingleValueSource<float>::Listener* getValueSourceListener() noexcept  { return valueSourceListener.get(); }

    //==============================================================================
    /** The saved form: a "Control" tree with "type", "id" and "value" (objects as "JSON..."). */
    juce::ValueTree exportState() const override;

    /** Restores the value of the saved form: "JSON..." texts as objects, anything else as a
        sanitised number.
    */
    void restoreState (const juce::ValueTree& v) override;

    //==============================================================================
    /** The choices the interface designer offers for a property. */
    virtual juce::StringArray getOptionsForProperty (const juce::Identifier& id) const;

    /** The on-screen wrapper of the type for a content component and the index. */
    virtual ScriptCreatedComponentWrapper* createComponentWrapper (ScriptComponentWrapperFactory& factory, int index) = 0;

    /** Cancels a pending control callback and drops the local look-and-feel. */
    virtual void clearScriptReferences();

    /** Turns the value into display text for macros and plug-in parameters. */
    virtual ValueToTextConverter getValueToTextConverter() const    { return {}; }

    /** Only components with an automatable value become host parameters. */
    virtual bool hasAutomatableValue() const                        { return false; }

    /** "enabled" as bool. */
    virtual bool isClickable() const;
    bool isEnabled() const                                          { return isClickable(); }

    /** Puts the type's hidden properties into the deactivated list; the base hides
        "isPluginParameter".
    */
    virtual void handleDefaultDeactivatedProperties();

    virtual void stopTimer()                                        {}

    /** The script value that stands for an on-screen sub-component; the base is itself. */
    virtual juce::var getSubComponentReference (ScriptComponent* component)     { return juce::var (component); }

    /** What a mouse listener of the component hands the script for an event that came from
        this on-screen component (the control or one of its children): the component itself,
        unless the type stands for its parts with objects of their own.
    */
    virtual juce::var getMouseEventObject (juce::Component* eventComponent)
    {
        juce::ignoreUnused (eventComponent);
        return juce::var (this);
    }

    //==============================================================================
    /** Script "getChildComponents": the components at or below this one's tree, itself excluded. */
    juce::var getChildComponents() const;

    /** Script "getLocalBounds": (r, r, width - 2r, height - 2r), sizes at least 0. */
    juce::var getLocalBounds (float reduceAmount) const;

    //==============================================================================
    // Callbacks, focus, keys and z-order.

    /** Runs the control callback for the current value. */
    virtual void changed();
    void setControlCallback (const juce::var& controlFunction);
    void setKeyPressCallback (const juce::var& keyboardFunction);
    void setConsumedKeyPresses (const juce::var& keys);
    void grabFocus();
    void loseFocus();
    void setZLevel (const juce::String& zLevel);
    void fadeComponent (bool shouldBeVisible, int milliseconds);
    virtual void sendRepaintMessage();

    /** Tells the value listener (the broadcasters' component listener); setValue() calls it. */
    void sendValueListenerMessage();

    //==============================================================================
    // Colours, look-and-feel and style sheets.

    void setColour (int colourId, int colourAs32bitHex);
    void setLocalLookAndFeel (const juce::var& lookAndFeel);
    void setStyleSheetProperty (const juce::String& variableId, const juce::var& value, const juce::String& type);
    void setStyleSheetClass (const juce::String& classIds);
    void setStyleSheetPseudoState (const juce::String& pseudoClassState);

    //==============================================================================
    // Position, visibility and hierarchy.

    void setPosition (int x, int y, int w, int h);
    void showControl (bool shouldBeVisible);
    int getGlobalPositionX() const;
    int getGlobalPositionY() const;
    virtual bool isShowing (bool checkParents = true) const;

    //==============================================================================
    // Callbacks, focus, keys and z-order: the delivery of the control callback, the value
    // listener, key presses and focus reports, z-levels, fades, repaints, sub-components
    // and the mouse listeners of the broadcasters (ScriptComponentCallbacks.cpp).

    class SubComponentNotifier;
    class AsyncControlCallbackSender;
    class AsyncValueUpdater;

    /** Told that a script asks to change the component's z-order or keyboard focus; the
        on-screen wrapper implements it and registers with the component it shows.
    */
    class ZLevelListener
    {
    public:
        virtual ~ZLevelListener() = default;

        /** The new level: 0 "Back", 1 "Default", 2 "Front", 3 "AlwaysOnTop". */
        virtual void zLevelChanged (int newLevel) = 0;
        virtual void wantsToLoseFocus() {}
        virtual void wantsToGrabFocus() {}

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (ZLevelListener)
    };

    /** Told which on-screen sub-components the component (a dynamic container) added or removed. */
    class SubComponentListener
    {
    public:
        virtual ~SubComponentListener() = default;

        virtual void subComponentAdded (ScriptComponent* newComponent) = 0;
        virtual void subComponentRemoved (ScriptComponent* componentAboutToVanish) = 0;

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (SubComponentListener)
    };

    /** A listener that a broadcaster attached to the component's mouse events; the wrapper
        reads the entries and calls their functions.
    */
    struct MouseListenerEntry
    {
        juce::WeakReference<ConstScriptingObject> listener;
        // What the interface calls the listener through, when it is a callable object.
        CallableObjectHandle::Ptr callable;
        int callbackLevel = 0;
        juce::var functions[4];
        int settings[2] = { 0, 0 };
    };

    /** The z-level names, index order: "Back", "Default", "Front", "AlwaysOnTop". */
    static const juce::StringArray& getZLevelNames();

    /** The current z-level index (1 "Default" at first). */
    int getZLevel() const noexcept                                  { return currentZLevel; }
    void addZLevelListener (ZLevelListener* listener);
    void removeZLevelListener (ZLevelListener* listener);

    /** Cancels a queued control callback and clears its pending mark. */
    void cancelPendingControlCallback();

    /** Keeps the handle of a callable script object and sends it the current value. The
        object is called under the script lock and through its handle, so that one going on a
        thread refused that lock is never called while it goes.
    */
    void setValueListener (juce::ReferenceCountedObject* callableObject);

    /** Forgets the value listener if it is the one of this handle. */
    void removeValueListener (const CallableObjectHandle* handle);

    /** The callable object that hears the value changes, none when there is none or it has
        gone: only to compare with, never to call.
    */
    WeakCallbackHolder::CallableObject* getValueListener() const noexcept;

    /** Called by the wrapper on the message thread: true when the key is consumed. The key-press
        callback itself runs later as a job of the script thread pool.
    */
    bool handleKeyPress (const juce::KeyPress& key);

    /** Called by the wrapper on the message thread; the key-press callback runs at once with
        { isFocusChange: true, hasFocus }.
    */
    void handleFocusChange (bool hasFocus);

    /** True while the key-press callback's function and owner exist. */
    bool hasLiveKeyboardCallback() const;

    /** 0 the registered keys only, 1 "all", 2 "all_nonexclusive". */
    int getConsumedKeyMode() const noexcept                         { return consumedKeyMode; }
    const juce::Array<juce::KeyPress>& getRegisteredKeys() const noexcept { return registeredKeys; }

    void addSubComponentListener (SubComponentListener* listener);
    void removeSubComponentListener (SubComponentListener* listener);

    /** Queues a sub-component change; synchronous notification delivers it at once. */
    void sendSubComponentChangeMessage (ScriptComponent* subComponent, bool wasAdded, juce::NotificationType notification);

    /** The broadcasters' mouse listeners: dead entries are dropped before a new one goes in. */
    void addMouseListener (ConstScriptingObject* listener, int callbackLevel,
                           const juce::var& f1, const juce::var& f2, const juce::var& f3, const juce::var& f4,
                           int setting1, int setting2);
    void removeMouseListener (ConstScriptingObject* listener);

    /** Takes off, in one step, the entries the function picks; the others keep their order. */
    void removeMouseListenersIf (const std::function<bool (const MouseListenerEntry&)>& shouldRemove);

    /** A copy: the interface reads the entries on the message thread while the script changes them. */
    juce::Array<MouseListenerEntry> getMouseListeners() const;

    /** Tell the wrapper to repaint (true) and to fade (time in ms, target visibility). */
    LambdaBroadcaster<bool> repaintBroadcaster;
    LambdaBroadcaster<int, bool> fadeBroadcaster;

    //==============================================================================
    // Colours, look-and-feel and style sheets (ScriptComponentLookAndFeel.cpp).

    juce::var getLocalLookAndFeel() const                           { return localLookAndFeel; }

    /** The look-and-feel the wrapper owns for its component: none without a scripted
        look-and-feel; a style-sheet one keeps every colour and default stored from then on.
        Message thread.
    */
    std::unique_ptr<juce::LookAndFeel> createLocalLookAndFeel (juce::Component* contentComponent, juce::Component* onScreenComponent);

    /** "." and the lower-case type name: the class every style sheet of the type selects. */
    juce::String getTypeClass() const;

    /** The "ComponentStyleSheetProperties" tree: "class" and the script's variables. */
    juce::ValueTree getStyleSheetProperties() const                 { return styleSheetProperties; }

    /** The pseudo-class flags of the style-sheet engine that the script set. */
    int getStyleSheetPseudoState() const noexcept                   { return pseudoState.load(); }

    //==============================================================================
    // Position, visibility and hierarchy (ScriptComponentHierarchy.cpp).

    juce::Rectangle<int> getPosition() const;
    int getWidth() const;
    int getHeight() const;

    /** The components whose trees lie below this one's, in the Content's list order. */
    juce::Array<ScriptComponent*> getChildScriptComponents() const;

    /** True when the parent tree is another component's. */
    bool hasParentComponent() const;
    ScriptComponent* getParentScriptComponent() const;

    /** Asks every panel at or below this component to repaint. */
    void repaintChildPanels();

    //==============================================================================
    // Connections: a module attribute, a routing cable, a macro, a custom automation slot,
    // a linked component.

    /** The macro slots a component can drive. */
    static constexpr int numMacroSlots = 8;

    /** Script "addToMacroControl": slots 0 to 7; a negative index means no macro. An index
        past the last slot is refused and the macro stays as it was.
    */
    void addToMacroControl (int newMacroIndex);

    /** Reads the connected attribute (or bypass, enabled, intensity) into the value, without
        running the control callback.
    */
    void updateValueFromProcessorConnection();

    /** The macro slot (0 to 7) the component drives, -1 for none. Any thread. */
    virtual int getMacroIndex() const;

    /** Guards the macro's call back into the component. */
    bool isMacroRecursion() const noexcept                          { return macroRecursion; }
    void setMacroRecursion (bool isRecursion) noexcept              { macroRecursion = isRecursion; }

    /** The connected module ("processorId") and attribute ("parameterId", -1 for none;
        -2 intensity, -3 bypass, -4 enabled). Any thread.
    */
    virtual Processor* getConnectedProcessor() const;
    virtual int getConnectedParameterIndex() const;

    /** A module exists and a parameter of it is selected. */
    bool isConnectedToProcessor() const;

    /** "processorId" is "GlobalCable" and "parameterId" names an existing routing cable. */
    bool isConnectedToGlobalCable() const;

    /** The component's attachment to a routing cable (made while "processorId" is
        "GlobalCable"): a source of the cable that shows in its target list.
    */
    class GlobalCableConnection;

    /** The custom automation slot ("automationID") the component is connected to. Any thread. */
    virtual MainController::UserPresetHandler::CustomAutomationData::Ptr getCustomAutomation() const;

    /** Sends the value into the connected routing cable; false without one. */
    virtual bool sendValueToGlobalCable (float value);

    /** The component whose value this one mirrors ("linkedTo"), or none. Any thread. */
    virtual ScriptComponent* getLinkedComponent() const;

    /** The components that mirror this one: added once, removed with every reference. */
    virtual void addLinkedTarget (ScriptComponent* target);
    virtual void removeLinkedTarget (ScriptComponent* target);

    /** A property that a link sets, with its value; an undefined value takes the linked
        component's own.
    */
    struct LinkProperty
    {
        int index;
        juce::var value;
    };

    /** The properties a link sets and hides; the types append their own. */
    virtual juce::Array<LinkProperty> getLinkProperties() const;

    /** Applies and hides the link properties while linked; shows them again otherwise. */
    void updatePropertiesAfterLink();

    /** True for the toggle buttons whose "radioGroup" property ties them together. */
    virtual bool isButton() const                                   { return false; }

    /** True for the panels, which repaint after a connected attribute changed. */
    virtual bool isPanel() const                                    { return false; }
    virtual void repaint()                                          {}

    /** Whether it is stored in presets ("saveInPreset"). */
    virtual bool isSavedInPreset() const;

    /** The modulation entries of the shown control's assignment menu, which the wrapper hands
        to the control it creates; none at first (a slider's modulation connections set it).
    */
    void setModulationPopupData (MacroControlledObject::ModulationPopupData::Ptr newData)   { modulationPopupData = newData; }
    MacroControlledObject::ModulationPopupData::Ptr getModulationPopupData() const           { return modulationPopupData; }

    //==============================================================================
    /** The link through which a processor chains the components whose last reference its
        audio thread let go of, until its message thread deletes them; null otherwise.
    */
    ScriptComponent* nextToRelease = nullptr;

    /** A number that no other component had before: unlike the address, one made later in
        freed memory doesn't share it. Never zero. Any thread.
    */
    juce::uint64 getSerialNumber() const noexcept                   { return serialNumber; }

    //==============================================================================
    /** The component's own control callback ("setControlCallback"), or none. */
    WeakCallbackHolder* getCustomControlCallback() noexcept         { return customControlCallback.get(); }

    /** Whether it has its own callback, for a thread that holds no script lock (the callback
        is set and dropped under it). Any thread.
    */
    bool hasCustomControlCallback() const noexcept                  { return customControlCallbackSet.load(); }
    void setCustomControlCallback (std::unique_ptr<WeakCallbackHolder> newCallback);

    /** "deferControlCallback": the own callback always runs on the script thread. */
    bool isControlCallbackDeferred() const                          { return deferControlCallback.load(); }
    void setDeferControlCallback (bool shouldDefer)                 { deferControlCallback.store (shouldDefer); }

    /** Drops the script callbacks the component holds (before a recompile builds new ones). */
    void clearCallbacks();

protected:
    //==============================================================================
    /** Stores the value alone, under the value lock: no linked component, view or value
        listener is told. Any thread.
    */
    void setValueDirectly (const juce::var& newValue);

    //==============================================================================
    /** State that script methods or properties set on the script thread and that the views
        copy on the message thread (a list's items, popup data, a file-drop filter): copied and
        replaced under a lock of its own, so that a view never reads it half replaced. Never on
        the audio thread, and never while the same component's lock is held.
    */
    template <typename Type>
    Type copyViewState (const Type& state) const
    {
        const juce::SpinLock::ScopedLockType sl (viewStateLock);
        return state;
    }

    /** Replaces such state; the old value is released after the lock. */
    template <typename Type>
    void replaceViewState (Type& state, Type newState)
    {
        {
            const juce::SpinLock::ScopedLockType sl (viewStateLock);
            std::swap (state, newState);
        }
    }

    /** Registration helpers for the types' constructors. Each property has a slot for a
        change the audio thread hands over, made here while nothing else reads them.
    */
    void addPropertyId (const juce::Identifier& id)                 { propertyIds.add (id); audioThreadProperties.addSlot(); }
    void setDefaultValue (int index, const juce::var& value);

    /** Sends the current (stored, else default) value of a type property through the dispatch
        without notification, so that its side effects run once for a restored tree.
    */
    void applyStoredProperty (int index, bool onlyMark = false);

    /** True for the connection properties ("macroControl", "automationID", "linkedTo",
        "processorId", "parameterId").
    */
    static bool isConnectionProperty (const juce::Identifier& id);

    /** The side effects of a connection property; false when the value must not be stored
        (a link that would close a loop).
    */
    bool handleConnectionPropertyChange (const juce::Identifier& id, const juce::var& newValue);

    /** The side effects of "parentComponent" and "visible"; false when the value must not be
        stored (a parent that cannot be found or would be a child of this component).
    */
    bool handleHierarchyPropertyChange (const juce::Identifier& id, const juce::var& newValue, bool notify);

    juce::Array<juce::Identifier> deactivatedProperties;
    juce::Array<juce::Identifier> priorityProperties;
    bool removePropertyIfDefault = true;

    // The value comes first: the types read it from their constructors.
    juce::var value { 0.0 };
    const juce::Identifier name;
    juce::WeakReference<Content> parent;

    juce::Array<juce::Identifier> propertyIds;
    juce::ValueTree propertyTree;
    std::shared_ptr<SpinReadWriteLock> propertyLock;

    // The tree's writers may allocate under its lock; a host's audio thread reads this copy.
    juce::String hostParameterName;
    mutable SpinReadWriteLock hostParameterNameLock;

    /** Copies "pluginParameterName" for the host; called outside the property lock. */
    void updateHostParameterName();

    // The property changes set() made on the audio thread, which the message thread stores
    // with the next update: the tree allocates and tells its listeners where it is written.
    mutable AudioPropertyHandOver audioThreadProperties { [this] (int numRefused) { reportRefusedAudioThreadProperties (numRefused); } };

    /** Message thread: the values the hand-over refused, as an error the script goes on after. */
    void reportRefusedAudioThreadProperties (int numRefused);

    void performUndoableValueChange (float newValue);

    // a setValueWithUndo() from the audio thread, for the message thread
    std::atomic<float> undoValueFromAudioThread { 0.0f };
    std::atomic<bool> undoPendingFromAudioThread { false };
    static constexpr int numSpareAudioPropertySlots = 8;

    // Guards what copyViewState() and replaceViewState() are given.
    mutable juce::SpinLock viewStateLock;

    /** The queued value update, on the message thread: stores the properties handed over
        from the audio thread, then tells the wrappers.
    */
    void handleAsyncUpdate() override;

    /** What get() answers for the property at the index; on the audio thread a change handed
        over there and not yet stored reads back here.
    */
    virtual juce::var getScriptObjectPropertyForScript (int index) const;

    /** Message thread, under the script lock: stores one change that was handed over from the
        audio thread. A type that hands over more than its properties (under an index past
        them) takes those here.
    */
    virtual void storeAudioThreadProperty (int index, const juce::var& newValue, bool notify, bool keepAtDefault);

    /** True for a property the type itself takes over from the audio thread in set() (a
        label's text); set() hands the others over to the message thread there.
    */
    virtual bool takesPropertyOnAudioThread (int index) const       { juce::ignoreUnused (index); return false; }

    /** True on the thread that renders audio for the owner, where nothing may lock or allocate. */
    bool isOnAudioThread() const;

    /** Stores the changes set() handed over on the audio thread, under the script lock as the
        script's own changes are; with the next update when it is refused. The message thread,
        or a script thread writing what such a change would be stored over.
    */
    void storeAudioThreadProperties();

    /** Audio thread: the value set() hands over for the property; a type that reads the
        property as a number gives the number for a text here, so that the callback reads back
        what the message thread will store. Allocates nothing.
    */
    virtual juce::var getValueToHandOver (int index, const juce::var& newValue) const noexcept  { juce::ignoreUnused (index); return newValue; }

    /** Audio thread: the property's change was handed over (taken false: refused). A type whose
        other waiting state the change affects brings that state up to date here.
    */
    virtual void handedOverOnAudioThread (int index, const juce::var& newValue, bool taken) noexcept  { juce::ignoreUnused (index, newValue, taken); }

    /** Another thread is about to change the property itself. A type whose other waiting state
        would be stored over the change stores that state first here.
    */
    virtual void supersedingAudioThreadProperty (int index)  { juce::ignoreUnused (index); }

private:

    /** On the audio thread leaves the change of the property for the message thread and
        answers true; elsewhere drops an older such change (this one is newer) and answers false.
        A change kept at its default is stored as it is, as setColour() stores.
    */
    bool handOverOnAudioThread (int index, const juce::var& newValue, bool notify, bool keepAtDefault = false);

    ContentOwner* const owner;

    // Written by the compile on the script thread, read by the debugger on the message thread.
    mutable juce::SpinLock creationLocationLock;
    Location creationLocation;
    int creationGeneration = -1;

    bool recordScriptChanges = true;
    juce::Array<juce::Identifier> scriptChangedProperties;
    juce::Identifier searchedProperty;

    mutable SpinReadWriteLock valueLock;

    // Set by the script, read by the control path on any thread.
    std::atomic<bool> deferControlCallback { false };

    //==============================================================================
    // Connections: set on the scripting or message thread; the control path reads them on
    // any thread, the audio thread's included, under the connection lock (no allocation).
    struct AutomationListener;

    MainController* getMainControllerOfComponent() const;
    void connectToProcessor (const juce::String& processorId);
    void connectToParameter (const juce::String& parameterId);
    void connectToCustomAutomation (const juce::String& automationId, bool announced = false);
    bool linkTo (const juce::String& componentId);
    bool wouldLinkFormLoop (const ScriptComponent* target) const;

    /** Leaves the linked component, the automation slot and the module (destructor). */
    void disconnectAll();

    mutable juce::SpinLock connectionLock;
    juce::WeakReference<Processor> connectedProcessor;
    std::atomic<int> connectedParameterIndex { -1 };
    std::atomic<int> macroIndex { -1 };
    MainController::UserPresetHandler::CustomAutomationData::Ptr automationData;
    std::unique_ptr<AutomationListener> automationListener;
    juce::WeakReference<ScriptComponent> linkedComponent;
    // Made with the component and kept for its whole life: the control callback sends through
    // it on any thread while the script thread changes "processorId", so only the flag and the
    // connection's own cable change.
    std::unique_ptr<GlobalCableConnection> globalCableConnection;
    std::atomic<bool> globalCableSelected { false };

    // setValue() forwards to the targets on any thread; the list is swapped, not edited, under
    // the lock.
    mutable juce::SpinLock linkedTargetLock;
    juce::Array<juce::WeakReference<ScriptComponent>> linkedTargets;
    std::unique_ptr<WeakCallbackHolder> customControlCallback;
    std::atomic<bool> customControlCallbackSet { false };
    static inline std::atomic<juce::uint64> lastSerialNumber { 0 };
    const juce::uint64 serialNumber = lastSerialNumber.fetch_add (1) + 1;
    juce::NamedValueSet defaultValues;
    std::atomic<bool> macroRecursion { false };
    std::unique_ptr<dispatch::SingleValueSource<float>::Listener> valueSourceListener;
    MacroControlledObject::ModulationPopupData::Ptr modulationPopupData;

    //==============================================================================
    // Callbacks, focus, keys and z-order.

    /** Creates the control sender, value updater and sub-component notifier. */
    void initCallbackMembers (UpdateDispatcher* updateDispatcher);

    /** The engine that callback holders call into; none without a compiled script. */
    OrvoJavascriptEngine* getScriptEngineForCallbacks() const;
    MainController* getMainControllerOfOwner() const;

    /** Holds the owner's script lock for its lifetime; nothing without one. Taken as a typed
        lock: on the message thread it waits in the way that makes a script thread holding the
        lock and asking for the message thread give up, rather than hang both.
    */
    struct ScopedScriptLockOfOwner
    {
        explicit ScopedScriptLockOfOwner (const ScriptComponent& c)
            : controller (c.getMainControllerOfOwner()), lock (controller, LockHelpers::ScriptLock) {}

        /** False when the lock order refused the lock (the thread holds a later lock, the audio
            lock say) and the thread did not hold it already; true without a controller.
        */
        bool isHeld() const
        {
            return controller == nullptr || lock.holdsLock() || LockHelpers::isLockedBySameThread (controller, LockHelpers::ScriptLock);
        }

        MainController* const controller;
        const LockHelpers::ScopedTypeLock lock;
        JUCE_DECLARE_NON_COPYABLE (ScopedScriptLockOfOwner)
    };

    /** Hands the value listener's call to the script thread (the message thread without one),
        once for any number of requests before it runs.
    */
    void deferValueListenerMessage();

    // Replaced under its spin lock (the message thread copies it for a call, which keeps the
    // handle); the object is reached through the handle only.
    mutable juce::SpinLock valueListenerLock;
    CallableObjectHandle::Ptr valueListener;
    std::atomic<bool> hasValueListener { false };
    std::atomic<bool> valueListenerJobPending { false };
    mutable juce::CriticalSection mouseListenerLock;
    juce::Array<MouseListenerEntry> mouseListeners;
    bool consumedKeysSet = false;
    int consumedKeyMode = 1;
    juce::Array<juce::KeyPress> registeredKeys;
    std::unique_ptr<WeakCallbackHolder> keyboardCallback;
    std::unique_ptr<AsyncControlCallbackSender> controlSender;
    std::unique_ptr<AsyncValueUpdater> valueUpdater;
    std::unique_ptr<SubComponentNotifier> subComponentNotifier;
    // Added and removed by the view on the message thread, told by the script on its thread.
    juce::CriticalSection listenerListLock;
    juce::Array<juce::WeakReference<SubComponentListener>> subComponentListeners;
    juce::Array<juce::WeakReference<ZLevelListener>> zLevelListeners;
    int currentZLevel = 1;

    // Colours, look-and-feel and style sheets.
    juce::ValueTree styleSheetProperties;
    // Set by the script, read by the wrapper on the message thread.
    std::atomic<int> pseudoState { 0 };
    juce::var localLookAndFeel;
    /** Moves the property tree below the named component ("" the root); false when it cannot. */
    bool moveToParentComponent (const juce::String& parentId);


    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptComponent)
};

} // namespace ScriptingApi
} // namespace orvo

#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/UpdateDispatcher.h"
#include "engine/processors/base/RestorableObject.h"
#include "scripting/components/ScreenshotListener.h"
#include "scripting/components/ValueTreeUpdateWatcher.h"
#include "language/interpreter/ScriptingObject.h"

#include <atomic>
#include <map>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvo
{

class ContentOwner;
class OrvoJavascriptEngine;
class ScreenshotListener;
class WeakCallbackHolder;

namespace ScriptingApi
{

/** The interface object "Content" of a script processor: its script components in order of
    creation, the property tree that describes them and the interface-wide settings.

    The processor creates exactly one and owns it by reference count; its scripts reach it under
    the global name "Content", whose methods are native functions stored as properties of this
    object. Components can be added only between beginInitialization() and
    endInitialization(), that is while a compilation runs the script's "onInit". A component's
    index in the list is its parameter index on the processor. The on-screen side observes it
    through RebuildListener and never owns it.
*/
class Content  : public ScriptingObject,
                 public juce::DynamicObject,
                 public RestorableObject,
                 public ValueTreeUpdateWatcher::Listener,
                 public EngineBoundContent
{
public:
    class ScriptComponent;
    class PluginParameterConnector;

    // The component types; each is defined in its own file.
    class ScriptSlider;
    class ScriptButton;
    class ScriptComboBox;
    class ScriptLabel;
    class ComplexDataScriptComponent;
    class ScriptTable;
    class ScriptSliderPack;
    class ScriptAudioWaveform;
    class ScriptImage;
    class ScriptedViewport;
    class ScriptPanel;
    class ScriptWebView;
    class ScriptFloatingTile;
    class ScriptMultipageDialog;
    class ScriptDynamicContainer;

    using Ptr = juce::ReferenceCountedObjectPtr<Content>;

    //==============================================================================
    /** The script content component: told of rebuilds and asked about drags. */
    class RebuildListener
    {
    public:
        virtual ~RebuildListener()                                          { masterReference.clear(); }

        /** The components were rebuilt; called on the message thread. */
        virtual void contentWasRebuilt() = 0;

        virtual void contentRebuildStateChanged (bool isRebuilding)         { juce::ignoreUnused (isRebuilding); }

        /** Drag actions: 0 start a drag, 2 refresh the drag image, 3 report the component under
            the drag into data. True when the listener handled it.
        */
        virtual bool onDragAction (int action, ScriptComponent* source, juce::var& data)
        {
            juce::ignoreUnused (action, source, data);
            return false;
        }

    private:
        JUCE_DECLARE_WEAK_REFERENCEABLE (RebuildListener)
    };

    /** Tells the rebuild listeners, on the message thread, that the components were rebuilt. */
    class AsyncRebuildMessageBroadcaster  : public juce::AsyncUpdater
    {
    public:
        explicit AsyncRebuildMessageBroadcaster (Content& c) : parent (c) {}
        ~AsyncRebuildMessageBroadcaster() override          { cancelPendingUpdate(); }

        /** At once on the message thread, else asynchronously. */
        void notify();

        void handleAsyncUpdate() override;

    private:
        Content& parent;
    };

    /** A guide line or rectangle drawn over the interface while it is designed. */
    struct VisualGuide
    {
        enum Type { HorizontalLine = 0, VerticalLine, Rectangle };

        juce::Rectangle<float> area;
        juce::Colour colour;
        int type = HorizontalLine;
    };

    //==============================================================================
    static inline const juce::Identifier contentId { "Content" };
    static inline const juce::Identifier contentPropertiesId { "ContentProperties" };
    static inline const juce::Identifier componentId { "Component" };
    static inline const juce::Identifier controlId { "Control" };
    static inline const juce::Identifier typeId { "type" };
    static inline const juce::Identifier valueId { "value" };
    static inline const juce::Identifier idProperty { "id" };
    static inline const juce::Identifier deviceTypeId { "DeviceType" };
    static inline const juce::Identifier radioGroupId { "radioGroup" };
    static inline const juce::Identifier defaultValueId { "defaultValue" };
    static inline const juce::Identifier saveInPresetId { "saveInPreset" };
    static inline const juce::Identifier matrixTargetIdId { "matrixTargetId" };
    static inline const juce::Identifier fileNameId { "fileName" };

    static constexpr int defaultWidth = 600;
    static constexpr int defaultHeight = 50;

    /** Takes its property tree from the owner's interface data (the child of the current device
        type, else "Desktop"); without such data a new "ContentProperties" tree.
    */
    explicit Content (ContentOwner* owner);
    ~Content() override;

    ContentOwner* getContentOwner() const noexcept;

    //==============================================================================
    /** The add-component family: during the init callback a new component of type T at x, y,
        with its tree appended to the property tree and its stored value restored; a component
        of that name that exists already is moved there and returned (none when it is of
        another type). None outside the init callback. T provides getStaticObjectName() and a
        constructor (owner, content, name, x, y, width, height).
    */
    template <class T>
    T* addComponent (const juce::Identifier& componentName, int x, int y)
    {
        if (! allowComponentCreation)
            return nullptr;

        if (auto* existing = getComponentById (componentName))
        {
            // A name taken by another type gives none and leaves that component as it is.
            auto* sameType = dynamic_cast<T*> (existing);

            if (sameType != nullptr)
            {
                moveExistingComponent (*existing, x, y);
                locateCreatedComponent (*existing);
            }

            return sameType;
        }

        appendComponentTree (T::getStaticObjectName(), componentName, x, y);
        auto* newComponent = new T (owner, this, componentName, x, y, 0, 0);
        componentWasAdded (newComponent);
        locateCreatedComponent (*newComponent);
        return newComponent;
    }

    /** Appends a component built elsewhere (the controls of the hardcoded processors); one of
        the same name that exists already is returned instead.
    */
    ScriptComponent* addComponent (juce::ReferenceCountedObjectPtr<ScriptComponent> newComponent);

    //==============================================================================
    /** The interpreter tells the place of each call of an add method ("addKnob"...) once,
        just before that place first runs; the components it creates remember it. Outside the
        init callback and for other methods nothing is recorded.
    */
    bool addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& location) override;

    /** An add call's place is told on each of its runs: a place run again after another
        place made a component of its type (a helper function) is known no other way.
    */
    bool wantsCallPlaceOnEveryRun (const juce::Identifier& memberId) const override;

    //==============================================================================
    /** The first component of that name, in list order, or none. */
    ScriptComponent* getComponentById (const juce::Identifier& componentName) const;

    /** The component at that list index; none for any index outside the list. */
    ScriptComponent* getComponentByIndex (int index) const noexcept;

    /** The list index of the first match, or -1. */
    int getComponentIndex (const juce::Identifier& componentName) const;
    int getComponentIndex (const ScriptComponent* component) const;

    int getNumComponents() const noexcept                       { return components.size(); }

    /** Every component's value becomes undefined (resetValue), in list order. */
    void resetComponentValues() override;
    bool isEmpty() const noexcept                               { return components.isEmpty(); }

    /** True from the start of a compilation to the end of its init callback. */
    bool isComponentCreationAllowed() const noexcept            { return allowComponentCreation; }

    /** True once an init callback has ended (cleared by cleanScriptReferences() and
        scriptEngineReplaced()).
    */
    bool isInitialised() const noexcept                         { return initialised.load(); }

    /** The processor set up a new engine for a compile: its init callback has yet to run, so
        the interface counts as not initialised until it ends.
    */
    void scriptEngineReplaced() noexcept                        { initialised = false; }

    /** The component's tree in the property tree (searched depth first), or an invalid tree. */
    juce::ValueTree getComponentTree (const juce::Identifier& componentName) const;

    /** Depth-first search for the subtree whose "id" equals the id, the tree itself first. */
    static juce::ValueTree findComponentTree (const juce::ValueTree& tree, const juce::var& id);

    //==============================================================================
    /** Opens the window in which components can be added; the processor calls it before the
        script runs.
    */
    void beginInitialization();

    /** Closes it after the init callback (or a failed compilation) and watches the property
        tree from then on.
    */
    void endInitialization();

    /** Breaks the cycles between components and script functions: every component drops its
        pending control callback, its callbacks, its recorded properties and its local look.
    */
    void cleanScriptReferences();

    /** cleanScriptReferences(), then empties the component list. */
    void cleanJavascriptObjects();

    /** Empties the component list, keeping room for numToAllocate; the components it held
        are let go of after the list's locks.
    */
    void releaseComponentList (int numToAllocate = 0);

    //==============================================================================
    /** The property tree of the interface ("ContentProperties"). */
    juce::ValueTree getContentProperties() const                { return contentPropertyData; }

    /** Guards the property trees of the interface between the threads that share them: the
        script thread stores properties (and walks the trees' listeners), the message thread
        reads them and its views add and remove themselves as listeners. Writers take the
        write side, readers the read side; shared so that a component or view that outlives
        the Content keeps it.
    */
    const std::shared_ptr<SpinReadWriteLock>& getPropertyLock() const noexcept   { return propertyLock; }
    void setContentProperties (const juce::ValueTree& newData);

    //==============================================================================
    // The interface's state: the component values (saved with the processor and in presets)
    // and the property tree the components can be built from.

    /** A "Content" tree with the "Control" tree of every component saved in presets, in list
        order.
    */
    juce::ValueTree exportState() const override;

    /** Gives every saved component its value from the tree, or its default when the tree has
        none for it. No control callback runs.
    */
    void restoreState (const juce::ValueTree& v) override;

    /** Set by the processor from the moment a compile has taken the values until it has put
        them back: the engine that goes in between clears them, so that exportState() gives the
        taken values meanwhile (a host may save the state on another thread while the script
        compiles).
    */
    void setValuesTakenForCompile (bool taken) noexcept
    {
        // Odd while taken; every change counts, so that a save that read the live values
        // across a change notices it.
        if (((valuesTakenCount.load() & 1u) != 0) != taken)
            valuesTakenCount.fetch_add (1);
    }

    /** The same tree as exportState(). */
    juce::ValueTree exportAsValueTree() const                   { return exportState(); }

    /** Restores the values as a preset does: restoreState(), then the control path of every
        saved component once (through the processor's attribute for plain values) and the
        value of the macro it is assigned to.
    */
    void restoreFromValueTree (const juce::ValueTree& v);

    /** Script "storeAllControlsAsPreset": writes the values into the preset file (an absolute
        path, else a file of the user-preset folder), in place of this processor's earlier entry.
        A file that exists but is no preset is left alone.
    */
    void storeAllControlsAsPreset (const juce::String& fileName, const juce::ValueTree& automationData);

    /** Script "restoreAllControlsFromPreset": restores this processor's values of the preset of
        that name in the user-preset folder. A name that finds no values changes nothing and is
        reported on the console; false then.
    */
    bool restoreAllControlsFromPreset (const juce::String& fileName);

    /** Script "setPropertiesFromJSON": applies the object to every component of that name. */
    void setPropertiesFromJSON (const juce::Identifier& componentName, const juce::var& jsonData);

    /** Builds the component a "Component" node describes (not added to the list); none for a
        type that names no component class.
    */
    ScriptComponent* createComponentFromValueTree (const juce::ValueTree& v);

    /** Builds and appends the components of the tree, parents before children. A node of an
        unknown type is skipped with its children.
    */
    void createComponentsFromValueTree (const juce::ValueTree& v);

    /** Builds every component anew from the property tree and gives the saved ones back their
        values. Ignored while a rebuild runs.
    */
    void rebuildComponents();

    /** Takes a new property tree, drops the components and, with rebuild, builds them from it. */
    juce::Result resetContentProperties (const juce::ValueTree& newProperties, bool rebuild);

    /** A stored value as a component takes it: "JSON..." texts parsed, a label's texts kept,
        anything else as a safe number.
    */
    static juce::var convertStoredValue (const juce::var& storedValue, bool isLabel);

    /** Stores every numeric property of the tree and its children as a safe number. */
    static void sanitizeNumericProperties (juce::ValueTree tree);

    /** The ids sanitizeNumericProperties() treats as numbers. */
    static const juce::Array<juce::Identifier>& getNumericPropertyIds();

    /** The preset tree of a control preset file's text; invalid when it is no XML. */
    static juce::ValueTree parseControlPreset (const juce::String& text);

    /** The preset that storeAllControlsAsPreset() writes: the values (with their "Processor")
        merged into the existing file's text, or a new preset for an empty text; invalid when
        the text is no XML.
    */
    static juce::ValueTree mergeIntoControlPreset (const juce::String& existingText, const juce::ValueTree& values,
                                                   const juce::ValueTree& automationData);

    // ValueTreeUpdateWatcher::Listener
    void valueTreeNeedsUpdate() override                        {}

    //==============================================================================
    int getContentWidth() const noexcept                        { return width; }
    int getContentHeight() const noexcept                       { return height; }
    juce::Colour getContentColour() const noexcept              { return colour; }
    const juce::String& getContentName() const noexcept         { return name; }
    const juce::String& getContentTooltip() const noexcept      { return tooltip; }

    /** The dispatcher of the interface's property updates; suspended until "makeFrontInterface". */
    UpdateDispatcher* getUpdateDispatcher() const noexcept      { return updateDispatcher.get(); }

    /** The watcher of the property tree, alive from the end of an init callback to the start of
        the next compilation.
    */
    ValueTreeUpdateWatcher* getUpdateWatcher() const noexcept   { return updateWatcher.get(); }

    //==============================================================================
    void addRebuildListener (RebuildListener* listener);
    void removeRebuildListener (RebuildListener* listener);

    /** A copy of the list, taken under its lock. */
    juce::Array<juce::WeakReference<RebuildListener>> getRebuildListeners() const;

    /** Calls contentRebuildStateChanged() on every live rebuild listener. */
    void sendRebuildStateToListeners (bool rebuilding);

    /** Asks the live rebuild listeners in order; stops at the first that answers true. */
    bool sendDragAction (int action, ScriptComponent* source, juce::var& data);

    /** For a listener answering a drag request: the work runs on this thread once the request
        has let go of the listener list's lock (at once outside a request). A paint routine run
        under that lock could wait for the message thread while a view that leaves there waits
        for the lock.
    */
    static void runAfterDragRequest (std::function<void()> work);

    /** Tells the rebuild listeners that the components were rebuilt (see AsyncRebuildMessageBroadcaster). */
    void sendRebuildMessage()                                   { rebuildBroadcaster.notify(); }

    bool isRebuildingComponents() const noexcept                { return isRebuilding; }

    /** Runs walk with the component list's lock held. The caller holds the script lock
        first (the order a restore takes them in) and walk lets go of no component.
    */
    void walkComponentList (const std::function<void()>& walk);

    /** Runs read with the component list held unchanged and gives back its result, for a
        reader on another thread than the one that refills the list. Never sleeps (a host may
        read on the audio thread); read takes no script lock, reads the list no further
        through this call and lets go of no component.
    */
    template <typename ReadFunction>
    auto readComponentList (ReadFunction&& read) const
    {
        const SpinReadWriteLock::ScopedReadLock sl (componentListLock);
        return read();
    }

    //==============================================================================
    /** Suspends the interface timers (the panels' ones come with them). */
    void suspendPanelTimers (bool shouldBeSuspended);
    bool isSuspended() const noexcept                           { return suspended; }

    /** The width and height the interface takes (sent asynchronously to its listeners). */
    LambdaBroadcaster<int, int> interfaceSizeBroadcaster;

    //==============================================================================
    // The interface-wide services behind the script methods: size, guides, screenshots,
    // key-press callbacks, delayed calls, the timer suspension callback, text input and the
    // desktop queries (ContentInterfaceServices.cpp; the methods in ContentScriptMethods.cpp).

    /** A text-input request of "showModalTextInput", shown once by the interface view. */
    class TextInputDataBase  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<TextInputDataBase>;

        explicit TextInputDataBase (const juce::String& parentId);
        ~TextInputDataBase() override = default;

        /** Shows the request over the parent (the named component's, else the content's). */
        virtual void show (juce::Component* parentComponent) = 0;

        bool hasBeenShown() const noexcept                      { return shown; }
        const juce::String& getParentComponentId() const noexcept { return parentComponentId; }

    protected:
        bool shown = false;
        juce::String parentComponentId;
    };

    /** An interface-wide key-press callback: the key and the script function. */
    struct KeyPressCallback
    {
        juce::KeyPress key;
        juce::var function;
    };

    /** Stores the height (the width) and, when both are set, sends the size; nothing for the
        current value.
    */
    void setHeight (int newHeight);
    void setWidth (int newWidth);

    /** Sets and sends the size, marks the owner as the front interface and starts the update
        dispatcher.
    */
    void makeFrontInterface (int newWidth, int newHeight);

    /** The device type's default area, sent to nobody; then as makeFrontInterface(). */
    void makeFullScreenInterface();

    /** [width, height]. */
    juce::var getInterfaceSize() const;

    /** [x, y, w, h] is a rectangle, [0, y] a horizontal line, [x, 0] a vertical line; anything
        else than an array removes every guide. The screenshot listeners hear of it.
    */
    void addVisualGuide (const juce::var& guideData, const juce::var& guideColour);
    const juce::Array<VisualGuide>& getVisualGuides() const noexcept    { return visualGuides; }

    void addScreenshotListener (ScreenshotListener* listener);
    void removeScreenshotListener (ScreenshotListener* listener);
    int getNumScreenshotListeners() const;

    /** Asks the screenshot listeners to write the area into the directory as fileName.png;
        a path that does not exist is created as a directory.
    */
    void createScreenshot (juce::Rectangle<float> area, const juce::File& directory, const juce::String& fileName);

    /** The area of a screenshot: a component's global bounds, else the value as a rectangle. */
    static juce::Rectangle<float> getScreenshotArea (const juce::var& areaOrComponent);

    /** With a function: replaces the function of an equal key or appends the key; without one
        removes the key's entry.
    */
    void setKeyPressCallback (const juce::var& keyPress, const juce::var& function);
    const juce::Array<KeyPressCallback>& getKeyPressCallbacks() const noexcept   { return registeredKeyPressCallbacks; }

    /** Calls the function without arguments on the message thread after the delay. */
    void callAfterDelay (int milliseconds, const juce::var& function, const juce::var& thisObject);

    /** A callable object becomes the function told (true or false) when the interface's
        timers are suspended or resume; anything else changes nothing.
    */
    void setSuspendTimerCallback (const juce::var& function);

    /** Sends a new text-input request to the interface view. */
    void showModalTextInput (const juce::var& properties, const juce::var& callback);

    /** The value-popup data and the panels' resolution flag that the script set. */
    const juce::var& getValuePopupData() const noexcept     { return valuePopupData; }
    bool isUsingHighResolutionForPanels() const noexcept    { return useHighResolutionForPanels; }

    /** The primary display's total or user area as [x, y, w, h]; takes the message-thread lock.
        Without mayWait (a script on the audio thread) the areas read last, at once.
    */
    static juce::var getScreenBounds (bool totalArea, bool mayWait = true);

    /** How long getScreenBounds waits for the message thread from another thread. */
    static constexpr int screenBoundsWaitMs = 1000;

    /** 1 left button, else 2 right button, else 0; of the main mouse source. */
    static int isMouseDown();
    static bool isCtrlDown();

    /** The component id of the component under the main mouse source, or "". */
    static juce::String getComponentUnderMouse();

    /** The tooltip of the component under the mouse, "" for a touch source or none. */
    static juce::String getCurrentTooltip();

    /** Carries the requests of "showModalTextInput" to the interface view. */
    LambdaBroadcaster<TextInputDataBase::Ptr> textInputBroadcaster;

    /** The native function of an add method ("addKnob"...): with exactly one argument the
        component goes to 0, 0, otherwise to the second and third argument; undefined outside
        onInit and for a name that a component of another type has.
    */
    template <class T>
    static juce::var::NativeFunction createAddMethod()
    {
        return [] (const juce::var::NativeFunctionArgs& a) -> juce::var
        {
            auto* c = dynamic_cast<Content*> (a.thisObject.getDynamicObject());
            const auto text = a.numArguments > 0 ? a.arguments[0].toString() : juce::String();

            if (c == nullptr || text.isEmpty())
                return juce::var::undefined();

            const auto x = a.numArguments == 1 ? 0 : (a.numArguments > 1 ? (int) a.arguments[1] : 0);
            const auto y = a.numArguments > 2 ? (int) a.arguments[2] : 0;

            if (auto* newComponent = c->template addComponent<T> (juce::Identifier (text), x, y))
                return juce::var (newComponent);

            return juce::var::undefined();
        };
    }

    //=======================================================================
    /** Lists a panel as shown as a popup; with closeOthers every other listed panel is closed
        first and the list emptied. A panel shown twice is listed twice.
    */
    void addPopupPanel (ScriptPanel* panel, bool closeOthers);
    int getNumPopupPanels() const noexcept                      { return popupPanels.size(); }
    ScriptComponent* getPopupPanel (int index) const noexcept;

private:
    juce::File getControlPresetFolder() const;
    juce::String getOwnerProcessorId() const;

    void moveExistingComponent (ScriptComponent& existing, int x, int y);
    void appendComponentTree (const juce::Identifier& type, const juce::Identifier& componentName, int x, int y);
    void componentWasAdded (ScriptComponent* newComponent);

    /** Gives the component the place of the add call that created it: the place told last
        when one is pending (it becomes the place of the component's type), else the place
        last used for that type, which is the same call site run again (a loop). A component
        made by an earlier compile takes it; one already placed in this compile keeps its own.
    */
    void locateCreatedComponent (ScriptComponent& c);
    static bool isAddMethod (const juce::Identifier& memberId);

    ContentOwner* const owner;

    // Only the init callback writes these (script thread).
    DebugableObjectBase::Location pendingCreationLocation;
    bool hasPendingCreationLocation = false;
    std::map<juce::String, DebugableObjectBase::Location> creationLocationsByType;
    int initialisationGeneration = 0;

    juce::Array<VisualGuide> visualGuides;
    bool isRebuilding = false;
    std::unique_ptr<UpdateDispatcher> updateDispatcher;
    std::atomic<bool> initialised { false };     // the views read it while the script thread compiles
    juce::Array<juce::WeakReference<RebuildListener>> rebuildListeners;
    mutable juce::CriticalSection rebuildListenerLock;
    juce::ReferenceCountedArray<ScriptComponent> popupPanels;
    juce::var valuePopupData;
    bool useHighResolutionForPanels = false;

    juce::ValueTree contentPropertyData;
    std::shared_ptr<SpinReadWriteLock> propertyLock { std::make_shared<SpinReadWriteLock>() };
    std::unique_ptr<ValueTreeUpdateWatcher> updateWatcher;
    bool allowComponentCreation = true;
    std::atomic<juce::uint32> valuesTakenCount { 0 };
    int width = defaultWidth;
    int height = defaultHeight;
    juce::ReferenceCountedArray<ScriptComponent> components;

    // Written where the list changes, read where another thread walks it (the interface paused
    // and resumed, built, told of a value; a host reading a value) while a compile or a restore
    // refills it; the components a change lets go of are released after it. A spinning lock, as
    // a host may read the values on the audio thread; the changes under it are short.
    mutable SpinReadWriteLock componentListLock;

    // One change of the list at a time (a compile, a restore, a view's rebuild); never taken
    // by a reader. The writer reads the list without the lock above, as only it changes it.
    juce::CriticalSection componentListWriterLock;
    int numComponentSlots = 0;      // the room the list surely has, so that adding moves nothing

    void addToComponentList (ScriptComponent* c);
    juce::Colour colour { 0xff777777 };
    juce::String name;
    juce::String tooltip;
    bool suspended = false;
    AsyncRebuildMessageBroadcaster rebuildBroadcaster { *this };

    //==============================================================================
    // The interface-wide services behind the script methods.

    /** Registers the script methods as native functions of this object, in table order. */
    void registerScriptMethods();
    void registerAddMethods();

    void markAsFrontInterface();
    void callSuspendTimerCallback (bool shouldBeSuspended);
    OrvoJavascriptEngine* getContentScriptEngine() const;

    std::unique_ptr<WeakCallbackHolder> suspendCallback;
    juce::Array<KeyPressCallback> registeredKeyPressCallbacks;
    juce::Array<juce::WeakReference<ScreenshotListener>> screenshotListeners;
    juce::CriticalSection screenshotListenerLock;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

} // namespace ScriptingApi
} // namespace orvo

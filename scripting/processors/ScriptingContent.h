#pragma once

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "scripting/engine/ScriptingObject.h"
#include "scripting/engine/WeakCallbackHolder.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

class Processor;

namespace ScriptingApi
{

/** The interface object "Content" of a script processor: the list of its script components,
    the property tree they are described by, and the stored values of the saved ones.

    The component types come with the scripted interface; until then the content keeps what
    the script processors need of it: its components by index and name, their values across a
    recompile, their export into a preset and the suspension of their timers. Interface views
    share it with the processor through its reference count.
*/
class Content  : public ConstScriptingObject
{
public:
    /** One control of the script interface, as the processor routes its value.

        The base keeps the name, the value and the property tree; the connections (a macro, a
        module attribute, a custom automation slot, an own callback, a routing cable) are read
        through the virtual queries, which the component types answer from their properties.
    */
    class ScriptComponent  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ScriptComponent>;

        ScriptComponent (Content* parent, const juce::Identifier& name);
        ~ScriptComponent() override;

        const juce::Identifier& getName() const noexcept           { return name; }

        /** The value; any thread (the audio thread sets it through host automation). */
        virtual juce::var getValue() const;
        virtual void setValue (const juce::var& newValue);

        /** The property of that id from the property tree, else from the defaults, else void. */
        juce::var getScriptObjectProperty (const juce::Identifier& id) const;

        juce::ValueTree getPropertyValueTree() const                { return propertyTree; }
        void setPropertyValueTree (const juce::ValueTree& v)        { propertyTree = v; }
        juce::NamedValueSet& getDefaultProperties() noexcept       { return defaultProperties; }

        //==============================================================================
        /** True for the toggle buttons whose "radioGroup" property ties them together. */
        virtual bool isButton() const                               { return false; }

        /** True for the panels, which repaint after a connected attribute changed. */
        virtual bool isPanel() const                                { return false; }
        virtual void repaint()                                      {}

        /** The component whose value this one mirrors ("linkedTo"), or none. */
        virtual ScriptComponent* getLinkedComponent() const         { return nullptr; }

        /** Whether it is stored in presets ("saveInPreset"). */
        virtual bool isSavedInPreset() const;

        //==============================================================================
        /** The macro control (0 or more) the component drives, -1 for none. */
        virtual int getMacroIndex() const                           { return -1; }

        /** Guards the macro's call back into the component. */
        bool isMacroRecursion() const noexcept                      { return macroRecursion; }
        void setMacroRecursion (bool isRecursion) noexcept          { macroRecursion = isRecursion; }

        /** The connected module ("processorId") and attribute ("parameterId", -1 for none;
            -2 intensity, -3 bypass, -4 enabled).
        */
        virtual Processor* getConnectedProcessor() const            { return nullptr; }
        virtual int getConnectedParameterIndex() const              { return -1; }

        /** The custom automation slot ("automationID") the component is connected to. */
        virtual MainController::UserPresetHandler::CustomAutomationData::Ptr getCustomAutomation() const  { return {}; }

        /** Sends the value into the connected routing cable; false without one. */
        virtual bool sendToConnectedCable (float value)             { juce::ignoreUnused (value); return false; }

        /** The component's own control callback ("setControlCallback"), or none. */
        WeakCallbackHolder* getCustomControlCallback() noexcept     { return customControlCallback.get(); }
        void setCustomControlCallback (std::unique_ptr<WeakCallbackHolder> newCallback);

        /** "deferControlCallback": the own callback always runs on the script thread. */
        bool isControlCallbackDeferred() const                      { return deferControlCallback; }
        void setDeferControlCallback (bool shouldDefer)             { deferControlCallback = shouldDefer; }

        /** Drops the script callbacks and look-and-feels that the component holds (before a
            recompile builds new ones).
        */
        virtual void cleanScriptChangedPropertyIds();
        void clearCallbacks();

        Content* getParentContent() const noexcept                  { return parent; }

    protected:
        juce::WeakReference<Content> parent;
        const juce::Identifier name;
        juce::ValueTree propertyTree;
        juce::NamedValueSet defaultProperties;

    private:
        mutable juce::SpinLock valueLock;
        juce::var value;
        std::unique_ptr<WeakCallbackHolder> customControlCallback;
        std::atomic<bool> macroRecursion { false };
        bool deferControlCallback = false;

        JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponent)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptComponent)
    };

    //==============================================================================
    static inline const juce::Identifier contentId { "Content" };
    static inline const juce::Identifier contentPropertiesId { "ContentProperties" };
    static inline const juce::Identifier componentId { "Component" };
    static inline const juce::Identifier valueId { "value" };
    static inline const juce::Identifier idProperty { "id" };
    static inline const juce::Identifier radioGroupId { "radioGroup" };
    static inline const juce::Identifier defaultValueId { "defaultValue" };
    static inline const juce::Identifier saveInPresetId { "saveInPreset" };
    static inline const juce::Identifier matrixTargetIdId { "matrixTargetId" };
    static inline const juce::Identifier fileNameId { "fileName" };

    explicit Content (ScriptEngineOwner* owner);
    ~Content() override;

    juce::Identifier getObjectName() const override             { return contentId; }

    //==============================================================================
    int getNumComponents() const noexcept                       { return components.size(); }
    ScriptComponent* getComponent (int index) const noexcept    { return components[index].get(); }
    ScriptComponent* getComponentWithName (const juce::Identifier& name) const;
    int getComponentIndex (const juce::Identifier& name) const;

    /** Appends a component (the component types do it when a script creates one); a
        component of the same name that exists already is returned instead.
    */
    ScriptComponent* addComponent (ScriptComponent::Ptr newComponent);

    /** Lets the components drop their script callbacks and empties the list. */
    void cleanJavascriptObjects();

    //==============================================================================
    /** The property tree of the interface ("ContentProperties"). */
    juce::ValueTree getContentProperties() const                { return contentPropertyData; }
    void setContentProperties (const juce::ValueTree& newData);

    /** Rebuilds the components from the property tree: none exist yet without the
        component types, so this keeps the tree only.
    */
    void createComponentsFromValueTree (const juce::ValueTree& v);

    //==============================================================================
    /** A "Content" tree with one child per saved component, of type its name, with "value". */
    juce::ValueTree exportAsValueTree() const;

    /** Gives each component of the tree's children its stored value (no callback). */
    void restoreFromValueTree (const juce::ValueTree& v);

    //==============================================================================
    /** True between the reset of a compile and its end: "onInit" builds the interface. */
    bool isInitialising() const noexcept                        { return initialising; }
    void beginInitialization()                                  { initialising = true; }
    void endInitialization()                                    { initialising = false; }

    /** Suspends the interface timers (the panels' ones come with them); also calls the
        script's suspension callback once the content has one.
    */
    void suspendPanelTimers (bool shouldBeSuspended)            { suspended = shouldBeSuspended; }
    bool isSuspended() const noexcept                           { return suspended; }

private:
    juce::ReferenceCountedArray<ScriptComponent> components;
    juce::ValueTree contentPropertyData { contentPropertiesId };
    bool initialising = false;
    bool suspended = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Content)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Content)
};

} // namespace ScriptingApi
} // namespace orvo

#pragma once

#include "engine/foundation/notification/AsyncCallTarget.h"
#include "engine/foundation/values/ValueToTextConverter.h"
#include "engine/main_controller/automation/MacroControlBroadcaster.h"
#include "engine/main_controller/presets/OrvoPluginParameterBase.h"
#include "engine/processors/base/Processor.h"
#include "ui/data_editors/NumberTag.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{


/** Marks the interface controls that can be MIDI- or macro-learned. */
class Learnable
{
public:
    virtual ~Learnable() = default;
};

//==============================================================================
/** The mix-in of every interface control that stands for one attribute of one module (or one
    custom automation slot of the user-preset model).

    It keeps the control and the attribute in step both ways, turns user changes into undoable
    actions, shows a number tag while a macro slot drives the attribute, connects the attribute
    to MIDI controllers, MPE gestures and macro slots through its right-click menu, and links
    the control to the matching host parameter. The derived class is a juce::Component; it
    adds the number tag as a child and gives it its whole bounds. Message thread only.
*/
class MacroControlledObject  : public MacroControlBroadcaster::MacroConnectionListener,
                               public dispatch::ListenerOwner,
                               public Learnable
{
public:
    /** One user change of an attribute, for the controller's control undo manager. */
    class UndoableControlEvent  : public juce::UndoableAction
    {
    public:
        UndoableControlEvent (Processor* p, int parameterIndex, float oldValue, float newValue);

        /** Sets the new value; false when the module is gone. */
        bool perform() override;

        /** Sets the old value again; false when the module is gone. */
        bool undo() override;

    private:
        juce::WeakReference<Processor> processor;
        const int parameterIndex;
        const float newValue, oldValue;
    };

    /** What another part of the system adds to the assignment menu. */
    class ModulationPopupData  : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<ModulationPopupData>;

        virtual void addToPopupMenu (MacroControlledObject& control, juce::PopupMenu& menu) = 0;

        /** True when the result was one of its own items and is handled. */
        virtual bool handlePopupMenuResult (MacroControlledObject& control, int result) = 0;
    };

    /** The items of the assignment menu. */
    enum MenuItem
    {
        learnItem = 1,
        removeControllerItem = 2,
        addMpeItem = 3,
        removeMpeItem = 4,
        removeMacroItem = 5,
        firstMacroItem = 50,
        firstControllerItem = 400
    };

    MacroControlledObject();
    ~MacroControlledObject() override;

    //==============================================================================
    /** A macro slot was connected to or disconnected from an attribute. */
    void onMacroAssignmentChanged (int macroIndex, Processor* p, int parameterIndex, bool wasAdded) override;

    /** Binds the control to the module's attribute (-1: no value link) under the name with
        which it registers at macros; shows the current value.
    */
    virtual void setup (Processor* p, int parameterIndex, const juce::String& name);

    /** Shows the slot's number in the tag; the control is driven by that macro. */
    virtual void addToMacroController (int newMacroIndex);

    /** Hides the tag; no macro drives the control. */
    virtual void removeFromMacroController();

    /** Shows the attribute's value without a notification of the control's own; first
        enables the control unless it is locked.
    */
    virtual void updateValue (juce::NotificationType sendAttributeChange) = 0;

    virtual juce::NormalisableRange<double> getRange() const = 0;
    /** How the control's value reads as text; by default an inactive converter (a plain
        number, no items, step 0.01, no suffix).
    */
    virtual ValueToTextConverter getValueToTextConverter() const    { return {}; }

    //==============================================================================
    /** Binds the control to the custom automation slot with this id instead of an attribute. */
    void setCustomAutomationId (const juce::Identifier& newCustomId);
    const juce::Identifier& getCustomAutomationId() const noexcept    { return customId; }

    /** Writes a user change of the attribute, undoably unless that is switched off. */
    void setAttributeWithUndo (float newValue, bool useCustomOldValue = false, float customOldValue = 0.0f);

    /** With a macro slot in learn mode: connects the attribute to it (read-only) and answers
        true, in which case the caller does not write the attribute.
    */
    bool checkLearnMode();

    /** With a macro driving the attribute that may be moved: moves the macro to the control's
        value (converted to 0..1 through getRange()).
    */
    void moveMacroWithControl (double controlValue);

    //==============================================================================
    /** The slot index for a custom automation id, else the attribute index. */
    int getAutomationIndex() const;

    /** The macro slot that drives the attribute, or -1. */
    int getMacroIndex() const;

    /** True when a macro drives the attribute and its entry is read-only. */
    bool isReadOnly() const;

    /** True when the control is switched off, or a read-only macro drives it. */
    bool isLocked() const;

    /** Finds the host parameter of the control's slot and links it. */
    void updatePluginParameterLink();

    //==============================================================================
    /** Builds, shows and applies the right-click menu; nothing while learning is off. */
    void showAssignmentMenu();

    /** The look of the right-click menu: the control's style-sheet look (its own, or the one its
        scripted look holds), else the controller's global look.
    */
    juce::LookAndFeel* getAssignmentMenuLookAndFeel();

    /** The right-click menu as showAssignmentMenu() shows it. */
    juce::PopupMenu createAssignmentMenu();

    /** Applies a result of the right-click menu (0 does nothing). */
    void handleAssignmentMenuResult (int result);

    //==============================================================================
    const juce::String& getName() const noexcept               { return name; }
    Processor* getProcessor() const noexcept                   { return processor.get(); }
    int getParameter() const noexcept                          { return parameter; }

    bool canBeMidiLearned() const noexcept                     { return midiLearnEnabled; }
    void setCanBeMidiLearned (bool shouldBeLearnable) noexcept { midiLearnEnabled = shouldBeLearnable; }
    void setUseUndoManagerForEvents (bool shouldUse) noexcept  { useUndoManagerForEvents = shouldUse; }
    void setControlEnabled (bool shouldBeEnabled) noexcept     { controlEnabled = shouldBeEnabled; }
    void setModulationData (ModulationPopupData::Ptr newData)  { modulationData = newData; }

    /** The linked host parameter, or null. */
    juce::AudioProcessorParameter* getPluginParameter() const;

    NumberTag& getNumberTag() noexcept                         { return *numberTag; }

    static constexpr juce::uint32 numberTagColour = 0xff90ffb1;

private:
    /** Hears the bound attribute's changes on the message thread. */
    class AttributeForwarder  : public Processor::AttributeListener
    {
    public:
        AttributeForwarder (MacroControlledObject& ownerToUse, dispatch::RootObject& root);
        void attributeChanged (Processor* p, juce::uint16 attributeIndex) override;

    private:
        MacroControlledObject& owner;
    };

    MainController* getMainController() const;
    MacroControlBroadcaster* getBroadcaster() const;
    juce::Component* asComponent() noexcept                    { return dynamic_cast<juce::Component*> (this); }

    /** getRange() with a slider's own skew. */
    juce::NormalisableRange<double> getRangeWithSliderSkew() const;

    /** The name under which the control registers with a macro slot. */
    juce::String getMacroParameterName() const;

    void addControllerItems (juce::PopupMenu& menu, int currentController);
    void stopListening();

    std::unique_ptr<AttributeForwarder> attributeListener;
    int parameter = -1;
    std::unique_ptr<NumberTag> numberTag;
    std::unique_ptr<juce::LookAndFeel> numberTagLookAndFeel;
    ModulationPopupData::Ptr modulationData;
    juce::Identifier customId;
    bool midiLearnEnabled = true;
    bool useUndoManagerForEvents = true;
    juce::WeakReference<Processor> processor;
    int macroIndex = -1;
    juce::String name;
    bool controlEnabled = true;
    juce::WeakReference<OrvoPluginParameterBase> pluginParameter;
    juce::WeakReference<MacroControlBroadcaster> listenedBroadcaster;

    // A setup off the message thread gives the number tag its look through it.
    AsyncCallTarget<MacroControlledObject> numberTagTarget { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MacroControlledObject)
};

} // namespace orvo

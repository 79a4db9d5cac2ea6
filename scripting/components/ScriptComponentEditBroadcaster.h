#pragma once

#include "engine/foundation/notification/LambdaBroadcaster.h"
#include "engine/main_controller/scripts/InterfaceEditBroadcasterBase.h"
#include "scripting/components/ScriptComponent.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

class MainController;
class Processor;
class ScriptComponentEditBroadcaster;

/** An interface-editing tool that hears of the selection and of property changes made
    through the controller's edit broadcaster. It is bound to one processor: only the messages
    about the components of the processor being edited reach it. The broadcaster holds it by
    weak reference, so a listener may go without leaving.
*/
class ScriptComponentEditListener
{
public:
    explicit ScriptComponentEditListener (Processor* p);
    virtual ~ScriptComponentEditListener();

    /** The selection changed. */
    virtual void scriptComponentSelectionChanged() = 0;

    /** A property of a selected component changed (once per selected component). */
    virtual void scriptComponentPropertyChanged (ScriptingApi::Content::ScriptComponent* sc,
                                                 const juce::Identifier& propertyId, const juce::var& newValue) = 0;

    /** An undo or redo of the broadcaster ran. */
    virtual void undoRedoPerformed() {}

    void addAsScriptEditListener();
    void removeAsScriptEditListener();

    /** The broadcaster of the processor's main controller; none without one. */
    ScriptComponentEditBroadcaster* getScriptComponentEditBroadcaster() const noexcept   { return broadcaster; }
    Processor* getProcessor() const noexcept                                { return editedProcessor.get(); }

private:
    juce::WeakReference<Processor> editedProcessor;
    ScriptComponentEditBroadcaster* broadcaster = nullptr;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ScriptComponentEditListener)
    JUCE_DECLARE_NON_COPYABLE (ScriptComponentEditListener)
};

//==============================================================================
/** The main controller's one service through which interface-editing tools select script
    components, change their properties with undo and learn module parameters into them.

    The Content clears the selection after it rebuilt its components, the debugger selects the
    component behind an entry and the designer operations of the Content change the property
    tree through its undo manager. Message thread only; the learn broadcaster delivers
    asynchronously.
*/
class ScriptComponentEditBroadcaster  : public InterfaceEditBroadcasterBase
{
public:
    using ScriptComponent = ScriptingApi::Content::ScriptComponent;
    using ComponentList = juce::ReferenceCountedArray<ScriptComponent>;

    /** The undo manager's capacity. */
    static constexpr int undoUnits = 30000;
    static constexpr int undoTransactions = 30;

    /** The JUCE modifier flag that adds to and removes from the selection. */
    static constexpr int toggleModifierFlag = 2;

    /** The size of the JSON editing popups. */
    static constexpr int jsonEditorSize = 400;

    ScriptComponentEditBroadcaster();
    ~ScriptComponentEditBroadcaster() override;

    /** The broadcaster of a main controller; none when it has none. */
    static ScriptComponentEditBroadcaster* getFor (const MainController* mc) noexcept;

    //==============================================================================
    /** One property change over a list of components; each perform takes the values it
        replaces, undo puts the first taken ones back. Changes never merge.
    */
    class PropertyChange  : public juce::UndoableAction
    {
    public:
        PropertyChange (ScriptComponentEditBroadcaster* b, const ComponentList& componentsToChange,
                        const juce::Identifier& id, const juce::var& newValue, bool notifyListeners);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override                       { return 10; }
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override   { return nullptr; }

    private:
        void setAndNotify (ScriptComponent& c, const juce::var& v);

        ComponentList components;
        ScriptComponentEditBroadcaster* broadcaster;
        const juce::Identifier propertyId;
        juce::Array<juce::var> oldValues;
        const juce::var newValue;
        const bool notify;

        JUCE_DECLARE_NON_COPYABLE (PropertyChange)
    };

    //==============================================================================
    // The selection.

    /** Appends the component unless it or its parent is selected; its selected children
        leave. The edited processor becomes the component's.
    */
    void addToSelection (ScriptComponent* c, juce::NotificationType n = juce::sendNotification);

    /** Removes its first occurrence; with notification the message goes also when it was not
        selected.
    */
    void removeFromSelection (ScriptComponent* c, juce::NotificationType n = juce::sendNotification);
    void clearSelection (juce::NotificationType n = juce::sendNotification);

    /** The component alone (none empties the selection). */
    void setSelection (ScriptComponent* c, juce::NotificationType n = juce::sendNotification);

    /** The list becomes the selection; nothing happens when it equals it in order. */
    void setSelection (const ComponentList& newSelection, juce::NotificationType n = juce::sendNotification);

    /** Without ctrl as setSelection(); with ctrl toggles the component's membership. */
    void updateSelectionBasedOnModifier (ScriptComponent* c, const juce::ModifierKeys& mods,
                                         juce::NotificationType n = juce::sendNotification);

    /** Adds the component, orders the selection by the components' list index and tells. */
    void addToSelectionSorted (ScriptComponent* c);

    bool isSelected (const ScriptComponent* c) const;
    bool isFirstComponentInSelection (const ScriptComponent* c) const;
    ComponentList getSelection() const                      { return currentSelection; }
    int getNumSelected() const noexcept                     { return currentSelection.size(); }
    ScriptComponent* getFirstFromSelection() const          { return currentSelection.getFirst().get(); }

    bool isBeingEdited (const Processor* p) const noexcept  { return p != nullptr && editedProcessor.get() == p; }
    Processor* getEditedProcessor() const noexcept          { return editedProcessor.get(); }

    //==============================================================================
    // Property changes; notify says whether the listeners hear of them.

    void setScriptComponentProperty (ScriptComponent* c, const juce::Identifier& id, const juce::var& newValue,
                                     bool notify = true);
    void setScriptComponentPropertyForSelection (const juce::Identifier& id, const juce::var& newValue, bool notify = true);

    /** The current value plus delta, as numbers; one undoable change. */
    void setScriptComponentPropertyDelta (ScriptComponent* c, const juce::Identifier& id, const juce::var& delta,
                                          bool notify = true);

    /** The same for every selected component: one undoable change each. */
    void setScriptComponentPropertyDeltaForSelection (const juce::Identifier& id, const juce::var& delta, bool notify = true);

    void setScriptComponentPropertyWithoutUndo (ScriptComponent* c, const juce::Identifier& id, const juce::var& newValue,
                                                bool notify = true);

    /** Undoes (or redoes) one transaction with the content's structural reports held back;
        only while a script processor is edited. Every live listener is told afterwards.
    */
    void undo (bool shouldUndo);

    juce::UndoManager& getUndoManager() noexcept            { return undoManager; }
    void clearUndoHistory() override                        { undoManager.clearUndoHistory(); }

    /** True for "x" and "y". */
    static bool isPositionProperty (const juce::Identifier& id);

    /** "Name.id: old -> new", or for no component "Property Change for selection: id -> new". */
    static juce::String getChangeDescription (const ScriptComponent* c, const juce::Identifier& id, const juce::var& newValue);

    //==============================================================================
    // Listeners.

    /** Appends the listener unless it is registered already. */
    void addScriptComponentEditListener (ScriptComponentEditListener* l);
    void removeScriptComponentEditListener (ScriptComponentEditListener* l);
    int getNumListeners() const noexcept                    { return listeners.size(); }

    /** Tells the listeners of the edited processor; gone listeners are dropped. */
    void sendSelectionChangeMessage();

    /** Tells the listeners of the edited processor once per selected component (the argument
        is not passed on).
    */
    void sendPropertyChangeMessage (ScriptComponent* c, const juce::Identifier& id, const juce::var& newValue);

    //==============================================================================
    // Learning a module parameter into a component.

    /** What a parameter knob hands over when the learned component takes its parameter. */
    struct LearnData
    {
        juce::String processorId;
        juce::String parameterId;
        double value = 0.0;
        juce::String name;
        juce::NormalisableRange<double> range;
        juce::String mode;
        juce::StringArray items;
    };

    /** Off, the learned component goes; on with exactly one selected component, that one
        becomes the learned one.
    */
    void setLearnMode (bool shouldBeActive);
    bool isLearnModeActive() const noexcept                 { return learnMode; }

    /** The component becomes the learned one; the current one again clears it. The learn
        broadcaster sends the result asynchronously.
    */
    void setCurrentlyLearnedComponent (ScriptComponent* c);
    ScriptComponent* getCurrentlyLearnedComponent() const   { return currentlyLearnedComponent.get(); }

    LambdaBroadcaster<ScriptComponent*>& getLearnBroadcaster() noexcept   { return learnBroadcaster; }

    /** Writes the parameter into the learned component (connection, range, text, value) and
        ends learning for it; nothing without a learned component.
    */
    void applyLearnData (const LearnData& data);

    bool isLearningParameter() const override              { return currentlyLearnedComponent.get() != nullptr; }

    /** applyLearnData with the parameter's name as its id and text. */
    void learnParameter (const juce::String& processorId, const juce::String& parameterName,
                         juce::NormalisableRange<double> range, float value) override;

    //==============================================================================
    /** The JSON editor of the selection's property trees, shown over the component by the
        nearest floating tile; nothing for an empty selection or without a tile. Message thread.
    */
    void showJSONEditor (juce::Component* c);

    /** The JSON editor of the first selected panel's "data" or viewport's table rows; false
        when none was shown.
    */
    bool showSpecialEditor (juce::Component* c);

    /** Applies the edited JSON of showJSONEditor(): each selected component's tree is replaced
        by the array's element of its index, with undo. A value that is no array changes
        nothing. Message thread.
    */
    void applyJSONToSelection (const juce::var& editedArray);

    /** The value showJSONEditor() shows: one object per selected component. */
    juce::var createJSONForSelection() const;

private:
    /** Performs the change through the undo manager. */
    void performChange (const ComponentList& list, const juce::Identifier& id, const juce::var& newValue, bool notify);

    template <typename F>
    void forEachLiveListener (F&& f);

    juce::ValueTree getContentTree() const;
    ScriptingApi::Content* getEditedContent() const;

    bool learnMode = false;
    juce::WeakReference<ScriptComponent> currentlyLearnedComponent;
    LambdaBroadcaster<ScriptComponent*> learnBroadcaster;
    juce::WeakReference<Processor> editedProcessor;
    juce::UndoManager undoManager { undoUnits, undoTransactions };
    juce::Array<juce::WeakReference<ScriptComponentEditListener>> listeners;
    ComponentList currentSelection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptComponentEditBroadcaster)
};

} // namespace orvo

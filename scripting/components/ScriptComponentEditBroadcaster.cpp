/*
 * Carries the edits of the interface tools to script components and keeps the selection those
 * edits apply to. Most property changes become PropertyChange actions run by the undo manager:
 * each takes the script lock, remembers the old values, writes the new ones and tells the
 * registered listeners. The selection also decides which content the JSON functions read and
 * replace, while editedProcessor, set along with it, decides whose content undo() works on. Learn
 * mode runs beside this: one component is marked, and the next parameter reported fills in its
 * range, text and connection.
 */
#include "scripting/components/ScriptComponentEditBroadcaster.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/base/Processor.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ScriptComboBox.h"
#include "scripting/components/ScriptPanel.h"
#include "scripting/components/ScriptSlider.h"
#include "scripting/components/ScriptTableListModel.h"
#include "scripting/components/ScriptedViewport.h"
#include "language/interpreter/ValueTreeConversion.h"
#include "ui/floating_tiles/FloatingTile.h"
#include "ui/floating_tiles/JSONEditor.h"

#include <cmath>

namespace orvo
{

namespace
{
    // Every main controller made from here on owns one broadcaster.
    const bool factoryInstalled = []
    {
        // Runs while static objects are initialised, so the factory has to be in place before the
        // first main controller asks for a broadcaster.
        InterfaceEditBroadcasterBase::setFactory ([]() -> std::unique_ptr<InterfaceEditBroadcasterBase>
        {
            return std::make_unique<ScriptComponentEditBroadcaster>();
        });
        return true;
    }();

    namespace EditIds
    {
        const juce::Identifier x ("x");
        const juce::Identifier y ("y");
        const juce::Identifier mode ("mode");
        const juce::Identifier items ("items");
        const juce::Identifier text ("text");
        const juce::Identifier min ("min");
        const juce::Identifier max ("max");
        const juce::Identifier middlePosition ("middlePosition");
        const juce::Identifier processorId ("processorId");
        const juce::Identifier parameterId ("parameterId");
        const juce::Identifier id ("id");
    }

    // Null for a null component and for one without an owner, so callers can pass on whatever the
    // selection gives them.
    Processor* getProcessorOf (const ScriptingApi::Content::ScriptComponent* c)
    {
        if (auto* owner = c != nullptr ? c->getContentOwner() : nullptr)
            return owner->getContentProcessor();

        return nullptr;
    }

    juce::var getCurrentValue (const ScriptingApi::Content::ScriptComponent& c, const juce::Identifier& id)
    {
        return c.getScriptObjectProperty (id);
    }

    MainController* getControllerOf (const ScriptingApi::Content::ScriptComponent* c)
    {
        if (auto* o = c != nullptr ? c->getScriptProcessor() : nullptr)
            return o->getMainControllerForScripts();

        return nullptr;
    }

    /** The edits of the tools write into the property tree that the script thread rebuilds
        the components from (and compiles against): they take the script lock, as the script
        thread does.

        The tools run on the message thread: inside a call into an object that goes meanwhile
        the wait gives way rather than throw into the interface, and the edit is left out (the
        object goes, and its lock may be held by the thread that waits for the call).
    */
    struct ScopedEditLock
    {
        // The controller is found through the component, so one lock covers a list of components
        // just when they all belong to the same controller.
        explicit ScopedEditLock (const ScriptingApi::Content::ScriptComponent* c)
            : lock (getControllerOf (c), LockHelpers::ScriptLock, true,
                    LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp)
        {
        }

        /** True when the wait gave way: the edit must not run. */
        bool gaveWay() const noexcept      { return lock.gaveUp(); }

        LockHelpers::ScopedTypeLock lock;
    };
}

//==============================================================================
ScriptComponentEditListener::ScriptComponentEditListener (Processor* p)
    : editedProcessor (p),
      broadcaster (p != nullptr ? ScriptComponentEditBroadcaster::getFor (p->getMainController()) : nullptr)
{
}

// Clears the weak references to this listener first, so a broadcaster that still lists it reads
// null and drops the entry on its next pass.
ScriptComponentEditListener::~ScriptComponentEditListener()
{
    masterReference.clear();
}

// A listener made without a processor has no broadcaster, and registering it does nothing.
void ScriptComponentEditListener::addAsScriptEditListener()
{
    if (broadcaster != nullptr)
        broadcaster->addScriptComponentEditListener (this);
}

void ScriptComponentEditListener::removeAsScriptEditListener()
{
    if (broadcaster != nullptr)
        broadcaster->removeScriptComponentEditListener (this);
}

//==============================================================================
ScriptComponentEditBroadcaster::PropertyChange::PropertyChange (ScriptComponentEditBroadcaster* b, const ComponentList& componentsToChange,
                                                                const juce::Identifier& id, const juce::var& v, bool notifyListeners)
    : components (componentsToChange),
      broadcaster (b),
      propertyId (id),
      newValue (v),
      notify (notifyListeners)
{
}

// Shared by perform() and undo(), so listeners hear of an undone value in the same way as of a new
// one. It runs while the caller holds the script lock.
void ScriptComponentEditBroadcaster::PropertyChange::setAndNotify (ScriptComponent& c, const juce::var& v)
{
    c.setScriptObjectPropertyWithChangeMessage (propertyId, v, true);

    if (notify)
        broadcaster->sendPropertyChangeMessage (&c, propertyId, v);
}

// Redo comes through here as well. When the result is false, the undo manager doesn't keep the
// action.
bool ScriptComponentEditBroadcaster::PropertyChange::perform()
{
    const ScopedEditLock sl (components.getFirst().get());

    if (sl.gaveWay())
        return false;

    for (auto* c : components)
    {
        if (c == nullptr)
            return false;

        // The old value is read before the write and stored at the component's position in the
        // list, which is how undo() finds it again.
        oldValues.add (getCurrentValue (*c, propertyId));
        setAndNotify (*c, newValue);
    }

    return true;
}

// Puts each component back to its own old value: two components at x 10 and 50 that were both set
// to 20 return to 10 and 50. A false result makes the undo manager clear its history.
bool ScriptComponentEditBroadcaster::PropertyChange::undo()
{
    const ScopedEditLock sl (components.getFirst().get());

    if (sl.gaveWay())
        return false;

    for (int i = 0; i < components.size(); ++i)
    {
        auto* c = components.getUnchecked (i).get();

        if (c == nullptr)
            return false;

        setAndNotify (*c, oldValues[i]);
    }

    return true;
}

//==============================================================================
ScriptComponentEditBroadcaster::ScriptComponentEditBroadcaster()
{
    juce::ignoreUnused (factoryInstalled);
    learnBroadcaster.sendMessage (juce::dontSendNotification, nullptr);
}

ScriptComponentEditBroadcaster::~ScriptComponentEditBroadcaster()
{
    // The actions and the selection hold components whose engine may already be gone; they
    // go before the learn broadcaster and the listeners.
    undoManager.clearUndoHistory();
    currentSelection.clear();
}

ScriptComponentEditBroadcaster* ScriptComponentEditBroadcaster::getFor (const MainController* mc) noexcept
{
    return mc != nullptr ? mc->getScriptComponentEditBroadcaster() : nullptr;
}

//==============================================================================
void ScriptComponentEditBroadcaster::addToSelection (ScriptComponent* c, juce::NotificationType n)
{
    // Keeps a component and its direct parent from being selected together, since a change applied
    // to both would act on the child twice.
    if (c == nullptr)
        return;

    for (int i = 0; i < currentSelection.size();)
    {
        auto* s = currentSelection.getUnchecked (i).get();

        // The component itself or its parent is selected already: it stays as it is.
        if (s == c || s == c->getParentScriptComponent())
            return;

        // The new component replaces its children. With children A1 and A2 selected, adding A
        // leaves just A; adding A1 while A is selected changes nothing.
        if (s->getParentScriptComponent() == c)
        {
            // The index isn't advanced after a removal, because the next entry has moved into this
            // place.
            currentSelection.remove (i);
            continue;
        }

        ++i;
    }

    currentSelection.add (c);
    // The processor of the component added last becomes the one whose content undo() works on.
    editedProcessor = getProcessorOf (c);

    if (n != juce::dontSendNotification)
        sendSelectionChangeMessage();
}

void ScriptComponentEditBroadcaster::removeFromSelection (ScriptComponent* c, juce::NotificationType n)
{
    currentSelection.removeObject (c);

    if (n != juce::dontSendNotification)
        sendSelectionChangeMessage();
}

// editedProcessor is left alone, so undo() still finds its content when nothing is selected.
void ScriptComponentEditBroadcaster::clearSelection (juce::NotificationType n)
{
    currentSelection.clear();

    if (n != juce::dontSendNotification)
        sendSelectionChangeMessage();
}

void ScriptComponentEditBroadcaster::setSelection (ScriptComponent* c, juce::NotificationType n)
{
    if (c == nullptr)
    {
        clearSelection (n);
        return;
    }

    // Cleared silently, so listeners get one message for the finished selection and none for the
    // empty state in between.
    currentSelection.clear();
    addToSelection (c, n);
}

void ScriptComponentEditBroadcaster::setSelection (const ComponentList& newSelection, juce::NotificationType n)
{
    bool same = newSelection.size() == currentSelection.size();

    // Entries are compared place by place: the same components in another order count as a new
    // selection, since the first one has a special role.
    for (int i = 0; same && i < newSelection.size(); ++i)
        same = newSelection.getUnchecked (i) == currentSelection.getUnchecked (i);

    if (same)
        return;

    // The list is taken as it comes, without the parent and child check of addToSelection().
    currentSelection = newSelection;

    if (auto* first = currentSelection.getFirst().get())
        editedProcessor = getProcessorOf (first);

    if (n != juce::dontSendNotification)
        sendSelectionChangeMessage();
}

void ScriptComponentEditBroadcaster::updateSelectionBasedOnModifier (ScriptComponent* c, const juce::ModifierKeys& mods,
                                                                     juce::NotificationType n)
{
    // Without the toggle modifier the component replaces the selection. With it, a selected
    // component is taken out and any other is added.
    if (! mods.testFlags (toggleModifierFlag))
    {
        setSelection (c, n);
        return;
    }

    if (isSelected (c))
        removeFromSelection (c, n);
    else
        addToSelection (c, n);
}

void ScriptComponentEditBroadcaster::addToSelectionSorted (ScriptComponent* c)
{
    // Added without a message, so listeners first see the selection after it has been sorted.
    addToSelection (c, juce::dontSendNotification);

    struct ByContentIndex
    {
        static int indexOf (ScriptComponent* sc)
        {
            auto* content = sc->getParentContent();
            // A component without a content gets -1 and is sorted before the others.
            return content != nullptr ? content->getComponentIndex (sc) : -1;
        }

        int compareElements (ScriptComponent* a, ScriptComponent* b) const
        {
            const auto ia = indexOf (a), ib = indexOf (b);
            return ia < ib ? -1 : (ia > ib ? 1 : 0);
        }
    };

    ByContentIndex sorter;
    // The second argument keeps components with equal indexes in the order they had.
    currentSelection.sort (sorter, true);
    sendSelectionChangeMessage();
}

bool ScriptComponentEditBroadcaster::isSelected (const ScriptComponent* c) const
{
    return c != nullptr && currentSelection.contains (c);
}

// The first component matters because getEditedContent() and showSpecialEditor() work from it.
bool ScriptComponentEditBroadcaster::isFirstComponentInSelection (const ScriptComponent* c) const
{
    return c != nullptr && currentSelection.getFirst().get() == c;
}

//==============================================================================
void ScriptComponentEditBroadcaster::performChange (const ComponentList& list, const juce::Identifier& id,
                                                    const juce::var& newValue, bool notify)
{
    // The undo manager takes ownership of the action and runs perform() at once. No new
    // transaction is begun here, so changes made in a row form one undo step until a transaction
    // is begun elsewhere.
    undoManager.perform (new PropertyChange (this, list, id, newValue, notify));
}

void ScriptComponentEditBroadcaster::setScriptComponentProperty (ScriptComponent* c, const juce::Identifier& id,
                                                                 const juce::var& newValue, bool notify)
{
    ComponentList list;
    list.add (c);
    performChange (list, id, newValue, notify);
}

void ScriptComponentEditBroadcaster::setScriptComponentPropertyForSelection (const juce::Identifier& id, const juce::var& newValue,
                                                                             bool notify)
{
    performChange (currentSelection, id, newValue, notify);
}

void ScriptComponentEditBroadcaster::setScriptComponentPropertyDelta (ScriptComponent* c, const juce::Identifier& id,
                                                                      const juce::var& delta, bool notify)
{
    if (c == nullptr)
        return;

    // The delta is turned into a plain new value, which makes the change undoable like any other:
    // 10 with a delta of -3 is stored as 7.
    const auto newValue = (double) getCurrentValue (*c, id) + (double) delta;
    setScriptComponentProperty (c, id, newValue, notify);
}

void ScriptComponentEditBroadcaster::setScriptComponentPropertyDeltaForSelection (const juce::Identifier& id, const juce::var& delta,
                                                                                  bool notify)
{
    // A copy: a listener may change the selection while it is told.
    const auto selection = currentSelection;

    // Each component moves from its own value, so distances are kept: x at 10 and 50 with a delta
    // of 5 become 15 and 55.
    for (auto* c : selection)
        setScriptComponentPropertyDelta (c, id, delta, notify);
}

// Makes the change without an entry in the undo history. Listeners are told after the lock is
// released, whereas a PropertyChange tells them while it holds it.
void ScriptComponentEditBroadcaster::setScriptComponentPropertyWithoutUndo (ScriptComponent* c, const juce::Identifier& id,
                                                                            const juce::var& newValue, bool notify)
{
    if (c == nullptr)
        return;

    {
        const ScopedEditLock sl (c);

        if (sl.gaveWay())
            return;

        c->setScriptObjectPropertyWithChangeMessage (id, newValue, true);
    }

    if (notify)
        sendPropertyChangeMessage (c, id, newValue);
}

void ScriptComponentEditBroadcaster::undo (bool shouldUndo)
{
    // The cast also gives null when there is no edited processor, so both cases end here.
    auto* owner = dynamic_cast<ContentOwner*> (editedProcessor.get());

    if (owner == nullptr)
        return;

    auto* content = owner->getScriptingContent();

    {
        // Tree edits of the designer are undone here too.
        // Gives way as the edits do (see ScopedEditLock).
        const LockHelpers::ScopedTypeLock sl (editedProcessor->getMainController(), LockHelpers::ScriptLock, true,
                                              LockHelpers::ScopedTypeLock::IfCalledObjectGoes::giveUp);

        if (sl.gaveUp())
            return;

        // Made before the tree changes and destroyed after the listeners have been told, so it
        // spans the whole step.
        ValueTreeUpdateWatcher::ScopedDelayer delayer (content != nullptr ? content->getUpdateWatcher() : nullptr);

        if (shouldUndo)
            undoManager.undo();
        else
            undoManager.redo();

        forEachLiveListener ([] (ScriptComponentEditListener& l) { l.undoRedoPerformed(); });
    }
}

bool ScriptComponentEditBroadcaster::isPositionProperty (const juce::Identifier& id)
{
    return id == EditIds::x || id == EditIds::y;
}

// Gives for instance "Knob.x: 10 -> 20". The old value is read from the component, so the text has
// to be made before the change is performed.
juce::String ScriptComponentEditBroadcaster::getChangeDescription (const ScriptComponent* c, const juce::Identifier& id,
                                                                   const juce::var& newValue)
{
    if (c != nullptr)
        return c->getNameAsString() + "." + id.toString() + ": " + getCurrentValue (*c, id).toString()
                 + " -> " + newValue.toString();

    return "Property Change for selection: " + id.toString() + " -> " + newValue.toString();
}

//==============================================================================
void ScriptComponentEditBroadcaster::addScriptComponentEditListener (ScriptComponentEditListener* l)
{
    // A listener is entered once, so adding it twice doesn't make it hear each message twice.
    if (l != nullptr && ! listeners.contains (l))
        listeners.add (l);
}

void ScriptComponentEditBroadcaster::removeScriptComponentEditListener (ScriptComponentEditListener* l)
{
    listeners.removeAllInstancesOf (l);
}

template <typename F>
void ScriptComponentEditBroadcaster::forEachLiveListener (F&& f)
{
    // By index and re-reading the size: a listener may register or leave while it is told.
    for (int i = 0; i < listeners.size(); ++i)
    {
        auto* l = listeners.getReference (i).get();

        if (l == nullptr)
        {
            // Stepping back cancels the loop's increment: after entry 2 is removed, i becomes 1
            // and then 2 again, where the next listener now stands.
            listeners.remove (i--);
            continue;
        }

        f (*l);
    }
}

void ScriptComponentEditBroadcaster::sendSelectionChangeMessage()
{
    forEachLiveListener ([this] (ScriptComponentEditListener& l)
    {
        if (isBeingEdited (l.getProcessor()))
            l.scriptComponentSelectionChanged();
    });
}

// The changed component itself isn't passed on: each listener is called once per selected
// component, so with three selected it gets three calls, and with an empty selection none.
void ScriptComponentEditBroadcaster::sendPropertyChangeMessage (ScriptComponent*, const juce::Identifier& id, const juce::var& newValue)
{
    forEachLiveListener ([this, &id, &newValue] (ScriptComponentEditListener& l)
    {
        if (! isBeingEdited (l.getProcessor()))
            return;

        // Copied for each listener, because the one before may have changed the selection.
        const auto selection = currentSelection;

        for (auto* s : selection)
            l.scriptComponentPropertyChanged (s, id, newValue);
    });
}

//==============================================================================
void ScriptComponentEditBroadcaster::setLearnMode (bool shouldBeActive)
{
    learnMode = shouldBeActive;

    // Switching on picks a component just when exactly one is selected; with none or several the
    // choice is left to a later call.
    if (! shouldBeActive)
        setCurrentlyLearnedComponent (nullptr);
    else if (currentSelection.size() == 1)
        setCurrentlyLearnedComponent (currentSelection.getFirst().get());
}

// Works as a toggle: passing the component that is already being learned ends learning for it, and
// null ends it for whichever is marked.
void ScriptComponentEditBroadcaster::setCurrentlyLearnedComponent (ScriptComponent* c)
{
    if (currentlyLearnedComponent.get() == c)
        currentlyLearnedComponent = nullptr;
    else
        currentlyLearnedComponent = c;

    learnBroadcaster.sendMessage (juce::sendNotificationAsync, currentlyLearnedComponent.get());
}

void ScriptComponentEditBroadcaster::learnParameter (const juce::String& processorId, const juce::String& parameterName,
                                                     juce::NormalisableRange<double> range, float value)
{
    // The parameter's name serves both as the id to connect to and as the text shown. The fields
    // not set here keep their defaults.
    LearnData d;
    d.processorId = processorId;
    d.parameterId = parameterName;
    d.name = parameterName;
    d.range = range;
    d.value = (double) value;
    applyLearnData (d);
}

void ScriptComponentEditBroadcaster::applyLearnData (const LearnData& data)
{
    // Holds a reference for the whole call, so the component can't go while its properties are
    // being changed.
    ScriptComponent::Ptr c (currentlyLearnedComponent.get());

    if (c == nullptr)
        return;

    using Slider = ScriptingApi::Content::ScriptSlider;
    using ComboBox = ScriptingApi::Content::ScriptComboBox;

    auto set = [&c] (const juce::Identifier& id, const juce::var& v) { c->setScriptObjectPropertyWithChangeMessage (id, v, true); };

    {
        const ScopedEditLock sl (c.get());

        // Leaving here keeps the component marked, so the next parameter can still be learned.
        if (sl.gaveWay())
            return;

        // The component is about to be driven by a parameter, so its own control callback is taken
        // away first.
        c->setControlCallback (juce::var());

        const auto isSlider = dynamic_cast<Slider*> (c.get()) != nullptr;

        if (isSlider && data.mode.isNotEmpty())
            set (EditIds::mode, data.mode);

        // The items property is one text with an item per line.
        if (dynamic_cast<ComboBox*> (c.get()) != nullptr)
            set (EditIds::items, data.items.joinIntoString ("\n"));

        set (EditIds::text, data.name);

        const auto start = data.range.start, end = data.range.end;
        set (EditIds::min, start);
        set (EditIds::max, end);

        // Finds the value at the middle of a skewed range. For 0 to 100 with a skew of 0.5, exp
        // (log (0.5) / 0.5) is 0.25, which gives 25. A skew of 1 puts the middle at the centre, so
        // nothing needs to be set.
        if (isSlider && data.range.skew != 1.0)
            set (EditIds::middlePosition, start + (end - start) * std::exp (std::log (0.5) / data.range.skew));

        // Set once the range is in place, so the value is meant within the new limits.
        c->setValue (data.value);

        // The processor goes before the parameter, whose name can be resolved only in a connected
        // processor.
        set (EditIds::processorId, data.processorId);
        set (EditIds::parameterId, data.parameterId);
    }

    setCurrentlyLearnedComponent (nullptr);
}

//==============================================================================
ScriptingApi::Content* ScriptComponentEditBroadcaster::getEditedContent() const
{
    // The first selected component stands for the selection: the tools work on the content it
    // belongs to.
    if (auto* first = currentSelection.getFirst().get())
        return first->getParentContent();

    return nullptr;
}

juce::ValueTree ScriptComponentEditBroadcaster::getContentTree() const
{
    if (auto* content = getEditedContent())
    {
        // a restore on the loading thread puts another tree in its place under this lock
        const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
        // The returned tree shares its data with the content, so the lock covers fetching it but
        // not what the caller then does with it.
        return content->getContentProperties();
    }

    return {};
}

juce::var ScriptComponentEditBroadcaster::createJSONForSelection() const
{
    juce::Array<juce::var> list;
    auto* content = getEditedContent();

    // With nothing selected the result is an empty array and not an undefined value.
    if (content == nullptr)
        return list;

    // The components store into the tree under the write side of this lock, on any thread.
    const SpinReadWriteLock::ScopedReadLock sl (*content->getPropertyLock());
    const auto tree = content->getContentProperties();

    // The array follows the order of the selection, which is how applyJSONToSelection() matches
    // elements to components.
    for (auto* c : currentSelection)
        list.add (ValueTreeConversion::componentTreeToVar (ScriptingApi::Content::findComponentTree (tree, c->getNameAsString())));

    return list;
}

void ScriptComponentEditBroadcaster::applyJSONToSelection (const juce::var& editedArray)
{
    auto* array = editedArray.getArray();
    auto* content = getEditedContent();

    if (array == nullptr || content == nullptr)
        return;

    // A copy, because replacing trees below can lead to a changed selection while the loop still
    // runs.
    const auto selection = currentSelection;

    // The tree is taken once a restore can't replace it any more.
    const ScopedEditLock sl (selection.getFirst().get());

    if (sl.gaveWay())
        return;

    const auto tree = getContentTree();
    // Spans all the replacements, so it is made before the first child is removed.
    ValueTreeUpdateWatcher::ScopedDelayer delayer (content->getUpdateWatcher());

    // Only as many components as the array has elements are replaced.
    for (int i = 0; i < juce::jmin (selection.size(), array->size()); ++i)
    {
        auto entry = ScriptingApi::Content::findComponentTree (tree, selection.getUnchecked (i)->getNameAsString());
        auto parentTree = entry.getParent();
        auto replacement = ScriptValueConversion::objectToValueTree (array->getReference (i));

        // A component with no entry in the tree, or an element that can't be turned into a tree,
        // is left as it was while the others go on.
        if (! parentTree.isValid() || ! replacement.isValid())
            continue;

        // The index is read before the removal, so the replacement takes the same place among its
        // siblings. Both steps go through the undo manager, which can then bring back the old
        // entry where it stood.
        const auto index = parentTree.indexOf (entry);
        parentTree.removeChild (entry, &undoManager);
        parentTree.addChild (replacement, index, &undoManager);
    }
}

namespace
{
    /** Shows the editor in the nearest tile above the component, at its centre, and focuses
        it; false (and the editor deleted) without a tile.
    */
    bool showInTile (std::unique_ptr<JSONEditor> editor, juce::Component* c)
    {
        auto* tile = c != nullptr ? c->findParentComponentOfClass<FloatingTile>() : nullptr;

        if (tile == nullptr)
            return false;

        const auto sz = ScriptComponentEditBroadcaster::jsonEditorSize;
        editor->setSize (sz, sz);
        editor->setEditable (true);

        // The tile's popup takes the raw pointer from here on; the unique_ptr would otherwise
        // delete the editor when this function returns.
        auto* raw = editor.release();
        // Converts the centre of the component into the tile's coordinates, which the popup's
        // position is given in.
        const auto centre = tile->getLocalPoint (c, c->getLocalBounds().getCentre());
        tile->showComponentInPopup (raw, tile, centre);

        // Only a component on the screen can take the focus.
        if (raw->isShowing())
            raw->grabKeyboardFocus();

        return true;
    }
}

void ScriptComponentEditBroadcaster::showJSONEditor (juce::Component* c)
{
    if (currentSelection.isEmpty())
        return;

    // The JSON is a snapshot: changes made to the components while the editor is open don't appear
    // in it.
    auto editor = std::make_unique<JSONEditor> (createJSONForSelection());
    editor->setName ("Editing JSON");

    // The controller, and so this broadcaster, outlives the interface that shows the popup.

    editor->setCallback ([this] (const juce::var& value) { applyJSONToSelection (value); }, true);
    showInTile (std::move (editor), c);
}

// True means an editor was opened. The result is false for other component types, for a viewport
// without a table model and when no tile surrounds the component.
bool ScriptComponentEditBroadcaster::showSpecialEditor (juce::Component* c)
{
    auto* first = currentSelection.getFirst().get();

    if (auto* panel = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (first))
    {
        auto editor = std::make_unique<JSONEditor> (panel->getDataObject());
        editor->setName ("Editing Panel.data (non-persistent!)");

        // The callback owns this reference, so the panel lives at least as long as the editor that
        // can call it.
        ScriptComponent::Ptr keep (panel);

        editor->setCallback ([keep] (const juce::var& value)
        {
            auto* p = dynamic_cast<ScriptingApi::Content::ScriptPanel*> (keep.get());
            auto* target = p->getDataObject().getDynamicObject();
            auto* source = value.getDynamicObject();

            // The edited properties are written into the existing object, so scripts that hold it
            // see the new values. Properties deleted in the editor stay: {a: 1, b: 2} edited to
            // {a: 5} becomes {a: 5, b: 2}.
            if (target != nullptr && source != nullptr)
                for (const auto& property : source->getProperties())
                    target->setProperty (property.name, property.value);

            p->triggerRepaint();
        }, false);

        return showInTile (std::move (editor), c);
    }

    if (auto* viewport = dynamic_cast<ScriptingApi::Content::ScriptedViewport*> (first))
    {
        auto model = viewport->getTableModel();

        if (model == nullptr)
            return false;

        auto editor = std::make_unique<JSONEditor> (model->getRowData());
        editor->setName ("Editing Viewport table rows (non-persistent!)");

        ScriptComponent::Ptr keep (viewport);

        // Captures the model along with the viewport, so the rows go to the model they were read
        // from even if the viewport has been given another since.
        editor->setCallback ([keep, model] (const juce::var& value)
        {
            if (auto* mc = keep->getScriptProcessor() != nullptr ? keep->getScriptProcessor()->getMainControllerForScripts() : nullptr)
            {
                // The typed lock: its wait on the message thread lets a script thread that
                // holds the script lock and asks for the message thread give up.
                const LockHelpers::ScopedTypeLock sl (mc, LockHelpers::ScriptLock);
                model->setRowData (value);
            }
            else
            {
                // Without a controller there is no script lock to take, and the rows are set
                // directly.
                model->setRowData (value);
            }

            // The lock has been released by now, so the repaint isn't requested while scripts are
            // held up.
            keep->sendRepaintMessage();
        }, false);

        return showInTile (std::move (editor), c);
    }

    return false;
}

} // namespace orvo

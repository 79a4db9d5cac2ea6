#include "scripting/components/ScriptComponent.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/foundation/helpers/JsonReader.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/api/ScriptValueConversion.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/GlobalCableConnection.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"
#include "scripting/components/ScriptComponentSenders.h"
#include "ui/controls/MacroControlledObject.h"
#include "ui/floating_tiles/PanelWithProcessorConnection.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using Component = Content::ScriptComponent;

    Component& self (ApiClass* c)      { return *static_cast<Component*> (c); }

    const juce::Identifier& commonId (int index)
    {
        static const juce::Identifier ids[Component::numCommonProperties] =
        {
            "text", "visible", "enabled", "locked", "x", "y", "width", "height", "min", "max",
            "defaultValue", "tooltip", "bgColour", "itemColour", "itemColour2", "textColour",
            "macroControl", "saveInPreset", "isPluginParameter", "pluginParameterName",
            "pluginParameterGroup", "deferControlCallback", "isMetaParameter", "linkedTo",
            "automationID", "useUndoManager", "parentComponent", "processorId", "parameterId"
        };

        return ids[index];
    }

    const juce::Identifier& idOf (Component::Properties::Index index)    { return commonId ((int) index); }

    bool isPositionProperty (const juce::Identifier& id)
    {
        using P = Component::Properties;
        return id == idOf (P::x) || id == idOf (P::y) || id == idOf (P::width) || id == idOf (P::height);
    }

    UpdateDispatcher* findUpdateDispatcher (ContentOwner* owner)
    {
        if (owner != nullptr)
            if (auto* mc = owner->getMainControllerForScripts())
                return mc->getUpdateDispatcher();

        return nullptr;
    }

    Content* findParentContent (ContentOwner* owner)
    {
        return owner != nullptr ? owner->getScriptingContent() : nullptr;
    }

    /** Whether the value can be saved as JSON that reads back: no object inside itself (the
        writer would recurse without end), no deeper nesting than the reader takes, and only
        plain objects, the one kind the writer knows. `path` holds the containers above.
    */
    bool canBeSavedAsJson (const juce::var& v, juce::Array<const void*>& path)
    {
        const void* container = nullptr;

        if (auto* a = v.getArray())
            container = a;
        else if (v.isObject())
            container = v.getDynamicObject();
        else
            return true;

        if (container == nullptr || path.size() >= JsonReader::maxDepth || path.contains (container))
            return false;

        path.add (container);
        bool ok = true;

        if (auto* a = v.getArray())
        {
            for (const auto& element : *a)
                if (! (ok = canBeSavedAsJson (element, path)))
                    break;
        }
        else
        {
            for (const auto& p : v.getDynamicObject()->getProperties())
                if (! (ok = canBeSavedAsJson (p.value, path)))
                    break;
        }

        path.removeLast();
        return ok;
    }

    const juce::String jsonPrefix ("JSON");
    constexpr int jsonDecimalPlaces = 15;
    constexpr int numMacroSlots = 8;
}

//==============================================================================
juce::Identifier Content::ScriptComponent::getCommonPropertyId (int index)
{
    return juce::isPositiveAndBelow (index, (int) numCommonProperties) ? commonId (index) : juce::Identifier();
}

Content::ScriptComponent::ScriptComponent (ContentOwner* contentOwner, const juce::Identifier& componentName, int numTypeConstants)
    : ConstScriptingObject (contentOwner, numTypeConstants),
      UpdateDispatcher::Listener (findUpdateDispatcher (contentOwner)),
      name (componentName),
      parent (findParentContent (contentOwner)),
      owner (contentOwner)
{
    globalCableConnection = std::make_unique<GlobalCableConnection> (*this);

    // Weak references to the component are taken on the audio thread: JUCE makes their shared
    // pointer on first use, which allocates, so it is made here.
    masterReference.getSharedPointer (this);
    initCallbackMembers (findUpdateDispatcher (contentOwner));

    if (auto* content = parent.get())
        propertyLock = content->getPropertyLock();
    else
        propertyLock = std::make_shared<SpinReadWriteLock>();

    if (auto* content = parent.get(); content != nullptr && ! name.isNull())
        propertyTree = content->getComponentTree (name);

    if (! propertyTree.isValid())
    {
        propertyTree = juce::ValueTree (Content::componentId);

        if (! name.isNull())
            propertyTree.setProperty (Content::idProperty, name.toString(), nullptr);
    }

    for (int i = 0; i < numCommonProperties; ++i)
        addPropertyId (commonId (i));

    for (int i = 0; i < numSpareAudioPropertySlots; ++i)
        audioThreadProperties.addSlot();

    ScriptComponent::handleDefaultDeactivatedProperties();

    using P = Properties;

    setDefaultValue (P::text, name.toString());
    setDefaultValue (P::visible, true);
    setDefaultValue (P::enabled, true);
    setDefaultValue (P::locked, false);
    setDefaultValue (P::min, 0.0);
    setDefaultValue (P::max, 1.0);
    setDefaultValue (P::defaultValue, 0);
    setDefaultValue (P::tooltip, "");
    setDefaultValue (P::bgColour, (juce::int64) 0x55FFFFFF);
    setDefaultValue (P::itemColour, (juce::int64) 0x66333333);
    setDefaultValue (P::itemColour2, (juce::int64) 0xFB111111);
    setDefaultValue (P::textColour, (juce::int64) 0xFFFFFFFF);
    setDefaultValue (P::macroControl, -1);
    setDefaultValue (P::saveInPreset, true);
    setDefaultValue (P::isPluginParameter, false);
    setDefaultValue (P::pluginParameterName, "");
    setDefaultValue (P::pluginParameterGroup, "");
    setDefaultValue (P::deferControlCallback, false);
    setDefaultValue (P::isMetaParameter, false);
    setDefaultValue (P::linkedTo, "");
    setDefaultValue (P::automationID, "");
    setDefaultValue (P::useUndoManager, false);
    setDefaultValue (P::parentComponent, "");
    // One space, not empty: the connections treat both as no processor.
    setDefaultValue (P::processorId, " ");
    setDefaultValue (P::parameterId, "");

    if (auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr)
    {
        valueSourceListener = std::make_unique<dispatch::SingleValueSource<float>::Listener> (mc->getRootDispatcher(), this,
            [this] (dispatch::SingleValueSource<float>&, float newValue) { setValue ((double) newValue); });
    }

    // A restored tree may name the parameter already.
    updateHostParameterName();

    addFunction2 ("set", [] (ApiClass* c, V n, V v) -> V { self (c).set (n.toString(), v); return V::undefined(); });
    addFunction1 ("get", [] (ApiClass* c, V n) -> V { return self (c).get (n.toString()); });
    addFunction0 ("getId", [] (ApiClass* c) -> V { return self (c).getNameAsString(); });
    addFunction0 ("getValue", [] (ApiClass* c) -> V { return self (c).getValue(); });
    addFunction1 ("setValue", [] (ApiClass* c, V v) -> V { self (c).setValue (v); return V::undefined(); });
    addFunction1 ("setValueNormalized", [] (ApiClass* c, V v) -> V { self (c).setValueNormalized ((double) v); return V::undefined(); });
    addFunction1 ("setValueWithUndo", [] (ApiClass* c, V v) -> V { self (c).setValueWithUndo (v); return V::undefined(); });
    addFunction0 ("getValueNormalized", [] (ApiClass* c) -> V { return self (c).getValueNormalized(); });
    addFunction2 ("setColour", [] (ApiClass* c, V id, V colour) -> V { self (c).setColour ((int) id, (int) colour); return V::undefined(); });
    addFunction4 ("setPosition", [] (ApiClass* c, V x, V y, V w, V h) -> V { self (c).setPosition ((int) x, (int) y, (int) w, (int) h); return V::undefined(); });
    addFunction1 ("setTooltip", [] (ApiClass* c, V t) -> V
    {
        if (! self (c).handOverOnAudioThread (Properties::tooltip, t.toString(), false))
            self (c).setScriptObjectPropertyByIndex (Properties::tooltip, t.toString(), false);

        return V::undefined();
    });
    addFunction1 ("showControl", [] (ApiClass* c, V v) -> V { self (c).showControl ((bool) v); return V::undefined(); });
    addFunction1 ("addToMacroControl", [] (ApiClass* c, V i) -> V { self (c).addToMacroControl ((int) i); return V::undefined(); });
    addFunction0 ("getWidth", [] (ApiClass* c) -> V { return (int) self (c).getScriptObjectPropertyByIndex (Properties::width); });
    addFunction0 ("getHeight", [] (ApiClass* c) -> V { return (int) self (c).getScriptObjectPropertyByIndex (Properties::height); });
    addFunction1 ("getLocalBounds", [] (ApiClass* c, V r) -> V { return self (c).getLocalBounds ((float) r); });
    addFunction0 ("getChildComponents", [] (ApiClass* c) -> V { return self (c).getChildComponents(); });
    addFunction0 ("changed", [] (ApiClass* c) -> V { self (c).changed(); return V::undefined(); });
    addFunction0 ("getGlobalPositionX", [] (ApiClass* c) -> V { return self (c).getGlobalPositionX(); });
    addFunction0 ("getGlobalPositionY", [] (ApiClass* c) -> V { return self (c).getGlobalPositionY(); });
    addFunction1 ("setControlCallback", [] (ApiClass* c, V f) -> V { self (c).setControlCallback (f); return V::undefined(); });
    addFunction0 ("getAllProperties", [] (ApiClass* c) -> V { return self (c).getAllProperties(); });
    addFunction1 ("setZLevel", [] (ApiClass* c, V l) -> V { self (c).setZLevel (l.toString()); return V::undefined(); });
    addFunction1 ("setKeyPressCallback", [] (ApiClass* c, V f) -> V { self (c).setKeyPressCallback (f); return V::undefined(); });
    addFunction1 ("setConsumedKeyPresses", [] (ApiClass* c, V k) -> V { self (c).setConsumedKeyPresses (k); return V::undefined(); });
    addFunction0 ("loseFocus", [] (ApiClass* c) -> V { self (c).loseFocus(); return V::undefined(); });
    addFunction0 ("grabFocus", [] (ApiClass* c) -> V { self (c).grabFocus(); return V::undefined(); });
    addFunction1 ("setLocalLookAndFeel", [] (ApiClass* c, V l) -> V { self (c).setLocalLookAndFeel (l); return V::undefined(); });
    addFunction0 ("sendRepaintMessage", [] (ApiClass* c) -> V { self (c).sendRepaintMessage(); return V::undefined(); });
    addFunction2 ("fadeComponent", [] (ApiClass* c, V v, V t) -> V { self (c).fadeComponent ((bool) v, (int) t); return V::undefined(); });
    addFunction0 ("updateValueFromProcessorConnection", [] (ApiClass* c) -> V { self (c).updateValueFromProcessorConnection(); return V::undefined(); });
    addFunction3 ("setStyleSheetProperty", [] (ApiClass* c, V id, V v, V t) -> V { self (c).setStyleSheetProperty (id.toString(), v, t.toString()); return V::undefined(); });
    addFunction1 ("setStyleSheetClass", [] (ApiClass* c, V s) -> V { self (c).setStyleSheetClass (s.toString()); return V::undefined(); });
    addFunction1 ("setStyleSheetPseudoState", [] (ApiClass* c, V s) -> V { self (c).setStyleSheetPseudoState (s.toString()); return V::undefined(); });
}

DebugableObjectBase::Location Content::ScriptComponent::getLocation() const
{
    const juce::SpinLock::ScopedLockType sl (creationLocationLock);
    return creationLocation;
}

void Content::ScriptComponent::setCreationLocation (const Location& where, int generation)
{
    const juce::SpinLock::ScopedLockType sl (creationLocationLock);
    creationLocation = where;
    creationGeneration = generation;
}

Content::ScriptComponent::~ScriptComponent()
{
    // Those told of the disconnections below must find the component gone.
    masterReference.clear();
    disconnectAll();
    valueSourceListener = nullptr;
    cancelPendingUpdate();
}

ContentOwner* Content::ScriptComponent::getContentOwner() const noexcept
{
    // The owner outlives its components unless it is being destroyed: the weak link tells.
    return getScriptProcessor() != nullptr ? owner : nullptr;
}

void Content::ScriptComponent::doubleClickCallback (const juce::MouseEvent&, juce::Component* clickedComponent)
{
    if (clickedComponent != nullptr && clickedComponent->findParentComponentOfClass<PanelWithProcessorConnection>() != nullptr)
        return;

    if (auto* b = ScriptComponentEditBroadcaster::getFor (getMainControllerOfComponent()))
    {
        b->clearSelection (juce::dontSendNotification);
        b->addToSelection (this, juce::sendNotification);
    }
}

//==============================================================================
juce::Identifier Content::ScriptComponent::getIdFor (int index) const
{
    return juce::isPositiveAndBelow (index, propertyIds.size()) ? propertyIds.getUnchecked (index) : juce::Identifier();
}

void Content::ScriptComponent::setDefaultValue (int index, const juce::var& v)
{
    defaultValues.set (getIdFor (index), v);
}

juce::var Content::ScriptComponent::getScriptObjectProperty (const juce::Identifier& id) const
{
    // The copy is taken while no other thread stores into the tree: a store may replace the
    // value in place or grow the tree's list.
    const SpinReadWriteLock::ScopedReadLock sl (*propertyLock);

    if (auto* stored = propertyTree.getPropertyPointer (id))
        return *stored;

    if (auto* d = defaultValues.getVarPointer (id))
        return *d;

    return juce::var::undefined();
}

juce::String Content::ScriptComponent::getHostParameterName() const
{
    const SpinReadWriteLock::ScopedReadLock sl (hostParameterNameLock);
    return hostParameterName;
}

void Content::ScriptComponent::updateHostParameterName()
{
    auto name = getScriptObjectPropertyByIndex ((int) Properties::pluginParameterName).toString();

    {
        const SpinReadWriteLock::ScopedWriteLock sl (hostParameterNameLock);
        hostParameterName.swapWith (name);
    }

    // name holds the old copy now, let go of here
}

juce::var Content::ScriptComponent::getScriptObjectPropertyByIndex (int index) const
{
    const auto id = getIdFor (index);

    if (id.isNull())
        return juce::var::undefined();

    return getScriptObjectProperty (id);
}

void Content::ScriptComponent::setScriptObjectPropertyByIndex (int index, const juce::var& newValue, bool notify)
{
    const auto id = getIdFor (index);

    if (id.isNull())
        return;

    // After the lock (made first, so left last): the copy may allocate.
    const juce::ScopeGuard hostNameUpdate { [this, index]
    {
        if (index == (int) Properties::pluginParameterName)
            updateHostParameterName();
    } };

    const auto* d = defaultValues.getVarPointer (id);
    const auto defaultValue = d != nullptr ? *d : juce::var::undefined();

    // Compared before the lock: values of different types are compared as strings, which
    // allocates, and other threads read the tree under it.
    const auto backToDefault = removePropertyIfDefault && newValue == defaultValue && ! isPositionProperty (id);

    // The value this write replaces is let go of after the lock, for the same reason.
    juce::var replaced;

    // Readers on other threads wait, and the views on the message thread can't leave the
    // tree's listener list while this thread walks it.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (auto* stored = propertyTree.getPropertyPointer (id))
        replaced = *stored;

    if (backToDefault)
    {
        propertyTree.removeProperty (id, nullptr);

        if (notify)
            propertyTree.sendPropertyChangeMessage (id);

        return;
    }

    if (notify)
    {
        propertyTree.setProperty (id, newValue, nullptr);
        return;
    }

    // Quietly: an existing entry is replaced in place, so that no listener hears of it.
    if (auto* stored = propertyTree.getPropertyPointer (id))
        *const_cast<juce::var*> (stored) = newValue;
    else
        propertyTree.setProperty (id, newValue, nullptr);
}

void Content::ScriptComponent::setScriptObjectPropertyWithChangeMessage (const juce::Identifier& id, const juce::var& newValue, bool notify)
{
    if (id == idOf (Properties::deferControlCallback))
    {
        deferControlCallback.store ((bool) newValue);
    }
    else if (isConnectionProperty (id))
    {
        if (! handleConnectionPropertyChange (id, newValue))
            return;
    }
    else if (! handleHierarchyPropertyChange (id, newValue, notify))
    {
        return;
    }

    const auto index = propertyIds.indexOf (id);

    if (index >= 0)
        setScriptObjectPropertyByIndex (index, newValue, notify);
}

void Content::ScriptComponent::setScriptObjectPropertyByIndexWithChangeMessage (int index, const juce::var& newValue)
{
    setScriptObjectPropertyWithChangeMessage (getIdFor (index), newValue, true);
}

void Content::ScriptComponent::applyStoredProperty (int index, bool onlyMark)
{
    if (onlyMark)
        return;

    const auto id = getIdFor (index);
    setScriptObjectPropertyWithChangeMessage (id, getScriptObjectProperty (id), false);
}

//==============================================================================
void Content::ScriptComponent::set (const juce::String& propertyName, const juce::var& newValue)
{
    // Found by its text: making an identifier goes through JUCE's string pool, which locks and
    // allocates, and scripts call this on the audio thread too.
    int index = -1;

    for (int i = 0; i < propertyIds.size() && index < 0; ++i)
        if (propertyIds.getReference (i) == juce::StringRef (propertyName))
            index = i;

    if (index < 0 || propertyName.isEmpty())
        return;

    const auto id = propertyIds.getReference (index);

    // During the init callback (and before the first compilation) the wrappers are not told:
    // they are built from the finished tree.
    auto* content = parent.get();
    const bool notify = content != nullptr && ! content->isComponentCreationAllowed();

    // A MIDI callback's change is not recorded for the designer, as adding to the list
    // allocates.
    if (isOnAudioThread())
    {
        if (takesPropertyOnAudioThread (index))
        {
            setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
            return;
        }

        if (id == idOf (Properties::deferControlCallback))
            deferControlCallback.store ((bool) newValue);

        handOverOnAudioThread (index, newValue, notify);
        return;
    }

    // The designer's record is the script thread's (it reads it on the message thread).
    recordScriptChangedProperty (id);
    handOverOnAudioThread (index, newValue, notify);
    setScriptObjectPropertyWithChangeMessage (id, newValue, notify);
}

bool Content::ScriptComponent::handOverOnAudioThread (int index, const juce::var& newValue, bool notify, bool keepAtDefault)
{
    if (! isOnAudioThread())
    {
        // An older change from the audio thread must not be stored over this one.
        supersedingAudioThreadProperty (index);
        audioThreadProperties.supersede (index);
        return false;
    }

    // The tree allocates when written and calls its listeners (the views', the broadcasters')
    // on the writing thread: the change goes to the message thread.
    const auto value = getValueToHandOver (index, newValue);
    const auto taken = audioThreadProperties.handOver (index, value, notify, keepAtDefault);
    handedOverOnAudioThread (index, value, taken);
    triggerAsyncUpdate();
    return true;
}

juce::var Content::ScriptComponent::getScriptObjectPropertyForScript (int index) const
{
    // The audio thread reads back what it set, before the message thread stores it.
    if (juce::var handedOver; isOnAudioThread() && audioThreadProperties.readBack (index, handedOver))
        return handedOver;

    return getScriptObjectPropertyByIndex (index);
}

juce::var Content::ScriptComponent::get (const juce::String& propertyName) const
{
    if (propertyName.isEmpty())
        return juce::var::undefined();

    // Found by its text, as in set(): making an identifier locks JUCE's string pool, and MIDI
    // callbacks read properties on the audio thread.
    for (int i = 0; i < propertyIds.size(); ++i)
        if (propertyIds.getReference (i) == juce::StringRef (propertyName))
            return getScriptObjectPropertyForScript (i);

    // Not one of the component's properties: none the audio thread could have set.
    if (isOnAudioThread())
        return juce::var::undefined();

    return getScriptObjectProperty (juce::Identifier (propertyName));
}

juce::var Content::ScriptComponent::getAllProperties() const
{
    juce::Array<juce::var> names;

    for (const auto& id : propertyIds)
        if (! deactivatedProperties.contains (id))
            names.add (id.toString());

    return names;
}

void Content::ScriptComponent::setPropertiesFromObject (const juce::var& object)
{
    auto* o = object.getDynamicObject();

    if (o == nullptr)
        return;

    const auto& source = o->getProperties();

    const auto apply = [this, &source] (const juce::Identifier& id)
    {
        if (auto* v = source.getVarPointer (id))
        {
            recordScriptChangedProperty (id);
            setScriptObjectPropertyWithChangeMessage (id, *v, true);
        }
    };

    for (const auto& id : priorityProperties)
        apply (id);

    for (const auto& id : propertyIds)
        if (! priorityProperties.contains (id))
            apply (id);
}

//==============================================================================
void Content::ScriptComponent::recordScriptChangedProperty (const juce::Identifier& id)
{
    if (! recordScriptChanges)
        return;

    if (searchedProperty.isNull())
    {
        scriptChangedProperties.addIfNotAlreadyThere (id);
        return;
    }

    if (id == searchedProperty)
        throw juce::String ("Here...");
}

Content::ScriptComponent::ScriptChangeRecordingSuspender::ScriptChangeRecordingSuspender (ScriptComponent* c)
    : component (c)
{
    if (c != nullptr)
    {
        previous = c->recordScriptChanges;
        c->recordScriptChanges = false;
    }
}

Content::ScriptComponent::ScriptChangeRecordingSuspender::~ScriptChangeRecordingSuspender()
{
    if (auto* c = component.get())
        c->recordScriptChanges = previous;
}

//==============================================================================
juce::var Content::ScriptComponent::getAssignedValue (int index) const
{
    return getScriptObjectPropertyByIndex (index);
}

void Content::ScriptComponent::assign (int index, const juce::var& newValue)
{
    setScriptObjectPropertyByIndex (index, newValue, false);
}

int Content::ScriptComponent::getCachedIndex (const juce::var& key) const
{
    const auto text = key.toString();

    if (text.isEmpty())
        return -1;

    const juce::Identifier id (text);

    if (deactivatedProperties.contains (id))
        return -1;

    return propertyIds.indexOf (id);
}

//==============================================================================
juce::var Content::ScriptComponent::getValue() const
{
    const SpinReadWriteLock::ScopedReadLock sl (valueLock);
    return value;
}

void Content::ScriptComponent::setValue (const juce::var& newValue)
{
    // a value set after one from setValueWithUndo() on the audio thread is the newer one: the
    // undoable step still waiting for the message thread must not bring the older one back
    undoPendingFromAudioThread.store (false);

    {
        // The old value leaves after the guard, so an object it held is released unlocked.
        juce::var previous (newValue);

        // Every writer takes the write side, the audio thread's too: two writers that swapped
        // at once would each release the other's object.
        const SpinReadWriteLock::ScopedWriteLock sl (valueLock);
        value.swapWith (previous);
    }

    {
        const juce::SpinLock::ScopedLockType sl (linkedTargetLock);

        for (auto& target : linkedTargets)
            if (auto* t = target.get())
                t->setValue (newValue);
    }

    triggerAsyncUpdate();
    sendValueListenerMessage();
}

void Content::ScriptComponent::resetValue()
{
    // The old value leaves after the guard, so an object it held is released unlocked.
    auto previous = juce::var::undefined();

    {
        const SpinReadWriteLock::ScopedWriteLock sl (valueLock);
        value.swapWith (previous);
    }

    triggerAsyncUpdate();
}

void Content::ScriptComponent::setValueDirectly (const juce::var& newValue)
{
    juce::var previous (newValue);

    {
        const SpinReadWriteLock::ScopedWriteLock sl (valueLock);
        value.swapWith (previous);
    }
}

void Content::ScriptComponent::setValueWithUndo (const juce::var& newValue)
{
    // The undo step allocates and the manager is the message thread's: from a MIDI callback
    // the value waits there (the newest one, if several come before it runs).
    if (isOnAudioThread())
    {
        undoValueFromAudioThread.store ((float) newValue);
        undoPendingFromAudioThread.store (true);
        triggerAsyncUpdate();
        return;
    }

    performUndoableValueChange ((float) newValue);
}

void Content::ScriptComponent::performUndoableValueChange (float newValue)
{
    auto* content = parent.get();
    auto* o = getContentOwner();

    if (content == nullptr || o == nullptr)
        return;

    auto* processor = o->getContentProcessor();
    auto* mc = o->getMainControllerForScripts();

    if (processor == nullptr || mc == nullptr)
        return;

    const auto index = o->getAttributeIndexForComponent (content->getComponentIndex (this));
    const auto oldValue = (float) getValue();

    mc->getControlUndoManager()->perform (new MacroControlledObject::UndoableControlEvent (processor, index, oldValue, newValue));
}

void Content::ScriptComponent::handleAsyncUpdate()
{
    if (undoPendingFromAudioThread.exchange (false))
        performUndoableValueChange (undoValueFromAudioThread.load());

    storeAudioThreadProperties();
    sendSynchronousChangeMessage();
}

void Content::ScriptComponent::storeAudioThreadProperties()
{
    if (! audioThreadProperties.hasPendingChanges())
        return;

    const ScopedScriptLockOfOwner sl (*this);

    if (! sl.isHeld())
    {
        triggerAsyncUpdate();
        return;
    }

    audioThreadProperties.applyPendingChanges ([this] (int index, const juce::var& newValue, bool notify, bool keepAtDefault)
    {
        storeAudioThreadProperty (index, newValue, notify, keepAtDefault);
    });
}

void Content::ScriptComponent::storeAudioThreadProperty (int index, const juce::var& newValue, bool notify, bool keepAtDefault)
{
    if (! keepAtDefault)
    {
        setScriptObjectPropertyWithChangeMessage (getIdFor (index), newValue, notify);
        return;
    }

    const auto id = getIdFor (index);

    const juce::ScopeGuard hostNameUpdate { [this, index]
    {
        if (index == (int) Properties::pluginParameterName)
            updateHostParameterName();
    } };

    juce::var replaced;  // let go of after the lock, which other threads read under

    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (auto* stored = propertyTree.getPropertyPointer (id))
        replaced = *stored;

    propertyTree.setProperty (id, newValue, nullptr);
}

void Content::ScriptComponent::reportRefusedAudioThreadProperties (int numRefused)
{
    // The audio thread can't make the message: the hand-over counts what it refused.
    if (auto* o = getScriptProcessor())
        o->reportScriptError ("set: " + juce::String (numRefused)
                              + (numRefused == 1 ? " property value" : " property values")
                              + " from a MIDI callback not stored (too large, a binary block or a function, or too many waiting)");
}

bool Content::ScriptComponent::isOnAudioThread() const
{
    auto* o = getContentOwner();
    return o != nullptr && o->isOnAudioThread();
}

//==============================================================================
juce::ValueTree Content::ScriptComponent::exportState() const
{
    juce::ValueTree v (Content::controlId);
    v.setProperty (Content::typeId, getObjectName().toString(), nullptr);
    v.setProperty (Content::idProperty, name.toString(), nullptr);

    const auto current = getValue();

    juce::Array<const void*> path;

    if ((current.isObject() || current.isArray()) && canBeSavedAsJson (current, path))
        v.setProperty (Content::valueId, jsonPrefix + juce::JSON::toString (current, true, jsonDecimalPlaces), nullptr);
    else if (current.isObject() || current.isArray() || (current.isDouble() && ! std::isfinite ((double) current)))
        v.setProperty (Content::valueId, 0.0, nullptr); // it would not read back
    else
        v.setProperty (Content::valueId, current, nullptr);

    return v;
}

void Content::ScriptComponent::restoreState (const juce::ValueTree& v)
{
    auto stored = v.getProperty (Content::valueId, juce::var::undefined());

    if (stored.isString() && stored.toString().startsWith (jsonPrefix))
    {
        juce::var parsed;
        // Outside input: the guarded reader refuses what would crash JUCE's parser.
        const auto ok = JsonReader::parse (stored.toString().fromFirstOccurrenceOf (jsonPrefix, false, false), parsed).wasOk();

        if (ok && (parsed.isObject() || parsed.isArray()))
        {
            setValue (parsed);
            return;
        }

        // Outside input: a "JSON" text that holds no object or array gives 0, never an
        // undefined value.
        stored = juce::var (0.0);
    }

    // Outside input: anything that is not a finite number becomes 0. A text is read by the C
    // library, since JUCE's reader overflows an int on an exponent of many digits.
    auto d = (stored.isVoid() || stored.isUndefined() || stored.isObject() || stored.isArray()) ? 0.0
           : stored.isString() ? std::strtod (stored.toString().toRawUTF8(), nullptr)
                               : (double) stored;

    if (! std::isfinite (d))
        d = 0.0;

    // a double beyond the float range has no float to become
    auto f = (float) juce::jlimit ((double) -std::numeric_limits<float>::max(), (double) std::numeric_limits<float>::max(), d);
    FloatSanitizers::sanitizeFloatNumber (f);
    setValue ((double) f);
}

//==============================================================================
juce::StringArray Content::ScriptComponent::getOptionsForProperty (const juce::Identifier& id) const
{
    juce::StringArray options;
    auto* content = parent.get();

    if (id == idOf (Properties::macroControl))
    {
        options.add ("No MacroControl");

        for (int i = 1; i <= numMacroSlots; ++i)
            options.add ("Macro " + juce::String (i));
    }
    else if (id == idOf (Properties::parentComponent) || id == idOf (Properties::linkedTo))
    {
        // Only components created before this one qualify, so no cycle can be offered.
        const bool sameTypeOnly = id == idOf (Properties::linkedTo);
        options.add ("");

        if (content != nullptr)
        {
            for (int i = 0; i < content->getNumComponents(); ++i)
            {
                auto* c = content->getComponentByIndex (i);

                if (c == this)
                    break;

                if (! sameTypeOnly || c->getObjectName() == getObjectName())
                    options.add (c->getNameAsString());
            }
        }
    }
    else if (id == idOf (Properties::processorId))
    {
        if (auto* o = getContentOwner())
        {
            if (auto* mc = o->getMainControllerForScripts())
            {
                ProcessorIterator<Processor> it (mc->getMainSynthChain());

                while (auto* p = it.next())
                    options.add (p->getId());
            }
        }

        options.add ("GlobalCable");
    }
    else if (id == idOf (Properties::parameterId))
    {
        if (auto* p = getConnectedProcessor())
        {
            for (int i = 0; i < p->getNumParameters(); ++i)
                options.add (p->getParameterId (i).toString());
        }
        else if (globalCableSelected.load())
        {
            // The cables that exist now; the list does not make the manager.
            auto* mc = getMainControllerOfComponent();

            if (auto* m = dynamic_cast<GlobalCableConnection::Manager*> (mc != nullptr ? mc->getGlobalRoutingManager() : nullptr))
                options.addArray (m->getIdList (GlobalCableConnection::Manager::SlotType::Cable));
        }
    }
    else if (id == idOf (Properties::automationID))
    {
        options.add ("");

        if (auto* o = getContentOwner())
            if (auto* mc = o->getMainControllerForScripts())
                options.addArray (mc->getUserPresetHandler().getCustomAutomationIds());
    }
    else if (id == idOf (Properties::pluginParameterGroup))
    {
        // The groups the script declared through its user-preset handler, in its order.
        if (auto* o = getContentOwner())
            if (auto* mc = o->getMainControllerForScripts())
                options.addArray (mc->getUserPresetHandler().getPluginParameterGroupNames());
    }

    return options;
}

void Content::ScriptComponent::clearScriptReferences()
{
    cancelPendingControlCallback();

    {
        // The view reads it under the script lock on the message thread.
        const ScopedScriptLockOfOwner sl (*this);
        keyboardCallback.reset();
    }

    juce::var oldLook;

    {
        // Swapped out under the lock the views read it under; released outside it.
        const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
        oldLook.swapWith (localLookAndFeel);
    }
}

bool Content::ScriptComponent::isClickable() const
{
    return (bool) getScriptObjectPropertyByIndex (Properties::enabled);
}

void Content::ScriptComponent::handleDefaultDeactivatedProperties()
{
    deactivatedProperties.addIfNotAlreadyThere (idOf (Properties::isPluginParameter));
}

//==============================================================================
juce::var Content::ScriptComponent::getChildComponents() const
{
    juce::Array<juce::var> children;

    if (auto* content = parent.get())
    {
        for (int i = 0; i < content->getNumComponents(); ++i)
        {
            auto* c = content->getComponentByIndex (i);

            if (c != this && c->propertyTree.isAChildOf (propertyTree))
                children.add (juce::var (c));
        }
    }

    return children;
}

juce::var Content::ScriptComponent::getLocalBounds (float reduceAmount) const
{
    const auto w = (double) getScriptObjectPropertyByIndex (Properties::width);
    const auto h = (double) getScriptObjectPropertyByIndex (Properties::height);
    const auto r = (double) reduceAmount;

    const juce::Rectangle<double> area (r, r, juce::jmax (0.0, w - 2.0 * r), juce::jmax (0.0, h - 2.0 * r));
    return ScriptValueConversion::fromRectangle (area, false);
}

//==============================================================================
bool Content::ScriptComponent::isSavedInPreset() const
{
    return (bool) getScriptObjectPropertyByIndex (Properties::saveInPreset);
}

void Content::ScriptComponent::setCustomControlCallback (std::unique_ptr<WeakCallbackHolder> newCallback)
{
    customControlCallback = std::move (newCallback);
    customControlCallbackSet.store (customControlCallback != nullptr);
}

void Content::ScriptComponent::clearCallbacks()
{
    // A compile drops the jobs queued for the processor, a deferred value listener call too.
    valueListenerJobPending.store (false);
    customControlCallbackSet.store (false);
    customControlCallback.reset();
    clearScriptChangedProperties();
    clearScriptReferences();
}

} // namespace ScriptingApi
} // namespace orvo

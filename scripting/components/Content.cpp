#include "scripting/components/Content.h"

#include "engine/foundation/helpers/DeviceType.h"
#include "engine/processors/base/Processor.h"
#include "scripting/components/ContentOwner.h"
#include "scripting/components/ContentPanelMethods.h"
#include "scripting/components/ContentValueComponentMethods.h"
#include "scripting/components/ScriptComponent.h"
#include "scripting/components/ScriptComponentEditBroadcaster.h"

#include <algorithm>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    juce::ValueTree findPropertyTreeOf (const ContentOwner* owner)
    {
        if (owner == nullptr)
            return juce::ValueTree (Content::contentPropertiesId);

        const auto interfaceData = owner->getContentInterfaceData();

        if (! interfaceData.isValid())
            return juce::ValueTree (Content::contentPropertiesId);

        // The tree stays invalid when the data has neither device.
        auto forDevice = interfaceData.getChildWithProperty (Content::deviceTypeId, DeviceType::getName (DeviceType::getCurrent()));

        if (! forDevice.isValid())
            forDevice = interfaceData.getChildWithProperty (Content::deviceTypeId, DeviceType::getName (DeviceType::Desktop));

        return forDevice;
    }
}

//==============================================================================
Content::Content (ContentOwner* contentOwner)
    : ScriptingObject (contentOwner),
      owner (contentOwner),
      contentPropertyData (findPropertyTreeOf (contentOwner))
{
    if (owner != nullptr)
    {
        if (auto* mc = owner->getMainControllerForScripts())
        {
            updateDispatcher = std::make_unique<UpdateDispatcher> (mc);
            updateDispatcher->setTimerSuspended (true);
        }
    }

    // The add methods of the component types come first, then the interface-wide ones.
    registerScriptMethods();
}

Content::~Content()
{
    // Components going below must find their content gone, not half torn down.
    masterReference.clear();
    rebuildBroadcaster.cancelPendingUpdate();
    updateWatcher = nullptr;
    cleanJavascriptObjects();
}

ContentOwner* Content::getContentOwner() const noexcept
{
    return getScriptProcessor() != nullptr ? owner : nullptr;
}

//==============================================================================
void Content::moveExistingComponent (ScriptComponent& existing, int x, int y)
{
    using P = ScriptComponent::Properties;

    existing.recordScriptChangedProperty (existing.getIdFor (P::x));
    existing.setScriptObjectPropertyByIndex (P::x, x, false);
    existing.recordScriptChangedProperty (existing.getIdFor (P::y));
    existing.setScriptObjectPropertyByIndex (P::y, y, false);
}

void Content::appendComponentTree (const juce::Identifier& type, const juce::Identifier& componentName, int x, int y)
{
    using P = ScriptComponent::Properties;

    juce::ValueTree data (componentId);
    data.setProperty (typeId, type.toString(), nullptr);
    data.setProperty (idProperty, componentName.toString(), nullptr);
    data.setProperty (ScriptComponent::getCommonPropertyId (P::x), x, nullptr);
    data.setProperty (ScriptComponent::getCommonPropertyId (P::y), y, nullptr);

    // The root's listeners (the views) are walked on this thread.
    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (! contentPropertyData.isValid())
        contentPropertyData = juce::ValueTree (contentPropertiesId);

    contentPropertyData.appendChild (data, nullptr);
}

void Content::componentWasAdded (ScriptComponent* newComponent)
{
    addToComponentList (newComponent);

    if (owner == nullptr)
        return;

    // Every component has an attribute slot on the processor.
    if (auto* p = owner->getContentProcessor())
        p->getDispatcher().setNumAttributes ((juce::uint16) owner->getAttributeIndexForComponent (p->getNumParameters()));

    // The saved form names the component by "id"; older trees by their type.
    const auto restored = owner->getRestoredContentValues();
    auto stored = restored.getChildWithProperty (idProperty, newComponent->getName().toString());

    if (! stored.isValid())
        stored = restored.getChildWithName (newComponent->getName());

    if (stored.hasProperty (valueId))
        components.getLast()->setValue (convertStoredValue (stored.getProperty (valueId),
                                                            newComponent->getObjectName() == juce::Identifier ("ScriptLabel")));
}

bool Content::addLocationForFunctionCall (const juce::Identifier& memberId, const DebugableObjectBase::Location& location)
{
    // Outside onInit no component is made: nothing to remember. Checked first, before the
    // names below are made, so that a call first reached in a MIDI callback allocates nothing.
    if (! allowComponentCreation)
        return false;

    if (! isAddMethod (memberId))
        return false;

    pendingCreationLocation = location;
    hasPendingCreationLocation = true;
    return true;
}

bool Content::wantsCallPlaceOnEveryRun (const juce::Identifier& memberId) const
{
    return isAddMethod (memberId);
}

bool Content::isAddMethod (const juce::Identifier& memberId)
{
    static const juce::Identifier addMethods[] = {
        "addButton", "addKnob", "addLabel", "addComboBox", "addTable", "addImage", "addViewport", "addPanel",
        "addAudioWaveform", "addSliderPack", "addWebView", "addFloatingTile", "addMultipageDialog", "addDynamicContainer"
    };

    return std::find (std::begin (addMethods), std::end (addMethods), memberId) != std::end (addMethods);
}

void Content::locateCreatedComponent (ScriptComponent& c)
{
    const auto type = c.getObjectName().toString();

    if (hasPendingCreationLocation)
    {
        creationLocationsByType[type] = pendingCreationLocation;
        hasPendingCreationLocation = false;
    }

    if (c.getCreationGeneration() == initialisationGeneration)
        return;

    const auto it = creationLocationsByType.find (type);

    if (it != creationLocationsByType.end())
        c.setCreationLocation (it->second, initialisationGeneration);
}

Content::ScriptComponent* Content::addComponent (ScriptComponent::Ptr newComponent)
{
    if (newComponent == nullptr)
        return nullptr;

    if (auto* existing = getComponentById (newComponent->getName()))
        return existing;

    addToComponentList (newComponent.get());

    const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);

    if (! contentPropertyData.isValid())
        contentPropertyData = juce::ValueTree (contentPropertiesId);

    if (! newComponent->getPropertyValueTree().getParent().isValid())
        contentPropertyData.appendChild (newComponent->getPropertyValueTree(), nullptr);

    return newComponent.get();
}

//==============================================================================
Content::ScriptComponent* Content::getComponentById (const juce::Identifier& componentName) const
{
    for (auto* c : components)
        if (c->getName() == componentName)
            return c;

    return nullptr;
}

void Content::resetComponentValues()
{
    for (auto& c : components)
        if (c != nullptr)
            c->resetValue();
}

Content::ScriptComponent* Content::getComponentByIndex (int index) const noexcept
{
    return components[index].get();
}

int Content::getComponentIndex (const juce::Identifier& componentName) const
{
    for (int i = 0; i < components.size(); ++i)
        if (components.getUnchecked (i)->getName() == componentName)
            return i;

    return -1;
}

int Content::getComponentIndex (const ScriptComponent* component) const
{
    return component != nullptr ? components.indexOf (component) : -1;
}

juce::ValueTree Content::getComponentTree (const juce::Identifier& componentName) const
{
    return findComponentTree (contentPropertyData, componentName.toString());
}

juce::ValueTree Content::findComponentTree (const juce::ValueTree& tree, const juce::var& id)
{
    if (! tree.isValid())
        return {};

    if (tree.getProperty (idProperty) == id)
        return tree;

    for (const auto& child : tree)
        if (auto found = findComponentTree (child, id); found.isValid())
            return found;

    return {};
}

//==============================================================================
void Content::beginInitialization()
{
    allowComponentCreation = true;

    // Each compile's call sites are told anew by its own engine.
    ++initialisationGeneration;
    hasPendingCreationLocation = false;
    creationLocationsByType.clear();

    updateWatcher = nullptr;
    visualGuides.clearQuick();
    registeredKeyPressCallbacks.clearQuick();
}

void Content::endInitialization()
{
    allowComponentCreation = false;
    initialised = true;
    updateWatcher = std::make_unique<ValueTreeUpdateWatcher> (contentPropertyData, this, propertyLock);
}

void Content::cleanScriptReferences()
{
    initialised = false;

    for (auto* c : components)
    {
        c->clearCallbacks();
        clearPanelScriptReferences (*c);
    }

    popupPanels.clear();
}

void Content::cleanJavascriptObjects()
{
    cleanScriptReferences();
    releaseComponentList();
}

void Content::walkComponentList (const std::function<void()>& walk)
{
    const SpinReadWriteLock::ScopedReadLock sl (componentListLock);
    walk();
}

// A host may wait for the list's lock on its audio thread: under it the list only takes a
// component into room it has or swaps with a list made (and later let go of) outside it.
void Content::addToComponentList (ScriptComponent* c)
{
    juce::ReferenceCountedArray<ScriptComponent> outgrown;

    {
        const juce::ScopedLock writer (componentListWriterLock);

        if (components.size() < numComponentSlots)
        {
            const SpinReadWriteLock::ScopedWriteLock sl (componentListLock);
            components.add (c);
            return;
        }

        const auto newNumSlots = juce::jmax (16, components.size() * 2);
        juce::ReferenceCountedArray<ScriptComponent> grown;
        grown.ensureStorageAllocated (newNumSlots);
        grown.addArray (components);
        grown.add (c);

        {
            const SpinReadWriteLock::ScopedWriteLock sl (componentListLock);
            components.swapWith (grown);
            numComponentSlots = newNumSlots;
        }

        outgrown.swapWith (grown);
    }
}

void Content::releaseComponentList (int numToAllocate)
{
    // Declared first: the components go after both locks, as their teardown may lock.
    juce::ReferenceCountedArray<ScriptComponent> old;
    old.ensureStorageAllocated (numToAllocate);

    {
        const juce::ScopedLock writer (componentListWriterLock);
        const SpinReadWriteLock::ScopedWriteLock sl (componentListLock);
        components.swapWith (old);
        numComponentSlots = numToAllocate;
    }
}

//==============================================================================
void Content::setContentProperties (const juce::ValueTree& newData)
{
    {
        // a view opened on the message thread takes the tree meanwhile
        const SpinReadWriteLock::ScopedWriteLock sl (*propertyLock);
        contentPropertyData = newData.isValid() ? newData : juce::ValueTree (contentPropertiesId);
    }

    if (updateWatcher != nullptr)
        updateWatcher = std::make_unique<ValueTreeUpdateWatcher> (contentPropertyData, this, propertyLock);
}

//==============================================================================
// The views join and leave on the message thread while a script asks them for drags on its
// own thread: the list is changed and read under one lock, and a drag request holds it, so that
// a view that leaves waits for a request it is answering instead of going under it.
void Content::addRebuildListener (RebuildListener* listener)
{
    const juce::ScopedLock sl (rebuildListenerLock);
    rebuildListeners.addIfNotAlreadyThere (listener);
}

void Content::removeRebuildListener (RebuildListener* listener)
{
    const juce::ScopedLock sl (rebuildListenerLock);
    rebuildListeners.removeAllInstancesOf (listener);
}

juce::Array<juce::WeakReference<Content::RebuildListener>> Content::getRebuildListeners() const
{
    const juce::ScopedLock sl (rebuildListenerLock);
    return rebuildListeners;
}

void Content::sendRebuildStateToListeners (bool rebuilding)
{
    // A copy: a listener may leave (or another join) while it is told.
    const auto listeners = getRebuildListeners();

    for (auto& l : listeners)
        if (auto* listener = l.get())
            listener->contentRebuildStateChanged (rebuilding);
}

namespace
{
// The work the listeners of the drag request running on this thread left for after its lock.
thread_local std::vector<std::function<void()>>* workAfterDragRequest = nullptr;
} // namespace

bool Content::sendDragAction (int action, ScriptComponent* source, juce::var& data)
{
    // The audio thread waits for no lock a view may hold and runs no paint routine: no drag.
    if (auto* owner = getContentOwner(); owner != nullptr && owner->isOnAudioThread())
        return false;

    std::vector<std::function<void()>> after;
    bool handled = false;

    {
        const juce::ScopedLock sl (rebuildListenerLock);

        struct ScopedWorkList
        {
            explicit ScopedWorkList (std::vector<std::function<void()>>& list) : previous (workAfterDragRequest)
            {
                workAfterDragRequest = &list;
            }

            ~ScopedWorkList()       { workAfterDragRequest = previous; }

            std::vector<std::function<void()>>* previous;
        } scopedList (after);

        const auto listeners = rebuildListeners;

        for (auto& l : listeners)
            if (auto* listener = l.get())
                if (listener->onDragAction (action, source, data))
                {
                    handled = true;
                    break;
                }
    }

    for (auto& work : after)
        work();

    return handled;
}

void Content::runAfterDragRequest (std::function<void()> work)
{
    if (workAfterDragRequest != nullptr)
        workAfterDragRequest->push_back (std::move (work));
    else
        work();
}

//==============================================================================
void Content::AsyncRebuildMessageBroadcaster::notify()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        handleAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void Content::AsyncRebuildMessageBroadcaster::handleAsyncUpdate()
{
    juce::Array<juce::WeakReference<RebuildListener>> toTell;

    {
        const juce::ScopedLock sl (parent.rebuildListenerLock);
        auto& listeners = parent.rebuildListeners;
        listeners.removeIf ([] (auto& l) { return l.get() == nullptr; });

        // A copy: a listener may leave (or another join) while it is told.
        toTell = listeners;
    }

    for (auto& l : toTell)
        if (auto* listener = l.get())
            listener->contentWasRebuilt();

    // The components the editing tools had selected are gone.
    auto* owner = parent.getContentOwner();

    if (auto* b = ScriptComponentEditBroadcaster::getFor (owner != nullptr ? owner->getMainControllerForScripts() : nullptr))
    {
        b->clearSelection (juce::dontSendNotification);
        b->sendSelectionChangeMessage();
    }
}

} // namespace ScriptingApi
} // namespace orvo

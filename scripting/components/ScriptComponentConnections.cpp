/*
 * Ties a script component to what drives its value: a macro slot, a custom automation slot, a
 * processor's parameter, a global cable or another component that it follows. Property changes
 * arrive in handleConnectionPropertyChange(), which hands the new text to the matching connect
 * method. Automation, processor and link connections then copy the source's current value into the
 * component with setValue(). The connect methods take connectionLock for the short swap of a
 * pointer and do lookups and listener calls outside it. A processor has to be connected before its
 * parameter, because the parameter's name is looked up in the processor connected at that moment.
 */
#include "scripting/components/ScriptComponent.h"

#include "engine/foundation/dsp/FloatSanitizers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/presets/CustomAutomationData.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/processors/base/Processor.h"
#include "engine/processors/helpers/ProcessorHelpers.h"
#include "engine/processors/modulators/Modulation.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/components/Content.h"
#include "scripting/components/GlobalCableConnection.h"
#include "scripting/components/ScriptComponentHelpers.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    const juce::String globalCableProcessorId ("GlobalCable");

    // These targets are negative so that they can't collide with parameter indexes, which start at
    // 0.
    enum ConnectionTarget
    {
        noConnectionTarget = -1,
        intensityConnection = -2,
        bypassConnection = -3,
        enabledConnection = -4
    };

    juce::Identifier connectionId (int index)
    {
        return Content::ScriptComponent::getCommonPropertyId (index);
    }
}

using Component = Content::ScriptComponent;


//==============================================================================
/** Hears the custom automation slot the component is connected to: the slot's value moves
    the component's value (the slot's own control path belongs to the slot).
*/
struct Component::AutomationListener
{
    // The callback keeps a plain reference to the component, so the listener must be gone before
    // the component is. disconnectAll() destroys it.
    AutomationListener (Component& c, dispatch::RootObject& root)
        : listener (root, &c, [&c] (MainController::UserPresetHandler::CustomAutomationData::ValueSource&, float v)
          {
              c.setValue ((double) v);
          })
    {
    }

    MainController::UserPresetHandler::CustomAutomationData::ValueSource::Listener listener;
};

//==============================================================================
bool Component::isConnectionProperty (const juce::Identifier& id)
{
    for (auto index : { Properties::macroControl, Properties::automationID, Properties::linkedTo,
                        Properties::processorId, Properties::parameterId })
        if (id == connectionId (index))
            return true;

    return false;
}

// The result is false in one case: linkTo() refused a link that would close a loop. An id that is
// no connection property gives true and changes nothing.
bool Component::handleConnectionPropertyChange (const juce::Identifier& id, const juce::var& newValue)
{
    if (id == connectionId (Properties::macroControl))
    {
        // "No MacroControl" gives -1, "Macro 1" to "Macro 8" give 0 to 7, any other text -2.
        macroIndex.store (getOptionsForProperty (id).indexOf (newValue.toString()) - 1);
        return true;
    }

    if (id == connectionId (Properties::automationID))
    {
        connectToCustomAutomation (newValue.toString());
        return true;
    }

    if (id == connectionId (Properties::linkedTo))
        return linkTo (newValue.toString());

    if (id == connectionId (Properties::processorId))
    {
        connectToProcessor (newValue.toString());
        return true;
    }

    // Comes after "processorId" in use: the name is resolved in the processor that is connected by
    // now, or taken as the cable's name while "GlobalCable" is selected.
    if (id == connectionId (Properties::parameterId))
    {
        connectToParameter (newValue.toString());
        return true;
    }

    return true;
}

MainController* Component::getMainControllerOfComponent() const
{
    return getMainControllerOf (*this);
}

//==============================================================================
void Component::addToMacroControl (int newMacroIndex)
{
    // An index past the last slot would reach past the macro chain; a negative one means no
    // macro.
    if (newMacroIndex >= numMacroSlots)
        return;

    // Any negative index is stored as -1, so -5 becomes -1.
    macroIndex.store (juce::jmax (-1, newMacroIndex));
}

int Component::getMacroIndex() const
{
    // The atomic is loaded once, so the value that is checked is the value that is returned. The
    // -2 that an unknown option text leaves in macroIndex comes back as -1 here.
    const auto index = macroIndex.load();
    return juce::isPositiveAndBelow (index, numMacroSlots) ? index : -1;
}

//==============================================================================
void Component::connectToProcessor (const juce::String& processorId)
{
    // "GlobalCable" names a routing cable through "parameterId": the connection exists while
    // it is selected and attaches when "parameterId" names a cable.
    if (processorId == globalCableProcessorId)
        globalCableSelected.store (true);
    else if (globalCableSelected.exchange (false))
        globalCableConnection->disconnectFromCable();

    // Stays null for an empty or blank id, without a main controller or synth chain, or when the
    // search finds nothing. Storing that null drops the previous connection.
    Processor* found = nullptr;

    if (processorId.isNotEmpty() && processorId != " ")
    {
        auto* mc = getMainControllerOfComponent();
        auto* chain = mc != nullptr ? mc->getMainSynthChain() : nullptr;
        found = chain != nullptr ? findProcessorWithId (chain, processorId) : nullptr;
    }

    {
        // The search through the chain is done before this lock is taken, so threads that spin on
        // it wait just for the assignment.
        const juce::SpinLock::ScopedLockType sl (connectionLock);
        connectedProcessor = found;
    }

    // Without a processor a parameter name has no meaning, so the property is emptied along with
    // it.
    if (processorId.isEmpty() || processorId == " ")
        setScriptObjectPropertyWithChangeMessage (connectionId (Properties::parameterId), juce::String(), true);

    updateValueFromProcessorConnection();
}

// With a cable selected the text names the cable and the processor connection is dropped.
// Otherwise it names a parameter of the connected processor, and an empty text clears the target.
void Component::connectToParameter (const juce::String& parameterId)
{
    if (globalCableSelected.load())
    {
        globalCableConnection->connectToCable (parameterId);

        const juce::SpinLock::ScopedLockType sl (connectionLock);
        connectedProcessor = nullptr;
        connectedParameterIndex.store (noConnectionTarget);
    }
    else if (parameterId.isNotEmpty())
    {
        // The name is turned into an index once, here. The reads of the value later use that index
        // without looking at the name again.
        connectedParameterIndex.store (ProcessorHelpers::findParameterIndex (getConnectedProcessor(), parameterId));
    }
    else
    {
        connectedParameterIndex.store (noConnectionTarget);
    }

    updateValueFromProcessorConnection();
}

// The lock covers reading the pointer, not its use: the caller gets a plain pointer and owns
// nothing.
Processor* Component::getConnectedProcessor() const
{
    const juce::SpinLock::ScopedLockType sl (connectionLock);
    return connectedProcessor.get();
}

int Component::getConnectedParameterIndex() const
{
    return connectedParameterIndex.load();
}

// A processor alone is not a connection; a target must be chosen too. The negative targets for
// intensity, bypass and enabled count, as only noConnectionTarget is ruled out.
bool Component::isConnectedToProcessor() const
{
    return getConnectedProcessor() != nullptr && connectedParameterIndex.load() != noConnectionTarget;
}

bool Component::isConnectedToGlobalCable() const
{
    // Selecting "GlobalCable" isn't enough: the connection must also have been attached to a cable
    // by connectToParameter().
    return globalCableSelected.load() && globalCableConnection->isAttached();
}

// The value is sanitized before it leaves, so that a broken float doesn't spread to whatever else
// hears the cable. Without a selected cable nothing is sent and the result is false.
bool Component::sendValueToGlobalCable (float cableValue)
{
    FloatSanitizers::sanitizeFloatNumber (cableValue);
    return globalCableSelected.load() && globalCableConnection->send (cableValue);
}

// Pulls the processor's present state into the component. Both connect methods end with it, so it
// has to cope with a connection that is half made: without a processor or a target the component's
// value stays as it is.
void Component::updateValueFromProcessorConnection()
{
    auto* p = getConnectedProcessor();
    const auto index = connectedParameterIndex.load();

    if (p == nullptr || index == noConnectionTarget)
        return;

    auto v = 0.0f;

    switch (index)
    {
        // A processor that is no Modulation has no intensity, and the value stays 0.
        case intensityConnection:
            if (auto* m = dynamic_cast<Modulation*> (p))
                v = m->getIntensity();
            break;

        // Bypass and enabled read the same flag in opposite senses: a bypassed processor gives 1
        // for the first and 0 for the second.
        case bypassConnection:   v = p->isBypassed() ? 1.0f : 0.0f; break;
        case enabledConnection:  v = p->isBypassed() ? 0.0f : 1.0f; break;

        default:
            // A negative index that matches none of the cases above must not reach getAttribute();
            // it leaves the value at 0.
            if (index >= 0)
                v = p->getAttribute (index);
            break;
    }

    FloatSanitizers::sanitizeFloatNumber (v);
    setValue ((double) v);
}

//==============================================================================
void Component::connectToCustomAutomation (const juce::String& automationId, bool announced)
{
    // Holds the old slot past the locked block, since the listener still has to be taken off that
    // slot's source.
    MainController::UserPresetHandler::CustomAutomationData::Ptr previous;

    {
        const juce::SpinLock::ScopedLockType sl (connectionLock);
        previous = std::move (automationData);
        automationData = nullptr;
    }

    // Done outside connectionLock, so no dispatcher code runs while the spin lock is held. It must
    // come before the new slot is added, or the component would go on hearing the old one.
    if (previous != nullptr && automationListener != nullptr)
        automationListener->listener.removeFromSource (previous->getDispatchSource(), dispatch::DispatchType::sync);

    auto* mc = getMainControllerOfComponent();

    if (mc == nullptr)
        return;

    auto& presets = mc->getUserPresetHandler();

    // The announcement calls back into here while it holds its listener list: the list is
    // changed only from outside it.
    if (! announced)
        presets.getAutomationChangedBroadcaster().removeListener (this);

    // An empty id is how a connection is removed: by now the old slot and any pending wait for an
    // announcement are gone.
    if (automationId.isEmpty())
        return;

    if (auto slot = presets.getCustomAutomationData (automationId))
    {
        // The listener is made with the first connection and then moved from slot to slot.
        if (automationListener == nullptr)
            automationListener = std::make_unique<AutomationListener> (*this, mc->getRootDispatcher());

        {
            const juce::SpinLock::ScopedLockType sl (connectionLock);
            automationData = slot;
        }

        automationListener->listener.addWholeSender (slot->getDispatchSource(), 0, dispatch::DispatchType::sync);

        // A new connection shows the slot's value at once, not only from its next change.
        setValue ((double) slot->getLastValue());
        return;
    }

    // The slots may come later (the script that defines them runs after this one): the
    // connection is made once they are announced.
    if (! announced && presets.getNumCustomAutomationData() == 0)
    {
        // The id is captured by value and compared with the property once the slots are announced.
        // If the property has been given another id meanwhile, or a slot is already connected,
        // this wait does nothing. Passing true keeps the nested call from touching the listener
        // list that is being walked.
        presets.getAutomationChangedBroadcaster().addListener (*this, [automationId] (Component& c, bool)
        {
            if (c.getCustomAutomation() == nullptr
                && c.getScriptObjectProperty (connectionId (Properties::automationID)).toString() == automationId)
                c.connectToCustomAutomation (automationId, true);
        }, false);
    }
}

// Returns a counted pointer taken under the lock, so the slot stays alive for the caller even if
// another thread disconnects it.
MainController::UserPresetHandler::CustomAutomationData::Ptr Component::getCustomAutomation() const
{
    const juce::SpinLock::ScopedLockType sl (connectionLock);
    return automationData;
}

//==============================================================================
Component* Component::getLinkedComponent() const
{
    const juce::SpinLock::ScopedLockType sl (connectionLock);
    return linkedComponent.get();
}

void Component::addLinkedTarget (Component* target)
{
    if (target == nullptr || target == this)
        return;

    // The new list is built in a copy and swapped in, so linkedTargetLock isn't held while memory
    // is allocated. The old array is also freed after the lock, because locals are destroyed in
    // reverse order.
    auto targets = linkedTargets;

    if (targets.contains (target))
        return;

    targets.add (target);

    const juce::SpinLock::ScopedLockType sl (linkedTargetLock);
    linkedTargets.swapWith (targets);
}

void Component::removeLinkedTarget (Component* target)
{
    auto targets = linkedTargets;

    // Runs backwards so that a removal doesn't shift entries still to be visited. Entries whose
    // component has gone are dropped on the way.
    for (int i = targets.size(); --i >= 0;)
        if (targets.getReference (i).get() == target || targets.getReference (i).get() == nullptr)
            targets.remove (i);

    const juce::SpinLock::ScopedLockType sl (linkedTargetLock);
    linkedTargets.swapWith (targets);
}

// Example: A follows B and B follows C. If C now wants to follow A, the walk goes A, B, C and
// meets this component, so the result is true. A component linked to itself is found at the first
// step.
bool Component::wouldLinkFormLoop (const Component* target) const
{
    // Each component follows at most one other, so the links form chains: reaching this
    // component along the target's chain means the new link would close a loop.
    for (auto* c = target; c != nullptr; c = c->getLinkedComponent())
        if (c == this)
            return true;

    return false;
}

bool Component::linkTo (const juce::String& componentId)
{
    auto* content = getParentContent();
    // An empty or unknown id gives a null target, which removes the present link and still counts
    // as success.
    auto* target = componentId.isNotEmpty() && content != nullptr ? content->getComponentById (juce::Identifier (componentId))
                                                                  : nullptr;

    // A loop would make every value go round for ever.
    if (target != nullptr && wouldLinkFormLoop (target))
        return false;

    // The old target would otherwise keep sending its values here.
    if (auto* old = getLinkedComponent(); old != nullptr && old != target)
        old->removeLinkedTarget (this);

    {
        // The link is stored before updatePropertiesAfterLink() runs, as that method reads it back
        // to choose between linking and unlinking.
        const juce::SpinLock::ScopedLockType sl (connectionLock);
        linkedComponent = target;
    }

    if (target != nullptr)
        target->addLinkedTarget (this);

    updatePropertiesAfterLink();

    // The follower takes over the target's value at once instead of waiting for its next change.
    if (target != nullptr)
        setValue (target->getValue());

    return true;
}

// An undefined value means "copy from the target"; any other value is written as it stands.
juce::Array<Component::LinkProperty> Component::getLinkProperties() const
{
    // The range comes from the target; the rest turns saving, macros, host parameters and
    // module connections off while the link lasts.
    const LinkProperty properties[] = { { Properties::min, juce::var::undefined() },
                                        { Properties::max, juce::var::undefined() },
                                        { Properties::saveInPreset, false },
                                        { Properties::macroControl, -1 },
                                        { Properties::isPluginParameter, false },
                                        { Properties::pluginParameterName, "" },
                                        { Properties::isMetaParameter, false },
                                        { Properties::processorId, "" },
                                        { Properties::parameterId, "" } };

    return juce::Array<LinkProperty> (properties, (int) std::size (properties));
}

void Component::updatePropertiesAfterLink()
{
    const auto linkProperties = getLinkProperties();

    if (auto* target = getLinkedComponent())
    {
        auto* object = new juce::DynamicObject();
        // The var takes shared ownership of the object, so the raw pointer above stays valid while
        // the loop fills it.
        const juce::var properties (object);

        for (const auto& p : linkProperties)
        {
            const auto id = getIdFor (p.index);
            object->setProperty (id, p.value.isUndefined() || p.value.isVoid() ? target->getScriptObjectProperty (id) : p.value);
        }

        setPropertiesFromObject (properties);

        for (const auto& p : linkProperties)
            deactivatedProperties.addIfNotAlreadyThere (getIdFor (p.index));

        return;
    }

    // The properties can be edited again, but the values written while the link lasted are not put
    // back.
    for (const auto& p : linkProperties)
        deactivatedProperties.removeAllInstancesOf (getIdFor (p.index));

    // Runs after the loop because the loop removes an id whoever added it, including those this
    // component type deactivates by default.
    handleDefaultDeactivatedProperties();
}

//==============================================================================
void Component::disconnectAll()
{
    // The old target must forget this component first, or its list of followers would keep an
    // entry for it.
    if (auto* old = getLinkedComponent())
        old->removeLinkedTarget (this);

    // Ends a wait for automation slots that may still be pending from connectToCustomAutomation().
    if (auto* mc = getMainControllerOfComponent())
        mc->getUserPresetHandler().getAutomationChangedBroadcaster().removeListener (this);

    // Needs both the slot and the listener, so it comes before they are released below.
    if (automationData != nullptr && automationListener != nullptr)
        automationListener->listener.removeFromSource (automationData->getDispatchSource(), dispatch::DispatchType::sync);

    automationListener = nullptr;
    automationData = nullptr;
    connectedProcessor = nullptr;
    // Nothing here makes this connection again, so disconnectAll() belongs at the end of a
    // component's life.
    globalCableConnection = nullptr;
}

} // namespace ScriptingApi
} // namespace orvo

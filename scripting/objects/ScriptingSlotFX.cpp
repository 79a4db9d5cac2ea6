/*
 * Lets a script load, clear, swap and inspect what one module hosts, where the module is either an
 * effect slot or a holder of node networks. No pointer to the slot or holder is kept: the methods
 * cast the module afresh through getSlot() or getNetworkHolder(), and a module that is a slot
 * never counts as a holder. Slots answer with new ScriptingEffect handles, holders with the
 * network object itself. Failures are reported through reportObjectError() or show as undefined,
 * false or an empty value, so a caller has to look at the result.
 */
#include "scripting/objects/ScriptingSlotFX.h"

#include "engine/processors/effects/HotswappableProcessor.h"
#include "lattix/core/DspNetwork.h"
#include "lattix/core/NetworkHolder.h"
#include "lattix/core/NodeBase.h"
#include "lattix/core/ParameterRange.h"
#include "scripting/objects/ScriptingEffect.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptingSlotFX& slotFx (ApiClass* a)     { return *static_cast<ScriptingSlotFX*> (a); }
}

ScriptingSlotFX::ScriptingSlotFX (ScriptEngineOwner* owner, Processor* slot)
    : ProcessorHandle (owner, slot, true, juce::Identifier ("Invalid Effect"), false)
{
    addFunction1 ("setEffect", [] (ApiClass* a, V name) -> V { return slotFx (a).setEffect (name.toString()); });
    addFunction0 ("getCurrentEffect", [] (ApiClass* a) -> V { return slotFx (a).getCurrentEffect(); });
    addFunction0 ("clear", [] (ApiClass* a) -> V { slotFx (a).clear(); return V::undefined(); });
    addFunction1 ("swap", [] (ApiClass* a, V other) -> V { return slotFx (a).swap (other); });
    addFunction0 ("getModuleList", [] (ApiClass* a) -> V { return slotFx (a).getModuleList(); });
    addFunction0 ("getParameterProperties", [] (ApiClass* a) -> V { return slotFx (a).getParameterProperties(); });
    addFunction0 ("getCurrentEffectId", [] (ApiClass* a) -> V { return slotFx (a).getCurrentEffectId(); });
}

juce::Identifier ScriptingSlotFX::getObjectName() const
{
    static const juce::Identifier id ("SlotFX");
    return id;
}

HotswappableProcessor* ScriptingSlotFX::getSlot() const
{
    // The cast goes across to another base of the module, so it gives null both for a missing
    // module and for one that cannot swap effects.
    return dynamic_cast<HotswappableProcessor*> (getModule());
}

lattix::NetworkHolder* ScriptingSlotFX::getNetworkHolder() const
{
    // A module that swaps effects is a slot first, whatever else it is.
    if (getSlot() != nullptr)
        return nullptr;

    return dynamic_cast<lattix::NetworkHolder*> (getModule());
}

juce::var ScriptingSlotFX::setEffect (const juce::String& effectName)
{
    // Making an effect (and the handle on it) allocates: a MIDI callback on the audio thread
    // gets nothing and the slot keeps its effect.
    if (isOnAudioThread (getScriptProcessor()))
        return juce::var::undefined();

    // An undefined juce::var becomes the text "undefined" in toString(), so a script that passes
    // an unset variable ends here instead of asking for an effect of that name.
    if (effectName == "undefined")
    {
        reportObjectError ("Invalid effectName");
        return new ScriptingEffect (getScriptProcessor(), nullptr);
    }

    auto* slot = getSlot();

    // This branch has to stand before the null test of the slot, because a holder is found only
    // when there is no slot. Asking for the network that is already active returns it untouched;
    // any other name clears all networks before the new one is fetched or made.
    if (auto* holder = getNetworkHolder())
    {
        if (auto* active = holder->getActiveNetwork(); active != nullptr && active->getId() == effectName)
            return juce::var (active);

        holder->clearAllNetworks();
        return juce::var (holder->getOrCreate (effectName));
    }

    if (slot == nullptr)
    {
        reportObjectError ("Invalid Slot");
        return new ScriptingEffect (getScriptProcessor(), nullptr);
    }

    // The ticket is a local that lives until the function has returned, so it spans the load, the
    // reading of the slot and the making of the handle. A narrower scope would end it too early.
    const auto ticket = suspendAudio (getModule()->getMainController(), getScriptProcessor());

    slot->setEffect (effectName, false);
    // The handle is taken from the slot after the load, not from the name, so it stands for what
    // the slot then hosts.
    return new ScriptingEffect (getScriptProcessor(), slot->getCurrentEffect());
}

// A slot without an effect falls through to the end: the holder lookup gives null for it, and the
// script gets undefined.
juce::var ScriptingSlotFX::getCurrentEffect()
{
    if (auto* slot = getSlot())
        if (auto* current = slot->getCurrentEffect())
            return new ScriptingEffect (getScriptProcessor(), current);

    if (auto* holder = getNetworkHolder())
        if (auto* active = holder->getActiveNetwork())
            return juce::var (active);

    return juce::var::undefined();
}

void ScriptingSlotFX::clear()
{
    // The empty effect put in its place is made here: not on the audio thread.
    if (isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* slot = getSlot())
        slot->clearEffect();
    else if (auto* holder = getNetworkHolder())
        holder->clearAllNetworks();
    else
        reportObjectError ("Invalid Slot");
}

// Both sides must be effect slots. A network holder is turned down on either side, and the message
// tells which side failed. Nothing is changed until the three checks have passed; the result is
// then the slot's own answer.
bool ScriptingSlotFX::swap (const juce::var& otherSlot)
{
    auto* slot = getSlot();

    if (slot == nullptr)
    {
        reportObjectError ("Source Slot is invalid");
        return false;
    }

    auto* other = dynamic_cast<ScriptingSlotFX*> (otherSlot.getObject());

    if (other == nullptr)
    {
        reportObjectError ("Target Slot does not exist");
        return false;
    }

    auto* otherHotswappable = other->getSlot();

    if (otherHotswappable == nullptr)
    {
        reportObjectError ("Target Slot is invalid");
        return false;
    }

    return slot->swap (otherHotswappable);
}

// A network holder or a missing module gives an empty array, not undefined, so a script can loop
// over the result without a test.
juce::var ScriptingSlotFX::getModuleList() const
{
    juce::Array<juce::var> names;

    if (auto* slot = getSlot())
        for (const auto& name : slot->getModuleList())
            names.add (name);

    return names;
}

juce::var ScriptingSlotFX::getParameterProperties() const
{
    if (auto* slot = getSlot())
        return slot->getParameterProperties();

    // The description is built anew, which allocates: a callback on the audio thread gets none.
    if (isOnAudioThread (getScriptProcessor()))
        return juce::var::undefined();

    auto* holder = getNetworkHolder();
    auto* active = holder != nullptr ? holder->getActiveNetwork() : nullptr;
    // A missing holder, network or root node ends as a null root, so the one test below covers all
    // three.
    auto* root = active != nullptr ? active->getRootNode() : nullptr;

    if (root == nullptr)
        return juce::var::undefined();

    juce::Array<juce::var> list;

    for (const auto& parameterTree : root->getParameterTree())
    {
        // Each parameter needs an object of its own: a var refers to its DynamicObject and does
        // not copy it, so a shared one would make every entry show the last parameter. Two
        // parameters give two objects, in the order of the tree.
        juce::var object (new juce::DynamicObject());
        const auto range = lattix::ParameterRange::fromValueTree (parameterTree);
        lattix::ParameterRange::storeToVar (object, range, lattix::RangeIdSet::ScriptComponent);
        object.getDynamicObject()->setProperty ("text", parameterTree.getProperty ("ID"));
        object.getDynamicObject()->setProperty ("defaultValue", parameterTree.getProperty ("DefaultValue"));
        list.add (object);
    }

    return list;
}

// The text is empty when the module is no slot and has no active network either.
juce::String ScriptingSlotFX::getCurrentEffectId() const
{
    if (auto* slot = getSlot())
        return slot->getCurrentEffectId();

    if (auto* holder = getNetworkHolder())
        if (auto* active = holder->getActiveNetwork())
            return active->getValueTree().getProperty ("ID").toString();

    return {};
}

} // namespace ScriptingObjects
} // namespace orvo

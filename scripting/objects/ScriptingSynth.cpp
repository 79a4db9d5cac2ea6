/*
 * Gives a script a handle on one sound generator, from which it reaches child generators, a
 * sampler object, the routing matrix, the start values of modulation chains and the order of
 * effects. Methods registered by name alone are shared ones; those registered with a lambda lead
 * to the code here. Child handles and sampler objects receive the same owner and script engine as
 * this handle. Lookups that fail mostly answer with a handle on no module, so that the script
 * still holds an object. The function that makes sampler objects is shared by all handles and has
 * to be set before asSampler() can give one.
 */
#include "scripting/objects/ScriptingSynth.h"

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/chains/Chain.h"
#include "engine/processors/effects/EffectProcessorChain.h"
#include "engine/processors/effects/MasterEffectProcessor.h"
#include "engine/processors/modulator_chain/ModulatorChain.h"
#include "engine/processors/synths/ModulatorSynth.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "scripting/objects/ScriptInterfaceSource.h"
#include "scripting/objects/ScriptRoutingMatrix.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptingSynth& childSynth (ApiClass* a)  { return *static_cast<ScriptingSynth*> (a); }

    // An interface script is asked whether it is running inside a callback, any other owner
    // whether it is in onInit. A null owner fails the cast and counts as outside.
    bool isInsideCallback (ScriptEngineOwner* owner)
    {
        if (auto* source = dynamic_cast<ScriptInterfaceSource*> (owner))
            return source->isRunningInsideCallback();

        return owner != nullptr && owner->isInOnInit();
    }

    // Null until setSamplerObjectFactory() is called. It is atomic because one thread may set it
    // while another reads it.
    std::atomic<ScriptingSynth::SamplerObjectFactory> samplerObjectFactory { nullptr };
}

ScriptingSynth::ScriptingSynth (ScriptEngineOwner* owner, ModulatorSynth* synth, OrvoJavascriptEngine* engine)
    : ProcessorHandle (owner, synth, true, juce::Identifier ("Invalid Effect"), true),
      scriptEngine (engine)
{
    addSharedMethod ("getId");
    addSharedMethod ("setAttribute");
    addSharedMethod ("getAttribute");
    addSharedMethod ("getAttributeId");
    addSharedMethod ("getAttributeIndex");
    addSharedMethod ("setBypassed");
    addSharedMethod ("isBypassed");
    addFunction1 ("getChildSynthByIndex", [] (ApiClass* a, V i) -> V { return childSynth (a).getChildSynthByIndex ((int) i); });
    addSharedMethod ("getCurrentLevel");
    addSharedMethod ("exportState");
    addSharedMethod ("restoreState");
    addSharedMethod ("getNumAttributes");
    addSharedMethod ("addModulator");
    addSharedMethod ("getModulatorChain");
    addSharedMethod ("addGlobalModulator");
    addSharedMethod ("addStaticGlobalModulator");

    addFunction0 ("asSampler", [] (ApiClass* a) -> V { return childSynth (a).asSampler(); });

    addFunction0 ("getRoutingMatrix", [] (ApiClass* a) -> V
    {
        return new ScriptRoutingMatrix (childSynth (a).getScriptProcessor(), childSynth (a).getModule());
    });

    addFunction2 ("setModulationInitialValue", [] (ApiClass* a, V chain, V value) -> V
    {
        childSynth (a).setModulationInitialValue ((int) chain, (float) value);
        return V::undefined();
    });

    addFunction3 ("setEffectChainOrder", [] (ApiClass* a, V doPoly, V range, V order) -> V
    {
        childSynth (a).setEffectChainOrder ((bool) doPoly, range, order);
        return V::undefined();
    });
}

juce::Identifier ScriptingSynth::getObjectName() const
{
    static const juce::Identifier id ("ChildSynth");
    return id;
}

// A missing module, or one that is no synth, reads as "0 voices".
juce::String ScriptingSynth::getDebugValue() const
{
    auto* synth = dynamic_cast<ModulatorSynth*> (getModule());
    return juce::String (synth != nullptr ? synth->getNumActiveVoices() : 0) + " voices";
}

juce::var ScriptingSynth::getChildSynthByIndex (int index) const
{
    if (! isInsideCallback (getScriptProcessor()))
    {
        reportObjectError ("Call of getChildSynth() outside of onInit callback");
        return new ScriptingSynth (getScriptProcessor(), nullptr, scriptEngine.get());
    }

    // Any container of sound generators: a synth chain or a synth group.
    if (auto* chain = dynamic_cast<Chain*> (getModule()))
    {
        auto* handler = chain->getHandler();

        // With three children, indexes 0 to 2 are looked up, while -1 and 3 go on to the empty
        // handle below. A child that is not a ModulatorSynth also gives an empty handle, since the
        // cast passes null.
        if (juce::isPositiveAndBelow (index, handler->getNumProcessors()))
            return new ScriptingSynth (getScriptProcessor(), dynamic_cast<ModulatorSynth*> (handler->getProcessor (index)), scriptEngine.get());
    }

    return new ScriptingSynth (getScriptProcessor(), nullptr, scriptEngine.get());
}

void ScriptingSynth::setSamplerObjectFactory (SamplerObjectFactory factory) noexcept
{
    samplerObjectFactory.store (factory);
}

juce::var ScriptingSynth::asSampler() const
{
    // Loaded once, so that the null test and the call use the same pointer even if the factory is
    // replaced in between.
    auto* factory = samplerObjectFactory.load();

    // The two failures differ for the script: without a module it gets a sampler object on no
    // sampler, but a module that is not a sampler gives undefined. Without a factory both give
    // undefined.
    if (! checkModule())
        return factory != nullptr ? factory (getScriptProcessor(), nullptr, scriptEngine.get()) : juce::var::undefined();

    if (auto* sampler = dynamic_cast<ModulatorSampler*> (getModule()); sampler != nullptr && factory != nullptr)
        return factory (getScriptProcessor(), sampler, scriptEngine.get());

    return juce::var::undefined();
}

void ScriptingSynth::setModulationInitialValue (int chainIndex, float initialValue)
{
    if (! checkModule())
        return;

    // The index counts the module's child processors, not its modulation chains alone. A child of
    // another type fails the cast and is reported like a missing one.
    if (auto* chain = dynamic_cast<ModulatorChain*> (getModule()->getChildProcessor (chainIndex)))
        chain->setConstantModulationValue (initialValue);
    else
        reportObjectError (juce::String (chainIndex) + " is not a valid modulation chain");
}

// Effects before the range keep their places, the script's list follows, then the effects from the
// range's end on. With six effects, range [1, 4] and list [3, 1], the order is 0, 3, 1, 4, 5;
// effect 2 is in none of the parts and gets bypassed.
void ScriptingSynth::setEffectChainOrder (bool doPoly, const juce::var& slotRange, const juce::var& chainOrder)
{
    juce::ignoreUnused (doPoly);

    // The order is built in a new list: not from a MIDI callback on the audio thread.
    if (isOnAudioThread (getScriptProcessor()) || ! checkModule())
        return;

    // The range is read as a point; a malformed one is reported and read as (0, 0).
    float rangeStart = 0.0f, rangeEnd = 0.0f;

    if (auto* range = slotRange.getArray())
    {
        if (range->size() == 2)
        {
            rangeStart = (float) range->getReference (0);
            rangeEnd = (float) range->getReference (1);
        }
        else
        {
            reportObjectError ("Point array needs 2 elements");
        }
    }
    else
    {
        reportObjectError ("Point is not an array");
    }

    const auto start = (int) rangeStart;
    // The casts drop fractions, so 1.9 reads as 1. An end below the start is raised to it, which
    // makes the range empty.
    const auto end = juce::jmax (start, (int) rangeEnd);

    auto* effectChain = dynamic_cast<EffectProcessorChain*> (getModule()->getChildProcessor (ModulatorSynth::EffectChainIndex));

    if (effectChain == nullptr)
        return;

    // Anything but an array hands the chain an empty order and leaves the bypass states as they
    // are.
    if (! chainOrder.isArray())
    {
        effectChain->setCustomOrder (true, {});
        return;
    }

    auto* handler = effectChain->getHandler();
    const auto numEffects = handler->getNumProcessors();
    juce::Array<int> order;

    for (int i = 0; i < juce::jmin (start, numEffects); ++i)
        order.add (i);

    // Indexes outside the chain are dropped without a report. Those outside the range are
    // accepted, and repeated ones stay in the list.
    for (const auto& v : *chainOrder.getArray())
        if (juce::isPositiveAndBelow ((int) v, numEffects))
            order.add ((int) v);

    // An empty range adds no tail. With [0, 0], also the reading of a malformed range, the
    // script's list alone is the order, and effects it leaves out are bypassed.
    if (start != end)
        for (int i = end; i < numEffects; ++i)
            order.add (i);

    // The chain orders its master effects by their place among the master effects.
    juce::Array<int> masterOrder;

    // Handler indexes become positions among the master effects, and other effects drop out. If
    // effect 0 is no master effect and the master effects are 1 and 2, the order 0, 2, 1 becomes
    // 1, 0.
    for (auto i : order)
        if (auto* master = dynamic_cast<MasterEffectProcessor*> (handler->getProcessor (i)))
            masterOrder.add (effectChain->getMasterEffects().indexOf (master));

    effectChain->setCustomOrder (true, masterOrder);

    // This tests the handler indexes in order, not masterOrder, so effects that are not master
    // effects are switched too. A listed effect is switched on even if it was bypassed before.
    for (int i = 0; i < numEffects; ++i)
        handler->getProcessor (i)->setBypassed (! order.contains (i), dispatch::DispatchType::async);
}

} // namespace ScriptingObjects
} // namespace orvo

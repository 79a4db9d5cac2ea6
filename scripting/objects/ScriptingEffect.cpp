/*
 * Gives scripts a handle on one effect and an object of named filter mode numbers. The handle's
 * constructor lists the shared methods that ProcessorHandle supplies and adds lambdas for the
 * calls that exist only here; those lambdas turn the ApiClass pointer back into the handle through
 * effect(). The calls fetch the module again through getModule() and ask by dynamic_cast for the
 * interface they need, so an effect without it gives a neutral result rather than an error.
 */
#include "scripting/objects/ScriptingEffect.h"

#include "engine/processors/base/ExternalDataHolder.h"
#include "engine/modules/filters/ProcessorWithCustomFilterStatistics.h"
#include "engine/processors/effects/EffectProcessor.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The cast has no runtime check: it holds because the lambdas that use it are registered by
    // the ScriptingEffect constructor on its own object.
    ScriptingEffect& effect (ApiClass* a)     { return *static_cast<ScriptingEffect*> (a); }

    // The position of a name is the number scripts see, from LowPass = 0 to RingMod = 17, so
    // inserting or moving a name renumbers those behind it. The array size comes from
    // numFilterModes: a count larger than the list still compiles and leaves null names at the
    // end.
    constexpr const char* filterModeNames[ScriptingEffect::FilterModeObject::numFilterModes] =
    {
        "LowPass", "HighPass", "LowShelf", "HighShelf", "Peak", "ResoLow", "StateVariableLP",
        "StateVariableHP", "MoogLP", "OnePoleLowPass", "OnePoleHighPass", "StateVariablePeak",
        "StateVariableNotch", "StateVariableBandPass", "Allpass", "LadderFourPoleLP",
        "LadderFourPoleHP", "RingMod"
    };
}

ScriptingEffect::FilterModeObject::FilterModeObject (ScriptEngineOwner* owner)
    : ConstScriptingObject (owner, numFilterModes)
{
    for (int i = 0; i < numFilterModes; ++i)
        addConstant (filterModeNames[i], i);
}

juce::Identifier ScriptingEffect::FilterModeObject::getObjectName() const
{
    static const juce::Identifier id ("FilterModes");
    return id;
}

//==============================================================================
ScriptingEffect::ScriptingEffect (ScriptEngineOwner* owner, Processor* fx)
    : ProcessorHandle (owner, fx, true, juce::Identifier ("Invalid Effect"), true)
{
    addSharedMethod ("getId");
    addSharedMethod ("setAttribute");
    addSharedMethod ("setBypassed");
    addSharedMethod ("getAttribute");
    addSharedMethod ("getAttributeId");
    addSharedMethod ("getAttributeIndex");
    addSharedMethod ("isBypassed");
    addFunction0 ("isSuspended", [] (ApiClass* a) -> V { return effect (a).isSuspended(); });
    addSharedMethod ("getCurrentLevel");
    addSharedMethod ("exportState");
    addSharedMethod ("restoreState");
    addSharedMethod ("restoreScriptControls");
    addSharedMethod ("exportScriptControls");
    addSharedMethod ("getNumAttributes");
    addSharedMethod ("addModulator");
    addSharedMethod ("getModulatorChain");
    addSharedMethod ("addGlobalModulator");
    addSharedMethod ("addStaticGlobalModulator");
    addFunction1 ("setDraggableFilterData", [] (ApiClass* a, V data) -> V { effect (a).setDraggableFilterData (data); return V::undefined(); });
    addFunction0 ("getDraggableFilterData", [] (ApiClass* a) -> V { return effect (a).getDraggableFilterData(); });
}

juce::Identifier ScriptingEffect::getObjectName() const
{
    static const juce::Identifier id ("Effect");
    return id;
}

bool ScriptingEffect::isSuspended() const
{
    if (! checkModule())
        return false;

    // A module of another type gives null here and the && chain stops before using it. An effect
    // that may not suspend reads false whatever its current state is.
    auto* fx = dynamic_cast<EffectProcessor*> (getModule());
    return fx != nullptr && fx->canSuspendOnSilence() && fx->isSuspendedNow();
}

void ScriptingEffect::restoreState (const juce::String& base64State)
{
    restoreDecodedState (base64State, true);
}

void ScriptingEffect::setDraggableFilterData (const juce::var& filterData)
{
    // A missing module casts to null as well, so it ends here silently just like an effect without
    // these statistics. clone() copies nested objects and arrays, so later edits to the script's
    // own object do not reach the stored description.
    if (auto* holder = dynamic_cast<ProcessorWithCustomFilterStatistics*> (getModule()))
        holder->setFilterStatisticsDescription (filterData.clone());
}

juce::var ScriptingEffect::getDraggableFilterData() const
{
    if (auto* holder = dynamic_cast<ProcessorWithCustomFilterStatistics*> (getModule()))
        return holder->getFilterStatisticsDescription();

    return juce::var::undefined();
}

} // namespace ScriptingObjects
} // namespace orvo

/*
 * Gives scripts a handle on one modulator: its attributes by method or subscript, its intensity
 * and polarity, its link to a global modulator and its matrix ranges. The object is seen from two
 * sides, as the module from getModule() and as the Modulation pointer stored at construction,
 * which the intensity and polarity calls use only after checkModule() has passed. Table, global
 * and matrix calls find their special type by dynamic_cast at the time of the call. Matrix ranges
 * are not kept in the modulator but in a container looked up from the main synth chain.
 */
#include "scripting/objects/ScriptingModulator.h"

#include "engine/modules/modulators/GlobalModulator.h"
#include "engine/modules/modulators/GlobalModulatorContainer.h"
#include "engine/modules/modulators/MatrixModulator.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/base/LookupTableProcessor.h"
#include "engine/processors/modulators/Modulation.h"
#include "scripting/objects/ScriptingTableProcessor.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // Unchecked cast, valid because the lambdas below are registered by the ScriptingModulator
    // constructor on its own object.
    ScriptingModulator& mod (ApiClass* a)     { return *static_cast<ScriptingModulator*> (a); }

    // These two values are compared with Modulation::getMode(), so they must stay equal to the
    // numbers it returns for gain and pitch.
    constexpr int gainMode = 0;
    constexpr int pitchMode = 1;
    constexpr float semitonesPerOctave = 12.0f;
}

// The Modulation side of the modulator is cast once here and kept as a raw pointer, null when the
// object has none. It is not cleared when the module goes away, so each use has to test
// checkModule() first and the pointer second.
ScriptingModulator::ScriptingModulator (ScriptEngineOwner* owner, Modulator* m)
    : ProcessorHandle (owner, m, true, juce::Identifier ("Invalid Modulator"), true),
      modulation (dynamic_cast<Modulation*> (m))
{
    addSharedMethod ("getId");
    addFunction0 ("getType", [] (ApiClass* a) -> V { return mod (a).getType(); });
    addSharedMethod ("setAttribute");
    addSharedMethod ("setBypassed");
    addSharedMethod ("isBypassed");
    addFunction1 ("setIntensity", [] (ApiClass* a, V v) -> V { mod (a).setIntensity ((float) v); return V::undefined(); });
    addFunction0 ("getIntensity", [] (ApiClass* a) -> V { return mod (a).getIntensity(); });
    addFunction1 ("setIsBipolar", [] (ApiClass* a, V b) -> V { mod (a).setIsBipolar ((bool) b); return V::undefined(); });
    addFunction0 ("isBipolar", [] (ApiClass* a) -> V { return mod (a).isBipolar(); });
    addSharedMethod ("getAttribute");
    addSharedMethod ("getAttributeId");
    addSharedMethod ("getAttributeIndex");
    addFunction0 ("getCurrentLevel", [] (ApiClass* a) -> V { return mod (a).getCurrentLevel (true); });
    addSharedMethod ("exportState");
    addSharedMethod ("restoreState");
    addSharedMethod ("getNumAttributes");
    addSharedMethod ("restoreScriptControls");
    addSharedMethod ("exportScriptControls");
    addSharedMethod ("addModulator");
    addSharedMethod ("getModulatorChain");
    addSharedMethod ("addGlobalModulator");
    addSharedMethod ("addStaticGlobalModulator");
    addFunction0 ("asTableProcessor", [] (ApiClass* a) -> V { return mod (a).asTableProcessor(); });
    addFunction2 ("connectToGlobalModulator", [] (ApiClass* a, V container, V source) -> V { return mod (a).connectToGlobalModulator (container.toString(), source.toString()); });
    addFunction0 ("getGlobalModulatorId", [] (ApiClass* a) -> V { return mod (a).getGlobalModulatorId(); });
    addFunction1 ("setMatrixProperties", [] (ApiClass* a, V data) -> V { mod (a).setMatrixProperties (data); return V::undefined(); });
}

juce::Identifier ScriptingModulator::getObjectName() const
{
    static const juce::Identifier id ("Modulator");
    return id;
}

juce::String ScriptingModulator::getDebugValue() const
{
    if (auto* p = getModule())
        return juce::String (p->getDisplayValues()[1], 2);

    return "0.0";
}

//==============================================================================
void ScriptingModulator::assign (int index, const juce::var& newValue)
{
    if (objectExists())
        getModule()->setAttribute (index, (float) newValue, dispatch::DispatchType::async);
}

juce::var ScriptingModulator::getAssignedValue (int) const
{
    return 1.0;
}

int ScriptingModulator::getCachedIndex (const juce::var& key) const
{
    auto* p = getModule();

    // Unlike an unknown name, which gives -1, a missing module raises an error. It is thrown as a
    // plain juce::String, so a handler for std::exception does not catch it.
    if (p == nullptr)
        throw juce::String ("Modulator does not exist");

    const auto text = key.toString();

    // Exact, case-sensitive search in parameter order; with the ids "A", "B" and "C" the subscript
    // "B" gives 1.
    for (int i = 0; i < p->getNumParameters(); ++i)
        if (p->getParameterId (i).toString() == text)
            return i;

    return -1;
}

//==============================================================================
juce::String ScriptingModulator::getType() const
{
    return checkModule() ? getModule()->getType().toString() : juce::String();
}

void ScriptingModulator::setIntensity (float newIntensity)
{
    if (! checkModule() || modulation == nullptr)
        return;

    // The clamp comes before the scaling, so the stored pitch value stays within -1..1: 6
    // semitones are stored as 0.5, while 24 is first cut to 12 and stored as 1.0. In gain mode a
    // negative value becomes 0, in the remaining modes it is kept down to -1.
    switch (modulation->getMode())
    {
        case gainMode:   modulation->setIntensity (juce::jlimit (0.0f, 1.0f, newIntensity)); break;
        case pitchMode:  modulation->setIntensity (juce::jlimit (-semitonesPerOctave, semitonesPerOctave, newIntensity) / semitonesPerOctave); break;
        default:         modulation->setIntensity (juce::jlimit (-1.0f, 1.0f, newIntensity)); break;
    }
}

float ScriptingModulator::getIntensity() const
{
    if (! checkModule() || modulation == nullptr)
        return 0.0f;

    const auto intensity = modulation->getIntensity();
    // Reverses the division made in setIntensity(), so a stored 0.5 reads as 6 semitones in pitch
    // mode. Both methods must use the same factor, or a value written back after reading would
    // drift.
    return modulation->getMode() == pitchMode ? intensity * semitonesPerOctave : intensity;
}

void ScriptingModulator::setIsBipolar (bool shouldBeBipolar)
{
    // The order matters: the stored pointer says nothing about whether the module still exists, so
    // checkModule() has to stop the chain first.
    if (checkModule() && modulation != nullptr)
        modulation->setIsBipolar (shouldBeBipolar);
}

bool ScriptingModulator::isBipolar() const
{
    return checkModule() && modulation != nullptr && modulation->isBipolar();
}

bool ScriptingModulator::connectToGlobalModulator (const juce::String& containerId, const juce::String& modulatorId)
{
    if (! checkModule())
        return false;

    // Both ids are joined with a colon, so "Container" and "LFO" become "Container:LFO", the same
    // form getGlobalModulatorId() returns. The result is that of the connect call itself.
    if (auto* global = dynamic_cast<GlobalModulator*> (getModule()))
        return global->connectToGlobalModulator (containerId + ":" + modulatorId);

    reportObjectError ("connectToGlobalModulator() only works with global modulators!");
    return false;
}

juce::var ScriptingModulator::asTableProcessor() const
{
    auto* p = getModule();

    // A gone module still gives a handle, whose table methods then report "No table".
    if (p == nullptr)
        return V (new ScriptingTableProcessor (getScriptProcessor(), nullptr));

    // Modulators with and without tables share the Modulator type, so only this cast tells them
    // apart. No table is a normal answer and gives undefined without a report.
    if (auto* tables = dynamic_cast<LookupTableProcessor*> (p))
        return V (new ScriptingTableProcessor (getScriptProcessor(), tables));

    return V::undefined();
}

juce::String ScriptingModulator::getGlobalModulatorId() const
{
    // The type name is tested first, case-sensitively, so a module whose type does not begin with
    // "Global" gets the empty text before any cast.
    if (! checkModule() || ! getModule()->getType().toString().startsWith ("Global"))
        return {};

    if (auto* global = dynamic_cast<GlobalModulator*> (getModule()))
        if (auto* container = global->getConnectedContainer(); container != nullptr && global->getOriginalModulator() != nullptr)
            return container->getId() + ":" + global->getOriginalModulator()->getId();

    return {};
}

void ScriptingModulator::setMatrixProperties (const juce::var& matrixData)
{
    // A missing module also casts to null, so the call ends quietly without a report.
    auto* matrix = dynamic_cast<MatrixModulator*> (getModule());

    // The table is a map the interface reads on the message thread: never changed from audio.
    if (matrix == nullptr || isOnAudioThread (getScriptProcessor()))
        return;

    // Only the first container found from the main synth chain is used, so the ranges go there
    // even when the project has several. Without one nothing is stored.
    auto* container = findFirstGlobalModulatorContainer (matrix->getMainController()->getMainSynthChain());

    if (container == nullptr)
        return;

    // A preset name or an object of ranges.
    const auto range = MatrixIds::Helpers::RangeData::fromVar (matrixData);

    // The target id takes precedence, so modulators with the same target id share one entry and
    // the last call decides its ranges. The modulator's own id is only the fallback.
    auto key = matrix->getMatrixTargetId();

    if (key.isEmpty())
        key = matrix->getId();

    // The reference matters: a copy would take the new ranges and leave the container's table
    // unchanged.
    auto& properties = container->getMatrixProperties();
    properties.rangeProperties[key] = range;
    // Sent after the entry is stored, so that a listener reading the table for this key finds the
    // new ranges.
    properties.sendChangeMessage (key);
}

} // namespace ScriptingObjects
} // namespace orvo

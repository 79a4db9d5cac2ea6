/*
 * Forwards script calls to one lookup table. The constructor registers a lambda per script
 * function, which casts the ApiClass back to this type, converts the var arguments and calls the
 * member of the same name. Members fetch the table anew on every call, so a table that is absent
 * leads to a neutral result. Reading or editing the points is refused on the audio thread before
 * the table is touched, while the value lookup has no such check.
 */
#include "scripting/objects/ScriptTableData.h"

#include "engine/foundation/complex_data/SampleLookupTable.h"
#include "engine/foundation/complex_data/Table.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The unchecked cast holds because the lambdas using it are registered in this class's own
    // constructor.
    ScriptTableData& table (ApiClass* a)   { return *static_cast<ScriptTableData*> (a); }
}

ScriptTableData::ScriptTableData (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::Table, dataHolder)
{
    addCurrentlyDisplayedIndexMethod();
    addLinkAndCallbackMethods();
    addFunction0 ("getTablePointsAsArray", [] (ApiClass* a) -> V { return table (a).getTablePointsAsArray(); });
    addFunction1 ("getTableValueNormalised", [] (ApiClass* a, V input) -> V { return table (a).getTableValueNormalised ((double) input); });
    addFunction0 ("reset", [] (ApiClass* a) -> V { table (a).reset(); return V::undefined(); });
    addFunction4 ("setTablePoint", [] (ApiClass* a, V i, V x, V y, V curve) -> V
    {
        table (a).setTablePoint ((int) i, (float) x, (float) y, (float) curve);
        return V::undefined();
    });
    addFunction2 ("addTablePoint", [] (ApiClass* a, V x, V y) -> V { table (a).addTablePoint ((float) x, (float) y); return V::undefined(); });
    addFunction1 ("setTablePointsFromArray", [] (ApiClass* a, V list) -> V { table (a).setTablePointsFromArray (list); return V::undefined(); });
}

juce::Identifier ScriptTableData::getObjectName() const
{
    static const juce::Identifier id ("Table");
    return id;
}

Table* ScriptTableData::getTable() const noexcept
{
    // Null without a data object or when it is of another type, so callers test the pointer before
    // using it.
    return dynamic_cast<Table*> (getDataObject());
}

//==============================================================================
juce::var ScriptTableData::getTablePointsAsArray() const
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return juce::var::undefined();

    if (auto* t = getTable())
        return t->getGraphPointsAsArray();

    return juce::var::undefined();
}

float ScriptTableData::getTableValueNormalised (double input) const
{
    // Only a SampleLookupTable has computed values to interpolate; any other table ends in the 0
    // below.
    if (auto* t = dynamic_cast<SampleLookupTable*> (getTable()))
        return t->getInterpolatedValue (input, true);

    return 0.0f;
}

void ScriptTableData::reset()
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* t = getTable())
        t->reset();
}

void ScriptTableData::setTablePoint (int pointIndex, float x, float y, float curve)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    // Out-of-range coordinates are pulled to the nearest limit instead of being refused: x = 1.3
    // becomes 1.0 and y = -0.2 becomes 0.0.
    if (auto* t = getTable())
        t->setTablePoint (pointIndex, juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y), juce::jlimit (0.0f, 1.0f, curve));
}

void ScriptTableData::addTablePoint (float x, float y)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* t = getTable())
        t->addTablePoint (juce::jlimit (0.0f, 1.0f, x), juce::jlimit (0.0f, 1.0f, y));
}

void ScriptTableData::setTablePointsFromArray (const juce::var& list)
{
    // A value that is no array leaves here, before the conversion, so the present points stay.
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()) || ! list.isArray())
        return;

    if (auto* t = getTable())
        t->restoreData (Table::convertArrayToBase64 (list));
}

} // namespace ScriptingObjects
} // namespace orvo

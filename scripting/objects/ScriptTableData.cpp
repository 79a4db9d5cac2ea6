#include "scripting/objects/ScriptTableData.h"

#include "engine/foundation/complex_data/Table.h"

namespace orvo
{
namespace ScriptingObjects
{

ScriptTableData::ScriptTableData (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::Table, dataHolder)
{
    addCurrentlyDisplayedIndexMethod();
}

juce::Identifier ScriptTableData::getObjectName() const
{
    static const juce::Identifier id ("Table");
    return id;
}

Table* ScriptTableData::getTable() const noexcept
{
    return dynamic_cast<Table*> (getDataObject());
}

} // namespace ScriptingObjects
} // namespace orvo

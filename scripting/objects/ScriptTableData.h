#pragma once

#include "scripting/objects/ScriptComplexDataReferenceBase.h"

namespace orvo
{

class Table;

namespace ScriptingObjects
{

/** The script's "Table": one lookup table of a module or of the script processor. Made by the
    TableProcessor handle, the Engine's "createAndRegisterTableData" and
    "getComplexDataReference".
*/
class ScriptTableData  : public ScriptComplexDataReferenceBase
{
public:
    ScriptTableData (ScriptEngineOwner* owner, int index, kurn::ExternalDataHolder* holder = nullptr);

    juce::Identifier getObjectName() const override;

    Table* getTable() const noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTableData)
};

} // namespace ScriptingObjects
} // namespace orvo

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

    //==============================================================================
    // The edits allocate and take the table's write lock: a MIDI callback on the audio thread
    // is refused and the table stays as it is.

    /** One array [x, y, curve] per point, in point order; undefined without data. */
    juce::var getTablePointsAsArray() const;

    /** The table's value at the normalised input (its display follows); 0 without a lookup
        table. Audio thread: a read of the computed values.
    */
    float getTableValueNormalised (double input) const;

    /** The two edge points (0, 0) and (1, 1) with curve 0.5. */
    void reset();

    /** Moves a point; x, y and curve are clamped to 0..1 and the edges keep their x. */
    void setTablePoint (int pointIndex, float x, float y, float curve);

    /** Adds a point with the curve 0.5 in x order. */
    void addTablePoint (float x, float y);

    /** Replaces the points by an array of [x, y, curve] arrays. */
    void setTablePointsFromArray (const juce::var& list);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptTableData)
};

} // namespace ScriptingObjects
} // namespace orvo

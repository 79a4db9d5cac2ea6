#pragma once

#include "engine/processors/base/ExternalDataHolder.h"
#include "scripting/objects/ProcessorHandle.h"

namespace orvo
{

class Table;

namespace ScriptingObjects
{

/** The script's handle "TableProcessor" on a module that owns lookup tables: it edits a
    table's points by table index, moves whole tables in and out as text and hands out
    "Table" objects.

    Made by the Synth object's "getTableProcessor" and the Modulator handle's
    "asTableProcessor". The table edits take the table's own write lock and allocate: they are
    for the script thread; called from a MIDI callback on the audio thread they do nothing.
*/
class ScriptingTableProcessor  : public ProcessorHandle
{
public:
    ScriptingTableProcessor (ScriptEngineOwner* owner, kurn::ExternalDataHolder* module);

    static juce::Identifier getClassName();
    juce::Identifier getObjectName() const override     { return getClassName(); }

    //==============================================================================
    void addTablePoint (int tableIndex, float x, float y);
    void reset (int tableIndex);
    void setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve);

    /** The table's text form (empty for the default ramp); an empty text without a table. */
    juce::String exportAsBase64 (int tableIndex) const;

    /** Replaces the table's points from its text form; a text that does not decode leaves
        them as they are.
    */
    void restoreFromBase64 (int tableIndex, const juce::String& state);

    /** A new "Table" on the module's table slot; "Not a valid object" and undefined when the
        module has no external data.
    */
    juce::var getTable (int tableIndex) const;

private:
    /** The module's table at the index, or null after reporting "No table". */
    Table* findTable (int tableIndex) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScriptingTableProcessor)
};

} // namespace ScriptingObjects
} // namespace orvo

/*
 * Gives scripts access to the tables of one module. The constructor registers the table calls as
 * lambdas that convert the arguments and forward to the method of the same name. The edits and the
 * text export go through findTable, which looks the table up anew for each call; on null they
 * leave the data alone. getTable takes its own path and wraps the holder and the index in a new
 * object.
 */
#include "scripting/objects/ScriptingTableProcessor.h"

#include "engine/foundation/complex_data/Table.h"
#include "scripting/objects/ScriptTableData.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The cast is unchecked: it holds because the constructor below registers these lambdas on the
    // object itself.
    ScriptingTableProcessor& tp (ApiClass* a)   { return *static_cast<ScriptingTableProcessor*> (a); }
}

// A cast across from one base of the module to another: a holder that is no Processor gives a
// handle without a module.
ScriptingTableProcessor::ScriptingTableProcessor (ScriptEngineOwner* owner, kurn::ExternalDataHolder* m)
    : ProcessorHandle (owner, dynamic_cast<Processor*> (m), false, juce::Identifier ("Invalid Processor"), false)
{
    addFunction3 ("addTablePoint", [] (ApiClass* a, V t, V x, V y) -> V { tp (a).addTablePoint ((int) t, (float) x, (float) y); return V::undefined(); });
    addFunction1 ("reset", [] (ApiClass* a, V t) -> V { tp (a).reset ((int) t); return V::undefined(); });
    addFunction5 ("setTablePoint", [] (ApiClass* a, V t, V p, V x, V y, V c) -> V
    {
        tp (a).setTablePoint ((int) t, (int) p, (float) x, (float) y, (float) c);
        return V::undefined();
    });
    addFunction1 ("exportAsBase64", [] (ApiClass* a, V t) -> V { return tp (a).exportAsBase64 ((int) t); });
    addFunction2 ("restoreFromBase64", [] (ApiClass* a, V t, V s) -> V { tp (a).restoreFromBase64 ((int) t, s.toString()); return V::undefined(); });
    addFunction1 ("getTable", [] (ApiClass* a, V t) -> V { return tp (a).getTable ((int) t); });
}

juce::Identifier ScriptingTableProcessor::getClassName()
{
    static const juce::Identifier id ("TableProcessor");
    return id;
}

Table* ScriptingTableProcessor::findTable (int tableIndex) const
{
    // Editing the data allocates (and may wait for its lock): a MIDI callback on the audio
    // thread is refused and the data stays as it is.
    if (isOnAudioThread (getScriptProcessor()))
        return nullptr;

    // Casts back to the holder interface. A missing module, one without external data and an index
    // without a table end in the same error.
    if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (getModule()))
        if (auto* t = holder->getTable (tableIndex))
            return t;

    reportObjectError ("No table");
    return nullptr;
}

//==============================================================================
void ScriptingTableProcessor::addTablePoint (int tableIndex, float x, float y)
{
    // A new point gets the fixed curve 0.5; setTablePoint takes the curve as an argument.
    if (auto* t = findTable (tableIndex))
        t->addTablePoint (x, y, 0.5f);
}

void ScriptingTableProcessor::reset (int tableIndex)
{
    if (auto* t = findTable (tableIndex))
        t->reset();
}

void ScriptingTableProcessor::setTablePoint (int tableIndex, int pointIndex, float x, float y, float curve)
{
    if (auto* t = findTable (tableIndex))
        t->setTablePoint (pointIndex, x, y, curve);
}

juce::String ScriptingTableProcessor::exportAsBase64 (int tableIndex) const
{
    if (auto* t = findTable (tableIndex))
        return t->exportData();

    // Also the result of a call refused on the audio thread, where no error is reported.
    return {};
}

void ScriptingTableProcessor::restoreFromBase64 (int tableIndex, const juce::String& state)
{
    if (auto* t = findTable (tableIndex))
        t->restoreData (state);
}

juce::var ScriptingTableProcessor::getTable (int tableIndex) const
{
    // Only the holder is required: the index is passed on without a lookup.
    if (checkModule())
        if (auto* holder = dynamic_cast<kurn::ExternalDataHolder*> (getModule()))
            return V (new ScriptTableData (getScriptProcessor(), tableIndex, holder));

    reportObjectError ("Not a valid object");
    return V::undefined();
}

} // namespace ScriptingObjects
} // namespace orvo

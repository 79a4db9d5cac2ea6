/*
 * Exposes one MIDI processor to scripts, both as a handle with methods and as an object whose
 * subscripts write attributes. For a subscript write, getCachedIndex() turns the text into a
 * parameter index and assign() sets that attribute. The conversion to a MIDI player goes through a
 * factory that is set after construction.
 */
#include "scripting/objects/ScriptingMidiProcessor.h"

#include "engine/processors/midi/player/MidiPlayer.h"

namespace orvo
{
namespace ScriptingObjects
{

ScriptingMidiProcessor::ScriptingMidiProcessor (ScriptEngineOwner* owner, Processor* midiProcessor)
    : ProcessorHandle (owner, midiProcessor, true, juce::Identifier ("Invalid MidiProcessor"), false)
{
    addSharedMethod ("setAttribute");
    addSharedMethod ("getAttribute");
    addSharedMethod ("setBypassed");
    addSharedMethod ("isBypassed");
    addSharedMethod ("exportState");
    addSharedMethod ("restoreState");
    addSharedMethod ("getId");
    addSharedMethod ("restoreScriptControls");
    addSharedMethod ("exportScriptControls");
    addSharedMethod ("getNumAttributes");
    addSharedMethod ("getAttributeId");
    addSharedMethod ("getAttributeIndex");

    addFunction0 ("asMidiPlayer", [] (ApiClass* a) -> juce::var
    {
        return static_cast<ScriptingMidiProcessor*> (a)->asMidiPlayer();
    });
}

juce::var ScriptingMidiProcessor::asMidiPlayer() const
{
    // A player module needs the factory too: until setMidiPlayerFactory() was called with one, it
    // ends in the report and undefined below like any other module.
    if (auto* player = dynamic_cast<MidiPlayer*> (getModule()))
        if (midiPlayerFactory)
            return midiPlayerFactory (getScriptProcessor(), player);

    reportObjectError ("The module is not a MIDI player");
    return juce::var::undefined();
}

juce::Identifier ScriptingMidiProcessor::getObjectName() const
{
    static const juce::Identifier id ("MidiProcessor");
    return id;
}

void ScriptingMidiProcessor::assign (int index, const juce::var& newValue)
{
    if (objectExists())
        getModule()->setAttribute (index, (float) newValue, dispatch::DispatchType::async);
}

juce::var ScriptingMidiProcessor::getAssignedValue (int) const
{
    return 1.0;
}

int ScriptingMidiProcessor::getCachedIndex (const juce::var& key) const
{
    auto* p = getModule();

    // A missing module looks the same as an unknown name here, while the Modulator handle throws
    // in this case.
    if (p == nullptr)
        return -1;

    const auto text = key.toString();

    // Exact, case-sensitive comparison in parameter order; the first match wins.
    for (int i = 0; i < p->getNumParameters(); ++i)
        if (p->getParameterId (i).toString() == text)
            return i;

    return -1;
}

} // namespace ScriptingObjects
} // namespace orvo

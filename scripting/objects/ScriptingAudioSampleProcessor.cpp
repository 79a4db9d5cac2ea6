/*
 * Gives scripts a player for one audio file by passing each call on to the audio buffer in the
 * module's slot 0. A script call enters through a lambda registered in the constructor, which
 * converts the arguments and calls the matching member. The member first asks checkModule(), then
 * looks the buffer up, and falls back to 0, undefined or an empty text if either is missing. The
 * two methods that change the buffer, setSampleRange and setFile, turn back on the audio thread
 * before they touch it.
 */
#include "scripting/objects/ScriptingAudioSampleProcessor.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/processors/base/ProcessorWithExternalData.h"
#include "scripting/objects/ScriptAudioFile.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    // The cast is unchecked: it relies on the functions being called with the very object whose
    // constructor registered them.
    ScriptingAudioSampleProcessor& asp (ApiClass* a)   { return *static_cast<ScriptingAudioSampleProcessor*> (a); }
}

ScriptingAudioSampleProcessor::ScriptingAudioSampleProcessor (ScriptEngineOwner* owner, Processor* m)
    : ProcessorHandle (owner, m, false, juce::Identifier ("Invalid Processor"), false)
{
    // These names are registered without a function of their own, unlike the ones below, which
    // each bring a lambda.
    addSharedMethod ("setAttribute");
    addSharedMethod ("getAttribute");
    addSharedMethod ("getAttributeId");
    addSharedMethod ("getAttributeIndex");
    addSharedMethod ("getNumAttributes");
    addSharedMethod ("setBypassed");
    addSharedMethod ("isBypassed");
    addFunction0 ("getSampleLength", [] (ApiClass* a) -> V { return asp (a).getSampleLength(); });
    addFunction2 ("setSampleRange", [] (ApiClass* a, V start, V end) -> V { asp (a).setSampleRange ((int) start, (int) end); return V::undefined(); });
    addFunction0 ("getSampleRange", [] (ApiClass* a) -> V { return asp (a).getSampleRange(); });
    addFunction0 ("getTotalLengthInSamples", [] (ApiClass* a) -> V { return asp (a).getTotalLengthInSamples(); });
    addFunction1 ("getLoopRange", [] (ApiClass* a, V subtract) -> V { return asp (a).getLoopRange ((bool) subtract); });
    addFunction1 ("setFile", [] (ApiClass* a, V name) -> V { asp (a).setFile (name.toString()); return V::undefined(); });
    addFunction1 ("getAudioFile", [] (ApiClass* a, V slot) -> V { return asp (a).getAudioFile ((int) slot); });
    addFunction0 ("getFilename", [] (ApiClass* a) -> V { return asp (a).getFilename(); });
    addFunction0 ("getSampleStart", [] (ApiClass* a) -> V { return asp (a).getSampleStart(); });
}

juce::Identifier ScriptingAudioSampleProcessor::getClassName()
{
    static const juce::Identifier id ("AudioSampleProcessor");
    return id;
}

MultiChannelAudioBuffer* ScriptingAudioSampleProcessor::getAudioBuffer() const noexcept
{
    // A missing module and a module without external data both end as null here, since a
    // dynamic_cast of null is null. The buffer is looked up on each call and not kept, so callers
    // test the result every time.
    if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (getModule()))
        return holder->getAudioFile (0);

    return nullptr;
}

//==============================================================================
int ScriptingAudioSampleProcessor::getSampleLength() const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return b->getCurrentRange().getLength();

    return 0;
}

void ScriptingAudioSampleProcessor::setSampleRange (int startSample, int endSample)
{
    // Editing the data allocates (and may wait for its lock): a MIDI callback on the audio
    // thread is refused and the data stays as it is.
    if (isOnAudioThread (getScriptProcessor()))
        return;

    // A reversed pair becomes an empty range at its start: 500 and 200 give 500 to 500, so the
    // buffer never receives an end before the start.
    if (checkModule())
        if (auto* b = getAudioBuffer())
            b->setRange ({ startSample, juce::jmax (startSample, endSample) });
}

juce::var ScriptingAudioSampleProcessor::getSampleRange() const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return ScriptAudioFile::rangeToArray (b->getCurrentRange());

    return V::undefined();
}

juce::var ScriptingAudioSampleProcessor::getTotalLengthInSamples() const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return juce::jmax (0, b->getTotalRange().getLength());

    return V::undefined();
}

juce::var ScriptingAudioSampleProcessor::getLoopRange (bool subtractStart) const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return ScriptAudioFile::rangeToArray (b->getLoopRange (subtractStart));

    return V::undefined();
}

void ScriptingAudioSampleProcessor::setFile (const juce::String& fileName)
{
    // Loading reads the file: never in a MIDI callback on the audio thread.
    if (isOnAudioThread (getScriptProcessor()))
        return;

    if (checkModule())
    {
        if (auto* b = getAudioBuffer())
        {
            // A load is one undoable step of the controller's undo manager, as it is from the
            // slot's editor.
            b->setUseUndoManagerForLoads (true);
            // The reference goes in as plain text, the same form getFilename() gives back. The
            // undo flag is raised for this one load and lowered right after it.
            b->fromBase64String (fileName);
            b->setUseUndoManagerForLoads (false);
        }
    }
}

juce::var ScriptingAudioSampleProcessor::getAudioFile (int slotIndex) const
{
    // Works on the holder and not on the slot 0 buffer, so other slots can be reached too; the
    // index is handed on unchecked. The returned value owns the new object. A failed module check
    // and a module without external data both fall through to the report below.
    if (checkModule())
        if (auto* holder = dynamic_cast<ProcessorWithExternalData*> (getModule()))
            return V (new ScriptAudioFile (getScriptProcessor(), slotIndex, holder));

    reportObjectError ("Not a valid object");
    return V::undefined();
}

juce::String ScriptingAudioSampleProcessor::getFilename() const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return b->toBase64String();

    return {};
}

int ScriptingAudioSampleProcessor::getSampleStart() const
{
    if (checkModule())
        if (auto* b = getAudioBuffer())
            return b->getCurrentRange().getStart();

    return 0;
}

} // namespace ScriptingObjects
} // namespace orvo

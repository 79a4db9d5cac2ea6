#include "scripting/objects/ScriptAudioFile.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptAudioFile& file (ApiClass* a)   { return *static_cast<ScriptAudioFile*> (a); }
}

ScriptAudioFile::ScriptAudioFile (ScriptEngineOwner* owner, int slotIndex, kurn::ExternalDataHolder* dataHolder)
    : ScriptComplexDataReferenceBase (owner, slotIndex, DataType::AudioFile, dataHolder)
{
    addCurrentlyDisplayedIndexMethod();
    addFunction0 ("getContent", [] (ApiClass* a) -> V { return file (a).getContent(); });
    addFunction0 ("getNumSamples", [] (ApiClass* a) -> V { return file (a).getNumSamples(); });
    addFunction0 ("getSampleRate", [] (ApiClass* a) -> V { return file (a).getSampleRate(); });
    addFunction0 ("getRange", [] (ApiClass* a) -> V { return file (a).getRange(); });
    addFunction1 ("getLoopRange", [] (ApiClass* a, V subtract) -> V { return file (a).getLoopRange ((bool) subtract); });
    addFunction0 ("getCurrentlyLoadedFile", [] (ApiClass* a) -> V { return file (a).getCurrentlyLoadedFile(); });
}

juce::Identifier ScriptAudioFile::getObjectName() const
{
    static const juce::Identifier id ("AudioFile");
    return id;
}

MultiChannelAudioBuffer* ScriptAudioFile::getBuffer() const noexcept
{
    return dynamic_cast<MultiChannelAudioBuffer*> (getDataObject());
}

juce::var ScriptAudioFile::rangeToArray (juce::Range<int> r)
{
    juce::Array<juce::var> a;
    a.add (r.getStart());
    a.add (r.getEnd());
    return a;
}

juce::var ScriptAudioFile::getContent() const
{
    juce::Array<juce::var> channels;

    if (auto* b = getBuffer())
    {
        // A reload on another thread replaces the current audio; the channel buffers keep
        // the audio they were made from alive.
        const SpinReadWriteLock::ScopedReadLock sl (b->getDataLock());

        for (int i = 0; i < b->getBuffer().getNumChannels(); ++i)
            channels.add (b->getChannelBuffer (i, false));
    }

    return channels;
}

int ScriptAudioFile::getNumSamples() const noexcept
{
    if (auto* b = getBuffer())
        return b->getBuffer().getNumSamples();

    return 0;
}

double ScriptAudioFile::getSampleRate() const noexcept
{
    if (auto* b = getBuffer())
        return b->getSampleRate();

    return 0.0;
}

juce::var ScriptAudioFile::getRange() const
{
    if (auto* b = getBuffer())
        return rangeToArray (b->getCurrentRange());

    return juce::var::undefined();
}

juce::var ScriptAudioFile::getLoopRange (bool subtractStart) const
{
    if (auto* b = getBuffer())
        return rangeToArray (b->getLoopRange (subtractStart));

    return juce::var::undefined();
}

juce::String ScriptAudioFile::getCurrentlyLoadedFile() const
{
    if (auto* b = getBuffer())
        return b->toBase64String();

    return {};
}

} // namespace ScriptingObjects
} // namespace orvo

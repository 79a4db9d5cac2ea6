#include "scripting/objects/ScriptAudioFile.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "scripting/objects/ProcessorHandle.h"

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
    addLinkAndCallbackMethods();
    addFunction0 ("getContent", [] (ApiClass* a) -> V { return file (a).getContent(); });
    addFunction0 ("getNumSamples", [] (ApiClass* a) -> V { return file (a).getNumSamples(); });
    addFunction0 ("getSampleRate", [] (ApiClass* a) -> V { return file (a).getSampleRate(); });
    addFunction0 ("getRange", [] (ApiClass* a) -> V { return file (a).getRange(); });
    addFunction1 ("getLoopRange", [] (ApiClass* a, V subtract) -> V { return file (a).getLoopRange ((bool) subtract); });
    addFunction0 ("getCurrentlyLoadedFile", [] (ApiClass* a) -> V { return file (a).getCurrentlyLoadedFile(); });
    addFunction0 ("getTotalLengthInSamples", [] (ApiClass* a) -> V { return file (a).getTotalLengthInSamples(); });
    addFunction1 ("loadFile", [] (ApiClass* a, V ref) -> V { file (a).loadFile (ref.toString()); return V::undefined(); });
    addFunction3 ("loadBuffer", [] (ApiClass* a, V data, V sr, V loop) -> V { file (a).loadBuffer (data, (double) sr, loop); return V::undefined(); });
    addFunction2 ("setRange", [] (ApiClass* a, V mn, V mx) -> V { file (a).setRange ((int) mn, (int) mx); return V::undefined(); });
    addFunction0 ("update", [] (ApiClass* a) -> V { file (a).update(); return V::undefined(); });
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

//==============================================================================
juce::var ScriptAudioFile::getTotalLengthInSamples() const
{
    if (auto* b = getBuffer())
        return b->getTotalRange().getEnd();

    return juce::var::undefined();
}

void ScriptAudioFile::loadFile (const juce::String& reference)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* b = getBuffer())
        b->fromBase64String (reference);
}

void ScriptAudioFile::loadBuffer (const juce::var& bufferData, double sampleRate, const juce::var& loopRange)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    auto* b = getBuffer();

    if (b == nullptr)
        return;

    juce::Array<juce::VariantBuffer*> channels;

    if (auto* single = juce::VariantBuffer::getBuffer (bufferData))
        channels.add (single);
    else if (auto* list = bufferData.getArray())
        for (const auto& c : *list)
            if (auto* vb = juce::VariantBuffer::getBuffer (c))
                channels.add (vb);

    if (channels.isEmpty())
        return;

    auto numSamples = channels.getFirst()->size;

    for (auto* c : channels)
        numSamples = juce::jmin (numSamples, c->size);

    juce::AudioSampleBuffer audio (channels.size(), numSamples);

    for (int i = 0; i < channels.size(); ++i)
        audio.copyFrom (i, 0, channels[i]->buffer, 0, 0, numSamples);

    juce::Range<int> loop;

    if (auto* l = loopRange.getArray(); l != nullptr && l->size() == 2 && (int) l->getUnchecked (1) >= (int) l->getUnchecked (0))
        loop = { (int) l->getUnchecked (0), (int) l->getUnchecked (1) };

    b->loadBuffer (audio, sampleRate, loop);
}

void ScriptAudioFile::setRange (int minimum, int maximum)
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    auto* b = getBuffer();

    if (b == nullptr)
        return;

    if (b->getBuffer().getNumChannels() == 0)
    {
        b->fromBase64String ({});
        return;
    }

    minimum = juce::jmax (0, minimum);
    maximum = juce::jmin (b->getCurrentRange().getLength(), maximum);

    if (minimum == maximum)
    {
        b->fromBase64String ({});
        return;
    }

    b->setRange ({ minimum, juce::jmax (minimum, maximum) });
}

void ScriptAudioFile::update()
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return;

    if (auto* b = getBuffer())
        b->getUpdater().sendContentChangeMessage (juce::sendNotificationAsync, -1);
}

} // namespace ScriptingObjects
} // namespace orvo

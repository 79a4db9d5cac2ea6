#include "scripting/objects/ScriptingSamplerSound.h"

#include "engine/foundation/variant/VariantBuffer.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/ProcessorJobRegistry.h"
#include "engine/modules/sampler/SampleMap.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "scripting/objects/ProcessorHandle.h"

#include <climits>
#include <cmath>
#include <memory>

namespace orvo
{
namespace ScriptingObjects
{

namespace
{
    using V = juce::var;

    ScriptingSamplerSound& sample (ApiClass* a)     { return *static_cast<ScriptingSamplerSound*> (a); }

    constexpr const char* soundMissing = "Sound does not exist";
}

ScriptingSamplerSound::ScriptingSamplerSound (ScriptEngineOwner* owner, ModulatorSampler* s, ModulatorSamplerSound* snd)
    : ConstScriptingObject (owner, 0),
      sampler (s),
      controller (s != nullptr ? s->getMainController() : nullptr),
      sound (snd)
{
    addFunction1 ("get", [] (ApiClass* a, V index) -> V { return sample (a).get ((int) index); });
    addFunction1 ("getRange", [] (ApiClass* a, V index) -> V { return sample (a).getRange ((int) index); });
    addFunction0 ("getSampleRate", [] (ApiClass* a) -> V { return sample (a).getSampleRate(); });
    addFunction0 ("getCustomProperties", [] (ApiClass* a) -> V { return sample (a).getCustomProperties(); });
    addFunction2 ("set", [] (ApiClass* a, V index, V value) -> V { sample (a).set ((int) index, value); return V::undefined(); });
    addFunction1 ("setFromJSON", [] (ApiClass* a, V object) -> V { sample (a).setFromJSON (object); return V::undefined(); });
    addFunction1 ("refersToSameSample", [] (ApiClass* a, V other) -> V { return sample (a).refersToSameSample (other); });
    addFunction0 ("duplicateSample", [] (ApiClass* a) -> V { return sample (a).duplicateSample(); });
    addFunction0 ("loadIntoBufferArray", [] (ApiClass* a) -> V { return sample (a).loadIntoBufferArray(); });
    addFunction1 ("replaceAudioFile", [] (ApiClass* a, V data) -> V { return sample (a).replaceAudioFile (data); });

    // Sounds are not deleted from scripts in this system.
    addFunction0 ("deleteSample", [] (ApiClass*) -> V { return V::undefined(); });
}

ScriptingSamplerSound::~ScriptingSamplerSound() = default;

juce::Identifier ScriptingSamplerSound::getObjectName() const
{
    static const juce::Identifier id ("Sample");
    return id;
}

const juce::Array<juce::Identifier>& ScriptingSamplerSound::getSampleProperties()
{
    static const juce::Array<juce::Identifier> ids
    {
        SampleIds::ID, SampleIds::FileName, SampleIds::Root, SampleIds::HiKey, SampleIds::LoKey,
        SampleIds::HiVel, SampleIds::LoVel, SampleIds::LowerVelocityXFade, SampleIds::UpperVelocityXFade,
        SampleIds::RRGroup, SampleIds::Volume, SampleIds::Pan, SampleIds::Pitch, SampleIds::Normalized,
        SampleIds::NormalizedPeak, SampleIds::SampleStart, SampleIds::SampleEnd, SampleIds::SampleStartMod,
        SampleIds::LoopEnabled, SampleIds::LoopStart, SampleIds::LoopEnd, SampleIds::LoopXFade,
        SampleIds::ReleaseStart, SampleIds::SampleState, SampleIds::Reversed, SampleIds::NumQuarters,
        SampleIds::GainTable, SampleIds::PitchTable, SampleIds::LowPassTable, SampleIds::Duplicate
    };

    return ids;
}

juce::Identifier ScriptingSamplerSound::getPropertyId (int index)
{
    const auto& ids = getSampleProperties();
    return juce::isPositiveAndBelow (index, ids.size()) ? ids.getReference (index) : juce::Identifier();
}

//==============================================================================
juce::String ScriptingSamplerSound::getLastReport() const
{
    auto* t = lastReport.load();
    return t != nullptr ? juce::String (t) : juce::String();
}

bool ScriptingSamplerSound::isCalledFromAudioThread() const noexcept
{
    if (ProcessorHandle::isOnAudioThread (getScriptProcessor()))
        return true;

    if (controller == nullptr)
        return false;

    const auto thread = controller->getKillStateHandler().getCurrentThread();
    return thread == MainController::KillStateHandler::AudioThread || thread == MainController::KillStateHandler::AudioExportThread;
}

ModulatorSamplerSound::Ptr ScriptingSamplerSound::getSoundOrReport() const
{
    auto s = getSoundReference();

    if (s == nullptr && ! isCalledFromAudioThread())
        report (soundMissing);

    return s;
}

ModulatorSamplerSound::Ptr ScriptingSamplerSound::getSoundReference() const
{
    // Every method gives its fall-back on the audio thread: it neither waits for the lock
    // below nor may it let go of the last reference to a sound.
    if (isCalledFromAudioThread())
        return nullptr;

    ModulatorSamplerSound::Ptr s;

    if (controller == nullptr)
        return s;

    // The sampler is held while the sound is looked up: its removal waits for this, and one
    // whose removal has begun lends no sound.
    const ProcessorJobRegistry::ScopedClaim claim (controller->getProcessorJobRegistry(), sampler);

    if (auto* owner = dynamic_cast<ModulatorSampler*> (claim.getProcessor()))
    {
        // The loading thread deletes the sampler's sounds under the write side of the sound
        // lock: the weak reference becomes the call's own reference under a read count (the
        // iterator waits for a writer to finish), so the sound cannot go while the call uses it.
        const ModulatorSampler::SoundIterator readGuard (owner);
        s = sound.get();
    }

    return s;
}

//==============================================================================
juce::var ScriptingSamplerSound::get (int propertyIndex) const
{
    const auto s = getSoundOrReport();
    const auto id = getPropertyId (propertyIndex);

    // The sound's tree is edited on the message and script threads without a lock: a MIDI
    // callback on the audio thread must not read it.
    if (s == nullptr || id.isNull() || isCalledFromAudioThread())
        return V::undefined();

    const auto value = s->getSampleProperty (id);

    // The file name, the normalisation peak and the envelope texts are given as stored; every
    // other property is a whole number, whatever form the stored map gave it.
    if (id == SampleIds::FileName || id == SampleIds::NormalizedPeak || ModulatorSamplerSound::getEnvelopeKind (id) <= 2
         || ! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return value;

    // A cast of a double outside the int range is undefined.
    const auto number = juce::jlimit ((double) INT_MIN, (double) INT_MAX, (double) value);
    return std::isfinite (number) ? (int) number : 0;
}

juce::var ScriptingSamplerSound::getRange (int propertyIndex) const
{
    const auto s = getSoundOrReport();

    // The array is heap memory: a MIDI callback gets undefined.
    if (s == nullptr || isCalledFromAudioThread())
        return V::undefined();

    const auto range = s->getAllowedRange (getPropertyId (propertyIndex));
    return juce::Array<juce::var> { range.getStart(), range.getEnd() };
}

juce::var ScriptingSamplerSound::getSampleRate() const
{
    const auto s = getSoundOrReport();

    // The first reading opens the file: not from a MIDI callback.
    if (s == nullptr || isCalledFromAudioThread())
        return V::undefined();

    if (auto* first = s->getMicPosition (0))
        return first->getSampleRate();

    return V::undefined();
}

void ScriptingSamplerSound::set (int propertyIndex, const juce::var& newValue)
{
    const auto s = getSoundOrReport();

    // An index outside the list names no property: the empty identifier would be written into
    // the sample map as a nameless property. The tree is not written from the audio thread,
    // where the other threads' reads and edits of it would race with the write.
    const auto id = getPropertyId (propertyIndex);

    if (s == nullptr || id.isNull() || isCalledFromAudioThread())
        return;

    // A sound of a map tells the map of the write: the sampler is held across it.
    const ProcessorJobRegistry::ScopedClaim claim (controller->getProcessorJobRegistry(), sampler);

    if (claim.getProcessor() != nullptr)
        s->setSampleProperty (id, newValue, false);
}

void ScriptingSamplerSound::setFromJSON (const juce::var& object)
{
    const auto s = getSoundOrReport();

    if (s == nullptr || isCalledFromAudioThread())
        return;

    // As for set(): the map hears of every write while the sampler is held.
    const ProcessorJobRegistry::ScopedClaim claim (controller->getProcessorJobRegistry(), sampler);

    if (claim.getProcessor() == nullptr)
        return;

    if (auto* d = object.getDynamicObject())
    {
        // Only the sample properties: a key of another name would land in the stored map.
        for (const auto& p : d->getProperties())
            if (getSampleProperties().contains (p.name))
                s->setSampleProperty (p.name, p.value, true);
    }
}

juce::var ScriptingSamplerSound::getCustomProperties()
{
    // The first call creates the object: not from a MIDI callback.
    if (customProperties.isVoid() && ! isCalledFromAudioThread())
        customProperties = juce::var (new juce::DynamicObject());

    return customProperties;
}

bool ScriptingSamplerSound::refersToSameSample (const juce::var& otherSample) const
{
    auto* other = dynamic_cast<ScriptingSamplerSound*> (otherSample.getObject());

    if (other == nullptr)
    {
        report ("refersToSampleSample: otherSample parameter is not a sample object");
        return false;
    }

    return sound.get() != nullptr && sound.get() == other->sound.get();
}

juce::var ScriptingSamplerSound::duplicateSample()
{
    const auto s = getSoundOrReport();

    // Waits for the loading thread: never from a MIDI callback.
    if (s == nullptr || isCalledFromAudioThread())
        return V::undefined();

    auto& jobs = controller->getProcessorJobRegistry();
    const auto copy = s->getSampleTree().createCopy();

    {
        // The map builds the new sound on the loading thread once the voices are killed.
        const ProcessorJobRegistry::ScopedClaim claim (jobs, sampler);
        auto* owner = dynamic_cast<ModulatorSampler*> (claim.getProcessor());

        if (owner == nullptr || owner->getSampleMap() == nullptr)
        {
            report ("Can't find sampler");
            return V::undefined();
        }

        owner->getSampleMap()->addSampleTree (copy);
    }

    ModulatorSamplerSound::Ptr duplicate;

    for (int step = 0; step < maxDuplicateWaitSteps; ++step)
    {
        {
            // The sampler may go while this waits: each step holds it afresh, never across the
            // sleep, so that a removal meanwhile waits for one look at most.
            const ProcessorJobRegistry::ScopedClaim claim (jobs, sampler);
            auto* owner = dynamic_cast<ModulatorSampler*> (claim.getProcessor());

            if (owner == nullptr || owner->getSampleMap() == nullptr)
                break;

            duplicate = owner->getSampleMap()->getSoundForTree (copy, owner->getSampleMap()->getNumSounds() - 1);
        }

        if (duplicate != nullptr)
            break;

        juce::Thread::sleep (duplicateWaitStepMs);
    }

    const ProcessorJobRegistry::ScopedClaim claim (jobs, sampler);
    return new ScriptingSamplerSound (getScriptProcessor(), dynamic_cast<ModulatorSampler*> (claim.getProcessor()), duplicate.get());
}

juce::var ScriptingSamplerSound::loadIntoBufferArray() const
{
    const auto s = getSoundOrReport();

    if (s == nullptr || isCalledFromAudioThread())
        return V::undefined();

    const auto start = s->getPropertyAsInt (SampleIds::SampleStart);
    const auto numSamples = s->getPropertyAsInt (SampleIds::SampleEnd) - start;
    juce::Array<juce::var> channels;

    for (int mic = 0; mic < s->getNumMicPositions(); ++mic)
    {
        auto* position = s->getMicPosition (mic);
        std::unique_ptr<juce::AudioFormatReader> reader (position != nullptr ? position->createReaderForPreview() : nullptr);

        if (reader == nullptr || numSamples <= 0)
            return V::undefined();

        juce::AudioBuffer<float> audio ((int) reader->numChannels, numSamples);
        reader->read (&audio, 0, numSamples, start, true, true);

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            auto* channel = new juce::VariantBuffer (numSamples);
            channel->buffer.copyFrom (0, 0, audio, c, 0, numSamples);
            channels.add (juce::var (channel));
        }
    }

    return channels;
}

bool ScriptingSamplerSound::replaceAudioFile (const juce::var& audioData)
{
    const auto s = getSoundOrReport();

    if (s == nullptr || isCalledFromAudioThread())
        return false;

    auto* list = audioData.getArray();

    if (list == nullptr || list->isEmpty())
        return false;

    juce::Array<juce::VariantBuffer::Ptr> buffers;

    for (const auto& v : *list)
    {
        auto* b = dynamic_cast<juce::VariantBuffer*> (v.getObject());

        if (b == nullptr || (! buffers.isEmpty() && b->buffer.getNumSamples() != buffers.getFirst()->buffer.getNumSamples()))
            return false;

        buffers.add (b);
    }

    int numChannels = 0;

    for (int mic = 0; mic < s->getNumMicPositions(); ++mic)
        numChannels += (s->getMicPosition (mic)->isStereo() ? 2 : 1);

    if (numChannels != buffers.size() || buffers.getFirst()->buffer.getNumSamples() == 0)
        return false;

    auto* mc = controller;
    ModulatorSamplerSound::Ptr target (s);
    bool written = true;

    auto write = [&]
    {
        int channel = 0;

        for (int mic = 0; mic < target->getNumMicPositions(); ++mic)
        {
            auto* position = target->getMicPosition (mic);
            const int n = position->isStereo() ? 2 : 1;
            juce::AudioBuffer<float> audio (n, buffers.getFirst()->buffer.getNumSamples());

            for (int c = 0; c < n; ++c)
                audio.copyFrom (c, 0, buffers[channel + c]->buffer, 0, 0, audio.getNumSamples());

            channel += n;
            written = position->replaceAudioFile (audio) && written;
        }
    };

    // No voice may stream from a file while it is replaced.
    if (mc != nullptr)
        return mc->getKillStateHandler().callWithAudioHeldOff (write) && written;

    write();
    return written;
}

//==============================================================================
int ScriptingSamplerSound::getNumChildElements() const
{
    return getSampleProperties().size() + (customProperties.isObject() ? 1 : 0);
}

juce::ReferenceCountedObjectPtr<DebugInformationBase> ScriptingSamplerSound::getChildElement (int index)
{
    if (! juce::isPositiveAndBelow (index, getNumChildElements()))
        return nullptr;

    juce::WeakReference<ConstScriptingObject> safeThis (this);
    const bool isCustom = index == getSampleProperties().size();

    auto f = [safeThis, index, isCustom]() -> juce::var
    {
        if (auto* s = dynamic_cast<ScriptingSamplerSound*> (safeThis.get()))
            return isCustom ? s->customProperties : s->get (index);

        return juce::var::undefined();
    };

    const juce::Identifier id ("%PARENT%." + (isCustom ? juce::String ("customProperties") : getPropertyId (index).toString()));
    return new LambdaValueInformation (f, id, {}, DebugInformation::Variables, {});
}

} // namespace ScriptingObjects
} // namespace orvo

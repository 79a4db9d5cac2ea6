/*
 * Builds the waveform control on top of the complex-data component: the constructor registers
 * properties, defaults and script functions, and those functions come back to the object through
 * waveform(). Methods that work on audio ask getAudioBuffer() for the current buffer on each call
 * and cope with having none: the range getters give 0, the others leave the audio alone.
 * exportState() and restoreState() share the ids for the audio data and the sample range.
 */
#include "scripting/components/ScriptAudioWaveform.h"

#include "engine/foundation/complex_data/MultiChannelAudioBuffer.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "scripting/components/ScriptComponentHelpers.h"
#include "scripting/components/ScriptComponentWrapperFactory.h"
#include "scripting/objects/ScriptFile.h"

#include <cmath>

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    namespace WaveformIds
    {
        const juce::Identifier itemColour3 ("itemColour3");
        const juce::Identifier opaque ("opaque");
        const juce::Identifier showLines ("showLines");
        const juce::Identifier showFileName ("showFileName");
        const juce::Identifier sampleIndex ("sampleIndex");
        const juce::Identifier enableRange ("enableRange");
        const juce::Identifier loadWithLeftClick ("loadWithLeftClick");
    }

    // The cast is unchecked: it holds because the lambdas that use it are registered in the
    // waveform's own constructor.
    Content::ScriptAudioWaveform& waveform (ApiClass* c)
    {
        return *static_cast<Content::ScriptAudioWaveform*> (static_cast<Content::ScriptComponent*> (c));
    }
}

void registerComplexDataWaveformAddMethod (Content& content)
{
    content.setMethod ("addAudioWaveform", Content::createAddMethod<Content::ScriptAudioWaveform>());
}

//==============================================================================
Content::ScriptAudioWaveform::ScriptAudioWaveform (ContentOwner* contentOwner, Content* parentContent, const juce::Identifier& componentName,
                                                   int x, int y, int width, int height)
    : ComplexDataScriptComponent (contentOwner, componentName, DataType::AudioFile)
{
    // Only x and y are taken from the caller; the default size is 200 by 100 whatever width and
    // height say.
    juce::ignoreUnused (parentContent, width, height);

    // Same order as AudioWaveformProperties, from ItemColour3 to LoadWithLeftClick: defaults and
    // getDataIndexProperty() address properties by those numbers, so a new property goes to the
    // same place in both.
    for (const auto& id : { WaveformIds::itemColour3, WaveformIds::opaque, WaveformIds::showLines, WaveformIds::showFileName,
                            WaveformIds::sampleIndex, WaveformIds::enableRange, WaveformIds::loadWithLeftClick })
        addPropertyId (id);

    setDefaultValue (Properties::x, x);
    setDefaultValue (Properties::y, y);
    setDefaultValue (Properties::width, 200);
    setDefaultValue (Properties::height, 100);
    // 0xFF555555 does not fit a signed 32-bit int; as int64 it stays the positive number
    // 4283782485.
    setDefaultValue (ItemColour3, (juce::int64) 0x22FFFFFF);
    setDefaultValue (Properties::bgColour, (juce::int64) 0xFF555555);
    setDefaultValue (Properties::itemColour2, (juce::int64) 0xFFCCCCCC);
    setDefaultValue (Properties::itemColour, (juce::int64) 0xA2181818);
    setDefaultValue (Opaque, true);
    setDefaultValue (ShowLines, false);
    setDefaultValue (ShowFileName, true);
    setDefaultValue (SampleIndex, 0);
    setDefaultValue (EnableRange, true);
    setDefaultValue (LoadWithLeftClick, false);

    // Both calls come after the ids and defaults, and in this constructor, where virtual calls
    // already reach this class's overrides; from a base constructor they would not.
    handleDefaultDeactivatedProperties();
    refreshCurrentData();

    addFunction1 ("referToData", [] (ApiClass* c, V d) -> V { waveform (c).linkToData (d); return V::undefined(); });
    addFunction0 ("getRangeStart", [] (ApiClass* c) -> V { return waveform (c).getRangeStart(); });
    addFunction0 ("getRangeEnd", [] (ApiClass* c) -> V { return waveform (c).getRangeEnd(); });
    addFunction1 ("setDefaultFolder", [] (ApiClass* c, V f) -> V { waveform (c).setDefaultFolder (f); return V::undefined(); });
    addFunction1 ("registerAtParent", [] (ApiClass* c, V i) -> V { return waveform (c).registerDataAtProcessor (toWholeNumber (i)); });
    addFunction1 ("setPlaybackPosition", [] (ApiClass* c, V p) -> V { waveform (c).setPlaybackPosition ((double) p); return V::undefined(); });
}

Content::ScriptAudioWaveform::~ScriptAudioWaveform() = default;

juce::Identifier Content::ScriptAudioWaveform::getStaticObjectName()
{
    static const juce::Identifier id ("ScriptAudioWaveform");
    return id;
}

//==============================================================================
MultiChannelAudioBuffer* Content::ScriptAudioWaveform::getAudioBuffer() const
{
    // Null both without data and when the data is of another type, so callers check the result.
    return dynamic_cast<MultiChannelAudioBuffer*> (getCurrentData());
}

ModulatorSampler* Content::ScriptAudioWaveform::getConnectedSampler() const
{
    return dynamic_cast<ModulatorSampler*> (getConnectedProcessor());
}

juce::ValueTree Content::ScriptAudioWaveform::exportState() const
{
    auto v = ScriptComponent::exportState();

    if (auto* b = getAudioBuffer())
    {
        const auto range = b->getCurrentRange();
        v.setProperty (dataId, b->toBase64String(), nullptr);
        v.setProperty (rangeStartId, range.getStart(), nullptr);
        v.setProperty (rangeEndId, range.getEnd(), nullptr);
    }

    return v;
}

void Content::ScriptAudioWaveform::restoreState (const juce::ValueTree& v)
{
    ScriptComponent::restoreState (v);

    // Fetched after the base class has restored its part, so the audio goes into whichever buffer
    // is current by then.
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    b->fromBase64String (v.getProperty (dataId, juce::String()).toString());

    // The file name counts only when the tree has no "data" at all; with both present, "data"
    // wins.
    if (v.hasProperty (fileNameId) && ! v.hasProperty (dataId))
        b->fromBase64String (v.getProperty (fileNameId).toString());

    // The range comes last, so the stored one has the final word over anything loading did to it.
    // Missing ends read as 0, and the end never lies before the start: 500 and 200 give the empty
    // range 500 to 500.
    const auto start = toWholeNumber (v.getProperty (rangeStartId, 0));
    const auto end = toWholeNumber (v.getProperty (rangeEndId, 0));
    b->setRange ({ start, juce::jmax (start, end) });
}

juce::StringArray Content::ScriptAudioWaveform::getOptionsForProperty (const juce::Identifier& id) const
{
    if (id != getIdFor (Properties::processorId))
        return ScriptComponent::getOptionsForProperty (id);

    // The data holders come first, then the samplers found from the parent processor, since
    // "processorId" may name either. If the script processor is no Processor or has no such
    // parent, the list ends with the data holders.
    auto ids = getDataHolderIds();
    auto* start = dynamic_cast<Processor*> (getScriptProcessor());

    if (auto* root = start != nullptr ? start->findParentProcessor (true) : nullptr)
    {
        ProcessorIterator<ModulatorSampler> it (root);

        while (auto* s = it.next())
            ids.add (s->getId());
    }

    return ids;
}

ScriptCreatedComponentWrapper* Content::ScriptAudioWaveform::createComponentWrapper (ScriptComponentWrapperFactory& factory, int index)
{
    return factory.createAudioWaveformWrapper (*this, index);
}

void Content::ScriptAudioWaveform::resetValueToDefault()
{
    // Resets the audio itself; the defaultValue property plays no part and is deactivated for this
    // type.
    if (auto* b = getAudioBuffer())
        b->fromBase64String ({});
}

void Content::ScriptAudioWaveform::handleDefaultDeactivatedProperties()
{
    ComplexDataScriptComponent::handleDefaultDeactivatedProperties();

    for (auto index : { Properties::text, Properties::min, Properties::max, Properties::defaultValue, Properties::macroControl })
        deactivatedProperties.addIfNotAlreadyThere (getIdFor (index));
}

//==============================================================================
int Content::ScriptAudioWaveform::getRangeStart() const
{
    if (auto* b = getAudioBuffer())
        return b->getCurrentRange().getStart();

    return 0;
}

int Content::ScriptAudioWaveform::getRangeEnd() const
{
    if (auto* b = getAudioBuffer())
        return b->getCurrentRange().getEnd();

    return 0;
}

void Content::ScriptAudioWaveform::setDefaultFolder (const juce::var& newDefaultFolder)
{
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    // Anything but a File object, plain numbers and strings included, ends up null here and is
    // reported without changing the folder.
    auto* file = dynamic_cast<ScriptingObjects::ScriptFile*> (newDefaultFolder.getObject());

    if (file == nullptr)
    {
        reportSoftError ("newDefaultFolder must be a File object");
        return;
    }

    if (auto provider = b->getProvider())
        provider->setRootDirectory (file->getFile());
}

void Content::ScriptAudioWaveform::setPlaybackPosition (double normalisedPosition)
{
    auto* b = getAudioBuffer();

    if (b == nullptr)
        return;

    const auto range = b->getCurrentRange();
    // The index counts from the start of the range, not of the file: with a range of 1000 to 5000,
    // a position of 0.25 sends 4000 * 0.25 = 1000, which is sample 2000 of the audio.
    const auto samples = std::nearbyint ((double) (range.getEnd() - range.getStart()) * normalisedPosition);
    b->getUpdater().sendDisplayIndexMessage ((float) samples, juce::sendNotificationAsync, true);
}

} // namespace ScriptingApi
} // namespace orvo

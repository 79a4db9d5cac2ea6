#include "engine/modules/sampler/XYZSampleMapProvider.h"

#include "engine/foundation/variant/DoubleFromText.h"
#include "engine/foundation/variant/IntFromVar.h"
#include "engine/main_controller/BalanceHelpers.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/SampleMap.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/pools/ModulatorSamplerSoundPool.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/pools/PooledFileReference.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"
#include "engine/sampler/monolith/SampleLoadingError.h"
#include "engine/sampler/sampler/ModulatorSamplerSound.h"

namespace orvo
{

namespace
{
    /** The expansion's file handler when one is current, else the project's. */
    FileHandlerBase& getCurrentFileHandler (MainController* mc)
    {
        if (auto* e = mc->getExpansionHandler().getCurrentExpansion())
            return *e;

        return mc->getSampleManager().getFileHandler();
    }

    // A map's properties are outside text: NaN, infinities and numbers far past their range
    // are read as the sampler's own sound reads them, so no gain or root becomes non-finite
    // and no conversion to int is undefined.
    constexpr double maxVolumeDecibels = 18.0;
    constexpr double maxPitchCents = 100.0;
    constexpr float maxNormalisationGain = 1024.0f;

    int toInt (const juce::var& value)
    {
        return IntFromVar::clamped (value, 0);
    }

    double toFiniteDouble (const juce::var& value)
    {
        const auto d = DoubleFromText::read (value);
        return std::isfinite (d) ? d : 0.0;
    }

    int getMappingValue (const juce::ValueTree& sample, const juce::Identifier& id, int defaultValue)
    {
        return juce::jlimit (0, 127, toInt (sample.getProperty (id, defaultValue)));
    }

    /** Ramps count samples of both channels from the start between two gains. */
    void applyRamp (juce::AudioSampleBuffer& b, int start, int count, float startGain, float endGain)
    {
        for (int c = 0; c < b.getNumChannels(); ++c)
            b.applyGainRamp (c, start, count, startGain, endGain);
    }
}

//==============================================================================
XYZSampleMapProvider::XYZSampleMapProvider (MainController* mc)
    : XYZProviderBase (mc != nullptr ? mc->getXYZPool() : MultiChannelAudioBuffer::getSharedXYZPool()),
      ControlledObject (mc)
{
}

XYZSampleMapProvider::~XYZSampleMapProvider()
{
    masterReference.clear();
    currentDataProvider = nullptr;
}

bool XYZSampleMapProvider::parse (const juce::String& reference, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    auto* mc = getMainController();

    if (mc == nullptr)
        return false;

    const auto mapReference = reference.fromFirstOccurrenceOf (getWildcard(), false, false);
    const PooledFileReference ref (mc, mapReference, FileHandlerBase::SampleMaps);

    FileHandlerBase* handler = mc->getExpansionHandler().getExpansionForWildcardReference (mapReference);

    if (handler == nullptr)
        handler = &getCurrentFileHandler (mc);

    auto entry = handler->getPoolCollection().getSampleMapPool().loadFromReference (ref);
    auto* tree = entry.getData();

    if (tree == nullptr || ! tree->isValid())
        return false;

    try
    {
        loadItemsFromTree (*tree, items);
    }
    catch (const juce::Result&)
    {
        return false;
    }
    catch (const SampleLoadingError&)
    {
        return false;
    }

    return true;
}

void XYZSampleMapProvider::loadItemsFromTree (const juce::ValueTree& sampleMap, juce::Array<MultiChannelAudioBuffer::XYZItem>& items)
{
    if (toInt (sampleMap.getProperty (SampleMap::Ids::SaveMode, 0)) == SampleMap::monolithSaveMode)
        currentDataProvider = new MonolithDataProvider (*this, sampleMap);
    else
        currentDataProvider = new FileBasedDataProvider (*this);

    for (const auto& sample : sampleMap)
    {
        MultiChannelAudioBuffer::XYZItem item;

        const int loKey = getMappingValue (sample, SampleIds::LoKey, 0);
        const int hiKey = getMappingValue (sample, SampleIds::HiKey, 127);
        const int loVel = getMappingValue (sample, SampleIds::LoVel, 0);
        const int hiVel = getMappingValue (sample, SampleIds::HiVel, 127);

        item.keyRange[0] = loKey;
        item.keyRange[1] = juce::jmax (loKey, hiKey + 1);
        item.veloRange[0] = loVel;
        item.veloRange[1] = juce::jmax (loVel, hiVel + 1);
        item.root = getMappingValue (sample, SampleIds::Root, 60);
        item.rrGroup = toInt (sample.getProperty (SampleIds::RRGroup, -1));

        // A multi-microphone sample plays its first position.
        auto fileName = sample.getProperty (SampleIds::FileName).toString();

        if (fileName.isEmpty())
            fileName = sample.getChild (0).getProperty (SampleIds::FileName).toString();

        auto pooled = loadFromPool (fileName);

        // The properties are applied to a copy: audio or a loop changed by them is this item's
        // own, and the pooled original stays as it was for every other user of the file.
        MultiChannelAudioBuffer::SampleReference::Ptr own (new MultiChannelAudioBuffer::SampleReference (true, pooled->reference));
        own->buffer.makeCopyOf (pooled->buffer);
        own->sampleRate = pooled->sampleRate;
        own->loopRange = pooled->loopRange;

        const auto changed = applySampleProperties (sample, *own, item.root);
        item.data = changed || own->loopRange != pooled->loopRange ? own : pooled;
        items.add (item);
    }
}

bool XYZSampleMapProvider::applySampleProperties (const juce::ValueTree& sample, MultiChannelAudioBuffer::SampleReference& s,
                                                  double& root)
{
    auto& b = s.buffer;

    if (b.getNumChannels() == 0)
        return false;

    // A one-channel sample becomes two identical channels first, so that pan, crop and
    // crossfade treat every sample alike.
    if (b.getNumChannels() == 1)
    {
        juce::AudioSampleBuffer stereo (2, b.getNumSamples());
        stereo.copyFrom (0, 0, b, 0, 0, b.getNumSamples());
        stereo.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
        std::swap (b, stereo);
    }

    bool changed = false;
    const auto numSamples = b.getNumSamples();
    float gainL = 1.0f, gainR = 1.0f;

    // The stored peak is the normalisation gain, which normalising never makes larger than
    // maxNormalisationGain.
    if (const auto peak = (float) toFiniteDouble (sample.getProperty (SampleIds::NormalizedPeak, 0.0)); peak != 0.0f)
        gainL = gainR = juce::jlimit (0.0f, maxNormalisationGain, peak);

    if (const auto volume = juce::jmin (toFiniteDouble (sample.getProperty (SampleIds::Volume, 0.0)), maxVolumeDecibels); volume != 0.0)
    {
        const auto g = volume <= -100.0 ? 0.0f : (float) std::pow (10.0, volume * 0.05);
        gainL *= g;
        gainR *= g;
    }

    if (const auto pan = (float) juce::jlimit (-100.0, 100.0, toFiniteDouble (sample.getProperty (SampleIds::Pan, 0.0))); pan != 0.0f)
    {
        gainL *= getBalanceGainFactor (pan, true);
        gainR *= getBalanceGainFactor (pan, false);
    }

    if (gainL != 1.0f || gainR != 1.0f)
    {
        b.applyGain (0, 0, numSamples, gainL);
        b.applyGain (1, 0, numSamples, gainR);
        changed = true;
    }

    if (const auto pitch = juce::jlimit (-maxPitchCents, maxPitchCents, toFiniteDouble (sample.getProperty (SampleIds::Pitch, 0.0))); pitch != 0.0)
        root -= pitch / 100.0;

    // The range is limited to the audio: a map edited for another file must not read past it.
    // An end that is not above the start (a sample without "SampleEnd") plays to the end of
    // the file, as streamed samples do; taken literally it would be an empty range with no loop.
    const int start = juce::jlimit (0, numSamples, toInt (sample.getProperty (SampleIds::SampleStart, 0)));
    const int endProperty = toInt (sample.getProperty (SampleIds::SampleEnd, 0));
    const int end = endProperty > start ? juce::jmin (numSamples, endProperty) : numSamples;
    const int loopStartProperty = toInt (sample.getProperty (SampleIds::LoopStart, 0));
    const int loopEndProperty = toInt (sample.getProperty (SampleIds::LoopEnd, 0));

    int loopStart = juce::jmax (loopStartProperty, start);
    int loopEnd = juce::jmax (loopStart, juce::jmin (end, juce::jmax (loopStartProperty, loopEndProperty)));

    if (start != end && (start != 0 || end != numSamples))
    {
        juce::AudioSampleBuffer cropped (2, end - start);
        cropped.copyFrom (0, 0, b, 0, start, end - start);
        cropped.copyFrom (1, 0, b, 1, start, end - start);
        std::swap (b, cropped);

        loopStart -= start;
        loopEnd -= start;
        changed = true;
    }

    loopStart = juce::jlimit (0, b.getNumSamples(), loopStart);
    loopEnd = juce::jlimit (loopStart, b.getNumSamples(), loopEnd);

    if (! (bool) sample.getProperty (SampleIds::LoopEnabled, false) || loopEnd == loopStart)
        return changed;

    s.loopRange = { loopStart, loopEnd };

    const int requestedFade = toInt (sample.getProperty (SampleIds::LoopXFade, 0));

    if (requestedFade != 0)
        changed = true;

    const auto fade = juce::jmin (requestedFade, loopStart, loopEnd - loopStart);

    if (fade >= 1)
    {
        // The audio before the loop start fades in over the audio before the loop end, which
        // fades out: the jump back at the loop end then meets what the loop start continues.
        juce::AudioSampleBuffer fadeIn (2, fade);
        fadeIn.copyFrom (0, 0, b, 0, loopStart - fade, fade);
        fadeIn.copyFrom (1, 0, b, 1, loopStart - fade, fade);
        applyRamp (fadeIn, 0, fade, 0.0f, 1.0f);

        applyRamp (b, loopEnd - fade, fade, 1.0f, 0.0f);
        b.addFrom (0, loopEnd - fade, fadeIn, 0, 0, fade);
        b.addFrom (1, loopEnd - fade, fadeIn, 1, 0, fade);
    }

    return changed;
}

//==============================================================================
XYZSampleMapProvider::FileBasedDataProvider::FileBasedDataProvider (XYZSampleMapProvider& p)
    : provider (&p)
{
    afm.registerBasicFormats();
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::FileBasedDataProvider::loadFile (const juce::String& reference)
{
    return loadAbsoluteFile (parseFileReference (reference), reference);
}

juce::File XYZSampleMapProvider::FileBasedDataProvider::parseFileReference (const juce::String& reference)
{
    if (provider == nullptr)
        return {};

    return PooledFileReference (provider->getMainController(), reference, FileHandlerBase::Samples).getFile();
}

//==============================================================================
XYZSampleMapProvider::MonolithDataProvider::MonolithDataProvider (XYZSampleMapProvider& p, const juce::ValueTree& map)
    : provider (&p),
      sampleMap (map)
{
    auto& handler = getCurrentFileHandler (p.getMainController());
    auto* soundPool = handler.getPoolCollection().getSamplePool();

    if (soundPool == nullptr)
        throw juce::Result::fail ("no sample pool");

    const auto id = map.getProperty (SampleMap::Ids::ID).toString();
    monolith = soundPool->findMonolith (juce::Identifier (id.isNotEmpty() ? id : juce::String ("unnamed")));

    if (monolith != nullptr)
        return;

    MonolithFileLocator locator (map, { handler.getSubDirectory (FileHandlerBase::Samples) });

    try
    {
        monolith = soundPool->registerMonolith (map, locator.getAllFiles());
    }
    catch (const SampleLoadingError& e)
    {
        throw juce::Result::fail (e.fileName + ": " + e.errorDescription);
    }
}

MultiChannelAudioBuffer::SampleReference::Ptr XYZSampleMapProvider::MonolithDataProvider::loadFile (const juce::String& reference)
{
    int index = -1;

    if (monolith != nullptr)
        for (int i = 0; i < monolith->getNumEntries(); ++i)
            if (monolith->getEntryFileName (0, i) == reference)
                index = i;

    if (index < 0)
    {
        MultiChannelAudioBuffer::SampleReference::Ptr failed (new MultiChannelAudioBuffer::SampleReference (false, reference));
        failed->r = juce::Result::fail ("not found");
        return failed;
    }

    MultiChannelAudioBuffer::SampleReference::Ptr s (new MultiChannelAudioBuffer::SampleReference (true, reference));
    s->sampleRate = monolith->getEntrySampleRate (index);

    // The whole sample is read here: its range and loop are applied once, with the other
    // sample properties, counted from the sample's start. The float reader: the mapped one
    // the voices stream from delivers packed 16-bit frames, which a buffer read would take
    // for 32-bit integers.
    if (std::unique_ptr<juce::AudioFormatReader> reader (monolith->createPreviewReader (index, 0, std::numeric_limits<juce::int64>::max()));
        reader != nullptr)
    {
        const auto length = (int) juce::jmin ((juce::int64) std::numeric_limits<int>::max(), reader->lengthInSamples);
        s->buffer.setSize ((int) reader->numChannels, length);
        reader->read (&s->buffer, 0, length, 0, true, true);
    }

    return s;
}

juce::File XYZSampleMapProvider::MonolithDataProvider::parseFileReference (const juce::String&)
{
    return {};
}

} // namespace orvo

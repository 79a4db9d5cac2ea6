/*
 * Shows a script waveform either as one sound of a connected sampler or as an audio buffer, a
 * choice made once when the wrapper is built. Script properties come in through onPropertyChange,
 * which updates the display or, for a new index or processor, goes on to refreshComplexData. For
 * samplers a nested listener links sampler, sample map and display: played sounds and map changes
 * decide what is shown, and dragged areas are written back into the shown sound. The display
 * itself is the record of the current sound, so wrapper and listener both compare against it. The
 * listener must be destroyed before the display.
 */
#include "scripting/processors/wrappers/AudioWaveformWrapper.h"

#include "scripting/components/ScriptedLookAndFeelCSSLaf.h"
#include "scripting/processors/ScriptContentComponent.h"

namespace orvo::ScriptCreatedComponentWrappers
{

//==============================================================================
AudioWaveformWrapper::SamplerListener::SamplerListener (ModulatorSampler* samplerToWatch, SamplerSoundWaveform* waveformToUpdate)
    : Processor::OtherListener (samplerToWatch, ModulatorSampler::soundsChanged),
      sampler (samplerToWatch),
      sampleMap (samplerToWatch->getSampleMap()),
      waveform (waveformToUpdate)
{
    if (auto* map = sampleMap.get())
        map->addListener (this);

    // Drags are heard only if area 0 is already enabled at this point, so the wrapper enables it
    // before creating the listener. In the other order rangeChanged would not be called.
    if (waveformToUpdate != nullptr && waveformToUpdate->getSampleArea (0)->isAreaEnabled())
        waveformToUpdate->addAreaListener (this);

    // Shown at once, or following the selection would wait for a different sound to play.
    if (auto s = getLastPlayedSound (samplerToWatch))
        show (s);
}

AudioWaveformWrapper::SamplerListener::~SamplerListener()
{
    // Map and waveform are held weakly because either may be gone by now; a deleted one needs no
    // deregistering.
    if (auto* map = sampleMap.get())
        map->removeListener (this);

    if (auto* w = waveform.getComponent())
        w->removeAreaListener (this);
}

ModulatorSamplerSound::Ptr AudioWaveformWrapper::SamplerListener::getSoundAt (const ModulatorSampler* s, int index)
{
    // The index -1, which stands for following, names no sound and ends here too.
    if (s == nullptr || index < 0)
        return nullptr;

    // Taken while the iterator holds the sounds: the loading thread can't delete one meanwhile.
    ModulatorSampler::SoundIterator it (s);
    int i = 0;

    // The count is compared before it goes up: for index 2 the sounds at 0 and 1 are passed over
    // and the third is returned.
    while (auto* sound = it.getNextSound())
        if (i++ == index)
            return sound;

    // An index past the last sound gives null, which callers pass on, so the waveform then has no
    // sound to display.
    return nullptr;
}

ModulatorSamplerSound::Ptr AudioWaveformWrapper::SamplerListener::getLastPlayedSound (const ModulatorSampler* s)
{
    auto* played = s != nullptr ? s->getLastStartedSound() : nullptr;

    if (played == nullptr)
        return nullptr;

    // The sound is taken from the sampler's list, never through the bare address.
    ModulatorSampler::SoundIterator it (s);

    while (auto* sound = it.getNextSound())
        if (sound == played)
            return sound;

    // The last started sound is no longer in the list, so its address must not be used.
    return nullptr;
}

bool AudioWaveformWrapper::SamplerListener::isRangeProperty (const juce::Identifier& id)
{
    using namespace SampleIds;

    for (const auto& r : { SampleStart, SampleEnd, SampleStartMod, LoopEnabled, LoopStart, LoopEnd, LoopXFade, ReleaseStart })
        if (id == r)
            return true;

    return false;
}

void AudioWaveformWrapper::SamplerListener::setActiveIndex (int newIndex)
{
    // This only records the mode and displays nothing. After a switch to -1 the present sound
    // stays until a different one is played; for other indexes refreshComplexData does the
    // showing.
    requestedIndex = newIndex;
    followSelection = newIndex == -1;
}

ModulatorSamplerSound* AudioWaveformWrapper::SamplerListener::getShownSound() const noexcept
{
    auto* w = waveform.getComponent();
    return w != nullptr ? w->getCurrentSound() : nullptr;
}

void AudioWaveformWrapper::SamplerListener::show (ModulatorSamplerSound::Ptr s)
{
    // Held by the waveform alone: a reference kept here would outlive a deleted sampler.
    if (auto* w = waveform.getComponent())
        w->setSoundToDisplay (s.get());
}

//==============================================================================
void AudioWaveformWrapper::SamplerListener::otherChange (Processor*)
{
    // With a fixed index, played sounds must not replace the chosen one.
    if (! followSelection)
        return;

    // Compared with what the waveform shows: the wrapper may have shown another index since.
    auto* w = waveform.getComponent();

    // No played sound leaves the display as it is, and a repeated note on the same sound does not
    // set it again.
    if (auto s = getLastPlayedSound (sampler.get()); s != nullptr && w != nullptr && s.get() != w->getCurrentSound())
        show (s);
}

void AudioWaveformWrapper::SamplerListener::mapChanged()
{
    if (! followSelection)
    {
        // The index is looked up afresh, as a changed map can hold another sound there. Index 3 in
        // a map of two sounds shows none, and is found once a larger map is loaded.
        show (getSoundAt (sampler.get(), requestedIndex));
        return;
    }

    // A followed sound that left the map is not shown on as if it still played. Compared with
    // what the waveform shows: the wrapper may have shown an index before following began.
    auto* w = waveform.getComponent();
    auto* current = w != nullptr ? w->getCurrentSound() : nullptr;

    if (current == nullptr)
        return;

    ModulatorSampler::SoundIterator it (sampler.get());

    // If the sounds can't be read now, nothing proves that the shown one has left, so it stays.
    if (! it.canIterate())
        return;

    while (auto* sound = it.getNextSound())
        if (sound == current)
            return;

    show (nullptr);
}

void AudioWaveformWrapper::SamplerListener::sampleMapLoaded (PooledFileReference)  { mapChanged(); }
void AudioWaveformWrapper::SamplerListener::sampleCountChanged()                   { mapChanged(); }
void AudioWaveformWrapper::SamplerListener::sampleMapCleared()                     { mapChanged(); }

void AudioWaveformWrapper::SamplerListener::samplePropertyChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var&)
{
    auto* w = waveform.getComponent();

    // Changes to other sounds, or to properties that move no area, leave the bounds alone.
    if (w != nullptr && sound != nullptr && sound == w->getCurrentSound() && isRangeProperty (id))
        w->refreshSampleAreaBounds (nullptr);
}

void AudioWaveformWrapper::SamplerListener::rangeChanged (AudioDisplayComponent*, int areaIndex)
{
    auto* w = waveform.getComponent();

    if (w == nullptr || ! juce::isPositiveAndBelow (areaIndex, w->getNumSampleAreas()))
        return;

    // Held for the whole edit: a property change may reach the map's listeners synchronously.
    ModulatorSamplerSound::Ptr sound (w->getCurrentSound());

    if (sound == nullptr)
        return;

    // The range is copied before the first write, because a write can lead back to
    // samplePropertyChanged and reset the areas to the stored, still partly old values.
    const auto range = w->getSampleArea (areaIndex)->getSampleRange();
    const auto start = range.getStart();
    const auto end = range.getEnd();

    using namespace SampleIds;

    if ((bool) sound->getSampleProperty (LoopEnabled))
    {
        const auto loopStart = sound->getPropertyAsInt (LoopStart);
        const auto loopEnd = sound->getPropertyAsInt (LoopEnd);

        // The loop start is raised to the new start, and the loop end is cut to the new end but
        // never below the loop start. With a new range of 100 to 800, a loop of 50 to 1000 becomes
        // 100 to 800.
        sound->setSampleProperty (LoopStart, juce::jmax (loopStart, start), true);
        // Read back rather than reused, so the loop end is limited by the value the sound really
        // took.
        const auto newLoopStart = sound->getPropertyAsInt (LoopStart);
        sound->setSampleProperty (LoopEnd, juce::jmax (newLoopStart, juce::jmin (juce::jmax (loopStart, loopEnd), end)), true);
    }

    sound->setSampleProperty (SampleStart, start, true);
    sound->setSampleProperty (SampleEnd, end, true);

    // Looked up again, since the property writes can run listeners that delete the component. The
    // refresh makes the areas match what the sound stored.
    if (auto* still = waveform.getComponent())
        still->refreshSampleAreaBounds (nullptr);
}

//==============================================================================
AudioWaveformWrapper::AudioWaveformWrapper (ScriptContentComponent* contentComponent, ScriptAudioWaveform* waveform, int index)
    : ScriptCreatedComponentWrapper (contentComponent, index)
{
    AudioDisplayComponent* display = nullptr;

    if (auto* sampler = waveform->getConnectedSampler())
    {
        auto* samplerDisplay = new SamplerSoundWaveform (sampler);
        // The base's realComponent owns the display from here on; the other pointers only borrow
        // it.
        realComponent.reset (samplerDisplay);
        display = samplerDisplay;

        samplerDisplay->setName (waveform->getName().toString());
        samplerDisplay->makeInterfaceComponent();
        samplerDisplay->getSampleArea (0)->setAreaEnabled (true);
        samplerListener = std::make_unique<SamplerListener> (sampler, samplerDisplay);
    }
    else
    {
        auto* bufferDisplay = new MultiChannelAudioBufferDisplay();
        realComponent.reset (bufferDisplay);
        display = bufferDisplay;

        bufferDisplay->setName (waveform->getName().toString());
        auto data = ScriptingApi::Content::ComplexDataScriptComponent::ShownData::fetch (waveform);
        // The display gets the pointer before the next line moves the reference into shownData;
        // data must not be used after that.
        bufferDisplay->setComplexDataUIBase (data.get());
        shownData.hold (waveform, std::move (data));
    }

    waveform->addDataSourceListener (this);

    applyInitialProperties();

    // The area handles carry a look-and-feel of their own, so a style sheet reaches them only
    // when they are given it.
    if (dynamic_cast<ScriptingObjects::ScriptedLookAndFeel::CSSLaf*> (getOwnLookAndFeel()) != nullptr)
        setEdgeLookAndFeel (getOwnLookAndFeel());

    auto* mc = contentComponent != nullptr && contentComponent->getProcessor() != nullptr
                   ? contentComponent->getProcessor()->getMainController() : nullptr;

    // The component's own look-and-feel comes first, then the global one; if neither can draw
    // thumbnails, the thumbnail keeps what it has. JUCE returns its default when none is set, so
    // the default doesn't count as an own one.
    if (auto* thumbnail = display->getThumbnail())
    {
        // The component's look-and-feel is the wrapper's own one once applyInitialProperties made it.
        if (auto* own = &display->getLookAndFeel(); own != &juce::LookAndFeel::getDefaultLookAndFeel()
                                                     && dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (own) != nullptr)
            thumbnail->setLookAndFeel (own);
        else if (auto* global = mc != nullptr ? mc->getGlobalLookAndFeel() : nullptr; dynamic_cast<OrvoAudioThumbnail::LookAndFeelMethods*> (global) != nullptr)
            thumbnail->setLookAndFeel (global);
    }

    juce::MouseCursor cursor;

    if (resolveMouseCursor (getScriptComponent(), cursor))
        display->setMouseCursor (cursor);
}

AudioWaveformWrapper::~AudioWaveformWrapper()
{
    // It listens to the component, which the base deletes.
    samplerListener = nullptr;

    // The handles let go of the own look-and-feel before the base deletes it.
    setEdgeLookAndFeel (nullptr);

    if (auto* w = getWaveform())
        w->removeDataSourceListener (this);

    // The thumbnail may point to the own look-and-feel as well, so it has to let go before the
    // base destructor runs.
    if (auto* d = getDisplay())
        if (auto* thumbnail = d->getThumbnail())
            thumbnail->setLookAndFeel (nullptr);
}

void AudioWaveformWrapper::refreshComplexData()
{
    auto* w = getWaveform();
    auto* samplerDisplay = dynamic_cast<SamplerSoundWaveform*> (getComponent());

    // Buffer displays take the base's path, and so does a sampler display whose script component
    // has lost its sampler.
    if (w == nullptr || w->getConnectedSampler() == nullptr || samplerDisplay == nullptr || samplerListener == nullptr)
    {
        ScriptCreatedComponentWrapper::refreshComplexData();
        return;
    }

    const auto n = (int) getProperty (ScriptAudioWaveform::SampleIndex);
    samplerListener->setActiveIndex (n);

    // While following, the shown sound is no longer the one of the last index: choosing that
    // index again must show it again.
    if (n == -1)
        lastSoundIndex = -1;
    else if (n != lastSoundIndex)
    {
        // The temporary pointer keeps the sound alive until the waveform has taken it. The index
        // is remembered even if no sound was found; the listener's mapChanged looks it up again
        // when the map changes.
        samplerDisplay->setSoundToDisplay (SamplerListener::getSoundAt (w->getConnectedSampler(), n).get());
        lastSoundIndex = n;
    }
}

void AudioWaveformWrapper::setEdgeLookAndFeel (juce::LookAndFeel* laf)
{
    auto* display = getDisplay();

    if (display == nullptr)
        return;

    for (int i = 0; i < display->getNumSampleAreas(); ++i)
        if (auto* area = display->getSampleArea (i))
            area->setEdgeLookAndFeel (laf);
}

AudioDisplayComponent* AudioWaveformWrapper::getDisplay() const
{
    return dynamic_cast<AudioDisplayComponent*> (getComponent());
}

AudioWaveformWrapper::ScriptAudioWaveform* AudioWaveformWrapper::getWaveform() const
{
    return dynamic_cast<ScriptAudioWaveform*> (getScriptComponent());
}

//==============================================================================
void AudioWaveformWrapper::onPropertyChange (int propertyIndex, const juce::var& newValue)
{
    // The base handles the property first; what follows adds only what the waveform needs.
    ScriptCreatedComponentWrapper::onPropertyChange (propertyIndex, newValue);

    auto* display = getDisplay();

    if (display == nullptr)
        return;

    auto* firstArea = display->getSampleArea (0);

    switch (propertyIndex)
    {
        case Properties::enabled:
            if (firstArea != nullptr)
                firstArea->setEnabled ((bool) newValue);
            break;
        case Properties::tooltip:
            display->setTooltip (newValue.toString());
            break;
        case Properties::bgColour:
        case Properties::itemColour:
        case Properties::itemColour2:
        case Properties::textColour:
        case ScriptAudioWaveform::ItemColour3:
            updateWaveformColours();
            break;
        // A new processor refreshes the data but doesn't exchange the kind of display.
        case Properties::processorId:
        case ScriptAudioWaveform::SampleIndex:
            refreshComplexData();
            break;
        case ScriptAudioWaveform::Opaque:
            display->setOpaque ((bool) newValue);
            break;
        case ScriptAudioWaveform::ShowLines:
            if (auto* t = display->getThumbnail())
                t->setDrawHorizontalLines ((bool) newValue);
            break;
        // For a sampler the drag listener stays attached from construction, so switching the range
        // off and on needs no new registration.
        case ScriptAudioWaveform::EnableRange:
            if (firstArea != nullptr)
                firstArea->setAreaEnabled ((bool) newValue);
            break;
        default:
            break;
    }

    // These two properties have an effect only on a buffer display; a sampler waveform ignores
    // them.
    if (auto* bufferDisplay = dynamic_cast<MultiChannelAudioBufferDisplay*> (display))
    {
        if (propertyIndex == ScriptAudioWaveform::ShowFileName)
            bufferDisplay->setShowFileName ((bool) newValue);
        else if (propertyIndex == ScriptAudioWaveform::LoadWithLeftClick)
            bufferDisplay->setLoadWithLeftClick ((bool) newValue);
    }
}

void AudioWaveformWrapper::updateWaveformColours()
{
    auto* display = getDisplay();

    if (display == nullptr)
        return;

    // Colours are read from the properties, not from the changed value, so one method serves every
    // colour property.
    display->setColour (0, getColourFrom (getProperty (Properties::bgColour)));

    if (auto* t = display->getThumbnail())
    {
        t->setColour (1, getColourFrom (getProperty (Properties::itemColour)));
        t->setColour (2, getColourFrom (getProperty (Properties::itemColour2)));
        t->setColour (3, getColourFrom (getProperty (Properties::textColour)));
        t->repaint();
    }

    display->repaint();
}

} // namespace orvo::ScriptCreatedComponentWrappers

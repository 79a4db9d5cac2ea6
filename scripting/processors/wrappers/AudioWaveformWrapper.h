#pragma once

#include "engine/modules/sampler/ModulatorSampler.h"
#include "engine/modules/sampler/SampleMap.h"
#include "scripting/components/ScriptAudioWaveform.h"
#include "scripting/processors/wrappers/ScriptCreatedComponentWrapper.h"
#include "ui/data_editors/MultiChannelAudioBufferDisplay.h"
#include "ui/data_editors/SamplerSoundWaveform.h"

#include <memory>

namespace orvo
{
namespace ScriptCreatedComponentWrappers
{

/** Shows a script audio waveform and maps its properties onto it: colours, opacity, lines,
    file name, the range area and the load-with-left-click switch. A style-sheet look-and-feel
    of its own also draws the area handles.

    A waveform connected to a sampler shows one of the sampler's sounds in a
    SamplerSoundWaveform: the one "sampleIndex" names, or with -1 the one the sampler played
    last; dragging its play range sets the sound's sample properties. Any other waveform shows
    its audio buffer in a MultiChannelAudioBufferDisplay. Message thread only.
*/
class AudioWaveformWrapper  : public ScriptCreatedComponentWrapper
{
public:
    using ScriptAudioWaveform = ScriptingApi::Content::ScriptAudioWaveform;

    //==============================================================================
    /** Keeps a sampler waveform in step with its sampler: it follows the played sounds or the
        requested index across sample-map changes, refreshes the areas when the shown sound's
        ranges change and writes the user's area drags into the sound's properties, undoably.
        It holds the sampler, the map and the waveform weakly; the shown sound is the
        waveform's, which lets it go with the sampler.
    */
    class SamplerListener  : public Processor::OtherListener,
                             public SampleMap::Listener,
                             public AudioDisplayComponent::Listener
    {
    public:
        SamplerListener (ModulatorSampler* samplerToWatch, SamplerSoundWaveform* waveformToUpdate);
        ~SamplerListener() override;

        /** -1 follows the sampler's last played sound; any other index stays on that sound. */
        void setActiveIndex (int newIndex);
        int getRequestedIndex() const noexcept              { return requestedIndex; }
        bool isFollowingSelection() const noexcept          { return followSelection; }
        ModulatorSamplerSound* getShownSound() const noexcept;

        /** The sampler's sound at the index, held, or null (also while another thread is
            rewriting the sounds).
        */
        static ModulatorSamplerSound::Ptr getSoundAt (const ModulatorSampler* s, int index);

        /** The sound of the sampler's most recently started voice, held, or null. */
        static ModulatorSamplerSound::Ptr getLastPlayedSound (const ModulatorSampler* s);

        /** The sample properties that move one of the waveform's areas. */
        static bool isRangeProperty (const juce::Identifier& id);

        //==============================================================================
        void otherChange (Processor* p) override;
        void sampleMapLoaded (PooledFileReference referenceOfLoadedMap) override;
        void samplePropertyChanged (ModulatorSamplerSound* sound, const juce::Identifier& id, const juce::var& newValue) override;
        void sampleCountChanged() override;
        void sampleMapCleared() override;
        void rangeChanged (AudioDisplayComponent* display, int areaIndex) override;

    private:
        void show (ModulatorSamplerSound::Ptr s);
        void mapChanged();

        juce::WeakReference<ModulatorSampler> sampler;
        juce::WeakReference<SampleMap> sampleMap;
        juce::Component::SafePointer<SamplerSoundWaveform> waveform;
        int requestedIndex = -1;
        bool followSelection = true;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerListener)
    };

    //==============================================================================
    AudioWaveformWrapper (ScriptContentComponent* contentComponent, ScriptAudioWaveform* waveform, int index);
    ~AudioWaveformWrapper() override;

    void onPropertyChange (int propertyIndex, const juce::var& newValue) override;
    void refreshComponent() override {}

    /** A sampler waveform shows the sound "sampleIndex" names; any other the current data. */
    void refreshComplexData() override;

    SamplerListener* getSamplerListener() const noexcept    { return samplerListener.get(); }
    int getLastSoundIndex() const noexcept                  { return lastSoundIndex; }

private:
    AudioDisplayComponent* getDisplay() const;
    ScriptAudioWaveform* getWaveform() const;

    /** Gives every area's handles the look-and-feel; null gives them back their own. */
    void setEdgeLookAndFeel (juce::LookAndFeel* laf);

    void updateWaveformColours();

    std::unique_ptr<SamplerListener> samplerListener;
    int lastSoundIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioWaveformWrapper)
};

} // namespace ScriptCreatedComponentWrappers
} // namespace orvo

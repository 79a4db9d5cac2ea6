#pragma once

#include "engine/foundation/valuetree/PropertyListener.h"
#include "engine/modules/sampler/ModulatorSampler.h"
#include "ui/data_editors/AudioDisplayComponent.h"
#include "ui/data_editors/SamplerLaf.h"

#include <memory>

namespace orvo
{

/** The waveform of one mapped sound of a ModulatorSampler with its ranges: the play range
    (area 0), the sample-start modulation (1), the loop (2) and the loop crossfade (3), the
    release-start marker, the playing voice's position and a hover line that says what a
    click would set.

    It only shows: whoever hosts it (the scripted waveform, the sample editor) picks the sound
    and turns area drags into sample-property changes. It holds the sampler weakly and the
    sound by reference, so a sound the loading thread removes stays alive until another one
    is set. Message thread only.
*/
class SamplerSoundWaveform  : public AudioDisplayComponent,
                              public juce::Timer,
                              public Processor::DeleteListener
{
public:
    /** What the time texts are made from. */
    struct TimeProperties
    {
        double sampleLength = 0.0;  ///< the samples of the displayed sound
        double sampleRate = 0.0;
        int format = 2;             ///< 0 samples, 1 milliseconds, 2 minutes and seconds
    };

    /** The sample areas, in the order the constructor makes them. */
    enum AreaType
    {
        PlayArea = 0,
        SampleStartArea,
        LoopArea,
        LoopCrossfadeArea,
        numAreas
    };

    /** The click area meaning "none". */
    static constexpr int noClickArea = numAreas;

    static constexpr int timerIntervalMs = 30;

    /** The marker and hover colour of the release start. */
    static constexpr juce::uint32 releaseStartColour = 0xff944891;

    explicit SamplerSoundWaveform (ModulatorSampler* samplerToShow);
    ~SamplerSoundWaveform() override;

    //==============================================================================
    /** Shows the sound (null shows nothing) at the microphone position, clamped to the
        sound's positions. A sound with a missing sample, or one no reader can be made for,
        leaves the display empty.
    */
    void setSoundToDisplay (ModulatorSamplerSound* s, int micIndex = 0);
    ModulatorSamplerSound* getCurrentSound() const noexcept     { return sound.get(); }
    ModulatorSampler* getSampler() const noexcept               { return sampler.get(); }

    /** Chooses the area clicks edit; choosing the current one again with toggle chooses none. */
    void setClickArea (int newArea, bool toggle = true);
    int getClickArea() const noexcept                           { return clickArea; }

    /** The sample property a click into the area edits, empty when none. */
    static juce::Identifier getSampleIdForClick (int area, const juce::MouseEvent& e);

    void setVerticalZoom (float newZoom);
    float getVerticalZoom() const noexcept                      { return verticalZoom; }

    /** The sound's normalisation gain times its volume times the vertical zoom. */
    float getCurrentDisplayGain() const;

    /** The sound's normalisation gain, 1 without a sound or when it is not normalised. */
    float getNormalisationGain() const;

    void setReleaseStartMode (bool shouldEditReleaseStart)      { releaseStartMode = shouldEditReleaseStart; }
    bool isInReleaseStartMode() const noexcept                  { return releaseStartMode; }
    void setSnapToZeroCrossing (bool shouldSnap) noexcept       { snapToZeroCrossing = shouldSnap; }

    /** Makes it the opaque waveform of a script interface, drawn by a SamplerLaf of its own. */
    void makeInterfaceComponent();
    bool isOnInterface() const noexcept                         { return onInterface; }

    const TimeProperties& getTimeProperties() const noexcept    { return timeProperties; }
    void setTimeFormat (int newFormat)                          { timeProperties.format = newFormat; repaint(); }

    int getHoverX() const noexcept                              { return hoverX; }
    bool isPreviewModifierDown() const noexcept                 { return previewModifier; }
    double getSampleStartPosition() const noexcept              { return sampleStartPosition; }

    /** The time of a normalised x position as the format shows it; empty without a rate. */
    static juce::String getTimeString (const TimeProperties& p, float normalisedX);

    /** Whether the sound's first sample plays backwards. */
    bool isSoundReversed() const;

    //==============================================================================
    /** Reads the four ranges from the sound, then places the areas (but the skipped one). */
    void refreshSampleAreaBounds (SampleArea* areaToSkip = nullptr) override;
    void updateRanges (SampleArea* areaToSkip) override         { refreshSampleAreaBounds (areaToSkip); }

    /** The first sample's length, -1 without a sound. */
    int getTotalSampleAmount() const override;
    double getSampleRate() const override                       { return timeProperties.sampleRate; }

    //==============================================================================
    void processorDeleted (Processor* deletedProcessor) override;
    void childListChanged (bool) override                       {}

    void timerCallback() override;

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent&) override           {}
    void mouseUp (const juce::MouseEvent&) override             {}

    /** The text the hover label shows: the time at the hover line. */
    juce::String getHoverText() const;

private:
    void clearDisplay();
    int getSampleProperty (const juce::Identifier& id) const;
    void updateDisplayGain();
    void updateAreaRanges();
    int snapToZero (int sample) const;
    juce::Colour getHoverColour() const;
    static juce::MouseCursor createPreviewCursor();

    TimeProperties timeProperties;
    int clickArea = noClickArea;
    bool releaseStartMode = false;
    bool snapToZeroCrossing = true;
    valuetree::PropertyListener crossfadeListener;
    bool previewing = false;
    int hoverX = -1;
    bool previewModifier = false;
    std::unique_ptr<SamplerLaf> ownLaf;
    float verticalZoom = 1.0f;
    juce::WeakReference<ModulatorSampler> sampler;
    ModulatorSamplerSound::Ptr sound;
    int numSamples = 0;
    bool onInterface = false;
    double sampleStartPosition = -1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplerSoundWaveform)
};

} // namespace orvo

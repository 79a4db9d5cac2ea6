#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/modules/sampler/ModulatorSampler.h"

namespace orvo
{

/** Auditions one sound of a sampler for an editor.

    In note mode (a preview start of -1) the sampler itself plays the sound's root note at its
    highest velocity in the sound's group. In buffer mode the file of one microphone position is
    read on the sample-loading thread from the preview start to its end, shaped with the sound's
    pitch, envelopes, pan, normalisation, volume and loop, and played through the main
    controller's preview player. Auditioning the sound that plays again stops it.
*/
class SamplePreviewer  : public ControlledObject
{
public:
    explicit SamplePreviewer (ModulatorSampler* sampler);
    ~SamplePreviewer() override;

    /** Plays the sound (stops the preview when it is null or already playing). Message thread. */
    void audition (ModulatorSamplerSound* sound, int micIndex);

    /** Note mode: a note is held; buffer mode: the preview player is past its first sample. */
    bool isPlaying() const;

    /** -1 selects note mode; any other value is the file offset at which buffer mode reads. */
    void setPreviewStart (int newPreviewStart) noexcept         { previewStart = newPreviewStart; }
    int getPreviewStart() const noexcept                        { return previewStart; }

    ModulatorSamplerSound* getCurrentSound() const noexcept     { return currentSound.get(); }

    /** Reads one microphone position of the sound from startOffset to the end of its file at
        the sound's pitch, shapes it with applySoundProperties() (a loop fills three seconds at
        the sampler's sample rate, that of the chain it plays in) and hands it to the main
        controller's preview player. Nothing plays when the file cannot be read. Runs on the
        sample-loading thread; the sampler's own preview uses it as well.
    */
    static void playSoundBuffer (ModulatorSampler& sampler, const ModulatorSamplerSound& sound, int micIndex, int startOffset);

    /** Shapes a buffer read from startOffset of the sound's file as buffer mode plays it. The
        loop fills the buffer up to minimumLoopLength samples. Not for the audio thread.
    */
    static void applySoundProperties (juce::AudioSampleBuffer& buffer, const ModulatorSamplerSound& sound,
                                      int startOffset, int minimumLoopLength);

private:
    void auditionNote (ModulatorSamplerSound* sound);
    void auditionBuffer (ModulatorSamplerSound* sound, int micIndex);

    juce::WeakReference<ModulatorSampler> sampler;
    ModulatorSamplerSound::Ptr currentSound;
    int previewStart = 0;
    OrvoEvent currentEvent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SamplePreviewer)
};

} // namespace orvo

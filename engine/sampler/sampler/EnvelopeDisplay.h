#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

namespace orvo
{

/** A waveform display that can show a sampler sound's envelopes over its audio.

    The display loads audio from a reader and runs its processing hooks over the left and
    right buffers it computes, so a hook can draw the audio as an envelope shapes it. The
    interface's waveform display implements this; a sound attaches its gain and low-pass
    envelopes to it (ModulatorSamplerSound::attachEnvelopesToDisplay()).
*/
class EnvelopeDisplay
{
public:
    /** Called with the left and right buffers (juce::VariantBuffer values; right may be void). */
    using ProcessingHook = std::function<void (const juce::var& left, const juce::var& right)>;

    virtual ~EnvelopeDisplay() = default;

    virtual void clearProcessingHooks() = 0;

    /** Adds a hook; a hook bound to an object that is gone does nothing. */
    virtual void addProcessingHook (ProcessingHook hook) = 0;

    /** Takes the reader (owned by the display from then on) and shows length samples (-1:
        the whole file), running the hooks over what it loads.
    */
    virtual void setReader (juce::AudioFormatReader* newReader, juce::int64 length) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (EnvelopeDisplay)
};

} // namespace orvo

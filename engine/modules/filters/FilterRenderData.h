#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace orvo
{

//==============================================================================
/** One block handed to a multichannel filter: the audio range, the voice it belongs to and
    the modulation that applies to it. The neutral modulation values leave the filter's own
    settings untouched.
*/
struct FilterRenderData
{
    FilterRenderData (juce::AudioSampleBuffer& b, int voice, int start, int num) noexcept
        : buffer (b), voiceIndex (voice), startSample (start), numSamples (num)
    {}

    juce::AudioSampleBuffer& buffer;

    /** -1 for the monophonic road. */
    int voiceIndex = -1;
    int startSample = 0;
    int numSamples = 0;

    /** Factor on the normalised frequency (1 = none). */
    double frequencyModulation = 1.0;

    /** Added to the normalised frequency before the factor (0 = none). */
    double frequencyOffset = 0.0;

    /** Factor on the gain (1 = none). */
    double gainModulation = 1.0;

    /** Factor on Q (1 = none). */
    double qModulation = 1.0;
};

} // namespace orvo

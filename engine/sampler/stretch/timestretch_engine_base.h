#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The interface of a time-stretch engine: it changes the duration of audio without its
    pitch, or its pitch without its duration.

    Users never hold an engine themselves: an orvo::timestretch_holder creates one by id and
    serialises configuration against processing. process() runs on the audio thread and
    must neither allocate nor block; configure() and setBlockSizes() may allocate. The
    transpose setters may be called on the audio thread while another thread configures,
    so an engine keeps what they set in a form that is safe to write at any time.
*/
struct timestretch_engine_base
{
    virtual ~timestretch_engine_base() = default;

    virtual juce::Identifier getEngineId() const = 0;

    /** Consumes numInput samples of each channel and writes numOutput; the ratio of the two
        is the stretch of this call. Audio thread: never allocates or blocks.
    */
    virtual void process (const float* const* input, int numInput, float* const* output, int numOutput) = 0;

    /** Forgets all history. */
    virtual void reset() = 0;

    virtual void configure (int numChannels, double sampleRate) = 0;

    /** The analysis block length and the interval between blocks, in samples. */
    virtual void setBlockSizes (int blockSamples, int intervalSamples) = 0;

    /** The pitch change in semitones; tonality limits it for the tonal part of the signal
        where the engine knows the difference.
    */
    virtual void setTransposeSemitones (double semitones, double tonality) = 0;
    virtual void setTransposeFactor (double factor, double tonality) = 0;

    /** With false the engine only takes in input (no analysis, no output), which makes
        skipping ahead fast.
    */
    virtual void setOutputEnabled (bool shouldProduceOutput) = 0;

    /** The number of input samples the engine must be fed before its output lines up with
        its input, for the given ratio of input to output samples.
    */
    virtual double getLatency (double ratio) const = 0;
};

} // namespace orvo

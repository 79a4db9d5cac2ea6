#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace pemra
{

/** Developer tools of the codec: loading audio files with timing, measuring FLAC decoding,
    writing buffers to WAV files and comparing buffers. None keeps state.
*/
namespace Diagnostics
{
    /** Reads the whole file and decodes it with the basic formats, timing the decoding.
        speed = seconds of audio per second of decoding. Throws a juce::String when the
        file does not exist or cannot be opened.
    */
    juce::AudioBuffer<float> loadFile (const juce::File& file, double& speed, double* sampleRate = nullptr);

    /** Encodes the file as 16-bit FLAC in memory, times decoding it, stores the speed and
        returns the FLAC bytes divided by the 16-bit size.
    */
    double measureFlacDecoding (const juce::File& file, double& speed);

    /** Writes the buffer as a WAV file. A relative path (or the default name "dump.wav",
        which picks the next free name) is taken inside the dump folder. A file that cannot be
        written completely keeps its old content, and the failure goes to the log.
    */
    void dumpToFile (const juce::AudioBuffer<float>& buffer, const juce::String& path = {},
                     double sampleRate = 44100.0, int bitDepth = 16);

    /** The dump folder for relative paths. */
    juce::File getDumpFolder();

    /** The width of the difference of the two buffers' 16-bit conversions; channel 0 is
        forgiven differences at or below -96 dB (a becomes a - b then).
    */
    int compareBuffers (juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);
}

} // namespace pemra

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace orvo
{

/** Turns the metadata that WAV and AIFF files carry (key and velocity range, root note, loop
    points) into a "Metadata" tree whose properties are sample-map property names, so that a
    script can build sample-map entries from audio files.
*/
struct SampleMetadataImport
{
    /** The metadata of the file's reader as a tree, with "FileName" set to the reference; an
        invalid tree when no format of the manager reads the file.
    */
    static juce::ValueTree parseSampleFile (const juce::File& file, juce::AudioFormatManager& formats,
                                            const juce::String& fileReference);

    /** A reader of the stream by the first of the manager's formats that takes it, or null.

        A WAV or AIFF stream whose metadata chunks claim more bytes than the stream holds is
        refused: the audio readers allocate what a chunk claims, up to 4 GB.
    */
    static std::unique_ptr<juce::AudioFormatReader> createReader (std::unique_ptr<juce::InputStream> stream,
                                                                  juce::AudioFormatManager& formats);

    /** False for a RIFF, RF64 or AIFF stream with a chunk other than the audio data that claims
        more bytes than follow it, or an AIFF marker or comment chunk counting more entries than
        it can hold; true for any other stream. Only the chunks inside the outer chunk count,
        as only those are read. Leaves the position at the start.
    */
    static bool haveChunksPlausibleSizes (juce::InputStream& stream);

    /** The "Metadata" tree of a reader's metadata: each property only when the metadata gives
        a value for it, as the integer of its text. Sources other than "AIFF" and "WAV" give an
        empty tree.
    */
    static juce::ValueTree metadataToValueTree (const juce::StringPairArray& metadata);
};

} // namespace orvo

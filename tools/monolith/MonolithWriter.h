#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace orvo
{

/** Turns a sample map of audio files into a monolith: one channel file that holds every
    sample's audio one after another, and the sample map that says where each one lies.

    A developer tool: the default project's sample bank is written with it from the plucked
    tones in its sample folder. Every sample of the map names one mono or stereo file
    ("FileName", plain relative or below the project folder wildcard), all with the same
    channel count and rate; the monolith keeps them as the sampler's lossless codec.
*/
class MonolithWriter
{
public:
    /** Reads the files of sourceMap from sourceFolder and writes "<ID>.ch1" into
        targetFolder. On success monolithMap is the source map saved as a monolith: each
        sample with its offset, length and rate in the channel file. Fails, writing nothing
        that stays, when the map has no id or no samples, a file is missing, unreadable or
        outside sourceFolder, or the files differ in channel count or rate.
    */
    static juce::Result write (const juce::ValueTree& sourceMap, const juce::File& sourceFolder,
                               const juce::File& targetFolder, juce::ValueTree& monolithMap);

    /** The channel file of a map id ("/" in the id becomes "_"). */
    static juce::File getChannelFile (const juce::File& folder, const juce::String& sampleMapId);

    /** The value of "SaveMode" in a map saved as a monolith. */
    static constexpr int monolithSaveMode = 2;
};

} // namespace orvo

#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** Names and finds the channel files of a sample monolith.

    A sample map saved as a monolith keeps its samples in one file per microphone channel
    ("Map.ch1", "Map.ch2", ...), optionally split into parts ("Map.ch1a", "Map.ch1b", ...).
    The locator walks the channels and parts of one monolith and searches the sample folders
    for each file. The sample map, the sound pool and the sample export and import dialogs
    use it; the caller hands in the sample folders to search.
*/
class MonolithFileLocator
{
public:
    /** Reads channel count, split count, id and save mode from a sample map's value tree. */
    explicit MonolithFileLocator (const juce::ValueTree& sampleMap,
                                  const juce::Array<juce::File>& sampleDirectoriesToSearch = {});

    /** A monolith of the given shape without id and folders (the owner sets them). */
    MonolithFileLocator (int numChannelsToUse, int numSplitPartsToUse);

    /** Locates the monolith of an existing channel file; its folder is the only one searched,
        and the channel and part are taken from the file's extension.
    */
    MonolithFileLocator (const juce::File& monolithFile, int numChannelsToUse, int numSplitPartsToUse);

    //==============================================================================
    /** The monolith reference of the sample map when it has one, else its id. */
    static juce::String getIdFromValueTree (const juce::ValueTree& sampleMap);

    /** The channel count of a sample map: the number of children of its first "sample" (at
        least 1). Other children, such as "Layers", hold no audio.
    */
    static int getNumChannelsOfSampleMap (const juce::ValueTree& sampleMap);

    /** The text before the channel number in a monolith file's extension. */
    static juce::String getChannelPrefix()                  { return "ch"; }

    /** The letter that names a split part of a multi-channel monolith. */
    static char getLetterForIndex (int index) noexcept;

    /** The part index of a letter. */
    static int getIndexForLetter (char c) noexcept          { return c - 'a'; }

    //==============================================================================
    /** The file of the current channel and part.

        Searches the sample folders in order and returns the first candidate that exists,
        or the first candidate at all when mustExist is false. Throws a failed juce::Result
        when no folder is set or the file can't be found, unless the locator returns
        empty files for missing ones.
    */
    juce::File getFile (bool mustExist) const;

    /** Moves to the next part, or (with wrapping or without parts) to the next channel;
        false when there is nothing further.
    */
    bool bumpToNextMonolith (bool wrapToNextChannel) noexcept;

    /** Every file of the monolith, channel by channel and part by part. Starts again from the
        first channel and part, so the current position ends at the last file. Throws like
        getFile() when one of them is missing.
    */
    juce::Array<juce::File> getAllFiles();

    /** Takes the part count from the current part: a monolith whose last part is the first
        one is not split.
    */
    void setSplitCountFromIndex() noexcept;

    //==============================================================================
    bool isMonolith() const noexcept                        { return monolith; }

    const juce::String& getId() const noexcept              { return id; }
    void setId (const juce::String& newId)                  { id = newId; }

    int getChannelIndex() const noexcept                    { return channelIndex; }
    int getSplitIndex() const noexcept                      { return splitIndex; }
    int getNumChannels() const noexcept                     { return numChannels; }
    int getNumSplitParts() const noexcept                   { return numSplitParts; }

    void setSampleDirectories (const juce::Array<juce::File>& directories)  { sampleDirectories = directories; }
    const juce::Array<juce::File>& getSampleDirectories() const noexcept    { return sampleDirectories; }

    /** With this set, a file that can't be found yields an empty juce::File instead of a failure. */
    void setReturnEmptyWhenMissing (bool shouldReturnEmpty) noexcept        { returnEmptyWhenMissing = shouldReturnEmpty; }

    //==============================================================================
    /** The sample-map keys the locator reads. */
    struct Ids
    {
        static const juce::Identifier ID;
        static const juce::Identifier MonolithReference;
        static const juce::Identifier MonolithSplitAmount;
        static const juce::Identifier SaveMode;
        static const juce::Identifier sample;
    };

    /** The "SaveMode" value of a sample map stored as a monolith. */
    static constexpr int monolithSaveMode = 2;

    /** Channel indexes read from a file's extension are limited to this many channels. */
    static constexpr int maxNumChannels = 16;

private:
    juce::String getFileName() const;

    juce::String id;
    int channelIndex = 0;
    int splitIndex = 0;
    bool returnEmptyWhenMissing = false;
    juce::Array<juce::File> sampleDirectories;
    int numSplitParts = 0;
    int numChannels = 1;
    bool monolith = false;

    JUCE_LEAK_DETECTOR (MonolithFileLocator)
};

} // namespace orvo

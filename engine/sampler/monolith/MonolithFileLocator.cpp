/*
 * Turns a channel and part position into a file name such as "Map.ch2b" and looks that name up in
 * a list of folders. The constructors fix the channel and part counts and the start position,
 * getFileName() builds the name from them, and getFile() searches the folders in order.
 * bumpToNextMonolith() moves the position, and getAllFiles() alternates it with getFile() to
 * collect the set. The position is kept in the object, so a move changes what the next getFile()
 * returns.
 */
#include "engine/sampler/monolith/MonolithFileLocator.h"

namespace orvo
{

const juce::Identifier MonolithFileLocator::Ids::ID ("ID");
const juce::Identifier MonolithFileLocator::Ids::MonolithReference ("MonolithReference");
const juce::Identifier MonolithFileLocator::Ids::MonolithSplitAmount ("MonolithSplitAmount");
const juce::Identifier MonolithFileLocator::Ids::SaveMode ("SaveMode");
const juce::Identifier MonolithFileLocator::Ids::sample ("sample");

MonolithFileLocator::MonolithFileLocator (const juce::ValueTree& sampleMap,
                                          const juce::Array<juce::File>& sampleDirectoriesToSearch)
    : id (getIdFromValueTree (sampleMap)),
      sampleDirectories (sampleDirectoriesToSearch),
      numSplitParts ((int) sampleMap.getProperty (Ids::MonolithSplitAmount, 0)),
      numChannels (getNumChannelsOfSampleMap (sampleMap)),
      monolith ((int) sampleMap.getProperty (Ids::SaveMode, 0) == monolithSaveMode)
{
}

MonolithFileLocator::MonolithFileLocator (int numChannelsToUse, int numSplitPartsToUse)
    : numSplitParts (numSplitPartsToUse),
      numChannels (juce::jmax (1, numChannelsToUse)),
      monolith (true)
{
}

MonolithFileLocator::MonolithFileLocator (const juce::File& monolithFile, int numChannelsToUse, int numSplitPartsToUse)
    : MonolithFileLocator (numChannelsToUse, numSplitPartsToUse)
{
    sampleDirectories.add (monolithFile.getParentDirectory());
    id = monolithFile.getFileNameWithoutExtension();

    const auto extension = monolithFile.getFileExtension();
    // For ".ch2b" this leaves "2b", whose leading digits give 2 and so channel index 1. The match
    // is case-sensitive; without one the text is empty, its number is 0 and the index ends at 0.
    const auto channelText = extension.fromFirstOccurrenceOf (getChannelPrefix(), false, false);

    if (numChannels > 1)
    {
        channelIndex = juce::jlimit (0, maxNumChannels - 1, channelText.getIntValue() - 1);

        if (numSplitParts > 0 && extension.isNotEmpty())
            splitIndex = getIndexForLetter ((char) extension.getLastCharacter());
    }
    else if (numSplitParts > 0)
    {
        // The parts of a single-channel monolith are numbered like channels (ch1, ch2, ...),
        // so the part comes from the digits, not from a letter.
        splitIndex = juce::jmax (0, channelText.getIntValue() - 1);
    }
}

//==============================================================================
juce::String MonolithFileLocator::getIdFromValueTree (const juce::ValueTree& sampleMap)
{
    if (sampleMap.hasProperty (Ids::MonolithReference))
        return sampleMap[Ids::MonolithReference].toString();

    return sampleMap[Ids::ID].toString();
}

int MonolithFileLocator::getNumChannelsOfSampleMap (const juce::ValueTree& sampleMap)
{
    return juce::jmax (1, sampleMap.getChildWithName (Ids::sample).getNumChildren());
}

char MonolithFileLocator::getLetterForIndex (int index) noexcept
{
    // -1 stands for no part and gives a zero character, which getFileName() leaves out; 1 gives
    // 'b'.
    if (index == -1)
        return 0;

    if (index < 0)
        return 'a';

    return (char) ('a' + juce::jmin (index, 26));
}

//==============================================================================
juce::String MonolithFileLocator::getFileName() const
{
    juce::String extension (getChannelPrefix());

    // With one channel the number is the part: split index 2 gives "ch3". With several it is the
    // channel, and the part follows as a letter: channel index 1 and split index 2 give "ch2c".
    // The constructor for an existing file reads names back by the same scheme, so both must
    // change together.
    if (numChannels == 1)
    {
        extension << (numSplitParts > 0 ? splitIndex + 1 : 1);
    }
    else
    {
        extension << (channelIndex + 1);

        if (numSplitParts > 0)
            if (const auto letter = getLetterForIndex (splitIndex); letter != 0)
                extension << letter;
    }

    // A "/" in the id would make getChildFile() look in a subfolder.
    return id.replace ("/", "_") + "." + extension;
}

juce::File MonolithFileLocator::getFile (bool mustExist) const
{
    if (sampleDirectories.isEmpty() && ! returnEmptyWhenMissing)
        throw juce::Result::fail ("No sample directory specified");

    const auto fileName = getFileName();

    for (const auto& directory : sampleDirectories)
    {
        const auto candidate = directory.getChildFile (fileName);

        // Without mustExist the first folder wins at once, so the path may not exist yet.
        if (! mustExist || candidate.existsAsFile())
            return candidate;
    }

    if (returnEmptyWhenMissing)
        return {};

    throw juce::Result::fail (fileName + " can't be found");
}

bool MonolithFileLocator::bumpToNextMonolith (bool wrapToNextChannel) noexcept
{
    if (numSplitParts > 0)
    {
        // Parts advance before channels: two channels of two parts run ch1a, ch1b, ch2a, ch2b.
        if (splitIndex < numSplitParts - 1)
        {
            ++splitIndex;
            return true;
        }

        if (numChannels <= 1 || ! wrapToNextChannel)
            return false;

        splitIndex = 0;
    }
    else if (! wrapToNextChannel)
    {
        return false;
    }

    if (channelIndex >= numChannels - 1)
        return false;

    ++channelIndex;
    return true;
}

juce::Array<juce::File> MonolithFileLocator::getAllFiles()
{
    channelIndex = 0;
    splitIndex = 0;

    juce::Array<juce::File> files;
    files.add (getFile (true));

    // PemraMonolithInfo computes its file indexes for this order, parts within channels.
    while (bumpToNextMonolith (true))
        files.addIfNotAlreadyThere (getFile (true));

    return files;
}

void MonolithFileLocator::setSplitCountFromIndex() noexcept
{
    // Split index 3 means four parts, a to d. The count for a single part is 0 and not 1, because
    // with 1 getFileName() would ask for "ch1a" instead of "ch1".
    numSplitParts = splitIndex == 0 ? 0 : splitIndex + 1;
}

} // namespace orvo

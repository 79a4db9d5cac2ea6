#include "tools/monolith/MonolithWriter.h"

#include "engine/foundation/helpers/XmlReader.h"

#include <iostream>

// orvo_monolith <sample map of audio files> <folder of the audio files> <monolith folder> <monolith sample map>
int main (int argc, char* argv[])
{
    if (argc != 5)
    {
        std::cerr << "Usage: orvo_monolith <sample map> <audio folder> <monolith folder> <monolith sample map>" << std::endl;
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    // A sample map from anywhere: JUCE's parser never returns from some texts.
    const auto xml = orvo::XmlReader::parse (cwd.getChildFile (argv[1]));

    if (xml == nullptr)
    {
        std::cerr << "orvo_monolith: " << argv[1] << " is no XML file" << std::endl;
        return 1;
    }

    juce::ValueTree monolithMap;
    const auto result = orvo::MonolithWriter::write (juce::ValueTree::fromXml (*xml), cwd.getChildFile (argv[2]),
                                                     cwd.getChildFile (argv[3]), monolithMap);

    if (result.failed())
    {
        std::cerr << "orvo_monolith: " << result.getErrorMessage() << std::endl;
        return 1;
    }

    if (! cwd.getChildFile (argv[4]).replaceWithText (monolithMap.toXmlString()))
    {
        std::cerr << "orvo_monolith: " << argv[4] << " can't be written" << std::endl;
        return 1;
    }

    return 0;
}

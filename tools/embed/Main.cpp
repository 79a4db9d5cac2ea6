#include "tools/embed/ProjectEmbedder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

// orvo_embed <project folder> <generated source file>
int main (int argc, char* argv[])
{
    if (argc != 3)
    {
        std::cerr << "Usage: orvo_embed <project folder> <generated source file>" << std::endl;
        return 2;
    }

    // The pools that write the pool files run on the engine's message-thread services.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::File projectFolder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File target (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    const auto result = orvo::ProjectEmbedder::writeSourceFile (projectFolder, target);

    if (result.failed())
    {
        std::cerr << "orvo_embed: " << result.getErrorMessage() << std::endl;
        return 1;
    }

    return 0;
}

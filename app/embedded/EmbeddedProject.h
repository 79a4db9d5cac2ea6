#pragma once

#include "app/frontend/EmbeddedResources.h"

#include <juce_data_structures/juce_data_structures.h>

namespace orvo
{

/** The project compiled into the program: the resources that the build tool compressed from
    the project folder, looked up by their resource number.

    The byte tables are generated in the build folder; this header is all the program sees.
*/
struct EmbeddedProject
{
    /** The resource numbers of the embedded data. */
    enum ResourceId
    {
        audioFilePool = 1,      // the pool file of the audio files
        imagePool = 2,          // the pool file of the images
        sampleMapPool = 3,      // the pool file of the sample maps
        midiFilePool = 4,       // the pool file of the MIDI files
        factoryUserPresets = 5, // the factory user presets, compressed with the user-preset dictionary
        externalFiles = 6,      // the external-files tree, compressed with the script dictionary
        moduleTreePreset = 8    // the module-tree preset, compressed with the preset dictionary
    };

    /** The compressed bytes of a resource; empty when the project has none of that number. */
    static juce::MemoryBlock getResource (int id);

    /** The module-tree preset expanded; an invalid tree when it is missing or can't be expanded. */
    static juce::ValueTree getModuleTreePreset();

    /** The external-files tree expanded; an invalid tree when the project has none. */
    static juce::ValueTree getExternalFiles();

    /** The external files, the pool files and the factory user presets, as the instrument
        processor takes them; a resource the program lacks stays empty.
    */
    static EmbeddedResources getResources();
};

} // namespace orvo

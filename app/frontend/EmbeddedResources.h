#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <array>

namespace orvo
{

class MainController;

/** The project data besides the module tree that the instrument processor is built from:
    the expanded external-files tree, the pool files of the four resource pools and the
    compressed factory user presets.

    The program fills it from the project compiled into it; the build tool writes the same
    trees. Tests build processors without it.
*/
struct EmbeddedResources
{
    /** The four pools, indexed by their sub-directory type (audio files 0, images 1, sample
        maps 2, MIDI files 3).
    */
    static constexpr int numPools = 4;

    /** The external-files tree ("ExternalFiles"), expanded: children by the ids below and the
        front-end file handler's "Networks".
    */
    juce::ValueTree externalFiles;

    /** Each pool's pool-file bytes; an empty block is a pool the program carries no data of. */
    std::array<juce::MemoryBlock, (size_t) numPools> pools;

    /** The factory user presets as a compressed "UserPresets" tree; empty when there are none. */
    juce::MemoryBlock factoryUserPresets;

    /** Hands the resources to the controller, in the order the instrument is built: the
        factory user presets (written only when the user-preset folder does not exist yet),
        the four pools (from their bytes here or, when those are missing, from their pool
        files), then the networks, scripts, fonts, markdown pages, web-view resources and
        default preset of the external files. A pool with neither sets the overlay state 8
        with "The file " + name + " can't be found."; other failures go to the console.
        Message thread, before the module tree is built.
    */
    void restore (MainController& mc) const;

    static constexpr const char* missingFileStart = "The file ";
    static constexpr const char* missingFileEnd = " can't be found.";

    static inline const juce::Identifier externalFilesId { "ExternalFiles" };
    static inline const juce::Identifier defaultPresetId { "DefaultPreset" };
};

} // namespace orvo

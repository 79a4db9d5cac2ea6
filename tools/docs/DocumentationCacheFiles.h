#pragma once

#include <juce_core/juce_core.h>

namespace orvo::DocumentationCacheFiles
{
    /** The files of a documentation cache folder; the two ".dat" files are zstd frames of a
        value tree made without dictionary at this level.
    */
    inline const juce::String content ("content.dat");
    inline const juce::String images ("images.dat");
    inline const juce::String hash ("hash.json");
    inline const juce::String temp ("temp.dat");

    inline constexpr int compressionLevel = 19;
}

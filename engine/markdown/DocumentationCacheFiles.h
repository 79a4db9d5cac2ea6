#pragma once

#include <juce_core/juce_core.h>

#include <limits>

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

    /** A number of a cache tree as an int. The trees are outside input, and var's own
        conversion of a fraction beyond the int range is undefined: such numbers are held at
        the range's ends, and a missing or not-a-number value gives the fallback.
    */
    inline int readInt (const juce::var& v, int fallback)
    {
        if (v.isVoid() || v.isUndefined())
            return fallback;

        if (v.isDouble() || v.isInt64())
        {
            const auto d = (double) v;

            if (d != d)
                return fallback;

            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), d);
        }

        return (int) v;
    }
}

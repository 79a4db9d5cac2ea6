#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The project's names as the per-user folders use them.

    The front end's metadata sets them once at start-up; until then the defaults hold. The file
    handlers read them to find the product's application-data folder.
*/
struct ProjectInfo
{
    juce::String companyName { "Varno Audio" };
    juce::String productName { "Varno Audio Instrument" };

    /** The product's version text; user presets store it. */
    juce::String versionString { "1.0.0" };

    /** The key of the project's expansion data (empty when none is set). It ships inside the
        product, so it only serves the stored format and must never be logged or shown.
    */
    juce::String expansionKey;

    /** A copy of the current record; any thread. */
    static ProjectInfo get();

    /** Replaces the current record; any thread. */
    static void set (const ProjectInfo& newInfo);
};

} // namespace orvo

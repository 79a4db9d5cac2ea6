#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** The product's metadata: its names, its version texts and the key of its expansion data.

    The names and the version are compiled in; the per-user folders, user presets, the host
    state and the about texts read them through the static accessors. The record can be
    replaced as a whole (tests and the file handlers do), and then the accessors answer from
    the new record.

    The expansion key is never compiled into the product: it is a run-time setting, read once
    from the environment variable "ORVO_EXPANSION_KEY" (empty when that is not set). It is a
    secret, so nothing may write it to a log, the console or a settings file, nor show it
    unmasked.
*/
struct ProjectInfo
{
    juce::String companyName { "Varno Audio" };
    juce::String productName { "Varno Audio Instrument" };

    /** The product's version text; user presets store it. */
    juce::String versionString { "1.0.0" };

    /** The key of the expansion data. A record made in code starts without one; the current
        record starts with the key from the environment.
    */
    juce::String expansionKey;

    /** The kind of expansions the project supports: "Disabled", "FilesOnly", "Encrypted",
        "Full" or "Custom". In "Full" every expansion carries a whole instrument.
    */
    juce::String expansionType { "Disabled" };

    /** The environment variable that holds the expansion key. */
    static constexpr const char* expansionKeyVariable = "ORVO_EXPANSION_KEY";

    /** The version of the framework the product is built on. */
    static constexpr const char* frameworkVersion = "4.1.0";

    //==============================================================================
    /** A copy of the current record; any thread. */
    static ProjectInfo get();

    /** Replaces the current record; any thread. */
    static void set (const ProjectInfo& newInfo);

    //==============================================================================
    static juce::String getProductName();
    static juce::String getCompanyName();
    static juce::String getVersionString();
    static juce::String getFrameworkVersion();
    static juce::String getExpansionType();

    /** The current record's expansion key: the environment's, unless a record with another
        key was set. Empty when none is set.
    */
    static juce::String getExpansionKey();
};

} // namespace orvo

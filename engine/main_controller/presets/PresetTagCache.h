#pragma once

#include "engine/main_controller/presets/UserPresetHandler.h"

namespace orvo
{

/** The tags of every preset file below a root folder, read once and kept until the folder
    changes or a rebuild is forced.

    One exists per process, shared by all user-preset handlers; the preset browser filters its
    list with it.
*/
class MainController::UserPresetHandler::PresetTagCache
{
public:
    struct Entry
    {
        juce::int64 hash = 0;
        juce::Array<juce::Identifier> tags;
        bool shouldShow = false;
    };

    PresetTagCache() = default;

    /** A different folder marks the cache for a rebuild. */
    void setRootFolder (const juce::File& newRoot);

    juce::File getRootFolder() const;

    /** Reads the tags of every preset file below the root when forced or when the root changed. */
    void buildCache (bool force);

    bool isDirty() const;

    /** The tags of a preset file; empty when the file is not in the cache. */
    juce::Array<juce::Identifier> getTags (const juce::File& presetFile) const;

    int getNumEntries() const;

private:
    mutable juce::CriticalSection lock;
    juce::File root;
    juce::Array<Entry> entries;
    bool dirty = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetTagCache)
};

} // namespace orvo

/*
 * Maps preset files to their tags by a hash of the path, so that a lookup reads no file. Another
 * root only marks the cache dirty: lookups answer from the old entries until buildCache() runs.
 */
#include "engine/main_controller/presets/PresetTagCache.h"

#include "engine/project/presets/UserPresetHelpers.h"

namespace orvo
{

using TagCache = MainController::UserPresetHandler::PresetTagCache;

void TagCache::setRootFolder (const juce::File& newRoot)
{
    const juce::ScopedLock sl (lock);

    if (newRoot != root)
    {
        root = newRoot;
        dirty = true;
    }
}

juce::File TagCache::getRootFolder() const
{
    const juce::ScopedLock sl (lock);
    return root;
}

bool TagCache::isDirty() const
{
    const juce::ScopedLock sl (lock);
    return dirty;
}

void TagCache::buildCache (bool force)
{
    // Held through the whole scan, so lookups from other threads wait and never see a half-filled
    // list.
    const juce::ScopedLock sl (lock);

    // Tags edited under an unchanged root are picked up only with force.
    if (! force && ! dirty)
        return;

    entries.clearQuick();

    const auto readTags = UserPresetHelpers::getNoteAndTagAccess().readTags;

    for (const auto& f : UserPresetHelpers::findPresetFiles (root, true))
    {
        Entry e;
        e.hash = f.hashCode64();

        // An empty string is skipped because a juce::Identifier must not be empty.
        if (readTags)
            for (const auto& t : readTags (f))
                if (t.isNotEmpty())
                    e.tags.add (juce::Identifier (t));

        entries.add (std::move (e));
    }

    dirty = false;
}

juce::Array<juce::Identifier> TagCache::getTags (const juce::File& presetFile) const
{
    const juce::ScopedLock sl (lock);
    const auto hash = presetFile.hashCode64();

    for (const auto& e : entries)
        if (e.hash == hash)
            return e.tags;

    // An untagged file gives the same empty answer.
    return {};
}

int TagCache::getNumEntries() const
{
    const juce::ScopedLock sl (lock);
    return entries.size();
}

} // namespace orvo

/*
 * Drives the tag cache with one temporary folder holding a single preset, whose tags come from a
 * counting callback instead of a file read. The counter tells a build that scans from one that
 * returns early. The reader is a global hook, so it is emptied at the end to keep later tests from
 * calling a lambda that refers to a local variable.
 */
#include "tests/engine/main_controller/support/PresetsTestModules.h"
#include "engine/main_controller/presets/PresetTagCache.h"
#include "engine/project/presets/UserPresetHelpers.h"

#include <gtest/gtest.h>

using namespace orvo;
using namespace orvo::testing;

namespace
{

TEST (PresetTagCache, ReadsTagsOnceUntilTheRootChangesOrARebuildIsForced)
{
    PresetsTestController mc;
    auto& cache = mc.getUserPresetHandler().getTagCache();

    juce::TemporaryFile tempFolder;
    const auto folder = tempFolder.getFile();
    const auto preset = folder.getChildFile ("Tagged.preset");
    preset.create();

    int numReads = 0;
    UserPresetHelpers::NoteAndTagAccess access;
    access.readTags = [&numReads] (const juce::File&) { ++numReads; return juce::StringArray ("Bass", "Dark"); };
    UserPresetHelpers::setNoteAndTagAccess (access);

    cache.setRootFolder (folder);
    EXPECT_TRUE (cache.isDirty());

    cache.buildCache (false);
    cache.buildCache (false);

    EXPECT_EQ (numReads, 1);
    EXPECT_FALSE (cache.isDirty());
    EXPECT_EQ (cache.getTags (preset), juce::Array<juce::Identifier> ("Bass", "Dark"));
    EXPECT_TRUE (cache.getTags (folder.getChildFile ("Other.preset")).isEmpty());

    cache.buildCache (true);
    EXPECT_EQ (numReads, 2);

    // Setting the root it already has keeps the cache valid, while another folder, here the
    // parent, marks it dirty.
    cache.setRootFolder (folder);
    EXPECT_FALSE (cache.isDirty());
    cache.setRootFolder (folder.getParentDirectory());
    EXPECT_TRUE (cache.isDirty());

    // The cache is one per process: a second controller's handler shares it.
    PresetsTestController other;
    EXPECT_EQ (&other.getUserPresetHandler().getTagCache(), &cache);

    UserPresetHelpers::setNoteAndTagAccess ({});
    folder.deleteRecursively();
}

} // namespace

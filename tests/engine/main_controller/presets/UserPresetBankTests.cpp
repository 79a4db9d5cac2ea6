#include "engine/main_controller/presets/PresetCollection.h"
#include "engine/main_controller/presets/UserPresetBank.h"

#include <gtest/gtest.h>

namespace orvo
{

// A bank is outside data: juce::File climbed a preset path 25,000 folders deep once per folder,
// recursively, and overflowed the stack. The import refuses it before any walk and names it.
TEST (UserPresetBank, APresetPathTooDeepToWalkIsRefusedBeforeAnythingIsWritten)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("UserPresetBankTests-" + juce::Uuid().toString());
    root.createDirectory();

    const auto path = juce::String::repeatedString ("a/", 25000) + "Deep.preset";

    juce::ValueTree bank (PresetCollection::collectionType);
    bank.appendChild (juce::ValueTree ("Preset").setProperty (PresetCollection::filePathProperty, path, nullptr), nullptr);

    const auto result = UserPresetBank::importBank (root, bank);

    EXPECT_EQ ((int) result["count"], 0);
    EXPECT_EQ (result["error"].toString(), "presetPathTooDeep");
    EXPECT_EQ (result["presetPath"].toString(), path);
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories + juce::File::ignoreHiddenFiles), 0);

    root.deleteRecursively();
}

} // namespace orvo

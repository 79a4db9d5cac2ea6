/*
 * Replaces the global ProjectInfo while an object of this type lives, so that the folders looked
 * up through FrontendHandler belong to one test, then deletes them and restores the old info.
 */
#pragma once

#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"

namespace orvo
{

/** An application-data folder of its own, with the product name and expansion key of the test. */
struct ScopedWavetableAppData
{
    static constexpr const char* productName = "Test Product";

    explicit ScopedWavetableAppData (const juce::String& key = {})
    {
        auto info = previous;
        // The random part keeps test runs from sharing a folder.
        info.companyName = "orvo-wavetable-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64());
        info.productName = productName;
        info.expansionKey = key;
        ProjectInfo::set (info);
        getAudioFolder().createDirectory();
        FrontendHandler::getSampleLocation().createDirectory();
    }

    ~ScopedWavetableAppData()
    {
        // Deletion goes first, while the test's info still decides the path.
        FrontendHandler::getAppDataDirectory().getParentDirectory().deleteRecursively();
        ProjectInfo::set (previous);
    }

    void setKey (const juce::String& key)
    {
        auto info = ProjectInfo::get();
        info.expansionKey = key;
        ProjectInfo::set (info);
    }

    static juce::File getAudioFolder()  { return FrontendHandler::getAppDataDirectory().getChildFile ("AudioFiles"); }
    static juce::File getMapFile()      { return FrontendHandler::getSampleLocation().getChildFile ("wavetables.vwm"); }

    // Initialised before the constructor body runs, so it holds the info from before the change.
    const ProjectInfo previous = ProjectInfo::get();
};

} // namespace orvo

#pragma once

#include "engine/project/files/FileHandlerBase.h"

namespace orvo
{

/** The file handler of a project folder on disk: its sub-directories lie directly below the
    project folder (or where their redirect files point).

    Besides the folders it runs the project checks of the sample maps: that every map's "ID"
    matches its file and that the samples it names are installed.
*/
class ProjectHandler  : public FileHandlerBase
{
public:
    explicit ProjectHandler (MainController* mc);
    ~ProjectHandler() override;

    juce::File getRootFolder() const override;

    /** Makes the folder the project's root; an invalid file clears it. */
    void setWorkingProject (const juce::File& projectFolder);

    juce::String getDefaultUserPresetName() const override;
    void setDefaultUserPresetName (const juce::String& name);

    //==============================================================================
    /** The "ID" a sample-map file must carry: its path below the sample-map folder without
        the extension, "/"-separated.
    */
    juce::String getExpectedSampleMapId (const juce::File& sampleMapFile) const;

    /** Reads every "*.xml;*.XML" file of the sample-map folder; the first map whose "ID" does
        not match its file is reported in a "Mismatching SampleMap ID" window and fails the
        result.
    */
    juce::Result checkSampleMapIds();

    static constexpr const char* mismatchingIdTitle = "Mismatching SampleMap ID";

private:
    mutable juce::CriticalSection lock;
    juce::File root;
    juce::String defaultUserPreset;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectHandler)
};

} // namespace orvo

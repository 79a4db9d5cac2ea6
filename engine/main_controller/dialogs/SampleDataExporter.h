#pragma once

#include "engine/main_controller/ControlledObject.h"
#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"
#include "engine/sampler/archive/PemraArchiver.h"

#include <memory>

namespace orvo
{

class FileHandlerBase;
class ModalBaseWindow;

/** The dialog that packages the monolith sample files of the factory content or of one
    installed expansion into a multi-part sample archive (".vr1") for distribution.

    The options are chosen in the dialog; the background thread collects the monolith
    channel files of every monolith sample map, assembles the metadata and hands both to the
    codec's archiver. A message window reports the outcome, and a failed export writes the
    archiver's log to "PEMRALog.txt" on the desktop.
*/
class SampleDataExporter  : public DialogWindowWithBackgroundThread,
                            public pemra::PemraArchiver::Listener,
                            public ControlledObject
{
public:
    static constexpr const char* dialogTitle = "Export Samples";
    static constexpr const char* formatBoxId = "format";
    static constexpr const char* splitBoxId = "split";
    static constexpr const char* supportFullBoxId = "supportFull";
    static constexpr const char* expansionsBoxId = "expansions";
    static constexpr const char* resumeBoxId = "resume";
    static constexpr const char* vxiChooserName = "VXI File";
    static constexpr const char* targetChooserName = "Target directory";
    static constexpr const char* progressBarName = "Total Progress";
    static constexpr const char* factoryContentItem = "Factory Content Samples";

    static constexpr const char* errorTitle = "Export Error";
    static constexpr const char* successTitle = "Samples successfully exported";
    static constexpr const char* successText = "All samples were exported without errors";
    static constexpr const char* logFileName = "PEMRALog.txt";
    static constexpr const char* noArchiveWrittenText = "No archive was written to ";

    static constexpr juce::int64 megabyte = 1048576;

    /** The dialog for the controller of the window that shows it. */
    explicit SampleDataExporter (ModalBaseWindow* mbw);
    ~SampleDataExporter() override;

    //==============================================================================
    /** Takes the current choices for the job, which never reads the controls itself. */
    bool checkConditionsBeforeStartingThread() override;

    void run() override;
    void threadFinished() override;

    //==============================================================================
    /** The archive's first part (for the choices taken last): in the chosen target folder, named after the product and its
        version, or after the chosen expansion.
    */
    juce::File getTargetFile() const;

    /** The existing channel files of every monolith sample map of the chosen content, sorted
        by path; empty after a sample map failed to load (reported as a critical error).
    */
    juce::Array<juce::File> collectMonoliths();

    /** The archive's metadata as a one-line JSON text. */
    juce::String createMetadata();

    /** The part size of the chosen "split" item in bytes. */
    juce::int64 getPartSize() const;

    /** The name of the chosen expansion; empty for the factory content. */
    juce::String getExpansionName() const;

    int getNumCollectedFiles() const noexcept                  { return numCollectedFiles; }
    const juce::String& getLogText() const noexcept             { return logText; }
    const juce::String& getErrorText() const noexcept           { return errorText; }

    /** Where a failed export writes its log; the user's desktop unless changed. */
    void setLogFile (const juce::File& newLogFile)              { logFile = newLogFile; }

    //==============================================================================
    void showStatus (const juce::String& message) override;
    void reportError (const juce::String& message) override;

private:
    /** The dialog's controls as they were when "OK" was pressed. */
    struct Choices
    {
        int formatIndex = 0;
        int splitIndex = 0;
        bool supportFullDynamics = false;
        juce::String expansionName;
        juce::File vxiFile;
        juce::File targetFolder;
    };

    void storeChoices();
    FileHandlerBase& getChosenFileHandler();
    juce::String readVxiName (const juce::File& vxiFile);

    Choices choices;
    juce::String logText;
    juce::String errorText;

    std::unique_ptr<juce::FilenameComponent> vxiChooser;
    std::unique_ptr<juce::FilenameComponent> targetChooser;
    std::unique_ptr<juce::ProgressBar> totalProgressBar;

    double totalProgress = 0.0;
    int numCollectedFiles = 0;

    juce::File logFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleDataExporter)
};

} // namespace orvo

#pragma once

#include "engine/main_controller/dialogs/DialogWindowWithBackgroundThread.h"
#include "engine/sampler/archive/PemraArchiver.h"

#include <memory>

namespace orvo
{

class MainController;
class ModalBaseWindow;

/** The dialog with which a user installs the instrument's samples from a downloaded sample
    archive (".vr1").

    It asks for the archive and the target folder, extracts the archive on its background
    thread through the codec's archiver, points the instrument's sample folder to the target
    and reloads the samples. The missing-samples overlay of the front end opens it.
*/
class SampleDataImporter  : public DialogWindowWithBackgroundThread,
                            public pemra::PemraArchiver::Listener
{
public:
    static constexpr const char* dialogTitle = "Install Sample Archive";
    static constexpr const char* archiveChooserName = "Sample Archive Location";
    static constexpr const char* folderChooserName = "Sample Folder";
    static constexpr const char* overwriteBoxId = "overwrite";
    static constexpr const char* deleteArchiveBoxId = "deleteArchive";
    static constexpr const char* progressBarName = "Total Progress";

    static constexpr const char* chooseArchiveTitle = "Choose the Sample Archive";
    static constexpr const char* chooseFolderTitle = "Choose the Sample location folder";
    static constexpr const char* chooseFolderText = "Please select the location where you want to install the samples";
    static constexpr const char* noArchiveTitle = "No Sample Archive selected";
    static constexpr const char* noFolderTitle = "No Sample Location selected";
    static constexpr const char* importedTitle = "Samples imported";
    static constexpr const char* importedText = "All samples were imported successfully. Please relaunch the instrument.";
    static constexpr const char* installErrorTitle = "Error during sample installation";
    static constexpr const char* invalidTargetText = "You haven't specified a valid target directory";
    static constexpr const char* cancelledText = "User pressed cancel";
    static constexpr const char* extractionFailedText = "Something went wrong during extraction";
    static constexpr const char* linkFailedText = "The samples were extracted, but the sample folder could not be set to them.";

    /** Asks for the archive and the target folder with message windows and native choosers,
        then builds the dialog for the window's controller.
    */
    explicit SampleDataImporter (ModalBaseWindow* mbw);

    /** Builds the dialog for an archive and a target folder chosen beforehand, without asking. */
    SampleDataImporter (ModalBaseWindow* mbw, const juce::File& archiveToUse, const juce::File& targetFolder);

    ~SampleDataImporter() override;

    //==============================================================================
    bool checkConditionsBeforeStartingThread() override;
    void run() override;
    void threadFinished() override;

    //==============================================================================
    /** "Please select the " + product + " Resources 1.0.0.vr1 file that you've downloaded". */
    static juce::String getChooseArchiveText();

    juce::File getArchiveFile() const;
    juce::File getTargetFolder() const;

    const juce::Result& getResult() const noexcept          { return result; }
    const juce::String& getErrorText() const noexcept       { return errorText; }

    //==============================================================================
    void showStatus (const juce::String& message) override;
    void reportError (const juce::String& message) override;

private:
    void buildContent (const juce::File& targetFolder);

    MainController* mainController = nullptr;

    juce::Result result { juce::Result::ok() };
    juce::String errorText;
    juce::File archiveFile;

    // The choices as they were when "OK" was pressed; the job reads these, not the controls.
    juce::File chosenTargetFolder;
    int chosenOverwriteMode = 0;

    std::unique_ptr<juce::FilenameComponent> archiveChooser;
    std::unique_ptr<juce::FilenameComponent> folderChooser;
    std::unique_ptr<juce::ProgressBar> totalProgressBar;
    std::unique_ptr<juce::ProgressBar> partProgressBar;

    double partProgress = 0.0;
    double totalProgress = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleDataImporter)
};

} // namespace orvo

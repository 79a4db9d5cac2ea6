#include "engine/main_controller/dialogs/SampleDataImporter.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/ui/MessageWithIcon.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace orvo
{

namespace
{
    constexpr int chooserWidth = 300;
    constexpr int chooserHeight = 24;

    /** The combo box item of "deleteArchive" that deletes the archive. */
    constexpr int deleteArchiveYesIndex = 1;

    MainController* getControllerOf (ModalBaseWindow* mbw)
    {
        return mbw != nullptr ? mbw->getMainController() : nullptr;
    }
}

//==============================================================================
SampleDataImporter::SampleDataImporter (ModalBaseWindow* mbw)
    : DialogWindowWithBackgroundThread (dialogTitle, false, getControllerOf (mbw)),
      mainController (getControllerOf (mbw))
{
    juce::File targetFolder;

    MessageWithIcon::showMessageWindow (chooseArchiveTitle, getChooseArchiveText(), MessageWithIcon::Info);

   #if JUCE_MODAL_LOOPS_PERMITTED
    {
        juce::FileChooser chooser (chooseArchiveTitle, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.vr1", true);

        if (chooser.browseForFileToOpen())
            archiveFile = chooser.getResult();
    }
   #endif

    MessageWithIcon::showMessageWindow (chooseFolderTitle, chooseFolderText, MessageWithIcon::Info);

   #if JUCE_MODAL_LOOPS_PERMITTED
    {
        juce::FileChooser chooser (chooseFolderTitle, getDefaultSampleLocation(), {}, true);

        if (chooser.browseForDirectory())
            targetFolder = chooser.getResult();
    }
   #endif

    buildContent (targetFolder);
}

SampleDataImporter::SampleDataImporter (ModalBaseWindow* mbw, const juce::File& archiveToUse, const juce::File& targetFolder)
    : DialogWindowWithBackgroundThread (dialogTitle, false, getControllerOf (mbw)),
      mainController (getControllerOf (mbw)),
      archiveFile (archiveToUse)
{
    buildContent (targetFolder);
}

SampleDataImporter::~SampleDataImporter()
{
    // The job writes the progress values and the result.
    stopThread();

    // The window lays its custom components out again while it is taken apart; they are
    // members of this class and die first.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

void SampleDataImporter::buildContent (const juce::File& targetFolder)
{
    archiveChooser = std::make_unique<juce::FilenameComponent> (archiveChooserName, archiveFile, true, false, false,
                                                                "*.vr1", juce::String(), chooseArchiveTitle);
    archiveChooser->setSize (chooserWidth, chooserHeight);
    addCustomComponent (archiveChooser.get());

    folderChooser = std::make_unique<juce::FilenameComponent> (folderChooserName, targetFolder, true, true, true,
                                                               juce::String(), juce::String(), chooseFolderTitle);
    folderChooser->setSize (chooserWidth, chooserHeight);
    addCustomComponent (folderChooser.get());

    addComboBox (overwriteBoxId, { "Overwrite if newer", "Leave existing files", "Force overwrite" }, "Overwrite existing samples");
    addComboBox (deleteArchiveBoxId, { "No", "Yes" }, "Delete Sample Archive after extraction");

    totalProgressBar = std::make_unique<juce::ProgressBar> (totalProgress);
    totalProgressBar->setName (progressBarName);
    totalProgressBar->setSize (chooserWidth, chooserHeight);
    addCustomComponent (totalProgressBar.get());

    // Written by the archiver, never shown.
    partProgressBar = std::make_unique<juce::ProgressBar> (partProgress);

    addBasicComponents (true);
    chosenTargetFolder = targetFolder;

    if (archiveFile.existsAsFile() && targetFolder.isDirectory())
        showStatusMessage ("Press OK to extract the samples");
    else if (! archiveFile.existsAsFile())
        showStatusMessage ("Please choose the Sample Archive file");
    else
        showStatusMessage ("Please choose the target directory");
}

//==============================================================================
juce::String SampleDataImporter::getChooseArchiveText()
{
    return "Please select the " + ProjectInfo::getProductName() + " Resources " + "1.0.0" + ".vr1 file that you've downloaded";
}

juce::File SampleDataImporter::getArchiveFile() const
{
    return archiveChooser->getCurrentFile();
}

juce::File SampleDataImporter::getTargetFolder() const
{
    return folderChooser->getCurrentFile();
}

//==============================================================================
bool SampleDataImporter::checkConditionsBeforeStartingThread()
{
    archiveFile = getArchiveFile();
    chosenTargetFolder = getTargetFolder();
    chosenOverwriteMode = getComboBoxComponent (overwriteBoxId)->getSelectedItemIndex();

    if (! archiveFile.existsAsFile())
    {
        MessageWithIcon::showMessageWindow (noArchiveTitle, getChooseArchiveText(), MessageWithIcon::Warning);
        return false;
    }

    if (! chosenTargetFolder.isDirectory())
    {
        MessageWithIcon::showMessageWindow (noFolderTitle, chooseFolderText, MessageWithIcon::Warning);
        return false;
    }

    return true;
}

void SampleDataImporter::run()
{
    const auto targetFolder = chosenTargetFolder;

    if (! targetFolder.isDirectory())
    {
        result = juce::Result::fail (invalidTargetText);
        return;
    }

    result = juce::Result::fail (cancelledText);

    showStatusMessage ("Reading metadata");
    pemra::PemraArchiver archiver (getCurrentThread());
    archiver.setListener (this);
    archiver.readMetadataText (archiveFile);

    showStatusMessage ("Importing Samples");

    pemra::PemraArchiver::ExtractionOptions options;
    options.overwriteMode = chosenOverwriteMode;
    options.supportFullDynamics = false;
    options.archiveFile = archiveFile;
    options.targetDirectory = targetFolder;
    options.fileProgress = &getProgressCounter();
    options.partProgress = &partProgress;
    options.totalProgress = &totalProgress;

    // The sample folder is linked in threadFinished(): linking may ask the user.
    if (archiver.extractSampleData (options))
    {
        result = juce::Result::ok();
    }
    else
    {
        result = juce::Result::fail (extractionFailedText);
    }
}

void SampleDataImporter::threadFinished()
{
    if (errorText.isNotEmpty())
    {
        MessageWithIcon::showMessageWindow (installErrorTitle, errorText, MessageWithIcon::Info);
        return;
    }

    if (result.wasOk() && ! FrontendHandler::setSampleLocation (chosenTargetFolder))
        result = juce::Result::fail (linkFailedText);

    if (result.failed())
    {
        MessageWithIcon::showMessageWindow (installErrorTitle, result.getErrorMessage(), MessageWithIcon::Info);
        return;
    }

    MessageWithIcon::showMessageWindow (importedTitle, importedText, MessageWithIcon::Info);

    if (mainController != nullptr)
    {
        // The front end's processor keeps its samples-found flag in its global settings.
        if (auto* settings = dynamic_cast<GlobalSettingManager*> (mainController))
            settings->setAllSamplesFound (true);

        if (auto* processor = dynamic_cast<juce::AudioProcessor*> (mainController))
            processor->suspendProcessing (false);

        mainController->getSampleManager().preloadEverything();
    }

    if (getComboBoxComponent (deleteArchiveBoxId)->getSelectedItemIndex() == deleteArchiveYesIndex)
        for (const auto& part : pemra::PemraArchiver::getExistingPartFiles (archiveFile))
            part.deleteFile();
}

//==============================================================================
void SampleDataImporter::showStatus (const juce::String& message)
{
    showStatusMessage (message);
}

void SampleDataImporter::reportError (const juce::String& message)
{
    showStatusMessage (message);
    errorText = message;
}

} // namespace orvo

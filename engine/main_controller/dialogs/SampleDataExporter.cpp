#include "engine/main_controller/dialogs/SampleDataExporter.h"

#include "engine/foundation/helpers/XmlReader.h"
#include "engine/foundation/valuetree/ValueTreeReader.h"
#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/dialogs/ModalBaseWindow.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/main_controller/settings/SettingIds.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"

namespace orvo
{

namespace
{
    const juce::Identifier nameId ("Name");
    const juce::Identifier versionId ("Version");
    const juce::Identifier companyId ("Company");
    const juce::Identifier expansionId ("Expansion");
    const juce::Identifier vxiNameId ("VxiName");
    const juce::Identifier bitDepthId ("BitDepth");
    const juce::Identifier expansionInfoId ("ExpansionInfo");

    constexpr int chooserWidth = 300;
    constexpr int chooserHeight = 24;
    constexpr int jsonDecimalPlaces = 15;
    constexpr int fullDynamicsBitDepth = 24;
    constexpr int reducedBitDepth = 16;

    const int splitSizesInMegabytes[] = { 500, 1000, 1500, 2000 };

    bool isFullDynamicsSettingOn (MainController* mc)
    {
        if (auto* gsm = dynamic_cast<GlobalSettingManager*> (mc))
            if (auto* data = gsm->getSettingsObject())
                return OrvoSettings::Data::isSettingOn (data->getSetting (OrvoSettings::KeyIds::SupportFullDynamicsPEMRA));

        return false;
    }
}

//==============================================================================
SampleDataExporter::SampleDataExporter (ModalBaseWindow* mbw)
    : DialogWindowWithBackgroundThread (dialogTitle, false, mbw != nullptr ? mbw->getMainController() : nullptr),
      ControlledObject (mbw != nullptr ? mbw->getMainController() : nullptr),
      logFile (juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getChildFile (logFileName))
{
    jassert (getMainController() != nullptr);

    addComboBox (formatBoxId, { "VR Archive (custom FLAC)" }, "Output format");
    addComboBox (splitBoxId, { "500 MB", "1 GB", "1.5 GB", "2 GB" }, "Split archive size");
    addComboBox (supportFullBoxId, { "Yes", "No" }, "Support Full Dynamics range");

    if (! isFullDynamicsSettingOn (getMainController()))
        getComboBoxComponent (supportFullBoxId)->setSelectedItemIndex (1, juce::dontSendNotification);

    juce::StringArray expansionNames (factoryContentItem);
    auto& handler = getMainController()->getExpansionHandler();
    auto* current = handler.getCurrentExpansion();
    int currentIndex = 0;

    for (int i = 0; i < handler.getNumExpansions(); ++i)
    {
        auto* e = handler.getExpansion (i);
        expansionNames.add (e->getName());

        if (e == current)
            currentIndex = i + 1;
    }

    addComboBox (expansionsBoxId, expansionNames, "Select expansion to export");
    getComboBoxComponent (expansionsBoxId)->setSelectedItemIndex (currentIndex, juce::dontSendNotification);

    addComboBox (resumeBoxId, { "Yes", "No" }, "Resume on existing archive");

    vxiChooser = std::make_unique<juce::FilenameComponent> (vxiChooserName, juce::File(), false, false, false,
                                                            "*.vxi", juce::String(), "Choose optional VXI file to embed");
    vxiChooser->setSize (chooserWidth, chooserHeight);
    addCustomComponent (vxiChooser.get());

    targetChooser = std::make_unique<juce::FilenameComponent> (targetChooserName, juce::File(), true, true, true,
                                                               juce::String(), juce::String(), "Choose export directory");
    targetChooser->setSize (chooserWidth, chooserHeight);
    addCustomComponent (targetChooser.get());

    totalProgressBar = std::make_unique<juce::ProgressBar> (totalProgress);
    totalProgressBar->setName (progressBarName);
    totalProgressBar->setSize (chooserWidth, chooserHeight);
    addCustomComponent (totalProgressBar.get());

    addBasicComponents (true);
    storeChoices();
    showStatusMessage ("Select the target file and press OK");
}

SampleDataExporter::~SampleDataExporter()
{
    // The job reads the choosers and writes the progress value.
    stopThread();

    // The window lays its custom components out again while it is taken apart; they are
    // members of this class and die first.
    while (getNumCustomComponents() > 0)
        removeCustomComponent (0);
}

//==============================================================================
juce::String SampleDataExporter::getExpansionName() const
{
    return choices.expansionName;
}

void SampleDataExporter::storeChoices()
{
    auto* expansions = getComboBoxComponent (expansionsBoxId);

    choices.formatIndex = getComboBoxComponent (formatBoxId)->getSelectedItemIndex();
    choices.splitIndex = getComboBoxComponent (splitBoxId)->getSelectedItemIndex();
    choices.supportFullDynamics = getComboBoxComponent (supportFullBoxId)->getSelectedItemIndex() == 0;
    choices.expansionName = expansions->getSelectedItemIndex() > 0 ? expansions->getText() : juce::String();
    choices.vxiFile = vxiChooser->getCurrentFile();
    choices.targetFolder = targetChooser->getCurrentFile();
}

bool SampleDataExporter::checkConditionsBeforeStartingThread()
{
    storeChoices();
    return true;
}

FileHandlerBase& SampleDataExporter::getChosenFileHandler()
{
    auto* mc = getMainController();

    if (auto* e = mc->getExpansionHandler().getExpansionFromName (getExpansionName()))
        return *e;

    return mc->getSampleManager().getFileHandler();
}

juce::int64 SampleDataExporter::getPartSize() const
{
    const auto index = juce::jlimit (0, (int) juce::numElementsInArray (splitSizesInMegabytes) - 1, choices.splitIndex);
    return megabyte * splitSizesInMegabytes[index];
}

juce::File SampleDataExporter::getTargetFile() const
{
    const auto folder = choices.targetFolder;
    const auto expansion = getExpansionName();

    if (expansion.isNotEmpty())
        return folder.getChildFile (expansion + "_Samples.vr1");

    return folder.getChildFile (ProjectInfo::getProductName() + "_" + ProjectInfo::getVersionString().replace (".", "_")
                                + "_Samples.vr1");
}

//==============================================================================
juce::Array<juce::File> SampleDataExporter::collectMonoliths()
{
    auto& handler = getChosenFileHandler();
    const auto sampleFolder = handler.getSubDirectory (FileHandlerBase::Samples);
    auto& pool = handler.getPoolCollection().getSampleMapPool();

    juce::Array<juce::File> files;

    for (int i = 0; i < pool.getNumLoadedFiles(); ++i)
    {
        try
        {
            auto entry = pool.loadFromReference (pool.getReferenceForLoadedFile (i));
            auto* map = entry.getData();

            if (map == nullptr)
                continue;

            MonolithFileLocator locator (*map, { sampleFolder });

            if (! locator.isMonolith())
                continue;

            locator.setReturnEmptyWhenMissing (true);

            for (const auto& f : locator.getAllFiles())
                if (f.existsAsFile())
                    files.addIfNotAlreadyThere (f);
        }
        catch (const juce::Result& r)
        {
            reportError (r.getErrorMessage());
            numCollectedFiles = 0;
            return {};
        }
    }

    files.sort();
    numCollectedFiles = files.size();
    return files;
}

juce::String SampleDataExporter::readVxiName (const juce::File& vxiFile)
{
    juce::MemoryBlock data;

    if (! vxiFile.loadFileAsData (data) || data.isEmpty())
        return {};

    // The chosen file may be anything: both forms go through the guarded readers.
    if (data[0] == '<')
    {
        if (auto xml = XmlReader::parse (data.toString()))
            if (auto* info = xml->getChildByName (expansionInfoId))
                return info->getStringAttribute (nameId);

        return {};
    }

    const auto tree = ValueTreeReader::readFromData (data.getData(), data.getSize());
    return tree.getChildWithName (expansionInfoId)[nameId].toString();
}

juce::String SampleDataExporter::createMetadata()
{
    auto* obj = new juce::DynamicObject();
    juce::var metadata (obj);

    obj->setProperty (nameId, ProjectInfo::getProductName());
    obj->setProperty (versionId, ProjectInfo::getVersionString());
    obj->setProperty (companyId, ProjectInfo::getCompanyName());

    const auto expansion = getExpansionName();

    if (expansion.isNotEmpty())
        obj->setProperty (expansionId, expansion);

    const auto vxiFile = choices.vxiFile;

    if (vxiFile.existsAsFile())
    {
        showStatusMessage ("Writing VXI name");
        const auto vxiName = readVxiName (vxiFile);

        if (vxiName.isNotEmpty())
            obj->setProperty (vxiNameId, vxiName);
    }

    obj->setProperty (bitDepthId, choices.supportFullDynamics ? fullDynamicsBitDepth : reducedBitDepth);

    return juce::JSON::toString (metadata, true, jsonDecimalPlaces);
}

//==============================================================================
void SampleDataExporter::run()
{
    showStatusMessage ("Collecting samples");
    const auto monoliths = collectMonoliths();

    // A sample map that can't be read makes the package incomplete; it is not written.
    if (errorText.isNotEmpty())
        return;

    showStatusMessage ("Exporting");

    pemra::PemraArchiver::CompressData data;
    data.targetFile = getTargetFile();
    data.optionalHeaderFile = choices.vxiFile;
    data.wavetableMapFiles = getChosenFileHandler().getSubDirectory (FileHandlerBase::Samples)
                                 .findChildFiles (juce::File::findFiles, false, "*.vwm");
    data.metadataJSON = createMetadata();
    data.fileList = monoliths;
    data.partSize = getPartSize();
    data.progress = &getProgressCounter();
    data.totalProgress = &totalProgress;
    data.listener = this;

    if (choices.formatIndex != 0)
        return;

    // Some file systems store modification times in steps of up to two seconds.
    const auto exportStart = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2.0);

    pemra::PemraArchiver archiver (getCurrentThread());
    archiver.setListener (this);
    archiver.compressSampleData (data);

    // An export that wrote nothing is no success: the archive must exist afterwards, and an
    // archive left from an earlier export must have been written again.
    const auto written = data.targetFile.existsAsFile()
                          && data.targetFile.getLastModificationTime() >= exportStart;

    if (! threadShouldExit() && ! written)
        reportError (noArchiveWrittenText + data.targetFile.getFullPathName());
}

void SampleDataExporter::threadFinished()
{
    if (errorText.isNotEmpty())
    {
        const auto logWritten = AtomicFileWriter::writeText (logFile, logText);

        MessageWithIcon::showMessageWindow (errorTitle, logWritten.wasOk() ? errorText
                                                                           : errorText + "\n\n" + logWritten.getErrorMessage(),
                                            MessageWithIcon::Error);
    }
    else
    {
        MessageWithIcon::showMessageWindow (successTitle, successText, MessageWithIcon::Info);
    }
}

//==============================================================================
void SampleDataExporter::showStatus (const juce::String& message)
{
    logText << message << "\n";
    showStatusMessage (message);
}

void SampleDataExporter::reportError (const juce::String& message)
{
    errorText = message;
    logText << "CRITICAL ERROR: " << message;
}

} // namespace orvo

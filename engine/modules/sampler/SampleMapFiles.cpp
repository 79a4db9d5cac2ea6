#include "engine/modules/sampler/SampleMap.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/modules/sampler/SampleMapSamplerCalls.h"
#include "engine/project/ui/MessageWithIcon.h"
#include "engine/sampler/monolith/MonolithFileLocator.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvo
{

//==============================================================================
juce::Result SampleMap::writeTreeToFile (const juce::ValueTree& tree, const juce::File& target)
{
    const auto xml = tree.createXml();

    if (xml == nullptr)
        return juce::Result::fail ("The sample map can't be written as XML");

    juce::XmlElement::TextFormat format;
    format.dtd = {};
    format.customEncoding = "UTF-8";
    format.lineWrapLength = 60;

    if (! target.getParentDirectory().createDirectory())
        return juce::Result::fail ("Can't create the folder of " + target.getFullPathName());

    // The old file stays in place until the new one is complete.
    juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temp.getFile());

        if (! out.openedOk())
            return juce::Result::fail ("Can't write " + target.getFullPathName());

        xml->writeTo (out, format);
        out.flush();

        if (out.getStatus().failed())
            return juce::Result::fail ("Can't write " + target.getFullPathName() + ": " + out.getStatus().getErrorMessage());
    }

    if (! temp.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("Can't replace " + target.getFullPathName());

    return juce::Result::ok();
}

juce::Result SampleMap::saveAndReload()
{
    const auto reference = getReference();
    const auto target = reference.getFile();

    if (! hasPooledEntry() || target == juce::File())
        return juce::Result::fail ("The sample map has no file to be saved to");

    const auto result = writeTreeToFile (data, target);

    if (result.failed())
        return result;

    auto* mc = getMainController();
    auto* pool = dynamic_cast<SampleMapPool*> (currentPool.get());

    if (pool == nullptr)
        pool = &mc->getSampleManager().getFileHandler().getPoolCollection().getSampleMapPool();

    // The map holds what was written already: the reload event reaches it too (later, on the
    // message thread) and must not load it again, but every other map of the entry reloads.
    reloadCausedBySave = reference.getHashCode();
    pool->removeListener (this);
    pool->loadFromReference (reference, SampleMapPool::ForceReloadWeak);
    pool->addListener (this);

    SampleMapSamplerCalls::preloadAllSamples (sampler);
    installFreshChangeWatcher();
    return juce::Result::ok();
}

void SampleMap::reloadFromPool()
{
    const auto reference = getReference();
    reloadCausedBySave = 0;

    if (auto* pool = dynamic_cast<SampleMapPool*> (currentPool.get()))
        if (reference.isValid (true))
            pool->loadFromReference (reference, SampleMapPool::ForceReloadWeak);
}

bool SampleMap::saveAsXmlFile (const juce::File&) const
{
    return false;
}

bool SampleMap::keepMonolithReference()
{
    setPooledEntry ({});
    // A map kept once already names its files by that reference, not by its current id.
    data.setProperty (Ids::MonolithReference, getMonolithId(), nullptr);
    return false;
}

//==============================================================================
juce::Array<juce::StringArray> SampleMap::collectFileLists()
{
    juce::Array<juce::StringArray> lists;
    lists.resize (juce::jmax (1, SampleMapSamplerCalls::getNumMicPositions (sampler)));

    juce::String message ("Missing files:\n");
    bool somethingMissing = false;

    forEachSound ([&] (ModulatorSamplerSound& s)
    {
        for (int i = 0; i < s.getNumMicPositions(); ++i)
        {
            auto* mic = s.getMicPosition (i);

            if (mic == nullptr)
                continue;

            const auto path = mic->getFileName (true);

            if (juce::isPositiveAndBelow (i, lists.size()))
                lists.getReference (i).add (path);

            if (! juce::File::isAbsolutePath (path) || ! juce::File (path).existsAsFile())
            {
                message << path << "\n";
                somethingMissing = true;
            }
        }
    });

    if (! somethingMissing)
        return lists;

    juce::SystemClipboard::copyTextToClipboard (message);
    message << "This message was also copied to the clipboard";
    throw message;
}

//==============================================================================
juce::String SampleMap::findFirstMissingSample (MainController* mc, const juce::ValueTree& sampleMapTree,
                                                const juce::File& sampleRootFolder,
                                                const juce::Array<juce::File>& existingFiles)
{
    if (sampleMapTree.getNumChildren() == 0)
        return {};

    if (! sampleRootFolder.isDirectory())
        return "Sample Root folder does not exist";

    const auto savedMode = (int) sampleMapTree.getProperty (Ids::SaveMode, 0);
    const auto micText = sampleMapTree.getProperty (Ids::MicPositions).toString();

    // Every map plays at least one position, whether "MicPositions" names it or not.
    const auto numMics = juce::jmax (1, micText.length() - micText.removeCharacters (";").length());

    // The files are named after the id the map loads them by: a map renamed after its
    // monolith was written keeps the old one as "MonolithReference".
    const auto id = MonolithFileLocator::getIdFromValueTree (sampleMapTree).replace ("/", "_");

    if (savedMode == monolithSaveMode)
    {
        // A split monolith keeps each channel in parts ("ch1a", "ch1b", ...): every part is
        // looked for, named as the loader names them.
        MonolithFileLocator locator (numMics, (int) sampleMapTree.getProperty (MonolithFileLocator::Ids::MonolithSplitAmount, 0));
        locator.setId (id);
        locator.setSampleDirectories ({ sampleRootFolder });

        do
        {
            const auto f = locator.getFile (false);

            if (! f.existsAsFile())
                return f.getFullPathName();
        }
        while (locator.bumpToNextMonolith (true));

        return {};
    }

    const FileHandlerBase* handler = mc != nullptr ? &mc->getSampleManager().getFileHandler() : nullptr;

    // Answers the reference when it is absolute or its file is not among the existing ones.
    const auto check = [&] (const juce::String& fileName, bool warnAboutAbsolutePaths) -> juce::String
    {
        // Project references, and plain relative names that load as such, are looked for in
        // the folder that is checked.
        const bool plainRelative = fileName.isNotEmpty() && ! fileName.contains ("{") && ! juce::File::isAbsolutePath (fileName);

        if (plainRelative || fileName.startsWith (PooledFileReference::projectFolderWildcard))
        {
            // Separators as the loader reads them: a map written on Windows may use backslashes.
            const auto relative = (plainRelative ? fileName
                                                 : fileName.fromFirstOccurrenceOf (PooledFileReference::projectFolderWildcard, false, false))
                                      .replaceCharacter ('\\', '/');

            if (! PooledFileReference::isSafeRelativePath (relative))
                return fileName;

            const auto file = sampleRootFolder.getChildFile (relative);
            return existingFiles.contains (file) ? juce::String() : file.getFullPathName();
        }

        const PooledFileReference reference (handler, fileName, FileHandlerBase::Samples);

        if (reference.isAbsoluteFile())
        {
            if (warnAboutAbsolutePaths)
                MessageWithIcon::showMessageWindow ("Absolute File path detected",
                                                    "The sample " + reference.getReferenceString()
                                                        + " is a absolute path which will not be resolved when using the library on another system",
                                                    MessageWithIcon::Warning);

            return reference.getReferenceString();
        }

        if (reference.getFile() == juce::File())
        {
            // An expansion this check has no handler for can't be judged here; any other
            // reference without a file can never load.
            return reference.getMode() == PooledFileReference::ExpansionPath ? juce::String() : fileName;
        }

        return existingFiles.contains (reference.getFile()) ? juce::String() : reference.getFile().getFullPathName();
    };

    const bool multiMic = numMics > 1;

    for (const auto& sample : sampleMapTree)
    {
        if (sample.getType() != Ids::sample)
            continue;

        // A sample of one position keeps its file itself, one of several in its children.
        if (sample.getNumChildren() == 0)
        {
            const auto result = check (sample.getProperty (Ids::FileName).toString(), multiMic);

            if (result.isNotEmpty())
                return result;
        }
        else
        {
            for (const auto& child : sample)
            {
                const auto result = check (child.getProperty (Ids::FileName).toString(), multiMic);

                if (result.isNotEmpty())
                    return result;
            }
        }
    }

    return {};
}

} // namespace orvo

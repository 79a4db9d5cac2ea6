#include "ui/floating_tiles/panels/ExpansionEncodingWindow.h"

#include "engine/main_controller/MainController.h"
#include "engine/project/expansions/ExpansionDataArchive.h"
#include "engine/project/expansions/ExpansionHandler.h"

#include <cstdio>

namespace orvo
{

namespace
{

/** Writes the bytes to a temporary file beside the target and renames it over the target, so
    that a failed or interrupted write leaves the old archive whole. A target that is a link
    is refused: the archive would otherwise replace the link (or, on a copying fallback, the
    file it points to), which the user did not ask for.
*/
juce::Result writeArchiveFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto fail = [&target] { return juce::Result::fail ("Can't write " + target.getFullPathName()); };

    if (target.isSymbolicLink() || target.isDirectory())
        return fail();

    const auto temporary = target.getSiblingFile (target.getFileName() + ".partial")
                                 .getNonexistentSibling (false);
    bool written = false;

    {
        juce::FileOutputStream out (temporary);

        if (out.openedOk())
        {
            written = out.write (bytes.getData(), bytes.getSize());
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    // rename() swaps the directory entry in one step and never follows a link at the target
    if (! written || std::rename (temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return fail();
    }

    return juce::Result::ok();
}

} // namespace

ExpansionEncodingWindow::ExpansionEncodingWindow (MainController* mc, Expansion* expansionToEncode, bool isProjectExport, bool)
    : DialogWindowWithBackgroundThread (title, false, mc),
      projectExport (isProjectExport)
{
    // The job reads copies: the expansion may go while it runs.
    if (expansionToEncode != nullptr)
    {
        info = expansionToEncode->getData().createCopy();
        root = expansionToEncode->getRootFolder();
    }

    if (mc != nullptr)
        key = mc->getExpansionHandler().getEncryptionKey();

    addBasicComponents (true);

    if (! info.isValid())
        showStatusMessage (noExpansionText);
    else
        showStatusMessage ("Encode " + info.getProperty ("Name").toString() + " into " + root.getFullPathName());
}

ExpansionEncodingWindow::~ExpansionEncodingWindow()
{
    stopThread();
}

bool ExpansionEncodingWindow::checkConditionsBeforeStartingThread()
{
    if (! info.isValid())
    {
        showStatusMessage (noExpansionText);
        return false;
    }

    if (key.isEmpty())
    {
        showStatusMessage (noKeyText);
        return false;
    }

    return true;
}

juce::Result ExpansionEncodingWindow::encode (const juce::ValueTree& data, const juce::File& rootFolder,
                                              const juce::String& encryptionKey)
{
    if (encryptionKey.isEmpty())
        return juce::Result::fail (noKeyText);

    if (! data.isValid() || data.getProperty ("Name").toString().isEmpty() || ! rootFolder.isDirectory())
        return juce::Result::fail (noExpansionText);

    // The presets and maps travel inside the archive, so the folder that is shipped needs
    // neither of them in the clear. Content the folder no longer has stays as encoded before.
    auto archive = data.createCopy();

    const std::pair<juce::Identifier, juce::ValueTree> parts[] = {
        { ExpansionDataArchive::userPresetsId, ExpansionDataArchive::createUserPresetData (rootFolder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::UserPresets))) },
        { ExpansionDataArchive::sampleMapsId, ExpansionDataArchive::createSampleMapData (rootFolder.getChildFile (FileHandlerBase::getIdentifier (FileHandlerBase::SampleMaps))) },
    };

    for (const auto& [id, part] : parts)
    {
        if (! part.isValid())
            continue;

        archive.removeChild (archive.getChildWithName (id), nullptr);
        archive.appendChild (part, nullptr);
    }

    const auto cipher = Expansion::createCipher (encryptionKey);
    const auto bytes = ExpansionDataArchive::write (archive, cipher.get());

    const auto target = Expansion::getExpansionInfoFile (rootFolder, Expansion::Encrypted);

    return writeArchiveFile (target, bytes);
}

void ExpansionEncodingWindow::run()
{
    showStatusMessage ("Encoding...");
    result = encode (info, root, key);
    setProgress (1.0);
}

void ExpansionEncodingWindow::threadFinished()
{
    showStatusMessage (result.wasOk() ? juce::String (doneText) : result.getErrorMessage());
}

} // namespace orvo

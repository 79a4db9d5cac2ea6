/*
 * Builds the preset tree of an instrument, writes it to disk as XML and finds preset files for
 * lists. saveUserPreset runs the whole saving path: it may ask before overwriting, reads the old
 * file's note and tags, builds and writes the text, then puts the note and tags back. Loading is
 * handed on to the user-preset handler. The note and tag callbacks are one shared set behind a
 * spin lock, and callers work on copies of it.
 */
#include "engine/project/presets/UserPresetHelpers.h"

#include "engine/foundation/helpers/XmlReader.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/automation/MacroSection.h"
#include "engine/main_controller/debug/DebugLogger.h"
#include "engine/main_controller/presets/UserPresetHandler.h"
#include "engine/main_controller/presets/UserPresetInterfaceContent.h"
#include "engine/main_controller/scripts/JavascriptProcessorBase.h"
#include "engine/processors/base/ProcessorIterator.h"
#include "engine/processors/synths/ModulatorSynthChain.h"
#include "engine/project/expansions/Expansion.h"
#include "engine/project/expansions/ExpansionHandler.h"
#include "engine/project/files/ProjectInfo.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace
{
    // Created on the first call, so the lock exists however early the callbacks are set, whatever
    // the order in which static objects are built.
    juce::SpinLock& getAccessLock()
    {
        static juce::SpinLock lock;
        return lock;
    }

    // Hands out a reference to the shared set, so the caller must hold getAccessLock() for as long
    // as it uses it.
    UserPresetHelpers::NoteAndTagAccess& getAccess()
    {
        static UserPresetHelpers::NoteAndTagAccess access;
        return access;
    }

    /** The names of the expansions in use, each followed by ";". */
    juce::String getRequiredExpansions (MainController* mc)
    {
        // With "Brass" and "Strings" in use the result is "Brass;Strings;". With none in use it
        // stays empty, and buildPresetTree then leaves the property out.
        juce::String names;
        auto& handler = mc->getExpansionHandler();

        for (int i = 0; i < handler.getNumExpansions(); ++i)
            if (auto* e = handler.getExpansion (i))
                if (e->isInUse())
                    names << e->getName() << ";";

        return names;
    }

    const juce::String loadingLogPrefix ("### Loading user preset ");
}

//==============================================================================
juce::ValueTree UserPresetHelpers::buildPresetTree (ModulatorSynthChain* chain)
{
    juce::ValueTree preset (UserPresetFileIds::Preset);

    // The bare tree is still valid and would give XML text, so a caller that must not write an
    // empty preset has to check the chain itself, as saveUserPreset does.
    if (chain == nullptr)
        return preset;

    auto* mc = chain->getMainController();
    auto& handler = mc->getUserPresetHandler();

    const auto interfaces = findInterfaceProcessors (chain);

    // Only the first interface processor is stored. getFirst() gives null for an empty list; the
    // interface data and the module states are then left out, while the parts below are still
    // saved.
    if (auto* interfaceProcessor = interfaces.getFirst())
    {
        // The custom data model takes the place of the interface content: a preset gets one or the
        // other from here, not both.
        if (handler.isUsingCustomDataModel())
        {
            handler.saveManagerState (preset, UserPresetIds::CustomJSON);
        }
        else if (auto* content = getInterfaceContent (interfaceProcessor))
        {
            auto contentTree = content->exportInterfaceContent();

            if (contentTree.isValid())
            {
                // Records which processor the content was taken from.
                contentTree.setProperty (UserPresetFileIds::Processor, interfaceProcessor->getId(), nullptr);
                preset.addChild (contentTree, -1, nullptr);
            }
        }

        handler.saveManagerState (preset, UserPresetIds::Modules);
    }

    handler.saveManagerState (preset, UserPresetIds::MidiAutomation);
    handler.saveManagerState (preset, UserPresetIds::MPEData);

    preset.setProperty (UserPresetFileIds::Version, ProjectInfo::getVersionString(), nullptr);

    const auto required = getRequiredExpansions (mc);

    if (required.isNotEmpty())
        preset.setProperty (UserPresetFileIds::RequiredExpansions, required, nullptr);

    if (mc->getMacroManager().areMacrosEnabled())
        chain->storeMacros (preset);

    handler.saveManagerState (preset, UserPresetIds::AdditionalStates);

    return preset;
}

juce::String UserPresetHelpers::createPresetXmlText (const juce::ValueTree& preset)
{
    // An invalid tree gives no XML. The empty text returned for it is what saveUserPreset takes as
    // a failed build.
    auto xml = preset.createXml();

    if (xml == nullptr)
        return {};

    juce::XmlElement::TextFormat format;
    format.customEncoding = "UTF-8";
    format.lineWrapLength = xmlLineWrapLength;
    // JUCE ends lines with a carriage return and line feed by default; a plain line feed is set
    // here instead.
    format.newLineChars = "\n";

    return xml->toString (format);
}

juce::Result UserPresetHelpers::saveUserPreset (ModulatorSynthChain* chain, const juce::File& file, bool notify)
{
    if (chain == nullptr)
        return juce::Result::fail ("There is no instrument to save");

    if (file.getFullPathName().isEmpty() || file.isDirectory())
        return juce::Result::fail ("No preset file was given");

    auto* mc = chain->getMainController();
    auto& handler = mc->getUserPresetHandler();

    juce::String keptNote;
    juce::StringArray keptTags;

    if (file.existsAsFile())
    {
        // The window is opened on the message thread only. On any other thread the first condition
        // is false, so an existing file is replaced without a question.
        if (juce::MessageManager::existsAndIsCurrentThread()
            && ! MessageWithIcon::showYesNoWindow (confirmOverwriteTitle, confirmOverwriteText, MessageWithIcon::Question))
            return juce::Result::fail ("The preset " + file.getFileNameWithoutExtension() + " was not overwritten");

        // Note and tags must be read now, while the old file is still in place, because the write
        // below replaces it. A callback that is not set is skipped and leaves its value empty.
        const auto access = getNoteAndTagAccess();

        if (access.readNote)
            keptNote = access.readNote (file);

        if (access.readTags)
            keptTags = access.readTags (file);
    }

    // The text is complete before the disk is touched, so a failed build leaves the old preset and
    // the folders as they were.
    const auto text = createPresetXmlText (buildPresetTree (chain));

    if (text.isEmpty())
        return juce::Result::fail ("The preset could not be built");

    // Written beside the target and then moved over it: a failed write never leaves a
    // half-written preset in place of the old one.
    if (! file.getParentDirectory().createDirectory())
        return juce::Result::fail ("The folder of the preset " + file.getFullPathName() + " could not be created");

    const auto written = AtomicFileWriter::writeText (file, text);

    if (written.failed())
        return juce::Result::fail ("The preset " + file.getFullPathName() + " could not be written: " + written.getErrorMessage());

    // A fresh copy, since the earlier one ended with its block. For a new file nothing was kept,
    // so neither write callback runs.
    const auto access = getNoteAndTagAccess();

    // The preset itself is saved; a note or tags that could not be carried over are still reported.
    if (keptNote.isNotEmpty() && access.writeNote && ! access.writeNote (file, keptNote))
        return juce::Result::fail ("The note of the preset " + file.getFullPathName() + " could not be kept");

    if (! keptTags.isEmpty() && access.writeTags && ! access.writeTags (file, keptTags))
        return juce::Result::fail ("The tags of the preset " + file.getFullPathName() + " could not be kept");

    // Without notify the file does not become the current preset and no list update is posted.
    if (notify)
    {
        handler.setCurrentPresetFile (file);
        handler.postPresetListUpdate();
    }

    // Sent whatever notify says, but not after a failure, since each of those has already
    // returned.
    handler.sendPresetSavedMessage();
    return juce::Result::ok();
}

juce::Result UserPresetHelpers::loadPresetFile (MainController* mc, const juce::File& file)
{
    if (mc == nullptr)
        return juce::Result::fail ("There is no instrument to load the preset into");

    // Logged before the load starts, so the preset's name comes ahead of anything the load itself
    // logs.
    DebugLogger::logMessage (mc, loadingLogPrefix + file.getFileNameWithoutExtension() + "\n");
    return mc->getUserPresetHandler().loadUserPreset (file, true);
}

//==============================================================================
void UserPresetHelpers::filterPresetFiles (juce::Array<juce::File>& files)
{
    PresetBrowserFiles::filterPresetFiles (nullptr, files);
}

void UserPresetHelpers::sortByPath (juce::Array<juce::File>& files)
{
    // Upper-casing both paths makes the order ignore case: "alpha" comes before "Beta", where a
    // plain comparison would put "Beta" first. Paths that differ only in case count as equal, and
    // their order is then not fixed.
    std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().toUpperCase() < b.getFullPathName().toUpperCase();
    });
}

juce::ValueTree UserPresetHelpers::createPresetFileEntry (const juce::File& file)
{
    static const juce::Identifier presetFileType ("PresetFile");
    static const juce::Identifier fileNameId ("FileName");
    static const juce::Identifier isDirectoryId ("isDirectory");

    // The name is checked before the costlier parse. A name such as ".Lead.preset" has the right
    // extension but is refused for its leading dot. A refused or unreadable file gives an invalid
    // tree, which callers must check for.
    if (! file.hasFileExtension (".preset") || file.getFileName().startsWithChar ('.'))
        return {};

    auto xml = XmlReader::parse (file);

    if (xml == nullptr)
        return {};

    juce::ValueTree entry (presetFileType);
    entry.setProperty (fileNameId, file.getFileNameWithoutExtension(), nullptr);
    entry.setProperty (isDirectoryId, false, nullptr);
    // The entry carries the whole preset as its child, so its content can be read without opening
    // the file again.
    entry.addChild (juce::ValueTree::fromXml (*xml), -1, nullptr);
    return entry;
}

juce::Array<juce::File> UserPresetHelpers::findPresetFiles (const juce::File& folder, bool recursive)
{
    if (! folder.isDirectory())
        return {};

    // Filtering comes before sorting, so only the files that stay are compared. Both work on the
    // array in place.
    auto files = folder.findChildFiles (juce::File::findFiles, recursive, UserPresetFileIds::fileWildcard);
    filterPresetFiles (files);
    sortByPath (files);
    return files;
}

//==============================================================================
UserPresetInterfaceContent* UserPresetHelpers::getInterfaceContent (Processor* p)
{
    // A null processor is fine here: the cast gives null again and the function returns null.
    auto* script = dynamic_cast<JavascriptProcessorBase*> (p);

    if (script == nullptr || ! script->isFront())
        return nullptr;

    // Being a front script is not enough; the processor must also implement the content interface,
    // otherwise this is null as well.
    return dynamic_cast<UserPresetInterfaceContent*> (p);
}

// The result keeps the iterator's order, which matters because buildPresetTree stores the first
// one only.
juce::Array<Processor*> UserPresetHelpers::findInterfaceProcessors (ModulatorSynthChain* chain)
{
    juce::Array<Processor*> result;
    ProcessorIterator<Processor> iter (chain);

    while (auto* p = iter.next())
        if (getInterfaceContent (p) != nullptr)
            result.add (p);

    return result;
}

//==============================================================================
void UserPresetHelpers::setNoteAndTagAccess (const NoteAndTagAccess& access)
{
    const juce::SpinLock::ScopedLockType sl (getAccessLock());
    getAccess() = access;
}

UserPresetHelpers::NoteAndTagAccess UserPresetHelpers::getNoteAndTagAccess()
{
    // The copy is made while the lock is held and used after it is released, so a slow callback
    // never blocks others on the spin lock, and a later set does not change a copy already taken.
    const juce::SpinLock::ScopedLockType sl (getAccessLock());
    return getAccess();
}

} // namespace orvo

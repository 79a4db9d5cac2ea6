/*
 * Maps sub-directory types to folders and file patterns below a root that the derived handler
 * supplies, and follows redirect files on the way. File lists go through the virtual
 * getSubDirectory(), so a redirect or an override decides what is searched. The sample finder is
 * shared by the whole process while the expansion lookup belongs to one handler; both are copied
 * under their lock and called after it is released.
 */
#include "engine/project/files/FileHandlerBase.h"

#include "engine/foundation/helpers/AtomicFileWriter.h"
#include "engine/foundation/helpers/XmlReader.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/settings/GlobalSettingManager.h"
#include "engine/processors/base/Processor.h"
#include "engine/project/files/FrontendHandler.h"
#include "engine/project/pools/PoolCollection.h"
#include "engine/project/ui/MessageWithIcon.h"

namespace orvo
{

namespace
{
    constexpr const char* globalScriptFolderName = "scripts";
    constexpr const char* linkExistsTitle = "Already there";
    constexpr const char* linkExistsQuestion = "Link redirect file exists. Do you want to replace it?";

    // Guards the finder below and is held only while it is copied or replaced, never while it
    // runs.
    juce::SpinLock finderLock;
    FileHandlerBase::MissingSampleFinder missingSampleFinder;

    // Looks for the message manager without creating one: a process that has none, or one that is
    // already quitting, gets false, and createLinkFile() then skips its question.
    bool isMessageLoopRunning()
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        return mm != nullptr && ! mm->hasStopMessageBeenSent();
    }
}

//==============================================================================
FileHandlerBase::FileHandlerBase (MainController* mc)
    : ControlledObject (mc),
      pool (std::make_unique<PoolCollection> (mc, this))
{
}

FileHandlerBase::~FileHandlerBase()
{
    // The pool collection was given a pointer to this handler. Left to the members' own order it
    // would be destroyed last, after the lookup and its lock, so it goes first here.
    pool.reset();
}

//==============================================================================
juce::String FileHandlerBase::getIdentifier (SubDirectories type)
{
    switch (type)
    {
        case AudioFiles:            return "AudioFiles/";
        case Images:                return "Images/";
        case SampleMaps:            return "SampleMaps/";
        case MidiFiles:             return "MidiFiles/";
        case UserPresets:           return "UserPresets/";
        case Samples:               return "Samples/";
        case Scripts:               return "Scripts/";
        case Binaries:              return "Binaries/";
        case Presets:               return "Presets/";
        case XMLPresetBackups:      return "XmlPresetBackups/";
        case AdditionalSourceCode:  return "AdditionalSourceCode/";
        case Documentation:         return "Documentation/";
        // The only name without a trailing slash: code that joins a file name to the identifier
        // has to add one.
        case DspNetworks:           return "DspNetworks";
        case numSubDirectories:     break;
    }

    return {};
}

juce::String FileHandlerBase::getWildcardForFiles (SubDirectories type)
{
    switch (type)
    {
        case AudioFiles:
        // Both spellings are listed because JUCE matches wildcards by the platform's case rule:
        // where names are case-sensitive, "*.wav" alone would miss "KICK.WAV".
        case Samples:           return "*.wav;*.aif;*.aiff;*.pemra;*.flac;*.WAV;*.AIF;*.AIFF;*.PEMRA;*.FLAC";
        case Images:            return "*.jpg;*.png;*.PNG;*.JPG";
        case SampleMaps:        return "*.xml";
        case MidiFiles:         return "*.mid;*.MID";
        case UserPresets:       return "*.preset";
        case Scripts:           return "*.js";
        case Presets:           return "*.vip";
        case XMLPresetBackups:
        case DspNetworks:       return "*.xml";
        case Binaries:
        case AdditionalSourceCode:
        case Documentation:
        case numSubDirectories: break;
    }

    return "*.*";
}

juce::File FileHandlerBase::getSubDirectory (SubDirectories type) const
{
    const auto root = getRootFolder();

    // The empty file returned here is no directory, so getFileList() turns it into an empty list.
    if (root == juce::File() || type == numSubDirectories)
        return {};

    return getFolderOrRedirect (root.getChildFile (getIdentifier (type)));
}

juce::ValueTree FileHandlerBase::getEmbeddedNetwork (const juce::String& id)
{
    // A network without an "ID" property reads as an empty text and would match an empty id.
    if (id.isEmpty())
        return {};

    static const juce::Identifier networkId ("Network"), idId ("ID");

    // The list is sorted, so of two files with the same "ID" the first by path wins. The files are
    // parsed anew on each call, which lets edits on disk show up at once.
    for (const auto& f : getFileList (DspNetworks))
    {
        // a file that isn't a network (or isn't XML) is skipped, as other folders' strays are
        if (auto xml = XmlReader::parse (f))
        {
            auto tree = juce::ValueTree::fromXml (*xml);

            if (tree.hasType (networkId) && tree[idId].toString() == id)
                return tree;
        }
    }

    return {};
}

juce::Array<juce::File> FileHandlerBase::getFileList (SubDirectories type) const
{
    const auto folder = getSubDirectory (type);

    if (! folder.isDirectory())
        return {};

    auto files = folder.findChildFiles (juce::File::findFiles, true, getWildcardForFiles (type));

    // The redirect file itself is never content.
    files.removeIf ([] (const juce::File& f) { return f.getFileName() == linkFileName; });
    // The order of a directory search depends on the file system; sorting makes it repeatable.
    files.sort();
    return files;
}

//==============================================================================
juce::File FileHandlerBase::getLinkFile (const juce::File& folder)
{
    return folder.getChildFile (linkFileName);
}

juce::File FileHandlerBase::getFolderOrRedirect (const juce::File& folder)
{
    const auto link = getLinkFile (folder);

    if (link.existsAsFile())
    {
        const auto path = link.loadFileAsString().trim();

        // The text is tested before a juce::File is built from it, as JUCE expects absolute paths
        // there. Only one step is followed: a redirect file inside the target folder is not read.
        if (juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return juce::File (path);
    }

    return folder;
}

bool FileHandlerBase::createLinkFile (const juce::File& folder, const juce::File& target)
{
    const auto link = getLinkFile (folder);
    const auto targetPath = target.getFullPathName();

    // Nothing to ask or write when the redirect already names the target.
    if (link.existsAsFile() && link.loadFileAsString().trim() == targetPath)
        return true;

    if (! target.isDirectory())
    {
        if (link.existsAsFile())
            link.deleteFile();

        return false;
    }

    // The question is asked only while the old redirect still leads to an existing folder. A dead
    // or relative one has no effect in getFolderOrRedirect(), so it is replaced silently.
    if (link.existsAsFile() && isMessageLoopRunning())
    {
        const auto current = link.loadFileAsString().trim();

        if (juce::File::isAbsolutePath (current) && juce::File (current).isDirectory()
            && ! MessageWithIcon::showYesNoWindow (linkExistsTitle, linkExistsQuestion, MessageWithIcon::Question))
            return false;
    }

    // The redirect file lies inside the folder, which therefore has to exist even if all its
    // content is elsewhere.
    if (! folder.createDirectory())
        return false;

    // A failed write keeps the old link.
    return AtomicFileWriter::writeText (link, targetPath).wasOk();
}

juce::File FileHandlerBase::getGlobalScriptFolder (Processor* p)
{
    // The instrument processor carries the setting store; a bare controller has none.
    if (auto* settings = p != nullptr ? dynamic_cast<GlobalSettingManager*> (p->getMainController()) : nullptr)
    {
        if (auto* data = settings->getSettingsObject())
        {
            const auto path = data->getSetting (OrvoSettings::KeyIds::GlobalScriptPath).toString();

            // An empty or relative setting falls through to the default folder below.
            if (juce::File::isAbsolutePath (path))
                return juce::File (path);
        }
    }

    auto folder = FrontendHandler::getAppDataDirectory().getChildFile (globalScriptFolderName);
    folder.createDirectory();
    return folder;
}

void FileHandlerBase::setMissingSampleFinder (MissingSampleFinder finder)
{
    const juce::SpinLock::ScopedLockType sl (finderLock);
    missingSampleFinder = std::move (finder);
}

juce::String FileHandlerBase::findFirstMissingSample (const juce::ValueTree& sampleMap) const
{
    MissingSampleFinder finder;

    {
        // Works on a copy, so a long search doesn't keep other threads spinning and a finder
        // replaced meanwhile stays alive until this call ends.
        const juce::SpinLock::ScopedLockType sl (finderLock);
        finder = missingSampleFinder;
    }

    if (! finder)
        return {};

    // The folder is listed once, with files of every extension. If it doesn't exist the finder
    // still runs, with an empty list, so it can name a sample instead of the map passing as
    // complete.
    const auto folder = getSubDirectory (Samples);
    const auto files = folder.isDirectory() ? folder.findChildFiles (juce::File::findFiles, true, "*")
                                            : juce::Array<juce::File>();
    return finder (sampleMap, folder, files);
}

//==============================================================================
void FileHandlerBase::setExpansionLookup (ExpansionLookup newLookup)
{
    const juce::ScopedLock sl (lookupLock);
    expansionLookup = std::move (newLookup);
}

FileHandlerBase* FileHandlerBase::getExpansionFileHandler (const juce::String& expansionName) const
{
    ExpansionLookup lookup;

    {
        // The copy lets the lookup run without the lock, so it can take locks of its own without a
        // fixed order between them.
        const juce::ScopedLock sl (lookupLock);
        lookup = expansionLookup;
    }

    return lookup ? lookup (expansionName) : nullptr;
}

} // namespace orvo

/*
 * Resolves a reference text to a file, a mode and a hash. The constructors that take a text or a
 * drag description set the directory type first, then run one parser that picks a branch by the
 * text's prefix. Relative forms pass through a shared step that sets the mode only when the path
 * stays inside its folder, and project references may then be promoted to embedded ones. The hash
 * comes last, because a branch may rewrite the text. The two free functions at the end work on
 * path text alone, without a handler.
 */
#include "engine/project/pools/PooledFileReference.h"

#include "engine/foundation/helpers/PathDepth.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/services/SampleManager.h"
#include "engine/project/pools/PoolCollection.h"

namespace orvo
{

namespace DragIds
{
    static const juce::Identifier hashCode ("HashCode");
    static const juce::Identifier mode ("Mode");
    static const juce::Identifier reference ("Reference");
    static const juce::Identifier type ("Type");
    static const juce::Identifier file ("File");
}

namespace
{
    // Without a controller there is no handler: project, sample-folder and plain names then stay
    // invalid, while absolute paths and well-formed expansion texts still get a mode.
    const FileHandlerBase* getFrontendHandler (MainController* mc)
    {
        return mc != nullptr ? &mc->getSampleManager().getFileHandler() : nullptr;
    }
}

//==============================================================================
PooledFileReference::PooledFileReference (MainController* mc, const juce::String& referenceStringOrPath,
                                          FileHandlerBase::SubDirectories type)
    : PooledFileReference (getFrontendHandler (mc), referenceStringOrPath, type)
{
}

PooledFileReference::PooledFileReference (const FileHandlerBase* handler, const juce::String& referenceStringOrPath,
                                          FileHandlerBase::SubDirectories type)
    : directoryType (type)
{
    parseReferenceString (handler, referenceStringOrPath);
}

PooledFileReference::PooledFileReference (MainController* mc, const juce::var& dragDescription)
{
    // A description without a type yields numSubDirectories, which fails the range check below and
    // leaves the reference invalid. The check must come before the cast to the enum.
    const auto typeIndex = (int) dragDescription.getProperty (DragIds::type, (int) FileHandlerBase::numSubDirectories);

    if (juce::isPositiveAndBelow (typeIndex, (int) FileHandlerBase::numSubDirectories))
    {
        directoryType = (FileHandlerBase::SubDirectories) typeIndex;
        // Only the type and the text are read back. Mode, file and hash are worked out again, so
        // they match the handler in use now rather than the one at the time of the drag.
        parseReferenceString (getFrontendHandler (mc), dragDescription.getProperty (DragIds::reference, {}).toString());
    }
}

//==============================================================================
bool PooledFileReference::isValid (bool allowMissingFiles) const
{
    switch (mode)
    {
        case Invalid:           return false;
        case EmbeddedResource:  return true;
        case AbsolutePath:
        case ExpansionPath:
        // An expansion reference whose expansion wasn't found has no file, so it passes only when
        // missing files are allowed.
        case ProjectPath:       return allowMissingFiles || file.existsAsFile();
        case numModes:          break;
    }

    return false;
}

juce::var PooledFileReference::createDragDescription() const
{
    auto obj = new juce::DynamicObject();
    obj->setProperty (DragIds::hashCode, hashCode);
    obj->setProperty (DragIds::mode, (int) mode);
    obj->setProperty (DragIds::reference, reference);
    obj->setProperty (DragIds::type, (int) directoryType);
    obj->setProperty (DragIds::file, file.getFullPathName());
    return juce::var (obj);
}

bool PooledFileReference::isSafeRelativePath (const juce::String& path)
{
    if (path.isEmpty())
        return false;

    // A one-character path is fine here, since path[1] then reads the terminating null. The colon
    // test refuses drive forms such as "C:kick.wav".
    const auto first = path[0];

    if (first == '/' || first == '\\' || first == '~' || path[1] == ':')
        return false;

    // Splitting at both separators catches "a\..\b" on every platform. Whole parts are compared,
    // so "take..2.wav" passes, while "a/../b.wav" is refused although it would end up inside the
    // folder.
    auto parts = juce::StringArray::fromTokens (path, "/\\", "");

    for (const auto& p : parts)
        if (p.trim() == "..")
            return false;

    return true;
}

//==============================================================================
void PooledFileReference::parseReferenceString (const FileHandlerBase* handler, const juce::String& input)
{
    // Everything is reset first, so that each early return or refused branch leaves an invalid
    // reference with hash 0 that still shows its text.
    reference = input;
    file = juce::File();
    embeddedReference = {};
    mode = Invalid;
    hashCode = 0;

    if (input.isEmpty() || directoryType == FileHandlerBase::numSubDirectories)
        return;

    // Refused before any walk over its folders: juce::File recurses once per folder.
    if (PathDepth::isTooDeep (input))
        return;

    if (input.startsWith (projectFolderWildcard))
    {
        if (handler != nullptr)
        {
            embeddedReference = input.fromFirstOccurrenceOf (projectFolderWildcard, false, false);
            resolveRelative (handler->getSubDirectory (directoryType), embeddedReference, ProjectPath);
            checkEmbedded (handler);
        }
    }
    else if (input.startsWith (expansionWildcardStart))
    {
        // "{EXP::Strings}Loops/A.wav" splits into the name "Strings" and the path "Loops/A.wav".
        const auto rest = input.fromFirstOccurrenceOf (expansionWildcardStart, false, false);
        const auto name = rest.upToFirstOccurrenceOf ("}", false, false);
        const auto relativePath = rest.fromFirstOccurrenceOf ("}", false, false);

        if (rest.contains ("}") && name.isNotEmpty() && isSafeRelativePath (relativePath))
        {
            auto* expansionHandler = handler != nullptr ? handler->getExpansionFileHandler (name) : nullptr;

            if (expansionHandler != nullptr)
            {
                resolveRelative (expansionHandler->getSubDirectory (directoryType), relativePath, ExpansionPath);

                // An encrypted expansion ships this content inside its archive, which its own
                // pool embeds: the entry is read from there, not from a file.
                if (mode == ExpansionPath)
                    if (auto* p = expansionHandler->getPoolCollection().getPoolBase (directoryType))
                        if (auto* provider = p->getDataProvider())
                            if (provider->isEmbedded (relativePath.replaceCharacter ('\\', '/')))
                            {
                                // Set only for an embedded entry; for other expansion references
                                // the embedded path stays empty.
                                embeddedReference = relativePath.replaceCharacter ('\\', '/');
                                mode = EmbeddedResource;
                            }
            }
            else
            {
                // The expansion isn't known, but the reference keeps its text and gets a hash, so
                // it can still be compared and stored under its name.
                mode = ExpansionPath;
            }
        }
    }
    else if (input.startsWith (sampleFolderWildcard) || input.startsWith (audioFilesWildcard))
    {
        if (handler != nullptr)
        {
            // The wildcard picks the folder here, not the directory type. The text keeps its
            // wildcard, so the hash doesn't depend on where that folder lies.
            const bool samples = input.startsWith (sampleFolderWildcard);
            const auto folder = handler->getSubDirectory (samples ? FileHandlerBase::Samples : FileHandlerBase::AudioFiles);
            resolveRelative (folder, input.fromFirstOccurrenceOf ("}", false, false), AbsolutePath);
        }
    }
    else if (juce::File::isAbsolutePath (input))
    {
        const juce::File f (input);
        const auto folder = handler != nullptr ? handler->getSubDirectory (directoryType) : juce::File();

        if (folder != juce::File() && PathDepth::isInside (f, folder))
        {
            // A full path inside the type's folder becomes a project reference, so both spellings
            // get the same hash: with the folder "/proj/Images", "/proj/Images/UI/knob.png" turns
            // into "{PROJECT_FOLDER}UI/knob.png".
            embeddedReference = f.getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            reference = projectFolderWildcard + embeddedReference;
            resolveRelative (folder, embeddedReference, ProjectPath);
            checkEmbedded (handler);
        }
        else
        {
            file = f;
            mode = AbsolutePath;
        }
    }
    else if (! input.contains ("{") && handler != nullptr)
    {
        // A plain "Kick.wav" becomes "{PROJECT_FOLDER}Kick.wav". Text with a "{" that matched no
        // wildcard above doesn't get here and stays invalid, rather than being taken for a file
        // name.
        embeddedReference = input.replaceCharacter ('\\', '/');
        reference = projectFolderWildcard + embeddedReference;
        resolveRelative (handler->getSubDirectory (directoryType), embeddedReference, ProjectPath);
        checkEmbedded (handler);
    }

    // Hashed after any rewriting of the text. Invalid references all keep hash 0 and so compare
    // equal to each other; their embedded path is cleared because some branches fill it before the
    // path is checked.
    if (mode != Invalid)
        hashCode = reference.hashCode64();
    else
        embeddedReference = {};
}

void PooledFileReference::resolveRelative (const juce::File& folder, const juce::String& relativePath, Mode newMode)
{
    const auto path = relativePath.replaceCharacter ('\\', '/');

    // Returning without touching the mode is how a refusal is reported: the parser has already set
    // it to Invalid. This test must precede getChildFile, which takes an absolute path as it is
    // and ignores the folder.
    if (! isSafeRelativePath (path))
        return;

    // A handler without a folder for the type (the front end's embedded kinds) still names
    // the entry; only its file is unknown.
    if (folder == juce::File())
    {
        mode = newMode;
        return;
    }

    const auto f = folder.getChildFile (path);

    // A path that resolves outside its folder (through links or odd names) is refused too.
    if (! PathDepth::isInside (f, folder))
        return;

    file = f;
    mode = newMode;
}

void PooledFileReference::checkEmbedded (const FileHandlerBase* handler)
{
    // A refused path must not be promoted, and expansion references are checked against their own
    // expansion's pool in the parser.
    if (mode != ProjectPath || handler == nullptr)
        return;

    // An embedded entry wins even when a file of that name exists; the resolved file is kept, only
    // the mode changes.
    if (auto* p = handler->getPoolCollection().getPoolBase (directoryType))
        if (auto* provider = p->getDataProvider())
            if (provider->isEmbedded (embeddedReference))
                mode = EmbeddedResource;
}

//==============================================================================
bool isAbsoluteReference (const juce::String& reference)
{
    if (reference.contains ("{"))
        return false;

    // Matches "C:\Samples\a.wav" on platforms too where a drive letter doesn't make a path
    // absolute.
    if (reference.substring (1, 3) == ":\\")
        return true;

    if (reference.contains ("/"))
        return true;

    return juce::File::isAbsolutePath (reference);
}

juce::String fileNameWithParentFolder (const juce::String& path)
{
    // "D:\Lib\Piano\C3.wav" gives "Piano/C3.wav". Dropping empty parts means leading or doubled
    // separators don't count as a parent: "/C3.wav" gives "C3.wav".
    auto parts = juce::StringArray::fromTokens (path.replaceCharacter ('\\', '/'), "/", "");
    parts.removeEmptyStrings();

    if (parts.size() >= 2)
        return parts[parts.size() - 2] + "/" + parts[parts.size() - 1];

    return parts.isEmpty() ? juce::String() : parts[0];
}

} // namespace orvo

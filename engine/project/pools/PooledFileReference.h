#pragma once

#include "engine/project/files/FileHandlerBase.h"

namespace orvo
{

class MainController;

/** A reference to a pooled resource: a reference text with a folder wildcard, the file it
    resolves to, how it resolved and a 64-bit hash of the text.

    The text takes one of these forms: "{PROJECT_FOLDER}" + a path relative to the
    sub-directory of its type, "{EXP::" + expansion name + "}" + a path inside that
    expansion's sub-directory, "{SAMPLE_FOLDER}" or "{AUDIO_FILES}" + a path inside those
    folders, or an absolute path. A plain relative name is taken as a project reference. A
    relative path that would leave its folder gives an invalid reference. Two references
    are the same resource when their hashes are equal.
*/
class PooledFileReference
{
public:
    /** How a reference resolved. */
    enum Mode
    {
        Invalid = 0,
        AbsolutePath,
        ExpansionPath,
        ProjectPath,
        EmbeddedResource,
        numModes
    };

    static constexpr const char* projectFolderWildcard = "{PROJECT_FOLDER}";
    static constexpr const char* expansionWildcardStart = "{EXP::";
    static constexpr const char* sampleFolderWildcard = "{SAMPLE_FOLDER}";
    static constexpr const char* audioFilesWildcard = "{AUDIO_FILES}";

    /** An invalid reference. */
    PooledFileReference() = default;

    /** Resolves a reference text or a file's full path against the controller's front-end
        file handler.
    */
    PooledFileReference (MainController* mc, const juce::String& referenceStringOrPath,
                         FileHandlerBase::SubDirectories type);

    /** Resolves a reference text or a file's full path against the given file handler. */
    PooledFileReference (const FileHandlerBase* handler, const juce::String& referenceStringOrPath,
                         FileHandlerBase::SubDirectories type);

    /** Rebuilds the reference that createDragDescription() described. */
    PooledFileReference (MainController* mc, const juce::var& dragDescription);

    //==============================================================================
    /** Whether the reference resolved; a file reference must also name an existing file
        unless missing files are allowed.
    */
    bool isValid (bool allowMissingFiles = false) const;

    bool operator== (const PooledFileReference& other) const noexcept  { return hashCode == other.hashCode; }
    bool operator!= (const PooledFileReference& other) const noexcept  { return hashCode != other.hashCode; }

    juce::String getReferenceString() const                  { return reference; }
    juce::File getFile() const                               { return file; }

    /** The path relative to the sub-directory under which embedded data stores the entry;
        empty for absolute references and for expansion references whose expansion does not
        embed the entry.
    */
    juce::String getEmbeddedReference() const                { return embeddedReference; }

    Mode getMode() const noexcept                            { return mode; }
    juce::int64 getHashCode() const noexcept                 { return hashCode; }
    FileHandlerBase::SubDirectories getFileType() const noexcept  { return directoryType; }

    bool isEmbeddedReference() const noexcept                { return mode == EmbeddedResource; }
    bool isAbsoluteFile() const noexcept                     { return mode == AbsolutePath; }

    /** An object with "HashCode", "Mode", "Reference", "Type" and "File". */
    juce::var createDragDescription() const;

    //==============================================================================
    /** True when a relative path stays inside the folder it is resolved against: not empty,
        not absolute and without ".." parts.
    */
    static bool isSafeRelativePath (const juce::String& path);

private:
    void parseReferenceString (const FileHandlerBase* handler, const juce::String& input);
    void resolveRelative (const juce::File& folder, const juce::String& relativePath, Mode newMode);
    void checkEmbedded (const FileHandlerBase* handler);

    juce::String reference;
    juce::File file;
    juce::String embeddedReference;
    Mode mode = Invalid;
    juce::int64 hashCode = 0;
    FileHandlerBase::SubDirectories directoryType = FileHandlerBase::numSubDirectories;
};

//==============================================================================
/** Whether a sample reference is an absolute path: never when it holds "{"; yes when its
    second and third characters are ":\", when it contains "/", or when the platform calls
    it absolute.
*/
bool isAbsoluteReference (const juce::String& reference);

/** The file name together with its parent folder, "/"-separated ("Piano/C3.wav"). */
juce::String fileNameWithParentFolder (const juce::String& path);

} // namespace orvo

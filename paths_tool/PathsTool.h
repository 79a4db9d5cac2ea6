#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace orvo
{

/** The installer's console tool: it either creates an empty, protected paths file
    ("--prepare" followed by a path) or records the current user's application-data
    folder in a paths file that already exists (a single path). It prints nothing;
    its only report is the exit code, so every outcome has a code of its own.

    The logic lives here rather than in main() so that tests can run it against a
    folder of their own instead of the real user's.
*/
class PathsTool
{
public:
    /** The tool's exit codes. Codes 1 and 6 are never returned. */
    enum ExitCode
    {
        success            = 0,
        usageError         = 2,
        folderLookupFailed = 3,
        openFailed         = 4,
        writeFailed        = 5,
        accessListFailed   = 7,
        createFailed       = 8
    };

    /** Finds the folder whose path write mode records; a folder that is not an
        existing directory counts as a failed lookup.
    */
    using FolderLookup = std::function<juce::File()>;

    /** Chooses the mode from the arguments that follow the program name and runs it.
        The folder is looked up only in write mode, after the arguments were accepted.
    */
    static int run (const std::vector<std::string>& arguments,
                    const FolderLookup& findRoamingFolder = getRoamingFolder);

    /** Creates the file new and empty with the prepared file's permissions; an
        existing file is never opened, replaced or changed.
    */
    static int prepareFile (const std::string& path);

    /** Writes the paths text over the beginning of an existing file; the file is
        neither created nor truncated.
    */
    static int writePathsFile (const std::string& path, const FolderLookup& findRoamingFolder);

    /** The file's bytes for a folder path: UTF-16 little-endian with a byte-order mark
        and no terminating zero.
    */
    static juce::MemoryBlock createPathsText (const juce::String& folderPath);

    /** The current user's application-data folder. */
    static juce::File getRoamingFolder();

    //==============================================================================
    /** The option that selects prepare mode; it must match exactly. */
    static constexpr const char* prepareOption = "--prepare";

    static constexpr char16_t byteOrderMark = 0xfeff;
    static constexpr const char16_t* sectionHeader = u"[Paths]";
    static constexpr const char16_t* roamingFolderKey = u"RoamingAppData=";
    static constexpr const char16_t* lineEnd = u"\r\n";

    /** Owner read and write, read for everyone else. The permissions are fixed: the
        process's umask does not change them.
    */
    static constexpr mode_t preparedFileMode = 0644;

private:
    PathsTool() = delete;
};

} // namespace orvo

#include "paths_tool/PathsTool.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo
{

namespace
{
    void appendUnit (juce::MemoryOutputStream& out, char16_t unit)
    {
        // Little-endian whatever the host's byte order.
        out.writeByte ((char) (unit & 0xff));
        out.writeByte ((char) (unit >> 8));
    }

    void appendUnits (juce::MemoryOutputStream& out, const char16_t* text)
    {
        for (; *text != 0; ++text)
            appendUnit (out, *text);
    }
}

//==============================================================================
int PathsTool::run (const std::vector<std::string>& arguments, const FolderLookup& findRoamingFolder)
{
    // A single argument is always the file, even when it reads "--prepare".
    if (arguments.size() == 1)
        return writePathsFile (arguments[0], findRoamingFolder);

    if (arguments.size() == 2 && arguments[0] == prepareOption)
        return prepareFile (arguments[1]);

    return usageError;
}

int PathsTool::prepareFile (const std::string& path)
{
    // O_EXCL: the call fails on any existing name, a dangling symbolic link included,
    // so an existing file is never opened, let alone replaced.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                           preparedFileMode);

    if (fd < 0)
        return createFailed;

    // The umask may have taken bits away; the prepared file's permissions are fixed.
    if (::fchmod (fd, preparedFileMode) != 0)
    {
        ::close (fd);
        ::unlink (path.c_str());   // no half-prepared file is left behind
        return createFailed;
    }

    ::close (fd);
    return success;
}

int PathsTool::writePathsFile (const std::string& path, const FolderLookup& findRoamingFolder)
{
    const auto folder = findRoamingFolder();

    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return folderLookupFailed;

    // Never created nor truncated: no O_CREAT, no O_TRUNC. O_NONBLOCK keeps a FIFO
    // without a reader from hanging the installer; it changes nothing for plain files.
    const int fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);

    if (fd < 0)
        return openFailed;

    // The file is ours alone while we write: a second writer that also locks it fails
    // to open it instead of interleaving its bytes with ours.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (fd);
        return openFailed;
    }

    const auto text = createPathsText (folder.getFullPathName());
    const auto written = ::pwrite (fd, text.getData(), text.getSize(), 0);

    // A failing close can be the first report of a write that never reached the disk.
    const bool closed = ::close (fd) == 0;

    if (written < 0 || (size_t) written != text.getSize() || ! closed)
        return writeFailed;

    return success;
}

juce::MemoryBlock PathsTool::createPathsText (const juce::String& folderPath)
{
    juce::MemoryOutputStream out;

    appendUnit (out, byteOrderMark);
    appendUnits (out, sectionHeader);
    appendUnits (out, lineEnd);
    appendUnits (out, roamingFolderKey);

    // Unit by unit, so that characters beyond the basic plane keep both halves of
    // their surrogate pair.
    for (auto* unit = folderPath.toUTF16().getAddress(); *unit != 0; ++unit)
        appendUnit (out, (char16_t) *unit);

    appendUnits (out, lineEnd);
    return out.getMemoryBlock();
}

juce::File PathsTool::getRoamingFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
}

} // namespace orvo

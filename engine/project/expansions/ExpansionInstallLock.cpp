#include "engine/project/expansions/ExpansionInstallLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo
{

ExpansionInstallLock::ExpansionInstallLock (const juce::File& expansionsFolder)
{
    bool expected = false;

    if (! getProcessFlag().compare_exchange_strong (expected, true))
        return;

    tookProcessFlag = true;

    const auto path = getLockFile (expansionsFolder).getFullPathName();

    // Anyone may put a file under the lock's name into "/tmp": a link there is never followed,
    // so that opening the lock can't reach (and open up) a file of this user elsewhere, and
    // no open waits (a pipe opened to read would wait for a writer).
    constexpr int openFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    auto fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | openFlags, 0666);

    // Users who share an expansions folder share its lock file, made by the first of them
    // with that user's umask: a file lock needs only read access, and the file is opened
    // read-only when it can't be written. Only a lock file of this user's own is opened up,
    // never a hard link to another of its files.
    if (fd >= 0)
    {
        struct stat info {};

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_nlink == 1 && info.st_uid == ::geteuid())
            ::fchmod (fd, 0666);
    }
    else
    {
        fd = ::open (path.toRawUTF8(), O_RDONLY | openFlags);
    }

    // The owner removes the file when it lets go: a lock taken on a file that was removed
    // (or replaced) meanwhile stands for nothing, since the next installer makes a new file
    // under the name and locks that one.
    if (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 && isStillNamedBy (fd, path))
    {
        fileDescriptor = fd;
        lockPath = path;
        return;
    }

    if (fd >= 0)
        ::close (fd);

    getProcessFlag().store (false);
    tookProcessFlag = false;
}

ExpansionInstallLock::~ExpansionInstallLock()
{
    if (fileDescriptor >= 0)
    {
        // Removed while still locked, and only when the name is still this file: no other
        // installer can own a lock on it in between.
        if (isStillNamedBy (fileDescriptor, lockPath))
            ::unlink (lockPath.toRawUTF8());

        ::flock (fileDescriptor, LOCK_UN);
        ::close (fileDescriptor);
    }

    if (tookProcessFlag)
        getProcessFlag().store (false);
}

juce::String ExpansionInstallLock::getLockName (const juce::File& expansionsFolder)
{
    return lockNamePrefix + juce::String (expansionsFolder.getFullPathName().hashCode64());
}

juce::File ExpansionInstallLock::getLockFile (const juce::File& expansionsFolder)
{
    // Not the process's temporary folder: hosts and sandboxes set TMPDIR per process, and
    // two installers that saw different folders would both own "the" lock.
    return juce::File (lockFolder).getChildFile (getLockName (expansionsFolder) + ".lock");
}

bool ExpansionInstallLock::isStillNamedBy (int fd, const juce::String& path) noexcept
{
    struct stat opened {}, named {};

    return ::fstat (fd, &opened) == 0 && ::lstat (path.toRawUTF8(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

std::atomic<bool>& ExpansionInstallLock::getProcessFlag() noexcept
{
    static std::atomic<bool> flag { false };
    return flag;
}

} // namespace orvo

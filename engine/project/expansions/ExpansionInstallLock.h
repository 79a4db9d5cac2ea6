#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvo
{

/** Lets one bank installation at a time write into an expansions folder: one in this process
    and one among all the instances of the application and the plug-in on the machine that
    share the folder.

    Inside the process an atomic flag excludes a second installation. Between processes the
    lock is an advisory file lock (flock) on a file in "/tmp" (whatever TMPDIR says), named
    after the 64-bit hash of the expansions folder's full path, in place of a named system
    mutex. The system releases it when its owner ends, also by a crash, so a crashed
    installer never blocks the next one. A lock is never waited for: it is owned or not.
*/
class ExpansionInstallLock
{
public:
    /** Tries to take the lock for the expansions folder without waiting. */
    explicit ExpansionInstallLock (const juce::File& expansionsFolder);

    /** Gives the lock back when it was owned, and removes its file. */
    ~ExpansionInstallLock();

    /** True when this object owns the lock. */
    bool isOwned() const noexcept          { return fileDescriptor >= 0; }

    /** The file whose lock stands for the named lock of the folder. */
    static juce::File getLockFile (const juce::File& expansionsFolder);

    /** The lock's name: the prefix and the decimal hash of the folder's full path. */
    static juce::String getLockName (const juce::File& expansionsFolder);

    static constexpr const char* lockNamePrefix = "ORVOExpansionInstall-";

    /** Where the lock files lie: the one temporary folder every process of the machine sees. */
    static constexpr const char* lockFolder = "/tmp";

private:
    static std::atomic<bool>& getProcessFlag() noexcept;

    /** True when the path still names the open file (not removed or replaced since). */
    static bool isStillNamedBy (int fd, const juce::String& path) noexcept;

    bool tookProcessFlag = false;
    int fileDescriptor = -1;
    juce::String lockPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpansionInstallLock)
};

} // namespace orvo

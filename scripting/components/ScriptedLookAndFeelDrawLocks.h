#pragma once

#include "engine/foundation/threading/SpinReadWriteLock.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace orvo
{
class MainController;
}

namespace orvo::ScriptingObjects
{

/** The locks a scripted draw call needs on the message thread, only ever tried: a read count
    of the controller's look-and-feel render lock (or that lock's write side on this thread)
    and the script lock, under which the script thread runs the same engine. When either is
    busy no script function may run for this paint; with the read side alone the recordings
    already made may still be painted, as nothing empties them while it is held.

    Without a script thread pool there is no other thread to keep out, and the call goes ahead.
*/
class ScriptedLookAndFeelDrawLocks
{
public:
    explicit ScriptedLookAndFeelDrawLocks (MainController* mc) noexcept;
    ~ScriptedLookAndFeelDrawLocks() noexcept;

    /** True when the call may run now. */
    bool isHeld() const noexcept                    { return held; }

    /** True when the cached recordings stay as they are while this object lives: the read
        side is held (or written by this thread) on the message thread, though the script lock
        may be busy.
    */
    bool canReadRecordings() const noexcept         { return recordingsReadable; }

    /** The render lock of the controller's script thread pool, or null. */
    static SpinReadWriteLock* getRenderLock (MainController* mc) noexcept;

    /** The write side for changes the draw calls must not see half done; passes on the
        thread that already writes, and without a lock.
    */
    class ScopedWriter
    {
    public:
        explicit ScopedWriter (SpinReadWriteLock* lock) noexcept
        {
            if (lock != nullptr)
                writeLock.emplace (*lock);
        }

    private:
        std::optional<SpinReadWriteLock::ScopedWriteLock> writeLock;
    };

private:
    SpinReadWriteLock* renderLock = nullptr;
    const juce::CriticalSection* scriptLock = nullptr;
    bool readCountTaken = false;
    std::optional<LockHelpers::ScopedTrySectionLock> scriptLockTry;
    bool recordingsReadable = false;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (ScriptedLookAndFeelDrawLocks)
};

} // namespace orvo::ScriptingObjects

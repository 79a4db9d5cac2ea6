#pragma once

namespace orvo
{

/** Tells the foundation's code whether the calling thread renders audio, where it must never
    wait, though the engine's register of its threads lives above it.

    The kill-state handler marks a thread when it takes it into its list of audio threads and
    clears the mark when the thread leaves that list (an offline render that runs script code
    in between). A notifier asked to deliver synchronously on a marked thread hands the event
    to its timer instead of taking its listener lock. The mark lives in plain thread-local
    storage: setting and asking never allocate, lock or enter the operating system.
*/
struct AudioThreadMark
{
    /** Marks or unmarks the calling thread. */
    static void setCallingThreadRendersAudio (bool rendersAudio) noexcept;

    /** True when the calling thread is marked. */
    static bool doesCallingThreadRenderAudio() noexcept;
};

} // namespace orvo

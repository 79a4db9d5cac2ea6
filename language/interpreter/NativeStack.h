#pragma once

#include "engine/foundation/helpers/SanitizerBuild.h"

#include <cstddef>

namespace orvo
{

/** How much native stack the calling thread has left, for the interpreter's call and nesting
    guards. Script callbacks run on threads whose stack the instrument does not choose (a host's
    audio thread), so a count of nested calls alone cannot keep a deep recursion from running
    off the end of the stack.

    The thread's real bounds come from the system, which allocates to answer: until a thread
    has asked (learnThisThread(), or a guard that runs short of its first allowance), a guard
    assumes firstAllowance bytes below where the interpreter first ran on it. A callback on the
    audio thread that stays within that never asks, and so never allocates.
*/
struct NativeStack
{
    /** The stack a guard keeps free below the frame that checks it: what one level of
        evaluation, the natives it calls and the raising of the error may still need.
    */
    static constexpr size_t reserve = (isSanitizerBuild ? 384 : 128) * 1024;

    /** What a thread that never asked the system is assumed to have below its first check.
        Small enough for a host's audio thread of 256 KiB: a callback that needs more asks the
        system once on that thread.
    */
    static constexpr size_t firstAllowance = reserve + 64 * 1024;

    /** The native stack that one level of the recursive value routines (JSON text, deep copies)
        may take, at most.
    */
    static constexpr size_t bytesPerValueLevel = isSanitizerBuild ? 2048 : 512;

    /** True while more than the reserve is left below the caller. Runs on the audio thread:
        it asks the system (and allocates) only when the first allowance is used up.
    */
    static bool hasRoom() noexcept;

    /** Reads this thread's stack bounds from the system. Allocates: for threads that compile. */
    static void learnThisThread() noexcept;

    /** The bytes left below the caller's frame, as far as this thread knows. */
    static size_t getRemaining() noexcept;
};

} // namespace orvo

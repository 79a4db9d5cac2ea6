/*
 * Pairs file-level state, needed because a signal handler receives no object pointer, with an
 * instance that owns the callback and the read end. Construction makes the pipe, then its watcher,
 * then the handlers; destruction starts with the handlers, so new signals take their old course
 * before the pipe closes.
 */
#include "app/standalone/TerminationSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace orvo
{

namespace
{
    constexpr int handledSignals[] = { SIGTERM, SIGHUP };

    // Read by the handler: a plain int, written before the handlers exist and after they are gone.
    volatile std::sig_atomic_t writeEnd = -1;
    struct sigaction previousActions[std::size (handledSignals)];

    extern "C" void writeSignalByte (int signalNumber)
    {
        // write() may change errno, which the interrupted code may be about to check.
        const auto savedErrno = errno;
        const auto byte = (char) signalNumber;

        // Non-blocking: a full pipe already holds a request, and a second one adds nothing.
        if (writeEnd >= 0)
        {
            [[maybe_unused]] const auto written = ::write (writeEnd, &byte, 1);
        }

        errno = savedErrno;
    }
}

TerminationSignals::TerminationSignals (std::function<void()> onSignal)
    : callback (std::move (onSignal))
{
    int ends[2];

    // O_NONBLOCK also ends the loop in drainPipe(): reading an empty pipe returns -1 instead of
    // stalling the message thread.
    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];

    juce::LinuxEventLoop::registerFdCallback (readEnd, [this] (int) { drainPipe(); });

    for (size_t i = 0; i < std::size (handledSignals); ++i)
    {
        struct sigaction action {};
        action.sa_handler = writeSignalByte;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction (handledSignals[i], &action, &previousActions[i]);
    }

    installed = true;
}

TerminationSignals::~TerminationSignals()
{
    if (! installed)
        return;

    for (size_t i = 0; i < std::size (handledSignals); ++i)
        sigaction (handledSignals[i], &previousActions[i], nullptr);

    // Unregistered before closing, since a closed descriptor's number can be reused.
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);

    const int oldWriteEnd = writeEnd;
    writeEnd = -1;
    ::close (oldWriteEnd);
    ::close (readEnd);
}

void TerminationSignals::drainPipe()
{
    char bytes[16];
    bool received = false;

    // Signals waiting together share one callback: two bytes give a read of 2, then -1, then one
    // call.
    while (::read (readEnd, bytes, sizeof (bytes)) > 0)
        received = true;

    if (received && callback)
        callback();
}

} // namespace orvo

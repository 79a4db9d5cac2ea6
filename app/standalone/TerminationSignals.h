#pragma once

#include <functional>

namespace orvo
{

/** Turns SIGTERM and SIGHUP (a logout, a shutdown, the closed terminal that started the
    program) into a call on the message thread, so that the program ends through its own
    shutdown, which stores the instrument's state, instead of dying on the spot.

    The handlers only write one byte into a pipe (all a signal handler may safely do); the
    message loop watches the pipe's other end and runs the callback. One instance at a time;
    its destructor puts the previous handlers back.
*/
class TerminationSignals
{
public:
    /** Installs the handlers; onSignal runs on the message thread, once per signal. */
    explicit TerminationSignals (std::function<void()> onSignal);
    ~TerminationSignals();

    /** False when the pipe could not be made; the signals then keep their old handlers. */
    bool isInstalled() const noexcept         { return installed; }

private:
    void drainPipe();

    std::function<void()> callback;
    int readEnd = -1;
    bool installed = false;

    TerminationSignals (const TerminationSignals&) = delete;
    TerminationSignals& operator= (const TerminationSignals&) = delete;
};

} // namespace orvo

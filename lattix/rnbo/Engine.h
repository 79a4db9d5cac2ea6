#pragma once

#include "lattix/rnbo/RnboTypes.h"

namespace RNBO
{

/** What the runtime offers a patch it runs: the time of the block being processed and a place
    to report faults. Called on the thread that drives the patch; nothing here blocks or
    allocates.
*/
class Engine
{
public:
    virtual ~Engine() = default;

    /** The time of the first sample of the block being processed (or of the next one, between
        blocks), in milliseconds since the engine started.
    */
    virtual MillisecondTime getCurrentTime() const noexcept = 0;

    /** A fault of the patch's code. Only the first report of an engine is passed on. */
    virtual void reportError (const char* message) noexcept = 0;

    /** Asks for a parameter's current value to be set again at a time, in the block it falls in. */
    virtual void scheduleParameterResend (ParameterIndex index, MillisecondTime time) noexcept = 0;

    /** Asks for a clock event of the patch (one of its timers, by id) at a time: the patch
        hears it, in the block that time falls in, through its clock-event handler.
    */
    virtual void scheduleClockEvent (MessageTag clockId, MillisecondTime time) noexcept = 0;
};

} // namespace RNBO

#pragma once

#include "lattix/rnbo/RnboTypes.h"

namespace RNBO
{

/** Where a core object hands what its patch sends out: the notice that events wait to be
    delivered, the number messages of the patch's outport ("valout", "setup") and the notices
    of its parameter changes. Called on
    the thread that drives the patch, so an implementation must not block or allocate.
*/
class EventHandler
{
public:
    virtual ~EventHandler() = default;

    /** Events are queued for this handler. */
    virtual void eventsAvailable() = 0;

    /** A number message from the patch: its tag, the tag of the object it comes from, its value. */
    virtual void handleMessageEvent (MessageTag /*tag*/, MessageTag /*objectTag*/, ParameterValue /*value*/) {}

    /** A parameter of the patch took a value (after its clamp), from the host, a preset, MIDI or
        the start-up re-send.
    */
    virtual void handleParameterEvent (ParameterIndex /*index*/, ParameterValue /*value*/) {}

    /** A parameter moved away from the value last reported as touched: the current state no
        longer matches a stored preset.
    */
    virtual void handlePresetTouched() {}
};

} // namespace RNBO

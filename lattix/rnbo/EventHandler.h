#pragma once

#include "lattix/rnbo/RnboTypes.h"

namespace RNBO
{

/** Where a core object hands what its patch sends out: the notice that events wait to be
    delivered, and the number messages of the patch's outport ("valout", "setup"). Called on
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
};

} // namespace RNBO

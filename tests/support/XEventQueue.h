#pragma once

namespace orvo::testing
{
    /** JUCE reads X events when its connection's socket has data. A round trip on that
        connection from elsewhere (a pointer query, a focus query, a sync after painting) reads
        the events that came before its reply into Xlib's queue, where they wait, unseen,
        until more data arrives: a user's hands soon send more, a test's may send nothing.
        When events wait there, this sends the interface's window a message it ignores, so
        that the socket wakes its event loop; true when it did.
    */
    bool wakeInterfaceIfEventsWait (unsigned long anyInterfaceWindow);
}

#pragma once

namespace orvo
{

/** An extra base of modules that behave differently while the host renders offline.

    The sample manager tells every such module of the tree when the non-realtime mode changes.
*/
class NonRealtimeProcessor
{
public:
    virtual ~NonRealtimeProcessor() = default;

    /** Called under the audio lock when offline rendering starts or stops. */
    virtual void nonRealtimeModeChanged (bool isNonRealtime) = 0;
};

} // namespace orvo

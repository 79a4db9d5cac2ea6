#pragma once

#include <juce_core/juce_core.h>

namespace orvo
{

/** Receives error texts from an engine service that outlives the object that wants them (the
    routing manager's OSC side reports to a script object this way). Held by weak reference,
    so a handler that went away is skipped.
*/
class WeakErrorHandler
{
public:
    virtual ~WeakErrorHandler() = default;

    /** Called on the thread that found the error (possibly a network thread). */
    virtual void handleErrorMessage (const juce::String& message) = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (WeakErrorHandler)
};

} // namespace orvo

#pragma once

#include <juce_core/juce_core.h>

namespace juce
{

/** The hook through which code that must never run on the audio thread reports itself.

    Operations that allocate or restructure the engine (inserting a processor, changing a value
    tree, creating an iterator, compiling a script) may ask the installed handler whether the
    audio side is active and warn about an illegal call. The kill-state handler is the engine's
    handler.
*/
struct DummyAudioGuard
{
    /** The interface a handler implements; the defaults report nothing. */
    class Handler
    {
    public:
        virtual ~Handler() = default;

        /** True when a call from the audio thread would be harmful right now. */
        virtual bool test() const noexcept                      { return false; }

        /** Reports an illegal call of the given operation type. */
        virtual void warn (int operationType)                   { ignoreUnused (operationType); }

        /** The readable name of an operation type, empty when unknown. */
        virtual String getOperationName (int operationType)     { ignoreUnused (operationType); return {}; }
    };
};

} // namespace juce

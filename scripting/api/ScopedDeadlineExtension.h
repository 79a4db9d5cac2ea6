#pragma once

#include "language/interpreter/OrvoJavascriptEngine.h"

namespace orvo
{

/** Moves the script engine's deadline on by the time the scope took, when it ends. The blocking
    calls of the script objects (file loads and parses) wrap their work in one: the time spent
    waiting for the disk is not the script's own running time.
*/
class ScopedDeadlineExtension
{
public:
    /** Without an engine nothing is moved. */
    explicit ScopedDeadlineExtension (OrvoJavascriptEngine* engineToExtend) noexcept
        : engine (engineToExtend)
    {
    }

    ~ScopedDeadlineExtension()
    {
        if (auto* e = engine.get())
            e->extendTimeout ((int) (juce::Time::getMillisecondCounter() - start));
    }

private:
    juce::WeakReference<OrvoJavascriptEngine> engine;
    const juce::uint32 start = juce::Time::getMillisecondCounter();

    JUCE_DECLARE_NON_COPYABLE (ScopedDeadlineExtension)
};

} // namespace orvo

#pragma once

#include "language/interpreter/WeakCallbackHolder.h"

namespace orvo
{
namespace ScriptingObjects
{

/** Value tests that the broadcaster and its items share. */
struct BroadcasterValues
{
    /** Neither undefined nor void: a message with such a value reaches no target. */
    static bool isDefined (const juce::var& v) noexcept       { return ! v.isUndefined() && ! v.isVoid(); }

    /** A script function, an inline function or another broadcaster. */
    static bool isCallable (const juce::var& f)
    {
        return dynamic_cast<WeakCallbackHolder::CallableObject*> (f.getObject()) != nullptr;
    }
};

} // namespace ScriptingObjects
} // namespace orvo

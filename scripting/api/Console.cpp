/*
 * Implements the script's Console bindings and the checks behind its assertions. Each binding gets
 * the object as a base pointer and forwards to a method or a static check, and several do nothing
 * but accept their arguments. Printing goes to an optional target through getValueText, which the
 * number assertion shares. Halting is the one call that reaches outside: it goes from the owning
 * processor to its controller and on to the script thread pool, and gives up quietly where a link
 * is absent.
 */
#include "scripting/api/Console.h"
#include "scripting/api/ScopedDeadlineExtension.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/processors/base/Processor.h"

#include <cmath>


namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;

    // The cast is unchecked, so it relies on a binding being called with the Console that
    // registered it.
    Console& self (ApiClass* c)     { return *static_cast<Console*> (c); }

    // The development aids that do nothing share this body.
    V nothing (ApiClass*)           { return V::undefined(); }
}

Console::Console (ScriptEngineOwner* owner, PrintTarget target)
    : Console (owner, nullptr, std::move (target))
{
}

// The engine is held by a weak reference, so this object does not keep a dangling pointer when the
// engine is deleted first.
Console::Console (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToExtend, PrintTarget target)
    : ConstScriptingObject (owner, 0), printTarget (std::move (target)), engine (engineToExtend)
{
    addFunction1 ("print", [] (ApiClass* c, V v) -> V { self (c).print (v); return V::undefined(); });
    addFunction0 ("startBenchmark", [] (ApiClass* c) -> V { self (c).startBenchmark(); return V::undefined(); });
    addFunction0 ("stopBenchmark", nothing);
    addFunction0 ("blink", nothing);
    addFunction0 ("breakInDebugger", nothing);
    // Only raises a flag, which stays up until clearDone() is called.
    addFunction0 ("clear", [] (ApiClass* c) -> V { self (c).clearRequested = true; return V::undefined(); });
    // Has its own body because the shared one takes no script arguments.
    addFunction2 ("sample", [] (ApiClass*, V, V) -> V { return V::undefined(); });
    addFunction1 ("startSampling", [] (ApiClass*, V) -> V { return V::undefined(); });
    addFunction1 ("stop", [] (ApiClass* c, V condition) -> V { self (c).stop ((bool) condition); return V::undefined(); });

    // The check runs but its text is dropped, here and in the assertions below, so a failed
    // assertion does not stop the script.
    addFunction2 ("assertEqual", [] (ApiClass*, V a, V b) -> V { getAssertEqualFailure (a, b); return V::undefined(); });
    addFunction1 ("assertIsDefined", [] (ApiClass*, V v) -> V { getAssertIsDefinedFailure (v); return V::undefined(); });
    addFunction1 ("assertIsObjectOrArray", [] (ApiClass*, V v) -> V { getAssertIsObjectOrArrayFailure (v); return V::undefined(); });
    addFunction1 ("assertLegalNumber", [] (ApiClass*, V v) -> V { getAssertLegalNumberFailures (v); return V::undefined(); });
    addFunction1 ("assertNoString", [] (ApiClass*, V v) -> V { getAssertNoStringFailure (v); return V::undefined(); });
    addFunction1 ("assertTrue", [] (ApiClass*, V v) -> V { getAssertTrueFailure (v); return V::undefined(); });
}

juce::Identifier Console::getObjectName() const
{
    static const juce::Identifier id ("Console");
    return id;
}

//==============================================================================
void Console::print (const juce::var& value)
{
    // Calling an empty std::function throws, hence the test; without a target the text is not even
    // composed.
    if (printTarget)
        printTarget (getValueText (value));
}

void Console::startBenchmark()
{
    // The counter is in milliseconds: 2500 is stored as 2.5 seconds.
    benchmarkStart = juce::Time::getMillisecondCounterHiRes() * 0.001;
}

void Console::stop (bool condition)
{
    if (! condition)
        return;

    auto* owner = getScriptProcessor();
    auto* mc = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    if (mc == nullptr || mc->getKillStateHandler().getCurrentThread() != MainController::KillStateHandler::ScriptingThread)
        return;

    // The pool is known here only as the controller's job queue, so the halting interface is found
    // with a cast, which also answers null for a null queue.
    auto* host = dynamic_cast<BreakpointHost*> (mc->getJavascriptThreadPool());

    if (host == nullptr)
        return;

    // The binding is not told the place of the call: the breakpoint names the script alone.
    auto* processor = dynamic_cast<Processor*> (owner);
    // juce::Identifier must not be built from an empty string, so a processor without an id, like
    // an owner that is no processor, gives the null identifier.
    const auto id = processor != nullptr && processor->getId().isNotEmpty() ? juce::Identifier (processor->getId()) : juce::Identifier();
    // Must be created before the halt and live until it returns, since its lifetime is what covers
    // the halted time.
    const ScopedDeadlineExtension extension (engine.get());
    host->haltAtBreakpoint (id, 0);
}

//==============================================================================
juce::String Console::getValueText (const juce::var& value)
{
    // Only a double can hold NaN or infinity, so other types go straight to their own text.
    if (value.isDouble())
    {
        const auto d = (double) value;

        if (std::isnan (d))     return "nan";
        if (std::isinf (d))     return d > 0 ? "inf" : "-inf";
    }

    return value.toString();
}

juce::String Console::getAssertionTypeName (const juce::var& v)
{
    if (v.isVoid())                                                         return "void";
    if (v.isString())                                                       return "string";
    if (v.isInt() || v.isInt64() || v.isDouble() || v.isBool())             return "number";
    // Stands before the object test because a function object is an object too and would be named
    // "object" there. A bool has already been named "number".
    if (v.isMethod() || OrvoJavascriptEngine::isFunctionObject (v))        return "function";
    if (v.isObject() || v.isArray())                                        return "object";
    return "undefined";
}

juce::String Console::getAssertEqualFailure (const juce::var& first, const juce::var& second)
{
    // juce::var's == converts between types, so the number 1 and the text "1" count as equal.
    return first == second ? juce::String() : juce::String ("Assertion failure: values are unequal");
}

juce::String Console::getAssertIsDefinedFailure (const juce::var& value)
{
    return value.isUndefined() || value.isVoid() ? juce::String ("Assertion failure: value is undefined") : juce::String();
}

juce::String Console::getAssertIsObjectOrArrayFailure (const juce::var& value)
{
    if (value.isObject() || value.isArray())
        return {};

    return "Assertion failure: value is not object or array. Type: " + getAssertionTypeName (value);
}

juce::StringArray Console::getAssertLegalNumberFailures (const juce::var& value)
{
    juce::StringArray failures;

    // This check and the next are independent, so the list can hold up to two texts. A double NaN
    // passes this one, being of a number type, and fails the next.
    if (! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        failures.add ("Assertion failure: value is not a number. Type: " + getAssertionTypeName (value)
                      + " Value: " + getValueText (value));

    // The value is judged as a float: 1e-40 is an ordinary double but subnormal as a float, so it
    // fails. Zero is not subnormal and passes.
    const auto f = (float) value;

    if (! std::isfinite (f) || std::fpclassify (f) == FP_SUBNORMAL)
        failures.add ("Assertion failure: value is not a legal number. Value: " + getValueText (value));

    return failures;
}

juce::String Console::getAssertNoStringFailure (const juce::var& value)
{
    // The offending text itself is the message.
    return value.isString() ? "Assertion failure: " + value.toString() : juce::String();
}

juce::String Console::getAssertTrueFailure (const juce::var& condition)
{
    // The condition follows juce::var's conversion, where a text is true when it starts with a
    // non-zero integer or reads "true" or "yes".
    return (bool) condition ? juce::String() : juce::String ("Assertion failure: condition is false");
}

} // namespace ScriptingApi
} // namespace orvo

#pragma once

#include "language/interpreter/ScriptingObject.h"

#include <functional>

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Console" object: printing, benchmarks and assertions. In the instrument the
    parser drops Console calls and print has no effect; a command-line tool that runs scripts
    gives the object a print target, and print then writes each value's text there.
*/
class Console  : public ConstScriptingObject
{
public:
    using PrintTarget = std::function<void (const juce::String&)>;

    /** What halts the script thread at a breakpoint for stop(): the script thread pool, which
        the object finds as the controller's script job queue. Without one stop() does nothing.
    */
    struct BreakpointHost
    {
        virtual ~BreakpointHost() = default;

        /** Holds the calling thread, the pool's own, until the breakpoint is resumed. */
        virtual void haltAtBreakpoint (const juce::Identifier& processorId, int lineNumber) = 0;
    };

    explicit Console (ScriptEngineOwner* owner, PrintTarget printTarget = {});

    /** The engine the object is registered in: the time stop() halts is added to its deadline. */
    Console (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToExtend, PrintTarget printTarget = {});

    juce::Identifier getObjectName() const override;

    //==============================================================================
    /** Writes the value's text to the print target, when there is one. */
    void print (const juce::var& value);

    /** Stores the high-resolution clock's time in seconds. */
    void startBenchmark();

    double getBenchmarkStartTime() const noexcept          { return benchmarkStart; }

    /** With a true condition on the script thread, halts it at a breakpoint until resumed; the
        time halted is added to the engine's deadline, which a halt in onInit would else pass. On
        any other thread (the message and the audio thread above all) nothing happens: they must
        never wait for a resume.
    */
    void stop (bool condition);

    /** The failure texts that the assertions compose; empty when the condition holds. They are
        not shown, printed or raised.
    */
    static juce::String getAssertEqualFailure (const juce::var& first, const juce::var& second);
    static juce::String getAssertIsDefinedFailure (const juce::var& value);
    static juce::String getAssertIsObjectOrArrayFailure (const juce::var& value);
    static juce::StringArray getAssertLegalNumberFailures (const juce::var& value);
    static juce::String getAssertNoStringFailure (const juce::var& value);
    static juce::String getAssertTrueFailure (const juce::var& condition);

    /** The text of a value as print and the assertions write it: "nan", "inf" or "-inf" for
        doubles that are not finite (juce::var's own text conversion converts them to an integer,
        which they don't fit), the value's text otherwise.
    */
    static juce::String getValueText (const juce::var& value);

    /** "void", "string", "number", "function", "object" or "undefined", as the assertions name
        types.
    */
    static juce::String getAssertionTypeName (const juce::var& value);

    /** Whether clear() was called since the console's last update. */
    bool isClearRequested() const noexcept                  { return clearRequested; }
    void clearDone() noexcept                               { clearRequested = false; }

private:
    PrintTarget printTarget;
    juce::WeakReference<OrvoJavascriptEngine> engine;
    double benchmarkStart = 0.0;
    bool clearRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Console)
};

} // namespace ScriptingApi
} // namespace orvo

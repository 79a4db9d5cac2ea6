#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace orvo
{

class MainController;

/** What the controller's script services ask of a script processor.

    Script processors derive from a Processor and from this class; the compile broadcaster
    finds them in the module tree, asks for the script files they include and passes them the
    call-stack setting. The script processors themselves add their compilation and content.
*/
class JavascriptProcessorBase
{
public:
    virtual ~JavascriptProcessorBase() = default;

    /** The external script files that the last compile included, in include order. */
    virtual int getNumWatchedFiles() const = 0;
    virtual juce::File getWatchedFile (int index) const = 0;

    /** Switches the recording of the script call stack on or off. */
    virtual void setCallStackEnabled (bool shouldBeEnabled) = 0;

    /** True only for the MIDI script processor that holds the instrument's interface. */
    virtual bool isFront() const { return false; }

    /** Called with the outcome once a compile has finished. */
    using CompileCallback = std::function<void (const juce::Result&)>;

    /** Compiles the script through the script thread pool, reloading a connected external
        file first; the callback may be empty. The controller calls it for every script
        processor when all scripts are recompiled.
    */
    virtual void compileScript (const CompileCallback& callback)   { juce::ignoreUnused (callback); }

    //==============================================================================
    /** Counts a compile of the processor as running for its scope, unless the processor's
        deletion has begun: then mayRun() is false and the compile must leave the processor
        alone. A compile job holds one around everything it does with the processor. Any
        thread; no lock, no allocation.
    */
    class ScopedCompileRun
    {
    public:
        explicit ScopedCompileRun (JavascriptProcessorBase& processor) noexcept;
        ~ScopedCompileRun();

        bool mayRun() const noexcept        { return counted; }

    private:
        friend class JavascriptProcessorBase;

        JavascriptProcessorBase& owner;
        const ScopedCompileRun* enclosing = nullptr;
        bool counted = false;

        JUCE_DECLARE_NON_COPYABLE (ScopedCompileRun)
    };

    /** The deletion's first step: no compile of this processor starts from now on, and one that
        runs on another thread is waited for (see LockHelpers::waitUntil). Compiles of other
        processors and other script jobs are not waited for. A compile on the calling thread
        (a script that deletes the module it compiles) is not waited for, nor anything while the
        calling thread holds the script lock: a compile elsewhere could then be waiting for it.
        The caller holds none of the engine's other locks. Called again, it waits again.
    */
    void stopCompilingForDeletion (MainController* mc);

    /** Whether a compile of this processor runs on the calling thread, around the caller (a
        script that a compile of this processor started at once, however deeply nested).
    */
    bool isCompilingOnThisThread() const noexcept       { return getNumCompilesOnThisThread() > 0; }

private:
    /** How many of the running compiles run on the calling thread. */
    int getNumCompilesOnThisThread() const noexcept;

    // Counted before the look at the flag, and the flag set before the look at the count: a
    // compile either sees the flag and leaves, or its deletion sees it running and waits.
    std::atomic<int> numRunningCompiles { 0 };
    std::atomic<bool> compilingStopped { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (JavascriptProcessorBase)
};

} // namespace orvo

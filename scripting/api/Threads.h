#pragma once

#include "language/interpreter/WeakCallbackHolder.h"

#include <atomic>

namespace orvo
{
namespace ScriptingApi
{

/** The script's "Threads" object: which kind of thread runs the script, which locks are held,
    whether the audio runs. The thread constants ("UI" 0, "Scripting" 1, "Loading" 2, "Audio" 4,
    "Unknown" 5, "Free" 6) double as lock indexes 0..4 (message, script, sample, iterator and
    audio lock) where a method asks about a lock.
*/
class Threads  : public ConstScriptingObject
{
public:
    enum ThreadConstant
    {
        UI = 0,
        Scripting = 1,
        Loading = 2,
        Audio = 4,
        Unknown = 5,
        Free = 6
    };

    explicit Threads (ScriptEngineOwner* owner, OrvoJavascriptEngine* engine = nullptr);

    juce::Identifier getObjectName() const override;
    bool objectExists() const override                  { return true; }

    /** The constant of the calling thread's kind; UI or Unknown without a controller. */
    int getCurrentThread() const;

    /** The thread constant through the kill-state handler's thread kind and back. */
    static int getLockerThread (int threadThatIsLocked) noexcept;

    /** "Message Thread" ... "Free (unlocked)" for 0..6, "Unknown Thread" for any other value. */
    static juce::String toString (int thread);

    /** Whether any thread holds the lock of that index; outside 0..4 the call is refused: it
        reports "Lock index must be between 0 and 4" and answers false.
    */
    bool isLocked (int lockIndex) const;

    /** Whether the calling thread holds the lock of that index; refused as isLocked() is. */
    bool isLockedByCurrentThread (int lockIndex) const;

    /** The text of the last refused call, empty when none was refused. */
    juce::String getLastErrorReport() const     { auto* t = lastErrorReport.load(); return t != nullptr ? juce::String (t) : juce::String(); }

    /** Has the kill-state handler kill the voices and then call the function, without
        arguments and under the script lock, on the sample-loading thread; true when it ran at once.
    */
    bool killVoicesAndCall (const juce::var& functionToExecute);

private:
    juce::WeakReference<OrvoJavascriptEngine> engine;
    mutable std::atomic<const char*> lastErrorReport { nullptr };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Threads)
};

} // namespace ScriptingApi
} // namespace orvo

/*
 * Answers a script's questions about threads and locks by asking the main controller's kill-state
 * handler and translating its thread kinds into the script's constants. The controller is looked
 * up through the script processor on each call, and every query has a fixed answer for when there
 * is none. Lock queries check the index before they cast it to a lock type. The one method that
 * acts rather than asks wraps a script function and leaves it to the handler to run once the
 * voices are killed.
 */
#include "scripting/api/Threads.h"

#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/KillStateHandler.h"
#include "engine/main_controller/threading/LockHelpers.h"
#include "engine/processors/midi/MidiProcessor.h"

namespace orvo
{
namespace ScriptingApi
{

namespace
{
    using V = juce::var;
    using KSH = MainController::KillStateHandler;

    Threads& threads (ApiClass* a)      { return *static_cast<Threads*> (a); }

    // Null when the object has no script processor, so callers test the result before they use it.
    MainController* threadsController (const ScriptingObject& o)
    {
        if (auto* p = o.getScriptProcessor())
            return p->getMainControllerForScripts();

        return nullptr;
    }

    // An export thread counts as Audio, so a script sees an offline render as it sees live
    // playback. Kinds without a case give -1, which toString() turns into "Unknown Thread".
    int threadKindToConstant (KSH::TargetThread t) noexcept
    {
        switch (t)
        {
            case KSH::MessageThread:        return Threads::UI;
            case KSH::SampleLoadingThread:  return Threads::Loading;
            case KSH::AudioThread:
            case KSH::AudioExportThread:    return Threads::Audio;
            case KSH::ScriptingThread:      return Threads::Scripting;
            case KSH::UnknownThread:        return Threads::Unknown;
            case KSH::Free:                 return Threads::Free;
            default:                        return -1;
        }
    }

    // Must stay a string literal: lastErrorReport keeps only the pointer, which has to outlive the
    // call that reported it.
    constexpr const char* badLockIndex = "Lock index must be between 0 and 4";
}

Threads::Threads (ScriptEngineOwner* owner, OrvoJavascriptEngine* engineToUse)
    : ConstScriptingObject (owner, 6), engine (engineToUse)
{
    addConstant ("UI", UI);
    addConstant ("Scripting", Scripting);
    addConstant ("Loading", Loading);
    addConstant ("Audio", Audio);
    addConstant ("Unknown", Unknown);
    addConstant ("Free", Free);

    addFunction0 ("getCurrentThread", [] (ApiClass* a) -> V { return threads (a).getCurrentThread(); });
    addFunction0 ("getCurrentThreadName", [] (ApiClass* a) -> V { return toString (threads (a).getCurrentThread()); });
    addFunction1 ("getLockerThread", [] (ApiClass*, V t) -> V { return getLockerThread ((int) t); });
    addFunction1 ("toString", [] (ApiClass*, V t) -> V { return toString ((int) t); });
    addFunction1 ("isLocked", [] (ApiClass* a, V t) -> V { return threads (a).isLocked ((int) t); });
    addFunction1 ("isLockedByCurrentThread", [] (ApiClass* a, V t) -> V { return threads (a).isLockedByCurrentThread ((int) t); });

    addFunction0 ("isAudioRunning", [] (ApiClass* a) -> V
    {
        auto* mc = threadsController (threads (a));
        return mc != nullptr && mc->getKillStateHandler().isAudioRunning();
    });

    // Asks whether a render thread is registered, not whether the caller is that thread, so the
    // answer is the same from whichever thread the script asks.
    addFunction0 ("isCurrentlyExporting", [] (ApiClass* a) -> V
    {
        auto* mc = threadsController (threads (a));
        return mc != nullptr && mc->getKillStateHandler().isOfflineRenderThreadRegistered();
    });

    addFunction1 ("killVoicesAndCall", [] (ApiClass* a, V f) -> V { return threads (a).killVoicesAndCall (f); });

    // The system has no profiler.
    addFunction2 ("startProfiling", [] (ApiClass*, V, V) -> V { return V::undefined(); });
}

juce::Identifier Threads::getObjectName() const
{
    static const juce::Identifier id ("Threads");
    return id;
}

int Threads::getCurrentThread() const
{
    if (auto* mc = threadsController (*this))
        return threadKindToConstant (mc->getKillStateHandler().getCurrentThread());

    // Without a controller only the message thread can be told apart. The manager is looked up
    // without creating one, so a mere query has no side effect.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread() ? UI : Unknown;
}

int Threads::getLockerThread (int threadThatIsLocked) noexcept
{
    return threadKindToConstant (KSH::lockTypeToThreadId (threadThatIsLocked));
}

// Index 3 has no thread constant but is a valid lock index, so it needs a name here.
juce::String Threads::toString (int thread)
{
    switch (thread)
    {
        case 0:  return "Message Thread";
        case 1:  return "Scripting Thread";
        case 2:  return "Sample Thread";
        case 3:  return "Iterator Thread (never used)";
        case 4:  return "Audio Thread";
        case 5:  return "Unknown Thread";
        case 6:  return "Free (unlocked)";
        default: return "Unknown Thread";
    }
}

// Answers from the lock holders' table, so that a script can rely on it: an answer made from
// the index alone (true for every lock but Free) would say a lock is held that nobody holds.
bool Threads::isLocked (int lockIndex) const
{
    // Accepts 0 but not numLockTypes itself, so Unknown (5) and Free (6), which are thread
    // constants but no locks, are refused before the cast below.
    if (! juce::isPositiveAndBelow (lockIndex, LockHelpers::numLockTypes))
    {
        lastErrorReport.store (badLockIndex);
        return false;
    }

    // A holder of Free means that nobody has the lock; any other kind counts as locked, the
    // caller's own included.
    if (auto* mc = threadsController (*this))
        return mc->getKillStateHandler().getLockHolder ((LockHelpers::Type) lockIndex) != KSH::Free;

    return false;
}

bool Threads::isLockedByCurrentThread (int lockIndex) const
{
    if (! juce::isPositiveAndBelow (lockIndex, LockHelpers::numLockTypes))
    {
        lastErrorReport.store (badLockIndex);
        return false;
    }

    // Unlike isLocked(), this is false while another thread holds the lock.
    if (auto* mc = threadsController (*this))
        return mc->getKillStateHandler().isLockedByCurrentThread ((LockHelpers::Type) lockIndex);

    return false;
}

bool Threads::killVoicesAndCall (const juce::var& functionToExecute)
{
    auto* owner = getScriptProcessor();
    auto* mc = threadsController (*this);

    if (owner == nullptr || mc == nullptr || owner->getScriptMidiProcessor() == nullptr)
        return false;

    // Shared with the lambda, which may run after this method has returned: its copy keeps the
    // holder alive until then.
    auto holder = std::make_shared<WeakCallbackHolder> (owner, engine.get(), functionToExecute, 0);
    holder->refreshFunction();

    return mc->getKillStateHandler().killVoicesAndCall (owner->getScriptMidiProcessor(), [holder] (Processor* p)
    {
        // The processor can be deleted between the request and the call; the handler then passes
        // null and the script function is not run.
        if (p == nullptr)
            return SafeFunctionCall::ProcessorDeleted;

        // Held during the call so that the function doesn't run alongside other code that takes
        // the script lock. The controller comes from the processor just checked, not from a
        // captured pointer.
        LockHelpers::ScopedTypeLock sl (p->getMainController(), LockHelpers::ScriptLock);
        holder->callSync (nullptr, 0);
        return SafeFunctionCall::OK;
    }, KSH::SampleLoadingThread);
}

} // namespace ScriptingApi
} // namespace orvo

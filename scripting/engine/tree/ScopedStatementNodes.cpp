/*
 * Carries out the start and end actions of the block directives that call functions, bypass
 * broadcasters, pause dispatcher sources or hold locks. perform() stores what it resolved or
 * changed in mutable members of the node, and cleanup() works from these, so it must follow the
 * perform() it belongs to. Errors in a script leave through location.throwError(), so the members
 * are set in an order that tells cleanup() what there is to undo.
 */
#include "scripting/engine/tree/ScopedStatementNodes.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

//==============================================================================
void RootObject::ScopedCall::call (const Scope& s) const
{
    argumentValues.resize (arguments.size());

    // The arguments are evaluated for each call, so the one at the block's end sees values that
    // the block has changed.
    for (size_t i = 0; i < arguments.size(); ++i)
        argumentValues[i] = arguments[i]->getResult (s);

    auto* engine = s.root != nullptr ? s.root->getEngine() : nullptr;

    if (engine != nullptr)
    {
        const juce::var noThisObject;
        const juce::var::NativeFunctionArgs args (noThisObject, argumentValues.data(), (int) argumentValues.size());
        juce::Result r = juce::Result::ok();
        engine->callExternalFunction (callable, args, &r);

        // Drops the references to the arguments before a failure is thrown, while the vector keeps
        // its size for the next call.
        for (auto& v : argumentValues)
            v = juce::var();

        if (r.failed())
            location.throwError (r.getErrorMessage());
    }
}

RootObject::Statement::ResultCode RootObject::ScopedCall::perform (const Scope& s, juce::var*) const
{
    // Resolved once per block: cleanup() calls this same function even if the block assigns
    // another one to the expression.
    callable = function->getResult (s);

    if (! OrvoJavascriptEngine::isFunctionObject (callable) && ! OrvoJavascriptEngine::isInlineFunction (callable))
        location.throwError ("expression is not a callable object");

    call (s);
    return ok;
}

void RootObject::ScopedCall::cleanup (const Scope& s) const
{
    if (! callable.isObject())
        return;

    call (s);
    callable = juce::var();
}

//==============================================================================
namespace
{
    MainController* getController (const RootObject::Scope& s)
    {
        // Either step can be missing, so callers must expect null.
        auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }
}

RootObject::Statement::ResultCode RootObject::ScopedBypasser::perform (const Scope& s, juce::var*) const
{
    const auto value = broadcaster->getResult (s);
    auto* b = dynamic_cast<BypassableScriptObject*> (value.getObject());

    if (b == nullptr)
        location.throwError ("expression is not a broadcaster");

    // Held weakly, so a broadcaster deleted during the block reads as null in cleanup().
    target = b;
    // Must be read before the next line, which would otherwise make the earlier state look
    // bypassed.
    previousState = b->isBypassed();
    b->setBypassedByScope (true);
    return ok;
}

void RootObject::ScopedBypasser::cleanup (const Scope& s) const
{
    // Evaluated at the block's end and ahead of the early return, so the expression runs even when
    // there is nothing to restore.
    const auto shouldResend = (bool) resend->getResult (s);
    auto* b = target.get();

    // A broadcaster that was bypassed before the block and still is stays so, which keeps an
    // enclosing bypass in force. One that the block itself made active again also returns here,
    // without a resend.
    if (b == nullptr || b->isBypassed() == previousState)
        return;

    b->setBypassedByScope (previousState);

    if (! previousState && shouldResend)
        b->resendAfterScope();
}

RootObject::Statement::ResultCode RootObject::ScopedSuspender::perform (const Scope& s, juce::var*) const
{
    if (auto* mc = getController (s))
        mc->getRootDispatcher().setState (path, dispatch::State::Paused);

    return ok;
}

void RootObject::ScopedSuspender::cleanup (const Scope& s) const
{
    // perform() stores nothing for this: the controller is looked up again and the node's fixed
    // path selects the sources.
    if (auto* mc = getController (s))
        mc->getRootDispatcher().setState (path, dispatch::State::Running);
}

//==============================================================================
RootObject::ScopedLocker::~ScopedLocker() = default;

juce::String RootObject::ScopedLocker::getLockName (int type)
{
    const char* names[] = { "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock" };
    // The lock number is the position in the table, so 1 gives "ScriptLock", and numbers outside 0
    // to 4 give an empty name. The limit must change with the table.
    return juce::isPositiveAndBelow (type, 5) ? names[type] : "";
}

juce::String RootObject::ScopedLocker::getGotoText() const
{
    // Counts characters, not bytes, from the start of the program, beginning at 0.
    const auto position = (int) location.program.getCharPointer().lengthUpTo (location.location);
    return "goto " + location.getCallbackName (true) + "@" + juce::String (position);
}

RootObject::Statement::ResultCode RootObject::ScopedLocker::perform (const Scope& s, juce::var*) const
{
    // Cleared first, so that a cleanup() after any of the throws below releases nothing.
    isLocked = false;
    auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
    // Kept in the node because cleanup() ignores its scope and needs the controller for the job
    // queue.
    controller = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    // Waiting for a lock stalls the audio: refuse every blocking lock there.
    if (owner != nullptr && owner->isOnAudioThread())
        location.throwError ("Error at acquiring " + getLockName (lockType));

    if (lockType == LockHelpers::MessageLock)
    {
        // This thread already holds the lock. isLocked stays false, so cleanup() leaves the
        // release to the outer holder.
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            return ok;

        // A script holding the script lock gives up here rather than wait for a message
        // thread that waits for that script lock.
        messageLock = std::make_unique<LockHelpers::ScopedMessageManagerLock> (controller);

        if (! messageLock->lockWasGained())
        {
            messageLock.reset();
            location.throwError ("Error at acquiring " + getLockName (lockType));
        }

        isLocked = true;
        return ok;
    }

    if (controller == nullptr)
        return ok;

    const auto type = (LockHelpers::Type) lockType;

    // As with the message lock, a nested directive takes nothing, so only the outermost one
    // releases the lock and wakes the job queue.
    if (LockHelpers::isLockedBySameThread (controller, type))
        return ok;

    try
    {
        heldLock = &LockHelpers::getLockChecked (controller, type);
        heldLock->enter();
        // Set only once enter() has returned, so it stands for a lock that is really held.
        isLocked = true;
    }
    catch (const LockHelpers::BadLockException&)
    {
        heldLock = nullptr;
        location.throwError ("Error at acquiring " + getLockName (lockType));
    }

    return ok;
}

void RootObject::ScopedLocker::cleanup (const Scope&) const
{
    if (! isLocked)
        return;

    // The message lock is released by destroying its holder, the others by exit(). Both come
    // before the queue is woken, so its jobs don't start against a lock still held here.
    if (lockType == LockHelpers::MessageLock)
        messageLock.reset();
    else if (heldLock != nullptr)
        heldLock->exit();

    heldLock = nullptr;
    // A second cleanup() without a new perform() now returns at once instead of releasing the lock
    // twice.
    isLocked = false;

    // The script thread may have left jobs for later while this script held its lock.
    if (lockType == LockHelpers::ScriptLock && controller != nullptr)
        if (auto* queue = controller->getScriptJobQueue())
            queue->wakeUp();
}

} // namespace orvo

#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "engine/main_controller/MainController.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

//==============================================================================
void RootObject::ScopedCall::call (const Scope& s, const juce::var& callable) const
{
    // The values are this call's own: the node is shared by recursion and threads. They stay
    // on the stack, so that a block on the audio thread allocates nothing: as many as any call
    // of the language passes; the arguments past those are still evaluated, in order.
    constexpr size_t maxValues = (size_t) FunctionCall::maxArguments;
    juce::var values[maxValues];
    const auto numValues = juce::jmin (arguments.size(), maxValues);

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        auto v = arguments[i]->getResult (s);

        if (i < numValues)
            values[i] = std::move (v);
    }

    auto* engine = s.root != nullptr ? s.root->getEngine() : nullptr;

    if (engine != nullptr)
    {
        const juce::var noThisObject;
        const juce::var::NativeFunctionArgs args (noThisObject, values, (int) numValues);
        juce::Result r = juce::Result::ok();
        engine->callExternalFunction (callable, args, &r);

        if (r.failed())
            location.throwError (r.getErrorMessage());
    }
}

void RootObject::ScopedCall::start (const Scope& s, RunState& state) const
{
    state.value = function->getResult (s);

    if (! OrvoJavascriptEngine::isFunctionObject (state.value) && ! OrvoJavascriptEngine::isInlineFunction (state.value))
        location.throwError ("expression is not a callable object");

    call (s, state.value);
}

void RootObject::ScopedCall::cleanup (const Scope& s, RunState& state) const
{
    if (! state.value.isObject())
        return;

    const auto callable = std::move (state.value);
    state.value = juce::var();
    call (s, callable);
}

//==============================================================================
namespace
{
    MainController* getController (const RootObject::Scope& s)
    {
        auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
        return owner != nullptr ? owner->getMainControllerForScripts() : nullptr;
    }
}

void RootObject::ScopedBypasser::start (const Scope& s, RunState& state) const
{
    const auto value = broadcaster->getResult (s);
    auto* b = dynamic_cast<BypassableScriptObject*> (value.getObject());

    if (b == nullptr)
        location.throwError ("expression is not a broadcaster");

    state.bypassed = b;
    state.previousState = b->isBypassed();
    b->setBypassedByScope (true);
}

void RootObject::ScopedBypasser::cleanup (const Scope& s, RunState& state) const
{
    const auto shouldResend = (bool) resend->getResult (s);
    auto* b = state.bypassed.get();

    if (b == nullptr || b->isBypassed() == state.previousState)
        return;

    b->setBypassedByScope (state.previousState);

    if (! state.previousState && shouldResend)
        b->resendAfterScope();
}

void RootObject::ScopedSuspender::start (const Scope& s, RunState&) const
{
    if (auto* mc = getController (s))
        mc->getRootDispatcher().setState (path, dispatch::State::Paused);
}

void RootObject::ScopedSuspender::cleanup (const Scope& s, RunState&) const
{
    if (auto* mc = getController (s))
        mc->getRootDispatcher().setState (path, dispatch::State::Running);
}

//==============================================================================
RootObject::ScopedLocker::~ScopedLocker() = default;

juce::String RootObject::ScopedLocker::getLockName (int type)
{
    const char* names[] = { "MessageLock", "ScriptLock", "SampleLock", "IteratorLock", "AudioLock" };
    return juce::isPositiveAndBelow (type, 5) ? names[type] : "";
}

juce::String RootObject::ScopedLocker::getGotoText() const
{
    const auto position = (int) location.program.getCharPointer().lengthUpTo (location.location);
    return "goto " + location.getCallbackName (true) + "@" + juce::String (position);
}

void RootObject::ScopedLocker::start (const Scope& s, RunState& state) const
{
    state.isLocked = false;
    auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
    state.controller = owner != nullptr ? owner->getMainControllerForScripts() : nullptr;

    // Waiting for a lock stalls the audio: refuse every blocking lock there.
    if (owner != nullptr && owner->isOnAudioThread())
        location.throwError ("Error at acquiring " + getLockName (lockType));

    if (lockType == LockHelpers::MessageLock)
    {
        if (juce::MessageManager::existsAndIsLockedByCurrentThread())
            return;

        // A script holding the script lock gives up here rather than wait for a message
        // thread that waits for that script lock.
        state.messageLock = std::make_unique<LockHelpers::ScopedMessageManagerLock> (state.controller);

        if (! state.messageLock->lockWasGained())
        {
            state.messageLock.reset();
            location.throwError ("Error at acquiring " + getLockName (lockType));
        }

        state.isLocked = true;
        return;
    }

    if (state.controller == nullptr)
        return;

    const auto type = (LockHelpers::Type) lockType;

    // An outer run on this thread holds it already and releases it itself.
    if (LockHelpers::isLockedBySameThread (state.controller, type))
        return;

    const juce::CriticalSection* section = nullptr;

    try
    {
        section = &LockHelpers::getLockChecked (state.controller, type);
    }
    catch (const LockHelpers::BadLockException&)
    {
        location.throwError ("Error at acquiring " + getLockName (lockType));
    }

    // Inside a call into an object that goes meanwhile the wait gives up, unless the going
    // thread holds the lock and lends it to the call it waits for.
    state.heldLock.emplace (*section, true);

    if (! state.heldLock->isEntered())
    {
        state.heldLock.reset();
        location.throwError ("Error at acquiring " + getLockName (lockType));
    }

    state.isLocked = true;
}

void RootObject::ScopedLocker::cleanup (const Scope&, RunState& state) const
{
    if (! state.isLocked)
        return;

    if (lockType == LockHelpers::MessageLock)
        state.messageLock.reset();
    else
        state.heldLock.reset();

    state.isLocked = false;

    // The script thread may have left jobs for later while this script held its lock.
    if (lockType == LockHelpers::ScriptLock && state.controller != nullptr)
        if (auto* queue = state.controller->getJavascriptThreadPool())
            queue->wakeUp();
}

} // namespace orvo

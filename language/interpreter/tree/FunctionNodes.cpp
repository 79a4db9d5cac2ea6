#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "language/interpreter/parser/ScriptParser.h"
#include "language/interpreter/builtins/ArrayClass.h"
#include "language/interpreter/debug/DebugHelpers.h"
#include "language/interpreter/debug/LambdaValueInformation.h"
#include "language/interpreter/builtins/RectangleDynamicObject.h"
#include "language/interpreter/ScriptingObject.h"

#include <alloca.h>
#include <thread>
#include <utility>

#include <cstring>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    /** Made when the library loads: made on first use inside a callback on the audio thread,
        it would take the string pool's lock and allocate the pooled text there.
    */
    const juce::Identifier functionThisId ("this");

    /** The name of a kept scope's place that a variable of an earlier call left; no script
        name can be it.
    */
    const juce::Identifier unusedVariableId ("%unused variable%");

    /** A number of the calling thread that no other thread is ever given (an address in the
        thread's storage would be reused by a later thread). Counted from 1.
    */
    juce::uint64 getCallingThreadNumber() noexcept
    {
        static std::atomic<juce::uint64> lastNumber { 0 };
        thread_local juce::uint64 number = 0;

        if (number == 0)
            number = lastNumber.fetch_add (1, std::memory_order_relaxed) + 1;

        return number;
    }
}

//==============================================================================
RootObject::FunctionObject::FunctionObject (RootObject* r) : root (r)
{
    if (r != nullptr)
    {
        functionList = r->getFunctionList();
        functionList->add (*this);
    }
}

RootObject::FunctionObject::~FunctionObject()
{
    // Out of the list before the kept values go: the engine's end may be clearing them on
    // another thread. They are let go of after this, outside the list's lock.
    if (functionList != nullptr)
        functionList->remove (*this);

    // The debugger's entries share the store and may be reading it on their thread: the kept
    // values leave it under its lock (readers hold it only to copy a value) and go after it.
    juce::DynamicObject::Ptr kept;

    while (! lastCall->lock.tryEnterWrite())
        std::this_thread::yield();

    kept = std::move (lastCall->scope);
    lastCall->lock.exitWrite();

    if (kept != nullptr && kept->getReferenceCount() == 1)
        ValueNesting::releaseProperties (*kept);

    for (auto& slot : keptScopes)
        if (auto* scope = slot.exchange (nullptr, std::memory_order_acquire))
            scope->decReferenceCount();

    for (auto& slot : ownerScopes)
        if (auto* scope = slot.exchange (nullptr, std::memory_order_acquire))
            scope->decReferenceCount();
}

juce::DynamicObject::Ptr RootObject::FunctionObject::clone()
{
    auto* r = root.get();

    if (r == nullptr)
        return {};

    Ptr copy (new FunctionObject (r));
    ScriptParser parser (functionCode, {}, r);
    parser.parseFunctionParametersAndBody (*copy);
    copy->functionCode = functionCode;
    return copy.get();
}

juce::var RootObject::FunctionObject::invoke (const Scope& s, const juce::var::NativeFunctionArgs& args) const
{
    return invoke (s, juce::var (args.thisObject), args.arguments, args.numArguments);
}

juce::var RootObject::FunctionObject::invoke (const Scope& s, juce::var&& thisObject, const juce::var* arguments, int numArguments) const
{
    const RecursionGuard guard (body->location);

    if (s.root != nullptr)
        s.root->checkTimeout (body->location);

    // Asked only where it matters (a call that finds no kept scope, a watched function): it is
    // a virtual call on the engine's owner.
    const auto isOnAudioThread = [&s]
    {
        auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
        return owner != nullptr && owner->isOnAudioThread();
    };

    const auto numFixed = 1 + parameters.size() + capturedLocals.size();
    bool isOwnerScope = false, isOwnerCall = false;

    // The owning thread's count of its running calls, undone however the call ends.
    struct OwnerCallCount
    {
        ~OwnerCallCount()
        {
            if (counts)
                running.store (running.load (std::memory_order_relaxed) - 1, std::memory_order_relaxed);
        }

        std::atomic<int>& running;
        const bool& counts;
    } ownerCallCount { numOwnerCallsRunning, isOwnerCall };

    auto functionRoot = takeScope (numFixed, s, isOwnerScope, isOwnerCall);
    auto& properties = functionRoot->getProperties();

    if (! properties.isEmpty())
    {
        // A kept scope: the names are in place, in the order they were first set. (The set is
        // ours to change; NamedValueSet only has a const begin().)
        auto* p = const_cast<juce::NamedValueSet::NamedValue*> (properties.begin());

        // The places were left void by the last call: a value that owns nothing is copied
        // there as its bytes, and "this" moves in the same way, without calls into JUCE.
        if (VarTypeTags::of (p->value) == VarTypeTags::voidTag)
        {
            std::memcpy (static_cast<void*> (&p->value), static_cast<const void*> (&thisObject), sizeof (juce::var));
            std::memcpy (static_cast<void*> (&thisObject), &VarTypeTags::voidTag, sizeof (void*));
        }
        else
        {
            p->value = std::move (thisObject);
        }

        ++p;

        for (int i = 0; i < parameters.size(); ++i, ++p)
        {
            if (i < numArguments)
            {
                if (VarTypeTags::of (p->value) == VarTypeTags::voidTag && VarTypeTags::ownsNothing (arguments[i]))
                    std::memcpy (static_cast<void*> (&p->value), static_cast<const void*> (arguments + i), sizeof (juce::var));
                else
                    VarTypeTags::assign (p->value, arguments[i]);
            }
            else
            {
                p->value = juce::var::undefined();
            }
        }

        for (const auto& c : capturedLocals)
            p++->value = c.value;
    }
    else
    {
        PropertyAssignment::set (*functionRoot, functionThisId, thisObject);

        for (int i = 0; i < parameters.size(); ++i)
            PropertyAssignment::set (*functionRoot, parameters.getReference (i),
                                     i < numArguments ? arguments[i] : juce::var::undefined());

        for (const auto& c : capturedLocals)
            PropertyAssignment::set (*functionRoot, c.name, c.value);
    }

    juce::var result;
    body->perform (Scope (&s, s.root, functionRoot.get(), this), &result);

    // Only this function's own engine clears what it keeps: a call from another engine (through
    // the shared global storage, or after this one's engine has gone) keeps nothing, so that the
    // caller's objects cannot outlive the caller. The calling root's list tells its own functions
    // apart: the weak reference to the root would be read here while an ending engine on another
    // thread clears it, and the list, which this function holds, cannot be another root's.
    const bool keepsLastCall = numDebugWatchers.load (std::memory_order_relaxed) > 0
                                && s.root != nullptr && functionList != nullptr
                                && s.root->getFunctionList() == functionList.get();

    // A scope that nothing else holds serves the next call: the last call's values are copied
    // out of it (by position, into a scope of the same names), and the variables it declared
    // leave their places unnamed for the next call's.
    if (functionRoot->getReferenceCount() == 1 && properties.size() >= numFixed)
    {
        auto* begin = const_cast<juce::NamedValueSet::NamedValue*> (properties.begin());
        auto* end = const_cast<juce::NamedValueSet::NamedValue*> (properties.end());
        auto* firstUnused = begin + numFixed;

        // A place may also come behind unnamed ones (a function called from here that sets
        // "this.name" adds to this scope): the named ones move to the front, so that all of this
        // call's values are shown and all of them are unnamed below.
        for (auto* nv = firstUnused; nv != end; ++nv)
        {
            if (nv->name != unusedVariableId)
            {
                if (nv != firstUnused)
                    std::swap (*nv, *firstUnused);

                ++firstUnused;
            }
        }

        VarTypeTags::clear (begin->value);

        if (keepsLastCall)
            keepLastCallValues (properties, (int) (firstUnused - begin), isOnAudioThread());

        for (auto* nv = begin; nv != end; ++nv)
            VarTypeTags::clear (nv->value);

        for (auto* nv = begin + numFixed; nv != firstUnused; ++nv)
            nv->name = unusedVariableId;

        keepScope (std::move (functionRoot), isOwnerScope);
    }
    else
    {
        // The owning thread's scope is held elsewhere now: a later call may make a new one.
        if (isOwnerScope)
            numOwnerScopesMade.store (numOwnerScopesMade.load (std::memory_order_relaxed) - 1, std::memory_order_relaxed);

        functionRoot->removeProperty (functionThisId);

        while (properties.remove (unusedVariableId))
        {}

        if (keepsLastCall)
            keepLastCallScope (juce::DynamicObject::Ptr (functionRoot.get()));
    }

    return result;
}

void RootObject::FunctionObject::setWatchedByDebugger (bool isWatched)
{
    if (isWatched)
        numDebugWatchers.fetch_add (1, std::memory_order_relaxed);
    else if (numDebugWatchers.fetch_sub (1, std::memory_order_relaxed) <= 0)
        numDebugWatchers.fetch_add (1, std::memory_order_relaxed);   // an unmatched stop
}

void RootObject::FunctionObject::declareVariable (juce::DynamicObject& scope, const juce::Identifier& name, juce::var&& value)
{
    auto& properties = scope.getProperties();
    auto* first = const_cast<juce::NamedValueSet::NamedValue*> (properties.begin());
    auto* end = const_cast<juce::NamedValueSet::NamedValue*> (properties.end());

    // A declaration run again (in a loop) finds its place: the value moves in, and what it
    // replaces goes as a store lets go of it. (JUCE's property set would compare the two first.)
    for (auto* nv = first; nv != end; ++nv)
    {
        if (nv->name == name)
        {
            if (VarTypeTags::mayBeSoleContainer (nv->value))
            {
                std::swap (nv->value, value);
                ValueNesting::release (value);
            }
            else
            {
                nv->value = std::move (value);
            }

            return;
        }
    }

    // The places of a kept scope's earlier variables follow its fixed names: the first one
    // left takes this variable.
    for (auto* nv = first; nv != end; ++nv)
    {
        if (nv->name == unusedVariableId)
        {
            nv->name = name;
            nv->value = std::move (value);
            return;
        }
    }

    PropertyAssignment::set (scope, name, value);
}

void RootObject::FunctionObject::declareVariable (juce::DynamicObject& scope, const juce::Identifier& name, const juce::var& value)
{
    declareVariable (scope, name, juce::var (value));
}

void RootObject::FunctionObject::keepLastCallValues (const juce::NamedValueSet& values, int numValues, bool onAudioThread) const
{
    if (! lastCall->lock.tryEnterWrite())
        return;

    juce::DynamicObject::Ptr previous;
    bool sameNames = lastCall->scope != nullptr && lastCall->scope->getReferenceCount() == 1
                      && lastCall->scope->getProperties().size() == numValues;

    for (int i = 0; sameNames && i < numValues; ++i)
        sameNames = lastCall->scope->getProperties().getName (i) == values.getName (i);

    const auto thread = juce::Thread::getCurrentThreadId();

    // Values kept by a call on another thread (a timer's text, say) must not be freed here: this
    // may be the audio thread. Nor may the audio thread free its own kept values once their
    // other owners let go of them. Such a store is skipped until a thread that may free them
    // replaces them; an object something else still holds is only let go of, which frees nothing.
    const bool mustNotFree = onAudioThread || thread != lastCall->thread;

    // A store of other names (a call that made a local, on another thread) would be made anew
    // and the old one freed.
    if (! sameNames && lastCall->scope != nullptr && mustNotFree)
    {
        lastCall->lock.exitWrite();
        return;
    }

    if (sameNames && mustNotFree)
    {
        for (const auto& kept : lastCall->scope->getProperties())
        {
            if (VarTypeTags::ownsNothing (kept.value))
                continue;

            auto* o = VarTypeTags::of (kept.value) == VarTypeTags::objectTag ? kept.value.getObject() : nullptr;

            if (o == nullptr || o->getReferenceCount() < 2)
            {
                lastCall->lock.exitWrite();
                return;
            }
        }
    }

    lastCall->thread = thread;

    if (sameNames)
    {
        auto* target = const_cast<juce::NamedValueSet::NamedValue*> (lastCall->scope->getProperties().begin());

        for (int i = 0; i < numValues; ++i)
            VarTypeTags::assign (target++->value, values.getValueAt (i));
    }
    else
    {
        // The first call, or the names changed: made once, then only written into.
        previous = std::move (lastCall->scope);
        lastCall->scope = new juce::DynamicObject();

        for (int i = 0; i < numValues; ++i)
            lastCall->scope->setProperty (values.getName (i), values.getValueAt (i));
    }

    lastCall->lock.exitWrite();
}

void RootObject::FunctionObject::keepLastCallScope (juce::DynamicObject::Ptr scope) const
{
    juce::DynamicObject::Ptr previous;

    if (lastCall->lock.tryEnterWrite())
    {
        previous = std::move (lastCall->scope);
        lastCall->scope = std::move (scope);
        lastCall->thread = juce::Thread::getCurrentThreadId();
        lastCall->lock.exitWrite();
    }
}

bool RootObject::FunctionObject::takeLastCallScope (std::vector<juce::DynamicObject::Ptr>& taken)
{
    if (! lastCall->lock.tryEnterWrite())
        return false;

    if (lastCall->scope != nullptr)
        taken.push_back (std::move (lastCall->scope));

    lastCall->lock.exitWrite();
    return true;
}

//==============================================================================
void RootObject::FunctionList::add (FunctionObject& f)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    f.functionListIndex = functions.size();
    f.lastClearPass = clearPass;
    functions.push_back (&f);
}

void RootObject::FunctionList::remove (FunctionObject& f) noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    auto* last = functions.back();
    jassert (functions[f.functionListIndex] == &f);

    functions[f.functionListIndex] = last;
    last->functionListIndex = f.functionListIndex;
    functions.pop_back();
}

void RootObject::FunctionList::clearLastCalls()
{
    std::vector<juce::DynamicObject::Ptr> taken;
    bool passedOver = false;

    {
        const juce::SpinLock::ScopedLockType sl (lock);
        ++clearPass;
    }

    do
    {
        passedOver = false;

        {
            const juce::SpinLock::ScopedLockType sl (lock);
            taken.reserve (functions.size());

            for (auto* f : functions)
            {
                if (f->lastClearPass == clearPass)
                    continue;

                if (f->takeLastCallScope (taken))
                    f->lastClearPass = clearPass;
                else
                    passedOver = true;
            }
        }

        // Outside the lock: the values' ends may run script objects' teardown and let go of
        // other functions of this list.
        for (auto& scope : taken)
            if (scope->getReferenceCount() == 1)
                ValueNesting::releaseProperties (*scope);

        taken.clear();

        if (passedOver)
            std::this_thread::yield();
    }
    while (passedOver);
}

bool RootObject::FunctionObject::LastCallLock::tryEnterRead() const noexcept
{
    auto n = state.load (std::memory_order_relaxed);

    while (n >= 0)
        if (state.compare_exchange_weak (n, n + 1, std::memory_order_acquire, std::memory_order_relaxed))
            return true;

    return false;
}

bool RootObject::FunctionObject::LastCallLock::tryEnterWrite() const noexcept
{
    int expected = 0;
    return state.compare_exchange_strong (expected, -1, std::memory_order_acquire, std::memory_order_relaxed);
}

int RootObject::FunctionObject::getPropertyIndexOfChild (const juce::NamedValueSet& values, int index) noexcept
{
    if (index < 0)
        return -1;

    for (int i = 0; i < values.size(); ++i)
    {
        if (values.getName (i) == functionThisId)
            continue;

        if (index-- == 0)
            return i;
    }

    return -1;
}

juce::DynamicObject::Ptr RootObject::FunctionObject::createScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());

    if (! lastCall->lock.tryEnterRead())
        return scope;

    if (lastCall->scope != nullptr)
        for (const auto& v : lastCall->scope->getProperties())
            scope->setProperty (v.name, v.value);

    lastCall->lock.exitRead();
    return scope;
}

int RootObject::FunctionObject::getNumChildElements() const
{
    if (! lastCall->lock.tryEnterRead())
        return 0;

    int n = 0;

    if (lastCall->scope != nullptr)
    {
        auto& values = lastCall->scope->getProperties();
        n = values.size() - (values.contains (functionThisId) ? 1 : 0);
    }

    lastCall->lock.exitRead();
    return n;
}

juce::var RootObject::FunctionObject::getLastCallValue (const LastCall& store, int index)
{
    // A call holds the lock only to copy its few values, so the debugger may wait for it here;
    // the wait is bounded by time, not by a count of yields, as a busy machine may deschedule
    // the writer for longer than many yields take.
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + maxValueReadWaitMs;

    while (! store.lock.tryEnterRead())
    {
        if (juce::Time::getMillisecondCounterHiRes() > giveUpAt)
            return juce::var::undefined();

        std::this_thread::yield();
    }

    juce::var v = juce::var::undefined();

    if (store.scope != nullptr)
    {
        auto& values = store.scope->getProperties();

        if (auto i = getPropertyIndexOfChild (values, index); i >= 0)
            v = values.getValueAt (i);
    }

    store.lock.exitRead();
    return v;
}

DebugInformationBase::Ptr RootObject::FunctionObject::getChildElement (int index)
{
    juce::Identifier valueName;

    if (! lastCall->lock.tryEnterRead())
        return nullptr;

    if (lastCall->scope != nullptr)
    {
        auto& values = lastCall->scope->getProperties();

        if (auto i = getPropertyIndexOfChild (values, index); i >= 0)
            valueName = values.getName (i);
    }

    lastCall->lock.exitRead();

    if (valueName.isNull())
        return nullptr;

    // The entry holds the store rather than the function: the script may let go of the function
    // on its thread while the debugger reads the entry, and the store is emptied when it goes.
    auto f = [store = lastCall, index]() -> juce::var
    {
        return getLastCallValue (*store, index);
    };

    return new LambdaValueInformation (f, juce::Identifier ("%PARENT%." + valueName.toString()), {},
                                       DebugInformation::ExternalFunction, getLocation());
}

RootObject::FunctionObject::HeldScope RootObject::FunctionObject::takeScope (int numFixedProperties, const Scope& s,
                                                                            bool& isOwnerScope, bool& isOwnerCall) const
{
    const auto isOnAudioThread = [&s]
    {
        auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
        return owner != nullptr && owner->isOnAudioThread();
    };

    // The owning thread's own scope: plain loads and stores, as no other thread touches it.
    const auto thread = getCallingThreadNumber();
    auto owningThread = ownerThread.load (std::memory_order_relaxed);

    if (owningThread == thread)
    {
        // A nesting depth this thread reaches for the first time makes a scope for the shared
        // slots, as a depth first reached on any thread does there: the audio thread's calls as
        // deep as this find theirs, however many of this thread's calls run on its own scopes.
        const auto running = numOwnerCallsRunning.load (std::memory_order_relaxed) + 1;
        numOwnerCallsRunning.store (running, std::memory_order_relaxed);
        isOwnerCall = true;

        if (running > deepestOwnerCall.load (std::memory_order_relaxed) && ! isOnAudioThread())
        {
            deepestOwnerCall.store (running, std::memory_order_relaxed);
            auto* fresh = new juce::DynamicObject();
            fresh->incReferenceCount();
            return HeldScope (fresh);
        }

        const auto numKept = numOwnerScopesKept.load (std::memory_order_relaxed);
        const auto numMade = numOwnerScopesMade.load (std::memory_order_relaxed);

        if (numKept > 0)
        {
            auto& slot = ownerScopes[(size_t) numKept - 1];
            HeldScope scope (slot.load (std::memory_order_acquire));
            slot.store (nullptr, std::memory_order_relaxed);
            numOwnerScopesKept.store (numKept - 1, std::memory_order_relaxed);

            if (hasFixedNames (scope->getProperties(), numFixedProperties))
            {
                isOwnerScope = true;
                return scope;
            }

            // The captured values changed their number: a later call makes it anew.
            numOwnerScopesMade.store (numMade - 1, std::memory_order_relaxed);
        }
        else if (numMade < maxOwnerScopes && hasSharedScope() && ! isOnAudioThread())
        {
            // Made only off the audio thread (the owning thread may become it later).
            numOwnerScopesMade.store (numMade + 1, std::memory_order_relaxed);
            isOwnerScope = true;
            auto* fresh = new juce::DynamicObject();
            fresh->incReferenceCount();
            return HeldScope (fresh);
        }
    }
    else if (owningThread == 0 && ! isOnAudioThread())
    {
        // This call takes the shared way and leaves its scope there; the next one makes the
        // owner's. It is the owner's first depth.
        if (ownerThread.compare_exchange_strong (owningThread, thread, std::memory_order_relaxed))
        {
            numOwnerCallsRunning.store (1, std::memory_order_relaxed);
            deepestOwnerCall.store (1, std::memory_order_relaxed);
            isOwnerCall = true;
        }
    }

    for (auto& slot : keptScopes)
    {
        if (slot.load (std::memory_order_relaxed) == nullptr)
            continue;

        if (auto* kept = slot.exchange (nullptr, std::memory_order_acquire))
        {
            // The slot's reference passes to the call.
            HeldScope scope (kept);

            // The captured values may have changed their number since the scope was kept.
            if (hasFixedNames (kept->getProperties(), numFixedProperties))
                return scope;

            break;
        }
    }

    // Fewer calls than are kept run on this thread: this depth was never reached, and its first
    // call makes the scope that later ones reuse. Beyond that the pool can never serve the audio
    // thread. (The calling chain is walked only here: a shared count of running calls would cost
    // two atomic operations on every call.)
    int depth = 0;

    for (auto* caller = &s; caller != nullptr; caller = caller->parent)
        if (caller->function == this)
            ++depth;

    if (depth >= maxNestedCallsOnAudioThread && isOnAudioThread())
        body->location.throwError ("Too many nested calls of the function " + name.toString() + " on the audio thread");

    auto* fresh = new juce::DynamicObject();
    fresh->incReferenceCount();
    return HeldScope (fresh);
}

bool RootObject::FunctionObject::hasSharedScope() const noexcept
{
    for (auto& slot : keptScopes)
        if (slot.load (std::memory_order_relaxed) != nullptr)
            return true;

    return false;
}

bool RootObject::FunctionObject::hasFixedNames (const juce::NamedValueSet& properties, int numFixedProperties) noexcept
{
    // Through the pointers: size() and getName() are out-of-line calls.
    const auto* first = properties.begin();
    const auto size = (int) (properties.end() - first);

    if (size < numFixedProperties || first[numFixedProperties - 1].name == unusedVariableId)
        return false;

    return size == numFixedProperties || first[numFixedProperties].name == unusedVariableId;
}

void RootObject::FunctionObject::keepScope (HeldScope scope, bool isOwnerScope) const
{
    // The call's reference becomes the slot's, the only one once the scope is in a slot: a
    // thread that takes it at once would otherwise find it shared, and let it go rather than
    // keep it.
    auto* raw = scope.release();

    // Only the owning thread's calls have the owner's scopes, never more than the stack holds.
    if (isOwnerScope)
    {
        const auto numKept = numOwnerScopesKept.load (std::memory_order_relaxed);

        if (numKept < maxOwnerScopes)
        {
            ownerScopes[(size_t) numKept].store (raw, std::memory_order_release);
            numOwnerScopesKept.store (numKept + 1, std::memory_order_relaxed);
            return;
        }

        // Not reached (no more are made than the stack holds): the scope joins the shared ones.
        numOwnerScopesMade.store (numOwnerScopesMade.load (std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    }

    for (auto& slot : keptScopes)
    {
        juce::DynamicObject* expected = nullptr;

        if (slot.load (std::memory_order_relaxed) == nullptr
             && slot.compare_exchange_strong (expected, raw, std::memory_order_release, std::memory_order_relaxed))
            return;
    }

    // Every slot is taken: the scope goes.
    raw->decReferenceCount();
}

void RootObject::FunctionObject::storeCapturedLocals (juce::NamedValueSet& newValues, bool swap)
{
    if (capturedExpressions.empty())
        return;

    if (swap)
    {
        std::swap (capturedLocals, newValues);
        return;
    }

    for (const auto& v : newValues)
        capturedLocals.set (v.name, v.value);
}

juce::Result RootObject::FunctionObject::call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                                               juce::var* returnValue)
{
    auto r = juce::Result::ok();
    auto v = engine->callExternalFunction (juce::var (this), args, &r);

    if (returnValue != nullptr)
        *returnValue = v;

    return r;
}

juce::Result RootObject::InlineFunction::Object::call (OrvoJavascriptEngine* engine, const juce::var::NativeFunctionArgs& args,
                                                       juce::var* returnValue)
{
    auto r = juce::Result::ok();
    auto v = engine->callExternalFunction (juce::var (this), args, &r);

    if (returnValue != nullptr)
        *returnValue = v;

    return r;
}

juce::var RootObject::AnonymousFunctionWithCapture::getResult (const Scope& s) const
{
    if (auto* f = getObjectAs<FunctionObject> (function))
    {
        for (auto& e : f->capturedExpressions)
            f->capturedLocals.set (e->getVariableName(), e->getResult (s));
    }

    return function;
}

//==============================================================================
//==============================================================================
RootObject::InlineFunction::Object::Object (const juce::Identifier& n, const juce::Array<juce::Identifier>& p,
                                            const juce::Array<int>& types)
    : name (n), parameterNames (p), numParameters (p.size())
{
    for (int i = 0; i < p.size(); ++i)
        parameterTypes.add (types[i]);
}

RootObject::InlineFunction::Object::~Object() = default;

RootObject::InlineFunction::Object::ThreadState* RootObject::InlineFunction::Object::findThreadState() noexcept
{
    const auto id = juce::Thread::getCurrentThreadId();

    for (auto& t : threadStates)
        if (t.threadId.load (std::memory_order_acquire) == id)
            return &t;

    return nullptr;
}

RootObject::InlineFunction::Object::ThreadState& RootObject::InlineFunction::Object::enterThreadState (const CodeLocation& l)
{
    const auto id = juce::Thread::getCurrentThreadId();

    if (auto* t = findThreadState())
    {
        auto n = t->numRunning.load (std::memory_order_acquire);

        for (;;)
        {
            // Another thread is taking the state over: only for a few stores, after which the
            // state is no longer found under this thread's id.
            if (n == ThreadState::handingOver)
            {
                std::this_thread::yield();
                n = t->numRunning.load (std::memory_order_acquire);
                continue;
            }

            if (t->numRunning.compare_exchange_weak (n, n + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                break;
        }

        if (t->threadId.load (std::memory_order_acquire) == id)
            return *t;

        // Taken over before this call counted itself.
        leaveThreadState (*t);
    }

    // A state no thread has had first, then any whose thread runs no call.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto& t : threadStates)
        {
            if (pass == 0 && t.threadId.load (std::memory_order_relaxed) != nullptr)
                continue;

            int idle = 0;

            if (t.numRunning.compare_exchange_strong (idle, ThreadState::handingOver, std::memory_order_acq_rel, std::memory_order_relaxed))
            {
                t.threadId.store (id, std::memory_order_release);
                t.hasLastCall = false;
                t.numRunning.store (1, std::memory_order_release);
                return t;
            }
        }
    }

    l.throwError ("Too many threads call the inline function " + name.toString());
}

void RootObject::InlineFunction::Object::leaveThreadState (ThreadState& state) noexcept
{
    state.numRunning.fetch_sub (1, std::memory_order_acq_rel);
}

int RootObject::InlineFunction::Object::addLocal (const juce::Identifier& localName)
{
    const auto existing = localNames.indexOf (localName);

    if (existing != -1)
        return existing;

    localNames.add (localName);
    return localNames.size() - 1;
}

juce::String RootObject::InlineFunction::Object::getDebugValue() const
{
    auto* t = const_cast<Object*> (this)->findThreadState();
    return t != nullptr ? t->returnValue.toString() : juce::String();
}

static juce::StringArray toStrings (const juce::Array<juce::Identifier>& ids)
{
    juce::StringArray names;

    for (auto& id : ids)
        names.add (id.toString());

    return names;
}

juce::AttributedString RootObject::InlineFunction::Object::getDescription() const
{
    return DebugHelpers::createMethodDescription (commentDoc, toStrings (parameterNames));
}

juce::AttributedString RootObject::FunctionObject::getDescription() const
{
    return DebugHelpers::createMethodDescription (commentDoc, toStrings (parameters));
}

juce::String RootObject::InlineFunction::Object::getSignatureText() const
{
    juce::StringArray names;

    for (int i = 0; i < parameterNames.size(); ++i)
        names.add (OrvoJavascriptEngine::getTypedParameterText (parameterTypes[i], parameterNames[i].toString()));

    return name.toString() + "(" + names.joinIntoString (", ") + ")";
}

void RootObject::InlineFunction::Object::cleanLocalProperties()
{
    if (auto* t = findThreadState(); t != nullptr && t->currentFrame != nullptr)
        for (int i = numParameters; i < t->currentFrame->numValues; ++i)
            VarTypeTags::clear (t->currentFrame->values[i]);
}

juce::var* RootObject::InlineFunction::Object::getLocalValue (int localIndex) noexcept
{
    if (auto* t = findThreadState(); t != nullptr && t->currentFrame != nullptr)
        if (juce::isPositiveAndBelow (numParameters + localIndex, t->currentFrame->numValues))
            return t->currentFrame->values + numParameters + localIndex;

    return nullptr;
}

namespace
{
    /** The values of one inline call on the native stack: no call allocates, however deep it
        recurses or however many threads run the function. Made void, then released one by one
        (a local may hold a deep list).
    */
    struct FrameValues
    {
        FrameValues (void* memory, int n) noexcept : values (static_cast<juce::var*> (memory)), size (n)
        {
            for (int i = 0; i < size; ++i)
                new (values + i) juce::var();
        }

        ~FrameValues()
        {
            for (int i = 0; i < size; ++i)
            {
                VarTypeTags::clear (values[i]);
                values[i].~var();
            }
        }

        juce::var* values;
        int size;

        JUCE_DECLARE_NON_COPYABLE (FrameValues)
    };
}

namespace
{
    /** Whether putting the new value in the place of a kept one could free or allocate: the
        kept one's last reference to an object or to a text's storage goes (a text's use count
        can't be read, so only the same storage is known to stay), or either needs memory of its
        own (a binary block or a native method is copied and freed whole).
    */
    bool replacingMayFreeOrAllocate (const juce::var& kept, const juce::var& next)
    {
        if (kept.isBinaryData() || kept.isMethod() || next.isBinaryData() || next.isMethod())
            return true;

        if (auto* o = kept.getObject(); o != nullptr && o->getReferenceCount() == 1 && o != next.getObject())
            return true;

        if (auto* text = VarTypeTags::getString (kept); text != nullptr && text->isNotEmpty())
        {
            auto* nextText = VarTypeTags::getString (next);
            return nextText == nullptr || nextText->getCharPointer().getAddress() != text->getCharPointer().getAddress();
        }

        return false;
    }
}

// alloca: the frame's size is known only when the call starts (a function's locals are counted
// while the rest of the script parses).
#define ORVO_INLINE_FRAME_VALUES(name, count) \
    FrameValues name (alloca (sizeof (juce::var) * (size_t) juce::jmax (1, count)), count)

juce::var RootObject::InlineFunction::Object::runWithArguments (const Scope& s, const CodeLocation& l,
                                                                juce::var* arguments, int numArguments,
                                                                bool undefinedWithoutReturn)
{
    // An inline function calling itself without end would otherwise run out of stack.
    const RecursionGuard guard (l);
    auto& state = enterThreadState (l);

    // Left after everything below has let go of the state (declared first, it ends last).
    struct Leave
    {
        ~Leave()        { leaveThreadState (st); }
        ThreadState& st;
    } leave { state };

    const int numValues = numParameters + localNames.size();
    ORVO_INLINE_FRAME_VALUES (frameValues, numValues);

    for (int i = 0; i < juce::jmin (numArguments, numParameters); ++i)
        std::swap (frameValues.values[i], arguments[i]);

    Frame frame { frameValues.values, numValues, state.currentFrame };

    struct Restore
    {
        ~Restore()      { st.currentFrame = f.previous; }
        ThreadState& st;
        const Frame& f;
    } restore { state, frame };

    state.currentFrame = &frame;

    juce::var returned;

    try
    {
        // A call from a value or native code without a return gives undefined, a call in the
        // script nothing (void).
        if (body != nullptr && body->perform (s, &returned) != Statement::returnWasHit && undefinedWithoutReturn)
            returned = juce::var::undefined();
    }
    catch (OrvoJavascriptEngine::Breakpoint& bp)
    {
        // The breakpoint takes the breakpoint-scope object, filled with the values of the call
        // it left so that the debugger shows them at the root.
        if (bp.localScope == nullptr)
        {
            const auto breakpointScope = getBreakpointScope();

            if (auto* scope = breakpointScope.getDynamicObject())
            {
                fillScope (*scope);
                bp.localScope = scope;
            }
        }

        throw;
    }

    VarTypeTags::assign (state.returnValue, returned);

    if (numDebugWatchers.load (std::memory_order_relaxed) > 0)
    {
        // On the audio thread only into room kept from before, and never dropping the last
        // reference to an object there: otherwise the previous call stays shown.
        auto* owner = s.root != nullptr ? s.root->getOwner() : nullptr;
        const bool onAudioThread = owner != nullptr && owner->isOnAudioThread();

        const auto wouldFreeOrAllocate = [&state, &frame]
        {
            for (int i = 0; i < frame.numValues; ++i)
                if (replacingMayFreeOrAllocate (state.lastCallValues[(size_t) i], frame.values[i]))
                    return true;

            return false;
        };

        if (! onAudioThread || (state.lastCallValues.size() == (size_t) frame.numValues && ! wouldFreeOrAllocate()))
        {
            state.lastCallValues.assign (frame.values, frame.values + frame.numValues);
            state.hasLastCall = true;
        }
    }

    return returned;
}

void RootObject::InlineFunction::Object::setWatchedByDebugger (bool isWatched)
{
    if (isWatched)
        numDebugWatchers.fetch_add (1, std::memory_order_relaxed);
    else if (numDebugWatchers.fetch_sub (1, std::memory_order_relaxed) <= 0)
        numDebugWatchers.fetch_add (1, std::memory_order_relaxed);   // an unmatched stop
}

juce::var RootObject::InlineFunction::Object::getBreakpointScope()
{
    auto* t = findThreadState();

    if (t != nullptr && (t->currentFrame != nullptr || t->hasLastCall))
        return juce::var (new juce::DynamicObject());

    return juce::var::undefined();
}

juce::var RootObject::InlineFunction::Object::performDynamically (const Scope& s, const juce::var* args, int numArgs)
{
    const int n = juce::jmin (numArgs, numParameters);
    ORVO_INLINE_FRAME_VALUES (copies, n);

    for (int i = 0; i < n; ++i)
        copies.values[i] = args[i];

    return runWithArguments (s, CodeLocation ({}, {}), copies.values, n, true);
}

juce::DynamicObject::Ptr RootObject::InlineFunction::Object::createScope()
{
    juce::DynamicObject::Ptr scope (new juce::DynamicObject());
    fillScope (*scope);
    return scope;
}

void RootObject::InlineFunction::Object::fillScope (juce::DynamicObject& scope)
{
    auto* t = findThreadState();

    if (t == nullptr)
        return;

    const juce::var* values = nullptr;
    int numValues = 0;

    if (t->currentFrame != nullptr)
    {
        values = t->currentFrame->values;
        numValues = t->currentFrame->numValues;
    }
    else if (t->hasLastCall)
    {
        values = t->lastCallValues.data();
        numValues = (int) t->lastCallValues.size();
    }

    for (int i = 0; i < localNames.size() && numParameters + i < numValues; ++i)
        scope.setProperty (localNames[i], values[numParameters + i]);

    for (int i = 0; i < numParameters && values != nullptr; ++i)
        scope.setProperty (parameterNames[i], i < numValues ? values[i] : juce::var::undefined());
}

//==============================================================================
RootObject::InlineFunction::FunctionCall::FunctionCall (const CodeLocation& l, Object& function, bool ownFunction) noexcept
    : Expression (l), f (function), numArgs (function.numParameters)
{
    if (ownFunction)
        referenceToObject = &function;
}

juce::var RootObject::InlineFunction::FunctionCall::getResult (const Scope& s) const
{
    // The arguments are evaluated in the caller's frame, as in f (f (1)).
    ORVO_INLINE_FRAME_VALUES (arguments, numArgs);

    for (int i = 0; i < numArgs; ++i)
        parameterExpressions[(size_t) i]->evaluateInto (s, arguments.values[i]);

    return f.runWithArguments (s, location, arguments.values, numArgs, false);
}

juce::var RootObject::InlineFunction::ParameterReference::getResult (const Scope&) const
{
    auto* t = f->findThreadState();

    if (t == nullptr || t->currentFrame == nullptr)
        location.throwError ("Accessing parameter reference outside the function call");

    return juce::isPositiveAndBelow (index, t->currentFrame->numValues) ? t->currentFrame->values[index] : juce::var();
}

juce::var RootObject::LocalReference::getResult (const Scope&) const
{
    if (auto* v = parentFunction->getLocalValue (localIndex))
        return *v;

    return {};
}

void RootObject::LocalReference::assign (const Scope&, const juce::var& v) const
{
    if (auto* local = parentFunction->getLocalValue (localIndex))
        VarTypeTags::assign (*local, v);
}

RootObject::Statement::ResultCode RootObject::LocalVarStatement::perform (const Scope& s, juce::var*) const
{
    auto value = initialiser->getResult (s);

    if (auto* local = parentFunction->getLocalValue (localIndex))
        VarTypeTags::assign (*local, value);

    return ok;
}

//==============================================================================
void RootObject::FunctionCall::evaluateArguments (const Scope& s, juce::var* values, int maxNumber) const
{
    const auto n = juce::jmin (maxNumber, (int) arguments.size());

    for (int i = 0; i < n; ++i)
        values[i] = arguments[(size_t) i]->getResult (s);
}

juce::var RootObject::FunctionCall::callApiMethod (const Scope& s, ApiClass& apiObject, const juce::Identifier& name) const
{
    int index, expected;

    if (! apiObject.findFunction (name, index, expected))
    {
        // Told, not thrown: the script goes on with undefined.
        if (apiObject.reportsUnknownMethods())
            apiObject.reportUnknownMethod (name);
        else if (s.root != nullptr)
            s.root->reportUnknownFunction (name);

        return juce::var::undefined();
    }

    if (expected != (int) arguments.size())
        location.throwError ("argument amount mismatch: " + juce::String ((int) arguments.size())
                             + ", Expected: " + juce::String (expected));

    juce::var values[ApiClass::numArgumentCounts - 1];
    evaluateArguments (s, values, expected);
    return apiObject.callFunction (index, values, expected);
}

juce::var RootObject::FunctionCall::callInline (const Scope& s, InlineFunction::Object& f) const
{
    juce::var values[5];
    evaluateArguments (s, values, 5);
    return f.performDynamically (s, values, juce::jmin (5, (int) arguments.size()));
}

void RootObject::FunctionCall::bindOnFirstCall (const Scope& s) const
{
    int expected = unbound;

    if (! bindState.compare_exchange_strong (expected, binding, std::memory_order_acquire))
    {
        while ((expected = bindState.load (std::memory_order_acquire)) == binding)
            std::this_thread::yield();

        if (expected == retelling)
            retellCallPlace (s);

        return;
    }

    // A failed binding leaves the call to the dynamic path, as before it was bound.
    struct MarkBound
    {
        std::atomic<int>& state;
        bool retell = false;
        ~MarkBound()    { state.store (retell ? retelling : bound, std::memory_order_release); }
    } markBound { bindState };

    dotObject = dynamic_cast<DotOperator*> (object.get());

    if (auto* dot = dotObject)
    {
        if (auto* c = dynamic_cast<ConstReference*> (dot->parent.get()))
        {
            if (auto* apiObject = dynamic_cast<ApiClass*> (c->getResult (s).getObject()))
            {
                // Left to the dynamic call, which reports it on every run.
                if (! apiObject->findFunction (dot->child, functionIndex, numArgs))
                    return;

                if (numArgs != (int) arguments.size())
                    location.throwError ("argument amount mismatch: " + juce::String ((int) arguments.size())
                                         + ", Expected: " + juce::String (numArgs));

                constObject = apiObject;
                isConstCall = true;

                // Bound once per call site: objects that want to know where they are called learn it here.
                if (auto* so = dynamic_cast<ConstScriptingObject*> (apiObject))
                    so->addLocationForFunctionCall (dot->child, { location.externalFile, location.getOffset() });
            }
        }
        else if (auto* n = dynamic_cast<UnqualifiedName*> (dot->parent.get()))
        {
            // A global object such as the interface's "Content" learns its call sites here too;
            // the name is only looked up. Const scripting objects learn theirs through const
            // variables alone, as above.
            const auto target = n->getResult (s);
            auto* so = dynamic_cast<ScriptingObject*> (target.getObject());

            if (so != nullptr && dynamic_cast<ConstScriptingObject*> (so) == nullptr
                && so->addLocationForFunctionCall (dot->child, { location.externalFile, location.getOffset() }))
                markBound.retell = so->wantsCallPlaceOnEveryRun (dot->child);
        }
    }
}

void RootObject::FunctionCall::retellCallPlace (const Scope& s) const
{
    if (auto* dot = dotObject)
        if (auto* n = dynamic_cast<UnqualifiedName*> (dot->parent.get()))
            if (auto* so = dynamic_cast<ScriptingObject*> (n->getResult (s).getObject()))
                so->addLocationForFunctionCall (dot->child, { location.externalFile, location.getOffset() });
}

juce::var RootObject::FunctionCall::getResult (const Scope& s) const
{
    try
    {
        if (bindState.load (std::memory_order_acquire) != bound)
            bindOnFirstCall (s);

        if (isConstCall)
        {
            juce::var values[ApiClass::numArgumentCounts - 1];
            evaluateArguments (s, values, numArgs);
            return constObject->callFunction (functionIndex, values, numArgs);
        }

        if (auto* dot = dotObject)
        {
            const auto thisObject = dot->parent->getResult (s);

            if (auto* apiObject = dynamic_cast<ApiClass*> (thisObject.getObject()))
                return callApiMethod (s, *apiObject, dot->child);

            if (auto* o = thisObject.getDynamicObject())
                if (auto* f = getObjectAs<InlineFunction::Object> (o->getProperty (dot->child)))
                    return callInline (s, *f);

            if (isArrayCallbackMethod (dot->child))
            {
                if (auto* array = VarTypeTags::getArray (thisObject))
                    return callArrayMethod (s, *array, thisObject, dot->child);

                // The callback methods of arrays answer nothing on other values.
                auto* o = thisObject.getDynamicObject();

                if (o == nullptr || ! o->hasProperty (dot->child))
                    return juce::var();
            }

            // Rectangle values answer from their shared method table.
            if (auto* o = thisObject.getObject(); o != nullptr && typeid (*o) == typeid (RectangleDynamicObject))
            {
                juce::var values[maxArguments];
                const auto numValues = juce::jmin ((int) arguments.size(), (int) maxArguments);
                evaluateArguments (s, values, numValues);
                return static_cast<RectangleDynamicObject*> (o)->callMethod (dot->child, juce::var::NativeFunctionArgs (thisObject, values, numValues));
            }

            if (auto* stored = s.findFunctionInPlace (thisObject, dot->child); stored != nullptr && stored->isMethod())
                return callMethodInPlace (s, thisObject, dot->child);

            bool found = false;
            const auto function = s.findFunctionCall (thisObject, dot->child, found);

            if (! found)
                return juce::var::undefined();

            return invokeFunction (s, function, juce::var (thisObject), getObjectAs<FunctionObject> (function));
        }

        // The caller's scope is "this" of a plain call: made and let go of inline, as every
        // call of a script function passes one.
        struct CallerScopeValue
        {
            explicit CallerScopeValue (juce::DynamicObject* o) noexcept  { VarTypeTags::constructWithObject (storage, o); }
            ~CallerScopeValue()                                           { VarTypeTags::clear (get()); }
            juce::var& get() noexcept   { return *std::launder (reinterpret_cast<juce::var*> (storage)); }

            alignas (juce::var) unsigned char storage[sizeof (juce::var)];
        };

        // A function named by a local or a root-only name is read where it is stored, and held
        // by its own pointer for the call (which may store something else under that name).
        if (typeid (*object) == typeid (UnqualifiedName))
        {
            auto& functionName = static_cast<const UnqualifiedName&> (*object);
            const juce::var* stored = functionName.findInInnermostScope (s);
            bool isRootOnly = false;

            if (stored == nullptr && s.parent != nullptr)
                stored = functionName.findOnRootOnly (s, isRootOnly);

            if (stored != nullptr)
            {
                if (auto* fo = getObjectAs<FunctionObject> (*stored))
                {
                    const FunctionObject::Ptr held (fo);
                    CallerScopeValue thisValue (s.scope);
                    return invokeFunction (s, *stored, std::move (thisValue.get()), fo);
                }
            }
        }

        const auto function = object->getResult (s);

        auto* fo = getObjectAs<FunctionObject> (function);

        if (fo == nullptr && ! function.isMethod())
            if (auto* f = getObjectAs<InlineFunction::Object> (function))
                return callInline (s, *f);

        CallerScopeValue thisValue (s.scope);
        return invokeFunction (s, function, std::move (thisValue.get()), fo);
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }
}

VarTypeTags::Number RootObject::FunctionCall::evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const
{
    const VarTypeTags::ScratchValue result ([&] { return getResult (s); });
    const auto n = VarTypeTags::numberOf (result.get());

    if (! n.isValue())
        held.hold (std::move (const_cast<juce::var&> (result.get())));

    return n;
}

RootObject::Statement::ResultCode RootObject::FunctionCall::perform (const Scope& s, juce::var*) const
{
    const VarTypeTags::ScratchValue result ([&] { return getResult (s); });

    if (VarTypeTags::mayBeSoleContainer (result.get()))
        ValueNesting::release (const_cast<juce::var&> (result.get()));

    return ok;
}

juce::var RootObject::FunctionCall::callMethodInPlace (const Scope& s, const juce::var& thisObject, const juce::Identifier& name) const
{
    juce::var values[maxArguments];
    const auto numValues = juce::jmin ((int) arguments.size(), (int) maxArguments);
    evaluateArguments (s, values, numValues);
    const juce::var::NativeFunctionArgs args (thisObject, values, numValues);

    // The arguments ran script code, which may have changed the objects that hold the method.
    if (auto* stored = s.findFunctionInPlace (thisObject, name); stored != nullptr && stored->isMethod())
        return stored->getNativeFunction() (args);

    bool found = false;
    const auto function = s.findFunctionCall (thisObject, name, found);

    if (! found)
        return juce::var::undefined();

    if (auto* fo = getObjectAs<FunctionObject> (function))
    {
        const ScopedCallStackEntry entry (s.root, fo->name, location);
        return fo->invoke (s, juce::var (thisObject), values, numValues);
    }

    location.throwError ("This expression is not a function!");
}

juce::var RootObject::FunctionCall::invokeFunction (const Scope& s, const juce::var& function, juce::var&& thisObject,
                                                    FunctionObject* fo) const
{
    // Only as many values as there are arguments: each juce::var costs two calls into JUCE.
    const auto numValues = juce::jmin ((int) arguments.size(), (int) maxArguments);
    alignas (juce::var) char storage[sizeof (juce::var) * maxArguments];
    auto* values = reinterpret_cast<juce::var*> (storage);
    int numConstructed = 0;

    struct Destroyer
    {
        ~Destroyer()
        {
            for (int i = 0; i < n; ++i)
                if (! VarTypeTags::ownsNothing (v[i]))
                    v[i].~var();
        }

        juce::var* v;
        int& n;
    } destroyer { values, numConstructed };

    for (; numConstructed < numValues; ++numConstructed)
    {
        const auto& argument = *arguments[(size_t) numConstructed];
        auto* slot = values + numConstructed;

        // A name found at its remembered place is copied from there without a virtual call (its
        // own evaluation would copy the same value). The type_info objects are compared by
        // address: a false "different" only takes the general way.
        if (&typeid (argument) == &typeid (UnqualifiedName))
        {
            if (auto* v = static_cast<const UnqualifiedName&> (argument).findAtRememberedSlot (s))
            {
                if (VarTypeTags::ownsNothing (*v))
                    std::memcpy (static_cast<void*> (slot), static_cast<const void*> (v), sizeof (juce::var));
                else
                    new (slot) juce::var (*v);

                continue;
            }
        }

        // Numbers are written as themselves, without a juce::var made for each on the way.
        VarTypeTags::HeldValue held;
        const auto n = argument.evaluateNumber (s, held);

        if (n.isValue())
        {
            std::memcpy (static_cast<void*> (slot), &VarTypeTags::voidTag, sizeof (void*));
            VarTypeTags::store (*slot, n);
        }
        else
        {
            new (slot) juce::var (held.take());
        }
    }

    if (fo != nullptr)
    {
        const ScopedCallStackEntry entry (s.root, fo->name, location);
        return fo->invoke (s, std::move (thisObject), values, numValues);
    }

    if (function.isMethod())
    {
        const juce::var::NativeFunctionArgs args (thisObject, values, numValues);
        return function.getNativeFunction() (args);
    }


    if (auto* dot = dynamic_cast<DotOperator*> (object.get()))
    {
        if (auto* o = thisObject.getDynamicObject())
        {
            if (o->hasMethod (dot->child))
                return o->invokeMethod (dot->child, juce::var::NativeFunctionArgs (thisObject, values, numValues));
        }
    }

    location.throwError ("This expression is not a function!");
}

bool RootObject::FunctionCall::replaceChildStatement (StatementPtr& newChild, Statement* oldChild)
{
    if (object.get() == oldChild)
    {
        if (auto* e = dynamic_cast<Expression*> (newChild.get()))
        {
            newChild.release();
            newChild.reset (object.release());
            object.reset (e);
            return true;
        }

        return false;
    }

    for (auto& a : arguments)
    {
        if (a.get() == oldChild)
        {
            if (auto* e = dynamic_cast<Expression*> (newChild.get()))
            {
                newChild.release();
                a.reset (e);
                return true;
            }

            return false;
        }
    }

    return false;
}

//==============================================================================
bool RootObject::FunctionCall::isArrayCallbackMethod (const juce::Identifier& name)
{
    return ArrayClass::getCallbackMethodIndex (name) != -1;
}

juce::var RootObject::FunctionCall::callArrayMethod (const Scope& s, juce::Array<juce::var>&, const juce::var& arrayValue,
                                                     const juce::Identifier& name) const
{
    juce::var values[2];
    const auto numValues = juce::jmin (2, (int) arguments.size());
    evaluateArguments (s, values, numValues);

    // The methods read only the callback and its this-value, but every argument a script
    // passes still runs, in order, before the callbacks do.
    for (size_t i = (size_t) numValues; i < arguments.size(); ++i)
        arguments[i]->getResult (s);

    return ArrayClass::callCallbackMethod (ArrayClass::getCallbackMethodIndex (name), s, arrayValue, values, numValues);
}

} // namespace orvo

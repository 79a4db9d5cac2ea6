#pragma once

#include "scripting/engine/tree/FunctionNodes.h"
#include "engine/foundation/dispatch/DispatchPath.h"
#include "scripting/engine/BypassableScriptObject.h"
#include "engine/main_controller/threading/LockHelpers.h"

namespace orvo
{

/** A directive at the start of a block ("." and a name): the block starts it before its
    statements (perform) and ends it (cleanup) however it is left.
*/
struct OrvoJavascriptEngine::RootObject::ScopedBlockStatement  : public Statement
{
    ScopedBlockStatement (const CodeLocation& l, ExpPtr cond) noexcept : Statement (l), condition (std::move (cond)) {}

    bool isScopedBlockStatement() const noexcept override  { return true; }

    /** The kinds that exist only for debugging; the parser drops them. */
    virtual bool isDebugOnly() const noexcept               { return false; }

    /** The end action. */
    virtual void cleanup (const Scope& s) const = 0;

    ExpPtr condition;
    mutable bool enabled = true;
};

/** ".set(target, value)": sets the target for the block and restores it afterwards. */
struct OrvoJavascriptEngine::RootObject::ScopedSetter  : public ScopedBlockStatement
{
    ScopedSetter (const CodeLocation& l, ExpPtr cond, ExpPtr target_, ExpPtr value_) noexcept
        : ScopedBlockStatement (l, std::move (cond)), target (std::move (target_)), value (std::move (value_)) {}

    ResultCode perform (const Scope& s, juce::var*) const override
    {
        previousValue = target->getResult (s);
        target->assign (s, value->getResult (s));
        return ok;
    }

    void cleanup (const Scope& s) const override        { target->assign (s, previousValue); }

    ExpPtr target, value;
    mutable juce::var previousValue;
};

/** ".call(f, args...)": calls the function when the block starts and again when it ends. */
struct OrvoJavascriptEngine::RootObject::ScopedCall  : public ScopedBlockStatement
{
    ScopedCall (const CodeLocation& l, ExpPtr cond, ExpPtr f) noexcept
        : ScopedBlockStatement (l, std::move (cond)), function (std::move (f)) {}

    ResultCode perform (const Scope& s, juce::var*) const override;
    void cleanup (const Scope& s) const override;

    ExpPtr function;
    std::vector<ExpPtr> arguments;
    mutable juce::var callable;
    mutable std::vector<juce::var> argumentValues;

private:
    void call (const Scope& s) const;
};

/** ".lock(type)": holds one of the controller's locks for the block. A blocking lock is refused
    on the audio thread.
*/
struct OrvoJavascriptEngine::RootObject::ScopedLocker  : public ScopedBlockStatement
{
    ScopedLocker (const CodeLocation& l, ExpPtr cond, int lockType_) noexcept
        : ScopedBlockStatement (l, std::move (cond)), lockType (lockType_) {}

    ~ScopedLocker() override;

    ResultCode perform (const Scope& s, juce::var*) const override;
    void cleanup (const Scope& s) const override;

    static juce::String getLockName (int type);

    /** The debug views' texts: ".lock(Threads.ScriptLock)" and "goto source@position". */
    juce::String getLockText() const        { return ".lock(Threads." + getLockName (lockType) + ")"; }
    juce::String getGotoText() const;

    int lockType;
    mutable bool isLocked = false;
    mutable std::unique_ptr<LockHelpers::ScopedMessageManagerLock> messageLock;
    mutable const juce::CriticalSection* heldLock = nullptr;
    mutable MainController* controller = nullptr;
};

/** ".defer(pattern)": pauses the event dispatcher's sources that the pattern matches for the
    block. Without a controller it does nothing.
*/
struct OrvoJavascriptEngine::RootObject::ScopedSuspender  : public ScopedBlockStatement
{
    ScopedSuspender (const CodeLocation& l, ExpPtr cond, const dispatch::DispatchPath& p) noexcept
        : ScopedBlockStatement (l, std::move (cond)), path (p) {}

    ResultCode perform (const Scope& s, juce::var*) const override;
    void cleanup (const Scope& s) const override;

    dispatch::DispatchPath path;
};

/** ".bypass(broadcaster, resend)": bypasses the broadcaster for the block; at the end its
    earlier state comes back, and when that is active and the resend value is true it sends its
    last values again.
*/
struct OrvoJavascriptEngine::RootObject::ScopedBypasser  : public ScopedBlockStatement
{
    ScopedBypasser (const CodeLocation& l, ExpPtr cond, ExpPtr b, ExpPtr r) noexcept
        : ScopedBlockStatement (l, std::move (cond)), broadcaster (std::move (b)), resend (std::move (r)) {}

    ResultCode perform (const Scope& s, juce::var*) const override;
    void cleanup (const Scope& s) const override;

    ExpPtr broadcaster, resend;
    mutable juce::WeakReference<BypassableScriptObject> target;
    mutable bool previousState = false;
};

/** ".profile(text)": neither action does anything. */
struct OrvoJavascriptEngine::RootObject::ScopedProfiler  : public ScopedBlockStatement
{
    using ScopedBlockStatement::ScopedBlockStatement;

    void cleanup (const Scope&) const override {}
};

/** trace, dump, noop, count, print, sample, before and after: checked for syntax and dropped. */
struct OrvoJavascriptEngine::RootObject::ScopedDebugStatement  : public ScopedBlockStatement
{
    using ScopedBlockStatement::ScopedBlockStatement;

    bool isDebugOnly() const noexcept override      { return true; }
    void cleanup (const Scope&) const override {}
};

} // namespace orvo

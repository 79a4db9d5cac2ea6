#pragma once

#include "language/interpreter/tree/FunctionNodes.h"
#include "engine/foundation/dispatch/DispatchPath.h"
#include "language/interpreter/BypassableScriptObject.h"
#include "engine/main_controller/threading/LockHelpers.h"

#include <optional>

namespace orvo
{

/** A directive at the start of a block ("." and a name): the block starts it before its
    statements (start) and ends it (cleanup) however it is left.

    The tree is shared by recursive calls of a function and by threads running it at once, so
    what one run started (a value to restore, a lock it holds) lives in a RunState that the
    block keeps in its own stack frame, never in the node.
*/
struct OrvoJavascriptEngine::RootObject::ScopedBlockStatement  : public Statement
{
    ScopedBlockStatement (const CodeLocation& l, ExpPtr cond) noexcept : Statement (l), condition (std::move (cond)) {}

    /** One run's state; each kind uses the members it needs. Making one allocates nothing. */
    struct RunState
    {
        juce::var value;                                    // the setter's earlier value, the call's function
        juce::WeakReference<BypassableScriptObject> bypassed;
        bool previousState = false;
        MainController* controller = nullptr;
        std::optional<LockHelpers::ScopedSectionLock> heldLock;
        std::unique_ptr<LockHelpers::ScopedMessageManagerLock> messageLock;
        bool isLocked = false;
    };

    bool isScopedBlockStatement() const noexcept override  { return true; }

    /** The kinds that exist only for debugging; the parser drops them. */
    virtual bool isDebugOnly() const noexcept               { return false; }

    /** The start action. */
    virtual void start (const Scope&, RunState&) const      {}

    /** The end action, given what the start of the same run left. */
    virtual void cleanup (const Scope& s, RunState& state) const = 0;

    ExpPtr condition;
};

/** ".set(target, value)": sets the target for the block and restores it afterwards. */
struct OrvoJavascriptEngine::RootObject::ScopedSetter  : public ScopedBlockStatement
{
    ScopedSetter (const CodeLocation& l, ExpPtr cond, ExpPtr target_, ExpPtr value_) noexcept
        : ScopedBlockStatement (l, std::move (cond)), target (std::move (target_)), value (std::move (value_)) {}

    void start (const Scope& s, RunState& state) const override
    {
        state.value = target->getResult (s);
        target->assign (s, value->getResult (s));
    }

    void cleanup (const Scope& s, RunState& state) const override     { target->assign (s, state.value); }

    ExpPtr target, value;
};

/** ".call(f, args...)": calls the function when the block starts and again when it ends. */
struct OrvoJavascriptEngine::RootObject::ScopedCall  : public ScopedBlockStatement
{
    ScopedCall (const CodeLocation& l, ExpPtr cond, ExpPtr f) noexcept
        : ScopedBlockStatement (l, std::move (cond)), function (std::move (f)) {}

    void start (const Scope& s, RunState& state) const override;
    void cleanup (const Scope& s, RunState& state) const override;

    ExpPtr function;
    std::vector<ExpPtr> arguments;

private:
    void call (const Scope& s, const juce::var& callable) const;
};

/** ".lock(type)": holds one of the controller's locks for the block. A blocking lock is refused
    on the audio thread.
*/
struct OrvoJavascriptEngine::RootObject::ScopedLocker  : public ScopedBlockStatement
{
    ScopedLocker (const CodeLocation& l, ExpPtr cond, int lockType_) noexcept
        : ScopedBlockStatement (l, std::move (cond)), lockType (lockType_) {}

    ~ScopedLocker() override;

    void start (const Scope& s, RunState& state) const override;
    void cleanup (const Scope& s, RunState& state) const override;

    static juce::String getLockName (int type);

    /** The debug views' texts: ".lock(Threads.ScriptLock)" and "goto source@position". */
    juce::String getLockText() const        { return ".lock(Threads." + getLockName (lockType) + ")"; }
    juce::String getGotoText() const;

    int lockType;
};

/** ".defer(pattern)": pauses the event dispatcher's sources that the pattern matches for the
    block. Without a controller it does nothing.
*/
struct OrvoJavascriptEngine::RootObject::ScopedSuspender  : public ScopedBlockStatement
{
    ScopedSuspender (const CodeLocation& l, ExpPtr cond, const dispatch::DispatchPath& p) noexcept
        : ScopedBlockStatement (l, std::move (cond)), path (p) {}

    void start (const Scope& s, RunState& state) const override;
    void cleanup (const Scope& s, RunState& state) const override;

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

    void start (const Scope& s, RunState& state) const override;
    void cleanup (const Scope& s, RunState& state) const override;

    ExpPtr broadcaster, resend;
};

/** ".profile(text)": neither action does anything. */
struct OrvoJavascriptEngine::RootObject::ScopedProfiler  : public ScopedBlockStatement
{
    using ScopedBlockStatement::ScopedBlockStatement;

    void cleanup (const Scope&, RunState&) const override {}
};

/** trace, dump, noop, count, print, sample, before and after: checked for syntax and dropped. */
struct OrvoJavascriptEngine::RootObject::ScopedDebugStatement  : public ScopedBlockStatement
{
    using ScopedBlockStatement::ScopedBlockStatement;

    bool isDebugOnly() const noexcept override      { return true; }
    void cleanup (const Scope&, RunState&) const override {}
};

} // namespace orvo

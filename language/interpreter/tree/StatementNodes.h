#pragma once

#include "language/interpreter/tree/ExpressionNodes.h"

#include <atomic>
#include <thread>

namespace orvo
{

/** A list of statements, led by the scoped block statements that it starts before them and
    ends, in reverse order, however the block is left.
*/
struct OrvoJavascriptEngine::RootObject::BlockStatement  : public Statement
{
    explicit BlockStatement (const CodeLocation& l) noexcept : Statement (l), endLocation (l) {}

    ResultCode perform (const Scope& s, juce::var* returnedValue) const override;

    Statement* getChildStatement (int i) override
    {
        return juce::isPositiveAndBelow (i, (int) statements.size()) ? statements[(size_t) i].get() : nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    /** Number of ordinary statements; scoped ones don't count. */
    int getNumStatements() const noexcept       { return (int) statements.size(); }

    std::vector<StatementPtr> statements;
    std::vector<std::unique_ptr<ScopedBlockStatement>> scopedBlockStatements;
    CodeLocation endLocation;

private:
    ResultCode performFrom (size_t scopedIndex, const Scope& s, juce::var* returnedValue) const;
};

/** "if (c) a else b". */
struct OrvoJavascriptEngine::RootObject::IfStatement  : public Statement
{
    explicit IfStatement (const CodeLocation& l) noexcept : Statement (l) {}

    ResultCode perform (const Scope& s, juce::var* returnedValue) const override
    {
        return (condition->evaluatesTrue (s) ? trueBranch : falseBranch)->perform (s, returnedValue);
    }

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return condition.get();
        if (i == 1) return trueBranch.get();
        if (i == 2) return falseBranch.get();
        return nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    ExpPtr condition;
    StatementPtr trueBranch, falseBranch;
};

/** One "case" or "default" of a switch; its labels are evaluated on its first run only. */
struct OrvoJavascriptEngine::RootObject::CaseStatement  : public Statement
{
    CaseStatement (const CodeLocation& l, bool isNotDefault_) noexcept : Statement (l), isNotDefault (isNotDefault_) {}

    ResultCode perform (const Scope& s, juce::var* returnedValue) const override
    {
        return body != nullptr ? body->perform (s, returnedValue) : ok;
    }

    /** Whether a label equals the value; computes the label values the first time. */
    bool matches (const Scope& s, const juce::var& value) const;

    mutable std::vector<ExpPtr> conditions;
    mutable juce::Array<juce::var> values;
    bool isNotDefault;
    StatementPtr body;

    // Threads running one switch may reach its first run together: one evaluates the labels
    // while the others wait for it (a short spin, no lock). 0 none, 1 evaluating, 2 done.
    mutable std::atomic<int> labelState { 0 };
    mutable std::atomic<std::thread::id> labelThread {};
};

/** "switch (v) { case ...: }": a matching case's body runs, then the tests go on with the next
    case unless it broke or returned; the default runs last.
*/
struct OrvoJavascriptEngine::RootObject::SwitchStatement  : public Statement
{
    explicit SwitchStatement (const CodeLocation& l) noexcept : Statement (l) {}

    ResultCode perform (const Scope& s, juce::var* returnedValue) const override;

    std::vector<std::unique_ptr<CaseStatement>> cases;
    std::unique_ptr<CaseStatement> defaultCase;
    ExpPtr condition;
};

/** for, while, do and for...in loops. */
struct OrvoJavascriptEngine::RootObject::LoopStatement  : public Statement
{
    LoopStatement (const CodeLocation& l, bool isDo, bool isForIn) noexcept
        : Statement (l), isDoLoop (isDo), isIterator (isForIn) {}

    ResultCode perform (const Scope& s, juce::var* returnedValue) const override;

    Statement* getChildStatement (int i) override
    {
        // A for-in loop has no initialiser: its iterated expression comes first, so that a walk
        // that stops at the first missing child still reaches the body.
        if (isIterator)
        {
            if (i == 0) return currentIterator.get();
            if (i == 1) return body.get();
            return nullptr;
        }

        if (i == 0) return initialiser.get();
        if (i == 1) return condition.get();
        if (i == 2) return iterator.get();
        if (i == 3) return body.get();
        return nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    /** The loop variable of a for...in loop. */
    struct IteratorName  : public Expression
    {
        IteratorName (const CodeLocation& l, LoopStatement* loop, const juce::Identifier& n) noexcept
            : Expression (l), loopStatement (loop), name (n) {}

        juce::var getResult (const Scope& s) const override;
        void assign (const Scope& s, const juce::var& v) const override;
        juce::Identifier getVariableName() const override   { return name; }

        LoopStatement* loopStatement;
        juce::Identifier name;
    };

    StatementPtr initialiser, iterator, body;
    ExpPtr condition, currentIterator;
    bool isDoLoop, isIterator;

private:
    ResultCode performForIn (const Scope& s, juce::var* returnedValue) const;

    /** A counting loop, "for (...; i < 10; i++)": a name compared with an integer literal and
        a name stepped by an integer literal. While the names hold integers the loop compares
        and steps them in place; any other value takes the nodes' own way. Only the loop's own
        children are kept here: the operands below them are read on every use, because an
        optimisation pass may replace them after the loop has run.
    */
    struct CountingLoop
    {
        enum class Comparison : unsigned char { less, lessOrEqual, greater, greaterOrEqual, notEqual };

        const BinaryOperatorBase* condition = nullptr;
        Comparison comparison = Comparison::less;

        const SelfAssignment* step = nullptr;
        bool stepsDown = false;
    };

    /** Reads the loop's shape once: 0 not yet, 1 being read, 2 read (set back to 0 when a
        child is replaced).
    */
    mutable std::atomic<int> countingLoopState { 0 };
    mutable CountingLoop countingLoop;

    const CountingLoop* getCountingLoop() const noexcept;
    bool conditionHolds (const Scope& s, const CountingLoop* loop) const;
    void step (const Scope& s, const CountingLoop* loop) const;
};

/** "return x". */
struct OrvoJavascriptEngine::RootObject::ReturnStatement  : public Statement
{
    ReturnStatement (const CodeLocation& l, ExpPtr& v) noexcept : Statement (l), returnValue (std::move (v)) {}

    ResultCode perform (const Scope& s, juce::var* ret) const override
    {
        if (ret != nullptr)
            returnValue->evaluateInto (s, *ret);

        return returnWasHit;
    }

    Statement* getChildStatement (int i) override   { return i == 0 ? returnValue.get() : nullptr; }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    ExpPtr returnValue;
};

struct OrvoJavascriptEngine::RootObject::BreakStatement  : public Statement
{
    explicit BreakStatement (const CodeLocation& l) noexcept : Statement (l) {}
    ResultCode perform (const Scope&, juce::var*) const override    { return breakWasHit; }
};

struct OrvoJavascriptEngine::RootObject::ContinueStatement  : public Statement
{
    explicit ContinueStatement (const CodeLocation& l) noexcept : Statement (l) {}
    ResultCode perform (const Scope&, juce::var*) const override    { return continueWasHit; }
};

//==============================================================================
/** "var x = v": a property of the current scope object. */
struct OrvoJavascriptEngine::RootObject::VarStatement  : public Expression
{
    VarStatement (const CodeLocation& l, const juce::Identifier& n, ExpPtr v) noexcept
        : Expression (l), name (n), initialiser (std::move (v)) {}

    ResultCode perform (const Scope& s, juce::var*) const override;

    juce::var getResult (const Scope& s) const override   { perform (s, nullptr); return juce::var::undefined(); }
    Statement* getChildStatement (int i) override         { return i == 0 ? initialiser.get() : nullptr; }

    juce::Identifier name;
    ExpPtr initialiser;
};

/** "const x = v": the value of the name the parser reserved in its namespace's const list. */
struct OrvoJavascriptEngine::RootObject::ConstVarStatement  : public Statement
{
    ConstVarStatement (const CodeLocation& l, JavascriptNamespace* n, const juce::Identifier& id_, ExpPtr v) noexcept
        : Statement (l), ns (n), name (id_), initialiser (std::move (v)) {}

    ResultCode perform (const Scope& s, juce::var*) const override
    {
        ns->constObjects.set (name, initialiser->getResult (s));
        return ok;
    }

    Statement* getChildStatement (int i) override         { return i == 0 ? initialiser.get() : nullptr; }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    JavascriptNamespace* ns;
    juce::Identifier name;
    ExpPtr initialiser;
};

/** "global x = v": a property of the global storage object. */
struct OrvoJavascriptEngine::RootObject::GlobalVarStatement  : public Statement
{
    GlobalVarStatement (const CodeLocation& l, GlobalVariableObject* g, const juce::Identifier& n, ExpPtr v) noexcept
        : Statement (l), globals (g), name (n), initialiser (std::move (v)) {}

    ResultCode perform (const Scope& s, juce::var*) const override
    {
        auto value = initialiser->getResult (s);

        if (globals != nullptr)
            PropertyAssignment::set (*globals, name, value);

        return ok;
    }

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals;
    juce::Identifier name;
    ExpPtr initialiser;
};

/** "local x = v" inside a callback. */
struct OrvoJavascriptEngine::RootObject::CallbackLocalStatement  : public Statement
{
    CallbackLocalStatement (const CodeLocation& l, Callback* c, const juce::Identifier& n, ExpPtr v) noexcept
        : Statement (l), callback (c), name (n), initialiser (std::move (v)) {}

    ResultCode perform (const Scope& s, juce::var*) const override
    {
        callback->localProperties.set (name, initialiser->getResult (s));
        return ok;
    }

    Callback* callback;
    juce::Identifier name;
    ExpPtr initialiser;
};

/** "reg x = v": the register of that name (or the first free one) takes the value. */
struct OrvoJavascriptEngine::RootObject::RegisterVarStatement  : public Statement
{
    RegisterVarStatement (const CodeLocation& l, RegisterTable* table) noexcept : Statement (l), varRegister (table) {}

    ResultCode perform (const Scope& s, juce::var*) const override
    {
        try
        {
            varRegister->addRegister (name, initialiser->getResult (s));
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }

        return ok;
    }

    RegisterTable* varRegister;
    juce::Identifier name;
    ExpPtr initialiser;
};

} // namespace orvo

/*
 * Runs the block, variable, loop and switch statements of a script's syntax tree, and lets a pass
 * swap a child node for another. What a single run needs sits in its own stack frame (RunState,
 * ForInState), while facts worked out once per node, such as case labels and a loop's shape, are
 * published through an atomic state. Result codes carry break, continue and return outwards: a
 * block passes on the first code that is not ok, a loop absorbs break, and a return travels
 * through both. A for-in loop links its position into the Scope, where its IteratorName looks it
 * up for reads and writes.
 */
#include "language/interpreter/tree/ScopedStatementNodes.h"
#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/NativeStack.h"

#include <thread>

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    // Swaps the child held in one slot. On success newChild comes back owning the old node, so the
    // caller decides what becomes of it; on refusal neither pointer has changed. A null newChild
    // empties the slot.
    template <typename SlotType>
    bool replaceSlot (SlotType& slot, RootObject::StatementPtr& newChild, RootObject::Statement* oldChild)
    {
        if (slot.get() != oldChild)
            return false;

        using Target = typename SlotType::element_type;
        // A slot may hold a narrower type than Statement. A new node of another kind gives null
        // here and is refused below, before any ownership has moved.
        auto* replacement = dynamic_cast<Target*> (newChild.get());

        if (newChild != nullptr && replacement == nullptr)
            return false;

        // The new node must be released first: replacement already points at it, and resetting
        // newChild while it still owned the node would delete what the slot is about to take.
        newChild.release();
        newChild.reset (slot.release());
        slot.reset (replacement);
        return true;
    }

    // Runs on both ways out of performFrom. A failure of the four types caught here goes no
    // further, so after a normal end the block's result code stands, and while an exception is
    // passing it is the body's own exception that travels on.
    void endScopedStatement (const RootObject::ScopedBlockStatement& sb, const RootObject::Scope& s,
                             RootObject::ScopedBlockStatement::RunState& state)
    {
        // An end action's failure must not keep the others from ending: the locks and values
        // they restore matter more. Its text has no output channel in this system.
        try
        {
            sb.cleanup (s, state);
        }
        catch (const juce::String&) {}
        catch (const RootObject::Error&) {}
        catch (const juce::Result&) {}
        catch (const OrvoJavascriptEngine::Breakpoint&) {}
    }
}

//==============================================================================
RootObject::Statement::ResultCode RootObject::BlockStatement::perform (const Scope& s, juce::var* returnedValue) const
{
    return performFrom (0, s, returnedValue);
}

// Recurses once per scoped statement and runs the plain statements at the innermost level. With
// scoped statements A and B the order is A.start, B.start, statements, B.cleanup, A.cleanup.
RootObject::Statement::ResultCode RootObject::BlockStatement::performFrom (size_t index, const Scope& s, juce::var* returnedValue) const
{
    if (index == scopedBlockStatements.size())
    {
        // The test relies on ok being zero: the first break, continue or return code ends the
        // block and goes to the caller unchanged.
        for (auto& statement : statements)
            if (auto r = statement->perform (s, returnedValue))
                return r;

        return ok;
    }

    // One frame per scoped statement: what it started belongs to this run alone, and the
    // frames end it in reverse order however the block is left.
    auto& sb = *scopedBlockStatements[index];

    // The frames nest: a block of very many scoped statements would run off the stack's end.
    if (! NativeStack::hasRoom())
        sb.location.throwError ("Stack overflow: too many scoped statements");

    // The condition is read after the earlier scoped statements have started, so it sees their
    // effects. When it is false this statement is neither started nor ended, and the rest of the
    // block still runs. It is read once, so a change of its value inside the block cannot cause a
    // cleanup without a start.
    if (sb.condition != nullptr && ! (bool) sb.condition->getResult (s))
        return performFrom (index + 1, s, returnedValue);

    ScopedBlockStatement::RunState state;
    auto result = ok;

    try
    {
        // The start is inside the try, so a start that throws part way still gets its cleanup,
        // which can then meet a RunState that is only partly filled.
        sb.start (s, state);
        result = performFrom (index + 1, s, returnedValue);
    }
    catch (...)
    {
        endScopedStatement (sb, s, state);
        // Rethrows the same exception, so each outer frame runs its own cleanup in turn before the
        // caller sees it.
        throw;
    }

    endScopedStatement (sb, s, state);
    return result;
}

// Looks only at the plain statements, not at the scoped ones. Unlike replaceSlot, it does not hand
// the old statement back: assigning or erasing destroys it, so oldChild dangles after a match.
bool RootObject::BlockStatement::replaceChildStatement (StatementPtr& newChild, Statement* oldChild)
{
    for (auto it = statements.begin(); it != statements.end(); ++it)
    {
        if (it->get() == oldChild)
        {
            if (newChild != nullptr)
                *it = std::move (newChild);
            else
                statements.erase (it);

            // Returning at once matters after an erase, because the iterator is no longer valid
            // for another turn of the loop.
            return true;
        }
    }

    newChild.reset();
    return true;
}

bool RootObject::IfStatement::replaceChildStatement (StatementPtr& n, Statement* o)
{
    // The chain stops at the first slot that takes the node, so a single call fills at most one
    // slot.
    return replaceSlot (condition, n, o) || replaceSlot (trueBranch, n, o) || replaceSlot (falseBranch, n, o);
}

bool RootObject::ReturnStatement::replaceChildStatement (StatementPtr& n, Statement* o)      { return replaceSlot (returnValue, n, o); }
RootObject::Statement::ResultCode RootObject::VarStatement::perform (const Scope& s, juce::var*) const
{
    // The initialiser is evaluated before the variable is declared, and the name goes into the
    // scope this run was given, so recursive runs of the same node do not share it.
    FunctionObject::declareVariable (*s.scope, name, initialiser->getResult (s));
    return ok;
}

bool RootObject::ConstVarStatement::replaceChildStatement (StatementPtr& n, Statement* o)    { return replaceSlot (initialiser, n, o); }

bool RootObject::LoopStatement::replaceChildStatement (StatementPtr& n, Statement* o)
{
    const auto replaced = replaceSlot (initialiser, n, o) || replaceSlot (condition, n, o) || replaceSlot (iterator, n, o)
                       || replaceSlot (body, n, o) || replaceSlot (currentIterator, n, o);

    // The stored shape holds raw pointers to the condition's operator and to the step. After a
    // swap they may point to a node the loop no longer owns, so state 0 makes the next run read
    // the shape again.
    if (replaced)
        countingLoopState.store (0);

    return replaced;
}

//==============================================================================
bool RootObject::CaseStatement::matches (const Scope& s, const juce::var& value) const
{
    // labelState is 0 while the labels are unread, 1 while one thread evaluates them and 2 once
    // values is final. For "case 3:" the first run goes from 0 to 1, adds 3 to values and stores
    // 2; later runs only compare. A label is thus a constant after its first successful
    // evaluation, even if its expression would now give something else.
    auto state = 0;

    if (labelState.compare_exchange_strong (state, 1, std::memory_order_acquire))
    {
        // Lets a nested run on this thread recognise that the evaluation in progress is its own;
        // waiting for it would never end.
        labelThread.store (std::this_thread::get_id(), std::memory_order_relaxed);

        try
        {
            for (auto& c : conditions)
                values.add (c->getResult (s));
        }
        catch (...)
        {
            // A label that failed leaves the case to the next run, as if it had not run.
            values.clearQuick();
            labelState.store (0, std::memory_order_release);
            throw;
        }

        conditions.clear();
        // The release store pairs with the acquire load below: a thread that reads 2 also sees the
        // filled values. After this point the label expressions are gone and only values is used.
        labelState.store (2, std::memory_order_release);
    }
    else
    {
        while ((state = labelState.load (std::memory_order_acquire)) != 2)
        {
            // The evaluating thread failed: this one takes its place.
            if (state == 0)
                return matches (s, value);

            // A label that runs this switch again (through a call) finds the labels still
            // being evaluated by its own thread: it evaluates them for itself.
            if (labelThread.load (std::memory_order_relaxed) == std::this_thread::get_id())
            {
                // Reads the conditions, which are still complete because the outer evaluation
                // clears them only after its last label. It leaves values alone, since the outer
                // evaluation is still filling it.
                for (auto& c : conditions)
                    if (c->getResult (s).equals (value))
                        return true;

                return false;
            }

            std::this_thread::yield();
        }
    }

    for (auto& v : values)
        if (v.equals (value))
            return true;

    return false;
}

RootObject::Statement::ResultCode RootObject::SwitchStatement::perform (const Scope& s, juce::var* returnedValue) const
{
    // Evaluated once, before any label, so a label with side effects cannot change the value being
    // matched.
    const auto value = condition->getResult (s);

    for (auto& c : cases)
    {
        if (c->matches (s, value))
        {
            const auto r = c->perform (s, returnedValue);

            if (r == returnWasHit)
                return returnWasHit;

            // The break belongs to this switch. It becomes ok here, so a loop around the switch
            // does not end with it.
            if (r == breakWasHit)
                return ok;
        }
    }

    if (defaultCase != nullptr)
    {
        const auto r = defaultCase->perform (s, returnedValue);
        return r == returnWasHit ? returnWasHit : ok;
    }

    return ok;
}

//==============================================================================
namespace
{
    using Kind = RootObject::BinaryOperatorBase::OperandKind;

    // Callers cast op.lhs to UnqualifiedName without a check and read rhsConstant.i as an integer;
    // a true result here is what permits both.
    bool comparesNameWithInteger (const RootObject::BinaryOperatorBase& op) noexcept
    {
        return op.lhsKind == Kind::name && op.rhsKind == Kind::numberLiteral && op.rhsConstant.isInteger();
    }

    /** The name a step "i += n" adds an integer literal to, or none. The operator's operands are
        read now, not when the loop's shape was read: a pass may have replaced them since.
    */
    const RootObject::UnqualifiedName* steppedName (const RootObject::SelfAssignment& a) noexcept
    {
        // The static cast depends on getCountingLoop, which records a step only when its new value
        // is an addition or a subtraction.
        auto* op = static_cast<const RootObject::BinaryOperatorBase*> (a.newValue.get());

        // The assigned name must also be the operator's left operand: "i += 2" qualifies, while "i
        // = j + 2" does not, because stepping i in place would ignore j.
        if (a.targetName == nullptr || op->lhs.get() != a.targetName || ! comparesNameWithInteger (*op))
            return nullptr;

        return a.targetName;
    }
}

// Reads the loop's shape once and shares it between runs. The state goes from 0 (unread) to 1
// (being read) to 2 (ready). It never waits: a run that arrives while another thread is reading
// gets null and takes the general path, which gives the same results more slowly.
const RootObject::LoopStatement::CountingLoop* RootObject::LoopStatement::getCountingLoop() const noexcept
{
    auto state = countingLoopState.load (std::memory_order_acquire);

    // A failed exchange writes the current value into state, so a thread that loses the race but
    // finds 2 there can still return the finished shape below.
    if (state == 0 && countingLoopState.compare_exchange_strong (state, 1, std::memory_order_acquire))
    {
        CountingLoop loop;
        using Comparison = CountingLoop::Comparison;

        // A do loop's condition is not recorded, so conditionHolds evaluates it as an ordinary
        // expression.
        if (auto* c = condition.get(); c != nullptr && ! isDoLoop)
        {
            const auto& type = typeid (*c);

            if (auto* op = dynamic_cast<const BinaryOperatorBase*> (c))
            {
                const auto setComparison = [&] (Comparison comparison)
                {
                    loop.condition = op;
                    loop.comparison = comparison;
                };

                // The exact type is compared, so a class derived from one of these operators does
                // not qualify. With any other operator no condition is recorded and the test falls
                // back to evaluatesTrue.
                if (type == typeid (LessThanOp))                    setComparison (Comparison::less);
                else if (type == typeid (LessThanOrEqualOp))        setComparison (Comparison::lessOrEqual);
                else if (type == typeid (GreaterThanOp))            setComparison (Comparison::greater);
                else if (type == typeid (GreaterThanOrEqualOp))     setComparison (Comparison::greaterOrEqual);
                else if (type == typeid (NotEqualsOp))              setComparison (Comparison::notEqual);
            }
        }

        // "i++", "++i", "i--", "i += 2" as the loop's step: the target is the operator's own left operand.
        if (auto* a = dynamic_cast<const SelfAssignment*> (iterator.get()); a != nullptr && a->targetName != nullptr)
        {
            auto* op = dynamic_cast<const BinaryOperatorBase*> (a->newValue.get());
            const auto isAdd = op != nullptr && typeid (*op) == typeid (AdditionOp);
            const auto isSub = op != nullptr && typeid (*op) == typeid (SubtractionOp);

            // Only the kind of operator is settled here. Whether its operands are a name and an
            // integer literal is checked on use, by steppedName.
            if (isAdd || isSub)
            {
                loop.step = a;
                loop.stepsDown = isSub;
            }
        }

        countingLoop = loop;
        // Must follow the copy into countingLoop: a reader that loads 2 with acquire then sees the
        // whole shape.
        countingLoopState.store (2, std::memory_order_release);
        return &countingLoop;
    }

    return state == 2 ? &countingLoop : nullptr;
}

bool RootObject::LoopStatement::conditionHolds (const Scope& s, const CountingLoop* loop) const
{
    if (loop != nullptr && loop->condition != nullptr && comparesNameWithInteger (*loop->condition))
    {
        auto* name = static_cast<const UnqualifiedName*> (loop->condition->lhs.get());

        // The literal side is fixed, but the variable's type is not: the body may have stored a
        // double or a string in it. Then, or when no slot is found, the full expression below
        // decides.
        if (auto* v = name->findAtRememberedSlot (s); v != nullptr && VarTypeTags::isInteger (*v))
        {
            const auto i = VarTypeTags::integerOf (*v);
            const auto limit = loop->condition->rhsConstant.i;

            switch (loop->comparison)
            {
                case CountingLoop::Comparison::less:            return i < limit;
                case CountingLoop::Comparison::lessOrEqual:     return i <= limit;
                case CountingLoop::Comparison::greater:         return i > limit;
                case CountingLoop::Comparison::greaterOrEqual:  return i >= limit;
                case CountingLoop::Comparison::notEqual:        return i != limit;
            }
        }
    }

    return condition->evaluatesTrue (s);
}

void RootObject::LoopStatement::step (const Scope& s, const CountingLoop* loop) const
{
    if (loop != nullptr && loop->step != nullptr)
    {
        if (auto* name = steppedName (*loop->step))
        {
            if (auto* v = name->findAtRememberedSlot (s); v != nullptr && VarTypeTags::isInteger (*v))
            {
                // The addition's integer form: wraps, and the result is an int64.
                const auto amount = (juce::uint64) static_cast<const BinaryOperatorBase*> (loop->step->newValue.get())->rhsConstant.i;
                const auto i = (juce::uint64) VarTypeTags::integerOf (*v);
                // Subtracting or adding as unsigned keeps overflow defined: 5 stepped down by 1
                // stores 4, and the largest int64 stepped up by 1 becomes the smallest.
                VarTypeTags::store (*v, VarTypeTags::Number::ofInteger ((juce::int64) (loop->stepsDown ? i - amount : i + amount)));
                return;
            }
        }
    }

    // The general step, for other operators and for a variable that holds no integer at this
    // moment.
    iterator->perform (s, nullptr);
}

RootObject::Statement::ResultCode RootObject::LoopStatement::perform (const Scope& s, juce::var* returnedValue) const
{
    if (isIterator)
        return performForIn (s, returnedValue);

    // There is no null test, so a plain loop needs an initialiser node even when it has nothing to
    // initialise.
    initialiser->perform (s, nullptr);

    const auto* loop = getCountingLoop();
    auto conditionHolds = [&] { return this->conditionHolds (s, loop); };

    // A counting loop's name, limit and step are read once per run (no pass replaces them
    // while the loop runs), so that a turn compares and steps the integer in place without a
    // call.
    const UnqualifiedName* counter = nullptr;
    const UnqualifiedName* stepped = nullptr;
    juce::int64 limit = 0;
    juce::uint64 amount = 0;

    if (loop != nullptr && ! isDoLoop)
    {
        // Only "<" with an integer literal is tested inside the loop below, and only upward steps
        // are made there. A loop such as "i > 0; i--" leaves counter and stepped null and goes
        // through conditionHolds and step.
        if (loop->condition != nullptr && loop->comparison == CountingLoop::Comparison::less
             && comparesNameWithInteger (*loop->condition))
        {
            counter = static_cast<const UnqualifiedName*> (loop->condition->lhs.get());
            limit = loop->condition->rhsConstant.i;
        }

        if (loop->step != nullptr && ! loop->stepsDown)
        {
            stepped = steppedName (*loop->step);

            if (stepped != nullptr)
                amount = (juce::uint64) static_cast<const BinaryOperatorBase*> (loop->step->newValue.get())->rhsConstant.i;
        }
    }

    // The counter that the step has just written: the next test compares the written number,
    // without a second lookup of the same place (nothing runs between the step and the test).
    const bool stepsTheCounter = counter != nullptr && stepped != nullptr && counter->name == stepped->name;
    // True when the step has already compared the new value with the limit. For i from 0 with "i <
    // 3; i++", the first test looks up 0; the steps then write 1, 2 and 3 and compare each
    // directly, so the body runs three times and i ends at 3.
    bool counterTested = false;

    // A body that is one assignment to a name ("sum = sum + i;") is run without a virtual call.
    const Assignment* assignmentBody = nullptr;

    // The exact type is needed because a class derived from Assignment could override perform,
    // which this shortcut bypasses.
    if (auto* b = body.get(); b != nullptr && typeid (*b) == typeid (Assignment))
        if (auto* a = static_cast<const Assignment*> (b); a->targetName != nullptr)
            assignmentBody = a;

    auto* root = s.root;

    for (;;)
    {
        if (counterTested)
        {
            counterTested = false;
        }
        else if (! isDoLoop)
        {
            if (counter != nullptr)
            {
                // Checked on each test that is not already done, since the body may change the
                // variable's type between turns.
                if (auto* v = counter->findAtRememberedSlot (s); v != nullptr && VarTypeTags::isInteger (*v))
                {
                    if (! (VarTypeTags::integerOf (*v) < limit))
                        break;
                }
                else if (! conditionHolds())
                {
                    break;
                }
            }
            else if (! conditionHolds())
            {
                break;
            }
        }

        // Comes before the body on each turn, so a loop with an empty body reaches the timeout
        // check too.
        if (root != nullptr)
            root->checkTimeout (location);

        ResultCode r = ok;

        // An assignment yields no break, continue or return, so r stays ok on this branch.
        if (assignmentBody != nullptr)
            Assignment::evaluateAndStoreInName (*assignmentBody->targetName, *assignmentBody->newValue, s);
        else
            r = body->perform (s, returnedValue);

        if (r == returnWasHit)
            return r;

        if (r == breakWasHit)
            break;

        // A continue arrives here like a normal end of the body, so the step is made in both
        // cases.
        if (stepped != nullptr)
        {
            if (auto* v = stepped->findAtRememberedSlot (s); v != nullptr && VarTypeTags::isInteger (*v))
            {
                // The addition's integer form: wraps, and the result is an int64.
                const auto i = (juce::uint64) VarTypeTags::integerOf (*v);
                const auto next = (juce::int64) (i + amount);
                VarTypeTags::store (*v, VarTypeTags::Number::ofInteger (next));

                if (stepsTheCounter)
                {
                    if (! (next < limit))
                        break;

                    // Set only after a direct comparison that passed. When the general step runs
                    // instead, the flag stays false and the next turn looks the counter up again.
                    counterTested = true;
                }
            }
            else
            {
                step (s, loop);
            }
        }
        else
        {
            step (s, loop);
        }

        if (isDoLoop && r != continueWasHit && ! conditionHolds())
            break;
    }

    return ok;
}

// Searches from the innermost scope outwards, and within a scope from the newest state back. When
// a function calls itself from inside a for-in body, the same loop node has several states, and
// the current run's is found first.
const RootObject::Scope::ForInState* RootObject::Scope::findForInState (const LoopStatement* loop) const noexcept
{
    for (auto* sc = this; sc != nullptr; sc = sc->parent)
        for (auto* st = sc->forInStates; st != nullptr; st = st->previous)
            if (st->loop == loop)
                return st;

    return nullptr;
}

RootObject::Statement::ResultCode RootObject::LoopStatement::performForIn (const Scope& s, juce::var* returnedValue) const
{
    if (currentIterator == nullptr)
        location.throwError ("Iterator does not exist");

    // currentIterator yields the object to walk, not the loop variable. The state keeps that value
    // for the whole loop, so assigning something else to the variable it came from does not change
    // what is walked.
    Scope::ForInState state { this, currentIterator->getResult (s), 0, s.forInStates };

    // Unlinks the state when the loop is left, by an exception too; otherwise the scope would keep
    // a pointer into a finished stack frame. Being declared after state, it is destroyed before
    // it.
    struct Restorer
    {
        ~Restorer() { scope.forInStates = state.previous; }
        const Scope& scope;
        const Scope::ForInState& state;
    } restorer { s, state };

    const auto& currentObject = state.object;
    int numElements;

    // IteratorName tests the kinds in this same order when reading and writing, so the index
    // counted here means the same sort of element there.
    if (auto* array = currentObject.getArray())
        numElements = array->size();
    else if (auto* b = juce::VariantBuffer::getBuffer (currentObject))
        numElements = b->size;
    else if (auto* g = GlobalVariableObject::getFrom (currentObject))
        numElements = g->getNumProperties();
    else if (auto* o = currentObject.getDynamicObject())
        numElements = o->getProperties().size();
    else if (auto* a = dynamic_cast<AssignableObject*> (currentObject.getObject()); a != nullptr && a->getNumForInElements() >= 0)
        numElements = a->getNumForInElements();
    else
        location.throwError ("no iterable type");

    // Linked only now, after the object has been evaluated and found iterable, so that expression
    // still sees just the enclosing loops' states.
    s.forInStates = &state;
    auto result = ok;

    // The count is taken once, before the first turn. An element added by the body is not visited:
    // an array of 3 that grows to 4 still gets three turns. If it shrinks, reading the iterator
    // past the end raises the script error in getResult.
    while (state.index < numElements)
    {
        if (s.root != nullptr)
            s.root->checkTimeout (location);

        const auto r = body->perform (s, returnedValue);
        // Advanced only after the body, so reads and writes of the iterator within one turn refer
        // to the same element.
        ++state.index;

        if (r == returnWasHit)
        {
            result = returnWasHit;
            break;
        }

        if (r == breakWasHit)
            break;
    }

    return result;
}

// Finds the running loop's state on each read, as this node keeps no position itself. Arrays and
// buffers give the element's value, while global and dynamic objects give the property's name as a
// string.
juce::var RootObject::LoopStatement::IteratorName::getResult (const Scope& s) const
{
    if (loopStatement == nullptr)
        return {};

    auto* state = s.findForInState (loopStatement);

    if (state == nullptr)
        location.throwError ("Illegal iterator target");

    const auto& data = state->object;
    const auto i = state->index;

    if (auto* array = data.getArray())
    {
        if (! juce::isPositiveAndBelow (i, array->size()))
            location.throwError ("Loop iterator index invalid. Do not change the array in a for...in loop");

        return array->getReference (i);
    }

    if (auto* b = juce::VariantBuffer::getBuffer (data))
    {
        try
        {
            return b->getSample (i);
        }
        catch (const juce::String& message)
        {
            // Turns the buffer's plain text exception into a script error that carries this
            // location.
            location.throwError (message);
        }
    }

    if (auto* g = GlobalVariableObject::getFrom (data))
    {
        juce::Identifier name;

        // A false result means that no name could be read at this index, which is reported like an
        // array index out of range.
        if (g->readNameAt (i, name))
            return name.toString();

        location.throwError ("Loop iterator index invalid. Do not change the array in a for...in loop");
    }

    if (auto* o = data.getDynamicObject())
    {
        if (juce::isPositiveAndBelow (i, o->getProperties().size()))
            return o->getProperties().getName (i).toString();

        location.throwError ("Loop iterator index invalid. Do not change the array in a for...in loop");
    }

    if (auto* a = dynamic_cast<AssignableObject*> (data.getObject()); a != nullptr && a->getNumForInElements() >= 0)
        return a->getAssignedValue (i);

    location.throwError ("Illegal iterator target");
}

// Writes into the object being walked, not into a separate loop variable: "x = 0" in a loop over
// an array clears the current element. Without a running loop it does nothing, whereas a read
// raises an error.
void RootObject::LoopStatement::IteratorName::assign (const Scope& s, const juce::var& newValue) const
{
    auto* state = s.findForInState (loopStatement);

    if (state == nullptr)
        return;

    const auto& data = state->object;
    const auto i = state->index;

    if (auto* array = data.getArray())
    {
        if (i < 0)
            return;

        // If the body has shortened the array to the current index or below, the value is appended
        // instead. With index 2 and one element left, it lands at index 1.
        if (i < array->size())
            array->set (i, newValue);
        else
            array->add (newValue);

        return;
    }

    if (auto* b = juce::VariantBuffer::getBuffer (data))
    {
        try
        {
            b->setSample (i, ScriptValueKinds::toSanitisedFloat (newValue));
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }

        return;
    }

    if (auto* g = GlobalVariableObject::getFrom (data))
    {
        // Sets the value at this position, although a read of the iterator gives the name there;
        // the name stays as it is.
        g->assignValueAt (i, newValue);
        return;
    }

    if (auto* o = data.getDynamicObject())
    {
        // The object may have lost properties inside the body: write only inside it.
        if (juce::isPositiveAndBelow (i, o->getProperties().size()))
            *o->getProperties().getVarPointerAt (i) = newValue;

        return;
    }

    if (auto* a = dynamic_cast<AssignableObject*> (data.getObject()); a != nullptr && a->getNumForInElements() >= 0)
        a->assign (i, newValue);
}

} // namespace orvo

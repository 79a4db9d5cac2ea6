#pragma once

#include "language/interpreter/JavascriptNamespace.h"
#include "language/interpreter/tree/OperatorNodes.h"
#include "language/interpreter/tree/PropertyAssignment.h"

namespace orvo
{

/** A property of the script's global storage object ("Globals"). */
struct OrvoJavascriptEngine::RootObject::GlobalReference  : public Expression
{
    GlobalReference (const CodeLocation& l, GlobalVariableObject* globals_, const juce::Identifier& n) noexcept
        : Expression (l), globals (globals_), name (n) {}

    juce::var getResult (const Scope&) const override
    {
        // Another script may have taken the name away: that reads as undefined, not as the
        // object's void for a missing property.
        juce::var result;

        if (globals != nullptr && globals->readProperty (name, result))
            return result;

        return juce::var::undefined();
    }
    void assign (const Scope&, const juce::var& v) const override
    {
        if (globals != nullptr)
            PropertyAssignment::set (*globals, name, v);
    }
    juce::Identifier getVariableName() const override   { return name; }

    juce::ReferenceCountedObjectPtr<GlobalVariableObject> globals;
    juce::Identifier name;
};

/** A const variable, reached by its index in its namespace's const list. */
struct OrvoJavascriptEngine::RootObject::ConstReference  : public Expression
{
    ConstReference (const CodeLocation& l, JavascriptNamespace* ns_, int index_) noexcept
        : Expression (l), ns (ns_), constIndex (index_) {}

    juce::var getResult (const Scope&) const override
    {
        if (auto* n = ns.get())
            if (juce::isPositiveAndBelow (constIndex, n->constObjects.size()))
                return *n->constObjects.getVarPointerAt (constIndex);

        return {};
    }

    void assign (const Scope&, const juce::var&) const override   { location.throwError ("Can't assign to this expression!"); }

    bool isConstant() const override
    {
        const auto v = getResult (Scope (nullptr, nullptr, nullptr));
        return ! v.isObject();
    }

    juce::Identifier getVariableName() const override
    {
        if (auto* n = ns.get())
            return n->constObjects.getName (constIndex);

        return {};
    }

    juce::WeakReference<JavascriptNamespace> ns;
    int constIndex;
};

/** A `reg` variable, reached through its slot's address. */
struct OrvoJavascriptEngine::RootObject::RegisterName  : public Expression
{
    RegisterName (const CodeLocation& l, const juce::Identifier& n, juce::var* slot) noexcept
        : Expression (l), name (n), data (slot) {}

    juce::var getResult (const Scope&) const override               { return *data; }
    void assign (const Scope&, const juce::var& v) const override   { VarTypeTags::assign (*data, v); }
    juce::Identifier getVariableName() const override               { return name; }

    juce::Identifier name;
    juce::var* data;
};

/** A local of a callback, read and written by name in the callback's locals. */
struct OrvoJavascriptEngine::RootObject::CallbackLocalReference  : public Expression
{
    CallbackLocalReference (const CodeLocation& l, Callback* c, const juce::Identifier& n) noexcept
        : Expression (l), callback (c), name (n) {}

    juce::var getResult (const Scope&) const override
    {
        if (auto* v = callback->localProperties.getVarPointer (name))
            return *v;

        return {};
    }

    void assign (const Scope&, const juce::var& v) const override
    {
        if (auto* local = callback->localProperties.getVarPointer (name))
            VarTypeTags::assign (*local, v);
        else
            callback->localProperties.set (name, v);
    }
    juce::Identifier getVariableName() const override               { return name; }

    Callback* callback;
    juce::Identifier name;
};

/** A parameter of a callback, read from its argument slot; it cannot be assigned. */
struct OrvoJavascriptEngine::RootObject::CallbackParameterReference  : public Expression
{
    CallbackParameterReference (const CodeLocation& l, juce::var* slot, const juce::Identifier& n) noexcept
        : Expression (l), data (slot), name (n) {}

    juce::var getResult (const Scope&) const override   { return *data; }
    juce::Identifier getVariableName() const override   { return name; }

    juce::var* data;
    juce::Identifier name;
};

//==============================================================================
/** "parent.child": properties of objects, "length" of arrays, buffers and strings, and the
    constants of API objects.
*/
struct OrvoJavascriptEngine::RootObject::DotOperator  : public Expression
{
    DotOperator (const CodeLocation& l, ExpPtr& p, const juce::Identifier& c) noexcept
        : Expression (l), parent (std::move (p)), child (c) {}

    juce::var getResult (const Scope& s) const override;
    void assign (const Scope& s, const juce::var& v) const override;
    bool isConstant() const override;
    juce::Identifier getVariableName() const override   { return child; }
    Statement* getChildStatement (int i) override       { return i == 0 ? parent.get() : nullptr; }

    /** The property in place, when the parent is a plain object in place that has it: reading
        it is then only a copy, which the operators and conditions skip.
    */
    const juce::var* getValuePointer (const Scope& s) const override;

    /** An array's length is counted without a value made of it. */
    VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const override;

    /** The child property (or length, or API constant) of an evaluated parent. */
    juce::var getPropertyOf (const juce::var& parentValue) const;

    /** Assigns the child property of an evaluated parent. */
    void assignToPropertyOf (const juce::var& parentValue, const juce::var& newValue) const;

    ExpPtr parent;
    juce::Identifier child;

private:
    // Whether an assignment here told its object where it happens.
    mutable std::atomic<bool> locationTold { false };
};

/** "object[index]" on buffers, arrays and objects. */
struct OrvoJavascriptEngine::RootObject::ArraySubscript  : public Expression
{
    explicit ArraySubscript (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& s) const override;
    void assign (const Scope& s, const juce::var& v) const override;

    /** The element in place, when an array in place is read at a pure index inside it:
        reading it is then only a copy, which the operators and conditions skip.
    */
    const juce::var* getValuePointer (const Scope& s) const override;

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return object.get();
        if (i == 1) return index.get();
        return nullptr;
    }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    /** The property name of an index, kept when the index is constant. */
    juce::Identifier getKey (const Scope& s) const;

    /** The index as an integer. */
    int indexOf (const Scope& s) const;

    /** Whether evaluating the index can't change any stored value (names, literals and
        operators on them), so that the array may be read in place around it.
    */
    bool hasPureIndex() const;

    void assignToArray (const Scope& s, const juce::var& arrayValue, const juce::var& newValue) const;
    void assignToArrayAt (const juce::var& arrayValue, int index, const juce::var& newValue) const;

    /** The element of an evaluated object at an evaluated index, and its assignment: a
        compound assignment evaluates its target's object and index once and uses these.
    */
    juce::var getElement (const juce::var& objectValue, const juce::var& indexValue) const;
    void setElement (const juce::var& objectValue, const juce::var& indexValue, const juce::var& newValue) const;

    /** The property name an evaluated index means. */
    juce::Identifier keyOf (const juce::var& indexValue) const;

    /** The largest array that assigning past the end may create. */
    static constexpr int maxArraySize = 1 << 24;

    ExpPtr object, index;

    // Filled in by the first run and read by later ones, on whichever threads run the node: the
    // key is published once (0 none, 1 being written, 2 ready), so no run reads it half-made.
    mutable juce::Identifier cachedKey;
    mutable std::atomic<int> cachedKeyState { 0 };
    mutable std::atomic<int> pureIndex { -1 };
};

//==============================================================================
/** "target = value": returns the value. */
struct OrvoJavascriptEngine::RootObject::Assignment  : public Expression
{
    Assignment (const CodeLocation& l, ExpPtr& target_, ExpPtr& value) noexcept
        : Expression (l), target (std::move (target_)), newValue (std::move (value))
    {
        targetName = asName (target.get());
    }

    juce::var getResult (const Scope& s) const override
    {
        auto value = newValue->getResult (s);
        target->assign (s, value);
        return value;
    }

    /** As a statement the value is not needed: it moves into the target's storage, a number
        written there in place.
    */
    ResultCode perform (const Scope& s, juce::var*) const override
    {
        if (targetName != nullptr)
            evaluateAndStoreInName (*targetName, *newValue, s);
        else
            evaluateAndStore (*target, *newValue, s);

        return ok;
    }

    static const UnqualifiedName* asName (const Expression* e) noexcept
    {
        return e != nullptr && typeid (*e) == typeid (UnqualifiedName) ? static_cast<const UnqualifiedName*> (e) : nullptr;
    }

    /** evaluateAndStore() for a plain name: a number into a local at its remembered slot is
        written in place without a virtual call.
    */
    forcedinline static void evaluateAndStoreInName (const UnqualifiedName& target, const Expression& value, const Scope& s)
    {
        VarTypeTags::HeldValue held;
        const auto n = value.evaluateNumber (s, held);

        if (! n.isValue())
            return storeInto (target, s, held.take());

        if (auto* v = target.findAtRememberedSlot (s))
            VarTypeTags::store (*v, n);
        else
            storeNumber (target, s, n);
    }

    static void storeNumber (const Expression& target, const Scope& s, const VarTypeTags::Number& n)
    {
        if (auto* storage = target.getStoragePointer (s))
            VarTypeTags::store (*storage, n);
        else
            target.assign (s, VarTypeTags::toVar (n));
    }

    static void storeInto (const Expression& target, const Scope& s, juce::var&& value)
    {
        if (auto* storage = target.getStoragePointer (s))
        {
            std::swap (*storage, value);
            ValueNesting::release (value);
        }
        else
            target.assign (s, value);
    }

    /** Evaluates the value, then finds the target's storage (the evaluation may move it). */
    static void evaluateAndStore (const Expression& target, const Expression& value, const Scope& s)
    {
        VarTypeTags::HeldValue held;
        const auto n = value.evaluateNumber (s, held);

        if (! n.isValue())
            return storeInto (target, s, held.take());

        storeNumber (target, s, n);
    }

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return target.get();
        if (i == 1) return newValue.get();
        return nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    ExpPtr target, newValue;
    const UnqualifiedName* targetName = nullptr;   // the target, when it is a plain name
};

/** A compound assignment or prefix increment: the new value is an operator node that owns the
    target as its left operand, so the target is read once and written once.
*/
struct OrvoJavascriptEngine::RootObject::SelfAssignment  : public Expression
{
    SelfAssignment (const CodeLocation& l, Expression* dest, ExpPtr& source)
        : Expression (l), target (dest), newValue (std::move (source)), targetName (Assignment::asName (dest)),
          compoundOperator (findCompoundOperator (dest, newValue.get())) {}

    juce::var getResult (const Scope& s) const override
    {
        if (compoundOperator != nullptr)
            return assignOnce (s, false);

        auto value = newValue->getResult (s);
        target->assign (s, value);
        return value;
    }

    /** As a statement (also "x++;") only the new value is stored. */
    ResultCode perform (const Scope& s, juce::var*) const override
    {
        if (targetName != nullptr)
            Assignment::evaluateAndStoreInName (*targetName, *newValue, s);
        else if (compoundOperator != nullptr)
            assignOnce (s, false);
        else
            Assignment::evaluateAndStore (*target, *newValue, s);

        return ok;
    }

    Statement* getChildStatement (int i) override       { return i == 0 ? newValue.get() : nullptr; }

    Expression* target;
    ExpPtr newValue;
    const UnqualifiedName* targetName;   // the target, when it is a plain name

protected:
    /** The operator of "a[f()] += 1" or "get().n++": a target whose object or index has effects
        of its own (a call, an increment) is evaluated once, read there and written there.
        None where evaluating the target twice gives the same place.
    */
    static const BinaryOperator* findCompoundOperator (const Expression* target, const Expression* newValue);

    /** Reads the target once, applies the operator, writes it once; the old or the new value. */
    juce::var assignOnce (const Scope& s, bool returnOldValue) const;

    const BinaryOperator* compoundOperator;
};

/** "x++" and "x--": returns the old value. */
struct OrvoJavascriptEngine::RootObject::PostAssignment  : public SelfAssignment
{
    using SelfAssignment::SelfAssignment;

    juce::var getResult (const Scope& s) const override
    {
        if (compoundOperator != nullptr)
            return assignOnce (s, true);

        auto oldValue = target->getResult (s);
        target->assign (s, newValue->getResult (s));
        return oldValue;
    }
};

//==============================================================================
/** "Class.method(...)" bound to a slot of the class's method tables when parsed: evaluating it
    is one indexed call, without allocation for numbers.
*/
struct OrvoJavascriptEngine::RootObject::ApiCall  : public Expression
{
    static constexpr int maxArguments = 5;

    ApiCall (const CodeLocation& l, ApiClass* c, int numArgs, int functionIndex_) noexcept
        : Expression (l), expectedNumArguments (numArgs), functionIndex (functionIndex_), apiClass (c) {}

    juce::var getResult (const Scope& s) const override;

    /** The call's number without the value being moved into a held one: a getter's result in
        an operation (Message.getNoteNumber() + 12) is read where the call left it.
    */
    VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const override;

    /** A call made for its effect: its result goes without a destructor call when it owns
        nothing, as the setters' results do.
    */
    ResultCode perform (const Scope& s, juce::var*) const override;

    bool isConstant() const override;
    Statement* getChildStatement (int i) override
    {
        return juce::isPositiveAndBelow (i, maxArguments) ? argumentList[i].get() : nullptr;
    }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    int expectedNumArguments;
    ExpPtr argumentList[maxArguments];
    int functionIndex;
    ApiClass::Ptr apiClass;
};

/** "[a, b, ...]": a new array. */
struct OrvoJavascriptEngine::RootObject::ArrayDeclaration  : public Expression
{
    explicit ArrayDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& s) const override
    {
        juce::Array<juce::var> a;
        a.ensureStorageAllocated ((int) values.size());

        for (auto& v : values)
            a.add (v->getResult (s));

        return juce::var (std::move (a));
    }

    Statement* getChildStatement (int i) override
    {
        return juce::isPositiveAndBelow (i, (int) values.size()) ? values[(size_t) i].get() : nullptr;
    }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    std::vector<ExpPtr> values;
};

/** "{ name: value, ... }": a new object. */
struct OrvoJavascriptEngine::RootObject::ObjectDeclaration  : public Expression
{
    explicit ObjectDeclaration (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope& s) const override
    {
        juce::DynamicObject::Ptr newObject (new juce::DynamicObject());

        for (size_t i = 0; i < names.size(); ++i)
            newObject->setProperty (names[i], initialisers[i]->getResult (s));

        return newObject.get();
    }

    Statement* getChildStatement (int i) override
    {
        return juce::isPositiveAndBelow (i, (int) initialisers.size()) ? initialisers[(size_t) i].get() : nullptr;
    }
    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    std::vector<juce::Identifier> names;
    std::vector<ExpPtr> initialisers;
};

/** "isDefined(x)": true when the value is neither undefined nor void. */
struct OrvoJavascriptEngine::RootObject::IsDefinedTest  : public Expression
{
    IsDefinedTest (const CodeLocation& l, ExpPtr& e) noexcept : Expression (l), test (std::move (e)) {}

    juce::var getResult (const Scope& s) const override
    {
        const auto v = test->getResult (s);
        return ! (v.isUndefined() || v.isVoid());
    }

    bool isConstant() const override                    { return test->isConstant(); }
    Statement* getChildStatement (int i) override       { return i == 0 ? test.get() : nullptr; }

    ExpPtr test;
};

/** The expressions of a parenthesised list: only a container for an arrow function's
    parameters; its value is void.
*/
struct OrvoJavascriptEngine::RootObject::ExpressionList  : public Expression
{
    explicit ExpressionList (const CodeLocation& l) noexcept : Expression (l) {}

    juce::var getResult (const Scope&) const override   { return {}; }

    std::vector<ExpPtr> expressions;
};

} // namespace orvo

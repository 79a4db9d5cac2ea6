#pragma once

#include "language/interpreter/RootObject.h"
#include "engine/foundation/variant/VariantBuffer.h"
#include "language/interpreter/tree/VarTypeTags.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <type_traits>

namespace orvo
{

/** Kind groups the operators switch on. */
namespace ScriptValueKinds
{
    // The kind tests of juce::var are calls into the JUCE library: the common kinds come first.
    inline bool isNumericLike (const juce::var& v) noexcept
    {
        return v.isInt64() || v.isInt() || v.isDouble() || v.isBool() || v.isUndefined() || v.isVoid();
    }

    inline bool isInteger (const juce::var& v) noexcept     { return VarTypeTags::isInteger (v); }

    inline bool isArrayOrObject (const juce::var& v) noexcept   { return v.isObject(); }

    inline juce::int64 toInt64 (const juce::var& v) noexcept
    {
        if (VarTypeTags::isInteger (v))
            return VarTypeTags::integerOf (v);

        if (v.isDouble())   return (juce::int64) (double) v;
        if (v.isBool())     return (bool) v ? 1 : 0;
        return 0;
    }

    /** A float for the buffer operations: anything that isn't a normal float becomes 0. */
    inline float toSanitisedFloat (const juce::var& v) noexcept
    {
        auto f = (float) (double) v;
        return std::isnormal (f) ? f : 0.0f;
    }

    inline double positiveInfinity() noexcept   { return std::numeric_limits<double>::infinity(); }

    /** The text of a value. juce's text of a NaN converts it to int first, which is undefined:
        NaN is spelled here the way the C library prints it.
    */
    inline juce::String toText (const juce::var& v)
    {
        if (v.isDouble() && std::isnan ((double) v))
            return std::signbit ((double) v) ? "-nan" : "nan";

        return v.toString();
    }
}

/** A literal value, fixed when parsed. */
struct OrvoJavascriptEngine::RootObject::LiteralValue  : public Expression
{
    LiteralValue (const CodeLocation& l, const juce::var& v) noexcept
        : Expression (l), value (v), number (VarTypeTags::numberOf (v)) {}

    juce::var getResult (const Scope&) const override   { return value; }
    const juce::var* getValuePointer (const Scope&) const override  { return &value; }

    VarTypeTags::Number evaluateNumber (const Scope&, VarTypeTags::HeldValue& held) const override
    {
        if (! number.isValue())
            held.hold (value);

        return number;
    }

    VarTypeTags::Number evaluateInteger (const Scope&) const override
    {
        return number.isInteger() ? VarTypeTags::Number::ofInteger (number.i) : VarTypeTags::Number::none();
    }

    bool canEvaluateInteger() const override            { return number.isInteger(); }

    bool isFreeOfSideEffects() const override           { return true; }
    bool isConstant() const override                    { return true; }
    juce::String toString() const override              { return value.toString(); }

    juce::var value;
    VarTypeTags::Number number;
};

/** The value of an API class constant, read from the class when parsed. */
struct OrvoJavascriptEngine::RootObject::ApiConstant  : public Expression
{
    ApiConstant (const CodeLocation& l, const juce::var& v) noexcept : Expression (l), value (v) {}

    juce::var getResult (const Scope&) const override   { return value; }
    const juce::var* getValuePointer (const Scope&) const override  { return &value; }
    bool isConstant() const override                    { return true; }

    juce::var value;
};

/** A name that the parser could not place: looked up along the scope chain at run time. */
struct OrvoJavascriptEngine::RootObject::UnqualifiedName  : public Expression
{
    UnqualifiedName (const CodeLocation& l, const juce::Identifier& n, bool allowDefinition) noexcept
        : Expression (l), allowNewDefinition (allowDefinition), name (n) {}

    juce::var getResult (const Scope& s) const override;
    void assign (const Scope& s, const juce::var& newValue) const override;
    juce::Identifier getVariableName() const override   { return name; }
    juce::var* getStoragePointer (const Scope& s) const override    { return findInInnermostScope (s); }
    bool isFreeOfSideEffects() const override           { return true; }

    VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const override
    {
        if (auto* v = findInInnermostScope (s))
        {
            const auto n = VarTypeTags::numberOf (*v);

            if (! n.isValue())
                held.hold (*v);

            return n;
        }

        held.hold (getResult (s));
        return VarTypeTags::numberOf (held.get());
    }

    /** An integer at the remembered place; any other case is left to the ordinary way. */
    VarTypeTags::Number evaluateInteger (const Scope& s) const override
    {
        if (auto* v = findAtRememberedSlot (s); v != nullptr && VarTypeTags::isInteger (*v))
            return VarTypeTags::Number::ofInteger (VarTypeTags::integerOf (*v));

        return VarTypeTags::Number::none();
    }

    bool canEvaluateInteger() const override            { return true; }

    /** The name's value in the innermost scope object, or none. The position where it was last
        found there is tried first: function scopes are built in the same order on every call.
    */
    juce::var* findInInnermostScope (const Scope& s) const noexcept;

    /** The value in place when the innermost scope holds the name at its remembered position,
        or none: the part of the lookup that operators inline.
    */
    forcedinline juce::var* findAtRememberedSlot (const Scope& s) const noexcept
    {
        if (s.scope == nullptr)
            return nullptr;

        auto& properties = s.scope->getProperties();
        auto* first = properties.begin();

        // One unsigned comparison tests both ends: a slot of -1 (none yet) is beyond any size.
        const auto cached = (unsigned int) slot.load (std::memory_order_relaxed);

        if (cached < (unsigned int) (properties.end() - first) && first[cached].name == name)
            return const_cast<juce::var*> (&first[cached].value);

        return nullptr;
    }

    /** The name's value on the root, when no function scope can hold the name (see
        FunctionScopeNames): the scopes of the running calls are skipped. Sets found to whether
        the name is such a name.
    */
    juce::var* findOnRootOnly (const Scope& s, bool& isRootOnly) const noexcept;

    bool allowNewDefinition;
    juce::Identifier name;
    mutable std::atomic<int> slot { -1 };

private:
    // The registry's version at which the name was found to be root-only, or -1 once it was
    // found in function scopes; and the name's place among the root's properties.
    mutable std::atomic<int> rootOnlyVersion { 0 };
    mutable std::atomic<int> rootSlot { -1 };
};

// Inline: every read and write of a local variable runs it.
inline juce::var* OrvoJavascriptEngine::RootObject::UnqualifiedName::findInInnermostScope (const Scope& s) const noexcept
{
    if (s.scope == nullptr)
        return nullptr;

    auto& properties = s.scope->getProperties();
    // The set is ours to change (getProperties() gives it non-const); NamedValueSet only has a
    // const begin(). (Its size() is an out-of-line call: the pointers give it inline.)
    auto* first = properties.begin();
    const auto size = (int) (properties.end() - first);
    const auto cached = slot.load (std::memory_order_relaxed);

    if (juce::isPositiveAndBelow (cached, size) && first[cached].name == name)
        return const_cast<juce::var*> (&first[cached].value);

    for (int i = 0; i < size; ++i)
    {
        if (first[i].name == name)
        {
            slot.store (i, std::memory_order_relaxed);
            return const_cast<juce::var*> (&first[i].value);
        }
    }

    return nullptr;
}

//==============================================================================
/** Two owned operands and the operator's token text. */
struct OrvoJavascriptEngine::RootObject::BinaryOperatorBase  : public Expression
{
    using Number = VarTypeTags::Number;

    BinaryOperatorBase (const CodeLocation& l, ExpPtr& a, ExpPtr& b, const char* op) noexcept
        : Expression (l), lhs (std::move (a)), rhs (std::move (b)), operation (op)
    {
        classifyOperands();
    }

    /** Operands that are names or number literals are evaluated without a virtual call: a
        literal's number is kept here, a name's lookup is inlined.
    */
    enum class OperandKind : unsigned char { general, name, numberLiteral };

    static OperandKind classify (const Expression* e, Number& constant) noexcept
    {
        if (e == nullptr)
            return OperandKind::general;

        if (typeid (*e) == typeid (UnqualifiedName))
            return OperandKind::name;

        if (typeid (*e) == typeid (LiteralValue))
        {
            constant = static_cast<const LiteralValue*> (e)->number;

            if (constant.isValue())
                return OperandKind::numberLiteral;
        }

        return OperandKind::general;
    }

    void classifyOperands() noexcept
    {
        lhsKind = classify (lhs.get(), lhsConstant);
        rhsKind = classify (rhs.get(), rhsConstant);
        operandsGiveIntegers = lhs != nullptr && rhs != nullptr && lhs->canEvaluateInteger() && rhs->canEvaluateInteger();
    }

    // Whether both operands can be evaluated as integers (see Expression::canEvaluateInteger).
    bool operandsGiveIntegers = false;

    forcedinline Number evaluateOperand (const Expression& e, OperandKind kind, const Number& constant,
                                         const Scope& s, VarTypeTags::HeldValue& held) const
    {
        if (kind == OperandKind::numberLiteral)
            return constant;

        if (kind == OperandKind::name)
        {
            auto& nameNode = static_cast<const UnqualifiedName&> (e);

            if (auto* v = nameNode.findAtRememberedSlot (s))
            {
                const auto n = VarTypeTags::numberOf (*v);

                if (n.isValue())
                    return n;
            }

            return nameNode.UnqualifiedName::evaluateNumber (s, held);
        }

        return e.evaluateNumber (s, held);
    }

    /** An operand as an integer without effects (see Expression::evaluateInteger), or none. */
    forcedinline Number integerOperand (const Expression& e, OperandKind kind, const Number& constant,
                                        const Scope& s) const
    {
        if (kind == OperandKind::numberLiteral)
            return constant.isInteger() ? Number::ofInteger (constant.i) : Number::none();

        if (kind == OperandKind::name)
        {
            auto& nameNode = static_cast<const UnqualifiedName&> (e);

            if (auto* v = nameNode.findAtRememberedSlot (s))
                return VarTypeTags::isInteger (*v) ? Number::ofInteger (VarTypeTags::integerOf (*v)) : Number::none();

            // Not in the innermost scope's remembered place (a global read in a function): the
            // whole lookup, which only reads. Given up here, the tree would be tried and given
            // up on at every evaluation, as the ordinary way finds integers and tries again.
            VarTypeTags::HeldValue held;
            const auto n = nameNode.UnqualifiedName::evaluateNumber (s, held);
            return n.isInteger() ? Number::ofInteger (n.i) : Number::none();
        }

        return e.evaluateInteger (s);
    }

    bool isConstant() const override    { return lhs->isConstant() && rhs->isConstant(); }
    bool isFreeOfSideEffects() const override   { return lhs->isFreeOfSideEffects() && rhs->isFreeOfSideEffects(); }

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return lhs.get();
        if (i == 1) return rhs.get();
        return nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    [[noreturn]] void throwTypeError (const char* typeName) const
    {
        location.throwError (juce::String ("'") + operation + "' is not allowed on the " + typeName + " type");
    }

    ExpPtr lhs, rhs;
    const char* operation;
    OperandKind lhsKind = OperandKind::general, rhsKind = OperandKind::general;
    Number lhsConstant = Number::none(), rhsConstant = Number::none();
};

/** The arithmetic, bitwise, shift and comparison operators: the operand kinds pick one of four
    typed operations. Numbers stay in the value, so evaluating them allocates nothing.
*/
struct OrvoJavascriptEngine::RootObject::BinaryOperator  : public BinaryOperatorBase
{
    using BinaryOperatorBase::BinaryOperatorBase;

    juce::var getResult (const Scope& s) const override
    {
        // Operands that are values in place (names, literals) are read without a copy. The left
        // one is read as a number before the right one runs, which may change it.
        if (auto* pa = lhs->getValuePointer (s))
        {
            const auto ta = VarTypeTags::of (*pa);

            if (ta == VarTypeTags::int64Tag || ta == VarTypeTags::intTag)
                return getWithLeftInteger (s, VarTypeTags::integerOf (*pa), ta == VarTypeTags::intTag);

            if (ta == VarTypeTags::doubleTag)
                return getWithLeftDouble (s, VarTypeTags::valueOf<double> (*pa));
        }

        const VarTypeTags::ScratchValue heldA ([&] { return lhs->getResult (s); });
        const VarTypeTags::ScratchValue heldB ([&] { return rhs->getResult (s); });
        return getWithValues (heldA.get(), heldB.get());
    }

    /** The left value was read as an integer before the right one ran; an int stays an int
        where the left value itself is the result (a shift into a buffer).
    */
    juce::var getWithLeftInteger (const Scope& s, juce::int64 a, bool leftIsInt) const
    {
        if (auto* pb = rhs->getValuePointer (s))
        {
            if (VarTypeTags::isInteger (*pb))   return getWithInts (a, VarTypeTags::integerOf (*pb));
            if (VarTypeTags::isDouble (*pb))    return getWithDoubles ((double) a, VarTypeTags::valueOf<double> (*pb));
        }

        const VarTypeTags::ScratchValue heldB ([&] { return rhs->getResult (s); });
        const auto& b = heldB.get();

        if (VarTypeTags::isInteger (b))         return getWithInts (a, VarTypeTags::integerOf (b));
        if (VarTypeTags::isDouble (b))          return getWithDoubles ((double) a, VarTypeTags::valueOf<double> (b));

        return getWithValues (leftIsInt ? juce::var ((int) a) : juce::var (a), b);
    }

    juce::var getWithLeftDouble (const Scope& s, double a) const
    {
        if (auto* pb = rhs->getValuePointer (s))
        {
            if (VarTypeTags::isDouble (*pb))    return getWithDoubles (a, VarTypeTags::valueOf<double> (*pb));
            if (VarTypeTags::isInteger (*pb))   return getWithDoubles (a, (double) VarTypeTags::integerOf (*pb));
        }

        const VarTypeTags::ScratchValue heldB ([&] { return rhs->getResult (s); });
        const auto& b = heldB.get();

        if (VarTypeTags::isDouble (b))          return getWithDoubles (a, VarTypeTags::valueOf<double> (b));
        if (VarTypeTags::isInteger (b))         return getWithDoubles (a, (double) VarTypeTags::integerOf (b));

        return getWithValues (juce::var (a), b);
    }

    /** The operation through evaluateNumber(): numbers of both operands go straight to the
        operator's typed form (Op::withIntegers, Op::withReals), anything else to getWithValues().
        The left operand is read before the right one runs, as getResult() reads it.
    */
    template <typename Op>
    forcedinline VarTypeTags::Number evaluateWith (const Scope& s, VarTypeTags::HeldValue& result) const
    {
        // A tree of integer arithmetic is computed in one go while it meets only integers; the
        // attempt is left off after it failed, until the ordinary way sees integers again.
        if constexpr (Op::givesIntegers)
        {
            if (operandsGiveIntegers && triesIntegers.load (std::memory_order_relaxed))
            {
                const auto n = integerWith<Op> (s);

                if (n.isValue())
                    return n;

                triesIntegers.store (false, std::memory_order_relaxed);
            }
        }

        VarTypeTags::HeldValue heldA, heldB;
        const auto a = evaluateOperand (*lhs, lhsKind, lhsConstant, s, heldA);
        const auto b = evaluateOperand (*rhs, rhsKind, rhsConstant, s, heldB);

        if constexpr (Op::hasIntegerForm)
        {
            if (a.isInteger() && b.isInteger())
            {
                if constexpr (Op::givesIntegers)
                    if (operandsGiveIntegers && ! triesIntegers.load (std::memory_order_relaxed))
                        triesIntegers.store (true, std::memory_order_relaxed);

                return Op::withIntegers (a.i, b.i);
            }
        }

        if constexpr (Op::hasRealForm)
            if (a.isNumber() && b.isNumber())
                return Op::withReals (a.toDouble(), b.toDouble());

        result.hold (getWithValues (heldA.asVar (a), heldB.asVar (b)));
        return VarTypeTags::numberOf (result.get());
    }

    /** The integer form on operands read as integers (see Expression::evaluateInteger): the
        operator's own withIntegers(), none where that gives no integer (a modulo by 0).
    */
    template <typename Op>
    forcedinline Number integerWith (const Scope& s) const
    {
        const auto a = integerOperand (*lhs, lhsKind, lhsConstant, s);

        if (! a.isValue())
            return a;

        const auto b = integerOperand (*rhs, rhsKind, rhsConstant, s);

        if (! b.isValue())
            return b;

        const auto n = Op::withIntegers (a.i, b.i);
        return n.kind == Number::integer ? n : Number::none();
    }

    // Whether evaluateWith() tries integerWith() first.
    mutable std::atomic<bool> triesIntegers { true };

    /** The operation on two evaluated operands of any kinds. */
    juce::var getWithValues (const juce::var& a, const juce::var& b) const
    {
        using namespace ScriptValueKinds;

        // The fast paths of the loops that scripts run: integers with integers, doubles with doubles.
        if (VarTypeTags::isInteger (a))
        {
            if (VarTypeTags::isInteger (b))
                return getWithInts (VarTypeTags::integerOf (a), VarTypeTags::integerOf (b));

            if (VarTypeTags::isDouble (b))
                return getWithDoubles ((double) VarTypeTags::integerOf (a), VarTypeTags::valueOf<double> (b));
        }
        else if (VarTypeTags::isDouble (a))
        {
            if (VarTypeTags::isDouble (b))
                return getWithDoubles (VarTypeTags::valueOf<double> (a), VarTypeTags::valueOf<double> (b));

            if (VarTypeTags::isInteger (b))
                return getWithDoubles (VarTypeTags::valueOf<double> (a), (double) VarTypeTags::integerOf (b));
        }
        else if (auto* textA = VarTypeTags::getString (a))
        {
            // Two strings: the texts where the values hold them, without the kind tests below
            // (calls into JUCE) or copies of the texts.
            if (auto* textB = VarTypeTags::getString (b))
                return getWithStrings (*textA, *textB);
        }

        if (isNumericLike (a) && isNumericLike (b))
        {
            if (a.isDouble() || b.isDouble())
                return getWithDoubles ((double) a, (double) b);

            return getWithInts (toInt64 (a), toInt64 (b));
        }

        if (isArrayOrObject (a))
            return getWithArrayOrObject (a, b);

        if (isNumericLike (a) && juce::VariantBuffer::isBuffer (b))
            return getWithArrayOrObject (a, b);

        return getWithStrings (toText (a), toText (b));
    }

    virtual juce::var getWithDoubles (double, double) const                     { throwTypeError ("Double"); }
    virtual juce::var getWithInts (juce::int64, juce::int64) const              { throwTypeError ("Integer"); }
    virtual juce::var getWithArrayOrObject (const juce::var& a, const juce::var&) const
    {
        throwTypeError (a.isArray() ? "Array" : "Object");
    }
    virtual juce::var getWithStrings (const juce::String&, const juce::String&) const { throwTypeError ("String"); }

    /** The buffer forms of +, - and *: the left buffer is changed in place and returned. */
    juce::var applyToBuffer (const juce::var& a, const juce::var& b, int kind) const;
};

/** The operators whose integer form always gives an integer (or, for a modulo by 0, a real):
    these compute trees of integer arithmetic in one go (see Expression::evaluateInteger).
*/
template <typename Op>
constexpr bool givesIntegerResults() noexcept
{
    using R = OrvoJavascriptEngine::RootObject;
    return std::is_same_v<Op, R::AdditionOp> || std::is_same_v<Op, R::SubtractionOp> || std::is_same_v<Op, R::MultiplyOp>
        || std::is_same_v<Op, R::ModuloOp> || std::is_same_v<Op, R::BitwiseAndOp> || std::is_same_v<Op, R::BitwiseOrOp>
        || std::is_same_v<Op, R::BitwiseXorOp>;
}

#define ORVO_BINARY_OPERATOR(Name) \
    struct OrvoJavascriptEngine::RootObject::Name  : public BinaryOperator \
    { \
        Name (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperator (l, a, b, token) {}

// An operator with typed forms: static withIntegers and/or withReals give a Number, and the
// value forms are made from them, so that both paths compute the same.
#define ORVO_TYPED_OPERATOR(Name, integerForm, realForm) \
    ORVO_BINARY_OPERATOR (Name) \
        static constexpr bool hasIntegerForm = integerForm; \
        static constexpr bool hasRealForm = realForm; \
        static constexpr bool givesIntegers = givesIntegerResults<Name>(); \
        juce::var getResult (const Scope& s) const override \
        { \
            VarTypeTags::HeldValue held; \
            const auto n = evaluateWith<Name> (s, held); \
            return held.toResult (n); \
        } \
        VarTypeTags::Number evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const override \
        { \
            return evaluateWith<Name> (s, held); \
        } \
        VarTypeTags::Number evaluateInteger (const Scope& s) const override \
        { \
            if constexpr (givesIntegers) \
                return integerWith<Name> (s); \
            else \
                return Number::none(); \
        } \
        bool canEvaluateInteger() const override            { return givesIntegers && operandsGiveIntegers; }

ORVO_TYPED_OPERATOR (AdditionOp, true, true)
    static constexpr const char* token = "+";
    static Number withReals (double a, double b) noexcept                   { return Number::ofReal (a + b); }
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger ((juce::int64) ((juce::uint64) a + (juce::uint64) b)); }
    juce::var getWithDoubles (double a, double b) const override            { return VarTypeTags::toVar (withReals (a, b)); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
    juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override { return applyToBuffer (a, b, 0); }
    juce::var getWithStrings (const juce::String& a, const juce::String& b) const override;
};

ORVO_TYPED_OPERATOR (SubtractionOp, true, true)
    static constexpr const char* token = "-";
    static Number withReals (double a, double b) noexcept                   { return Number::ofReal (a - b); }
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger ((juce::int64) ((juce::uint64) a - (juce::uint64) b)); }
    juce::var getWithDoubles (double a, double b) const override            { return VarTypeTags::toVar (withReals (a, b)); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
    juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override { return applyToBuffer (a, b, 1); }
};

ORVO_TYPED_OPERATOR (MultiplyOp, true, true)
    static constexpr const char* token = "*";
    static Number withReals (double a, double b) noexcept                   { return Number::ofReal (a * b); }
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger ((juce::int64) ((juce::uint64) a * (juce::uint64) b)); }
    juce::var getWithDoubles (double a, double b) const override            { return VarTypeTags::toVar (withReals (a, b)); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
    juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override { return applyToBuffer (a, b, 2); }
};

ORVO_TYPED_OPERATOR (DivideOp, true, true)
    static constexpr const char* token = "/";
    static Number withReals (double a, double b) noexcept
    {
        return Number::ofReal (b != 0.0 || std::isnan (b) ? a / b : ScriptValueKinds::positiveInfinity());
    }
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept
    {
        return Number::ofReal (b != 0 ? (double) a / (double) b : ScriptValueKinds::positiveInfinity());
    }
    juce::var getWithDoubles (double a, double b) const override            { return VarTypeTags::toVar (withReals (a, b)); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
};

ORVO_TYPED_OPERATOR (ModuloOp, true, true)
    static constexpr const char* token = "%";
    static Number withReals (double a, double b) noexcept;
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept
    {
        if (b == 0)
            return Number::ofReal (ScriptValueKinds::positiveInfinity());

        if (b == -1)    // the one quotient that overflows
            return Number::ofInteger (0);

        return Number::ofInteger (a % b);
    }
    juce::var getWithDoubles (double a, double b) const override            { return VarTypeTags::toVar (withReals (a, b)); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
};

ORVO_TYPED_OPERATOR (BitwiseAndOp, true, false)
    static constexpr const char* token = "&";
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger (a & b); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
};

ORVO_TYPED_OPERATOR (BitwiseOrOp, true, false)
    static constexpr const char* token = "|";
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger (a | b); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
};

ORVO_TYPED_OPERATOR (BitwiseXorOp, true, false)
    static constexpr const char* token = "^";
    static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofInteger (a ^ b); }
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return VarTypeTags::toVar (withIntegers (a, b)); }
};

ORVO_BINARY_OPERATOR (LeftShiftOp)
    static constexpr const char* token = "<<";
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override
    {
        return (int) ((juce::uint32) (juce::int32) a << (juce::uint32) (b & 31));
    }
    juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override;
};

ORVO_BINARY_OPERATOR (RightShiftOp)
    static constexpr const char* token = ">>";
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override
    {
        return (int) ((juce::int32) a >> (int) (b & 31));
    }
    juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override;
};

ORVO_BINARY_OPERATOR (RightShiftUnsignedOp)
    static constexpr const char* token = ">>>";
    juce::var getWithInts (juce::int64 a, juce::int64 b) const override
    {
        return (int) ((juce::uint32) (juce::int32) a >> (juce::uint32) (b & 31));
    }
};

#define ORVO_COMPARISON_OPERATOR(Name, tokenText, op, objectsToo) \
    ORVO_TYPED_OPERATOR (Name, true, true) \
        static constexpr const char* token = tokenText; \
        static Number withReals (double a, double b) noexcept                   { return Number::ofBool (a op b); } \
        static Number withIntegers (juce::int64 a, juce::int64 b) noexcept      { return Number::ofBool (a op b); } \
        juce::var getWithDoubles (double a, double b) const override            { return a op b; } \
        juce::var getWithInts (juce::int64 a, juce::int64 b) const override     { return a op b; } \
        juce::var getWithStrings (const juce::String& a, const juce::String& b) const override { return a op b; } \
        juce::var getWithArrayOrObject (const juce::var& a, const juce::var& b) const override \
        { \
            if (objectsToo) \
                return compareObjects (a, b); \
            throwTypeError (a.isArray() ? "Array" : "Object"); \
        } \
        bool compareObjects (const juce::var& a, const juce::var& b) const; \
    };

ORVO_COMPARISON_OPERATOR (EqualsOp, "==", ==, true)
ORVO_COMPARISON_OPERATOR (NotEqualsOp, "!=", !=, true)
ORVO_COMPARISON_OPERATOR (LessThanOp, "<", <, false)
ORVO_COMPARISON_OPERATOR (LessThanOrEqualOp, "<=", <=, false)
ORVO_COMPARISON_OPERATOR (GreaterThanOp, ">", >, false)
ORVO_COMPARISON_OPERATOR (GreaterThanOrEqualOp, ">=", >=, false)

#undef ORVO_COMPARISON_OPERATOR
#undef ORVO_TYPED_OPERATOR
#undef ORVO_BINARY_OPERATOR

//==============================================================================
/** "&&": the right operand runs only when the left one is true; the result is a bool. */
struct OrvoJavascriptEngine::RootObject::LogicalAndOp  : public BinaryOperatorBase
{
    LogicalAndOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, "&&") {}

    juce::var getResult (const Scope& s) const override
    {
        return lhs->evaluatesTrue (s) && rhs->evaluatesTrue (s);
    }
};

/** "||": the right operand runs only when the left one is false; the result is a bool. */
struct OrvoJavascriptEngine::RootObject::LogicalOrOp  : public BinaryOperatorBase
{
    LogicalOrOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, "||") {}

    juce::var getResult (const Scope& s) const override
    {
        return lhs->evaluatesTrue (s) || rhs->evaluatesTrue (s);
    }
};

/** "===": the right operand is evaluated first; same kind and equal value. */
struct OrvoJavascriptEngine::RootObject::TypeEqualsOp  : public BinaryOperatorBase
{
    TypeEqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, "===") {}

    juce::var getResult (const Scope& s) const override
    {
        const auto b = rhs->getResult (s);
        const auto a = lhs->getResult (s);
        return OrvoJavascriptEngine::isStrictlyEqual (a, b);
    }
};

/** "!==": the negation of "===", with the same order of evaluation. */
struct OrvoJavascriptEngine::RootObject::TypeNotEqualsOp  : public BinaryOperatorBase
{
    TypeNotEqualsOp (const CodeLocation& l, ExpPtr& a, ExpPtr& b) noexcept : BinaryOperatorBase (l, a, b, "!==") {}

    juce::var getResult (const Scope& s) const override
    {
        const auto b = rhs->getResult (s);
        const auto a = lhs->getResult (s);
        return ! OrvoJavascriptEngine::isStrictlyEqual (a, b);
    }
};

/** "c ? a : b": only the chosen branch runs; assigning assigns to the chosen branch. */
struct OrvoJavascriptEngine::RootObject::ConditionalOp  : public Expression
{
    ConditionalOp (const CodeLocation& l, ExpPtr c, ExpPtr t, ExpPtr f) noexcept
        : Expression (l), condition (std::move (c)), trueBranch (std::move (t)), falseBranch (std::move (f)) {}

    juce::var getResult (const Scope& s) const override
    {
        return (condition->evaluatesTrue (s) ? trueBranch : falseBranch)->getResult (s);
    }

    void assign (const Scope& s, const juce::var& v) const override
    {
        (condition->evaluatesTrue (s) ? trueBranch : falseBranch)->assign (s, v);
    }

    bool isConstant() const override
    {
        return condition->isConstant() && trueBranch->isConstant() && falseBranch->isConstant();
    }

    Statement* getChildStatement (int i) override
    {
        if (i == 0) return condition.get();
        if (i == 1) return trueBranch.get();
        if (i == 2) return falseBranch.get();
        return nullptr;
    }

    bool replaceChildStatement (StatementPtr& newChild, Statement* oldChild) override;

    ExpPtr condition, trueBranch, falseBranch;
};

} // namespace orvo

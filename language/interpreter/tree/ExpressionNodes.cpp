/*
 * Evaluates and assigns the expression nodes of the script tree: operators on buffers and objects,
 * names, properties, elements and API calls. Reads first ask the child for a pointer to its value
 * in place and fall back to getResult(), which makes a copy; assignments resolve their target the
 * same way. Names and subscripts remember slots, keys and purity in atomics, since several threads
 * may run the same tree. Text exceptions caught from buffers, API classes and assignable objects
 * are raised again at the node's location. Compound assignments with side effects in their target
 * go through assignOnce(), which evaluates each part of the target once.
 */
#include "language/interpreter/FunctionScopeNames.h"
#include "language/interpreter/tree/ExpressionNodes.h"
#include "language/interpreter/ValueNesting.h"

#include "language/interpreter/AssignableObject.h"
#include "language/interpreter/AssignableDotObject.h"
#include "language/interpreter/BlockProcessingObject.h"
#include "language/interpreter/ScriptingObject.h"

namespace orvo
{

using RootObject = OrvoJavascriptEngine::RootObject;

namespace
{
    /** Made when the library loads: a first use inside a callback on the audio thread would
        take the string pool's lock and allocate the pooled text there.
    */
    const juce::Identifier lengthPropertyId ("length");
    const juce::Identifier thisNameId ("this");

    /** Puts the new child into an expression slot that holds the old one; the old child goes back
        to the caller in newChild.
    */
    template <typename SlotType>
    bool replaceInSlot (SlotType& slot, RootObject::StatementPtr& newChild, RootObject::Statement* oldChild)
    {
        // A false return leaves slot and newChild untouched, so callers can try one slot after
        // another with the same arguments.
        if (slot.get() != oldChild)
            return false;

        using Target = typename SlotType::element_type;
        auto* replacement = dynamic_cast<Target*> (newChild.get());

        // A statement that is no expression can't go into an expression slot. A null newChild is
        // accepted and simply takes the old child out.
        if (newChild != nullptr && replacement == nullptr)
            return false;

        // Ownership moves in three steps: newChild lets go of the replacement, takes the old
        // child, and the slot then takes the replacement. The cast pointer keeps the replacement
        // reachable in between.
        newChild.release();
        newChild.reset (slot.release());
        slot.reset (replacement);
        return true;
    }

    /** The list form: the old child is deleted at once and the holder is left empty. */
    bool replaceInList (std::vector<RootObject::ExpPtr>& list, RootObject::StatementPtr& newChild, RootObject::Statement* oldChild)
    {
        for (auto& e : list)
        {
            if (e.get() == oldChild)
            {
                auto* replacement = dynamic_cast<RootObject::Expression*> (newChild.get());

                // Unlike the slot form, null is refused here, so a list never gains an empty entry
                // this way.
                if (replacement == nullptr)
                    return false;

                newChild.release();
                e.reset (replacement);
                return true;
            }
        }

        return false;
    }

    // In bytes: 1 << 26 is 67108864, that is 64 MiB for the joined text.
    constexpr int maxStringLength = 1 << 26;
}

//==============================================================================
bool RootObject::BinaryOperatorBase::replaceChildStatement (StatementPtr& n, Statement* o)
{
    const auto replaced = replaceInSlot (lhs, n, o) || replaceInSlot (rhs, n, o);

    // The operator keeps facts about its operands, so they must be worked out again once either
    // side is another node.
    if (replaced)
        classifyOperands();

    return replaced;
}

bool RootObject::ConditionalOp::replaceChildStatement (StatementPtr& n, Statement* o)
{
    return replaceInSlot (condition, n, o) || replaceInSlot (trueBranch, n, o) || replaceInSlot (falseBranch, n, o);
}

bool RootObject::ArraySubscript::replaceChildStatement (StatementPtr& n, Statement* o)
{
    return replaceInSlot (object, n, o) || replaceInSlot (index, n, o);
}

bool RootObject::Assignment::replaceChildStatement (StatementPtr& n, Statement* o)
{
    return replaceInSlot (newValue, n, o);
}

bool RootObject::ApiCall::replaceChildStatement (StatementPtr& n, Statement* o)
{
    for (auto& a : argumentList)
        if (replaceInSlot (a, n, o))
            return true;

    return false;
}

bool RootObject::ArrayDeclaration::replaceChildStatement (StatementPtr& n, Statement* o)     { return replaceInList (values, n, o); }
bool RootObject::ObjectDeclaration::replaceChildStatement (StatementPtr& n, Statement* o)    { return replaceInList (initialisers, n, o); }

//==============================================================================
juce::var RootObject::AdditionOp::getWithStrings (const juce::String& a, const juce::String& b) const
{
    // Doubling a text in a loop would otherwise take all memory before anything stops it.
    // (The C library's byte count: JUCE's length and byte count walk both texts character by
    // character on every addition.)
    if (std::strlen (a.toRawUTF8()) + std::strlen (b.toRawUTF8()) > (size_t) maxStringLength)
        location.throwError ("String too long");

    return a + b;
}

// Both operands are rounded to whole numbers before the remainder is taken: 5.5 % 4.0 becomes 6 %
// 4 = 2. The result has the sign of the dividend, as in C++.
RootObject::BinaryOperatorBase::Number RootObject::ModuloOp::withReals (double a, double b) noexcept
{
    // The nearest int, ties to even: beyond the range that is its nearest end. NaN has none
    // and counts as 0.
    auto round32 = [] (double v) -> juce::int64
    {
        if (std::isnan (v))
            return 0;

        const auto r = std::nearbyint (v);
        // The limits are applied while the value is still a double, because converting an infinite
        // or too large double to an integer is undefined.
        return (juce::int64) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), r);
    };

    const auto divisor = round32 (b);

    // Decided after rounding, so a divisor such as 0.4 counts as zero too and gives infinity.
    if (divisor == 0)
        return Number::ofReal (ScriptValueKinds::positiveInfinity());

    // The operands are held as 64-bit values, so the lowest int % -1 gives 0 instead of
    // overflowing.
    return Number::ofInteger32 ((int) (round32 (a) % divisor));
}

// Buffer arithmetic for kind 0 (add), 1 (subtract) and any other value (multiply). The result is a
// itself, not a new buffer: what the buffer operators return is dropped, and the caller gets the
// left operand back.
juce::var RootObject::BinaryOperator::applyToBuffer (const juce::var& a, const juce::var& b, int kind) const
{
    auto* left = juce::VariantBuffer::getBuffer (a);

    if (left == nullptr)
        throwTypeError (a.isArray() ? "Array" : "Object");

    try
    {
        if (auto* right = juce::VariantBuffer::getBuffer (b))
        {
            // Checked before any operator runs, so a mismatch raises its error with the left
            // buffer unchanged.
            if (right->size != left->size)
                location.throwError ("Buffer size mismatch: " + juce::String (right->size) + " vs. " + juce::String (left->size));

            if (kind == 0)      *left + *right;
            else if (kind == 1) *left - *right;
            else                *left * *right;
        }
        else
        {
            // A right operand that is no buffer is turned into one number, which is applied to the
            // whole left buffer.
            const auto f = ScriptValueKinds::toSanitisedFloat (b);

            if (kind == 0)      *left + f;
            else if (kind == 1) *left - f;
            else                *left * f;
        }
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    return a;
}

namespace
{
    /** module << data and module >> data: a DSP module processes a buffer or an array of
        buffers in place; anything else is left alone.
    */
    void processWithModule (const juce::var& module, const juce::var& data)
    {
        auto* processor = dynamic_cast<BlockProcessingObject*> (module.getObject());

        if (processor != nullptr && (juce::VariantBuffer::getBuffer (data) != nullptr || data.isArray()))
            processor->processBlock (data);
    }
}

// A buffer on the left takes a number or another buffer; other right operands leave it as it is. A
// left operand that is no buffer is tried as a DSP module. The left operand is returned in each
// case, so shifts can be chained.
juce::var RootObject::LeftShiftOp::getWithArrayOrObject (const juce::var& a, const juce::var& b) const
{
    try
    {
        if (auto* left = juce::VariantBuffer::getBuffer (a))
        {
            if (ScriptValueKinds::isNumericLike (b))
                *left << ScriptValueKinds::toSanitisedFloat (b);
            else if (auto* right = juce::VariantBuffer::getBuffer (b))
                *left << *right;
        }
        else
        {
            processWithModule (a, b);
        }
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    return a;
}

// Data flows to the right here: a number or buffer on the left goes into the buffer on the right,
// and a module on the left processes it. The left operand is still what the expression returns.
juce::var RootObject::RightShiftOp::getWithArrayOrObject (const juce::var& a, const juce::var& b) const
{
    try
    {
        if (ScriptValueKinds::isNumericLike (a))
        {
            // Unlike b << x, the number goes in as it is: a script may fill a buffer with NaN.
            if (auto* right = juce::VariantBuffer::getBuffer (b))
                (float) VarTypeTags::toDouble (a) >> *right;
        }
        else if (auto* left = juce::VariantBuffer::getBuffer (a))
        {
            if (auto* right = juce::VariantBuffer::getBuffer (b))
                *left >> *right;
        }
        else
        {
            processWithModule (a, b);
        }
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    return a;
}

// A left operand that is no object is unequal to whatever stands on the right. NotEqualsOp negates
// the whole test, so the two operators always disagree.
bool RootObject::EqualsOp::compareObjects (const juce::var& a, const juce::var& b) const               { return a.isObject() && ValueNesting::equals (a, b); }
bool RootObject::NotEqualsOp::compareObjects (const juce::var& a, const juce::var& b) const            { return ! (a.isObject() && ValueNesting::equals (a, b)); }
bool RootObject::LessThanOp::compareObjects (const juce::var&, const juce::var&) const                 { return false; }
bool RootObject::LessThanOrEqualOp::compareObjects (const juce::var&, const juce::var&) const          { return false; }
bool RootObject::GreaterThanOp::compareObjects (const juce::var&, const juce::var&) const              { return false; }
bool RootObject::GreaterThanOrEqualOp::compareObjects (const juce::var&, const juce::var&) const       { return false; }

//==============================================================================

juce::var* RootObject::UnqualifiedName::findOnRootOnly (const Scope& s, bool& isRootOnly) const noexcept
{
    isRootOnly = false;

    // A negative version is a lasting mark that function scopes use this name, so this node never
    // asks again.
    if (s.root == nullptr || rootOnlyVersion.load (std::memory_order_relaxed) < 0)
        return nullptr;

    // Read before the lookup. Should the names change in between, the older version is stored and
    // fails the comparison next time, which forces a new lookup.
    const auto version = FunctionScopeNames::getVersion();

    if (rootOnlyVersion.load (std::memory_order_relaxed) != version)
    {
        const auto answer = FunctionScopeNames::find (name);

        if (answer == FunctionScopeNames::Answer::inFunctionScopes)
            rootOnlyVersion.store (-1, std::memory_order_relaxed);

        // An answer that is neither of the two is not remembered: this run takes the full walk and
        // the next one asks again.
        if (answer != FunctionScopeNames::Answer::rootOnly)
            return nullptr;

        rootOnlyVersion.store (version, std::memory_order_relaxed);
    }

    isRootOnly = true;

    auto& properties = s.root->getProperties();
    auto* first = const_cast<juce::NamedValueSet::NamedValue*> (properties.begin());
    const auto size = (int) (properties.end() - first);
    const auto cached = rootSlot.load (std::memory_order_relaxed);

    // The slot is only a hint, as properties can be added or removed. It counts only while it lies
    // in range and still holds this name; otherwise the loop below finds the new place.
    if (juce::isPositiveAndBelow (cached, size) && first[cached].name == name)
        return &first[cached].value;

    for (int i = 0; i < size; ++i)
    {
        if (first[i].name == name)
        {
            rootSlot.store (i, std::memory_order_relaxed);
            return &first[i].value;
        }
    }

    return nullptr;
}

// Looks from the inside out: the innermost scope, then the root shortcut, then the parent scopes.
// The order lets a local hide a root property of the same name.
juce::var RootObject::UnqualifiedName::getResult (const Scope& s) const
{
    if (auto* v = findInInnermostScope (s))
        return *v;

    bool isRootOnly = false;

    if (s.parent != nullptr)
        if (auto* v = findOnRootOnly (s, isRootOnly))
            return *v;

    // With isRootOnly set the shortcut has already searched the one place the name could be, so
    // the walk is skipped and the result is undefined.
    auto result = s.parent != nullptr && ! isRootOnly ? s.parent->findSymbolInParentScopes (name) : juce::var::undefined();

    // Comes last, so a variable found under this name wins over the current object.
    if (result.isUndefined() && name == thisNameId)
        return s.root != nullptr ? s.root->getCurrentThisObject() : juce::var();

    return result;
}

// Writes to the place getResult() would read from, in the same order of scopes, so that reading a
// name back gives what was assigned. Only when no place is found does it decide between an error
// and a new root property.
void RootObject::UnqualifiedName::assign (const Scope& s, const juce::var& newValue) const
{
    if (auto* v = findInInnermostScope (s))
    {
        VarTypeTags::assign (*v, newValue);
        return;
    }

    bool isRootOnly = false;

    if (s.parent != nullptr)
    {
        if (auto* v = findOnRootOnly (s, isRootOnly))
        {
            VarTypeTags::assign (*v, newValue);
            return;
        }
    }

    for (auto* scope = isRootOnly ? nullptr : s.parent; scope != nullptr; scope = scope->parent)
    {
        // A scope may have no object of its own; its parents still have to be searched.
        if (scope->scope == nullptr)
            continue;

        if (auto* v = scope->scope->getProperties().getVarPointer (name))
        {
            VarTypeTags::assign (*v, newValue);
            return;
        }
    }

    if (s.root == nullptr)
        location.throwError ("Cannot assign to this expression!");

    if (auto* v = s.root->getProperties().getVarPointer (name))
    {
        VarTypeTags::assign (*v, newValue);
        return;
    }

    // Only nodes that carry this flag may create a name. For the others a misspelt name raises an
    // error instead of adding a property to the root.
    if (! allowNewDefinition)
        location.throwError ("Unqualified assignments are not supported anymore. Use `var` or `const var` or `reg` for definitions");

    PropertyAssignment::set (*s.root, name, newValue);
}

//==============================================================================
juce::var RootObject::DotOperator::getResult (const Scope& s) const
{
    // A name in the innermost scope is read in place: copying an object value would cost two
    // atomic reference count changes.
    if (auto* inPlace = parent->getValuePointer (s))
        return getPropertyOf (*inPlace);

    return getPropertyOf (parent->getResult (s));
}

// Tests the kinds of parent from cheap to costly: length, dynamic objects, API constants, then
// objects with dot properties. Values that are none of these, numbers included, have no object
// behind them and give undefined.
juce::var RootObject::DotOperator::getPropertyOf (const juce::var& p) const
{
    // Only arrays, buffers and strings answer here. An object with a property of its own called
    // "length" falls through to the normal lookup.
    if (child == lengthPropertyId)
    {
        if (auto* array = VarTypeTags::getArray (p))
            return array->size();

        if (auto* b = juce::VariantBuffer::getBuffer (p))
            return b->size;

        if (p.isString())
            return p.toString().length();
    }

    // Plain objects first: a failing dynamic_cast walks the class tree and compares type names.
    if (auto* o = VarTypeTags::getDynamicObject (p))
    {
        // The shared globals change on other threads: their value is copied under their lock.
        if (typeid (*o) == typeid (GlobalVariableObject))
        {
            juce::var result;

            if (static_cast<GlobalVariableObject*> (o)->readProperty (child, result))
                return result;

            // A missing global gives a void value, not undefined.
            return {};
        }

        for (auto& nv : o->getProperties())
            if (nv.name == child)
                return nv.value;

        // Reached when the name isn't stored. A derived class may still work out a value in its
        // own getProperty().
        return o->getProperty (child);
    }

    auto* object = p.getObject();
    auto* dotObject = dynamic_cast<AssignableDotObject*> (object);

    if (auto* apiObject = dynamic_cast<ApiClass*> (object))
    {
        // Constants come before dot properties, so a constant hides a dot property of the same
        // name.
        const auto constantIndex = apiObject->getConstantIndex (child);

        if (constantIndex != -1)
            return apiObject->getConstantValue (constantIndex);
    }

    if (dotObject != nullptr)
    {
        // A name the object refuses is the script's error at this access.
        try
        {
            return dotObject->getDotProperty (child);
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }
    }

    return juce::var::undefined();
}

// Follows a chain such as a.b.c in place, each level asking its parent for a pointer. The pointer
// goes into the object's property storage, so it must be used before anything adds or removes
// properties. Null means only that the caller has to use getResult().
const juce::var* RootObject::DotOperator::getValuePointer (const Scope& s) const
{
    // Only object literals' own class: another one may answer getProperty() its own way.
    if (auto* inPlace = parent->getValuePointer (s); inPlace != nullptr && VarTypeTags::of (*inPlace) == VarTypeTags::objectTag)
        if (auto* o = VarTypeTags::valueOf<juce::ReferenceCountedObject*> (*inPlace); o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
            for (auto& nv : static_cast<juce::DynamicObject*> (o)->getProperties())
                if (nv.name == child)
                    return &nv.value;

    return nullptr;
}

// Covers the common loop condition i < list.length: the size is returned as a plain integer
// without a juce::var being made. Other cases go the general way.
VarTypeTags::Number RootObject::DotOperator::evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const
{
    if (child == lengthPropertyId)
        if (auto* inPlace = parent->getValuePointer (s))
            if (auto* array = VarTypeTags::getArray (*inPlace))
                return VarTypeTags::Number::ofInteger32 (array->size());

    return Expression::evaluateNumber (s, held);
}

void RootObject::DotOperator::assign (const Scope& s, const juce::var& newValue) const
{
    if (auto* inPlace = parent->getValuePointer (s))
        return assignToPropertyOf (*inPlace, newValue);

    assignToPropertyOf (parent->getResult (s), newValue);
}

// Takes the parent as a value already evaluated, so assignOnce() can read and write one property
// without running the parent expression twice.
void RootObject::DotOperator::assignToPropertyOf (const juce::var& parentValue, const juce::var& newValue) const
{
    auto* inPlace = &parentValue;

    if (auto* o = VarTypeTags::getDynamicObject (*inPlace))
    {
        PropertyAssignment::set (*o, child, newValue);
        return;
    }

    if (auto* dotObject = dynamic_cast<AssignableDotObject*> (inPlace->getObject()))
    {
        // The first assignment through a const variable tells the object where it is assigned.
        if (! locationTold.exchange (true, std::memory_order_relaxed) && dynamic_cast<ConstReference*> (parent.get()) != nullptr)
            if (auto* so = dynamic_cast<ConstScriptingObject*> (inPlace->getObject()))
                so->addLocationForFunctionCall (child, { location.externalFile, location.getOffset() });

        auto assigned = false;

        try
        {
            assigned = dotObject->assign (child, newValue);
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }

        // A plain false return is turned into an error, so a refused name can't pass as a
        // successful assignment.
        if (! assigned)
            location.throwError ("Cannot assign to " + child.toString() + " property");

        return;
    }

    // A member handle of a fixed object (obj.member.x = v) sets that member.
    if (auto* handle = dynamic_cast<AssignableObject*> (inPlace->getObject()); handle != nullptr && handle->assignWhole (newValue))
        return;

    location.throwError ("Cannot assign to this expression!");
}

bool RootObject::DotOperator::isConstant() const
{
    if (! parent->isConstant())
        return false;

    // An empty scope is enough because a constant parent needs no variables to be evaluated.
    const auto p = parent->getResult (Scope (nullptr, nullptr, nullptr));

    if (auto* apiObject = dynamic_cast<ApiClass*> (p.getObject()))
        return apiObject->getConstantIndex (child) != -1;

    return false;
}

//==============================================================================
namespace
{
    /** An element index from any number: juce's conversion of a double outside the int range is
        undefined, and an int64 would be cut to its low 32 bits (a[4294967296] meant a[0]). Too large
        gives the largest int, too small or NaN gives -1: both reach no element.
    */
    int toElementIndex (const juce::var& v) noexcept
    {
        constexpr auto maxIndex = std::numeric_limits<int>::max();

        if (v.isInt64())
        {
            const auto i = (juce::int64) v;
            // 4294967296 is held at 2147483647 and so reaches no element, instead of becoming 0.
            return i < 0 ? -1 : (int) juce::jmin (i, (juce::int64) maxIndex);
        }

        if (v.isDouble())
        {
            const auto d = (double) v;

            // Written as a negated comparison so that NaN, for which every comparison is false,
            // also returns -1. Values between -1 and 0 pass and are cut to 0, so -0.5 means
            // element 0.
            if (! (d > -1.0))
                return -1;

            return d >= (double) maxIndex ? maxIndex : (int) d;
        }

        return (int) v;
    }
}

// The property name for a subscript on an object. cachedKeyState goes from 0 (none) through 1
// (being written) to 2 (ready), and cachedKey may be read only in state 2.
juce::Identifier RootObject::ArraySubscript::getKey (const Scope& s) const
{
    // The acquire pairs with the release store below: a thread that sees 2 also sees the finished
    // key.
    if (cachedKeyState.load (std::memory_order_acquire) == 2)
        return cachedKey;

    const auto text = ScriptValueKinds::toText (index->getResult (s));

    // Tested before the identifier is made, since a juce::Identifier must not be empty.
    if (text.isEmpty())
        location.throwError ("Invalid property name");

    juce::Identifier key (text);

    // Only a constant index gives the same text in each run; for others the key must be made anew.
    if (index->isConstant())
    {
        // One run writes it; the others go on with their own key meanwhile.
        auto none = 0;

        // One thread wins the step from 0 to 1 and alone writes cachedKey. The others don't wait:
        // they return the key they made themselves.
        if (cachedKeyState.compare_exchange_strong (none, 1, std::memory_order_acquire))
        {
            cachedKey = key;
            cachedKeyState.store (2, std::memory_order_release);
        }
    }

    return key;
}

int RootObject::ArraySubscript::indexOf (const Scope& s) const
{
    if (auto* inPlace = index->getValuePointer (s))
        return VarTypeTags::toIndex (*inPlace);

    const VarTypeTags::ScratchValue i ([&] { return index->getResult (s); });
    return VarTypeTags::toIndex (i.get());
}

// Reads one element or property. Without a pure index the object is evaluated first and held in
// result, so it stays alive even if the index expression assigns to the variable it came from.
juce::var RootObject::ArraySubscript::getResult (const Scope& s) const
{
    // An array in the innermost scope is read in place, without the two atomic count changes of
    // a copy, when the index can't change what the pointer points at.
    if (hasPureIndex())
        if (auto* inPlace = object->getValuePointer (s))
            if (auto* array = VarTypeTags::getArray (*inPlace))
            {
                const auto i = indexOf (s);
                // An index outside the array reads as a void value and raises no error.
                return juce::isPositiveAndBelow (i, array->size()) ? array->getReference (i) : juce::var();
            }

    const auto result = object->getResult (s);

    // Arrays first: their test needs no dynamic_cast, the buffer test does.
    if (auto* array = VarTypeTags::getArray (result))
    {
        // Worked out before the size is read, because evaluating the index may change the length
        // of this very array.
        const auto i = indexOf (s);
        return juce::isPositiveAndBelow (i, array->size()) ? array->getReference (i) : juce::var();
    }

    if (auto* b = juce::VariantBuffer::getBuffer (result))
    {
        const int i = toElementIndex (index->getResult (s));

        try
        {
            return b->getSample (i);
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }
    }

    if (auto* o = result.getDynamicObject())
    {
        if (typeid (*o) == typeid (GlobalVariableObject))
        {
            juce::var value;
            static_cast<GlobalVariableObject*> (o)->readProperty (getKey (s), value);
            return value;
        }

        return o->getProperty (getKey (s));
    }

    // Checked last: objects with subscripts are rare and the cast is costly.
    if (auto* a = dynamic_cast<AssignableObject*> (result.getObject()))
    {
        try
        {
            const auto key = index->getResult (s);
            // A text index is translated by the object itself into its own index; anything else is
            // used as a number.
            return a->getAssignedValue (key.isString() ? a->getCachedIndex (key) : toElementIndex (key));
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }
    }

    return juce::var::undefined();
}

// Lets nested subscripts such as grid[y][x] be read without copying the inner array. An index out
// of range gives null too, and getResult() then settles what the script sees. The pointer is valid
// only until the array is changed.
const juce::var* RootObject::ArraySubscript::getValuePointer (const Scope& s) const
{
    if (hasPureIndex())
        if (auto* inPlace = object->getValuePointer (s))
            if (auto* array = VarTypeTags::getArray (*inPlace))
                if (const auto i = indexOf (s); juce::isPositiveAndBelow (i, array->size()))
                    return &array->getReference (i);

    return nullptr;
}

void RootObject::ArraySubscript::assignToArray (const Scope& s, const juce::var& arrayValue, const juce::var& newValue) const
{
    assignToArrayAt (arrayValue, indexOf (s), newValue);
}

// Writing beyond the end fills the gap first: with 2 elements and index 4, undefined goes to 2 and
// 3 and the new value is appended as 4. A negative index changes nothing and raises no error.
void RootObject::ArraySubscript::assignToArrayAt (const juce::var& arrayValue, int i, const juce::var& newValue) const
{
    auto* array = VarTypeTags::getArray (arrayValue);

    // Padding to a huge index would take all memory for what is almost always a mistake.
    if (i >= maxArraySize)
        location.throwError ("Array index out of range: " + juce::String (i));

    while (array->size() < i)
        array->add (juce::var::undefined());

    if (i >= 0)
    {
        if (i < array->size())
            VarTypeTags::assign (array->getReference (i), newValue);
        else
            array->add (newValue);
    }
}

// Says whether the index expression is free of side effects. The first call works it out and
// stores 0 or 1; a negative value means not yet known. Relaxed order is enough as no other data
// depends on it.
bool RootObject::ArraySubscript::hasPureIndex() const
{
    // Two threads may ask at once; both find the same answer.
    auto pure = pureIndex.load (std::memory_order_relaxed);

    if (pure < 0)
    {
        pure = index->isFreeOfSideEffects() ? 1 : 0;
        pureIndex.store (pure, std::memory_order_relaxed);
    }

    return pure == 1;
}

// Finds the target as getResult() does, but an array write past the end grows the array, and a
// value that takes no subscripts raises an error instead of giving undefined.
void RootObject::ArraySubscript::assign (const Scope& s, const juce::var& newValue) const
{
    if (hasPureIndex())
        if (auto* inPlace = object->getValuePointer (s))
            if (VarTypeTags::getArray (*inPlace) != nullptr)
                return assignToArray (s, *inPlace, newValue);

    const auto result = object->getResult (s);

    // result shares the array with the script's variable, so writing through this copy changes the
    // original.
    if (result.isArray())
        return assignToArray (s, result, newValue);


    if (auto* b = juce::VariantBuffer::getBuffer (result))
    {
        const int i = toElementIndex (index->getResult (s));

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

    if (auto* o = result.getDynamicObject())
    {
        PropertyAssignment::set (*o, getKey (s), newValue);
        return;
    }

    if (auto* a = dynamic_cast<AssignableObject*> (result.getObject()))
    {
        try
        {
            const auto key = index->getResult (s);
            a->assign (key.isString() ? a->getCachedIndex (key) : toElementIndex (key), newValue);
        }
        catch (const juce::String& message)
        {
            location.throwError (message);
        }

        return;
    }

    location.throwError ("Cannot assign to this expression!");
}

//==============================================================================
juce::var RootObject::ApiCall::getResult (const Scope& s) const
{
    // Only the arguments the call takes are made, and only those that own something are
    // destroyed: each juce::var's constructor and destructor is a call into JUCE, and most API
    // calls of a note callback take none or one number.
    struct Arguments
    {
        ~Arguments()
        {
            // Goes only up to numMade: the slots behind it were never constructed, and running a
            // destructor on them would be undefined.
            for (int i = numMade; --i >= 0;)
                if (! VarTypeTags::ownsNothing (values()[i]))
                    values()[i].~var();
        }

        juce::var* values() noexcept        { return reinterpret_cast<juce::var*> (storage); }

        alignas (juce::var) unsigned char storage[sizeof (juce::var) * (size_t) maxArguments];
        int numMade = 0;
    } arguments;

    auto* results = arguments.values();

    for (int i = 0; i < expectedNumArguments; ++i)
    {
        // Numbers are written as themselves, without a juce::var made for each on the way.
        VarTypeTags::HeldValue held;
        const auto n = argumentList[i]->evaluateNumber (s, held);
        auto* slot = results + i;

        if (n.isValue())
        {
            // The raw bytes are first given the type of a void value, since store() needs a slot
            // that already has a valid type.
            std::memcpy (static_cast<void*> (slot), &VarTypeTags::voidTag, sizeof (void*));
            VarTypeTags::store (*slot, n);
        }
        else
        {
            // Placement new, because the slot holds no object yet that could be assigned to.
            new (slot) juce::var (held.take());
        }

        // Counted only after the slot is complete, which keeps the destructor away from a
        // half-made one.
        ++arguments.numMade;
    }

    if (apiClass == nullptr)
        location.throwError ("API class does not exist");

    try
    {
        return apiClass->callFunction (functionIndex, results, expectedNumArguments);
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }
}

// Makes the call once and splits the outcome: a number is returned as such, while any other value
// is moved into held for the caller. A second call to fetch it would repeat the side effects.
VarTypeTags::Number RootObject::ApiCall::evaluateNumber (const Scope& s, VarTypeTags::HeldValue& held) const
{
    const VarTypeTags::ScratchValue result ([&] { return getResult (s); });
    const auto n = VarTypeTags::numberOf (result.get());

    if (! n.isValue())
        held.hold (std::move (const_cast<juce::var&> (result.get())));

    return n;
}

// A call used as a statement drops its result. One that may be the last holder of a container is
// handed to ValueNesting::release() before the scratch value goes.
RootObject::Statement::ResultCode RootObject::ApiCall::perform (const Scope& s, juce::var*) const
{
    const VarTypeTags::ScratchValue result ([&] { return getResult (s); });

    if (VarTypeTags::mayBeSoleContainer (result.get()))
        ValueNesting::release (const_cast<juce::var&> (result.get()));

    return ok;
}

// The call can be folded only if its class declares the method constant and each argument is
// constant; one varying argument is enough to rule it out.
bool RootObject::ApiCall::isConstant() const
{
    if (apiClass == nullptr || ! apiClass->isConstantMethod (apiClass->getFunctionName (expectedNumArguments, functionIndex)))
        return false;

    for (int i = 0; i < expectedNumArguments; ++i)
        if (! argumentList[i]->isConstant())
            return false;

    return true;
}

//==============================================================================
juce::Identifier RootObject::ArraySubscript::keyOf (const juce::var& indexValue) const
{
    if (cachedKeyState.load (std::memory_order_acquire) == 2)
        return cachedKey;

    const auto text = ScriptValueKinds::toText (indexValue);

    if (text.isEmpty())
        location.throwError ("Invalid property name");

    return juce::Identifier (text);
}

// Reads an element from an object and index that are already evaluated; neither child expression
// runs here, which is what assignOnce() relies on.
juce::var RootObject::ArraySubscript::getElement (const juce::var& objectValue, const juce::var& indexValue) const
{
    if (auto* array = VarTypeTags::getArray (objectValue))
    {
        const auto i = VarTypeTags::toIndex (indexValue);
        return juce::isPositiveAndBelow (i, array->size()) ? array->getReference (i) : juce::var();
    }

    try
    {
        if (auto* b = juce::VariantBuffer::getBuffer (objectValue))
            return b->getSample (toElementIndex (indexValue));

        if (auto* o = objectValue.getDynamicObject())
            return o->getProperty (keyOf (indexValue));

        if (auto* a = dynamic_cast<AssignableObject*> (objectValue.getObject()))
            return a->getAssignedValue (indexValue.isString() ? a->getCachedIndex (indexValue) : toElementIndex (indexValue));
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    return juce::var::undefined();
}

// The write that goes with getElement(), again on values evaluated before. A target that takes no
// subscripts ends in the error at the bottom.
void RootObject::ArraySubscript::setElement (const juce::var& objectValue, const juce::var& indexValue, const juce::var& newValue) const
{
    if (VarTypeTags::getArray (objectValue) != nullptr)
        return assignToArrayAt (objectValue, VarTypeTags::toIndex (indexValue), newValue);

    try
    {
        if (auto* b = juce::VariantBuffer::getBuffer (objectValue))
            return b->setSample (toElementIndex (indexValue), ScriptValueKinds::toSanitisedFloat (newValue));

        if (auto* o = objectValue.getDynamicObject())
            return PropertyAssignment::set (*o, keyOf (indexValue), newValue);

        if (auto* a = dynamic_cast<AssignableObject*> (objectValue.getObject()))
            return (void) a->assign (indexValue.isString() ? a->getCachedIndex (indexValue) : toElementIndex (indexValue), newValue);
    }
    catch (const juce::String& message)
    {
        location.throwError (message);
    }

    location.throwError ("Cannot assign to this expression!");
}

//==============================================================================
const RootObject::BinaryOperator* RootObject::SelfAssignment::findCompoundOperator (const Expression* target, const Expression* newValue)
{
    auto* op = dynamic_cast<const BinaryOperator*> (newValue);

    // Compares node addresses, not text: the operator must read the very node that is assigned to,
    // so the written-out a = a + 1 with two separate nodes doesn't count.
    if (op == nullptr || op->lhs.get() != target)
        return nullptr;

    // A name, or an element or property reached through names and literals only, may be read
    // and then written through the target node: both give the same place.
    if (target->isFreeOfSideEffects())
        return nullptr;

    if (auto* dot = dynamic_cast<const DotOperator*> (target))
        return dot->parent->isFreeOfSideEffects() ? nullptr : op;

    if (auto* subscript = dynamic_cast<const ArraySubscript*> (target))
        return subscript->object->isFreeOfSideEffects() && subscript->index->isFreeOfSideEffects() ? nullptr : op;

    // Anything but a property or an element gives null, which is why assignOnce() may treat a
    // target that is no DotOperator as an ArraySubscript.
    return nullptr;
}

// Runs a compound assignment with each part of the target evaluated once. For a[i++] += 2 with i =
// 3 and a[3] = 5, the index is 3 and i becomes 4; the old value 5 is read, and 7 goes back to
// a[3]. The result is 7, or 5 when returnOldValue is set. Requires compoundOperator to be set.
juce::var RootObject::SelfAssignment::assignOnce (const Scope& s, bool returnOldValue) const
{
    const auto& op = *compoundOperator;
    juce::var oldValue, newResult;

    if (auto* dot = dynamic_cast<const DotOperator*> (target))
    {
        const auto parentValue = dot->parent->getResult (s);
        oldValue = dot->getPropertyOf (parentValue);
        // The right side runs after the old value was read, so a right side that changes the same
        // property doesn't affect the left operand.
        newResult = op.getWithValues (oldValue, op.rhs->getResult (s));
        dot->assignToPropertyOf (parentValue, newResult);
    }
    else
    {
        auto* subscript = static_cast<const ArraySubscript*> (target);
        const auto objectValue = subscript->object->getResult (s);
        // Object, then index, then right side: the order of evaluation a script can observe when
        // these have side effects.
        const auto indexValue = subscript->index->getResult (s);
        oldValue = subscript->getElement (objectValue, indexValue);
        newResult = op.getWithValues (oldValue, op.rhs->getResult (s));
        subscript->setElement (objectValue, indexValue, newResult);
    }

    return returnOldValue ? oldValue : newResult;
}

} // namespace orvo

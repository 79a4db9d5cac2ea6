#pragma once

#include <juce_core/juce_core.h>

#include "language/interpreter/ValueNesting.h"

#include <cstring>
#include <limits>
#include <new>

namespace orvo
{

/** Type tests and number reads of juce::var without calls into the JUCE library.

    A juce::var is a pointer to one static type description per kind followed by the value. The
    kind tests and conversions of juce::var are out-of-line calls through that description; the
    interpreter's operators and loops make several per node, which made them the top of every
    profile. These read the type pointer and compare it with that of a value of each kind taken
    once at start-up, and read numbers straight from the value. Anything not matched here falls
    back to juce::var's own conversions.
*/
namespace VarTypeTags
{
    static_assert (sizeof (juce::var) == 2 * sizeof (void*), "juce::var is a type pointer and a value");

    inline const void* of (const juce::var& v) noexcept
    {
        const void* t;
        std::memcpy (&t, &v, sizeof (t));
        return t;
    }

    template <typename T>
    inline T valueOf (const juce::var& v) noexcept
    {
        T value;
        std::memcpy (&value, reinterpret_cast<const char*> (&v) + sizeof (void*), sizeof (T));
        return value;
    }

    inline const void* const int64Tag  = of (juce::var ((juce::int64) 0));
    inline const void* const intTag    = of (juce::var (0));
    inline const void* const doubleTag = of (juce::var (0.0));
    inline const void* const boolTag   = of (juce::var (false));
    inline const void* const voidTag   = of (juce::var());

    inline const void* const objectTag = of (juce::var ((juce::ReferenceCountedObject*) nullptr));
    inline const void* const stringTag = of (juce::var (juce::String()));

    /** The text of a string value where the value holds it, or none: juce::var keeps the
        juce::String itself behind the type pointer, and toString() would copy it (a locked
        count change each way).
    */
    inline const juce::String* getString (const juce::var& v) noexcept
    {
        if (of (v) != stringTag)
            return nullptr;

        return std::launder (reinterpret_cast<const juce::String*> (reinterpret_cast<const char*> (&v) + sizeof (void*)));
    }

    namespace detail
    {
        struct ArrayLayout
        {
            const void* tag;
            std::ptrdiff_t offset;     // of the element list inside the shared array object
        };

        inline ArrayLayout measureArrayLayout()
        {
            const juce::var a (juce::Array<juce::var> {});
            auto* object = valueOf<const char*> (a);
            return { of (a), reinterpret_cast<const char*> (a.getArray()) - object };
        }
    }

    inline const detail::ArrayLayout arrayLayout = detail::measureArrayLayout();

    /** The element list of an array value, or none. juce::var::getArray() pays for a
        dynamic_cast on every call; an array value holds one shared object of one class, so the
        list lies at the same offset in every one of them.
    */
    inline juce::Array<juce::var>* getArray (const juce::var& v) noexcept
    {
        if (of (v) != arrayLayout.tag)
            return nullptr;

        return reinterpret_cast<juce::Array<juce::var>*> (valueOf<char*> (v) + arrayLayout.offset);
    }

    inline bool isInt64 (const juce::var& v) noexcept       { return of (v) == int64Tag; }

    /** The dynamic object of a value. Object literals are plain juce::DynamicObjects: those are
        recognised by one type comparison, where juce::var::getDynamicObject() always pays for a
        dynamic_cast.
    */
    inline juce::DynamicObject* getDynamicObject (const juce::var& v) noexcept
    {
        if (of (v) != objectTag)
            return v.getDynamicObject();

        auto* o = valueOf<juce::ReferenceCountedObject*> (v);

        if (o != nullptr && typeid (*o) == typeid (juce::DynamicObject))
            return static_cast<juce::DynamicObject*> (o);

        return dynamic_cast<juce::DynamicObject*> (o);
    }

    /** The element index that a value means, numbers read directly: too large gives the largest
        int and too small or NaN gives -1, so that neither reaches an element (a 64-bit index cut
        to its low 32 bits would). Other kinds through juce::var.
    */
    inline int toIndex (const juce::var& v) noexcept
    {
        constexpr auto maxIndex = std::numeric_limits<int>::max();
        const auto t = of (v);

        if (t == intTag)
            return valueOf<int> (v);

        if (t == int64Tag)
        {
            const auto i = valueOf<juce::int64> (v);
            return i < 0 ? -1 : (int) juce::jmin (i, (juce::int64) maxIndex);
        }

        if (t == doubleTag)
        {
            const auto d = valueOf<double> (v);

            if (! (d > -1.0))
                return -1;

            return d >= (double) maxIndex ? maxIndex : (int) d;
        }

        return (int) v;
    }
    inline bool isDouble (const juce::var& v) noexcept      { return of (v) == doubleTag; }

    inline bool isInteger (const juce::var& v) noexcept
    {
        const auto t = of (v);
        return t == int64Tag || t == intTag;
    }

    /** The integer of an int or int64 value; only call it when isInteger() holds. */
    inline juce::int64 integerOf (const juce::var& v) noexcept
    {
        return of (v) == int64Tag ? valueOf<juce::int64> (v) : (juce::int64) valueOf<int> (v);
    }

    /** The truth value: numbers and bools read directly, the rest through juce::var. */
    inline bool isTrue (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t == boolTag)       return valueOf<bool> (v);
        if (t == int64Tag)      return valueOf<juce::int64> (v) != 0;
        if (t == intTag)        return valueOf<int> (v) != 0;
        if (t == doubleTag)     return valueOf<double> (v) != 0.0;

        return (bool) v;
    }

    /** Whether destroying the value does nothing: numbers, bools and void own nothing. */
    inline bool ownsNothing (const juce::var& v) noexcept
    {
        const auto t = of (v);
        return t == int64Tag || t == doubleTag || t == intTag || t == boolTag || t == voidTag;
    }

    /** Whether the value is a list or object that nothing else holds: the first test of
        ValueNesting::release(), inline here because scopes are cleared on every call.
    */
    inline bool mayBeSoleContainer (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t != arrayLayout.tag && t != objectTag)
            return false;

        auto* o = valueOf<juce::ReferenceCountedObject*> (v);
        return o != nullptr && o->getReferenceCount() == 1;
    }

    /** A temporary value whose destructor is only called when it owns something. The operators
        hold their operands in these: for numbers the out-of-line destructor of juce::var would
        be a call that does nothing.
    */
    class ScratchValue
    {
    public:
        template <typename MakeValue>
        explicit ScratchValue (MakeValue&& make)    { new (storage) juce::var (make()); }

        ~ScratchValue()
        {
            if (! ownsNothing (get()))
                std::launder (reinterpret_cast<juce::var*> (storage))->~var();
        }

        const juce::var& get() const noexcept       { return *std::launder (reinterpret_cast<const juce::var*> (storage)); }

    private:
        alignas (juce::var) unsigned char storage[sizeof (juce::var)];

        JUCE_DECLARE_NON_COPYABLE (ScratchValue)
    };

    /** A number or bool read out of a value, or the mark that the value is neither. The
        arithmetic and comparison nodes pass these between them, so that a number is not made
        into a juce::var (two calls into JUCE) at every node. The kinds keep what the value was:
        turned back into a value, an int stays an int and an int64 an int64.
    */
    struct Number
    {
        enum Kind : unsigned char { integer, integer32, real, boolean, other };

        Kind kind;
        union
        {
            juce::int64 i;      // integer, integer32 and boolean (0 or 1)
            double d;           // real
        };

        static Number ofInteger (juce::int64 v) noexcept     { Number n; n.kind = integer; n.i = v; return n; }
        static Number ofInteger32 (int v) noexcept           { Number n; n.kind = integer32; n.i = v; return n; }
        static Number ofReal (double v) noexcept             { Number n; n.kind = real; n.d = v; return n; }
        static Number ofBool (bool v) noexcept               { Number n; n.kind = boolean; n.i = v ? 1 : 0; return n; }
        static Number none() noexcept                        { Number n; n.kind = other; n.i = 0; return n; }

        bool isInteger() const noexcept     { return kind <= integer32; }
        bool isNumber() const noexcept      { return kind <= real; }
        bool isValue() const noexcept       { return kind != other; }
        double toDouble() const noexcept    { return kind == real ? d : (double) i; }

        /** The truth value, as isTrue() gives it for the value. */
        bool isTrue() const noexcept        { return kind == real ? d != 0.0 : i != 0; }
    };

    forcedinline Number numberOf (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t == int64Tag)      return Number::ofInteger (valueOf<juce::int64> (v));
        if (t == intTag)        return Number::ofInteger32 (valueOf<int> (v));
        if (t == doubleTag)     return Number::ofReal (valueOf<double> (v));
        if (t == boolTag)       return Number::ofBool (valueOf<bool> (v));

        return Number::none();
    }

    /** The value of a number; only call it when n.isValue() holds. */
    inline juce::var toVar (const Number& n)
    {
        switch (n.kind)
        {
            case Number::integer:       return juce::var (n.i);
            case Number::integer32:     return juce::var ((int) n.i);
            case Number::real:          return juce::var (n.d);
            case Number::boolean:       return juce::var (n.i != 0);
            case Number::other:         break;
        }

        jassertfalse;
        return {};
    }

    /** Writes a number into a value. A value that owns nothing gets the type pointer and the
        bytes that juce::var's own constructor would write, without the calls of an assignment;
        any other value is assigned to.
    */
    forcedinline void store (juce::var& target, const Number& n)
    {
        if (! ownsNothing (target))
        {
            if (mayBeSoleContainer (target))
                ValueNesting::release (target);

            target = toVar (n);
            return;
        }

        const void* tag;
        unsigned char bytes[sizeof (juce::int64)] = {};

        switch (n.kind)
        {
            case Number::integer:       tag = int64Tag;  std::memcpy (bytes, &n.i, sizeof (juce::int64)); break;
            case Number::integer32:     { tag = intTag; const auto v = (int) n.i; std::memcpy (bytes, &v, sizeof (v)); break; }
            case Number::real:          tag = doubleTag; std::memcpy (bytes, &n.d, sizeof (double)); break;
            case Number::boolean:       { tag = boolTag; const bool v = n.i != 0; std::memcpy (bytes, &v, sizeof (v)); break; }
            case Number::other:
            default:                    jassertfalse; return;
        }

        auto* raw = reinterpret_cast<char*> (&target);
        std::memcpy (raw, &tag, sizeof (tag));
        std::memcpy (raw + sizeof (void*), bytes, sizeof (bytes));
    }

    /** Copies a value; between values that own nothing the bytes are copied, without the
        calls of juce::var's assignment.
    */
    inline void assign (juce::var& target, const juce::var& source)
    {
        if (ownsNothing (target) && ownsNothing (source))
            std::memcpy (static_cast<void*> (&target), static_cast<const void*> (&source), sizeof (juce::var));
        else if (! mayBeSoleContainer (target))
            target = source;
        else
        {
            juce::var old (source);
            std::swap (old, target);
            ValueNesting::release (old);
        }
    }

    /** Makes a value void; one that owns nothing just gets void's type pointer. An object that
        something else holds too is let go of here (what juce::var's clean-up does for it,
        without its calls): every call clears the scope it passed as "this".
    */
    inline void clear (juce::var& target)
    {
        if (ownsNothing (target))
        {
            std::memcpy (static_cast<void*> (&target), &voidTag, sizeof (voidTag));
        }
        else if (mayBeSoleContainer (target))
        {
            ValueNesting::release (target);
        }
        else if (of (target) == objectTag)
        {
            auto* o = valueOf<juce::ReferenceCountedObject*> (target);
            std::memcpy (static_cast<void*> (&target), &voidTag, sizeof (voidTag));

            if (o != nullptr)
                o->decReferenceCount();
        }
        else
        {
            target = juce::var();
        }
    }

    /** Constructs, in raw storage, the value juce::var (o) would be, without its calls. */
    inline void constructWithObject (void* storage, juce::ReferenceCountedObject* o) noexcept
    {
        if (o != nullptr)
            o->incReferenceCount();

        auto* raw = static_cast<char*> (storage);
        std::memcpy (raw, &objectTag, sizeof (objectTag));
        std::memcpy (raw + sizeof (void*), &o, sizeof (o));
    }

    /** A value that an evaluation left when its result was not a number: made only then, and
        destroyed only when it owns something.
    */
    class HeldValue
    {
    public:
        HeldValue() noexcept = default;

        forcedinline ~HeldValue()
        {
            if (held && ! ownsNothing (get()))
                std::launder (reinterpret_cast<juce::var*> (storage))->~var();
        }

        void hold (const juce::var& v)      { jassert (! held); new (storage) juce::var (v); held = true; }
        void hold (juce::var&& v)           { jassert (! held); new (storage) juce::var (std::move (v)); held = true; }

        bool isHeld() const noexcept        { return held; }
        const juce::var& get() const noexcept   { return *std::launder (reinterpret_cast<const juce::var*> (storage)); }

        /** The held value moved out; only call it when isHeld() holds. */
        juce::var take()                    { return std::move (*std::launder (reinterpret_cast<juce::var*> (storage))); }

        /** The value of an evaluation's result: the held one, or the number made into one. */
        const juce::var& asVar (const Number& n)
        {
            if (! held)
                hold (toVar (n));

            return get();
        }

        /** The result as a value, whichever form it has. */
        juce::var toResult (const Number& n)    { return n.isValue() ? toVar (n) : take(); }

    private:
        alignas (juce::var) unsigned char storage[sizeof (juce::var)];
        bool held = false;

        JUCE_DECLARE_NON_COPYABLE (HeldValue)
    };

    /** The double of a number; the rest through juce::var. */
    inline double toDouble (const juce::var& v) noexcept
    {
        const auto t = of (v);

        if (t == doubleTag)     return valueOf<double> (v);
        if (t == int64Tag)      return (double) valueOf<juce::int64> (v);
        if (t == intTag)        return (double) valueOf<int> (v);

        return (double) v;
    }
}

} // namespace orvo
